// The application object: the uptime wait and the single-instance lock before
// main, then the start-up of InitInstance. The one object lives in the
// executable only (theapp.cpp); test programs construct their own.
#pragma once

#include "platform/ui/winapp.h"

// The instance lock, shared by every process of the user's session.
#define PLOVANTE_MUTEX_NAME "PlovanteAppLock"
// The program starts only once the system has been up this long.
#define PLOVANTE_UPTIME_WAIT 30000

class CPlovanteApp : public CWinApp
{
public:
    // Registers the resources, waits for the uptime and takes the instance
    // lock; another running instance gets "既に起動しています！".
    CPlovanteApp();
    // Releases the instance lock.
    ~CPlovanteApp() override;

    // Folders, logs, the framework's steps, the document, frame and view
    // (which start the engine), the title; FALSE ends the process with 1.
    BOOL InitInstance() override;
    // 1 when the engine start failed, else the framework's code (0 after a
    // normal close).
    int ExitInstance() override;

    // Working-set limits raised by 1536 MiB (minimum) and 6144 MiB (maximum).
    void EnlargeWorkingSet();
    // "Tmp", "Log" and "Param" beside the executable; failures ignored.
    void CreateWorkFolders();
    // The main frame's active view's document; NULL without either.
    CDocument *GetActiveDoc();

    // Sleeps in 100 ms steps while the 32-bit tick count is below 30 s (also
    // in the 30 s after it wraps).
    static void WaitForUptime();

    // The instance lock; NULL when another instance owns it or it could not
    // be made.
    HANDLE m_hMutex;

protected:
    void TakeInstanceLock();

    DECLARE_MESSAGE_MAP()
};
