/*
 * Answers the Win32 metric and system colour queries from fixed values, so the results don't
 * follow the host's desktop theme. Only the screen size is dynamic: it is asked of the current
 * backend on each call. Colours and their brushes share one table, so a brush matches the colour
 * returned for the same index. A separate pair of functions stores and hands out a headless screen
 * size, which the metric query doesn't read directly.
 */
#include "platform/ui/metrics.h"

#include "platform/ui/backend.h"

#include <vector>

HBRUSH UiCreateStockBrush(COLORREF cr);

namespace
{

// The standard colours of a Windows desktop, by COLOR_ index.
const COLORREF s_acrSystem[] = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 0, 0),       // COLOR_BACKGROUND
    RGB(153, 180, 209), // COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(100, 100, 100), // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // COLOR_APPWORKSPACE
    RGB(0, 120, 215),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // COLOR_BTNFACE
    RGB(160, 160, 160), // COLOR_BTNSHADOW
    RGB(109, 109, 109), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(0, 0, 0),       // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // COLOR_3DDKSHADOW
    RGB(227, 227, 227), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
};
// Taken from the table, so both range checks follow when an entry is added; with 25 entries the
// valid indices are 0 to 24.
const int s_nSystem = static_cast<int>(sizeof(s_acrSystem) / sizeof(s_acrSystem[0]));

int s_nHeadlessWidth = 1920;
int s_nHeadlessHeight = 1080;

} // namespace

int GetSystemMetrics(int nIndex)
{
    int nWidth = 0;
    int nHeight = 0;
    switch (nIndex)
    {
    // The full-screen metrics give the whole screen, with nothing taken off for a caption or
    // taskbar.
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        UiBackend()->ScreenSize(&nWidth, &nHeight);
        return nWidth;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        UiBackend()->ScreenSize(&nWidth, &nHeight);
        return nHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return UI_CAPTION_HEIGHT;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return UI_FRAME_BORDER;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return UI_CAPTION_HEIGHT - 2;
    case SM_CXMIN:
        return 136;
    case SM_CYMIN:
        return 39;
    // An unhandled index gives 0, which callers can't tell from a real zero.
    default:
        return 0;
    }
}

void SetHeadlessScreenSize(int nWidth, int nHeight)
{
    s_nHeadlessWidth = nWidth;
    s_nHeadlessHeight = nHeight;
}

void HeadlessScreenSize(int *pnWidth, int *pnHeight)
{
    *pnWidth = s_nHeadlessWidth;
    *pnHeight = s_nHeadlessHeight;
}

DWORD GetSysColor(int nIndex)
{
    // Out of range gives 0, the same value as black.
    return nIndex >= 0 && nIndex < s_nSystem ? s_acrSystem[nIndex] : 0;
}

HBRUSH GetSysColorBrush(int nIndex)
{
    if (nIndex < 0 || nIndex >= s_nSystem)
        return NULL;
    // Built once, on the first valid request, in table order, so the colour index also finds the
    // brush. Later calls return the same handles, which are shared: callers must not delete them.
    static const std::vector<HBRUSH> s_listBrushes = []
    {
        std::vector<HBRUSH> list;
        for (int n = 0; n < s_nSystem; ++n)
            list.push_back(UiCreateStockBrush(s_acrSystem[n]));
        return list;
    }();
    return s_listBrushes[static_cast<size_t>(nIndex)];
}
