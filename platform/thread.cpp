/*
 * Runs a procedure on a std::thread whose start gate, exit code and hints live in a CThreadObject.
 * That object is shared by the CWinThread, the running thread and the handle registration, so it
 * can outlive the CWinThread. CreateThread starts the thread and waits until it has published its
 * id; Body then waits at the gate until the suspend count is 0 or the owner abandons it. The
 * object's mutex guards its fields, and its condition variable announces the id, the gate and the
 * end. The free functions reach the same object through a handle.
 */
#include "platform/thread.h"

#include "platform/error.h"
#include "platform/kernel_object.h"
#include "platform/sysinfo.h"

#include <system_error>

// The thread's kernel object: the start gate, the exit code and the hints.
// Signalled when the procedure has returned.
class CThreadObject : public CKernelObject
{
public:
    // 0 means not yet published; CreateThread waits on this value.
    DWORD m_dwThreadId = 0;    // set by the thread before the creator goes on
    DWORD m_dwSuspend = 0;     // the gate opens at 0
    // Set by the destructor under the mutex while the gate is still closed; Body then leaves
    // without touching its CWinThread.
    bool m_bAbandoned = false; // released without running the procedure
    bool m_bEnded = false;
    DWORD m_dwExitCode = STILL_ACTIVE;
    DWORD m_dwIdealProcessor = 0;
    int m_nPriority = THREAD_PRIORITY_NORMAL;

protected:
    bool IsSignalledLocked() override
    {
        // The base class's mutex must be held here, as m_bEnded is written under it.
        return m_bEnded;
    }
};

namespace
{
// Sets the last error on failure, so callers just return their own failure value.
std::shared_ptr<CThreadObject> LookupThread(HANDLE hThread)
{
    std::shared_ptr<CThreadObject> pObject = LookupKernelObjectAs<CThreadObject>(hThread);
    if (!pObject)
        SetLastError(ERROR_INVALID_HANDLE);
    return pObject;
}
} // namespace

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_pObject)
    {
        {
            // The flag is set under the mutex so that the waiting thread cannot miss it between
            // testing its condition and going to sleep.
            std::lock_guard<std::mutex> lock(m_pObject->m_mutex);
            if (m_pObject->m_dwSuspend > 0)
                m_pObject->m_bAbandoned = true;
        }
        m_pObject->m_cv.notify_all();
    }
    // A joinable std::thread must be joined or detached before its destructor runs, or the program
    // terminates.
    if (m_thread.joinable())
    {
        // The auto-deleting thread deletes its own object and cannot join itself.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_hThread != NULL)
        CloseHandle(m_hThread);
}

// pObject is taken by value: this reference keeps the mutex and condition variable alive after the
// CWinThread is gone.
void CWinThread::Body(std::shared_ptr<CThreadObject> pObject, CWinThread *pThread)
{
    AFX_THREADPROC pfnThreadProc;
    LPVOID pParam;
    {
        std::unique_lock<std::mutex> lock(pObject->m_mutex);
        pObject->m_dwThreadId = GetCurrentThreadId();
        pObject->m_cv.notify_all();
        // The wait releases the mutex, which lets CreateThread see the id and ResumeThread lower
        // the count.
        pObject->m_cv.wait(lock, [&] { return pObject->m_dwSuspend == 0 || pObject->m_bAbandoned; });
        // Abandoning wins over an open gate. The thread ends with exit code 0, and pThread is left
        // alone because its destructor is waiting in join.
        if (pObject->m_bAbandoned)
        {
            pObject->m_dwExitCode = 0;
            pObject->m_bEnded = true;
            pObject->m_cv.notify_all();
            return;
        }
        // Copied out under the lock, so the procedure itself runs without holding the mutex and
        // others can query the thread meanwhile.
        pfnThreadProc = pThread->m_pfnThreadProc;
        pParam = pThread->m_pThreadParams;
    }
    DWORD dwExitCode = pfnThreadProc(pParam);
    // Read before the end is signalled: from then on the owner may delete it.
    BOOL bAutoDelete = pThread->m_bAutoDelete;
    {
        std::lock_guard<std::mutex> lock(pObject->m_mutex);
        // The exit code and the end flag change together under the mutex, so a waiter that sees
        // the end also finds the final code.
        pObject->m_dwExitCode = dwExitCode;
        pObject->m_bEnded = true;
    }
    pObject->m_cv.notify_all();
    if (bAutoDelete)
        delete pThread;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    UNREFERENCED_PARAMETER(nStackSize);
    UNREFERENCED_PARAMETER(lpSecurityAttrs);
    // One CWinThread starts at most one thread. After a failed start m_pObject is still empty, so
    // another attempt is allowed.
    if (m_pObject)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<CThreadObject> pObject = std::make_shared<CThreadObject>();
    pObject->m_dwSuspend = (dwCreateFlags & CREATE_SUSPENDED) ? 1 : 0;
    try
    {
        m_thread = std::thread(Body, pObject, this);
    }
    catch (const std::system_error &)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    m_pObject = pObject;
    m_hThread = RegisterKernelObject(pObject);
    std::unique_lock<std::mutex> lock(pObject->m_mutex);
    // Waiting here makes m_nThreadID valid on return, even for a thread that stays suspended at
    // the gate.
    pObject->m_cv.wait(lock, [&] { return pObject->m_dwThreadId != 0 || pObject->m_bEnded; });
    m_nThreadID = pObject->m_dwThreadId;
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    return ::ResumeThread(m_hThread);
}

