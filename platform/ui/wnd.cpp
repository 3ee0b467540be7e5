/*
 * Keeps one table from window handles to window states and carries out Win32-style window calls on
 * it, telling the backend to bring the native peer into line. A message sent to a handle enters by
 * UiWindowProc and goes to the attached object's WindowProc, which tries the handlers first and
 * DefWindowProc after them. Creation enters the window in the table and in its parent's list
 * before WM_CREATE. Destruction sends WM_DESTROY from the parent down, then WM_NCDESTROY from the
 * children up, ending each window in Finalize. Handlers may destroy windows, so creation and
 * destruction look a state up again by its handle after sending.
 */
#include "platform/ui/wnd.h"

#include "platform/ui/backend.h"
#include "platform/ui/frame.h"
#include "platform/ui/layer.h"
#include "platform/ui/metrics.h"
#include "platform/ui/wndstate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_map>

namespace
{

// The map owns the states and the lists hold plain handles, so a handle left over in some copied
// list is harmless: looking it up just gives NULL.
struct WND_TABLE
{
    // Held by pointer, so a CWndState * stays good while the map grows, until Finalize takes the
    // entry out.
    std::unordered_map<HWND, std::unique_ptr<CWndState>> mapStates;
    // Windows created without a living parent, in creation order; GetWindow treats them as one
    // another's siblings.
    std::vector<HWND> listTop;
};

WND_TABLE &Table()
{
    // Built at the first call, so a window can be created from a static object's constructor
    // before main.
    static WND_TABLE s_table;
    return s_table;
}

// The distance from one corner to the other as Win32 computes it: modulo
// 2^32. The default rectangle relies on that: 0 - CW_USEDEFAULT is
// CW_USEDEFAULT again, the default size.
int Span(LONG nFrom, LONG nTo)
{
    // Unsigned subtraction wraps where the signed one would overflow. From 10 to 110 gives 100;
    // from 110 to 10 gives -100, which CreateEx later raises to 0.
    return static_cast<int>(static_cast<uint32_t>(nTo) - static_cast<uint32_t>(nFrom));
}

// The message each WindowProc is handling, innermost last, for Default().
thread_local std::vector<MSG> t_listCurrent;

// Registered for each window that CreateEx makes. The object is looked up for each message, so
// SubclassWindow redirects a window just by changing pWnd. A window without an object answers 0.
LRESULT UiWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL || pState->pWnd == NULL)
        return 0;
    return pState->pWnd->WindowProc(uMsg, wParam, lParam);
}

// The class name decides first, whatever its case, so "Static" is a static even without WS_CHILD.
// Any other name, or NULL, leaves the choice to WS_CHILD.
UI_KIND KindOf(LPCSTR pszClass, DWORD dwStyle)
{
    if (pszClass != NULL && strcasecmp(pszClass, "STATIC") == 0)
        return UI_KIND_STATIC;
    if (pszClass != NULL && strcasecmp(pszClass, "LISTBOX") == 0)
        return UI_KIND_LISTBOX;
    return (dwStyle & WS_CHILD) != 0 ? UI_KIND_WINDOW : UI_KIND_TOP;
}

// Works with GetWindowRect, which calls this for the parent, so the two climb the parent chain in
// turn. With the parent's client origin at x = 100, a child at x = 10 with a one-pixel border has
// its window at 110 and its client area at 111.
CPoint ClientOriginOnScreen(const CWndState *pState)
{
    CRect rcWindow;
    GetWindowRect(pState->hWnd, &rcWindow);
    CRect rcClient = UiClientInWindow(pState);
    return CPoint(rcWindow.left + rcClient.left, rcWindow.top + rcClient.top);
}

void SendDestroyTree(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL)
        return;
    // Set before the send, so that a DestroyWindow call from the WM_DESTROY handler returns FALSE
    // instead of starting a second teardown.
    pState->bDestroying = TRUE;
    ::SendMessage(hWnd, WM_DESTROY, 0, 0);
    // The handler ran application code, so the old pointer is not relied on.
    pState = UiFindState(hWnd);
    if (pState == NULL)
        return;
    // A copy, because handlers may add or remove children while the loop runs.
    std::vector<HWND> listChildren = pState->listChildren;
    for (HWND hChild : listChildren)
        SendDestroyTree(hChild);
}

