// Resources as tables in code: strings, dialog templates and icons.
//
// The application registers its tables before it needs them (strings before
// the first message box, whose caption is string AFX_IDS_APP_TITLE); each
// registration keeps the pointer, so tables are static data. Registration
// works before main.
//
// Dialog template format: positions and sizes in dialog units, converted with
// the fixed base units 6 x 12 (x * 6 / 4 and y * 12 / 8 pixels, rounded as
// MulDiv rounds). WS_CHILD is implied for controls. nID -1 (IDC_STATIC) for
// controls the code never addresses.
//     static const DIALOG_CONTROL s_aControls[] = {
//         {"STATIC", IDC_STATIC, "システムログ", 7, 7, 49, 8, WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | WS_GROUP, 0},
//         {"LISTBOX", 1001, NULL, 7, 18, 316, 46, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ..., 0},
//     };
//     static const DIALOG_TEMPLATE s_dialog = {101, 330, 692, WS_CHILD, "ＭＳ ゴシック", 9, SHIFTJIS_CHARSET,
//                                              s_aControls, 2};
//     AfxRegisterDialogTemplate(&s_dialog);
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/ui/geometry.h"

#define IDC_STATIC (-1)
#define AFX_IDS_APP_TITLE 0xE000u
#define ID_FILE_NEW 0xE100u
#define ID_FILE_OPEN 0xE101u
#define ID_FILE_CLOSE 0xE102u
#define ID_FILE_SAVE 0xE103u
#define ID_FILE_SAVE_AS 0xE104u
#define ID_EDIT_COPY 0xE122u
#define ID_EDIT_CUT 0xE123u
#define ID_EDIT_PASTE 0xE125u
#define ID_EDIT_UNDO 0xE12Bu
#define ID_APP_ABOUT 0xE140u
#define ID_APP_EXIT 0xE141u
#define ID_NEXT_PANE 0xE150u
#define ID_PREV_PANE 0xE151u
#define AFX_IDW_PANE_FIRST 0xE900u

struct AFX_STRING_RESOURCE
{
    UINT nID;
    LPCSTR pszText;
};

struct DIALOG_CONTROL
{
    LPCSTR pszClass; // "STATIC" or "LISTBOX"
    int nID;
    LPCSTR pszText; // NULL: none
    int x;
    int y;
    int cx;
    int cy;
    DWORD dwStyle;
    DWORD dwExStyle;
};

struct DIALOG_TEMPLATE
{
    UINT nID;
    int cx; // dialog units
    int cy;
    DWORD dwStyle;
    LPCSTR pszFontFace; // NULL: no font of its own
    int nPointSize;
    BYTE nCharSet;
    const DIALOG_CONTROL *pControls;
    int nControls;
};

// An icon as 32-bit pixels 0xAARRGGBB, rows from the top.
struct AFX_ICON_RESOURCE
{
    UINT nID;
    int cx;
    int cy;
    const DWORD *pPixels;
};

// pTable ends with {0, NULL}. A later table is searched first.
void AfxRegisterStringTable(const AFX_STRING_RESOURCE *pTable);
// NULL when no table holds nID.
LPCSTR AfxGetResourceString(UINT nID);
BOOL AfxLoadString(UINT nID, CString &str);

void AfxRegisterDialogTemplate(const DIALOG_TEMPLATE *pTemplate);
const DIALOG_TEMPLATE *AfxFindDialogTemplate(UINT nID);
// Dialog units to pixels (base units 6 x 12).
void MapDialogUnits(LPRECT pRect);

void AfxRegisterIcon(const AFX_ICON_RESOURCE *pIcon);
const AFX_ICON_RESOURCE *AfxFindIcon(UINT nID);
