/*
 * Tests the life cycle of a CThread worker and the arithmetic of CStopWatch. CProbeThread counts
 * its passes and can hold the worker inside one, so a test can act at a known point instead of
 * sleeping. The stop event, the kept thread object and the trace text then show how the loop
 * ended: by the event, by a nonzero result of Run, or not started at all. Fake clocks supply the
 * performance counter, which makes the traced and measured times exact.
 */
#include "library/thread.h"

#include "platform/clock.h"
#include "platform/debug.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace
{
// Counts passes; each pass returns nResult. With bHold, every pass blocks
// until Release(), so a test can act while the thread is inside Run.
class CProbeThread : public CThread
{
public:
    explicit CProbeThread(int nResult = 0, bool bHold = false) : m_nResult(nResult), m_bHold(bHold)
    {
    }
    // Stop belongs in this destructor: once it has finished, the mutex and this Run are gone, and
    // a worker still running would use destroyed members. A held thread must be released first, or
    // the wait for its pass would not end.
    ~CProbeThread() override
    {
        Stop();
    }

    // The count goes up before the hold, so WaitForRuns(1) returns while the worker is still
    // inside this pass. A result of 0 asks for another pass, anything else ends the thread.
    int Run() override
    {
        ++m_nRuns;
        if (m_bHold)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The condition is checked under the lock, so a Release that comes before the wait is
            // not missed. The flag is not reset, and later passes go straight through.
            m_cv.wait(lock, [this] { return m_bReleased; });
        }
        return m_nResult;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_cv.notify_all();
    }
    // Returns once at least n passes have begun, not finished. An unheld worker may be well past n
    // by then.
    void WaitForRuns(int n)
    {
        while (m_nRuns < n)
            std::this_thread::yield();
    }
    HANDLE StopEvent()
    {
        return m_hStopEvent;
    }
    CWinThread *ThreadObject()
    {
        return m_pThread;
    }

    // Written by the worker and read by the test without the mutex, hence atomic.
    std::atomic<int> m_nRuns{0};

private:
    const int m_nResult;
    const bool m_bHold;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReleased = false;
};

// Waits for the thread to end without asking it to, so the test must already have given it a
// reason.
void WaitForEnd(CThread &thread)
{
    ASSERT_EQ(WaitForSingleObject(thread.GetThreadHandle(), INFINITE), WAIT_OBJECT_0);
}
} // namespace

TEST(CThreadTest, StopWithoutThreadDoesNothing)
{
    CProbeThread thread;
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.m_nRuns, 0);
}