// The window's end once its last message has been handled. Nothing of the
// object is touched after PostNcDestroy, which may delete it.
void Finalize(HWND hWnd)
{
    WND_TABLE &t = Table();
    auto it = t.mapStates.find(hWnd);
    if (it == t.mapStates.end())
        return;
    // Out of the table, the handle finds nothing any more, but the record lives until this
    // function returns, for the peer, the font and the object still to be dealt with.
    std::unique_ptr<CWndState> pState = std::move(it->second);
    t.mapStates.erase(it);
    // A window is in either the top-level list or its parent's list; both are cleaned without
    // asking which.
    t.listTop.erase(std::remove(t.listTop.begin(), t.listTop.end(), hWnd), t.listTop.end());
    // The parent is still in the table during a tree's teardown, because SendNcDestroyTree
    // finishes children first.
    if (CWndState *pParent = UiFindState(pState->hParent))
    {
        auto &list = pParent->listChildren;
        list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
    }
    UiBackend()->DestroyPeer(pState.get());
    UnregisterWindowHandle(hWnd);
    // Deleted only after the peer that showed text in it has been destroyed.
    if (pState->hOwnedFont != NULL)
        DeleteObject(reinterpret_cast<HGDIOBJ>(pState->hOwnedFont));
    CWnd *pWnd = pState->pWnd;
    if (pWnd == NULL)
        return;
    // Cleared before the object is deleted or told, so its destructor finds no window to destroy,
    // and an object that survives can be created again.
    pWnd->m_hWnd = NULL;
    UiWindowGone(pWnd);
    // An object marked as owned is deleted here; any other decides its own end in PostNcDestroy.
    if (pState->bOwnedObject)
        delete pWnd;
    else
        pWnd->PostNcDestroy();
}

void SendNcDestroyTree(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL)
        return;
    // Copied because each child's Finalize removes its handle from the parent's list.
    std::vector<HWND> listChildren = pState->listChildren;
    for (HWND hChild : listChildren)
        SendNcDestroyTree(hChild);
    // A child's last handlers may have ended this window too; without this check it would be sent
    // a message after its end.
    if (UiFindState(hWnd) == NULL)
        return;
    ::SendMessage(hWnd, WM_NCDESTROY, 0, 0);
    Finalize(hWnd);
}

} // namespace

// The pointer is borrowed from the table: look it up again after anything that can run handlers.
// NULL and unknown handles give NULL.
CWndState *UiFindState(HWND hWnd)
{
    if (hWnd == NULL)
        return NULL;
    WND_TABLE &t = Table();
    auto it = t.mapStates.find(hWnd);
    return it == t.mapStates.end() ? NULL : it->second.get();
}

// Returns a copy, so a caller may create or destroy windows while walking it.
std::vector<HWND> UiTopLevelWindows()
{
    return Table().listTop;
}

