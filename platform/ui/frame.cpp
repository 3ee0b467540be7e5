/*
 * Runs a frame window from creation to self-deletion, with one view filling its client area.
 * LoadFrame passes the creation context through the window's create parameters to OnCreate, which
 * builds the view and lays it out. InitialUpdateFrame then picks the active view, sends the first
 * update and shows the frame. Commands are routed from the active view outwards to the
 * application. Closing the main window closes all documents, while another frame asks only its own
 * document.
 */
#include "platform/ui/frame.h"

#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wndstate.h"

// The DYNCREATE form lets CreateObject build a plain CFrameWnd, so it can serve as a template's
// frame class.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace
{

// Callback registered by SetActiveView; pDocument must be the CDocument given there. With a NULL
// sender no view is left out.
void UpdateDocumentViews(void *pDocument, LPARAM lHint)
{
    static_cast<CDocument *>(pDocument)->UpdateAllViews(NULL, lHint, NULL);
}

} // namespace

CFrameWnd::CFrameWnd() : m_pViewActive(NULL), m_nIDResource(0)
{
}

// OnClose relies on this reset to learn that the frame has been deleted.
CFrameWnd::~CFrameWnd()
{
    CWinApp *pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = NULL;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd *pParentWnd, CCreateContext *pContext)
{
    m_nIDResource = nIDResource;
    CString strAll;
    AfxLoadString(nIDResource, strAll);
    // The title is the first part of the resource string: "Main\nNotes" breaks at 4 and gives
    // "Main". Without a break the whole string is used.
    int nEnd = strAll.Find('\n');
    m_strTitle = nEnd < 0 ? strAll : strAll.Left(nEnd);
    if (!Create(NULL, m_strTitle, dwDefaultStyle, rectDefault, pParentWnd, NULL, 0, pContext))
        return FALSE; // the frame has deleted itself
    // The resource number itself travels as the icon handle.
    SetIcon(reinterpret_cast<HICON>(static_cast<uintptr_t>(nIDResource)), TRUE);
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                       LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext *pContext)
{
    UNREFERENCED_PARAMETER(lpszMenuName);
    m_strTitle = lpszWindowName != NULL ? lpszWindowName : "";
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, 0, pContext);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT &cs)
{
    if (cs.x == CW_USEDEFAULT)
    {
        cs.x = 0;
        cs.y = 0;
    }
    // One unusable dimension replaces both: 300 by 0 becomes 800 by 600.
    if (cs.cx <= 0 || cs.cy <= 0 || cs.cx == CW_USEDEFAULT)
    {
        cs.cx = 800;
        cs.cy = 600;
    }
    if ((cs.style & FWS_ADDTOTITLE) != 0)
        cs.style |= FWS_PREFIXTITLE;
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    CCreateContext *pContext =
        lpCreateStruct != NULL ? static_cast<CCreateContext *>(lpCreateStruct->lpCreateParams) : NULL;
    // Returning -1 makes the creation fail, so a frame whose view cannot be built does not come up
    // without it.
    if (!OnCreateClient(lpCreateStruct, pContext))
        return -1;
    RecalcLayout();
    return 0;
}

// A frame created without a context or view class is valid and simply has no view.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext)
{
    UNREFERENCED_PARAMETER(lpcs);
    if (pContext != NULL && pContext->m_pNewViewClass != NULL)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != NULL;
    return TRUE;
}

CWnd *CFrameWnd::CreateView(CCreateContext *pContext, UINT nID)
{
    if (pContext == NULL || pContext->m_pNewViewClass == NULL)
        return NULL;
    CObject *pObject = pContext->m_pNewViewClass->CreateObject();
    if (pObject == NULL)
        return NULL;
    // Only CWnd is required here; InitialUpdateFrame checks for CView before making the pane
    // active.
    if (!pObject->IsKindOf(RUNTIME_CLASS(CWnd)))
    {
        delete pObject;
        return NULL;
    }
    CWnd *pView = static_cast<CWnd *>(pObject);
    CRect rcClient;
    GetClientRect(&rcClient);
    if (!pView->Create(NULL, NULL, AFX_WS_DEFAULT_VIEW, rcClient, this, nID, pContext))
        return NULL; // a view deletes itself once its window has existed
    return pView;
}