// Start on an object that already has a thread succeeds without making a second one. Only Stop
// clears the thread object and the event and so allows a new thread.
TEST(CThreadTest, SecondStartKeepsTheOneThreadAndStopMakesItStartableAgain)
{
    CProbeThread thread(0, true);
    ASSERT_TRUE(thread.Start(-1, 0));
    CWinThread *pFirst = thread.ThreadObject();
    // Kept because Stop resets the member; the old handle is needed later to show that the event
    // was closed.
    HANDLE hFirstEvent = thread.StopEvent();
    EXPECT_NE(hFirstEvent, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(thread.Start(-1, 0));
    EXPECT_EQ(thread.ThreadObject(), pFirst);
    thread.WaitForRuns(1);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(thread.GetThreadID(), GetCurrentThreadId());

    // Must come before Stop, which waits for the pass under way.
    thread.Release();
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(thread.ThreadObject(), nullptr);
    EXPECT_EQ(thread.StopEvent(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(hFirstEvent, 0), WAIT_FAILED); // the event is closed
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Stop());

    // Run returns 0 here, so the number of passes before the stop is not predictable and the new
    // start is measured against it.
    int nRunsBefore = thread.m_nRuns;
    ASSERT_TRUE(thread.Start(-1, 0));
    thread.WaitForRuns(nRunsBefore + 1);
    EXPECT_TRUE(thread.Stop());
}

TEST(CThreadTest, DisableRefusesStartAndEnableAllowsItAgain)
{
    CProbeThread thread(1);
    thread.Disable();
    EXPECT_FALSE(thread.Start(-1, 0));
    EXPECT_EQ(thread.ThreadObject(), nullptr);
    thread.Enable();
    EXPECT_TRUE(thread.Start(-1, 0));
    WaitForEnd(thread);
    thread.Disable(); // only Start reads it
    // The ended thread is still held, and Start would normally answer TRUE for it. FALSE shows
    // that the disabled state takes precedence.
    EXPECT_FALSE(thread.Start(-1, 0));
    EXPECT_NE(thread.ThreadObject(), nullptr);
    thread.Stop();

    CThread disabled(FALSE);
    EXPECT_FALSE(disabled.Start(-1, 0));
    EXPECT_FALSE(disabled.IsRunning());
}

TEST(CThreadTest, NonZeroRunEndsTheThreadButKeepsItUntilStop)
{
    CProbeThread thread(1);
    ASSERT_TRUE(thread.Start(-1, 0));
    WaitForEnd(thread);
    EXPECT_EQ(thread.m_nRuns, 1);
    EXPECT_FALSE(thread.IsRunning());
    // Preset to a value that an ended thread should not report, so a call that fills in nothing is
    // noticed.
    DWORD dwCode = STILL_ACTIVE;
    GetExitCodeThread(thread.GetThreadHandle(), &dwCode);
    // The thread's exit code is 0 although Run returned 1: the result of Run is not passed on.
    EXPECT_EQ(dwCode, 0u);
    // Ended but not stopped: no new thread.
    EXPECT_TRUE(thread.Start(-1, 0));
    EXPECT_EQ(thread.m_nRuns, 1);
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(thread.Start(-1, 0));
    thread.Stop();
    // One pass from each real start and none from the start in between. The second is certain
    // despite the immediate Stop, because the first pass runs even when the event is already set.
    EXPECT_EQ(thread.m_nRuns, 2);
}

TEST(CThreadTest, StopEventEndsTheLoopAfterThePassUnderWay)
{
    CProbeThread thread(0, true);
    ASSERT_TRUE(thread.Start(-1, 0));
    thread.WaitForRuns(1);
    // Set while the worker is inside Run. The pass returns 0 and would be repeated, so a count of
    // 1 means the event ended the loop.
    SetEvent(thread.StopEvent());
    thread.Release();
    WaitForEnd(thread);
    EXPECT_EQ(thread.m_nRuns, 1);
}

namespace
{
// Holds the worker at its first reading of the performance counter, which
// with the stay trace comes before the first Run.
class CGateClock : public CFakeClock
{
public:
    // Calls from the test's own thread pass straight through; any other thread reports its arrival
    // and waits for Open. Both happen under one lock, so the test cannot open the gate between
    // them unnoticed.
    LONGLONG GetPerformanceCount() override
    {
        if (std::this_thread::get_id() != m_idMain)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_bReached = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_bOpen; });
        }
        return CFakeClock::GetPerformanceCount();
    }
    void WaitReached()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bReached; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    // Taken at construction, so the clock has to be created on the thread that is to pass freely.
    const std::thread::id m_idMain = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReached = false;
    bool m_bOpen = false;
};
} // namespace

TEST(CThreadTest, StopEventSetBeforeTheFirstPassStillRunsOnce)
{
    CTraceCapture capture;
    CGateClock clock;
    // Declared after the clock and therefore destroyed before it, so the worker has ended by the
    // time the clock goes.
    CProbeThread thread(0);
    thread.SetThreadNo(7);
    thread.SetStayTrace(TRUE);
    ASSERT_TRUE(thread.Start(-1, 0));
    clock.WaitReached();
    // The worker is known to be at the gate now, ahead of its first Run, so the event is surely
    // set before the first pass.
    SetEvent(thread.StopEvent());
    clock.Open();
    WaitForEnd(thread);
    EXPECT_EQ(thread.m_nRuns, 1);
    thread.Stop();
    // There is no "break" line because Run returned 0; only a nonzero result writes one.
    EXPECT_EQ(capture.GetText(), "Thread(7) stay 0.000000 ms.\n");
}

TEST(CThreadTest, StayTraceWritesOneLinePerPassAndTheBreak)
{
    CTraceCapture capture;
    CFakeClock clock; // no time passes inside Run, so every pass shows 0 ms
    CProbeThread thread(1);
    thread.SetThreadNo(3);
    thread.SetStayTrace(TRUE);
    ASSERT_TRUE(thread.Start(-1, 0));
    WaitForEnd(thread);
    thread.Stop();
    EXPECT_EQ(capture.GetText(), "Thread(3) stay 0.000000 ms.\nThread(3) break\n");

    // The same object is started again with the trace off and has to stay silent, including the
    // break line.
    capture.Clear();
    thread.SetStayTrace(FALSE);
    ASSERT_TRUE(thread.Start(-1, 0));
    WaitForEnd(thread);
    thread.Stop();
    EXPECT_EQ(capture.GetText(), "");
}

