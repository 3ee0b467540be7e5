// Static controls and list boxes.
//
// What app code may rely on: a control's text and items live in the model, so
// GetCount, GetText and GetHorizontalExtent answer what was set, also headless.
// A static control and a list box ask their parent for their colours by
// WM_CTLCOLORSTATIC / WM_CTLCOLORLISTBOX at every paint (through the parent's
// OnCtlColor, whose default reflects the request to the control). List rows
// are 12 pixels high; the horizontal scroll range is the extent set by
// SetHorizontalExtent (0: no horizontal scrolling).
#pragma once

#include "platform/ui/wnd.h"

#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_NOPREFIX 0x00000080u
#define SS_NOTIFY 0x00000100u
#define SS_CENTERIMAGE 0x00000200u
#define SS_SUNKEN 0x00001000u

#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOREDRAW 0x0004u
#define LBS_HASSTRINGS 0x0040u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_DISABLENOSCROLL 0x1000u
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// The height of one list row in pixels.
#define UI_LIST_ROW_HEIGHT 12

class CStatic : public CWnd
{
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID = 0xFFFFu);
};

// Every operation gives LB_ERR (or does nothing) before the list has a window.
class CListBox : public CWnd
{
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() = default;
    BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);

    int GetCount() const;
    int AddString(LPCSTR psz);                // the index; at the end unless LBS_SORT
    int InsertString(int nIndex, LPCSTR psz); // -1 appends
    int DeleteString(UINT nIndex);            // the count left
    void ResetContent();
    int GetText(int nIndex, LPSTR pszBuffer) const; // pszBuffer holds GetTextLen + 1
    void GetText(int nIndex, CString &str) const;
    int GetTextLen(int nIndex) const;
    void SetHorizontalExtent(int cxExtent);
    int GetHorizontalExtent() const;
    int SetTopIndex(int nIndex);
    int GetTopIndex() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetItemHeight(int nIndex) const;
};
