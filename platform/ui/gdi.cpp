/*
 * Keeps brushes and fonts as plain descriptions in one process-wide table, keyed by handle
 * numbers; nothing here draws. The free functions add, look up and erase entries under the table's
 * mutex, and the CGdiObject classes own a handle and delete it when destroyed. FromHandle gives
 * out wrappers that the table itself keeps. A CDC only stores colours, mode and a font handle, and
 * passes measuring to the text extent cache together with the current backend.
 */
#include "platform/ui/gdi.h"

#include "platform/ui/backend.h"
#include "platform/ui/metrics.h"
#include "platform/ui/textextentcache.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace
{

enum GDI_KIND
{
    GDI_BRUSH,
    GDI_FONT,
};

// nKind decides which member counts: cr for a brush, lf for a font. The other stays zero.
struct GDI_ENTRY
{
    GDI_KIND nKind;
    COLORREF cr;
    LOGFONT lf;
    BOOL bStock; // the system colours' brushes: DeleteObject leaves them
};

// Handles are never reused, so a brush deleted while a view still returns it
// paints with the system colour instead of a stranger's.
struct GDI_TABLE
{
    // Guards the maps and uNext. It is not recursive, so code holding it must not call Add, Find
    // or DeleteObject.
    std::mutex mtx;
    std::unordered_map<uintptr_t, GDI_ENTRY> mapObjects;
    // Starts above zero and grows by 4 (0x20000, 0x20004), so NULL is not a handle from this
    // table.
    uintptr_t uNext = 0x20000;
    // The wrapper maps must stay declared after mtx and mapObjects. Members are destroyed in
    // reverse order, and a wrapper's destructor calls DeleteObject, which still needs both.
    std::unordered_map<uintptr_t, std::unique_ptr<CBrush>> mapBrushWrappers;
    std::unordered_map<uintptr_t, std::unique_ptr<CFont>> mapFontWrappers;
};

GDI_TABLE &Table()
{
    static GDI_TABLE s_table;
    return s_table;
}

HGDIOBJ Add(const GDI_ENTRY &entry)
{
    GDI_TABLE &t = Table();
    std::lock_guard<std::mutex> lock(t.mtx);
    uintptr_t u = t.uNext;
    t.uNext += 4;
    t.mapObjects[u] = entry;
    return reinterpret_cast<HGDIOBJ>(u);
}

// Copies the entry out under the lock, so the caller holds nothing that a later DeleteObject could
// free. A handle of the other kind fails like an unknown one.
BOOL Find(HGDIOBJ h, GDI_KIND nKind, GDI_ENTRY *pEntry)
{
    GDI_TABLE &t = Table();
    std::lock_guard<std::mutex> lock(t.mtx);
    auto it = t.mapObjects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.mapObjects.end() || it->second.nKind != nKind)
        return FALSE;
    *pEntry = it->second;
    return TRUE;
}

} // namespace

HBRUSH CreateSolidBrush(COLORREF cr)
{
    GDI_ENTRY entry{};
    entry.nKind = GDI_BRUSH;
    // Keeps the three colour bytes and drops the top one: 0xFF123456 is stored as 0x00123456.
    entry.cr = cr & 0x00FFFFFFu;
    return reinterpret_cast<HBRUSH>(Add(entry));
}

HFONT CreateFontIndirect(const LOGFONT *pLogFont)
{
    if (pLogFont == NULL)
        return NULL;
    GDI_ENTRY entry{};
    entry.nKind = GDI_FONT;
    entry.lf = *pLogFont;
    // Terminates a face name that fills the whole array.
    entry.lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return reinterpret_cast<HFONT>(Add(entry));
}

HBRUSH UiCreateStockBrush(COLORREF cr)
{
    GDI_ENTRY entry{};
    entry.nKind = GDI_BRUSH;
    entry.cr = cr & 0x00FFFFFFu;
    entry.bStock = TRUE;
    return reinterpret_cast<HBRUSH>(Add(entry));
}

// A second delete of the same handle returns FALSE, as its entry is gone. A wrapper made by
// FromHandle is left in place, so pointers to it stay valid.
BOOL DeleteObject(HGDIOBJ hObject)
{
    GDI_TABLE &t = Table();
    std::lock_guard<std::mutex> lock(t.mtx);
    auto it = t.mapObjects.find(reinterpret_cast<uintptr_t>(hObject));
    if (it == t.mapObjects.end() || it->second.bStock)
        return FALSE;
    t.mapObjects.erase(it);
    return TRUE;
}

BOOL GetBrushColor(HBRUSH hBrush, COLORREF *pcr)
{
    GDI_ENTRY entry;
    if (!Find(reinterpret_cast<HGDIOBJ>(hBrush), GDI_BRUSH, &entry))
        return FALSE;
    if (pcr != NULL)
        *pcr = entry.cr;
    return TRUE;
}

BOOL GetFontDescription(HFONT hFont, LOGFONT *pLogFont)
{
    GDI_ENTRY entry;
    if (!Find(reinterpret_cast<HGDIOBJ>(hFont), GDI_FONT, &entry))
        return FALSE;
    if (pLogFont != NULL)
        *pLogFont = entry.lf;
    return TRUE;
}

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == NULL)
        return FALSE;
    // The member is cleared first, so this object is empty and can be used again even when the
    // table refuses the delete, as it does for a stock brush.
    HGDIOBJ h = m_hObject;
    m_hObject = NULL;
    return ::DeleteObject(h);
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // Attaching over a held handle would lose it without deleting it; call Detach or DeleteObject
    // first.
    if (m_hObject != NULL || hObject == NULL)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = NULL;
    return h;
}