TEST(CThreadTest, RefusedIdealProcessorLeavesNoThreadBehind)
{
    CTraceCapture capture;
    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    CProbeThread thread(1);
    // One above the count is refused before any pass runs: with 8 processors, 9 fails and 8 is
    // accepted.
    EXPECT_FALSE(thread.Start(static_cast<int>(tInfo.dwNumberOfProcessors) + 1, 0));
    EXPECT_EQ(thread.ThreadObject(), nullptr);
    EXPECT_EQ(thread.StopEvent(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(thread.m_nRuns, 0);
    EXPECT_EQ(capture.GetText(), "CPU個数 " + std::to_string(tInfo.dwNumberOfProcessors) + "\n");
    EXPECT_TRUE(thread.Stop()); // nothing to wait for
    // The count itself is let through; the hint it sets is refused quietly.
    EXPECT_TRUE(thread.Start(static_cast<int>(tInfo.dwNumberOfProcessors), 0));
    WaitForEnd(thread);
    thread.Stop();
    EXPECT_TRUE(thread.Start(0, 0));
    WaitForEnd(thread);
    EXPECT_EQ(thread.m_nRuns, 2);
}

TEST(CThreadTest, DestroyingAStartedObjectWaitsForTheThread)
{
    std::atomic<bool> bLeft{false};
    class CWaiter : public CThread
    {
    public:
        explicit CWaiter(std::atomic<bool> *pbLeft) : m_pbLeft(pbLeft)
        {
        }
        ~CWaiter() override
        {
            Stop();
        }
        int Run() override
        {
            // Stays here until Stop sets the event. The flag is written afterwards, so it can be
            // seen as true after the delete only if the delete waited for the thread.
            WaitForSingleObject(m_hStopEvent, INFINITE);
            *m_pbLeft = true;
            return 0;
        }

    private:
        std::atomic<bool> *m_pbLeft;
    };
    CThread *pThread = new CWaiter(&bLeft);
    ASSERT_TRUE(pThread->Start(-1, 0));
    delete pThread;
    EXPECT_TRUE(bLeft);

    CThread *pBase = new CThread; // the base pass returns 0 at once: a busy loop until the stop
    ASSERT_TRUE(pBase->Start(-1, 0));
    delete pBase;
}

TEST(CStopWatchTest, MeasuresOnThePerformanceCounter)
{
    CFakeClock clock;
    CStopWatch sw;
    EXPECT_TRUE(sw.Start());
    EXPECT_EQ(sw.GetElapsed(), 0.0);
    // The clock advances in milliseconds while the stopwatch reports seconds.
    clock.Advance(1500);
    EXPECT_DOUBLE_EQ(sw.GetElapsed(), 1.5);
    EXPECT_DOUBLE_EQ(sw.GetElapsed(), 1.5); // reading does not end the measurement
    EXPECT_DOUBLE_EQ(sw.Stop(), 1.5);
    // After Stop the start count is 0: the next reading is the whole counter.
    LARGE_INTEGER liNow;
    QueryPerformanceCounter(&liNow);
    EXPECT_DOUBLE_EQ(sw.GetElapsed(), static_cast<double>(liNow.QuadPart) / 1e9);
}

namespace
{
class CFixedClock : public CFakeClock
{
public:
    // Ignores the time kept by the base class, so a test can set the counter directly and even
    // move it backwards.
    LONGLONG GetPerformanceCount() override
    {
        return m_llCount;
    }
    LONGLONG m_llCount = 0;
};
} // namespace

TEST(CStopWatchTest, CounterBelowTheStartIsTakenAsWrapped)
{
    CFixedClock clock;
    clock.m_llCount = 9223372036854775807LL - 1000000000; // one second before the top
    CStopWatch sw;
    sw.Start();
    // The counter runs 1000000000 up to the top and 500000000 beyond it. At 1e9 counts per second
    // that makes 1.5 seconds instead of a large negative time.
    clock.m_llCount = 500000000;
    EXPECT_DOUBLE_EQ(sw.GetElapsed(), 1.5);
}
