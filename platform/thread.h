// Framework worker threads. A thread created suspended is held at a start
// gate and runs nothing of its procedure before ResumeThread. Its handle is
// signalled when the procedure returns; until then GetExitCodeThread gives
// STILL_ACTIVE.
//
// Deleting a CWinThread from another thread joins its thread; one whose
// thread was never resumed is released without running the procedure.
// With m_bAutoDelete (the default) the thread deletes its own object when
// the procedure returns, so the creator must not touch it afterwards;
// switch it off before resuming to keep the object.
#pragma once

#include "platform/handles.h"
#include "platform/types.h"

#include <memory>
#include <thread>

typedef UINT (*AFX_THREADPROC)(LPVOID pParam);

#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define MAXIMUM_PROCESSORS 64

class CThreadObject;

class CWinThread
{
public:
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    virtual ~CWinThread();
    CWinThread(const CWinThread &) = delete;
    CWinThread &operator=(const CWinThread &) = delete;

    // Creates the thread; CREATE_SUSPENDED holds it at the gate. FALSE (with
    // the last error) when it cannot be created or already exists.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);
    // The previous suspend count; (DWORD)-1 when there is no thread.
    DWORD ResumeThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    operator HANDLE() const
    {
        return m_hThread;
    }

    HANDLE m_hThread = NULL;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

private:
    static void Body(std::shared_ptr<CThreadObject> pObject, CWinThread *pThread);

    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
    std::shared_ptr<CThreadObject> m_pObject;
    std::thread m_thread;
};

// NULL when the thread cannot be created. Without CREATE_SUSPENDED the thread
// starts at once. nStackSize and lpSecurityAttrs are accepted and not used.
CWinThread *AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = NULL);

DWORD ResumeThread(HANDLE hThread);
// STILL_ACTIVE until the procedure has returned, then its result.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// A stored hint (no affinity is set). Returns the previous hint;
// MAXIMUM_PROCESSORS only reads it. A processor number not below the
// processors online gives (DWORD)-1 and ERROR_INVALID_PARAMETER.
DWORD SetThreadIdealProcessor(HANDLE hThread, DWORD dwIdealProcessor);
// Stored, not applied: every thread runs at the normal priority here.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);
