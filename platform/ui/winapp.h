// The application object and the program's start.
//
// What app code may rely on:
// - One object derived from CWinApp, constructed before main, is the
//   application (AfxGetApp). Its constructor may already show message boxes:
//   everything the layer needs then is built on first use.
// - main() is the application's own:
//       int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
//   AfxWinMain calls InitInstance; when that fails it destroys a main window
//   if there is one, calls ExitInstance and returns 1. Otherwise it runs the
//   message loop (Run) until the quit that the main window's end posts, then
//   returns ExitInstance's result (the quit's code unless overridden).
// - The product calls AfxUseGtkBackend() before anything shows (for example
//   from a static object defined before the application object in the same
//   source file); test programs stay on the headless backend.
// - The application's title (message-box captions) is string
//   AFX_IDS_APP_TITLE, or the name given to the constructor.
// - The framework's start-up steps (InitCommonControlsEx, AfxOleInit,
//   AfxEnableControlContainer, SetRegistryKey, LoadStdProfileSettings)
//   succeed and keep nothing. ID_FILE_NEW through OnCmdMsg reaches
//   OnFileNew only when a message map routes it (no accelerators exist).
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/view.h"

#include <vector>

class CCommandLineInfo
{
public:
    enum
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    CString m_strFileName;
    virtual ~CCommandLineInfo() = default;
    // A non-flag argument names a file to open; flags are ignored.
    virtual void ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL bLast);
};

class CWinApp : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCSTR lpszAppName = NULL);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();

    void AddDocTemplate(CDocTemplate *pTemplate); // the application deletes it at its end
    void ParseCommandLine(CCommandLineInfo &rCmdInfo);
    // FileNew: the new-document command; FALSE when it left no main window.
    BOOL ProcessShellCommand(CCommandLineInfo &rCmdInfo);
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    HICON LoadIcon(UINT nIDResource) const;
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual BOOL SaveAllModified();
    void HideApplication();
    virtual CDocument *OpenDocumentFile(LPCSTR lpszFileName);
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) override;

    void OnFileNew();
    void OnFileOpen();

    CWnd *m_pMainWnd;
    LPCSTR m_pszAppName;
    LPCSTR m_pszRegistryKey;
    int m_nCmdShow;
    int m_argc;
    char **m_argv;

protected:
    std::vector<CDocTemplate *> m_listTemplates;
    CString m_strAppName;

    DECLARE_MESSAGE_MAP()
};

CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
LPCSTR AfxGetAppName();
int AfxWinMain(int argc, char **argv);
void AfxPostQuitMessage(int nExitCode);
// Chooses the GTK backend: windows become real, message boxes modal GTK
// dialogs captioned with the application's title. GTK itself starts at first
// use; without a display the layer stays headless (stderr, IDOK).
BOOL AfxUseGtkBackend();

// Handles what is pending now (posted messages and, with GTK, the window
// system's events) without waiting: for tests.
void AfxPumpMessages();

// A message box of string nIDPrompt.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

struct INITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *pInitCtrls);
BOOL AfxOleInit();
void AfxEnableControlContainer();