// The client area in coordinates whose origin is the window's own top left corner. Top-level
// windows and children count their edges differently.
CRect UiClientInWindow(const CWndState *pState)
{
    CRect rc(0, 0, pState->rect.Width(), pState->rect.Height());
    int nInset = 0;
    if (pState->nKind == UI_KIND_TOP)
    {
        // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
        // merely bordered window would pass a test for non-zero.
        if ((pState->dwStyle & WS_CAPTION) == WS_CAPTION)
        {
            rc.SetRect(UI_FRAME_BORDER, UI_FRAME_BORDER + UI_CAPTION_HEIGHT, rc.right - UI_FRAME_BORDER,
                       rc.bottom - UI_FRAME_BORDER);
            return rc;
        }
        nInset = (pState->dwStyle & WS_BORDER) != 0 ? 1 : 0;
    }
    else
    {
        // The edges add up: WS_BORDER with WS_EX_CLIENTEDGE insets by 3, so a child 100 wide has a
        // client area from 3 to 97, 94 wide.
        if ((pState->dwStyle & WS_BORDER) != 0)
            nInset += 1;
        if ((pState->dwExStyle & WS_EX_CLIENTEDGE) != 0)
            nInset += 2;
        if ((pState->dwExStyle & WS_EX_STATICEDGE) != 0)
            nInset += 1;
    }
    // The maximum keeps a tiny window from turning inside out: at width 3 and inset 2 the right
    // side would be 1, and is held at 2, an empty area.
    rc.SetRect(nInset, nInset, std::max<int>(nInset, rc.right - nInset), std::max<int>(nInset, rc.bottom - nInset));
    return rc;
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

// Every window reflects a control's colour request to the control first.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd(NULL)
{
}

CWnd::~CWnd()
{
    // An object that goes while its window lives takes the window with it;
    // a window whose object was made by the layer is never left without one.
    CWndState *pState = UiFindState(m_hWnd);
    // An object replaced by SubclassWindow no longer matches pWnd and leaves the window alone. At
    // this point virtual calls reach CWnd's own versions, so a derived class's PostNcDestroy does
    // not run.
    if (pState != NULL && pState->pWnd == this)
        ::DestroyWindow(m_hWnd);
}

CWnd *CWnd::FromHandle(HWND hWnd)
{
    // Gives the object attached now, or NULL; no temporary object is made for an unknown handle.
    CWndState *pState = UiFindState(hWnd);
    return pState == NULL ? NULL : pState->pWnd;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                  UINT nID, CCreateContext *pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

// Returns FALSE when the object already has a window, PreCreateWindow refuses, a WS_CHILD window
// has no living parent, WM_CREATE answers -1, or the window is gone after WM_CREATE. In the last
// two cases the object itself may have been deleted, so the caller must not assume that it still
// exists.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                    CWnd *pParentWnd, UINT nID, LPVOID lpParam)
{
    if (m_hWnd != NULL)
        return FALSE;
    CREATESTRUCT cs;
    cs.lpCreateParams = lpParam;
    cs.hInstance = NULL;
    cs.hMenu = NULL;
    cs.hwndParent = pParentWnd != NULL ? pParentWnd->m_hWnd : NULL;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = Span(rect.left, rect.right);
    cs.cy = Span(rect.top, rect.bottom);
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    // PreCreateWindow may change the structure, so parent, style, class, name and position are
    // read back from it below, not from the arguments.
    if (!PreCreateWindow(cs))
        return FALSE;
    CWndState *pParent = UiFindState(cs.hwndParent);
    DWORD dwFinalStyle = static_cast<DWORD>(cs.style);
    // Checked before a handle is registered, so there is nothing to undo. A window without
    // WS_CHILD may do without a parent.
    if ((dwFinalStyle & WS_CHILD) != 0 && pParent == NULL)
        return FALSE;

    auto pState = std::make_unique<CWndState>();
    pState->hWnd = RegisterWindowHandle(UiWindowProc);
    pState->pWnd = this;
    pState->hParent = pParent != NULL ? pParent->hWnd : NULL;
    pState->nKind = KindOf(cs.lpszClass, dwFinalStyle);
    pState->strText = cs.lpszName != NULL ? cs.lpszName : "";
    // A default position becomes 0. A default size needs no such test: CW_USEDEFAULT is negative,
    // so the maximum below makes it 0.
    int x = cs.x == CW_USEDEFAULT ? 0 : cs.x;
    int y = cs.y == CW_USEDEFAULT ? 0 : cs.y;
    pState->rect = CRect(x, y, x + std::max(0, cs.cx), y + std::max(0, cs.cy));
    pState->dwStyle = dwFinalStyle;
    pState->dwExStyle = cs.dwExStyle;
    // The ID is kept for child windows only; others get 0.
    pState->nID = (dwFinalStyle & WS_CHILD) != 0 ? static_cast<int>(nID) : 0;
    HWND hWnd = pState->hWnd;
    m_hWnd = hWnd;
    // Taken before the owning pointer moves into the table, which leaves pState empty.
    CWndState *pRaw = pState.get();
    WND_TABLE &t = Table();
    t.mapStates[hWnd] = std::move(pState);
    // The parent decides the list, not WS_CHILD: a popup with a living parent is listed among that
    // parent's children.
    if (pParent != NULL)
        pParent->listChildren.push_back(hWnd);
    else
        t.listTop.push_back(hWnd);
    // Table entry, then peer, then WM_CREATE: the handler can already find its window, change it
    // and create children in it.
    UiBackend()->CreatePeer(pRaw);

    if (::SendMessage(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        // The failed window ends like any other; its object may be gone after this.
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    // A WM_CREATE handler can destroy the window and still not return -1. From here only the local
    // handle is used to find out, since this object may be gone.
    pRaw = UiFindState(hWnd);
    if (pRaw == NULL)
        return FALSE;
    // The style is read from the state again because the handler may have changed it.
    if ((pRaw->dwStyle & WS_VISIBLE) != 0)
        UiBackend()->ShowPeer(pRaw);
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT &cs)
{
    UNREFERENCED_PARAMETER(cs);
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy()
{
}

void CWnd::PreSubclassWindow()
{
}

// Puts this object in the place of the one attached to the window; the window, its state and its
// children stay. Fails for an unknown handle or when this object already has a window.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL || m_hWnd != NULL)
        return FALSE;
    CWnd *pOld = pState->pWnd;
    BOOL bOwned = pState->bOwnedObject;
    pState->pWnd = this;
    // The new object belongs to the caller, so Finalize must not delete it.
    pState->bOwnedObject = FALSE;
    m_hWnd = hWnd;
    if (pOld != NULL && pOld != this)
    {
        // The old object is detached before it is deleted, so its destructor cannot take the
        // window with it.
        pOld->m_hWnd = NULL;
        if (bOwned)
            delete pOld;
    }
    // Last, so that an override already finds the window attached and can use it.
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent)
{
    if (pParent == NULL)
        return FALSE;
    // Looks among the parent's direct children only, and fails when none with this ID has an
    // object.
    CWnd *pControl = pParent->GetDlgItem(static_cast<int>(nID));
    return pControl != NULL && SubclassWindow(pControl->m_hWnd);
}

// Records the message while its handlers run so that Default can repeat it. Messages nest: if a
// WM_CREATE handler sets the text, WM_SETTEXT is on top until it returns, then WM_CREATE is again.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    t_listCurrent.push_back(MSG{m_hWnd, message, wParam, lParam});
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    // The handler may have destroyed and deleted this object: only the
    // thread's own record is touched from here on.
    t_listCurrent.pop_back();
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult)
{
    // Commands are routed by control ID and code through OnCommand instead of being looked up as
    // messages. An unhandled one returns FALSE and goes on to DefWindowProc.
    if (message == WM_COMMAND)
    {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    return DispatchMessageMap(message, wParam, lParam, pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(lParam);
    // The low word is the ID and the high word the notification code: 0x000103E9 is ID 1001 with
    // code 1.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), NULL, NULL);
}

// Repeats the innermost message with its original arguments, so values a handler changed before
// calling its base have no effect. Outside any message it returns 0.
LRESULT CWnd::Default()
{
    if (t_listCurrent.empty())
        return 0;
    // Copied, because handling it may send further messages, and the vector may move its records
    // as it grows.
    MSG msg = t_listCurrent.back();
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

// The built-in behaviour when no handler took the message, or when one asks for it through
// Default. The window's text and font live in its state and are changed here, after which the peer
// is updated.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return 0;
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        // Win32 uses the low four bits of the command internally, so 0xF061 must still count as
        // SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0u)
        {
        case SC_CLOSE:
            // Goes through WM_CLOSE rather than destroying at once, so the window's close handler
            // can decide.
            SendMessage(WM_CLOSE);
            break;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            break;
        case SC_MOVE:
            UiBackend()->BeginMove(pState);
            break;
        default:
            break;
        }
        return 0;
    case WM_SETTEXT:
        pState->strText = lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "";
        UiBackend()->UpdatePeer(pState);
        return TRUE;
    case WM_GETTEXT:
    {
        // wParam counts the terminator too, so 0 leaves no room even for that and would wrap in
        // the subtraction below.
        if (wParam == 0 || lParam == 0)
            return 0;
        // With room for 5 and the text "window", "wind" and a terminator are written and 4 is
        // returned.
        size_t nCopy = std::min<size_t>(wParam - 1, static_cast<size_t>(pState->strText.GetLength()));
        memcpy(reinterpret_cast<char *>(lParam), pState->strText.GetString(), nCopy);
        reinterpret_cast<char *>(lParam)[nCopy] = '\0';
        return static_cast<LRESULT>(nCopy);
    }
    case WM_GETTEXTLENGTH:
        return pState->strText.GetLength();
    case WM_SETFONT:
        // Only the handle is kept. The font stays its owner's to delete; hOwnedFont is the one
        // that ends with the window.
        pState->hFont = reinterpret_cast<HFONT>(wParam);
        UiBackend()->UpdatePeer(pState);
        if (LOWORD(lParam) != 0)
            Invalidate(TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(pState->hFont);
    default:
        break;
    }
    // The colour requests are consecutive message numbers, so one range test covers them.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    {
        int nColor = (message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLOREDIT) ? COLOR_WINDOW : COLOR_BTNFACE;
        // Text and background colours go back through the device context, the fill as the returned
        // brush; without a valid context the brush is still given.
        CDC *pDC = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        if (pDC != NULL)
        {
            pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
            pDC->SetBkColor(GetSysColor(nColor));
        }
        return reinterpret_cast<LRESULT>(GetSysColorBrush(nColor));
    }
    return 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return;
    // Copied because a handler may create or destroy children during the walk.
    std::vector<HWND> listChildren = pState->listChildren;
    for (HWND hChild : listChildren)
    {
        ::SendMessage(hChild, message, wParam, lParam);
        // Looked up after the send: a child that destroyed itself gives NULL and is not descended
        // into.
        CWnd *pChild = FromHandle(hChild);
        if (bDeep && pChild != NULL)
            pChild->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

void CWnd::GetWindowRect(LPRECT pRect) const
{
    ::GetWindowRect(m_hWnd, pRect);
}

// The client area in its own coordinates, so the top left is always 0, 0. A window that is gone
// gives an empty rectangle.
void CWnd::GetClientRect(LPRECT pRect) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pRect == NULL)
        return;
    if (pState == NULL)
    {
        *pRect = CRect();
        return;
    }
    CRect rc = UiClientInWindow(pState);
    *pRect = CRect(0, 0, rc.Width(), rc.Height());
}

void CWnd::ClientToScreen(LPPOINT pPoint) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL || pPoint == NULL)
        return;
    CPoint ptOrigin = ClientOriginOnScreen(pState);
    pPoint->x += ptOrigin.x;
    pPoint->y += ptOrigin.y;
}

void CWnd::ClientToScreen(LPRECT pRect) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL || pRect == NULL)
        return;
    CPoint ptOrigin = ClientOriginOnScreen(pState);
    pRect->left += ptOrigin.x;
    pRect->right += ptOrigin.x;
    pRect->top += ptOrigin.y;
    pRect->bottom += ptOrigin.y;
}

