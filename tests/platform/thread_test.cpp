/*
 * Checks the life of a CWinThread: start suspended, resume, exit code, deletion and processor
 * hint. ProbeProc runs on the new thread and reports through a Probe on the test's stack, so each
 * test must be sure the thread has finished before that Probe goes away. Most tests switch off
 * automatic deletion while the thread is still suspended and delete the object themselves.
 */
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/thread.h"

#include <atomic>
#include <gtest/gtest.h>

namespace
{
struct Probe
{
    std::atomic<int> nRuns{0};
    HANDLE hGo = NULL; // the procedure returns once this is set
    UINT nResult = 0;
};

// The run is counted before the wait, so a nonzero nRuns means the procedure has started even
// while it is blocked on hGo.
UINT ProbeProc(LPVOID pParam)
{
    Probe *pProbe = static_cast<Probe *>(pParam);
    ++pProbe->nRuns;
    if (pProbe->hGo != NULL)
        WaitForSingleObject(pProbe->hGo, INFINITE);
    return pProbe->nResult;
}
} // namespace

TEST(WinThreadTest, SuspendedThreadRunsNothingBeforeResume)
{
    Probe probe;
    CWinThread *pThread = AfxBeginThread(ProbeProc, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // Without this the object could delete itself when the procedure returns, leaving the later
    // uses of pThread dangling. Setting it before the resume avoids a race with the thread.
    pThread->m_bAutoDelete = FALSE;
    EXPECT_NE(pThread->m_nThreadID, 0u);
    EXPECT_NE(pThread->m_nThreadID, GetCurrentThreadId());
    // Give a thread that ignored the gate every chance to show it.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_EQ(probe.nRuns, 0);
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, 0), WAIT_TIMEOUT);
    // ResumeThread returns the suspend count from before the call: 1 here, and 0 once the thread
    // is no longer suspended.
    EXPECT_EQ(pThread->ResumeThread(), 1u);
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(probe.nRuns, 1);
    EXPECT_EQ(pThread->ResumeThread(), 0u);
    delete pThread;
}

TEST(WinThreadTest, ExitCodeIsStillActiveUntilTheProcedureReturns)
{
    Probe probe;
    // Manual reset and initially unset, so the procedure blocks until SetEvent.
    probe.hGo = CreateEventA(NULL, TRUE, FALSE, NULL);
    probe.nResult = 42;
    CWinThread *pThread = AfxBeginThread(ProbeProc, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    pThread->m_bAutoDelete = FALSE;
    DWORD dwCode = 0;
    ASSERT_TRUE(GetExitCodeThread(pThread->m_hThread, &dwCode));
    EXPECT_EQ(dwCode, STILL_ACTIVE);
    pThread->ResumeThread();
    // Waiting for the start makes the next check cover a running thread, not one still on its way.
    while (probe.nRuns == 0)
        std::this_thread::yield();
    ASSERT_TRUE(GetExitCodeThread(pThread->m_hThread, &dwCode));
    EXPECT_EQ(dwCode, STILL_ACTIVE); // running, blocked on hGo
    SetEvent(probe.hGo);
    WaitForSingleObject(pThread->m_hThread, INFINITE);
    ASSERT_TRUE(GetExitCodeThread(pThread->m_hThread, &dwCode));
    EXPECT_EQ(dwCode, 42u);
    // Copied out because the member is gone once the object is deleted.
    HANDLE hThread = pThread->m_hThread;
    delete pThread; // closes the handle
    EXPECT_FALSE(GetExitCodeThread(hThread, &dwCode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(probe.hGo);
}

TEST(WinThreadTest, DeletingANeverResumedThreadReleasesItWithoutRunning)
{
    Probe probe;
    CWinThread *pThread = AfxBeginThread(ProbeProc, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    pThread->m_bAutoDelete = FALSE;
    delete pThread; // must neither hang nor run the procedure
    EXPECT_EQ(probe.nRuns, 0);
}

TEST(WinThreadTest, AutoDeleteThreadStartsAtOnceAndCleansUpAfterItself)
{
    // Under ASan a leaked or doubly deleted CWinThread shows here.
    Probe probe;
    probe.hGo = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE hDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    struct Both
    {
        Probe *pProbe;
        HANDLE hDone;
    } tBoth = {&probe, hDone};
    CWinThread *pThread = AfxBeginThread(
        [](LPVOID p) -> UINT
        {
            Both *pBoth = static_cast<Both *>(p);
            ProbeProc(pBoth->pProbe);
            SetEvent(pBoth->hDone);
            return 0;
        },
        &tBoth);
    // Only the pointer value is tested: the thread is already running and may delete its object at
    // any time after it finishes.
    ASSERT_NE(pThread, nullptr);
    SetEvent(probe.hGo);
    // hDone replaces a wait on the thread's own handle, which disappears with the object. It is
    // set after the last use of tBoth and probe, so both may then go out of scope.
    EXPECT_EQ(WaitForSingleObject(hDone, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(probe.nRuns, 1);
    CloseHandle(hDone);
    CloseHandle(probe.hGo);
}

TEST(WinThreadTest, IdealProcessorHintReturnsThePreviousOne)
{
    Probe probe;
    CWinThread *pThread = AfxBeginThread(ProbeProc, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    pThread->m_bAutoDelete = FALSE;
    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    EXPECT_EQ(SetThreadIdealProcessor(pThread->m_hThread, 0), 0u);
    if (tInfo.dwNumberOfProcessors > 1)
    {
        EXPECT_EQ(SetThreadIdealProcessor(pThread->m_hThread, 1), 0u);
        // MAXIMUM_PROCESSORS asks for the current hint without changing it, so the 1 set just
        // before comes back.
        EXPECT_EQ(SetThreadIdealProcessor(pThread->m_hThread, MAXIMUM_PROCESSORS), 1u);
    }
    // Processors are numbered from 0, so the count itself is the first index out of range.
    EXPECT_EQ(SetThreadIdealProcessor(pThread->m_hThread, tInfo.dwNumberOfProcessors), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetThreadIdealProcessor(INVALID_HANDLE_VALUE, 0), static_cast<DWORD>(-1));
    EXPECT_TRUE(pThread->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(pThread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    pThread->ResumeThread();
    // Nothing waits between resume and delete, yet the run count must be 1: deleting a resumed
    // thread has to let its procedure finish first.
    delete pThread;
    EXPECT_EQ(probe.nRuns, 1);
}
