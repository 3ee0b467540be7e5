// Pango layouts of texts drawn before, by font description and text: a list
// draws every row it shows again whenever a line arrives, and laying a row
// out costs more than drawing it. A kept layout is laid out again only when
// the cairo context it is drawn on has other font options or another
// transformation than the one it was laid out for, so it draws as a new one
// would. (Pango's own update marks the layout changed at every call.)
// GUI thread only, as every draw.
#pragma once

#include "platform/cstring.h"
#include "platform/ui/gdi.h"
#include "platform/ui/generationcache.h"

#include <pango/pangocairo.h>

#include <string>

// The Pango description of a font as the GTK backend draws it.
PangoFontDescription *UiPangoFont(HFONT hFont);

class CLayoutCache
{
public:
    // The layouts of one generation; at most twice as many are held.
    static const size_t GENERATION_SIZE = 128;

    CLayoutCache() : m_layouts(GENERATION_SIZE, &Release)
    {
    }

    static CLayoutCache &Instance();

    // The text (CP932) laid out in the font for cr. The cache owns it; it
    // stays valid until the next call.
    PangoLayout *Layout(cairo_t *cr, HFONT hFont, const CString &str);

private:
    // A layout and what it was laid out for: the target's font options
    // merged with the context's, and the linear part of the transformation.
    struct LAID_OUT
    {
        PangoLayout *pLayout;
        cairo_font_options_t *pOptions;
        double adMatrix[4];
    };

    static void Fit(cairo_t *cr, LAID_OUT &laid);
    static void Release(LAID_OUT &laid);

    CGenerationCache<LAID_OUT> m_layouts;
};
