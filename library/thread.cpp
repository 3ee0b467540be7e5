#include "library/thread.h"

#include "platform/debug.h"

CThread::CThread() : CThread(TRUE)
{
}

CThread::CThread(BOOL bEnable)
    : m_nThreadNo(0), m_bStayTrace(FALSE), m_pThread(NULL), m_hStopEvent(INVALID_HANDLE_VALUE), m_bEnable(bEnable)
{
}

CThread::~CThread()
{
    // Not through the virtual table: the derived part is gone already.
    CThread::Stop();
}

BOOL CThread::Start(int nIdealProcessor, int nPriority)
{
    if (!m_bEnable)
        return FALSE;
    if (m_pThread != NULL)
        return TRUE;
    m_pThread = AfxBeginThread(ThreadProc, this, nPriority, 0, CREATE_SUSPENDED, NULL);
    if (m_pThread == NULL)
        return FALSE;
    if (nIdealProcessor != -1)
    {
        SYSTEM_INFO tInfo;
        GetSystemInfo(&tInfo);
        TRACE("CPU個数 %u\n", tInfo.dwNumberOfProcessors);
        if (static_cast<UINT>(nIdealProcessor) > tInfo.dwNumberOfProcessors)
        {
            // The thread never ran: deleting the suspended object releases it
            // without calling Run and joins it, so no later Stop or
            // destructor waits on a thread that cannot end.
            delete m_pThread;
            m_pThread = NULL;
            return FALSE;
        }
        SetThreadIdealProcessor(m_pThread->m_hThread, static_cast<DWORD>(nIdealProcessor));
    }
    // A failure is ignored: every wait on the NULL handle fails, which ends the loop.
    m_hStopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    m_pThread->m_bAutoDelete = FALSE;
    m_pThread->ResumeThread();
    return TRUE;
}

BOOL CThread::Stop()
{
    if (m_pThread == NULL)
        return TRUE;
    SetEvent(m_hStopEvent);
    WaitForSingleObject(m_pThread->m_hThread, INFINITE);
    ResetEvent(m_hStopEvent);
    CloseHandle(m_hStopEvent);
    delete m_pThread;
    m_pThread = NULL;
    m_hStopEvent = INVALID_HANDLE_VALUE;
    return TRUE;
}

void CThread::Enable()
{
    m_bEnable = TRUE;
}

void CThread::Disable()
{
    m_bEnable = FALSE;
}

BOOL CThread::IsRunning()
{
    if (m_pThread == NULL)
        return FALSE;
    DWORD dwExitCode = 0;
    if (!GetExitCodeThread(m_pThread->m_hThread, &dwExitCode))
        return FALSE;
    return dwExitCode == STILL_ACTIVE;
}

int CThread::Run()
{
    return 0;
}

UINT CThread::ThreadProc(LPVOID pParam)
{
    CThread *pThis = static_cast<CThread *>(pParam);
    CStopWatch sw;
    if (!pThis->m_bStayTrace)
    {
        // Run comes first, so it runs once even when the stop event is set already.
        while (pThis->Run() == 0 && WaitForSingleObject(pThis->m_hStopEvent, 0) == WAIT_TIMEOUT)
        {
        }
        return 0;
    }
    for (;;)
    {
        sw.Start();
        int nResult = pThis->Run();
        TRACE("Thread(%u) stay %lf ms.\n", pThis->m_nThreadNo, sw.Stop() * 1000);
        if (nResult != 0)
        {
            TRACE("Thread(%u) break\n", pThis->m_nThreadNo);
            break;
        }
        if (WaitForSingleObject(pThis->m_hStopEvent, 0) != WAIT_TIMEOUT)
            break;
    }
    return 0;
}

void CThread::SetThreadNo(UINT n)
{
    m_nThreadNo = n;
}

void CThread::SetStayTrace(BOOL b)
{
    m_bStayTrace = b;
}

HANDLE CThread::GetThreadHandle()
{
    return m_pThread->m_hThread;
}

DWORD CThread::GetThreadID()
{
    return m_pThread->m_nThreadID;
}

CStopWatch::CStopWatch() : m_llStart(0)
{
}

CStopWatch::~CStopWatch()
{
}

BOOL CStopWatch::Start()
{
    LARGE_INTEGER liCount = {};
    BOOL bResult = QueryPerformanceCounter(&liCount);
    m_llStart = liCount.QuadPart;
    return bResult;
}

double CStopWatch::GetElapsed()
{
    LARGE_INTEGER liFrequency;
    if (!QueryPerformanceFrequency(&liFrequency))
        return 0.0;
    double dReciprocal = 1.0 / static_cast<double>(liFrequency.QuadPart);
    LARGE_INTEGER liNow;
    if (!QueryPerformanceCounter(&liNow))
        return 0.0;
    double dTicks;
    if (liNow.QuadPart >= m_llStart)
        dTicks = static_cast<double>(liNow.QuadPart - m_llStart);
    else // taken as a wrapped counter
        dTicks = static_cast<double>(9223372036854775807LL - m_llStart) + static_cast<double>(liNow.QuadPart);
    return dTicks * dReciprocal;
}

double CStopWatch::Stop()
{
    double dElapsed = GetElapsed();
    m_llStart = 0;
    return dElapsed;
}
