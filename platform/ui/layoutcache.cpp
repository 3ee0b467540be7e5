/*
 * Looks up a Pango layout by font key followed by text, and creates one on a miss. Both paths end
 * in Fit, which compares the drawing context with the one recorded in the entry and updates the
 * layout only on a difference. Each entry owns its layout and its recorded font options, and
 * Release gives up both.
 */
#include "platform/ui/layoutcache.h"

#include "platform/codepage.h"
#include "platform/ui/textextentcache.h"

#include <cstring>

CLayoutCache &CLayoutCache::Instance()
{
    static CLayoutCache s_cache;
    return s_cache;
}

PangoLayout *CLayoutCache::Layout(cairo_t *cr, HFONT hFont, const CString &str)
{
    std::string strKey = UiFontKey(hFont);
    strKey.append(str.GetString(), static_cast<size_t>(str.GetLength()));
    if (LAID_OUT *pLaid = m_layouts.Find(strKey))
    {
        Fit(cr, *pLaid);
        return pLaid->pLayout;
    }
    LAID_OUT laid{};
    // The zeroed entry has NULL pOptions, so the first Fit cannot match and must update the
    // layout.
    laid.pLayout = pango_cairo_create_layout(cr);
    PangoFontDescription *pDesc = UiPangoFont(hFont);
    pango_layout_set_font_description(laid.pLayout, pDesc);
    pango_font_description_free(pDesc);
    std::string strUtf8 = Cp932ToUtf8Lossy(str.GetString(), static_cast<size_t>(str.GetLength()));
    pango_layout_set_text(laid.pLayout, strUtf8.c_str(), static_cast<int>(strUtf8.size()));
    // Fit works on the entry in the cache, not on the local copy: the recorded options must be
    // stored where Release finds them. Both hold the same pLayout pointer.
    Fit(cr, m_layouts.Add(std::move(strKey), laid));
    return laid.pLayout;
}

void CLayoutCache::Fit(cairo_t *cr, LAID_OUT &laid)
{
    // What Pango's update compares: the target's options with the
    // context's merged over them, and the matrix without its offsets.
    cairo_font_options_t *pOptions = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cr), pOptions);
    cairo_font_options_t *pSet = cairo_font_options_create();
    cairo_get_font_options(cr, pSet);
    cairo_font_options_merge(pOptions, pSet);
    cairo_font_options_destroy(pSet);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const double adMatrix[4] = {matrix.xx, matrix.yx, matrix.xy, matrix.yy};
    // memcmp compares bits, so 0.0 and -0.0 count as different; that costs one more update, not a
    // wrong layout.
    if (laid.pOptions != NULL && cairo_font_options_equal(pOptions, laid.pOptions) &&
        memcmp(adMatrix, laid.adMatrix, sizeof(adMatrix)) == 0)
    {
        cairo_font_options_destroy(pOptions);
        return;
    }
    pango_cairo_update_layout(cr, laid.pLayout);
    if (laid.pOptions != NULL)
        cairo_font_options_destroy(laid.pOptions);
    // The entry takes over pOptions here; on the early return above it was destroyed instead.
    laid.pOptions = pOptions;
    memcpy(laid.adMatrix, adMatrix, sizeof(adMatrix));
}

void CLayoutCache::Release(LAID_OUT &laid)
{
    g_object_unref(laid.pLayout);
    if (laid.pOptions != NULL)
        cairo_font_options_destroy(laid.pOptions);
}
