// The clock seam. Sleep, GetTickCount/GetTickCount64, GetLocalTime,
// CTime::GetCurrentTime, QueryPerformanceCounter and the time-outs of every
// wait read CClock::Current(): the real clock unless a test has installed a
// CFakeClock. Production code never installs one.
#pragma once

#include "platform/types.h"

#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

class CClock
{
public:
    virtual ~CClock() = default;

    // The clock every facility reads; any thread may call it.
    static CClock &Current();

    // Milliseconds since the system started (CLOCK_BOOTTIME).
    virtual ULONGLONG GetTickCount64();
    // Nanoseconds of a monotonic counter (CLOCK_MONOTONIC).
    virtual LONGLONG GetPerformanceCount();
    // Nanoseconds since 1970-01-01 00:00:00 UTC (CLOCK_REALTIME).
    virtual LONGLONG GetWallTime();
    virtual void Sleep(DWORD dwMilliseconds);
    // The local calendar fields of a wall time in whole seconds, as
    // localtime_r gives them; FALSE (and *ptm untouched) when it has none.
    // The real clock keeps, per thread, the fields of the second it
    // converted last, so a zone or DST change shows from the next second on.
    virtual BOOL GetLocalFields(time_t tSeconds, struct tm *ptm);

    // Waits on cv, lk held, until fnReady() is true or dwMilliseconds pass
    // (INFINITE: no time limit). TRUE when fnReady() became true.
    // Whoever makes fnReady() true notifies cv under the same mutex.
    virtual BOOL WaitFor(std::unique_lock<std::mutex> &lk, std::condition_variable &cv, DWORD dwMilliseconds,
                         const std::function<bool()> &fnReady);

protected:
    // Makes pClock current and returns the clock it replaces.
    static CClock *Install(CClock *pClock);
};

// A fake clock for one test's scope: installed by the constructor, the
// previous clock put back by the destructor. Every thread that uses it should
// have stopped before it goes; a thread still blocked in it is let go first.
//
// MANUAL: time moves only by Advance. Sleep and timed waits block until the
// test has advanced the clock past their end.
// AUTO_ADVANCE: Sleep(ms) moves the clock by ms and returns at once; a timed
// wait that is not satisfied at once moves the clock to its end and times out.
//
// It starts at the real wall time and tick count of its construction; the
// setters move one reading without moving the others.
class CFakeClock : public CClock
{
public:
    enum Mode
    {
        MANUAL,
        AUTO_ADVANCE
    };

    explicit CFakeClock(Mode eMode = MANUAL);
    ~CFakeClock() override;
    CFakeClock(const CFakeClock &) = delete;
    CFakeClock &operator=(const CFakeClock &) = delete;

    void Advance(ULONGLONG ullMilliseconds);
    void SetTickCount64(ULONGLONG ullTicks);
    // Local wall time, as mktime reads the fields (nDST -1: decided by the zone).
    void SetLocalTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilliseconds = 0);
    void SetWallTime(time_t tSeconds, int nMilliseconds = 0);

    // Waits in real time until at least nSleepers threads are blocked in
    // Sleep or a timed wait of this clock (MANUAL mode); FALSE after
    // dwRealMilliseconds.
    BOOL WaitForSleepers(int nSleepers, DWORD dwRealMilliseconds = 5000);
    ULONGLONG GetElapsed() const; // milliseconds advanced so far

    ULONGLONG GetTickCount64() override;
    LONGLONG GetPerformanceCount() override;
    LONGLONG GetWallTime() override;
    void Sleep(DWORD dwMilliseconds) override;
    BOOL WaitFor(std::unique_lock<std::mutex> &lk, std::condition_variable &cv, DWORD dwMilliseconds,
                 const std::function<bool()> &fnReady) override;

private:
    LONGLONG NowLocked() const; // nanoseconds advanced

    const Mode m_eMode;
    CClock *m_pPrevious;
    mutable std::mutex m_mutex;
    std::condition_variable m_cvAdvanced;
    LONGLONG m_llElapsed = 0; // nanoseconds
    LONGLONG m_llTickBase;    // nanoseconds
    LONGLONG m_llPerfBase;
    LONGLONG m_llWallBase;
    int m_nSleepers = 0;
    bool m_bClosing = false; // the destructor runs: every wait ends
};