void CWnd::ScreenToClient(LPPOINT pPoint) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL || pPoint == NULL)
        return;
    CPoint ptOrigin = ClientOriginOnScreen(pState);
    pPoint->x -= ptOrigin.x;
    pPoint->y -= ptOrigin.y;
}

void CWnd::ScreenToClient(LPRECT pRect) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL || pRect == NULL)
        return;
    CPoint ptOrigin = ClientOriginOnScreen(pState);
    pRect->left -= ptOrigin.x;
    pRect->right -= ptOrigin.x;
    pRect->top -= ptOrigin.y;
    pRect->bottom -= ptOrigin.y;
    if ((pState->dwExStyle & WS_EX_LAYOUTRTL) != 0)
        std::swap(pRect->left, pRect->right);
}

// The position is relative to the parent's client area, or to the screen for a window without a
// parent. Negative sizes are stored as 0.
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return;
    // Compared before the stored rectangle is overwritten; a mere move sends no WM_SIZE.
    BOOL bResized = nWidth != pState->rect.Width() || nHeight != pState->rect.Height();
    pState->rect = CRect(x, y, x + std::max(0, nWidth), y + std::max(0, nHeight));
    UiBackend()->MovePeer(pState);
    if (bRepaint)
        Invalidate(TRUE);
    if (bResized)
    {
        CRect rcClient;
        GetClientRect(&rcClient);
        // Carries the client size, not the window size. It comes last because its handler may
        // destroy the window.
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rcClient.Width(), rcClient.Height()));
    }
}

