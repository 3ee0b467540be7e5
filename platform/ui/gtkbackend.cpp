// The GTK 3 backend. Every widget only shows what the model holds: colours
// are asked at each draw (WM_CTLCOLOR), texts are converted from CP932 at this
// boundary, and input comes back as messages. Peers keep the window's handle,
// never its record, so a draw or an event after the window's end finds nothing.
// This source is compiled with the CP932 execution charset: every text handed
// to GTK is ASCII or a u8 literal.
#include "platform/codepage.h"
#include "platform/message.h"
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"
#include "platform/ui/layoutcache.h"
#include "platform/ui/metrics.h"
#include "platform/ui/resources.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wnd.h"
#include "platform/ui/wndstate.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Shows the model's windows as GTK 3 widgets and turns GTK input into window messages. A peer ties
// each window record to its widgets; signal handlers get the peer, look the record up by handle,
// and paint from it or send a message. A GLib source drains the message queue inside the GTK loop,
// so posted messages, drawing and input share one thread of control. GTK starts on first need;
// without a display, peers are not created and measuring, boxes and loops go to the headless
// versions. A parent's peer has to exist before its children's.
CUiBackend *HeadlessBackend();

namespace
{

// CaptionHit and OnFrameDraw both place the buttons from these two sizes and the frame width, so
// what is painted and what reacts to a click stay in step as long as both use them.
const int CAPTION_BUTTON_WIDTH = 27;
const int CAPTION_BUTTON_HEIGHT = 21;
const int LIST_TEXT_INDENT = 2;

std::string Utf8(const CString &str)
{
    return Cp932ToUtf8Lossy(str.GetString(), static_cast<size_t>(str.GetLength()));
}

void SetSourceColor(cairo_t *cr, COLORREF crColor)
{
    // Cairo takes channels from 0 to 1, so a byte is divided by 255: 255 gives 1.0 and 51 gives
    // 0.2.
    cairo_set_source_rgb(cr, GetRValue(crColor) / 255.0, GetGValue(crColor) / 255.0, GetBValue(crColor) / 255.0);
}

// Leaves crColor as the context's source colour. Code that strokes or shows text after a fill has
// to set its own colour again, as DrawText does.
void FillRect(cairo_t *cr, double x, double y, double w, double h, COLORREF crColor)
{
    SetSourceColor(cr, crColor);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// A one-pixel line along the inside of a rectangle.
void HLine(cairo_t *cr, int x, int y, int w, COLORREF crColor)
{
    FillRect(cr, x, y, w, 1, crColor);
}

void VLine(cairo_t *cr, int x, int y, int h, COLORREF crColor)
{
    FillRect(cr, x, y, 1, h, crColor);
}

// The faces of the original form are drawn in IPAGothic, which has the same
// metrics; fontconfig alone would pick a proportional face here.
std::string FaceOf(const LOGFONT &lf)
{
    // strnlen stops at LF_FACESIZE because a 32-byte name may fill the array without a terminating
    // zero.
    std::string strFace = Cp932ToUtf8Lossy(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    // The name is UTF-8 by now, so the full-width spellings are compared as u8 literals. An empty
    // name, as in a zeroed LOGFONT, takes the same face, and so do the proportional variants.
    if (strFace.empty() || strFace == "MS Gothic" || strFace == u8"ＭＳ ゴシック" || strFace == "MS UI Gothic" ||
        strFace == u8"ＭＳ Ｐゴシック" || strFace == "MS PGothic")
        return "IPAGothic";
    return strFace;
}

// Builds a new Pango description for a font handle. The caller owns it and must release it with
// pango_font_description_free, as MeasuringLayout and TextMetrics do.
PangoFontDescription *FontOf(HFONT hFont)
{
    LOGFONT lf{};
    if (!GetFontDescription(hFont, &lf))
    {
        // A dead or NULL handle still gives a usable font: 12 pixels, normal weight.
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
    }
    PangoFontDescription *pDesc = pango_font_description_new();
    pango_font_description_set_family(pDesc, FaceOf(lf).c_str());
    // Either sign of lfHeight is taken as the same pixel size, and zero becomes 12: -16 and 16
    // both give 16.
    int nPixels = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight > 0 ? lf.lfHeight : 12);
    // An absolute size is in device units, so the screen's DPI does not scale it. Pango counts in
    // 1/PANGO_SCALE units: 12 pixels become 12 * 1024 = 12288.
    pango_font_description_set_absolute_size(pDesc, nPixels * PANGO_SCALE);
    // Only two weights are passed on: 700 and above is bold, while 600 is drawn as normal.
    pango_font_description_set_weight(pDesc, lf.lfWeight >= FW_BOLD ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    if (lf.lfItalic)
        pango_font_description_set_style(pDesc, PANGO_STYLE_ITALIC);
    return pDesc;
}

// Text at (x, y) in the colours of a paint; the opaque mode fills behind it.
void DrawText(cairo_t *cr, const PAINT_COLORS &colors, const CString &str, double x, double y, double *pdHeight)
{
    // The layout is borrowed from the cache, so there is no g_object_unref here.
    PangoLayout *pLayout = CLayoutCache::Instance().Layout(cr, colors.hFont, str);
    int nWidth = 0;
    int nHeight = 0;
    pango_layout_get_pixel_size(pLayout, &nWidth, &nHeight);
    if (pdHeight != NULL)
    {
        // pdHeight is the height of the space to centre in. A 12-pixel text in a 20-pixel space
        // moves down 4; a text taller than the space moves up by half the excess, which is why
        // callers clip first.
        y += (*pdHeight - nHeight) / 2;
    }
    if (colors.nBkMode == OPAQUE && !str.IsEmpty())
        FillRect(cr, x, y, nWidth, nHeight, colors.crTextBk);
    // Set after the background fill, since FillRect leaves its own colour as the source.
    SetSourceColor(cr, colors.crText);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, pLayout);
}

// Edges of a child window, drawn inside its rectangle; returns the inset.
int DrawEdges(cairo_t *cr, const CWndState *pState, int nWidth, int nHeight)
{
    int nInset = 0;
    if ((pState->dwStyle & WS_BORDER) != 0)
    {
        SetSourceColor(cr, GetSysColor(COLOR_WINDOWFRAME));
        // A one-pixel stroke is centred on its path. The half-pixel offset puts it on whole
        // pixels; on integer coordinates it would smear over two.
        cairo_rectangle(cr, 0.5, 0.5, nWidth - 1, nHeight - 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        nInset = 1;
    }
    // Two nested one-pixel rings, starting inside the border if there is one. The light lines are
    // drawn after the dark ones, so the top right and bottom left corners come out light.
    if ((pState->dwExStyle & WS_EX_CLIENTEDGE) != 0)
    {
        int n = nInset;
        HLine(cr, n, n, nWidth - 2 * n, GetSysColor(COLOR_BTNSHADOW));
        VLine(cr, n, n, nHeight - 2 * n, GetSysColor(COLOR_BTNSHADOW));
        HLine(cr, n + 1, n + 1, nWidth - 2 * n - 2, GetSysColor(COLOR_3DDKSHADOW));
        VLine(cr, n + 1, n + 1, nHeight - 2 * n - 2, GetSysColor(COLOR_3DDKSHADOW));
        HLine(cr, n, nHeight - n - 1, nWidth - 2 * n, GetSysColor(COLOR_BTNHIGHLIGHT));
        VLine(cr, nWidth - n - 1, n, nHeight - 2 * n, GetSysColor(COLOR_BTNHIGHLIGHT));
        HLine(cr, n + 1, nHeight - n - 2, nWidth - 2 * n - 2, GetSysColor(COLOR_3DLIGHT));
        VLine(cr, nWidth - n - 2, n + 1, nHeight - 2 * n - 2, GetSysColor(COLOR_3DLIGHT));
        nInset += 2;
    }
    if ((pState->dwExStyle & WS_EX_STATICEDGE) != 0)
    {
        // A one-pixel inset: shadow above and left, highlight below and right.
        int n = nInset;
        HLine(cr, n, n, nWidth - 2 * n, GetSysColor(COLOR_BTNSHADOW));
        VLine(cr, n, n, nHeight - 2 * n, GetSysColor(COLOR_BTNSHADOW));
        HLine(cr, n, nHeight - n - 1, nWidth - 2 * n, GetSysColor(COLOR_BTNHIGHLIGHT));
        VLine(cr, nWidth - n - 1, n, nHeight - 2 * n, GetSysColor(COLOR_BTNHIGHLIGHT));
        nInset += 1;
    }
    // The styles add up: a border alone gives 1, border plus client edge 3, and all three 4.
    return nInset;
}

// The widget side of one window. CreatePeer allocates it and stores it in the state's pPeer;
// DestroyPeer frees it. Signal handlers receive it as their data, so it must outlive every
// connection made with it.
struct PEER
{
    HWND hWnd = NULL;
    GtkWidget *pOuter = NULL;     // placed in the parent's container (the window itself for a frame)
    GtkWidget *pContainer = NULL; // where the children go
    CPoint ptChildOrigin;         // the client origin inside pContainer
    GtkWidget *pScrolled = NULL;  // lists and scroll views
    GtkWidget *pLayout = NULL;    // the scrolled content of lists and scroll views
    GtkWidget *pFrameArea = NULL; // a frame's border and caption
    int nPressed = HTNOWHERE;     // the caption button held down
    // Set by a left press on the caption's free part; cleared when the drag begins, on a double
    // click and on release.
    BOOL bDragArmed = FALSE;
    int nTopIndexSerial = 0; // the last SetTopIndex applied
    // Where the button went down, in screen coordinates, so the distance stays right even when the
    // window itself moves.
    double dPressX = 0;
    double dPressY = 0;
};

// NULL once the window has ended, even while the peer's widgets still deliver an event. Handlers
// that need the record begin here.
CWndState *StateOf(PEER *pPeer)
{
    return UiFindState(pPeer->hWnd);
}

// NULL for a missing state as well as for one without widgets, so the result of UiFindState can be
// passed straight in.
PEER *PeerOf(CWndState *pState)
{
    return pState != NULL ? static_cast<PEER *>(pState->pPeer) : NULL;
}

// Places a child whose position is relative to the parent's client area. With a ptChildOrigin of
// (2, 2), a child at (10, 5) goes to (12, 7) in the container.
void Put(PEER *pParent, GtkWidget *pWidget, int x, int y)
{
    x += pParent->ptChildOrigin.x;
    y += pParent->ptChildOrigin.y;
    // A container starts as a GtkFixed, and MakeForm replaces it with a GtkLayout. The two have
    // separate calls for placing children, so the type is asked here.
    if (GTK_IS_LAYOUT(pParent->pContainer))
        gtk_layout_put(GTK_LAYOUT(pParent->pContainer), pWidget, x, y);
    else
        gtk_fixed_put(GTK_FIXED(pParent->pContainer), pWidget, x, y);
}

// The counterpart of Put for a widget that is already in the parent's container; it must apply the
// same origin, or a moved child would shift by the width of the edges.
void MoveIn(PEER *pParent, GtkWidget *pWidget, int x, int y)
{
    x += pParent->ptChildOrigin.x;
    y += pParent->ptChildOrigin.y;
    if (GTK_IS_LAYOUT(pParent->pContainer))
        gtk_layout_move(GTK_LAYOUT(pParent->pContainer), pWidget, x, y);
    else
        gtk_fixed_move(GTK_FIXED(pParent->pContainer), pWidget, x, y);
}

// ---- frames -------------------------------------------------------------

int CaptionHit(const CWndState *pState, double x, double y)
{
    // Coordinates are relative to the whole window, frame included. For width W and border B, the
    // close button takes x from W-B-27 up to W-B, and the minimise button the 27 pixels left of
    // that.
    int nWidth = pState->rect.Width();
    if (y < UI_FRAME_BORDER || y >= UI_FRAME_BORDER + UI_CAPTION_HEIGHT || x < UI_FRAME_BORDER ||
        x >= nWidth - UI_FRAME_BORDER)
        return HTNOWHERE;
    int nClose = nWidth - UI_FRAME_BORDER - CAPTION_BUTTON_WIDTH;
    int nMin = nClose - CAPTION_BUTTON_WIDTH;
    // A button missing from the style falls through, so its place counts as plain caption and can
    // start a drag.
    if (x >= nClose && (pState->dwStyle & WS_SYSMENU) != 0)
        return HTCLOSE;
    if (x >= nMin && x < nClose && (pState->dwStyle & WS_MINIMIZEBOX) != 0)
        return HTMINBUTTON;
    // The 16-pixel icon with 2 pixels on either side, matching where OnFrameDraw puts it.
    if (x < UI_FRAME_BORDER + 2 + 16 + 2 && (pState->dwStyle & WS_SYSMENU) != 0)
        return HTSYSMENU;
    return HTCAPTION;
}

void DrawIcon(cairo_t *cr, int nIconID, int x, int y)
{
    const AFX_ICON_RESOURCE *pIcon = AfxFindIcon(static_cast<UINT>(nIconID));
    // An unknown icon or one without pixels draws nothing; the size check also protects the
    // divisions by cx and cy below.
    if (pIcon == NULL || pIcon->pPixels == NULL || pIcon->cx <= 0 || pIcon->cy <= 0)
        return;
    cairo_surface_t *pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pIcon->cx, pIcon->cy);
    unsigned char *pData = cairo_image_surface_get_data(pSurface);
    int nStride = cairo_image_surface_get_stride(pSurface);
    for (int row = 0; row < pIcon->cy; ++row)
    {
        // Rows are found by cairo's stride, in bytes, since it may be wider than cx * 4.
        uint32_t *pRow = reinterpret_cast<uint32_t *>(pData + row * nStride);
        for (int col = 0; col < pIcon->cx; ++col)
        {
            // Cairo wants premultiplied alpha.
            DWORD dw = pIcon->pPixels[row * pIcon->cx + col];
            // The source has alpha in the top byte, then red, green and blue. Half-transparent red
            // 0x80FF0000 has a = 128, so red becomes 255 * 128 / 255 = 128 and the stored pixel is
            // 0x80800000.
            uint32_t a = dw >> 24;
            uint32_t r = ((dw >> 16) & 0xFF) * a / 255;
            uint32_t g = ((dw >> 8) & 0xFF) * a / 255;
            uint32_t b = (dw & 0xFF) * a / 255;
            pRow[col] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that the pixels were written behind its back before the surface is used
    // as a source.
    cairo_surface_mark_dirty(pSurface);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Any icon size is brought to 16 by 16: a 32-pixel icon is scaled by 0.5. The translation
    // comes first, so x and y are not scaled.
    cairo_scale(cr, 16.0 / pIcon->cx, 16.0 / pIcon->cy);
    cairo_set_source_surface(cr, pSurface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pSurface);
}

// Paints from the outside in: border colour over everything, the outline, the client area, then
// the caption with icon, text and buttons. It reads the size from the model and not from the
// widget.
gboolean OnFrameDraw(GtkWidget *, cairo_t *cr, gpointer pData)
{
    CWndState *pState = StateOf(static_cast<PEER *>(pData));
    if (pState == NULL)
        return FALSE;
    int nWidth = pState->rect.Width();
    int nHeight = pState->rect.Height();
    FillRect(cr, 0, 0, nWidth, nHeight, GetSysColor(COLOR_ACTIVEBORDER));
    SetSourceColor(cr, GetSysColor(COLOR_WINDOWFRAME));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, nWidth - 1, nHeight - 1);
    cairo_stroke(cr);
    CRect rcClient = UiClientInWindow(pState);
    FillRect(cr, rcClient.left, rcClient.top, rcClient.Width(), rcClient.Height(), GetSysColor(COLOR_BTNFACE));
    // WS_CAPTION is made of two bits, one of them shared with WS_BORDER, so the whole value is
    // compared; a test for non-zero would give a caption to a window that has just a border.
    if ((pState->dwStyle & WS_CAPTION) != WS_CAPTION)
        return FALSE;
    // A child's redraw reaches the frame too; below the caption there is
    // nothing more of it to draw.
    GdkRectangle rcClip;
    if (gdk_cairo_get_clip_rectangle(cr, &rcClip) && rcClip.y >= UI_FRAME_BORDER + UI_CAPTION_HEIGHT)
        return FALSE;
    int nCaptionRight = nWidth - UI_FRAME_BORDER;
    FillRect(cr, UI_FRAME_BORDER, UI_FRAME_BORDER, nCaptionRight - UI_FRAME_BORDER, UI_CAPTION_HEIGHT,
             GetSysColor(COLOR_ACTIVECAPTION));
    DrawIcon(cr, pState->nIconID, UI_FRAME_BORDER + 2, UI_FRAME_BORDER + (UI_CAPTION_HEIGHT - 16) / 2);
    PAINT_COLORS colors{};
    colors.crText = GetSysColor(COLOR_CAPTIONTEXT);
    colors.nBkMode = TRANSPARENT;
    LOGFONT lf{};
    lf.lfHeight = -12;
    strcpy(lf.lfFaceName, "MS Gothic");
    HFONT hFont = CreateFontIndirect(&lf);
    colors.hFont = hFont;
    // Passed as the height to centre in, so the title sits in the middle of the caption.
    double dCaption = UI_CAPTION_HEIGHT;
    cairo_save(cr);
    // The title is cut off two button widths before the right end, whether or not both buttons are
    // present, so a long text cannot run under them.
    cairo_rectangle(cr, UI_FRAME_BORDER, UI_FRAME_BORDER, nCaptionRight - 2 * CAPTION_BUTTON_WIDTH - UI_FRAME_BORDER,
                    UI_CAPTION_HEIGHT);
    cairo_clip(cr);
    DrawText(cr, colors, pState->strText, UI_FRAME_BORDER + 2 + 16 + 4, UI_FRAME_BORDER, &dCaption);
    cairo_restore(cr);
    // The font is made anew for each caption paint, so it has to be deleted here or every repaint
    // would leave one more entry in the font table.
    DeleteObject(reinterpret_cast<HGDIOBJ>(hFont));
    // The buttons: minimise (a bar) and close (a cross).
    int nTop = UI_FRAME_BORDER + (UI_CAPTION_HEIGHT - CAPTION_BUTTON_HEIGHT) / 2;
    int nClose = nCaptionRight - CAPTION_BUTTON_WIDTH;
    SetSourceColor(cr, GetSysColor(COLOR_BTNTEXT));
    cairo_set_line_width(cr, 1.5);
    if ((pState->dwStyle & WS_SYSMENU) != 0)
    {
        // One pixel is left free at each side of the 27, which leaves a two-pixel gap between
        // neighbouring buttons.
        FillRect(cr, nClose + 1, nTop, CAPTION_BUTTON_WIDTH - 2, CAPTION_BUTTON_HEIGHT, RGB(232, 17, 35));
        SetSourceColor(cr, RGB(255, 255, 255));
        double cx = nClose + CAPTION_BUTTON_WIDTH / 2.0;
        double cy = nTop + CAPTION_BUTTON_HEIGHT / 2.0;
        cairo_move_to(cr, cx - 5, cy - 5);
        cairo_line_to(cr, cx + 5, cy + 5);
        cairo_move_to(cr, cx + 5, cy - 5);
        cairo_line_to(cr, cx - 5, cy + 5);
        cairo_stroke(cr);
    }
    if ((pState->dwStyle & WS_MINIMIZEBOX) != 0)
    {
        int nMin = nClose - CAPTION_BUTTON_WIDTH;
        FillRect(cr, nMin + 1, nTop, CAPTION_BUTTON_WIDTH - 2, CAPTION_BUTTON_HEIGHT, GetSysColor(COLOR_BTNFACE));
        // Integer halves place the bar: 27 / 2 - 5 = 8 pixels from the button's left and 21 / 2 +
        // 3 = 13 below its top, 10 wide and 2 high.
        FillRect(cr, nMin + CAPTION_BUTTON_WIDTH / 2 - 5, nTop + CAPTION_BUTTON_HEIGHT / 2 + 3, 10, 2,
                 GetSysColor(COLOR_BTNTEXT));
    }
    return FALSE;
}

// Sends and waits, so the app's code has run when this returns. SC_CLOSE can end the window and
// free its peer; callers take the handle first and leave the peer alone afterwards.
void SysCommand(HWND hWnd, UINT nCommand)
{
    ::SendMessage(hWnd, WM_SYSCOMMAND, nCommand, 0);
}

// The menu handlers carry the window handle itself as their data, not the peer, so a late
// activation does not touch a freed peer.
void OnMenuMove(GtkMenuItem *, gpointer pData)
{
    SysCommand(static_cast<HWND>(pData), SC_MOVE);
}

void OnMenuMinimise(GtkMenuItem *, gpointer pData)
{
    SysCommand(static_cast<HWND>(pData), SC_MINIMIZE);
}

void OnMenuClose(GtkMenuItem *, gpointer pData)
{
    SysCommand(static_cast<HWND>(pData), SC_CLOSE);
}

gboolean DestroyLater(gpointer pWidget)
{
    gtk_widget_destroy(GTK_WIDGET(pWidget));
    // Makes the idle callback run once; kept, it would be called again with a widget that is
    // already destroyed.
    return G_SOURCE_REMOVE;
}

void OnMenuDeactivate(GtkMenuShell *pMenu, gpointer)
{
    g_idle_add(DestroyLater, pMenu);
}

// pEvent is the mouse event that asked for the menu, or NULL from the keyboard. The call returns
// while the menu is still open; the choice arrives later through the item handlers.
void ShowSystemMenu(PEER *pPeer, const GdkEvent *pEvent)
{
    CWndState *pState = StateOf(pPeer);
    if (pState == NULL || (pState->dwStyle & WS_SYSMENU) == 0)
        return;
    GtkWidget *pMenu = gtk_menu_new();
    struct
    {
        const char *pszLabel;
        GCallback pfn;
        BOOL bEnabled;
    } aItems[] = {
        {u8"移動(M)", G_CALLBACK(OnMenuMove), TRUE},
        {u8"最小化(N)", G_CALLBACK(OnMenuMinimise), (pState->dwStyle & WS_MINIMIZEBOX) != 0},
        {u8"閉じる(C)\tAlt+F4", G_CALLBACK(OnMenuClose), TRUE},
    };
    for (const auto &item : aItems)
    {
        GtkWidget *pItem = gtk_menu_item_new_with_label(item.pszLabel);
        gtk_widget_set_sensitive(pItem, item.bEnabled);
        g_signal_connect(pItem, "activate", item.pfn, pPeer->hWnd);
        gtk_menu_shell_append(GTK_MENU_SHELL(pMenu), pItem);
    }
    gtk_widget_show_all(pMenu);
    gtk_menu_attach_to_widget(GTK_MENU(pMenu), pPeer->pFrameArea, NULL);
    // The chosen item is activated after the menu deactivates: it goes later.
    g_signal_connect(pMenu, "deactivate", G_CALLBACK(OnMenuDeactivate), NULL);
    if (pEvent != NULL)
    {
        gtk_menu_popup_at_pointer(GTK_MENU(pMenu), pEvent);
        return;
    }
    // Without a pointer position, the menu's top left corner goes to the lower left corner of the
    // caption.
    GdkRectangle rc = {UI_FRAME_BORDER, UI_FRAME_BORDER + UI_CAPTION_HEIGHT, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(pMenu), gtk_widget_get_window(pPeer->pFrameArea), &rc, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, NULL);
}

// Decides what a press on the caption means. Closing and minimising wait for OnFrameRelease and
// moving waits for OnFrameMotion; here the press is only noted in the peer. FALSE hands a press
// outside the caption on to GTK.
gboolean OnFramePress(GtkWidget *, GdkEventButton *pEvent, gpointer pData)
{
    PEER *pPeer = static_cast<PEER *>(pData);
    CWndState *pState = StateOf(pPeer);
    if (pState == NULL)
        return FALSE;
    int nHit = CaptionHit(pState, pEvent->x, pEvent->y);
    if (nHit == HTNOWHERE)
        return FALSE;
    HWND hWnd = pPeer->hWnd;
    // The right button opens the menu anywhere on the caption, the buttons included.
    if (pEvent->button == 3 && pEvent->type == GDK_BUTTON_PRESS)
    {
        ShowSystemMenu(pPeer, reinterpret_cast<GdkEvent *>(pEvent));
        return TRUE;
    }
    if (pEvent->button != 1)
        return FALSE;
    if (pEvent->type == GDK_2BUTTON_PRESS)
    {
        // GDK reports the second press as an ordinary one before it sends GDK_2BUTTON_PRESS, so
        // that press has armed a drag. It is disarmed before the sends below, after which the peer
        // may be gone.
        pPeer->bDragArmed = FALSE;
        if (nHit == HTCAPTION || nHit == HTSYSMENU)
        {
            // Screen coordinates, x in the low word and y in the high word: (300, 200) becomes
            // 0x00C8012C.
            LPARAM lPoint = MAKELPARAM(static_cast<int>(pEvent->x_root), static_cast<int>(pEvent->y_root));
            // The double click on the system-menu icon closes, as on Windows.
            if (nHit == HTSYSMENU)
                SysCommand(hWnd, SC_CLOSE);
            else
                ::SendMessage(hWnd, WM_NCLBUTTONDBLCLK, HTCAPTION, lPoint);
        }
        return TRUE;
    }
    // Leaves out the triple click, which GDK also delivers to this handler.
    if (pEvent->type != GDK_BUTTON_PRESS)
        return FALSE;
    pPeer->nPressed = nHit;
    if (nHit == HTSYSMENU)
    {
        ShowSystemMenu(pPeer, reinterpret_cast<GdkEvent *>(pEvent));
        // The icon acts on the press, so nothing may be left for a release to match.
        pPeer->nPressed = HTNOWHERE;
        return TRUE;
    }
    // A drag starts only once the pointer has moved, so that a double click
    // still arrives as one.
    pPeer->bDragArmed = nHit == HTCAPTION;
    pPeer->dPressX = pEvent->x_root;
    pPeer->dPressY = pEvent->y_root;
    return TRUE;
}

gboolean OnFrameMotion(GtkWidget *pWidget, GdkEventMotion *pEvent, gpointer pData)
{
    PEER *pPeer = static_cast<PEER *>(pData);
    if (!pPeer->bDragArmed || (pEvent->state & GDK_BUTTON1_MASK) == 0)
        return FALSE;
    // Movement is measured from the press, not from the last event, so a slow drag also adds up to
    // the threshold.
    if (!gtk_drag_check_threshold(pWidget, static_cast<int>(pPeer->dPressX), static_cast<int>(pPeer->dPressY),
                                  static_cast<int>(pEvent->x_root), static_cast<int>(pEvent->y_root)))
        return FALSE;
    pPeer->bDragArmed = FALSE;
    // The window manager may take the pointer over now, and the release may then not arrive here,
    // so both marks are cleared before the move starts.
    pPeer->nPressed = HTNOWHERE;
    // The move starts from the press point, so the distance covered before the threshold is not
    // lost.
    gtk_window_begin_move_drag(GTK_WINDOW(pPeer->pOuter), 1, static_cast<int>(pPeer->dPressX),
                               static_cast<int>(pPeer->dPressY), pEvent->time);
    return TRUE;
}

gboolean OnFrameRelease(GtkWidget *, GdkEventButton *pEvent, gpointer pData)
{
    PEER *pPeer = static_cast<PEER *>(pData);
    CWndState *pState = StateOf(pPeer);
    // The mark is read and cleared before any test, so a release that is ignored leaves nothing
    // behind for the next one.
    int nPressed = pPeer->nPressed;
    pPeer->nPressed = HTNOWHERE;
    pPeer->bDragArmed = FALSE;
    if (pState == NULL || pEvent->button != 1)
        return FALSE;
    // A button works only when press and release fall on the same part. Pressing on close, sliding
    // off and letting go does nothing.
    if (CaptionHit(pState, pEvent->x, pEvent->y) != nPressed)
        return FALSE;
    HWND hWnd = pPeer->hWnd;
    // The window may be gone when these return: nothing of the peer after them.
    if (nPressed == HTCLOSE)
        SysCommand(hWnd, SC_CLOSE);
    else if (nPressed == HTMINBUTTON)
        SysCommand(hWnd, SC_MINIMIZE);
    return TRUE;
}

// Handles Alt+F4 and Alt+Space. It is connected to the toplevel, which sees keys before the
// focused widget; FALSE lets the other keys go on to it.
gboolean OnFrameKey(GtkWidget *, GdkEventKey *pEvent, gpointer pData)
{
    PEER *pPeer = static_cast<PEER *>(pData);
    if ((pEvent->state & GDK_MOD1_MASK) == 0)
        return FALSE;
    if (pEvent->keyval == GDK_KEY_F4)
    {
        SysCommand(pPeer->hWnd, SC_CLOSE);
        return TRUE;
    }
    if (pEvent->keyval == GDK_KEY_space)
    {
        ShowSystemMenu(pPeer, NULL);
        return TRUE;
    }
    return FALSE;
}

gboolean OnFrameDelete(GtkWidget *, GdkEvent *, gpointer pData)
{
    // A window manager's close is the close button's: the frame decides.
    SysCommand(static_cast<PEER *>(pData)->hWnd, SC_CLOSE);
    // TRUE stops GTK from destroying the window on its own, which would leave the peer with a dead
    // pOuter. The widget goes in DestroyPeer.
    return TRUE;
}

// Shown means active, as SW_SHOW activates: without a window manager nobody
// else gives the frame the keyboard (Alt+F4), and focus needs a mapped window.
gboolean OnFrameMap(GtkWidget *pWidget, GdkEvent *, gpointer)
{
    gtk_window_present(GTK_WINDOW(pWidget));
    return FALSE;
}

gboolean OnFrameConfigure(GtkWidget *, GdkEventConfigure *pEvent, gpointer pData)
{
    CWndState *pState = StateOf(static_cast<PEER *>(pData));
    if (pState != NULL && !pState->bIconic)
    {
        // A drag moved the window: the model follows, its size never changes.
        int nWidth = pState->rect.Width();
        int nHeight = pState->rect.Height();
        // Only the origin is taken from the event. A model rectangle (100, 50)-(500, 350) with an
        // event at (140, 60) becomes (140, 60)-(540, 360). While iconic the rectangle is left
        // alone.
        pState->rect = CRect(pEvent->x, pEvent->y, pEvent->x + nWidth, pEvent->y + nHeight);
    }
    return FALSE;
}

// ---- child windows ------------------------------------------------------

// The window's state after asking it for its colours, NULL when there is
// nothing to paint. The colour request runs the app's code, which may destroy
// the window, so the state is looked up again after it.
CWndState *PaintState(PEER *pPeer, PAINT_COLORS *pColors)
{
    CWndState *pState = StateOf(pPeer);
    CWnd *pWnd = pState != NULL ? pState->pWnd : NULL;
    if (pWnd == NULL || !pWnd->GetPaintColors(pColors))
        return NULL;
    return StateOf(pPeer);
}

// Moves the painting into the layout's bin window, in content coordinates,
// and fills the exposed part with the background. FALSE when this draw is
// not for the bin window; after TRUE the caller restores the context.
BOOL BeginContentDraw(GtkWidget *pWidget, cairo_t *cr, COLORREF crBack, double *px1, double *py1, double *px2,
                      double *py2)
{
    // A GtkLayout shows its content in a separate window that scrolls. On FALSE nothing was saved
    // and the four outputs are not set, so callers return at once.
    GdkWindow *pBin = gtk_layout_get_bin_window(GTK_LAYOUT(pWidget));
    if (!gtk_cairo_should_draw_window(cr, pBin))
        return FALSE;
    cairo_save(cr);
    // From here coordinates count from the content's top: scrolled down by 40, the first visible
    // line is y = 40.
    gtk_cairo_transform_to_window(cr, pWidget, pBin);
    cairo_clip_extents(cr, px1, py1, px2, py2);
    FillRect(cr, *px1, *py1, *px2 - *px1, *py2 - *py1, crBack);
    return TRUE;
}

gboolean OnStaticDraw(GtkWidget *, cairo_t *cr, gpointer pData)
{
    PAINT_COLORS colors{};
    CWndState *pState = PaintState(static_cast<PEER *>(pData), &colors);
    if (pState == NULL)
        return FALSE;
    int nWidth = pState->rect.Width();
    int nHeight = pState->rect.Height();
    // The background goes over the whole rectangle first, then the edges on top, then the text
    // clipped to what the edges leave.
    FillRect(cr, 0, 0, nWidth, nHeight, colors.crBack);
    int nInset = DrawEdges(cr, pState, nWidth, nHeight);
    if (pState->strText.IsEmpty())
        return FALSE;
    cairo_save(cr);
    cairo_rectangle(cr, nInset, nInset, nWidth - 2 * nInset, nHeight - 2 * nInset);
    cairo_clip(cr);
    double dHeight = nHeight - 2 * nInset;
    // With SS_CENTERIMAGE the text is centred in the height between the edges; NULL keeps it at
    // the top.
    DrawText(cr, colors, pState->strText, nInset, nInset, (pState->dwStyle & SS_CENTERIMAGE) != 0 ? &dHeight : NULL);
    cairo_restore(cr);
    return FALSE;
}

// Draws the edges of windows that hold other widgets. The handler runs before GTK's own, and FALSE
// lets that one go on to draw the children inside.
gboolean OnEdgeDraw(GtkWidget *, cairo_t *cr, gpointer pData)
{
    CWndState *pState = StateOf(static_cast<PEER *>(pData));
    if (pState != NULL)
        DrawEdges(cr, pState, pState->rect.Width(), pState->rect.Height());
    return FALSE;
}

// Paints only the rows that touch the exposed part, so the cost does not grow with the length of
// the list.
gboolean OnListDraw(GtkWidget *pWidget, cairo_t *cr, gpointer pData)
{
    PAINT_COLORS colors{};
    CWndState *pState = PaintState(static_cast<PEER *>(pData), &colors);
    double x1, y1, x2, y2;
    if (pState == NULL || !BeginContentDraw(pWidget, cr, colors.crBack, &x1, &y1, &x2, &y2))
        return FALSE;
    // With rows 12 high, an exposed part from y 30 to 60 gives rows 30 / 12 = 2 to 60 / 12 = 5.
    int nFirst = std::max(0, static_cast<int>(y1) / UI_LIST_ROW_HEIGHT);
    // The size is cast before 1 is subtracted, so an empty list gives -1 and the loop does not
    // run; unsigned, it would wrap to a huge number.
    int nLast = std::min(static_cast<int>(pState->listItems.size()) - 1, static_cast<int>(y2) / UI_LIST_ROW_HEIGHT);
    for (int n = nFirst; n <= nLast; ++n)
    {
        double dRow = UI_LIST_ROW_HEIGHT;
        cairo_save(cr);
        // The clip keeps a glyph taller than the row out of its neighbours.
        cairo_rectangle(cr, x1, n * UI_LIST_ROW_HEIGHT, x2 - x1, UI_LIST_ROW_HEIGHT);
        cairo_clip(cr);
        if (n == pState->nCurSel)
        {
            FillRect(cr, x1, n * UI_LIST_ROW_HEIGHT, x2 - x1, UI_LIST_ROW_HEIGHT, GetSysColor(COLOR_HIGHLIGHT));
            colors.crText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        DrawText(cr, colors, pState->listItems[static_cast<size_t>(n)], LIST_TEXT_INDENT, n * UI_LIST_ROW_HEIGHT,
                 &dRow);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    return FALSE;
}

// Only the background is painted here. FALSE then lets the GtkLayout draw the child controls over
// it.
gboolean OnFormDraw(GtkWidget *pWidget, cairo_t *cr, gpointer pData)
{
    PAINT_COLORS colors{};
    double x1, y1, x2, y2;
    if (PaintState(static_cast<PEER *>(pData), &colors) == NULL ||
        !BeginContentDraw(pWidget, cr, colors.crBack, &x1, &y1, &x2, &y2))
        return FALSE;
    cairo_restore(cr);
    return FALSE;
}

// Fits a scrolled content to the model: a list's rows and horizontal extent,
// a view's scroll size. GTK shows a bar only where the content is larger.
void SizeContent(PEER *pPeer, CWndState *pState)
{
    if (pPeer->pLayout == NULL)
        return;
    // At least 1 in each direction. A list without a horizontal extent is 1 wide and so gets no
    // horizontal bar.
    int nWidth = 1;
    int nHeight = 1;
    if (pState->nKind == UI_KIND_LISTBOX)
    {
        nWidth = std::max(1, pState->nHorizontalExtent);
        nHeight = std::max(1, static_cast<int>(pState->listItems.size()) * UI_LIST_ROW_HEIGHT);
    }
    else
    {
        nWidth = std::max(1, static_cast<int>(pState->sizeScroll.cx));
        nHeight = std::max(1, static_cast<int>(pState->sizeScroll.cy));
    }
    guint uWidth = 0;
    guint uHeight = 0;
    // Must come before the scroll position is set below: the adjustment clamps its value to the
    // content, so a jump to a newly added last line would stop at the old end.
    gtk_layout_get_size(GTK_LAYOUT(pPeer->pLayout), &uWidth, &uHeight);
    // Setting the same size again still resizes the content window and
    // redoes the scroll bars: a full list gets a line and loses one.
    if (uWidth != static_cast<guint>(nWidth) || uHeight != static_cast<guint>(nHeight))
        gtk_layout_set_size(GTK_LAYOUT(pPeer->pLayout), static_cast<guint>(nWidth), static_cast<guint>(nHeight));
    GtkAdjustment *pV = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(pPeer->pLayout));
    GtkAdjustment *pH = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(pPeer->pLayout));
    if (pState->nKind == UI_KIND_LISTBOX)
    {
        if (pV != NULL)
            gtk_adjustment_set_step_increment(pV, UI_LIST_ROW_HEIGHT);
        // Only a scroll the code asked for moves the list: new lines never
        // take away a position the user scrolled to.
        if (pV != NULL && pPeer->nTopIndexSerial != pState->nTopIndexSerial)
        {
            // Serials are compared, not indexes, so a new request counts even when it names the
            // same row as the last one.
            pPeer->nTopIndexSerial = pState->nTopIndexSerial;
            // When this changes the value, OnListScrolled runs and writes the row actually
            // reached, after clamping, back into nTopIndex.
            gtk_adjustment_set_value(pV, pState->nTopIndex * UI_LIST_ROW_HEIGHT);
        }
    }
    if (pH != NULL)
        gtk_adjustment_set_step_increment(pH, 8);
    gtk_widget_queue_draw(pPeer->pLayout);
}

// A GtkFixed does not stretch its children, so the scrolled window has to be fitted to the client
// area by hand whenever the outer size changes.
void SizeScrolled(PEER *pPeer, CWndState *pState)
{
    if (pPeer->pScrolled == NULL)
        return;
    CRect rcClient = UiClientInWindow(pState);
    // Edges can leave a client width of zero or less, and GTK reads -1 as "no size asked", hence
    // the lower bound of 1.
    gtk_widget_set_size_request(pPeer->pScrolled, std::max(1, rcClient.Width()), std::max(1, rcClient.Height()));
    gtk_fixed_move(GTK_FIXED(pPeer->pOuter), pPeer->pScrolled, rcClient.left, rcClient.top);
}

// The user's scroll is the list's top index, as GetTopIndex reports it.
void OnListScrolled(GtkAdjustment *pAdjustment, gpointer pData)
{
    CWndState *pState = StateOf(static_cast<PEER *>(pData));
    // Rounds down, so a row scrolled halfway out still counts as the top one: with rows 12 high, a
    // value of 30 gives 30 / 12 = 2.
    if (pState != NULL && pState->nKind == UI_KIND_LISTBOX)
        pState->nTopIndex = static_cast<int>(gtk_adjustment_get_value(pAdjustment)) / UI_LIST_ROW_HEIGHT;
}

// Builds the scrolling content for a list or a scroll view inside pOuter, which must already
// exist. pfnDraw paints the content and receives the peer.
GtkWidget *MakeScrolled(PEER *pPeer, CWndState *pState, GCallback pfnDraw)
{
    GtkWidget *pScrolled = gtk_scrolled_window_new(NULL, NULL);
    // A list shows a bar only in the directions its style names; a scroll view may show both.
    gtk_scrolled_window_set_policy(
        GTK_SCROLLED_WINDOW(pScrolled),
        (pState->dwStyle & WS_HSCROLL) != 0 || pState->bScrollView ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
        (pState->dwStyle & WS_VSCROLL) != 0 || pState->bScrollView ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
    // Overlay bars would float over the content; these take their own room beside it.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(pScrolled), FALSE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(pScrolled), GTK_SHADOW_NONE);
    GtkWidget *pLayout = gtk_layout_new(NULL, NULL);
    g_signal_connect(pLayout, "draw", pfnDraw, pPeer);
    gtk_container_add(GTK_CONTAINER(pScrolled), pLayout);
    gtk_fixed_put(GTK_FIXED(pPeer->pOuter), pScrolled, 0, 0);
    gtk_widget_show(pLayout);
    gtk_widget_show(pScrolled);
    // Set before the sizing calls below, which return without doing anything while these are NULL.
    pPeer->pScrolled = pScrolled;
    pPeer->pLayout = pLayout;
    // Read after the layout was added, because the scrolled window then gives it the adjustments
    // that its bars use.
    GtkAdjustment *pV = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(pLayout));
    if (pV != NULL && pState->nKind == UI_KIND_LISTBOX)
        g_signal_connect(pV, "value-changed", G_CALLBACK(OnListScrolled), pPeer);
    SizeScrolled(pPeer, pState);
    SizeContent(pPeer, pState);
    return pLayout;
}

// ---- the queue in the GTK loop -------------------------------------------

struct QUEUE_SOURCE
{
    GSource source;
};

// Looks without removing, so prepare and check can ask as often as GLib likes.
BOOL QueuePending()
{
    MSG msg;
    return PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
}

gboolean QueuePrepare(GSource *, gint *pnTimeout)
{
    *pnTimeout = -1;
    // With a timeout of -1 the loop may sleep without limit, so a message posted meanwhile has to
    // end the sleep through WakeLoop.
    return QueuePending();
}

// Asked again after the poll, for messages that were posted while the loop slept.
gboolean QueueCheck(GSource *)
{
    return QueuePending();
}

gboolean QueueDispatch(GSource *, GSourceFunc, gpointer)
{
    // A bounded batch, so that drawing and input are never starved.
    for (int n = 0; n < 200; ++n)
    {
        MSG msg;
        // What is left after 200 messages stays queued, and QueuePrepare reports it ready on the
        // next turn.
        if (!PeekMessage(&msg, NULL, 0, 0, PM_REMOVE))
            break;
        if (msg.message == WM_QUIT)
        {
            // The quit may be taken while Pump or a dialog is iterating and no gtk_main runs;
            // there is nothing to end then, and RunLoop asks GetQuitCode before it enters the
            // loop.
            if (gtk_main_level() > 0)
                gtk_main_quit();
            break;
        }
        DispatchMessage(&msg);
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs s_queueFuncs = {QueuePrepare, QueueCheck, QueueDispatch, NULL, NULL, NULL};

// The queue has no file descriptor for the poll to watch, so posting interrupts the poll itself.
// GLib allows this call from any thread.
void WakeLoop()
{
    g_main_context_wakeup(NULL);
}

int GtkMessageBox(LPCSTR pszText, UINT nType);

// GTK starts at first use, before main when the first use is the application
// object's message box; function-local statics only, so the order of the
// program's static objects does not matter.
BOOL Gtk()
{
    // The lambda runs once and its answer stays for the life of the process: when no display is
    // found, callers keep using the headless versions and GTK is not tried again.
    static const BOOL s_bGtk = []
    {
        // The window draws nothing with GL; probing for it loads the GL
        // drivers (tens of megabytes under Xvfb). A value the user set stays.
        setenv("GDK_GL", "disable", 0);
        // Has to precede gtk_init_check, which would otherwise change the process's locale.
        gtk_disable_setlocale();
        if (!gtk_init_check(NULL, NULL))
            return FALSE;
        GSource *pSource = g_source_new(&s_queueFuncs, sizeof(QUEUE_SOURCE));
        // A message handler may open a box that runs its own loop. GLib blocks a source while it
        // is being dispatched, so without this no posted message would be handled until the box
        // closed.
        g_source_set_can_recurse(pSource, TRUE);
        g_source_attach(pSource, NULL);
        SetPostWakeHook(WakeLoop);
        return TRUE;
    }();
    return s_bGtk;
}

// The parent for a message box; NULL when there is no main window, when it has no widgets or while
// it is hidden, and the box then stands alone.
GtkWindow *MainGtkWindow()
{
    CWnd *pMain = AfxGetMainWnd();
    PEER *pPeer = pMain != NULL ? PeerOf(UiFindState(pMain->m_hWnd)) : NULL;
    if (pPeer == NULL || !gtk_widget_get_visible(pPeer->pOuter))
        return NULL;
    return GTK_WINDOW(pPeer->pOuter);
}

int GtkMessageBox(LPCSTR pszText, UINT nType)
{
    if (!Gtk())
        return HeadlessMessageBox(pszText, nType);
    GtkMessageType nMessage = GTK_MESSAGE_OTHER;
    switch (nType & MB_ICONMASK)
    {
    case MB_ICONHAND:
        nMessage = GTK_MESSAGE_ERROR;
        break;
    case MB_ICONQUESTION:
        nMessage = GTK_MESSAGE_QUESTION;
        break;
    case MB_ICONEXCLAMATION:
        nMessage = GTK_MESSAGE_WARNING;
        break;
    case MB_ICONASTERISK:
        nMessage = GTK_MESSAGE_INFO;
        break;
    default:
        break;
    }
    std::string strText = pszText != NULL ? Cp932ToUtf8Lossy(pszText, strlen(pszText)) : "";
    // The text goes in as an argument to "%s", so a percent sign in a message is not read as a
    // format.
    GtkWidget *pDialog =
        gtk_message_dialog_new(MainGtkWindow(), GTK_DIALOG_MODAL, nMessage, GTK_BUTTONS_NONE, "%s", strText.c_str());
    LPCSTR pszTitle = AfxGetAppName();
    gtk_window_set_title(GTK_WINDOW(pDialog), Cp932ToUtf8Lossy(pszTitle, strlen(pszTitle)).c_str());
    gtk_window_set_position(GTK_WINDOW(pDialog), GTK_WIN_POS_CENTER);
    // The box draws its own caption, so the title shows without a window manager.
    GtkWidget *pHeader = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(pHeader), gtk_window_get_title(GTK_WINDOW(pDialog)));
    gtk_widget_show(pHeader);
    gtk_window_set_titlebar(GTK_WINDOW(pDialog), pHeader);
    g_signal_connect(pDialog, "map-event", G_CALLBACK(OnFrameMap), NULL);
    struct
    {
        const char *pszLabel;
        int nID;
    } aButtons[3];
    int nButtons = 0;
    switch (nType & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        aButtons[nButtons++] = {"OK", IDOK};
        aButtons[nButtons++] = {u8"キャンセル", IDCANCEL};
        break;
    case MB_YESNO:
        aButtons[nButtons++] = {u8"はい(Y)", IDYES};
        aButtons[nButtons++] = {u8"いいえ(N)", IDNO};
        break;
    case MB_YESNOCANCEL:
        aButtons[nButtons++] = {u8"はい(Y)", IDYES};
        aButtons[nButtons++] = {u8"いいえ(N)", IDNO};
        aButtons[nButtons++] = {u8"キャンセル", IDCANCEL};
        break;
    case MB_RETRYCANCEL:
        aButtons[nButtons++] = {u8"再試行(R)", IDRETRY};
        aButtons[nButtons++] = {u8"キャンセル", IDCANCEL};
        break;
    case MB_ABORTRETRYIGNORE:
        aButtons[nButtons++] = {u8"中止(A)", IDABORT};
        aButtons[nButtons++] = {u8"再試行(R)", IDRETRY};
        aButtons[nButtons++] = {u8"無視(I)", IDIGNORE};
        break;
    default:
        aButtons[nButtons++] = {"OK", IDOK};
        break;
    }
    // The Windows ids serve directly as GTK response ids. They are positive while GTK's own
    // responses are negative, which lets the test after gtk_dialog_run tell a button from a closed
    // box.
    for (int n = 0; n < nButtons; ++n)
        gtk_dialog_add_button(GTK_DIALOG(pDialog), aButtons[n].pszLabel, aButtons[n].nID);
    // Enter takes the first button of the row.
    gtk_dialog_set_default_response(GTK_DIALOG(pDialog), aButtons[0].nID);
    // The dialog's own loop dispatches what is posted meanwhile.
    int nResponse = gtk_dialog_run(GTK_DIALOG(pDialog));
    gtk_widget_destroy(pDialog);
    if (nResponse > 0)
        return nResponse;
    // Closed without a button: the box's cancel, or OK when it has only OK.
    return (nType & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

// The peer methods start from PeerOf and return when there is none, so the model works unchanged
// for a window that never got widgets. The others ask Gtk() first and fall back to the headless
// versions.
class CGtkBackend : public CUiBackend
{
public:
    void CreatePeer(CWndState *pState) override
    {
        if (!Gtk())
            return;
        PEER *pPeer = new PEER;
        pPeer->hWnd = pState->hWnd;
        pState->pPeer = pPeer;
        if (pState->nKind == UI_KIND_TOP)
        {
            // The frame stays hidden until ShowPeer; only its inner widgets are shown here.
            CreateFrame(pPeer, pState);
            return;
        }
        PEER *pParent = PeerOf(UiFindState(pState->hParent));
        // A parent without widgets offers no place to put this one, so the child goes without a
        // peer as well.
        if (pParent == NULL)
        {
            pState->pPeer = NULL;
            delete pPeer;
            return;
        }
        int nWidth = std::max(1, pState->rect.Width());
        int nHeight = std::max(1, pState->rect.Height());
        if (pState->nKind == UI_KIND_STATIC)
        {
            pPeer->pOuter = gtk_drawing_area_new();
            g_signal_connect(pPeer->pOuter, "draw", G_CALLBACK(OnStaticDraw), pPeer);
            // A static paints itself and takes no children.
            pPeer->pContainer = NULL;
        }
        else
        {
            // The GtkFixed draws the edges and holds the children, or the scrolled content of a
            // list. A scroll view starts like this too and gets its scrolled part later, in
            // UpdatePeer.
            pPeer->pOuter = gtk_fixed_new();
            g_signal_connect(pPeer->pOuter, "draw", G_CALLBACK(OnEdgeDraw), pPeer);
            pPeer->pContainer = pPeer->pOuter;
            CRect rcClient = UiClientInWindow(pState);
            pPeer->ptChildOrigin = rcClient.TopLeft();
            if (pState->nKind == UI_KIND_LISTBOX)
                MakeScrolled(pPeer, pState, G_CALLBACK(OnListDraw));
        }
        gtk_widget_set_size_request(pPeer->pOuter, nWidth, nHeight);
        Put(pParent, pPeer->pOuter, pState->rect.left, pState->rect.top);
        // GTK widgets start hidden, so visibility is set from the style either way.
        gtk_widget_set_visible(pPeer->pOuter, (pState->dwStyle & WS_VISIBLE) != 0);
        gtk_widget_set_sensitive(pPeer->pOuter, (pState->dwStyle & WS_DISABLED) == 0);
    }

    void DestroyPeer(CWndState *pState) override
    {
        PEER *pPeer = PeerOf(pState);
        if (pPeer == NULL)
            return;
        // Both links are cut before any widget is destroyed, so a handler that runs during the
        // destruction no longer finds the window.
        pState->pPeer = NULL;
        pPeer->hWnd = NULL;
        // An adjustment may outlive the widgets; it must not call back a freed peer.
        if (pPeer->pLayout != NULL)
        {
            GtkAdjustment *pV = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(pPeer->pLayout));
            if (pV != NULL)
                g_signal_handlers_disconnect_by_data(pV, pPeer);
        }
        // Destroying a container also destroys the widgets inside it, so the peers of child
        // windows have to go before their parent's.
        if (pPeer->pOuter != NULL)
            gtk_widget_destroy(pPeer->pOuter);
        // Comes last, because the widgets' signal connections hold this pointer until the widgets
        // are gone.
        delete pPeer;
    }

    void ShowPeer(CWndState *pState) override
    {
        PEER *pPeer = PeerOf(pState);
        if (pPeer == NULL)
            return;
        BOOL bVisible = (pState->dwStyle & WS_VISIBLE) != 0;
        if (pState->nKind != UI_KIND_TOP)
        {
            gtk_widget_set_visible(pPeer->pOuter, bVisible);
            return;
        }
        if (!bVisible)
        {
            gtk_widget_hide(pPeer->pOuter);
            return;
        }
        if (!gtk_widget_get_visible(pPeer->pOuter))
        {
            // Window managers need not remember where a hidden window stood, so the position is
            // asked for again just before it is shown.
            gtk_window_move(GTK_WINDOW(pPeer->pOuter), pState->rect.left, pState->rect.top);
            gtk_widget_show(pPeer->pOuter);
        }
        if (pState->bIconic)
            gtk_window_iconify(GTK_WINDOW(pPeer->pOuter));
        else
            gtk_window_deiconify(GTK_WINDOW(pPeer->pOuter));
    }

    void MovePeer(CWndState *pState) override
    {
        PEER *pPeer = PeerOf(pState);
        if (pPeer == NULL)
            return;
        int nWidth = std::max(1, pState->rect.Width());
        int nHeight = std::max(1, pState->rect.Height());
        if (pState->nKind == UI_KIND_TOP)
        {
            // The window is not resizable, and GTK then takes its size from what the content
            // requests; the resize call alone would not change it.
            gtk_widget_set_size_request(pPeer->pFrameArea, nWidth, nHeight);
            gtk_window_resize(GTK_WINDOW(pPeer->pOuter), nWidth, nHeight);
            gtk_window_move(GTK_WINDOW(pPeer->pOuter), pState->rect.left, pState->rect.top);
            gtk_widget_queue_draw(pPeer->pOuter);
            return;
        }
        PEER *pParent = PeerOf(UiFindState(pState->hParent));
        gtk_widget_set_size_request(pPeer->pOuter, nWidth, nHeight);
        if (pParent != NULL)
            MoveIn(pParent, pPeer->pOuter, pState->rect.left, pState->rect.top);
        SizeScrolled(pPeer, pState);
    }

    void UpdatePeer(CWndState *pState) override
    {
        PEER *pPeer = PeerOf(pState);
        if (pPeer == NULL)
            return;
        if (pState->nKind == UI_KIND_TOP)
        {
            gtk_window_set_title(GTK_WINDOW(pPeer->pOuter), Utf8(pState->strText).c_str());
        }
        else
        {
            gtk_widget_set_sensitive(pPeer->pOuter, (pState->dwStyle & WS_DISABLED) == 0);
            // The test on pLayout makes this happen once, at the first update after the window has
            // said that it scrolls.
            if (pState->bScrollView && pPeer->pLayout == NULL)
                MakeForm(pPeer, pState);
            SizeContent(pPeer, pState);
        }
        gtk_widget_queue_draw(pPeer->pOuter);
    }

    void InvalidatePeer(CWndState *pState) override
    {
        PEER *pPeer = PeerOf(pState);
        if (pPeer == NULL)
            return;
        gtk_widget_queue_draw(pPeer->pOuter);
        // The scrolled content paints itself through a draw handler of its own, so it is queued as
        // well.
        if (pPeer->pLayout != NULL)
            gtk_widget_queue_draw(pPeer->pLayout);
    }

    void BeginMove(CWndState *pState) override
    {
        PEER *pPeer = PeerOf(pState);
        if (pPeer == NULL || pState->nKind != UI_KIND_TOP)
            return;
        GdkSeat *pSeat = gdk_display_get_default_seat(gdk_display_get_default());
        int x = 0;
        int y = 0;
        // The pointer position is relative to the window, and adding the model's origin makes it a
        // screen position: a left of 100 and an x of 30 give 130.
        gdk_window_get_device_position(gtk_widget_get_window(pPeer->pOuter), gdk_seat_get_pointer(pSeat), &x, &y, NULL);
        // Button 0: a move without a button held, as the system menu starts it.
        gtk_window_begin_move_drag(GTK_WINDOW(pPeer->pOuter), 0, pState->rect.left + x, pState->rect.top + y,
                                   GDK_CURRENT_TIME);
    }

    CSize TextExtent(HFONT hFont, LPCSTR psz, int nCount) override
    {
        if (!Gtk())
            return HeadlessTextExtent(psz, nCount);
        // nCount is in CP932 bytes, not characters. One kana is 2 bytes there and 3 in UTF-8, so
        // Pango is given the length of the converted string. A NULL text is measured as empty.
        std::string strUtf8 = Cp932ToUtf8Lossy(psz != NULL ? psz : "", psz != NULL ? static_cast<size_t>(nCount) : 0);
        PangoLayout *pLayout = MeasuringLayout(hFont);
        pango_layout_set_text(pLayout, strUtf8.c_str(), static_cast<int>(strUtf8.size()));
        int nWidth = 0;
        int nHeight = 0;
        pango_layout_get_pixel_size(pLayout, &nWidth, &nHeight);
        g_object_unref(pLayout);
        return CSize(nWidth, nHeight);
    }

    void TextMetrics(HFONT hFont, TEXTMETRIC *pMetrics) override
    {
        if (!Gtk())
        {
            HeadlessTextMetrics(pMetrics);
            return;
        }
        PangoLayout *pLayout = MeasuringLayout(hFont);
        PangoContext *pContext = pango_layout_get_context(pLayout);
        PangoFontDescription *pDesc = FontOf(hFont);
        PangoFontMetrics *pFontMetrics = pango_context_get_metrics(pContext, pDesc, NULL);
        *pMetrics = TEXTMETRIC{};
        // Ascent and descent are each rounded up, so nothing is cut off: 10.2 and 2.3 give 11 + 3
        // = 14, where rounding the sum would give 13.
        pMetrics->tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(pFontMetrics));
        pMetrics->tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(pFontMetrics));
        pMetrics->tmHeight = pMetrics->tmAscent + pMetrics->tmDescent;
        pMetrics->tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(pFontMetrics));
        // A double-byte character is taken as two single-byte ones wide, as in a fixed-pitch
        // Japanese face.
        pMetrics->tmMaxCharWidth = pMetrics->tmAveCharWidth * 2;
        pMetrics->tmWeight = FW_NORMAL;
        // The metrics, the description and the layout belong to this method and are released; the
        // context is borrowed from the layout.
        pango_font_metrics_unref(pFontMetrics);
        pango_font_description_free(pDesc);
        g_object_unref(pLayout);
    }

    void ScreenSize(int *pnWidth, int *pnHeight) override
    {
        GdkDisplay *pDisplay = Gtk() ? gdk_display_get_default() : NULL;
        // A display need not name a primary monitor, so the first one is tried next and the
        // headless size last.
        GdkMonitor *pMonitor = pDisplay != NULL ? gdk_display_get_primary_monitor(pDisplay) : NULL;
        if (pMonitor == NULL && pDisplay != NULL)
            pMonitor = gdk_display_get_monitor(pDisplay, 0);
        if (pMonitor == NULL)
        {
            HeadlessBackend()->ScreenSize(pnWidth, pnHeight);
            return;
        }
        GdkRectangle rc;
        gdk_monitor_get_geometry(pMonitor, &rc);
        *pnWidth = rc.width;
        *pnHeight = rc.height;
    }

    int RunLoop() override
    {
        if (!Gtk())
            return HeadlessBackend()->RunLoop();
        int nCode = 0;
        // The quit may already have been taken, by Pump for example; entering the loop then would
        // wait for a message that is not coming again.
        if (!GetQuitCode(&nCode))
            gtk_main();
        GetQuitCode(&nCode);
        return nCode;
    }

    void Pump() override
    {
        // Dispatches the message queue too, since its source is attached to the same context that
        // is iterated here.
        if (!Gtk())
        {
            HeadlessBackend()->Pump();
            return;
        }
        // The display answers asynchronously: sync, then handle what came back.
        for (int n = 0; n < 3; ++n)
        {
            // Handling events can send new requests whose answers arrive only after another sync,
            // hence the three rounds.
            gdk_display_sync(gdk_display_get_default());
            // Bounded: an animation (a scroll bar's fade) keeps events coming.
            for (int nEvents = 0; nEvents < 1000 && gtk_events_pending(); ++nEvents)
                gtk_main_iteration_do(FALSE);
        }
    }

    // Returns TRUE only when a folder was chosen; pstrUtf8 is left untouched otherwise. The dialog
    // runs its own loop, so posted messages are handled meanwhile.
    BOOL ChooseFolder(HWND hWndOwner, LPCSTR pszTitle, std::string *pstrUtf8) override
    {
        if (!Gtk())
            return HeadlessBackend()->ChooseFolder(hWndOwner, pszTitle, pstrUtf8);
        PEER *pOwner = PeerOf(UiFindState(hWndOwner));
        GtkWindow *pParent = NULL;
        if (pOwner != NULL)
        {
            // The owner may be a child window, while the dialog needs a toplevel as its parent.
            GtkWidget *pTop = gtk_widget_get_toplevel(pOwner->pOuter);
            pParent = GTK_IS_WINDOW(pTop) ? GTK_WINDOW(pTop) : NULL;
        }
        std::string strTitle =
            Cp932ToUtf8Lossy(pszTitle != NULL ? pszTitle : "", pszTitle != NULL ? strlen(pszTitle) : 0);
        GtkWidget *pDialog =
            gtk_file_chooser_dialog_new(strTitle.c_str(), pParent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                        u8"キャンセル", GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_ACCEPT, NULL);
        // Limits the choice to folders that have a local path, which is what get_filename can
        // return.
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(pDialog), TRUE);
        BOOL bChosen = FALSE;
        if (gtk_dialog_run(GTK_DIALOG(pDialog)) == GTK_RESPONSE_ACCEPT)
        {
            gchar *pszName = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pDialog));
            if (pszName != NULL)
            {
                // Names on disk are UTF-8 here, the chooser's as well.
                *pstrUtf8 = pszName;
                bChosen = TRUE;
                g_free(pszName);
            }
        }
        gtk_widget_destroy(pDialog);
        return bChosen;
    }

