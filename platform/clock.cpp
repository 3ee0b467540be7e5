#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace
{
const LONGLONG NS_PER_MS = 1000000;

LONGLONG ReadClock(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    // The cast makes the product 64-bit: 2 s and 5 ns give 2000000005.
    return static_cast<LONGLONG>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Every log line is stamped and a second holds many of them: each thread
// keeps the fields of the second it converted last. No lock: the cache is
// the thread's own.
class CRealClock : public CClock
{
public:
    BOOL GetLocalFields(time_t tSeconds, struct tm *ptm) override
    {
        if (ptm == NULL)
            return FALSE;
        thread_local bool t_bValid = false;
        thread_local time_t t_tSecond = 0;
        thread_local struct tm t_tmFields;
        if (!t_bValid || t_tSecond != tSeconds)
        {
            if (!CClock::GetLocalFields(tSeconds, &t_tmFields))
            {
                t_bValid = false;
                return FALSE;
            }
            t_tSecond = tSeconds;
            t_bValid = true;
        }
        *ptm = t_tmFields;
        return TRUE;
    }
};

// Built once in static storage and never destroyed: statics go in the
// reverse order of their first use, and a process-wide object first used
// before the clock (the log set) still stops its thread and stamps its last
// lines at exit. Nothing is allocated, so there is nothing to leak.
CClock &RealClock()
{
    alignas(CRealClock) static unsigned char s_abStorage[sizeof(CRealClock)];
    static CClock *s_pClock = new (s_abStorage) CRealClock;
    return *s_pClock;
}

std::atomic<CClock *> &CurrentPointer()
{
    // Starts at the real clock, so Current has a target before anything is installed.
    static std::atomic<CClock *> s_pClock{&RealClock()};
    return s_pClock;
}
} // namespace

CClock &CClock::Current()
{
    return *CurrentPointer().load();
}

// Swaps in one atomic step. pClock must not be NULL, since Current dereferences it, and must
// outlive its time as current clock. Nested clocks must go in reverse order of installation.
CClock *CClock::Install(CClock *pClock)
{
    return CurrentPointer().exchange(pClock);
}

// CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out.
ULONGLONG CClock::GetTickCount64()
{
    return static_cast<ULONGLONG>(ReadClock(CLOCK_BOOTTIME) / NS_PER_MS);
}

LONGLONG CClock::GetPerformanceCount()
{
    return ReadClock(CLOCK_MONOTONIC);
}

LONGLONG CClock::GetWallTime()
{
    return ReadClock(CLOCK_REALTIME);
}

void CClock::Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0)
    {
        std::this_thread::yield();
        return;
    }
    // nanosleep resumes after a signal with what remains, as Sleep never ends early.
    timespec ts = {static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * NS_PER_MS};
    // The remaining time is written back into ts, so the loop does not start over. 1500 ms is
    // split into 1 s and 500000000 ns because nanosleep refuses a full second in the nanosecond
    // field.
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

BOOL CClock::GetLocalFields(time_t tSeconds, struct tm *ptm)
{
    struct tm tmFields;
    if (ptm == NULL || localtime_r(&tSeconds, &tmFields) == NULL)
        return FALSE;
    *ptm = tmFields;
    return TRUE;
}

BOOL CClock::WaitFor(std::unique_lock<std::mutex> &lk, std::condition_variable &cv, DWORD dwMilliseconds,
                     const std::function<bool()> &fnReady)
{
    if (dwMilliseconds == INFINITE)
    {
        cv.wait(lk, fnReady);
        return TRUE;
    }
    // A poll: a timed wait of no time still arms a timer in the kernel, and
    // the collectors poll their stop event several times a pass.
    if (dwMilliseconds == 0)
        return fnReady() ? TRUE : FALSE;
    return cv.wait_for(lk, std::chrono::milliseconds(dwMilliseconds), fnReady) ? TRUE : FALSE;
}

// The bases come from the kernel clocks even when another fake is current. Install comes after
// them because other threads can read this clock from then on.
CFakeClock::CFakeClock(Mode eMode) : m_eMode(eMode)
{
    m_llTickBase = ReadClock(CLOCK_BOOTTIME);
    m_llPerfBase = ReadClock(CLOCK_MONOTONIC);
    m_llWallBase = ReadClock(CLOCK_REALTIME);
    m_pPrevious = Install(this);
}

CFakeClock::~CFakeClock()
{
    // Goes first, so that new calls to Current find the previous clock while the blocked threads
    // are let out.
    Install(m_pPrevious);
    // A thread still blocked here would wake in freed memory: end its wait
    // as if the time had come, and let it leave first.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bClosing = true;
    m_cvAdvanced.notify_all();
    m_cvAdvanced.wait(lock, [this] { return m_nSleepers == 0; });
}

LONGLONG CFakeClock::NowLocked() const
{
    return m_llElapsed;
}