void CWnd::MoveWindow(LPCRECT pRect, BOOL bRepaint)
{
    if (pRect != NULL)
        MoveWindow(pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    UNREFERENCED_PARAMETER(pWndInsertAfter);
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return FALSE;
    // Starts from the present rectangle, so whatever the flags exclude stays. At (10, 10) and 100
    // by 50, SWP_NOMOVE with 80 by 40 gives (10, 10) and 80 by 40.
    CRect rc = pState->rect;
    if ((nFlags & SWP_NOMOVE) == 0)
        rc = CRect(x, y, x + rc.Width(), y + rc.Height());
    if ((nFlags & SWP_NOSIZE) == 0)
        rc.SetRect(rc.left, rc.top, rc.left + cx, rc.top + cy);
    // An unchanged rectangle causes no repaint and no WM_SIZE.
    if (!(rc == pState->rect))
        MoveWindow(rc.left, rc.top, rc.Width(), rc.Height(), (nFlags & SWP_NOREDRAW) == 0);
    if ((nFlags & SWP_SHOWWINDOW) != 0)
        ShowWindow(SW_SHOW);
    if ((nFlags & SWP_HIDEWINDOW) != 0)
        ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState != NULL && pState->bIconic;
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::UpdateWindow()
{
}

void CWnd::Invalidate(BOOL bErase)
{
    UNREFERENCED_PARAMETER(bErase);
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return;
    // Counts requests, not paints: several before one paint each add 1, and GetInvalidateCount
    // reports the sum.
    ++pState->nInvalidates;
    UiBackend()->InvalidatePeer(pState);
}

int CWnd::GetInvalidateCount() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState == NULL ? 0 : pState->nInvalidates;
}

void CWnd::SetWindowText(LPCSTR pszText)
{
    // NULL is sent as an empty string, so a WM_SETTEXT handler receives a readable pointer from
    // here.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText != NULL ? pszText : ""));
}

void CWnd::GetWindowText(CString &str) const
{
    // Reads the state directly, whereas the buffer version sends WM_GETTEXT and so lets the
    // window's handlers answer.
    CWndState *pState = UiFindState(m_hWnd);
    str = pState != NULL ? pState->strText : CString();
}

int CWnd::GetWindowText(LPSTR pszBuffer, int nMaxCount) const
{
    if (pszBuffer == NULL || nMaxCount <= 0)
        return 0;
    return static_cast<int>(
        ::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(pszBuffer)));
}

