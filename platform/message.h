// Window handles, the post queue and message boxes, without any window system.
//
// What engine and library code may rely on:
// - A window handle (HWND) is an opaque id from one process-wide table. Ids are
//   never reused, so a handle kept after its window is gone is simply dead:
//   IsWindow gives FALSE and posts to it are dropped.
// - PostMessage may be called from any thread, also while the caller holds its
//   own locks: it only queues and never runs the handler before it returns, not
//   even on the GUI thread. It returns FALSE for NULL or a dead handle.
//   Messages are handled in the order they were posted.
// - SendMessage on the GUI thread calls the handler at once; from another
//   thread it queues the call and waits until the GUI thread has handled it.
// - The window layer registers each window's procedure here, installs a wake-up
//   hook that nudges its event loop after every post, and keeps the registry
//   of the main frame's active view and document that PostViewMessage and
//   UpdateDocViews read. Until it does, that registry is empty.
// - Tests read what was posted (PeekPostedMessages) and dispatch it by hand
//   (DispatchPostedMessages); nothing is dispatched behind their back.
#pragma once

#include "platform/types.h"

#include <functional>
#include <string>
#include <vector>

// Window messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_SETFOCUS 0x0007u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_CTLCOLOR 0x0019u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_NCLBUTTONDBLCLK 0x00A3u
#define WM_KEYDOWN 0x0100u
#define WM_SYSKEYDOWN 0x0104u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_SIZEPARENT 0x0361u
#define WM_INITIALUPDATE 0x0364u
#define WM_USER 0x0400u
#define WM_APP 0x8000u
// A control's own copy of a message its parent received (the parent's default
// handling sends it back to the control that asked).
#define WM_REFLECT_BASE 0xBC00u

// Hit-test codes and system commands.
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMINBUTTON 8
#define HTCLOSE 20
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_CLOSE 0xF060u
#define SC_KEYMENU 0xF100u
#define SC_RESTORE 0xF120u

// Control kinds of WM_CTLCOLOR.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Message-box styles and answers.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// PeekMessage removal flags.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
typedef MSG *LPMSG;

// The procedure of one window. It is called on the GUI thread only.
typedef std::function<LRESULT(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)> WINDOWPROC;

// Gives a new, never-used handle to a window whose messages go to fnProc.
HWND RegisterWindowHandle(WINDOWPROC fnProc);
// Marks the handle dead: its queued messages are discarded and later posts are
// refused. A handler running for it at that moment finishes normally.
// FALSE when the handle was not alive.
BOOL UnregisterWindowHandle(HWND hWnd);
BOOL IsWindow(HWND hWnd);

// The thread that handles messages: the one that registered the first window,
// or the one set here (the window layer sets it when it starts).
void SetMessageThread();
BOOL IsMessageThread();

BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// 0 for a NULL or dead handle, or when the window dies before its turn.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// WM_QUIT with the exit code is delivered once the queue has nothing else.
void PostQuitMessage(int nExitCode);

// Win32-shaped access to the queue, for the layer's loops. GetMessage waits
// and returns 0 for WM_QUIT; hWnd NULL and a 0..0 range take any message.
BOOL PeekMessage(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax, UINT uRemoveMsg);
BOOL GetMessage(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
// Re-checks the handle: a message for a window that died after it was
// queued is dropped (result 0).
LRESULT DispatchMessage(const MSG *pMsg);

// For tests and modal loops: a copy of what is queued now, oldest first.
std::vector<MSG> PeekPostedMessages();
// Dispatches until the queue is empty (messages posted by the handlers
// included); WM_QUIT stays pending. Returns the number dispatched.
int DispatchPostedMessages();
// Empties the queue and forgets a pending quit.
void DiscardPostedMessages();
// The exit code of the quit that GetMessage delivered or that is pending;
// FALSE when there is none.
BOOL GetQuitCode(int *pnExitCode);

// Called after every post, on the posting thread and without the queue's
// lock held: the window layer wakes its event loop here. NULL removes it.
typedef void (*PFN_POSTWAKE)();
void SetPostWakeHook(PFN_POSTWAKE pfnWake);

// The main frame's active view and its document. The window layer keeps this
// up to date; a NULL view or document means there is none (no main window).
// pfnUpdate is called with pDocument and the hint number.
typedef void (*PFN_UPDATEDOCUMENT)(void *pDocument, LPARAM lHint);
void SetActiveView(HWND hWndView);
HWND GetActiveViewWindow();
void SetActiveDocument(void *pDocument, PFN_UPDATEDOCUMENT pfnUpdate);
void *GetActiveDocument();
// Calls the update hook of the active document; FALSE when there is none.
BOOL UpdateActiveDocument(LPARAM lHint);

// A modal message box. Without a window system the text goes to stderr,
// what is pending is dispatched, the text is recorded for tests and the
// answer is IDOK. The window layer replaces this by its own dialog.
int AfxMessageBox(LPCSTR pszText, UINT nType = MB_OK, UINT nIDHelp = 0);
typedef int (*PFN_MESSAGEBOX)(LPCSTR pszText, UINT nType);
void SetMessageBoxHook(PFN_MESSAGEBOX pfnBox);
// The headless form, for a hook that falls back to it.
int HeadlessMessageBox(LPCSTR pszText, UINT nType);
// The texts the headless form has shown, oldest first; emptied by the call.
std::vector<std::string> TakeMessageBoxTexts();
