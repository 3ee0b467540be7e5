// The one CP932 character helper of the system, and the multi-byte string
// functions of the C runtime built on it.
//
// A lead byte is 0x81-0x9F or 0xE0-0xFC, by the fixed code-page ranges and
// never by the runtime's locale. A lead byte and the byte after it are one
// character whatever that second byte is, except that a lead byte which is
// the last byte of its text stands alone: no step pairs it with the
// terminating NUL or with a byte past the end of a counted text.
#pragma once

#include "platform/types.h"

#include <cstddef>

inline BOOL IsCp932LeadByte(BYTE by)
{
    return (by >= 0x81 && by <= 0x9F) || (by >= 0xE0 && by <= 0xFC);
}

// Bytes of the character at psz in a NUL-terminated text: 0 at the NUL,
// 2 for a lead byte followed by a byte other than NUL, else 1.
inline size_t Cp932CharLength(const char *psz)
{
    if (*psz == '\0')
        return 0;
    return (IsCp932LeadByte((BYTE)*psz) && psz[1] != '\0') ? 2 : 1;
}

// Bytes of the character at p in a counted text with nLeft bytes from p on
// (nLeft > 0); a NUL inside a counted text is an ordinary byte.
inline size_t Cp932CharLengthN(const char *p, size_t nLeft)
{
    return (nLeft >= 2 && IsCp932LeadByte((BYTE)*p)) ? 2 : 1;
}

// The character after the one at psz; psz itself at the NUL.
inline const char *Cp932Next(const char *psz)
{
    return psz + Cp932CharLength(psz);
}

// The largest byte count <= nMax of the text's head that ends on a character
// boundary. Scans from the start: trail bytes overlap the lead range, so a
// boundary cannot be found by looking backwards.
size_t Cp932CutLength(const char *psz, size_t nMax);

// Byte index of the character that holds byte nIndex of the text (the start
// of the pair when nIndex is a trail byte).
size_t Cp932CharStart(const char *psz, size_t nIndex);

// The runtime's multi-byte functions over CP932. Case is folded for the
// single-byte letters A-Z only; the bytes of a double-byte character never
// change and never match a single-byte character.
int _ismbblead(unsigned int c);
unsigned char *_mbsinc(const unsigned char *psz);
size_t _mbslen(const unsigned char *psz);
unsigned char *_mbschr(const unsigned char *psz, unsigned int c);
unsigned char *_mbsrchr(const unsigned char *psz, unsigned int c);
unsigned char *_mbsstr(const unsigned char *psz, const unsigned char *pszFind);
int _mbscmp(const unsigned char *psz1, const unsigned char *psz2);
int _mbsicmp(const unsigned char *psz1, const unsigned char *psz2);
// Compare at most nBytes bytes; a double-byte character cut by the bound is
// compared by its lead byte only.
int _mbsnbcmp(const unsigned char *psz1, const unsigned char *psz2, size_t nBytes);
int _mbsnbicmp(const unsigned char *psz1, const unsigned char *psz2, size_t nBytes);
// Copies at most nBytes bytes and pads with NULs like strncpy (no terminator
// when the source fills the bound). A double-byte character that would be cut
// by the bound is not copied: its lead byte becomes NUL.
unsigned char *_mbsnbcpy(unsigned char *pDest, const unsigned char *pszSrc, size_t nBytes);
unsigned char *_mbsupr(unsigned char *psz);
unsigned char *_mbslwr(unsigned char *psz);
