/*
 * Implements views that show a document, and a form view that builds its controls from a dialog
 * template. A view joins its document while its window is being created and leaves it in the
 * destructor; the initial-update message then leads to the first OnUpdate, which repaints.
 * CFormView::Create looks up the template, which must already be registered, and makes the window,
 * the controls and the scroll size in that order. A view deletes itself after its window is gone,
 * so it must be allocated with new.
 */
#include "platform/ui/view.h"

#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/wndstate.h"

#include <strings.h>

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

CView::CView() : m_pDocument(NULL)
{
}

CView::~CView()
{
    // Without this, the document could keep a pointer to a destroyed view.
    if (m_pDocument != NULL)
        m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    OnUpdate(NULL, 0, NULL);
}

void CView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint)
{
    UNREFERENCED_PARAMETER(pSender);
    UNREFERENCED_PARAMETER(lHint);
    UNREFERENCED_PARAMETER(pHint);
    Invalidate(TRUE);
}

void CView::OnDraw(CDC *pDC)
{
    UNREFERENCED_PARAMETER(pDC);
}

BOOL CView::PreCreateWindow(CREATESTRUCT &cs)
{
    // A view's border is the sunken client edge.
    if ((cs.style & WS_BORDER) != 0)
    {
        cs.style &= ~static_cast<LONG>(WS_BORDER);
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
    }
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The cast is unchecked: whoever creates a view must pass a CCreateContext or NULL as the
    // creation parameter. With NULL the view stays without a document.
    CCreateContext *pContext =
        lpCreateStruct != NULL ? static_cast<CCreateContext *>(lpCreateStruct->lpCreateParams) : NULL;
    if (pContext != NULL && pContext->m_pCurrentDoc != NULL)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    CFrameWnd *pFrame = GetParentFrame();
    // The frame has to let go of the view while it still exists, since PostNcDestroy deletes it
    // afterwards.
    if (pFrame != NULL && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(NULL, FALSE);
    CWnd::OnDestroy();
}

LRESULT CView::OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam)
{
    UNREFERENCED_PARAMETER(wParam);
    UNREFERENCED_PARAMETER(lParam);
    OnInitialUpdate();
    return 0;
}

void CView::PostNcDestroy()
{
    delete this;
}

CScrollView::CScrollView() : m_nMapMode(0)
{
}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE &sizePage, const SIZE &sizeLine)
{
    UNREFERENCED_PARAMETER(sizePage);
    UNREFERENCED_PARAMETER(sizeLine);
    m_nMapMode = nMapMode;
    // Negative sizes count as 0, so (-5, 300) is kept as (0, 300). Without a window the size is
    // only remembered here and reaches no peer.
    m_totalDev = CSize(sizeTotal.cx < 0 ? 0 : sizeTotal.cx, sizeTotal.cy < 0 ? 0 : sizeTotal.cy);
    CWndState *pState = UiFindState(m_hWnd);
    if (pState == NULL)
        return;
    pState->bScrollView = TRUE;
    pState->sizeScroll = m_totalDev;
    UiBackend()->UpdatePeer(pState);
}

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl)
{
    // A control that already has a window is left alone, so repeated UpdateData calls do not
    // subclass it again.
    if (pDX == NULL || pDX->m_pDlgWnd == NULL || rControl.m_hWnd != NULL)
        return;
    rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

CFormView::CFormView(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate)
{
}

BOOL CFormView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
                       UINT nID, CCreateContext *pContext)
{
    const DIALOG_TEMPLATE *pTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    if (pTemplate == NULL)
        return FALSE;
    if (!CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    // Copied before the controls are made; on failure no member is used after DestroyWindow,
    // because its end in PostNcDestroy deletes this view.
    HWND hWnd = m_hWnd;
    if (!CreateControls())
    {
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    CRect rcDialog(0, 0, pTemplate->cx, pTemplate->cy);
    MapDialogUnits(&rcDialog);
    SetScrollSizes(MM_TEXT, rcDialog.Size());
    return TRUE;
}

BOOL CFormView::CreateControls()
{
    const DIALOG_TEMPLATE *pTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    CWndState *pState = UiFindState(m_hWnd);
    if (pTemplate == NULL || pState == NULL)
        return FALSE;
    if (pTemplate->pszFontFace != NULL)
    {
        CFont font;
        // CreatePointFont takes tenths of a point, so size 9 is passed as 90. This local font only
        // serves to fill lf; the font the view keeps is made from lf once the template's character
        // set is in it.
        font.CreatePointFont(pTemplate->nPointSize * 10, pTemplate->pszFontFace);
        LOGFONT lf;
        if (font.GetLogFont(&lf) != 0)
        {
            lf.lfCharSet = pTemplate->nCharSet;
            pState->hOwnedFont = ::CreateFontIndirect(&lf);
            pState->hFont = pState->hOwnedFont;
        }
    }
    for (int n = 0; n < pTemplate->nControls; ++n)
    {
        const DIALOG_CONTROL &c = pTemplate->pControls[n];
        // Each field converts on its own, as a dialog's controls are placed.
        int x = MulDiv(c.x, 6, 4);
        int y = MulDiv(c.y, 12, 8);
        // Position and size are rounded separately, unlike in MapDialogUnits: x 7 and width 49
        // give 11 and 74, so the right edge is 85, whereas scaling the edge 56 itself would give
        // 84.
        CRect rc(x, y, x + MulDiv(c.cx, 6, 4), y + MulDiv(c.cy, 12, 8));
        CWnd *pControl = NULL;
        if (c.pszClass != NULL && strcasecmp(c.pszClass, "LISTBOX") == 0)
            pControl = new CListBox;
        else if (c.pszClass != NULL && strcasecmp(c.pszClass, "STATIC") == 0)
            pControl = new CStatic;
        else
            pControl = new CWnd;
        if (!pControl->CreateEx(c.dwExStyle, c.pszClass, c.pszText, c.dwStyle | WS_CHILD, rc, this,
                                static_cast<UINT>(c.nID)))
        {
            // No window was made for this object, so it is freed here. Controls made earlier go
            // with the parent window, which Create destroys.
            delete pControl;
            return FALSE;
        }
        CWndState *pControlState = UiFindState(pControl->m_hWnd);
        pControlState->bOwnedObject = TRUE;
        if (pState->hFont != NULL)
            ::SendMessage(pControl->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pState->hFont), FALSE);
    }
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    // Runs before the base class's update, so controls bound in DoDataExchange are attached by the
    // time OnUpdate is called.
    UpdateData(FALSE);
    CScrollView::OnInitialUpdate();
}

BOOL CFormView::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CFormView::DoDataExchange(CDataExchange *pDX)
{
    UNREFERENCED_PARAMETER(pDX);
}
