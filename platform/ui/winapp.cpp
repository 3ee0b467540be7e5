/*
 * Runs the program around one application object. The CWinApp constructor stores itself in s_pApp;
 * AfxWinMain then fetches it, hands over the arguments and calls InitInstance, and Run stays in
 * the backend's loop until a quit. New and open commands go to the first registered template. The
 * window code calls back here as a window ends, through UiBeforeDestroy and then UiWindowGone, and
 * both compare it with m_pMainWnd. The main window's end clears the active view and document and
 * posts the quit.
 */
#include "platform/ui/winapp.h"

#include "platform/ui/backend.h"
#include "platform/ui/layer.h"
#include "platform/ui/uidump.h"
#include "platform/ui/wndstate.h"

#include <cstdlib>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

namespace
{

CWinApp *s_pApp = NULL;

} // namespace

void CCommandLineInfo::ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL bLast)
{
    UNREFERENCED_PARAMETER(bLast);
    // The first plain argument wins: with "a.txt b.txt" the first call sets FileOpen, so the
    // second returns here.
    if (bFlag || pszParam == NULL || m_nShellCommand != FileNew || !m_strFileName.IsEmpty())
        return;
    m_strFileName = pszParam;
    m_nShellCommand = FileOpen;
}

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pMainWnd(NULL), m_pszAppName(NULL), m_pszRegistryKey(NULL), m_nCmdShow(SW_SHOW), m_argc(0), m_argv(NULL)
{
    if (lpszAppName != NULL)
    {
        m_strAppName = lpszAppName;
        // Points into m_strAppName's own buffer, so that string must not change while the pointer
        // is in use.
        m_pszAppName = m_strAppName.GetString();
    }
    s_pApp = this;
}

CWinApp::~CWinApp()
{
    for (CDocTemplate *pTemplate : m_listTemplates)
        delete pTemplate;
    // An application object constructed later has taken the slot over, and must stay registered
    // when this one goes.
    if (s_pApp == this)
        s_pApp = NULL;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    int nCode = 0;
    GetQuitCode(&nCode);
    return nCode;
}

int CWinApp::Run()
{
    UiBackend()->RunLoop();
    return ExitInstance();
}

void CWinApp::AddDocTemplate(CDocTemplate *pTemplate)
{
    if (pTemplate != NULL)
        m_listTemplates.push_back(pTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo &rCmdInfo)
{
    for (int n = 1; n < m_argc; ++n)
    {
        LPCSTR psz = m_argv[n];
        BOOL bFlag = psz[0] == '-' || psz[0] == '/';
        // The leading '-' or '/' is cut off, so "-x" arrives as "x" with bFlag set.
        rCmdInfo.ParseParam(bFlag ? psz + 1 : psz, bFlag, n + 1 == m_argc);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo &rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand)
    {
    case CCommandLineInfo::FileNew:
        // Called directly when no message map took the command; otherwise the handler has already
        // done the work.
        if (!OnCmdMsg(ID_FILE_NEW, 0, NULL, NULL))
            OnFileNew();
        return m_pMainWnd != NULL;
    case CCommandLineInfo::FileOpen:
        // No document is ever stored, so there is nothing a file could hold.
        return OpenDocumentFile(rCmdInfo.m_strFileName) != NULL;
    default:
        return TRUE;
    }
}

CDocument *CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    if (m_listTemplates.empty())
        return NULL;
    return m_listTemplates.front()->OpenDocumentFile(lpszFileName);
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_pszRegistryKey = lpszRegistryKey;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    UNREFERENCED_PARAMETER(nMaxMRU);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(nIDResource));
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    // A copy, so that a change to m_listTemplates during the closing cannot invalidate the loop.
    std::vector<CDocTemplate *> listTemplates = m_listTemplates;
    for (CDocTemplate *pTemplate : listTemplates)
        pTemplate->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate *pTemplate : m_listTemplates)
    {
        // The first refusal ends the round, and later templates are not asked.
        if (!pTemplate->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::HideApplication()
{
    if (m_pMainWnd != NULL)
        m_pMainWnd->ShowWindow(SW_HIDE);
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CWinApp::OnFileNew()
{
    if (!m_listTemplates.empty())
        m_listTemplates.front()->OpenDocumentFile(NULL);
}

void CWinApp::OnFileOpen()
{
}

CWinApp *AfxGetApp()
{
    return s_pApp;
}

CWnd *AfxGetMainWnd()
{
    return s_pApp != NULL ? s_pApp->m_pMainWnd : NULL;
}

LPCSTR AfxGetAppName()
{
    if (s_pApp != NULL && s_pApp->m_pszAppName != NULL)
        return s_pApp->m_pszAppName;
    LPCSTR psz = AfxGetResourceString(AFX_IDS_APP_TITLE);
    return psz != NULL ? psz : "";
}

int AfxWinMain(int argc, char **argv)
{
    CWinApp *pApp = AfxGetApp();
    if (pApp == NULL)
        return 1;
    pApp->m_argc = argc;
    pApp->m_argv = argv;
    SetMessageThread();
    if (!pApp->InitInstance())
    {
        // Ends in UiWindowGone, which sets m_pMainWnd to NULL before ExitInstance runs.
        if (pApp->m_pMainWnd != NULL)
            pApp->m_pMainWnd->DestroyWindow();
        pApp->ExitInstance();
        return 1;
    }
    return pApp->Run();
}

void AfxPumpMessages()
{
    UiBackend()->Pump();
}

void AfxPostQuitMessage(int nExitCode)
{
    PostQuitMessage(nExitCode);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    LPCSTR psz = AfxGetResourceString(nIDPrompt);
    return AfxMessageBox(psz != NULL ? psz : "", nType, nIDHelp);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *pInitCtrls)
{
    UNREFERENCED_PARAMETER(pInitCtrls);
    return TRUE;
}

BOOL AfxOleInit()
{
    return TRUE;
}

void AfxEnableControlContainer()
{
}

void UiBeforeDestroy(HWND hWnd)
{
    CWnd *pMain = AfxGetMainWnd();
    if (pMain == NULL || pMain->m_hWnd != hWnd)
        return;
    // DestroyWindow calls this before WM_DESTROY goes out, so children and texts are still there
    // to dump, though the main window has already been hidden.
    const char *pszDump = getenv("PLOVANTE_UI_DUMP");
    if (pszDump != NULL && pszDump[0] != '\0')
        UiWriteDump(hWnd, pszDump);
}

void UiWindowGone(CWnd *pWnd)
{
    CWinApp *pApp = AfxGetApp();
    if (pApp == NULL || pApp->m_pMainWnd != pWnd)
        return;
    // Finalize calls this before the object can be deleted, so AfxGetMainWnd does not hand out a
    // dead pointer.
    pApp->m_pMainWnd = NULL;
    SetActiveView(NULL);
    SetActiveDocument(NULL, NULL);
    AfxPostQuitMessage(0);
}
