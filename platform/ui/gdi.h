// Brushes, fonts and device contexts of the window layer.
//
// What app code may rely on:
// - A brush or font handle is an id in a table of the layer; ids are never
//   reused, so a deleted handle simply stops naming anything (a paint that is
//   handed one falls back to the system colours). DeleteObject frees it.
// - CDC is a model of a device context: the colours and mode set on it during
//   WM_CTLCOLOR are what the control is painted with, and GetTextExtent /
//   GetTextMetrics measure in the selected font (fixed metrics headless:
//   6 pixels per single-byte and 12 per double-byte character, rows 12 high);
//   the layer keeps what it measured, per font description and text.
// - Point sizes convert at 96 DPI; "ＭＳ ゴシック" and "MS Gothic" are drawn
//   in IPAGothic.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"
#include "platform/ui/geometry.h"

struct HGDIOBJ__;
typedef HGDIOBJ__ *HGDIOBJ;
struct HBRUSH__;
typedef HBRUSH__ *HBRUSH;
struct HFONT__;
typedef HFONT__ *HFONT;
struct HDC__;
typedef HDC__ *HDC;

#define LF_FACESIZE 32
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define TRANSPARENT 1
#define OPAQUE 2
#define CLR_INVALID 0xFFFFFFFFu

struct LOGFONT
{
    LONG lfHeight; // negative: character height in pixels
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
typedef LOGFONT LOGFONTA;
typedef LOGFONT *LPLOGFONT;

struct TEXTMETRIC
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};
typedef TEXTMETRIC *LPTEXTMETRIC;

HBRUSH CreateSolidBrush(COLORREF cr);
HFONT CreateFontIndirect(const LOGFONT *pLogFont);
BOOL DeleteObject(HGDIOBJ hObject);
// The colour of a live brush; FALSE for a dead or foreign handle.
BOOL GetBrushColor(HBRUSH hBrush, COLORREF *pcr);
// The description of a live font; FALSE for a dead or foreign handle.
BOOL GetFontDescription(HFONT hFont, LOGFONT *pLogFont);

class CGdiObject
{
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject &) = delete;
    CGdiObject &operator=(const CGdiObject &) = delete;
    virtual ~CGdiObject();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const
    {
        return m_hObject;
    }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();

    HGDIOBJ m_hObject = NULL;
};

class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF cr);
    BOOL CreateSolidBrush(COLORREF cr);
    operator HBRUSH() const
    {
        return reinterpret_cast<HBRUSH>(m_hObject);
    }
    // A wrapper that lives as long as the process; it never owns the handle.
    static CBrush *FromHandle(HBRUSH hBrush);
};

class CDC;

class CFont : public CGdiObject
{
public:
    // nPointSize in tenths of a point; pDC is ignored (96 DPI).
    BOOL CreatePointFont(int nPointSize, LPCSTR pszFaceName, CDC *pDC = NULL);
    BOOL CreateFontIndirect(const LOGFONT *pLogFont);
    int GetLogFont(LOGFONT *pLogFont);
    operator HFONT() const
    {
        return reinterpret_cast<HFONT>(m_hObject);
    }
    // A wrapper that lives as long as the process; it never owns the handle.
    static CFont *FromHandle(HFONT hFont);
};

// A device context of the model. GUI thread only.
class CDC
{
public:
    CDC();
    virtual ~CDC() = default;
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    HDC GetSafeHdc() const
    {
        return m_hDC;
    }
    static CDC *FromHandle(HDC hDC);

    COLORREF SetTextColor(COLORREF cr);
    COLORREF GetTextColor() const
    {
        return m_crText;
    }
    COLORREF SetBkColor(COLORREF cr);
    COLORREF GetBkColor() const
    {
        return m_crBk;
    }
    int SetBkMode(int nMode);
    int GetBkMode() const
    {
        return m_nBkMode;
    }
    // Returns the font selected before.
    CFont *SelectObject(CFont *pFont);
    HFONT SelectFont(HFONT hFont);
    HFONT GetCurrentFont() const
    {
        return m_hFont;
    }
    CSize GetTextExtent(LPCSTR psz, int nCount) const;
    CSize GetTextExtent(const CString &str) const;
    BOOL GetTextMetrics(LPTEXTMETRIC pMetrics) const;

    HDC m_hDC;

private:
    COLORREF m_crText;
    COLORREF m_crBk;
    int m_nBkMode;
    HFONT m_hFont = NULL;
};
