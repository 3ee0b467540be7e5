// Worker thread base and performance-counter stopwatch.
#pragma once

#include "platform/kernel.h"
#include "platform/thread.h"
#include "platform/types.h"

// The base of every worker thread. A derived class supplies Run, one pass of
// its work; the thread calls it until it returns non-zero or the stop event
// is set. Start, Stop, Enable, Disable and the destructor are called by one
// controlling thread, never by the worker itself (Stop would wait for its
// own end). Every Run must return, or watch m_hStopEvent, within a bounded
// time: Stop waits without a limit.
class CThread
{
public:
    CThread();
    explicit CThread(BOOL bEnable);
    virtual ~CThread();

    // TRUE when a thread runs or already existed (also one that has ended
    // and was not yet stopped); FALSE when disabled, when the thread cannot
    // be created, or when nIdealProcessor exceeds the processors (then no
    // thread is left behind). nIdealProcessor -1: no ideal processor.
    virtual BOOL Start(int nIdealProcessor, int nPriority);
    // Sets the stop event, waits for the thread to end, releases the event
    // and the thread object. Always TRUE.
    virtual BOOL Stop();
    virtual void Enable();
    // Only Start reads the switch: a running thread goes on.
    virtual void Disable();
    // TRUE while a thread object exists and its exit code is STILL_ACTIVE.
    virtual BOOL IsRunning();
    // One pass; non-zero ends the thread. The base pass does nothing.
    virtual int Run();

    static UINT ThreadProc(LPVOID pParam);

    void SetThreadNo(UINT n);
    // Takes effect at the next Start.
    void SetStayTrace(BOOL b);
    // Only while a thread object exists.
    HANDLE GetThreadHandle();
    DWORD GetThreadID();

protected:
    UINT m_nThreadNo;
    BOOL m_bStayTrace;
    CWinThread *m_pThread;
    // The derived loops wait on it too; INVALID_HANDLE_VALUE while no thread exists.
    HANDLE m_hStopEvent;
    BOOL m_bEnable;
};

// Seconds between Start and a reading, from the performance counter.
// Belongs to one thread.
class CStopWatch
{
public:
    CStopWatch();
    ~CStopWatch();

    BOOL Start();
    // Leaves the start count, so a measurement can be read again and again.
    // 0.0 when the counter fails.
    double GetElapsed();
    // GetElapsed(), then the start count becomes 0.
    double Stop();

private:
    LONGLONG m_llStart;
};
