/*
 * Keeps a list of colour and text states and paints the control from a working copy of the shown
 * one. SetState edits the list, and ChangeState loads an entry into m_crText, m_crBack and the
 * brush, then updates the window if there is one. CtlColor hands these values over at each
 * repaint, so colour changes become visible through Invalidate.
 */
#include "library/text.h"

#include "platform/ui/metrics.h"

// RGB leaves the top byte 0, so no colour built with it equals this value, 0xFFFFFFFF.
#define COLOR_FROM_CURRENT ((COLORREF)-1)

CTextState::CTextState() : crBack(RGB(255, 255, 255)), crText(RGB(0, 0, 0))
{
}

CTextState::CTextState(const CTextState &src) : crBack(src.crBack), crText(src.crText), strText(src.strText)
{
}

CTextState &CTextState::operator=(const CTextState &src)
{
    if (this != &src)
    {
        crBack = src.crBack;
        crText = src.crText;
        strText = src.strText;
    }
    return *this;
}

BEGIN_MESSAGE_MAP(CText, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CText::CText() : m_crBack(GetSysColor(COLOR_BTNHIGHLIGHT)), m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_nState(0)
{
    m_brush.CreateSolidBrush(m_crBack);
    CTextState state;
    state.crBack = m_crBack;
    state.crText = m_crText;
    m_arState.Add(state);
}

CText::~CText()
{
    m_brush.DeleteObject();
    m_font.DeleteObject();
    m_arState.RemoveAll();
}

int CText::SetState(int nState, const char *pszText, COLORREF crBack, COLORREF crText, BOOL bChange)
{
    if (nState < 0)
        return -1;
    CTextState state;
    // -1 means the colour on screen now, not that of the state replaced.
    state.crBack = crBack == COLOR_FROM_CURRENT ? m_crBack : crBack;
    state.crText = crText == COLOR_FROM_CURRENT ? m_crText : crText;
    state.strText = pszText != NULL ? pszText : "";
    int nIndex;
    if (nState < m_arState.GetSize())
    {
        m_arState.SetAt(nState, state);
        nIndex = nState;
    }
    else
    {
        // With states 0 to 2 present, asking for state 7 appends and returns 3, so callers must
        // keep the returned index.
        nIndex = static_cast<int>(m_arState.Add(state));
    }
    if (bChange)
        ChangeState(nIndex);
    return nIndex;
}

int CText::ChangeState(int nState)
{
    if (nState < 0 || nState >= m_arState.GetSize())
        return -1;
    int nPrevious = m_nState;
    m_nState = nState;
    const CTextState &state = m_arState[nState];
    m_crText = state.crText;
    m_crBack = state.crBack;
    // Done before the window check, so that brush and colour also agree while no window exists.
    RemakeBrush();
    if (m_hWnd == NULL)
        return nPrevious;
    SetWindowText(state.strText);
    Invalidate(TRUE);
    return nPrevious;
}

void CText::SetTextColor(COLORREF cr, BOOL bErase)
{
    m_crText = cr;
    // The index is valid: m_nState starts at 0, ChangeState checks its range, and states are
    // removed only on destruction.
    m_arState[m_nState].crText = cr;
    if (m_hWnd != NULL)
        Invalidate(bErase);
}

void CText::SetBkColor(COLORREF cr, BOOL bErase)
{
    m_crBack = cr;
    m_arState[m_nState].crBack = cr;
    RemakeBrush();
    if (m_hWnd != NULL)
        Invalidate(bErase);
}

void CText::SetPointFont(int nPointSize, const char *pszFaceName, BOOL bRedraw)
{
    m_font.DeleteObject();
    m_font.CreatePointFont(nPointSize, pszFaceName);
    if (m_hWnd != NULL)
        SetFont(&m_font, bRedraw);
}

HBRUSH CText::CtlColor(CDC *pDC, UINT nCtlColor)
{
    UNREFERENCED_PARAMETER(nCtlColor);
    // The background colour fills behind the characters and the brush fills the rest. The brush
    // stays owned by the lamp.
    pDC->SetBkColor(m_crBack);
    pDC->SetTextColor(m_crText);
    return m_brush;
}

void CText::PreSubclassWindow()
{
    if (m_font.GetSafeHandle() == NULL)
    {
        CWnd *pParent = GetParent();
        CFont *pParentFont = pParent != NULL ? pParent->GetFont() : NULL;
        LOGFONT lf;
        // The parent's font is copied rather than shared, because the lamp deletes m_font itself.
        if (pParentFont != NULL && pParentFont->GetLogFont(&lf) != 0)
            m_font.CreateFontIndirect(&lf);
    }
    if (m_font.GetSafeHandle() == NULL)
        m_font.CreatePointFont(120, "MS Gothic");
    SetFont(&m_font, TRUE);
    CString strText;
    GetWindowText(strText);
    // The text the window was created with becomes that of state 0, so returning to state 0 brings
    // it back. It is already on screen, so no change is requested.
    SetState(0, strText, m_crBack, m_crText, FALSE);
    CStatic::PreSubclassWindow();
}

void CText::RemakeBrush()
{
    // The old handle must go first: a brush object can hold just one.
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_crBack);
}
