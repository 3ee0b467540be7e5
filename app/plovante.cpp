/*
 * Brings the process up in a fixed order and sets its exit code. The constructor registers the
 * resources first, because the box for a second instance takes its caption from them, then waits
 * and takes the mutex; InitInstance reads m_hMutex as its go-ahead. Folders and log settings come
 * before ProcessShellCommand, since the document, the view and the engine start all run inside
 * that call. A failed engine start comes back through the document's static flag, which
 * ExitInstance reads.
 */
#include "app/plovante.h"

#include "app/mainfrm.h"
#include "app/plovantedoc.h"
#include "app/plovanteview.h"
#include "app/resources.h"
#include "engine/common.h"
#include "engine/dailylogmanagers.h"
#include "platform/files.h"
#include "platform/kernel.h"

#define WORKING_SET_MIN_GROWTH ((SIZE_T)0x60000000)
// Does not fit in 32 bits, so SIZE_T must be 64 bits wide.
#define WORKING_SET_MAX_GROWTH ((SIZE_T)0x180000000)

BEGIN_MESSAGE_MAP(CPlovanteApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CPlovanteApp::CPlovanteApp() : m_hMutex(NULL)
{
    RegisterAppResources();
    WaitForUptime();
    TakeInstanceLock();
}

CPlovanteApp::~CPlovanteApp()
{
    // A mutex can be released only by the thread that took it, so this object must be destroyed on
    // the thread that built it.
    if (m_hMutex != NULL)
    {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = NULL;
    }
}

void CPlovanteApp::WaitForUptime()
{
    // At 12 s of uptime this sleeps for about 18 s, some 180 steps.
    while (GetTickCount() < PLOVANTE_UPTIME_WAIT)
        Sleep(100);
}

void CPlovanteApp::TakeInstanceLock()
{
    // Created unowned: CreateMutex also returns a valid handle when the mutex already exists, so
    // only the zero wait below tells whether another instance holds it.
    m_hMutex = CreateMutex(NULL, FALSE, PLOVANTE_MUTEX_NAME);
    if (m_hMutex == NULL)
        return;
    // An abandoned lock is ours now: the instance that held it has ended.
    if (WaitForSingleObject(m_hMutex, 0) == WAIT_TIMEOUT)
    {
        CloseHandle(m_hMutex);
        m_hMutex = NULL;
        AfxMessageBox("既に起動しています！", MB_OK);
    }
}

BOOL CPlovanteApp::InitInstance()
{
    if (m_hMutex == NULL)
        return FALSE;

    EnlargeWorkingSet();
    CreateWorkFolders();

    CString strLogSettingFile;
    // The folder was made just above, and the settings are loaded before the document writes the
    // first line of its own.
    strLogSettingFile.Format("%s/%s", (LPCSTR)GetAppFilePath("Log"), "LogSetting.ini");
    CDailyLogManagerS::GetInstance()->LoadSettings(strLogSettingFile);

    INITCOMMONCONTROLSEX InitCtrls;
    InitCtrls.dwSize = sizeof(InitCtrls);
    InitCtrls.dwICC = 0xFF;
    InitCommonControlsEx(&InitCtrls);

    CWinApp::InitInstance();

    if (!AfxOleInit())
    {
        AfxMessageBox(IDP_OLE_INIT_FAILED, MB_OK);
        return FALSE;
    }
    AfxEnableControlContainer();
    SetRegistryKey("アプリケーション ウィザードで生成されたローカル アプリケーション");
    LoadStdProfileSettings(4);

    CSingleDocTemplate *pDocTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CPlovanteDoc),
                                                              RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CPlovanteView));
    if (pDocTemplate == NULL)
        return FALSE;
    AddDocTemplate(pDocTemplate);

    // With no arguments this runs the new-file command. The view's first update starts the engine
    // within it, so that start has succeeded or failed by the time the call returns.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    CString strTitleBarText;
    strTitleBarText.Format("%s-%s Ver%s(%s)", PLOVANTE_PRODUCT_NAME, PLOVANTE_EDITION, PLOVANTE_VERSION_DATE,
                           PLOVANTE_BUILD_TAG);
    m_pMainWnd->SetWindowText(strTitleBarText);
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

int CPlovanteApp::ExitInstance()
{
    int nCode = CWinApp::ExitInstance();
    return CPlovanteDoc::HasStartFailed() ? 1 : nCode;
}

void CPlovanteApp::EnlargeWorkingSet()
{
    SIZE_T uiMinSize = 0;
    SIZE_T uiMaxSize = 0;
    // If the query fails both sizes count as 0, and the new limits are the growth values alone.
    if (!GetProcessWorkingSetSize(GetCurrentProcess(), &uiMinSize, &uiMaxSize))
    {
        uiMinSize = 0;
        uiMaxSize = 0;
    }
    SetProcessWorkingSetSize(GetCurrentProcess(), uiMinSize + WORKING_SET_MIN_GROWTH,
                             uiMaxSize + WORKING_SET_MAX_GROWTH);
}

void CPlovanteApp::CreateWorkFolders()
{
    // From the second run on the folders exist and these calls fail without effect.
    CreateDirectoryA(GetAppFilePath("Tmp"), NULL);
    CreateDirectoryA(GetAppFilePath("Log"), NULL);
    CreateDirectoryA(GetAppFilePath("Param"), NULL);
}

CDocument *CPlovanteApp::GetActiveDoc()
{
    CFrameWnd *pFrame = static_cast<CFrameWnd *>(m_pMainWnd);
    if (pFrame == NULL)
        return NULL;
    CView *pView = pFrame->GetActiveView();
    return pView == NULL ? NULL : pView->GetDocument();
}
