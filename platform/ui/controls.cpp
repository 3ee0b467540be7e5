/*
 * Keeps list box content in the CWndState behind the window, so each query answers from the model
 * without asking a backend. CListBox calls first look that state up through ListState and fail or
 * do nothing when it gives NULL. Those that alter it then call Changed, which has the current
 * backend refresh its peer. CStatic only adds a Create that fixes the window class name.
 */
#include "platform/ui/controls.h"

#include "platform/ui/backend.h"
#include "platform/ui/wndstate.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)

namespace
{

// NULL when the handle has no state or belongs to another kind of window. Methods of CListBox test
// this before touching list fields.
CWndState *ListState(HWND hWnd)
{
    CWndState *pState = UiFindState(hWnd);
    return pState != NULL && pState->nKind == UI_KIND_LISTBOX ? pState : NULL;
}

// Call this after the state is consistent again, since the backend is handed the state itself.
void Changed(CWndState *pState)
{
    UiBackend()->UpdatePeer(pState);
}

} // namespace

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID)
{
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID)
{
    return CWnd::Create("LISTBOX", NULL, dwStyle, rect, pParentWnd, nID);
}

int CListBox::GetCount() const
{
    CWndState *pState = ListState(m_hWnd);
    return pState == NULL ? LB_ERR : static_cast<int>(pState->listItems.size());
}

// A NULL string is stored as an empty row. Without LBS_SORT the row goes to the end.
int CListBox::AddString(LPCSTR psz)
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL)
        return LB_ERR;
    CString str(psz != NULL ? psz : "");
    auto &list = pState->listItems;
    size_t nAt = list.size();
    if ((pState->dwStyle & LBS_SORT) != 0)
    {
        // upper_bound ignores case and places a new row after its equals: adding "PEAR" to
        // "apple", "Pear" gives index 2.
        nAt = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), str,
                                                   [](const CString &a, const CString &b)
                                                   { return a.CompareNoCase(b) < 0; }) -
                                  list.begin());
    }
    list.insert(list.begin() + static_cast<long>(nAt), str);
    Changed(pState);
    return static_cast<int>(nAt);
}

// The given position holds even under LBS_SORT. An index equal to the count appends, just as -1
// does.
int CListBox::InsertString(int nIndex, LPCSTR psz)
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL)
        return LB_ERR;
    auto &list = pState->listItems;
    if (nIndex < -1 || nIndex > static_cast<int>(list.size()))
        return LB_ERR;
    size_t nAt = nIndex == -1 ? list.size() : static_cast<size_t>(nIndex);
    list.insert(list.begin() + static_cast<long>(nAt), CString(psz != NULL ? psz : ""));
    Changed(pState);
    return static_cast<int>(nAt);
}

// The index is unsigned, so a -1 passed in becomes a huge value and fails the range test.
int CListBox::DeleteString(UINT nIndex)
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL || nIndex >= pState->listItems.size())
        return LB_ERR;
    pState->listItems.erase(pState->listItems.begin() + static_cast<long>(nIndex));
    int nCount = static_cast<int>(pState->listItems.size());
    // Keeps the top row inside the shortened list: with three rows and top 2, one deletion gives
    // min(2, 1) = 1. For an emptied list the inner result is -1 and max lifts it to 0.
    pState->nTopIndex = std::max(0, std::min(pState->nTopIndex, nCount - 1));
    if (pState->nCurSel >= nCount)
        pState->nCurSel = -1;
    Changed(pState);
    return nCount;
}

// The horizontal extent survives a reset; the rows, scroll position and selection do not.
void CListBox::ResetContent()
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL)
        return;
    pState->listItems.clear();
    pState->nTopIndex = 0;
    pState->nCurSel = -1;
    Changed(pState);
}

int CListBox::GetText(int nIndex, LPSTR pszBuffer) const
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL || nIndex < 0 || nIndex >= static_cast<int>(pState->listItems.size()) || pszBuffer == NULL)
        return LB_ERR;
    const CString &str = pState->listItems[static_cast<size_t>(nIndex)];
    // The extra byte copies the terminating zero, which the returned length leaves out.
    memcpy(pszBuffer, str.GetString(), static_cast<size_t>(str.GetLength()) + 1);
    return str.GetLength();
}

// This overload has no return value, so a bad index shows only as an emptied string.
void CListBox::GetText(int nIndex, CString &str) const
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL || nIndex < 0 || nIndex >= static_cast<int>(pState->listItems.size()))
    {
        str.Empty();
        return;
    }
    str = pState->listItems[static_cast<size_t>(nIndex)];
}

int CListBox::GetTextLen(int nIndex) const
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL || nIndex < 0 || nIndex >= static_cast<int>(pState->listItems.size()))
        return LB_ERR;
    return pState->listItems[static_cast<size_t>(nIndex)].GetLength();
}

void CListBox::SetHorizontalExtent(int cxExtent)
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL)
        return;
    pState->nHorizontalExtent = std::max(0, cxExtent);
    Changed(pState);
}

int CListBox::GetHorizontalExtent() const
{
    CWndState *pState = ListState(m_hWnd);
    return pState == NULL ? 0 : pState->nHorizontalExtent;
}

// Index 0 is accepted even for an empty list, because the limit is at least 1.
int CListBox::SetTopIndex(int nIndex)
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL || nIndex < 0 || nIndex >= std::max<int>(1, static_cast<int>(pState->listItems.size())))
        return LB_ERR;
    pState->nTopIndex = nIndex;
    // Advances even when the index is unchanged, so a repeated scroll request still leaves a trace
    // in the state.
    ++pState->nTopIndexSerial;
    Changed(pState);
    return LB_OKAY;
}

int CListBox::GetTopIndex() const
{
    CWndState *pState = ListState(m_hWnd);
    return pState == NULL ? LB_ERR : pState->nTopIndex;
}

// No selection is stored as -1, the same value as LB_ERR, so the two results look alike.
int CListBox::GetCurSel() const
{
    CWndState *pState = ListState(m_hWnd);
    return pState == NULL ? LB_ERR : pState->nCurSel;
}

// An index out of range also clears the selection. Passing -1 clears it on purpose and returns -1,
// which equals LB_ERR.
int CListBox::SetCurSel(int nSelect)
{
    CWndState *pState = ListState(m_hWnd);
    if (pState == NULL)
        return LB_ERR;
    if (nSelect < -1 || nSelect >= static_cast<int>(pState->listItems.size()))
    {
        pState->nCurSel = -1;
        Changed(pState);
        return LB_ERR;
    }
    pState->nCurSel = nSelect;
    Changed(pState);
    return nSelect;
}

int CListBox::GetItemHeight(int nIndex) const
{
    UNREFERENCED_PARAMETER(nIndex);
    return ListState(m_hWnd) == NULL ? LB_ERR : UI_LIST_ROW_HEIGHT;
}
