/*
 * Implements the multi-byte string functions for CP932 text. A trail byte can have the value of an
 * ASCII letter or of a lead byte, so the scans start at the beginning of the text and step by
 * whole characters. The comparison functions share CompareBounded and the case functions share
 * ChangeCase; both leave double-byte characters unfolded.
 */
#include "platform/mbcs.h"

#include <cstring>

namespace
{
unsigned int FoldAscii(unsigned int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// One character as a number (lead byte high) so that characters order as
// their bytes do; *pnLen gets its byte count.
unsigned int CharValue(const unsigned char *p, size_t nLeft, size_t *pnLen)
{
    size_t nLen = Cp932CharLength((const char *)p);
    // A pair cut by the bound counts as its lead byte alone.
    if (nLen > nLeft)
        nLen = nLeft;
    *pnLen = nLen;
    // A single byte also goes in the high half, so 'A' is 0x4100 and the pair 82 A0 is 0x82A0. The
    // first byte then decides the order, and the NUL, as 0, sorts before everything else.
    return nLen == 2 ? ((unsigned int)p[0] << 8) | p[1] : ((unsigned int)p[0] << 8);
}

int CompareBounded(const unsigned char *p1, const unsigned char *p2, size_t nBytes, bool bFold)
{
    while (nBytes > 0)
    {
        size_t nLen1 = 0;
        size_t nLen2 = 0;
        unsigned int c1 = CharValue(p1, nBytes, &nLen1);
        unsigned int c2 = CharValue(p2, nBytes, &nLen2);
        if (bFold)
        {
            // The letter sits in the high half, so it is shifted down, folded and shifted back:
            // 0x6100 becomes 0x4100.
            if (nLen1 == 1)
                c1 = FoldAscii(c1 >> 8) << 8;
            if (nLen2 == 1)
                c2 = FoldAscii(c2 >> 8) << 8;
        }
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        // Equal values with length 0 mean that both texts ended together.
        if (nLen1 == 0)
            return 0;
        p1 += nLen1;
        p2 += nLen2;
        // Equal values imply equal lengths, since the second byte of a pair is never NUL here. One
        // subtraction therefore serves both texts.
        nBytes -= nLen1;
    }
    return 0;
}

unsigned char *ChangeCase(unsigned char *psz, bool bUpper)
{
    // Stepping by character protects trail bytes: in the pair 83 61 the second byte equals 'a' but
    // is not changed.
    for (unsigned char *p = psz; *p != '\0';)
    {
        size_t nLen = Cp932CharLength((const char *)p);
        if (nLen == 1)
        {
            if (bUpper && *p >= 'a' && *p <= 'z')
                *p = (unsigned char)(*p - ('a' - 'A'));
            else if (!bUpper && *p >= 'A' && *p <= 'Z')
                *p = (unsigned char)(*p + ('a' - 'A'));
        }
        p += nLen;
    }
    return psz;
}
} // namespace

// For 'A' followed by the pair 82 A0, nMax 2 gives 1, because the pair would end at 3; nMax 3
// gives 3.
size_t Cp932CutLength(const char *psz, size_t nMax)
{
    size_t n = 0;
    while (psz[n] != '\0')
    {
        size_t nLen = Cp932CharLength(psz + n);
        if (n + nLen > nMax)
            break;
        n += nLen;
    }
    return n;
}

size_t Cp932CharStart(const char *psz, size_t nIndex)
{
    size_t n = 0;
    while (psz[n] != '\0')
    {
        size_t nLen = Cp932CharLength(psz + n);
        if (n + nLen > nIndex)
            return n;
        n += nLen;
    }
    // An index at or past the terminator comes back unchanged.
    return nIndex;
}

int _ismbblead(unsigned int c)
{
    // The cast drops the high bits, so 0x181 would pass as 0x81; the range test rejects it.
    return IsCp932LeadByte((BYTE)c) && c <= 0xFF;
}

// Moves one byte even at the NUL, unlike Cp932Next, so a loop must test for the end before
// stepping.
unsigned char *_mbsinc(const unsigned char *psz)
{
    // The runtime steps over a lead byte even before a NUL; we never do.
    return (unsigned char *)(psz + ((*psz == '\0') ? 1 : Cp932CharLength((const char *)psz)));
}

size_t _mbslen(const unsigned char *psz)
{
    size_t n = 0;
    for (const char *p = (const char *)psz; *p != '\0'; p = Cp932Next(p))
        ++n;
    return n;
}

// A double-byte c is given with its lead byte high, such as 0x82A0. The match is tested before the
// end, so searching for 0 finds the terminator.
unsigned char *_mbschr(const unsigned char *psz, unsigned int c)
{
    for (const char *p = (const char *)psz;; p = Cp932Next(p))
    {
        size_t nLen = Cp932CharLength(p);
        unsigned int cHere = nLen == 2 ? (((unsigned int)(BYTE)p[0] << 8) | (BYTE)p[1]) : (BYTE)p[0];
        if (cHere == c)
            return (unsigned char *)p;
        if (nLen == 0)
            return nullptr;
    }
}

// Scans the whole text and keeps the latest match, because a backward search could mistake a trail
// byte for a character.
unsigned char *_mbsrchr(const unsigned char *psz, unsigned int c)
{
    const char *pFound = nullptr;
    for (const char *p = (const char *)psz;; p = Cp932Next(p))
    {
        size_t nLen = Cp932CharLength(p);
        unsigned int cHere = nLen == 2 ? (((unsigned int)(BYTE)p[0] << 8) | (BYTE)p[1]) : (BYTE)p[0];
        if (cHere == c)
            pFound = p;
        if (nLen == 0)
            return (unsigned char *)pFound;
    }
}

// Matches are tried only at character starts, so a search for 'A' does not hit a trail byte 0x41.
// An empty pszFind matches at the start.
unsigned char *_mbsstr(const unsigned char *psz, const unsigned char *pszFind)
{
    size_t nFind = strlen((const char *)pszFind);
    for (const char *p = (const char *)psz;; p = Cp932Next(p))
    {
        if (strncmp(p, (const char *)pszFind, nFind) == 0)
            return (unsigned char *)p;
        if (*p == '\0')
            return nullptr;
    }
}

int _mbscmp(const unsigned char *psz1, const unsigned char *psz2)
{
    // The largest size_t serves as no bound, so the comparison ends at a difference or at the
    // NULs.
    return CompareBounded(psz1, psz2, (size_t)-1, false);
}

int _mbsicmp(const unsigned char *psz1, const unsigned char *psz2)
{
    return CompareBounded(psz1, psz2, (size_t)-1, true);
}

int _mbsnbcmp(const unsigned char *psz1, const unsigned char *psz2, size_t nBytes)
{
    return CompareBounded(psz1, psz2, nBytes, false);
}

int _mbsnbicmp(const unsigned char *psz1, const unsigned char *psz2, size_t nBytes)
{
    return CompareBounded(psz1, psz2, nBytes, true);
}

// The two buffers must not overlap, as the copy uses memcpy.
unsigned char *_mbsnbcpy(unsigned char *pDest, const unsigned char *pszSrc, size_t nBytes)
{
    size_t n = Cp932CutLength((const char *)pszSrc, nBytes);
    memcpy(pDest, pszSrc, n);
    if (n < nBytes)
        memset(pDest + n, 0, nBytes - n);
    return pDest;
}

unsigned char *_mbsupr(unsigned char *psz)
{
    return ChangeCase(psz, true);
}

unsigned char *_mbslwr(unsigned char *psz)
{
    return ChangeCase(psz, false);
}