int CWinThread::GetThreadPriority()
{
    return ::GetThreadPriority(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    return ::SetThreadPriority(m_hThread, nPriority);
}

CWinThread *AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (pfnThreadProc == NULL)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    CWinThread *pThread = new CWinThread(pfnThreadProc, pParam);
    // The thread is created suspended whatever the caller asked, so the priority is stored and
    // CreateThread has finished with the object before an auto-deleting thread can run and delete
    // it.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs))
    {
        delete pThread;
        return NULL;
    }
    pThread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

DWORD ResumeThread(HANDLE hThread)
{
    std::shared_ptr<CThreadObject> pObject = LookupThread(hThread);
    if (!pObject)
        return static_cast<DWORD>(-1);
    DWORD dwPrevious;
    {
        std::lock_guard<std::mutex> lock(pObject->m_mutex);
        dwPrevious = pObject->m_dwSuspend;
        if (dwPrevious > 0)
            --pObject->m_dwSuspend;
    }
    // The gate opens on the step from 1 to 0: that call returns 1 and wakes the thread. With the
    // count already 0 the call returns 0 and changes nothing.
    if (dwPrevious == 1)
        pObject->m_cv.notify_all();
    return dwPrevious;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    std::shared_ptr<CThreadObject> pObject = LookupThread(hThread);
    if (!pObject)
        return FALSE;
    if (lpExitCode == NULL)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(pObject->m_mutex);
    *lpExitCode = pObject->m_dwExitCode;
    return TRUE;
}

DWORD SetThreadIdealProcessor(HANDLE hThread, DWORD dwIdealProcessor)
{
    std::shared_ptr<CThreadObject> pObject = LookupThread(hThread);
    if (!pObject)
        return static_cast<DWORD>(-1);
    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    std::lock_guard<std::mutex> lock(pObject->m_mutex);
    // This test comes before the range check, which would reject 64 on a machine with 64 or fewer
    // processors.
    if (dwIdealProcessor == MAXIMUM_PROCESSORS)
        return pObject->m_dwIdealProcessor;
    if (dwIdealProcessor >= tInfo.dwNumberOfProcessors)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<DWORD>(-1);
    }
    DWORD dwPrevious = pObject->m_dwIdealProcessor;
    pObject->m_dwIdealProcessor = dwIdealProcessor;
    return dwPrevious;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    std::shared_ptr<CThreadObject> pObject = LookupThread(hThread);
    if (!pObject)
        return FALSE;
    std::lock_guard<std::mutex> lock(pObject->m_mutex);
    pObject->m_nPriority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread)
{
    std::shared_ptr<CThreadObject> pObject = LookupThread(hThread);
    if (!pObject)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> lock(pObject->m_mutex);
    return pObject->m_nPriority;
}
