// Windows of the layer: CWnd and the Win32 calls over window handles.
//
// What app code may rely on:
// - Every window's state (rectangle, style, text, font, visibility, a list's
//   items) lives in the model, so reading it back never asks the display.
// - Messages reach WindowProc on the GUI thread, which looks the message up in
//   the class's message map (msgmap.h) and otherwise calls DefWindowProc.
//   Default() inside a handler gives the message to DefWindowProc.
// - Creation sends WM_CREATE; nothing queued is dispatched during creation,
//   ShowWindow or UpdateWindow.
// - DestroyWindow hides the window, sends WM_DESTROY to it and then to its
//   children (parent first), and WM_NCDESTROY children first; after its own
//   WM_NCDESTROY a window calls PostNcDestroy (frames and views delete
//   themselves there) and its handle is dead. A window destroyed inside one
//   of its own handlers is never touched again by the layer.
// - The default WM_CTLCOLOR handling first reflects the request to the
//   control that asked (WM_REFLECT_BASE + WM_CTLCOLOR, handled by
//   ON_WM_CTLCOLOR_REFLECT); when the control answers NULL, the system
//   colours apply.
// - A top-level window's rectangle is in screen pixels and includes the frame
//   the layer draws (3-pixel border, 23-pixel caption); a child's is in its
//   parent's client pixels.
#pragma once

#include "platform/cstring.h"
#include "platform/message.h"
#include "platform/types.h"
#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"
#include "platform/ui/msgmap.h"

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_LAYOUTRTL 0x00400000u

#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// WM_SIZE kinds.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1

struct HMENU__;
typedef HMENU__ *HMENU;
struct HICON__;
typedef HICON__ *HICON;

struct CREATESTRUCT
{
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCT *LPCREATESTRUCT;

class CFrameWnd;
struct CCreateContext;
struct PAINT_COLORS;

class CWnd : public CCmdTarget
{
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;

    HWND m_hWnd;
    operator HWND() const
    {
        return m_hWnd;
    }
    HWND GetSafeHwnd() const
    {
        return m_hWnd;
    }
    // The object attached to a live handle; NULL for a dead one.
    static CWnd *FromHandle(HWND hWnd);

    // lpszClassName "STATIC" and "LISTBOX" make those controls; anything else
    // (or NULL) a plain window. A window without WS_CHILD is top-level.
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                        UINT nID, CCreateContext *pContext = NULL);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                  CWnd *pParentWnd, UINT nID, LPVOID lpParam = NULL);
    virtual BOOL PreCreateWindow(CREATESTRUCT &cs);
    virtual BOOL DestroyWindow();
    // After the last message of the window; the object may delete itself.
    virtual void PostNcDestroy();
    // Called when the object is bound to an existing window (SubclassDlgItem).
    virtual void PreSubclassWindow();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd *pParent);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message being handled, given to DefWindowProc.
    LRESULT Default();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);

    void GetWindowRect(LPRECT pRect) const;
    void GetClientRect(LPRECT pRect) const;
    void ClientToScreen(LPPOINT pPoint) const;
    void ClientToScreen(LPRECT pRect) const;
    void ScreenToClient(LPPOINT pPoint) const;
    // For a right-to-left parent the rectangle's left and right are swapped.
    void ScreenToClient(LPRECT pRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT pRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);

    BOOL ShowWindow(int nCmdShow); // the previous visibility
    BOOL IsWindowVisible() const;  // this window and all its parents
    BOOL IsIconic() const;
    BOOL EnableWindow(BOOL bEnable = TRUE); // TRUE when it was disabled
    BOOL IsWindowEnabled() const;
    void UpdateWindow();
    void Invalidate(BOOL bErase = TRUE);
    // The number of Invalidate calls so far: what a test sees of repaints.
    int GetInvalidateCount() const;

    void SetWindowText(LPCSTR pszText);
    void GetWindowText(CString &str) const;
    int GetWindowText(LPSTR pszBuffer, int nMaxCount) const;
    int GetWindowTextLength() const;
    void SetFont(CFont *pFont, BOOL bRedraw = TRUE);
    CFont *GetFont() const;
    void SetIcon(HICON hIcon, BOOL bBigIcon);

    CWnd *GetParent() const;
    CWnd *GetWindow(UINT nCmd) const;
    CWnd *GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    CFrameWnd *GetParentFrame() const;
    BOOL IsChild(const CWnd *pWnd) const;
    CDC *GetDC();
    int ReleaseDC(CDC *pDC);

    // The colours the window is painted with right now, asked of its parent
    // by WM_CTLCOLOR (of itself, for a form). Both backends paint with this.
    BOOL GetPaintColors(PAINT_COLORS *pColors);

    // Default handlers, for the derived classes' maps to chain to.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);

protected:
    // The control-colour request reflected to pWnd; NULL when it does not answer.
    static HBRUSH ReflectCtlColor(CWnd *pWnd, CDC *pDC, UINT nCtlColor);
    LPVOID m_pCreateParam = NULL; // handed to WM_CREATE in CREATESTRUCT

    DECLARE_MESSAGE_MAP()
};

struct PAINT_COLORS
{
    COLORREF crBack; // the brush's colour (the system colour for a dead brush)
    COLORREF crText;
    COLORREF crTextBk; // behind the glyphs when nBkMode is OPAQUE
    int nBkMode;
    HFONT hFont;
};

// Win32 calls over handles.
typedef BOOL (*WNDENUMPROC)(HWND hWnd, LPARAM lParam);
// Every descendant, depth first in creation order; FALSE from the callback
// stops it. The result is TRUE.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL GetWindowRect(HWND hWnd, LPRECT pRect);
HWND GetParent(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
// There are no menus: FALSE for every handle.
BOOL DestroyMenu(HMENU hMenu);