int CWnd::GetWindowTextLength() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState == NULL ? 0 : pState->strText.GetLength();
}

void CWnd::SetFont(CFont *pFont, BOOL bRedraw)
{
    HFONT hFont = pFont != NULL ? static_cast<HFONT>(*pFont) : NULL;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw);
}

CFont *CWnd::GetFont() const
{
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    return hFont == NULL ? NULL : CFont::FromHandle(hFont);
}

void CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    UNREFERENCED_PARAMETER(bBigIcon);
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return;
    // The icon handle's value itself is kept as a number; nothing is read through it.
    pState->nIconID = static_cast<int>(reinterpret_cast<uintptr_t>(hIcon));
    UiBackend()->UpdatePeer(pState);
}

CWnd *CWnd::GetParent() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState == NULL ? NULL : FromHandle(pState->hParent);
}

// Siblings are in creation order, the order of the lists here. GW_CHILD gives the first child
// created; going past either end gives NULL.
CWnd *CWnd::GetWindow(UINT nCmd) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return NULL;
    if (nCmd == GW_CHILD)
        return pState->listChildren.empty() ? NULL : FromHandle(pState->listChildren.front());
    CWndState *pParent = UiFindState(pState->hParent);
    // A window without a parent has the top-level windows as siblings.
    const std::vector<HWND> &listSiblings = pParent != NULL ? pParent->listChildren : Table().listTop;
    auto it = std::find(listSiblings.begin(), listSiblings.end(), m_hWnd);
    if (it == listSiblings.end())
        return NULL;
    switch (nCmd)
    {
    case GW_HWNDFIRST:
        return FromHandle(listSiblings.front());
    case GW_HWNDLAST:
        return FromHandle(listSiblings.back());
    case GW_HWNDNEXT:
        return it + 1 == listSiblings.end() ? NULL : FromHandle(*(it + 1));
    case GW_HWNDPREV:
        return it == listSiblings.begin() ? NULL : FromHandle(*(it - 1));
    default:
        return NULL;
    }
}

CWnd *CWnd::GetDlgItem(int nID) const
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return NULL;
    // Only direct children are searched, and of two with the same ID the one created first is
    // found.
    for (HWND hChild : pState->listChildren)
    {
        CWndState *pChild = UiFindState(hChild);
        if (pChild != NULL && pChild->nID == nID)
            return pChild->pWnd;
    }
    return NULL;
}

int CWnd::GetDlgCtrlID() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState == NULL ? 0 : pState->nID;
}

DWORD CWnd::GetStyle() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState == NULL ? 0 : pState->dwStyle;
}

DWORD CWnd::GetExStyle() const
{
    CWndState *pState = UiFindState(m_hWnd);
    return pState == NULL ? 0 : pState->dwExStyle;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    UNREFERENCED_PARAMETER(nFlags);
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return FALSE;
    // Removal comes first, so a bit named in both ends up set: 5 with 4 removed and 2 added is 3.
    // FALSE is returned when the result equals the old style, and the peer is then left alone.
    DWORD dwNew = (pState->dwStyle & ~dwRemove) | dwAdd;
    if (dwNew == pState->dwStyle)
        return FALSE;
    pState->dwStyle = dwNew;
    UiBackend()->UpdatePeer(pState);
    return TRUE;
}

