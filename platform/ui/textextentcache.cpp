/*
 * Answers text sizes and font metrics from memory and asks the backend only on a miss. Keys start
 * with the backend's pointer and go on with the font's description, so equal fonts under different
 * handles share a result while two backends do not.
 */
#include "platform/ui/textextentcache.h"

#include "platform/ui/backend.h"

#include <cstring>

CTextExtentCache &CTextExtentCache::Instance()
{
    static CTextExtentCache s_cache;
    return s_cache;
}

CSize CTextExtentCache::TextExtent(CUiBackend *pBackend, HFONT hFont, LPCSTR psz, int nCount)
{
    std::string strKey = FontKey(pBackend, hFont);
    // The text is counted, not terminated; a negative nCount would turn into a huge size_t.
    strKey.append(psz, static_cast<size_t>(nCount));
    if (const CSize *pSize = m_extents.Find(strKey))
        return *pSize;
    return m_extents.Add(std::move(strKey), pBackend->TextExtent(hFont, psz, nCount));
}

void CTextExtentCache::TextMetrics(CUiBackend *pBackend, HFONT hFont, TEXTMETRIC *pMetrics)
{
    std::string strKey = FontKey(pBackend, hFont);
    auto it = m_mapMetrics.find(strKey);
    if (it != m_mapMetrics.end())
    {
        *pMetrics = it->second;
        return;
    }
    pBackend->TextMetrics(hFont, pMetrics);
    // A full map is emptied as a whole, so the fonts still in use are measured again once.
    if (m_mapMetrics.size() >= METRICS_SIZE)
        m_mapMetrics.clear();
    m_mapMetrics.emplace(std::move(strKey), *pMetrics);
}

std::string UiFontKey(HFONT hFont)
{
    LOGFONT lf;
    if (!GetFontDescription(hFont, &lf))
        return std::string(1, 'N');
    // Bytes after the face name's end may differ between two descriptions
    // of one font.
    size_t nFace = strnlen(lf.lfFaceName, LF_FACESIZE);
    memset(lf.lfFaceName + nFace, 0, LF_FACESIZE - nFace);
    // 'F' is followed by a fixed number of bytes and 'N' by none, so text appended by a caller
    // cannot make two fonts' keys collide.
    std::string strKey(1, 'F');
    strKey.append(reinterpret_cast<const char *>(&lf), sizeof(lf));
    return strKey;
}

std::string CTextExtentCache::FontKey(CUiBackend *pBackend, HFONT hFont)
{
    std::string strKey(reinterpret_cast<const char *>(&pBackend), sizeof(pBackend));
    strKey += UiFontKey(hFont);
    return strKey;
}
