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
    strKey.append(psz, static_cast<size_t>(nCount));
    CSize size;
    if (Lookup(strKey, &size))
        return size;
    size = pBackend->TextExtent(hFont, psz, nCount);
    Add(std::move(strKey), size);
    return size;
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

BOOL CTextExtentCache::Lookup(const std::string &strKey, CSize *pSize)
{
    auto it = m_mapNew.find(strKey);
    if (it != m_mapNew.end())
    {
        *pSize = it->second;
        return TRUE;
    }
    auto itOld = m_mapOld.find(strKey);
    if (itOld == m_mapOld.end())
        return FALSE;
    *pSize = itOld->second;
    std::string strMoved = std::move(m_mapOld.extract(itOld).key());
    Add(std::move(strMoved), *pSize);
    return TRUE;
}

void CTextExtentCache::Add(std::string &&strKey, CSize size)
{
    if (m_mapNew.size() >= GENERATION_SIZE)
    {
        m_mapOld.swap(m_mapNew);
        m_mapNew.clear();
    }
    m_mapNew.emplace(std::move(strKey), size);
}
