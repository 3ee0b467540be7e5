// Views: CView, CScrollView and CFormView.
//
// What app code may rely on:
// - A view is created by its frame (CFrameWnd::CreateView) as the child
//   AFX_IDW_PANE_FIRST with WS_EX_CLIENTEDGE, added to its document in its
//   WM_CREATE, and deleted by the layer after its WM_NCDESTROY (never delete a
//   view yourself). Its WM_DESTROY handler runs while it is still the frame's
//   active view; the base OnDestroy takes that away.
// - CFormView(nIDTemplate) creates, right after its own WM_CREATE, every
//   control of the registered dialog template (resources.h) as its child, in
//   template order, with the template's font (made once per form and given
//   to each control by WM_SETFONT). Its scroll range starts as the dialog's
//   pixel size. OnInitialUpdate binds the controls through DoDataExchange
//   (DDX_Control only: no data is exchanged), then calls OnUpdate.
// - The form asks itself for its background by WM_CTLCOLORDLG (OnCtlColor
//   with CTLCOLOR_DLG and pWnd the form).
#pragma once

#include "platform/ui/document.h"
#include "platform/ui/wnd.h"

#define MM_TEXT 1

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    CDocument *GetDocument() const
    {
        return m_pDocument;
    }
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint);
    virtual void OnDraw(CDC *pDC);
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);

protected:
    CView();
    ~CView() override;
    void PostNcDestroy() override;

    CDocument *m_pDocument;
    friend class CDocument;

    DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView
{
    DECLARE_DYNAMIC(CScrollView)
public:
    static const SIZE sizeDefault;
    // Only MM_TEXT (one unit per pixel). Scroll bars show where the client
    // area is smaller than sizeTotal.
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE &sizePage = sizeDefault,
                        const SIZE &sizeLine = sizeDefault);
    CSize GetTotalSize() const
    {
        return m_totalDev;
    }
    int GetMapMode() const
    {
        return m_nMapMode;
    }

protected:
    CScrollView();
    int m_nMapMode;
    CSize m_totalDev;
};

class CDataExchange
{
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
    {
    }
    BOOL m_bSaveAndValidate;
    CWnd *m_pDlgWnd;
};

// Binds rControl to the dialog's control nIDC (once; PreSubclassWindow runs).
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

class CFormView : public CScrollView
{
    DECLARE_DYNAMIC(CFormView)
public:
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                UINT nID, CCreateContext *pContext = NULL) override;
    void OnInitialUpdate() override;
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    UINT GetTemplateID() const
    {
        return m_nIDTemplate;
    }

protected:
    explicit CFormView(UINT nIDTemplate);
    virtual void DoDataExchange(CDataExchange *pDX);
    BOOL CreateControls();

    UINT m_nIDTemplate;
};
