// C runtime functions that behave as the Windows runtime does where the
// system relies on it, and the runtime's bounded string functions.
//
// atoi, strtoul and atof are called by their plain names all over the code,
// and glibc's own differ (atoi wraps instead of saturating, strtoul converts
// to 64 bits). So this header includes the C headers first, to let their
// declarations and inline definitions be read unchanged once, and then
// redirects the plain names with function-like macros to the functions
// below. Include it (platform/strings.h does) before calling them.
#pragma once

#include "platform/types.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

typedef int errno_t;

#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif

// Decimal text to int; out-of-range values give INT_MIN or INT_MAX.
int PlvAtoi(const char *psz);
// strtol's rules, converted to 32 bits: out of range gives ULONG_MAX of a
// 32-bit long (0xFFFFFFFF) and ERANGE; a '-' negates in 32 bits.
unsigned long PlvStrtoul(const char *psz, char **ppEnd, int nBase);
double PlvAtof(const char *psz);

#define atoi(psz) PlvAtoi(psz)
#define strtoul(psz, ppEnd, nBase) PlvStrtoul(psz, ppEnd, nBase)
#define atof(psz) PlvAtof(psz)

// So that std::atoi and the others reach the same functions.
namespace std
{
using ::PlvAtof;
using ::PlvAtoi;
using ::PlvStrtoul;
} // namespace std

long long _strtoi64(const char *psz, char **ppEnd, int nBase);
unsigned long long _strtoui64(const char *psz, char **ppEnd, int nBase);
long long _atoi64(const char *psz);

int _stricmp(const char *psz1, const char *psz2);
int _strnicmp(const char *psz1, const char *psz2, size_t nCount);

// The bounded functions fail as the runtime does once its invalid-parameter
// handler returns: the destination becomes an empty text (when it has room
// for one) and the result is an error code, or -1 for the printing ones.
errno_t strcpy_s(char *pDest, size_t nSize, const char *pszSrc);
// nCount may be _TRUNCATE: copy what fits and return STRUNCATE when cut.
errno_t strncpy_s(char *pDest, size_t nSize, const char *pszSrc, size_t nCount);
errno_t strcat_s(char *pDest, size_t nSize, const char *pszSrc);
int sprintf_s(char *pDest, size_t nSize, const char *pszFormat, ...) __attribute__((format(printf, 3, 4)));
int vsprintf_s(char *pDest, size_t nSize, const char *pszFormat, va_list args);
// Writes at most nCount bytes plus the NUL; with _TRUNCATE a text that does
// not fit is cut and -1 returned.
int _snprintf_s(char *pDest, size_t nSize, size_t nCount, const char *pszFormat, ...)
    __attribute__((format(printf, 4, 5)));
int _vsnprintf_s(char *pDest, size_t nSize, size_t nCount, const char *pszFormat, va_list args);
// Writes at most nCount bytes; no NUL when the text fills them, and -1 when
// it did not fit.
int _snprintf(char *pDest, size_t nCount, const char *pszFormat, ...) __attribute__((format(printf, 3, 4)));
int _vsnprintf(char *pDest, size_t nCount, const char *pszFormat, va_list args);

#ifndef STRUNCATE
#define STRUNCATE 80
#endif

template <size_t N> errno_t strcpy_s(char (&szDest)[N], const char *pszSrc)
{
    return strcpy_s(szDest, N, pszSrc);
}

template <size_t N> errno_t strncpy_s(char (&szDest)[N], const char *pszSrc, size_t nCount)
{
    return strncpy_s(szDest, N, pszSrc, nCount);
}

template <size_t N> errno_t strcat_s(char (&szDest)[N], const char *pszSrc)
{
    return strcat_s(szDest, N, pszSrc);
}

template <size_t N> int vsprintf_s(char (&szDest)[N], const char *pszFormat, va_list args)
{
    return vsprintf_s(szDest, N, pszFormat, args);
}

template <size_t N> int sprintf_s(char (&szDest)[N], const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = vsprintf_s(szDest, N, pszFormat, args);
    va_end(args);
    return n;
}

template <size_t N> int _snprintf_s(char (&szDest)[N], size_t nCount, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = _vsnprintf_s(szDest, N, nCount, pszFormat, args);
    va_end(args);
    return n;
}