CFrameWnd *CWnd::GetParentFrame() const
{
    // Starts at the parent, so a frame asking for its parent frame does not get itself.
    for (CWnd *pParent = GetParent(); pParent != NULL; pParent = pParent->GetParent())
    {
        if (pParent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd *>(pParent);
    }
    return NULL;
}

BOOL CWnd::IsChild(const CWnd *pWnd) const
{
    if (pWnd == NULL)
        return FALSE;
    for (CWndState *pState = UiFindState(pWnd->m_hWnd); pState != NULL; pState = UiFindState(pState->hParent))
    {
        // True at any depth, but not for the window itself. The test for NULL matters because a
        // top-level window's parent is NULL too, and would match an object without a window.
        if (pState->hParent == m_hWnd && m_hWnd != NULL)
            return TRUE;
    }
    return FALSE;
}

CDC *CWnd::GetDC()
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return NULL;
    // The caller owns the result and must give it to ReleaseDC, which deletes it. It starts with
    // the window's font selected.
    CDC *pDC = new CDC;
    pDC->SelectFont(pState->hFont);
    return pDC;
}

int CWnd::ReleaseDC(CDC *pDC)
{
    if (pDC == NULL)
        return 0;
    delete pDC;
    return 1;
}

// Finds the colours and font to paint with by sending the same colour request Win32 would, on a
// temporary device context, then reading back what the handlers left in it.
BOOL CWnd::GetPaintColors(PAINT_COLORS *pColors)
{
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL || pColors == NULL)
        return FALSE;
    HWND hWnd = m_hWnd;
    CDC dc;
    dc.SelectFont(pState->hFont);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    UINT uMsg = WM_CTLCOLORDLG;
    HWND hAsk = hWnd;
    int nDefault = COLOR_BTNFACE;
    // Statics and list boxes ask their parent, naming themselves in lParam; other windows ask
    // themselves by WM_CTLCOLORDLG.
    if (pState->nKind == UI_KIND_STATIC || pState->nKind == UI_KIND_LISTBOX)
    {
        uMsg = pState->nKind == UI_KIND_STATIC ? WM_CTLCOLORSTATIC : WM_CTLCOLORLISTBOX;
        nDefault = pState->nKind == UI_KIND_STATIC ? COLOR_BTNFACE : COLOR_WINDOW;
        if (pState->hParent != NULL)
            hAsk = pState->hParent;
    }
    // Set before asking, so a handler that sets no colour leaves the default in place.
    dc.SetBkColor(GetSysColor(nDefault));
    COLORREF crBack = GetSysColor(nDefault);
    // Top-level windows are not asked and keep the default background.
    if (pState->nKind != UI_KIND_TOP)
    {
        HBRUSH hBrush = reinterpret_cast<HBRUSH>(
            ::SendMessage(hAsk, uMsg, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), reinterpret_cast<LPARAM>(hWnd)));
        // When the returned brush yields no colour, the default is used again.
        if (!GetBrushColor(hBrush, &crBack))
            crBack = GetSysColor(nDefault);
    }
    pColors->crBack = crBack;
    pColors->crText = dc.GetTextColor();
    // The colour behind the text comes from the device context and crBack from the brush, so the
    // two can differ.
    pColors->crTextBk = dc.GetBkColor();
    pColors->nBkMode = dc.GetBkMode();
    pColors->hFont = dc.GetCurrentFont();
    return TRUE;
}

int CWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    UNREFERENCED_PARAMETER(lpCreateStruct);
    // The default for WM_CREATE is 0, which lets CreateEx go on; a derived handler returns -1 to
    // stop it.
    return static_cast<int>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnNcDestroy()
{
    Default();
}

void CWnd::OnClose()
{
    // The default for WM_CLOSE destroys the window, so a derived handler keeps it open by not
    // calling this.
    Default();
}

void CWnd::OnSize(UINT nType, int cx, int cy)
{
    UNREFERENCED_PARAMETER(nType);
    UNREFERENCED_PARAMETER(cx);
    UNREFERENCED_PARAMETER(cy);
    Default();
}

void CWnd::OnSysCommand(UINT nID, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(nID);
    UNREFERENCED_PARAMETER(lParam);
    Default();
}

void CWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point)
{
    UNREFERENCED_PARAMETER(nHitTest);
    UNREFERENCED_PARAMETER(point);
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor)
{
    // The control answers first. Only when it returns no brush does the default colouring of the
    // original request apply.
    HBRUSH hBrush = ReflectCtlColor(pWnd, pDC, nCtlColor);
    if (hBrush != NULL)
        return hBrush;
    return reinterpret_cast<HBRUSH>(Default());
}