private:
    static PangoLayout *MeasuringLayout(HFONT hFont)
    {
        // One context for every measurement: the view measures each line
        // of a list whenever a line arrives.
        static PangoContext *s_pContext = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Each call gives a new layout, which the caller has to unref; only the context is shared.
        PangoLayout *pLayout = pango_layout_new(s_pContext);
        PangoFontDescription *pDesc = FontOf(hFont);
        pango_layout_set_font_description(pLayout, pDesc);
        // The layout keeps its own copy of the description.
        pango_font_description_free(pDesc);
        return pLayout;
    }

    // Builds the toplevel, a GtkFixed in it, and the drawing area for border and caption, but does
    // not show the window. Every handler gets the peer, which DestroyPeer frees only after the
    // widgets.
    static void CreateFrame(PEER *pPeer, CWndState *pState)
    {
        int nWidth = std::max(1, pState->rect.Width());
        int nHeight = std::max(1, pState->rect.Height());
        GtkWidget *pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The layer draws the frame itself, so its geometry is the same with
        // or without a window manager.
        gtk_window_set_decorated(GTK_WINDOW(pWindow), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(pWindow), FALSE);
        gtk_window_set_title(GTK_WINDOW(pWindow), Utf8(pState->strText).c_str());
        gtk_window_set_default_size(GTK_WINDOW(pWindow), nWidth, nHeight);
        gtk_window_move(GTK_WINDOW(pWindow), pState->rect.left, pState->rect.top);
        GtkWidget *pFixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(pWindow), pFixed);
        GtkWidget *pFrameArea = gtk_drawing_area_new();
        gtk_widget_set_size_request(pFrameArea, nWidth, nHeight);
        // A drawing area does not receive mouse events unless they are asked for.
        gtk_widget_add_events(pFrameArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
        // Put in first, at the origin, so the children placed later lie above it.
        gtk_fixed_put(GTK_FIXED(pFixed), pFrameArea, 0, 0);
        g_signal_connect(pFrameArea, "draw", G_CALLBACK(OnFrameDraw), pPeer);
        g_signal_connect(pFrameArea, "button-press-event", G_CALLBACK(OnFramePress), pPeer);
        g_signal_connect(pFrameArea, "button-release-event", G_CALLBACK(OnFrameRelease), pPeer);
        g_signal_connect(pFrameArea, "motion-notify-event", G_CALLBACK(OnFrameMotion), pPeer);
        g_signal_connect(pWindow, "key-press-event", G_CALLBACK(OnFrameKey), pPeer);
        g_signal_connect(pWindow, "delete-event", G_CALLBACK(OnFrameDelete), pPeer);
        g_signal_connect(pWindow, "configure-event", G_CALLBACK(OnFrameConfigure), pPeer);
        g_signal_connect(pWindow, "map-event", G_CALLBACK(OnFrameMap), pPeer);
        gtk_widget_show(pFrameArea);
        gtk_widget_show(pFixed);
        pPeer->pOuter = pWindow;
        pPeer->pContainer = pFixed;
        pPeer->pFrameArea = pFrameArea;
        pPeer->ptChildOrigin = UiClientInWindow(pState).TopLeft();
    }

    // A scroll view gets its scrolled content once it says it scrolls.
    static void MakeForm(PEER *pPeer, CWndState *pState)
    {
        GtkWidget *pLayout = MakeScrolled(pPeer, pState, G_CALLBACK(OnFormDraw));
        // Children created earlier move into the scrolled content.
        for (HWND hChild : pState->listChildren)
        {
            PEER *pChild = PeerOf(UiFindState(hChild));
            if (pChild == NULL || pChild->pOuter == NULL)
                continue;
            // The container may hold the last reference to the child, and removing it would then
            // destroy the widget; the extra reference carries it across.
            g_object_ref(pChild->pOuter);
            gtk_container_remove(GTK_CONTAINER(pPeer->pContainer), pChild->pOuter);
            CWndState *pChildState = UiFindState(hChild);
            // The model's position is used without an origin: the layout covers just the client
            // area, so its (0, 0) is the client's. Put cannot serve here, as pContainer still
            // names the old container.
            gtk_layout_put(GTK_LAYOUT(pLayout), pChild->pOuter, pChildState->rect.left, pChildState->rect.top);
            g_object_unref(pChild->pOuter);
        }
        // Switched after the loop, which needs the old container to remove the children from.
        // Later children go through Put straight into the scrolled content.
        pPeer->pContainer = pLayout;
        pPeer->ptChildOrigin = CPoint(0, 0);
    }
};

} // namespace

// Gives the rest of the layer the same font mapping that the widgets use. The caller frees the
// result with pango_font_description_free.
PangoFontDescription *UiPangoFont(HFONT hFont)
{
    return FontOf(hFont);
}

// Only registers the backend and the message box; GTK itself starts at the first call that needs
// it. TRUE therefore does not mean that a display was found.
BOOL AfxUseGtkBackend()
{
    // Static, because the layer goes on using the pointer after this function returns.
    static CGtkBackend s_backend;
    UiSetBackend(&s_backend);
    SetMessageBoxHook(GtkMessageBox);
    return TRUE;
}
