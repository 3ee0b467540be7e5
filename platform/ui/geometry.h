// Points, sizes and rectangles in pixels, with the framework's small helper
// classes. A rectangle's right and bottom edges are exclusive.
#pragma once

#include "platform/types.h"

struct POINT
{
    LONG x;
    LONG y;
};
typedef POINT *LPPOINT;

struct SIZE
{
    LONG cx;
    LONG cy;
};
typedef SIZE *LPSIZE;

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT *LPRECT;
typedef const RECT *LPCRECT;

// Both halves are cut to 16 bits first, so a negative x cannot spill into y: (-1, 5) packs to
// 0x0005FFFF.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h) << 16)))
// The cast through short brings the sign back: 0xFFFF reads as -1, not 65535. Coordinates must fit
// -32768 to 32767.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Rounds half away from zero, as the Win32 helper does; -1 for a zero divisor.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

class CPoint : public POINT
{
public:
    CPoint()
    {
        x = 0;
        y = 0;
    }
    CPoint(int nX, int nY)
    {
        x = nX;
        y = nY;
    }
    CPoint(POINT pt)
    {
        x = pt.x;
        y = pt.y;
    }
    // Explicit, so that a plain integer never turns into a point unnoticed.
    explicit CPoint(LPARAM lParam)
    {
        x = GET_X_LPARAM(lParam);
        y = GET_Y_LPARAM(lParam);
    }
    bool operator==(const CPoint &pt) const
    {
        return x == pt.x && y == pt.y;
    }
};

class CSize : public SIZE
{
public:
    CSize()
    {
        cx = 0;
        cy = 0;
    }
    CSize(int nX, int nY)
    {
        cx = nX;
        cy = nY;
    }
    CSize(SIZE size)
    {
        cx = size.cx;
        cy = size.cy;
    }
    bool operator==(const CSize &size) const
    {
        return cx == size.cx && cy == size.cy;
    }
};

class CRect : public RECT
{
public:
    CRect()
    {
        SetRectEmpty();
    }
    CRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT &rc)
    {
        left = rc.left;
        top = rc.top;
        right = rc.right;
        bottom = rc.bottom;
    }
    // Point (10, 20) with size (30, 40) gives right 40 and bottom 60, the first column and row
    // outside.
    CRect(POINT pt, SIZE size)
    {
        left = pt.x;
        top = pt.y;
        right = pt.x + size.cx;
        bottom = pt.y + size.cy;
    }
    // No + 1, because the right edge is exclusive; negative when the edges are swapped.
    int Width() const
    {
        return right - left;
    }
    int Height() const
    {
        return bottom - top;
    }
    CSize Size() const
    {
        return CSize(Width(), Height());
    }
    CPoint TopLeft() const
    {
        return CPoint(left, top);
    }
    // Swapped edges count as empty too, not only zero width or height.
    BOOL IsRectEmpty() const
    {
        return right <= left || bottom <= top;
    }
    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty()
    {
        left = top = right = bottom = 0;
    }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // A point on the right or bottom edge is outside, so two rectangles that share an edge never
    // both contain it.
    BOOL PtInRect(POINT pt) const
    {
        return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
    }
    // Points at this object's own edges, so a callee that writes through it changes the rectangle.
    operator LPRECT()
    {
        return this;
    }
    operator LPCRECT() const
    {
        return this;
    }
    // Compares edges, so two empty rectangles at different places differ.
    bool operator==(const RECT &rc) const
    {
        return left == rc.left && top == rc.top && right == rc.right && bottom == rc.bottom;
    }
};