HBRUSH CWnd::ReflectCtlColor(CWnd *pWnd, CDC *pDC, UINT nCtlColor)
{
    if (pWnd == NULL || pDC == NULL)
        return NULL;
    // Sent to the control itself under a reflected number, so its map can tell its own colouring
    // from a request made by its children.
    return reinterpret_cast<HBRUSH>(::SendMessage(pWnd->m_hWnd, WM_REFLECT_BASE + WM_CTLCOLOR,
                                                  reinterpret_cast<WPARAM>(pDC->GetSafeHdc()), nCtlColor));
}

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    CWndState *pState = UiFindState(hWndParent);
    if (pState == NULL || lpEnumFunc == NULL)
        return FALSE;
    // Copied because the callback may create or destroy windows.
    std::vector<HWND> listChildren = pState->listChildren;
    for (HWND hChild : listChildren)
    {
        // An earlier callback may have destroyed this one; its handle is passed over.
        if (UiFindState(hChild) == NULL)
            continue;
        if (!lpEnumFunc(hChild, lParam))
            return TRUE;
        // Each child is reported before its own children. If the callback has just destroyed it,
        // this call finds no state and returns.
        EnumChildWindows(hChild, lpEnumFunc, lParam);
    }
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL)
        return FALSE;
    // The result is the visibility before the call, taken from the window's own style bit, as in
    // Win32.
    BOOL bWasVisible = (pState->dwStyle & WS_VISIBLE) != 0;
    switch (nCmdShow)
    {
    case SW_HIDE:
        pState->dwStyle &= ~WS_VISIBLE;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        pState->bIconic = TRUE;
        pState->dwStyle |= WS_VISIBLE;
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        pState->bIconic = FALSE;
        pState->dwStyle |= WS_VISIBLE;
        break;
    // SW_SHOW and the remaining commands make the window visible without changing whether it is
    // minimized.
    default:
        pState->dwStyle |= WS_VISIBLE;
        break;
    }
    UiBackend()->ShowPeer(pState);
    return bWasVisible;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL)
        return FALSE;
    // As in Win32 the result tells whether the window was disabled before, not whether the call
    // succeeded.
    BOOL bWasDisabled = (pState->dwStyle & WS_DISABLED) != 0;
    if (bEnable)
        pState->dwStyle &= ~WS_DISABLED;
    else
        pState->dwStyle |= WS_DISABLED;
    UiBackend()->UpdatePeer(pState);
    return bWasDisabled;
}

BOOL IsWindowVisible(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL)
        return FALSE;
    // The window and all its ancestors must be visible: a child with WS_VISIBLE inside a hidden
    // parent gives FALSE.
    for (; pState != NULL; pState = UiFindState(pState->hParent))
    {
        if ((pState->dwStyle & WS_VISIBLE) == 0)
            return FALSE;
    }
    return TRUE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    // Looks at the window's own style only, unlike visibility: a disabled parent does not count.
    return pState != NULL && (pState->dwStyle & WS_DISABLED) == 0;
}

BOOL GetWindowRect(HWND hWnd, LPRECT pRect)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL || pRect == NULL)
        return FALSE;
    // Stored relative to the parent's client area; a window without a parent is already in screen
    // coordinates.
    CRect rc = pState->rect;
    CWndState *pParent = UiFindState(pState->hParent);
    if (pParent != NULL)
    {
        CPoint ptOrigin = ClientOriginOnScreen(pParent);
        rc.OffsetRect(ptOrigin.x, ptOrigin.y);
    }
    *pRect = rc;
    return TRUE;
}

HWND GetParent(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    return pState == NULL ? NULL : pState->hParent;
}

// Ends the window and everything below it before returning. FALSE means that the handle is unknown
// or its destruction is already under way.
BOOL DestroyWindow(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    if (pState == NULL || pState->bDestroying)
        return FALSE;
    // Hidden first, so the window is off the screen while its parts are taken away.
    if ((pState->dwStyle & WS_VISIBLE) != 0)
        ShowWindow(hWnd, SW_HIDE);
    // Called while the tree is whole and before WM_DESTROY, so the controls can still be read.
    UiBeforeDestroy(hWnd);
    // The whole tree gets WM_DESTROY before any part gets WM_NCDESTROY, so a parent's WM_DESTROY
    // handler still finds its children.
    SendDestroyTree(hWnd);
    SendNcDestroyTree(hWnd);
    return TRUE;
}

BOOL DestroyMenu(HMENU hMenu)
{
    UNREFERENCED_PARAMETER(hMenu);
    return FALSE;
}
