/*
 * Holds the program's strings, form layout and icon as static tables and hands them to the
 * framework. RegisterAppResources does this once, drawing the icon's pixels before it registers
 * them. It passes addresses of tables that last as long as the process. The control ids in the
 * layout are those the view binds its lists and lamps to.
 */
#include "app/resources.h"

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

namespace
{

// Registered without a count, so the zero entry must stay last. String 128 has seven fields read
// by position; an empty field keeps its newline.
const AFX_STRING_RESOURCE s_aStrings[] = {
    {AFX_IDS_APP_TITLE, PLOVANTE_PRODUCT_NAME},
    {IDR_MAINFRAME, "Plovante\n\nPlovante\n\n\nPlovante.Document\nPlovante.Document"},
    {IDP_OLE_INIT_FAILED, "OLE の初期化に失敗しました。OLE ライブラリのバージョンが正しいことを確認してください。"},
    {0, NULL},
};

#define CAPTION_STYLE (WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | WS_GROUP)
// WS_HSCROLL lets the extent set by the view take effect, and LBS_NOINTEGRALHEIGHT keeps the
// heights below instead of shrinking them to whole lines.
#define LIST_STYLE (WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT)
#define LAMP_STYLE (WS_VISIBLE | WS_GROUP)

// Positions and sizes are in dialog units: x, y, width, height. A list at 7 with width 316 ends at
// 323, leaving the same margin of 7 in the form's 330.
const DIALOG_CONTROL s_aFormControls[] = {
    {"STATIC", IDC_STATIC, "システムログ", 7, 7, 49, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_SYSTEMLOG, NULL, 7, 18, 316, 46, LIST_STYLE, 0},
    {"STATIC", IDC_STATIC, "異常ログ", 7, 70, 49, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_ERRORLOG, NULL, 7, 81, 316, 42, LIST_STYLE, 0},
    {"STATIC", IDC_STATIC, "加工監視収集ログ", 28, 132, 65, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_MININGLOG, NULL, 7, 144, 316, 70, LIST_STYLE, 0},
    {"STATIC", IDC_STATIC, "設定1ログ", 28, 225, 97, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_SETTING1LOG, NULL, 7, 237, 316, 70, LIST_STYLE, 0},
    {"STATIC", IDC_STATIC, "設定2ログ", 28, 319, 65, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_SETTING2LOG, NULL, 7, 331, 316, 70, LIST_STYLE, 0},
    {"STATIC", IDC_STATIC, "設定3ログ", 28, 412, 65, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_SETTING3LOG, NULL, 7, 424, 316, 70, LIST_STYLE, 0},
    {"STATIC", IDC_STATIC, "設定4ログ", 28, 503, 65, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_SETTING4LOG, NULL, 7, 515, 316, 70, LIST_STYLE, 0},
    {"STATIC", IDC_LAMP_MINING, NULL, 7, 129, 15, 13, LAMP_STYLE, WS_EX_STATICEDGE},
    {"STATIC", IDC_LAMP_SETTING1, NULL, 7, 222, 15, 13, LAMP_STYLE, WS_EX_STATICEDGE},
    {"STATIC", IDC_LAMP_SETTING2, NULL, 7, 316, 15, 13, LAMP_STYLE, WS_EX_STATICEDGE},
    {"STATIC", IDC_LAMP_SETTING3, NULL, 7, 409, 15, 13, LAMP_STYLE, WS_EX_STATICEDGE},
    {"STATIC", IDC_LAMP_SETTING4, NULL, 7, 500, 15, 13, LAMP_STYLE, WS_EX_STATICEDGE},
    {"STATIC", IDC_LAMP_PRODUCTINFO, NULL, 7, 593, 15, 13, LAMP_STYLE, WS_EX_STATICEDGE},
    {"STATIC", IDC_STATIC, "生産情報ログ", 30, 595, 79, 8, CAPTION_STYLE, 0},
    {"LISTBOX", IDC_LIST_PRODUCTINFOLOG, NULL, 7, 609, 316, 70, LIST_STYLE, 0},
};

const DIALOG_TEMPLATE s_form = {IDD_PLOVANTE_FORM,
                                330,
                                692,
                                WS_CHILD,
                                "ＭＳ ゴシック",
                                9,
                                SHIFTJIS_CHARSET,
                                s_aFormControls,
                                (int)(sizeof(s_aFormControls) / sizeof(s_aFormControls[0]))};

// 32 x 32: a green lamp with a light rim on the form's dark background.
#define ICON_SIZE 32
DWORD s_adwIconPixels[ICON_SIZE * ICON_SIZE];
// Points at the array above, which is all zero until DrawIcon has run.
AFX_ICON_RESOURCE s_icon = {IDR_MAINFRAME, ICON_SIZE, ICON_SIZE, s_adwIconPixels};

void DrawIcon()
{
    // The centre lies between pixels 15 and 16, at 15.5; doubled it is 31, so columns 15 and 16
    // give -1 and 1 and the disc is symmetric.
    const int nCentre2 = ICON_SIZE - 1; // twice the centre, so the test stays in integers
    for (int y = 0; y < ICON_SIZE; y++)
    {
        for (int x = 0; x < ICON_SIZE; x++)
        {
            int dx = 2 * x - nCentre2;
            int dy = 2 * y - nCentre2;
            int nDist2 = dx * dx + dy * dy; // four times the squared distance
            // The same colour as VIEW_BACK_COLOR, with full alpha in the top byte.
            DWORD dwPixel = 0xFF181B1Cu;
            // The radii are scaled by four as well: 484 for the lamp, 784 for the rim. In column
            // 15, row 5 gives 1 + 441 = 442 and is green, row 4 gives 530 and is rim, row 1 gives
            // 842 and stays background.
            if (nDist2 <= 4 * 11 * 11)
                dwPixel = 0xFF00FF00u;
            else if (nDist2 <= 4 * 14 * 14)
                dwPixel = 0xFFC8CCD0u;
            s_adwIconPixels[y * ICON_SIZE + x] = dwPixel;
        }
    }
}

} // namespace

void RegisterAppResources()
{
    // The initialiser of a local static runs on the first call only, so repeated calls register
    // nothing twice.
    static const bool s_bDone = []
    {
        DrawIcon();
        AfxRegisterStringTable(s_aStrings);
        AfxRegisterDialogTemplate(&s_form);
        AfxRegisterIcon(&s_icon);
        return true;
    }();
    (void)s_bDone;
}
