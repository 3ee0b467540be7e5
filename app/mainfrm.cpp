/*
 * Keeps the program's window at one fixed place and size and turns a failed start into an ordinary
 * close. PreCreateWindow overrides what the framework chose before the window exists. OnInitAbort
 * sends WM_CLOSE, which runs OnClose as the close button does, so the document is told before the
 * base class acts.
 */
#include "app/mainfrm.h"

#include "app/plovantedoc.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_NCLBUTTONDBLCLK()
ON_MESSAGE(WM_INIT_ABORT, &CMainFrame::OnInitAbort)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
{
}

CMainFrame::~CMainFrame()
{
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT &cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    cs.x = MAINFRAME_X;
    cs.y = MAINFRAME_Y;
    cs.cx = MAINFRAME_WIDTH;
    cs.cy = MAINFRAME_HEIGHT;
    // The handle is cleared once destroyed, or window creation would be given a dead menu.
    if (cs.hMenu != NULL)
    {
        DestroyMenu(cs.hMenu);
        cs.hMenu = NULL;
    }
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    return 0;
}

void CMainFrame::OnClose()
{
    CPlovanteDoc *pDoc = static_cast<CPlovanteDoc *>(GetActiveDocument());
    if (pDoc != NULL)
        pDoc->PrepareClose();
    CFrameWnd::OnClose();
}

void CMainFrame::OnDestroy()
{
    CFrameWnd::OnDestroy();
}

void CMainFrame::OnNcLButtonDblClk(UINT nHitTest, CPoint point)
{
    if (nHitTest == HTCAPTION)
        MoveWindow(MAINFRAME_X, MAINFRAME_Y, MAINFRAME_WIDTH, MAINFRAME_HEIGHT, TRUE);
    // The base still gets the message; with no maximise box in the style it does not maximise the
    // frame.
    CFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

LRESULT CMainFrame::OnInitAbort(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    SendMessage(WM_CLOSE);
    return 0;
}