CBrush::CBrush(COLORREF cr)
{
    CreateSolidBrush(cr);
}

BOOL CBrush::CreateSolidBrush(COLORREF cr)
{
    if (m_hObject != NULL)
        return FALSE;
    m_hObject = reinterpret_cast<HGDIOBJ>(::CreateSolidBrush(cr));
    return m_hObject != NULL;
}

// The same handle gives the same pointer each time. The handle is not looked up in mapObjects, so
// a wrapper does not prove that the brush exists.
CBrush *CBrush::FromHandle(HBRUSH hBrush)
{
    if (hBrush == NULL)
        return NULL;
    GDI_TABLE &t = Table();
    std::lock_guard<std::mutex> lock(t.mtx);
    std::unique_ptr<CBrush> &p = t.mapBrushWrappers[reinterpret_cast<uintptr_t>(hBrush)];
    if (p == nullptr)
    {
        p = std::make_unique<CBrush>();
        p->m_hObject = reinterpret_cast<HGDIOBJ>(hBrush);
    }
    return p.get();
}

BOOL CFont::CreatePointFont(int nPointSize, LPCSTR pszFaceName, CDC *pDC)
{
    UNREFERENCED_PARAMETER(pDC);
    LOGFONT lf{};
    // Tenths of a point at 96 DPI, as a character height in pixels.
    lf.lfHeight = -MulDiv(nPointSize, 96, 720);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // lf starts zeroed and the last byte is not written, so a longer name is cut but still
    // terminated.
    if (pszFaceName != NULL)
        strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    // This is the member function, which returns FALSE when the object already holds a font.
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT *pLogFont)
{
    if (m_hObject != NULL)
        return FALSE;
    m_hObject = reinterpret_cast<HGDIOBJ>(::CreateFontIndirect(pLogFont));
    return m_hObject != NULL;
}

int CFont::GetLogFont(LOGFONT *pLogFont)
{
    return GetFontDescription(static_cast<HFONT>(*this), pLogFont) ? static_cast<int>(sizeof(LOGFONT)) : 0;
}

CFont *CFont::FromHandle(HFONT hFont)
{
    if (hFont == NULL)
        return NULL;
    GDI_TABLE &t = Table();
    std::lock_guard<std::mutex> lock(t.mtx);
    std::unique_ptr<CFont> &p = t.mapFontWrappers[reinterpret_cast<uintptr_t>(hFont)];
    if (p == nullptr)
    {
        p = std::make_unique<CFont>();
        p->m_hObject = reinterpret_cast<HGDIOBJ>(hFont);
    }
    return p.get();
}

// The handle is the object's own address, which lets FromHandle be a plain cast. It is valid only
// while this CDC lives.
CDC::CDC()
    : m_hDC(reinterpret_cast<HDC>(this)), m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_crBk(GetSysColor(COLOR_WINDOW)),
      m_nBkMode(OPAQUE)
{
}

CDC *CDC::FromHandle(HDC hDC)
{
    return reinterpret_cast<CDC *>(hDC);
}

COLORREF CDC::SetTextColor(COLORREF cr)
{
    COLORREF crOld = m_crText;
    m_crText = cr;
    return crOld;
}

COLORREF CDC::SetBkColor(COLORREF cr)
{
    COLORREF crOld = m_crBk;
    m_crBk = cr;
    return crOld;
}

int CDC::SetBkMode(int nMode)
{
    int nOld = m_nBkMode;
    // Another mode is ignored, yet the current one is still returned.
    if (nMode == TRANSPARENT || nMode == OPAQUE)
        m_nBkMode = nMode;
    return nOld;
}

CFont *CDC::SelectObject(CFont *pFont)
{
    // Only the handle is stored, so the caller keeps ownership of the font. The result is NULL
    // when no font was selected before.
    HFONT hOld = SelectFont(pFont != NULL ? static_cast<HFONT>(*pFont) : NULL);
    return CFont::FromHandle(hOld);
}

HFONT CDC::SelectFont(HFONT hFont)
{
    HFONT hOld = m_hFont;
    m_hFont = hFont;
    return hOld;
}

CSize CDC::GetTextExtent(LPCSTR psz, int nCount) const
{
    CTextExtentCache &cache = CTextExtentCache::Instance();
    // Empty text has no width but keeps the height measured for the selected font. A negative
    // count also lands here; it does not mean "up to the terminator".
    if (psz == NULL || nCount <= 0)
        return CSize(0, cache.TextExtent(UiBackend(), m_hFont, "", 0).cy);
    return cache.TextExtent(UiBackend(), m_hFont, psz, nCount);
}

CSize CDC::GetTextExtent(const CString &str) const
{
    return GetTextExtent(str.GetString(), str.GetLength());
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC pMetrics) const
{
    if (pMetrics == NULL)
        return FALSE;
    CTextExtentCache::Instance().TextMetrics(UiBackend(), m_hFont, pMetrics);
    return TRUE;
}
