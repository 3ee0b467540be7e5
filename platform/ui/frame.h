// The frame window.
//
// What app code may rely on:
// - A top-level frame is an undecorated window whose outer size is the
//   frame's size: the layer draws a 3-pixel border and a 23-pixel caption
//   with the icon, the title and the minimise and close buttons, the same
//   with or without a window manager. Its client area is the rest.
// - A double click on the caption arrives as WM_NCLBUTTONDBLCLK with
//   HTCAPTION and the point in screen pixels; dragging the caption moves the
//   window; the minimise button and the system menu's Minimise send
//   WM_SYSCOMMAND SC_MINIMIZE (the default iconifies); the close button,
//   Alt+F4 and the system menu's Close (right click on the caption or
//   Alt+Space) send WM_SYSCOMMAND SC_CLOSE, whose default sends WM_CLOSE.
// - The default OnClose of the main frame closes every document (which
//   destroys the frame and its view, then deletes the documents) without
//   asking anything; the end of the main window posts the quit. A frame
//   deletes itself after its WM_NCDESTROY.
// - LoadFrame takes the initial title from the first part of string
//   nIDResource and the icon nIDResource. FWS_ADDTOTITLE is kept in the style
//   but the layer never rewrites a title: SetWindowText's text stays.
// - There are no menus (CREATESTRUCT::hMenu is NULL) and no accelerators.
#pragma once

#include "platform/ui/document.h"
#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

#define FWS_ADDTOTITLE 0x00008000u
#define FWS_PREFIXTITLE 0x00004000u
#define FWS_SNAPTOBARS 0x00002000u
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

class CView;

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const CRect rectDefault;

    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd *pParentWnd = NULL, CCreateContext *pContext = NULL);
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT &rect = rectDefault, CWnd *pParentWnd = NULL, LPCSTR lpszMenuName = NULL,
                DWORD dwExStyle = 0, CCreateContext *pContext = NULL);
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext);
    CWnd *CreateView(CCreateContext *pContext, UINT nID = AFX_IDW_PANE_FIRST);

    CView *GetActiveView() const
    {
        return m_pViewActive;
    }
    // The main frame's active view and document are what PostViewMessage and
    // UpdateDocViews reach.
    virtual void SetActiveView(CView *pViewNew, BOOL bNotify = TRUE);
    virtual CDocument *GetActiveDocument();
    // The view fills the client area.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    void InitialUpdateFrame(CDocument *pDoc, BOOL bMakeVisible);
    // -1: shown as it was asked first (SW_SHOW).
    virtual void ActivateFrame(int nCmdShow = -1);
    BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnClose();
    void OnDestroy();
    void OnSize(UINT nType, int cx, int cy);

    CString m_strTitle;

protected:
    void PostNcDestroy() override;

    CView *m_pViewActive;
    UINT m_nIDResource;

    DECLARE_MESSAGE_MAP()
};