void CFrameWnd::SetActiveView(CView *pViewNew, BOOL bNotify)
{
    UNREFERENCED_PARAMETER(bNotify);
    m_pViewActive = pViewNew;
    CWinApp *pApp = AfxGetApp();
    // The active view and document are global, so only the main window may set them. Other frames
    // just remember their own view.
    if (pApp == NULL || pApp->m_pMainWnd != this)
        return;
    ::SetActiveView(pViewNew != NULL ? pViewNew->m_hWnd : NULL);
    ::SetActiveDocument(pViewNew != NULL ? pViewNew->GetDocument() : NULL, UpdateDocumentViews);
}

CDocument *CFrameWnd::GetActiveDocument()
{
    return m_pViewActive != NULL ? m_pViewActive->GetDocument() : NULL;
}

// Finds the view by its pane ID and stretches it over the client area. Without such a child
// nothing happens.
void CFrameWnd::RecalcLayout(BOOL bNotify)
{
    UNREFERENCED_PARAMETER(bNotify);
    CWnd *pView = GetDlgItem(AFX_IDW_PANE_FIRST);
    if (pView == NULL)
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    pView->MoveWindow(&rcClient, TRUE);
}

void CFrameWnd::InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible)
{
    UNREFERENCED_PARAMETER(pDoc);
    // A view that is already active is kept, as when the single document is renewed.
    if (GetActiveView() == NULL)
    {
        CWnd *pWnd = GetDlgItem(AFX_IDW_PANE_FIRST);
        if (pWnd != NULL && pWnd->IsKindOf(RUNTIME_CLASS(CView)))
            SetActiveView(static_cast<CView *>(pWnd), FALSE);
    }
    // A hidden frame gets no WM_INITIALUPDATE either, only its active view.
    if (!bMakeVisible)
        return;
    // Saved beforehand because the members cannot be read once the frame is deleted. The later
    // test compares only the pointer.
    HWND hWnd = m_hWnd;
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    // The initial update may have closed the frame already.
    if (CWnd::FromHandle(hWnd) != this)
        return;
    ActivateFrame(-1);
}

// With -1 the main window takes the application's start-up show command once, then resets it to
// SW_SHOW. A program started minimized thus minimizes on the first activation, not on later ones.
void CFrameWnd::ActivateFrame(int nCmdShow)
{
    if (nCmdShow == -1)
    {
        CWinApp *pApp = AfxGetApp();
        nCmdShow = pApp != NULL && pApp->m_pMainWnd == this ? pApp->m_nCmdShow : SW_SHOW;
        if (pApp != NULL && pApp->m_pMainWnd == this)
            pApp->m_nCmdShow = SW_SHOW;
    }
    ShowWindow(nCmdShow);
}

// The order decides who wins: view, frame, document, application. The first to return TRUE ends
// the search.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo)
{
    if (m_pViewActive != NULL && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CDocument *pDoc = GetActiveDocument();
    if (pDoc != NULL && pDoc->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp *pApp = AfxGetApp();
    return pApp != NULL && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnClose()
{
    CWinApp *pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pMainWnd == this)
    {
        // A refusal leaves everything open, as nothing has been hidden or closed yet.
        if (!pApp->SaveAllModified())
            return;
        pApp->HideApplication();
        pApp->CloseAllDocuments(FALSE);
        // Closing the documents destroyed this frame (and deleted it): the
        // quit is posted and nothing here may be touched.
        if (pApp->m_pMainWnd == NULL)
            return;
    }
    // Reached by secondary frames, and by a main window that outlived the closing of the
    // documents.
    CDocument *pDoc = GetActiveDocument();
    if (pDoc != NULL && !pDoc->CanCloseFrame(this))
        return;
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    CWnd::OnDestroy();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame keeps its view's last size instead of shrinking it to the iconic client
    // area.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

// Frames must therefore be created with new, and pointers to them are dead once the window is
// gone. This is also why a failed LoadFrame needs no delete by its caller.
void CFrameWnd::PostNcDestroy()
{
    delete this;
}