void CFakeClock::Advance(ULONGLONG ullMilliseconds)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_llElapsed += static_cast<LONGLONG>(ullMilliseconds) * NS_PER_MS;
    }
    m_cvAdvanced.notify_all();
}

void CFakeClock::SetTickCount64(ULONGLONG ullTicks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Subtracting the elapsed time makes the reading equal ullTicks now: with 500 ms elapsed,
    // 10000 gives a base of 9500. Pending sleeps are unaffected, as they compare elapsed time
    // only.
    m_llTickBase = static_cast<LONGLONG>(ullTicks) * NS_PER_MS - m_llElapsed;
}

void CFakeClock::SetLocalTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMilliseconds)
{
    struct tm tmLocal = {};
    // struct tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    tmLocal.tm_year = nYear - 1900;
    tmLocal.tm_mon = nMonth - 1;
    tmLocal.tm_mday = nDay;
    tmLocal.tm_hour = nHour;
    tmLocal.tm_min = nMinute;
    tmLocal.tm_sec = nSecond;
    tmLocal.tm_isdst = -1;
    SetWallTime(mktime(&tmLocal), nMilliseconds);
}

void CFakeClock::SetWallTime(time_t tSeconds, int nMilliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_llWallBase = static_cast<LONGLONG>(tSeconds) * 1000000000 + nMilliseconds * NS_PER_MS - m_llElapsed;
}

// Call this before Advance: a sleeper computes its end on entry, so an advance made before it
// arrives does not count towards its sleep.
BOOL CFakeClock::WaitForSleepers(int nSleepers, DWORD dwRealMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cvAdvanced.wait_for(lock, std::chrono::milliseconds(dwRealMilliseconds),
                                 [&] { return m_nSleepers >= nSleepers; })
               ? TRUE
               : FALSE;
}

ULONGLONG CFakeClock::GetElapsed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<ULONGLONG>(m_llElapsed / NS_PER_MS);
}

ULONGLONG CFakeClock::GetTickCount64()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<ULONGLONG>((m_llTickBase + m_llElapsed) / NS_PER_MS);
}

LONGLONG CFakeClock::GetPerformanceCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_llPerfBase + m_llElapsed;
}

LONGLONG CFakeClock::GetWallTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_llWallBase + m_llElapsed;
}

void CFakeClock::Sleep(DWORD dwMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    LONGLONG llEnd = m_llElapsed + static_cast<LONGLONG>(dwMilliseconds) * NS_PER_MS;
    // Each sleep adds its own time: two threads sleeping 100 ms move the clock by 200.
    if (m_eMode == AUTO_ADVANCE)
    {
        m_llElapsed = llEnd;
        lock.unlock();
        m_cvAdvanced.notify_all();
        return;
    }
    if (dwMilliseconds == 0)
        return;
    ++m_nSleepers;
    // Wakes WaitForSleepers, which waits on the same condition variable.
    m_cvAdvanced.notify_all();
    m_cvAdvanced.wait(lock, [&] { return m_llElapsed >= llEnd || m_bClosing; });
    --m_nSleepers;
    // Notified with the mutex held, so the destructor cannot finish and destroy the condition
    // variable during this call.
    m_cvAdvanced.notify_all();
}

BOOL CFakeClock::WaitFor(std::unique_lock<std::mutex> &lk, std::condition_variable &cv, DWORD dwMilliseconds,
                         const std::function<bool()> &fnReady)
{
    // An INFINITE wait goes to the real implementation and is not counted as a sleeper.
    if (dwMilliseconds == INFINITE || fnReady())
        return CClock::WaitFor(lk, cv, dwMilliseconds, fnReady);
    // A poll is no sleep: it must not show up in WaitForSleepers.
    if (dwMilliseconds == 0)
        return FALSE;
    LONGLONG llEnd;
    {
        // lk is already held, so the order is the caller's mutex, then m_mutex. fnReady is called
        // without m_mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        llEnd = m_llElapsed + static_cast<LONGLONG>(dwMilliseconds) * NS_PER_MS;
        if (m_eMode == AUTO_ADVANCE)
            m_llElapsed = llEnd;
        else
            ++m_nSleepers;
    }
    m_cvAdvanced.notify_all();
    if (m_eMode == AUTO_ADVANCE)
        return FALSE;
    // The object's own notification wakes us for a signal; the clock's
    // advance is seen by polling, since the fake cannot reach that condition.
    BOOL bReady = FALSE;
    for (;;)
    {
        // Tested before the time, so a signal that comes together with the advance gives TRUE.
        if (fnReady())
        {
            bReady = TRUE;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_llElapsed >= llEnd || m_bClosing)
                break;
        }
        // Releases lk for up to one real millisecond, which lets the signalling thread in.
        cv.wait_for(lk, std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nSleepers;
    m_cvAdvanced.notify_all();
    return bReady;
}
