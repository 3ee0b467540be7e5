// Text extents and font metrics measured before, so that measuring the same
// text in the same font again costs a lookup instead of a layout: the view
// measures every line of a list whenever one line arrives, and Pango takes
// tens of microseconds a line.
//
// An entry is keyed by the backend that measured it, the description of the
// font (not its handle: a deleted handle measures in the default font) and,
// for an extent, the text's bytes. GUI thread only, like the device contexts
// that ask it.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/generationcache.h"

#include <string>
#include <unordered_map>

class CUiBackend;

// The key of a font's description for the layer's caches: equal for two
// handles of one description, and one value for every handle that names no
// live font (those measure and draw in the default font).
std::string UiFontKey(HFONT hFont);

class CTextExtentCache
{
public:
    // The entries of one generation; at most twice as many are held.
    static const size_t GENERATION_SIZE = 1024;

    CTextExtentCache() : m_extents(GENERATION_SIZE)
    {
    }
    static CTextExtentCache &Instance();

    // The extent of the text in the font as the backend measures it, from
    // the cache when it was measured before.
    CSize TextExtent(CUiBackend *pBackend, HFONT hFont, LPCSTR psz, int nCount);
    // The font's metrics as the backend gives them, likewise.
    void TextMetrics(CUiBackend *pBackend, HFONT hFont, TEXTMETRIC *pMetrics);

private:
    // The most fonts whose metrics are kept; all are dropped when it is reached.
    static const size_t METRICS_SIZE = 64;

    static std::string FontKey(CUiBackend *pBackend, HFONT hFont);

    CGenerationCache<CSize> m_extents;
    std::unordered_map<std::string, TEXTMETRIC> m_mapMetrics;
};
