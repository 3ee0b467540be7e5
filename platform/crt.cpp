/*
 * Implements the Windows runtime's number parsing, caseless comparison and bounded text functions
 * on top of glibc. The parsers narrow a 64-bit result to the Windows ranges. The copying functions
 * measure first and then either copy the whole text or leave an empty one, except where truncation
 * was asked for. The variadic printing functions only collect their arguments and pass them to the
 * va_list form, which holds the rules.
 */
#include "platform/crt.h"

#include <cctype>
#include <climits>
#include <strings.h>

// The definitions below call glibc's functions, not the redirections.
#undef atoi
#undef strtoul
#undef atof

int PlvAtoi(const char *psz)
{
    // strtoll sets errno when the digits exceed 64 bits; restoring it hides that from the caller.
    // The value is then already at the 64-bit limit, so the tests below still clamp it.
    int nSaved = errno;
    long long ll = strtoll(psz, nullptr, 10);
    errno = nSaved;
    if (ll > INT_MAX)
        return INT_MAX;
    if (ll < INT_MIN)
        return INT_MIN;
    return (int)ll;
}

unsigned long PlvStrtoul(const char *psz, char **ppEnd, int nBase)
{
    const char *p = psz;
    while (isspace((unsigned char)*p))
        ++p;
    // The sign is taken off here so that the negation can be done in 32 bits at the end.
    bool bNegative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // strtoull would take a second sign or blanks after the sign; the
    // number must follow the one sign directly, so "--1" and "- 1" are none.
    if (*p == '-' || *p == '+' || isspace((unsigned char)*p))
    {
        if (ppEnd != nullptr)
            *ppEnd = (char *)psz;
        return 0;
    }
    char *pEnd = nullptr;
    // Cleared so that the ERANGE test below sees this conversion only; an earlier errno value is
    // lost.
    errno = 0;
    unsigned long long ull = strtoull(p, &pEnd, nBase);
    // No digits: the end pointer goes back to psz, before the blanks and sign, to show that
    // nothing was consumed.
    if (pEnd == p)
    {
        if (ppEnd != nullptr)
            *ppEnd = (char *)psz;
        return 0;
    }
    if (ppEnd != nullptr)
        *ppEnd = pEnd;
    // "4294967296" fits 64 bits and raises no ERANGE in strtoull, hence the second test. The end
    // pointer already stands behind the digits.
    if (errno == ERANGE || ull > 0xFFFFFFFFull)
    {
        errno = ERANGE;
        return 0xFFFFFFFFul;
    }
    // "-1" gives 0u - 1 = 0xFFFFFFFF, which widens to unsigned long without sign extension.
    uint32_t u = (uint32_t)ull;
    return bNegative ? (uint32_t)(0u - u) : u;
}

double PlvAtof(const char *psz)
{
    return strtod(psz, nullptr);
}

long long _strtoi64(const char *psz, char **ppEnd, int nBase)
{
    return strtoll(psz, ppEnd, nBase);
}

unsigned long long _strtoui64(const char *psz, char **ppEnd, int nBase)
{
    return strtoull(psz, ppEnd, nBase);
}

long long _atoi64(const char *psz)
{
    return strtoll(psz, nullptr, 10);
}

int _stricmp(const char *psz1, const char *psz2)
{
    return strcasecmp(psz1, psz2);
}

int _strnicmp(const char *psz1, const char *psz2, size_t nCount)
{
    return strncasecmp(psz1, psz2, nCount);
}

errno_t strcpy_s(char *pDest, size_t nSize, const char *pszSrc)
{
    if (pDest == nullptr || nSize == 0)
        return EINVAL;
    if (pszSrc == nullptr)
    {
        pDest[0] = '\0';
        return EINVAL;
    }
    size_t nLen = strlen(pszSrc);
    // Equality fails too, because the NUL needs a byte: "abcd" does not fit a size of 4.
    if (nLen >= nSize)
    {
        pDest[0] = '\0';
        return ERANGE;
    }
    memcpy(pDest, pszSrc, nLen + 1);
    return 0;
}

errno_t strncpy_s(char *pDest, size_t nSize, const char *pszSrc, size_t nCount)
{
    if (pDest == nullptr || nSize == 0)
        return (pDest == nullptr && nSize == 0 && nCount == 0) ? 0 : EINVAL;
    if (pszSrc == nullptr)
    {
        pDest[0] = '\0';
        return nCount == 0 ? 0 : EINVAL;
    }
    // strnlen keeps the read within the limit, so the source needs no NUL inside its first nCount
    // bytes. For _TRUNCATE, nSize bytes are enough to tell whether the text fits.
    size_t nLen = strnlen(pszSrc, nCount == _TRUNCATE ? nSize : nCount);
    if (nCount == _TRUNCATE && nLen >= nSize)
    {
        // With nSize 4, "abcdef" becomes "abc" and a NUL.
        memcpy(pDest, pszSrc, nSize - 1);
        pDest[nSize - 1] = '\0';
        return STRUNCATE;
    }
    if (nLen >= nSize)
    {
        pDest[0] = '\0';
        return ERANGE;
    }
    memcpy(pDest, pszSrc, nLen);
    pDest[nLen] = '\0';
    return 0;
}

errno_t strcat_s(char *pDest, size_t nSize, const char *pszSrc)
{
    if (pDest == nullptr || nSize == 0)
        return EINVAL;
    // A result of nSize means that no NUL was found, so the destination holds no text to append
    // to.
    size_t nHave = strnlen(pDest, nSize);
    if (pszSrc == nullptr || nHave == nSize)
    {
        pDest[0] = '\0';
        return EINVAL;
    }
    size_t nLen = strlen(pszSrc);
    // On overflow the text already in the destination is given up as well.
    if (nHave + nLen >= nSize)
    {
        pDest[0] = '\0';
        return ERANGE;
    }
    memcpy(pDest + nHave, pszSrc, nLen + 1);
    return 0;
}

int vsprintf_s(char *pDest, size_t nSize, const char *pszFormat, va_list args)
{
    if (pDest == nullptr || nSize == 0 || pszFormat == nullptr)
        return -1;
    int n = vsnprintf(pDest, nSize, pszFormat, args);
    // vsnprintf returns the length the full text needs, so n equal to nSize already means a cut.
    if (n < 0 || (size_t)n >= nSize)
    {
        pDest[0] = '\0';
        return -1;
    }
    return n;
}

int sprintf_s(char *pDest, size_t nSize, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = vsprintf_s(pDest, nSize, pszFormat, args);
    va_end(args);
    return n;
}

int _vsnprintf_s(char *pDest, size_t nSize, size_t nCount, const char *pszFormat, va_list args)
{
    if (pDest == nullptr || nSize == 0 || pszFormat == nullptr)
        return -1;
    bool bTruncate = nCount == _TRUNCATE;
    // nSize 10 with nCount 3 gives room for 4: three bytes and the NUL. nCount + 1 cannot wrap,
    // being at most nSize here.
    size_t nRoom = (bTruncate || nCount >= nSize) ? nSize : nCount + 1;
    int n = vsnprintf(pDest, nRoom, pszFormat, args);
    if (n < 0)
    {
        pDest[0] = '\0';
        return -1;
    }
    if ((size_t)n < nRoom)
        return n;
    // Cut at nCount is the caller's wish; overflowing nSize is an error.
    if (bTruncate || nCount < nSize)
        return -1;
    pDest[0] = '\0';
    return -1;
}

int _snprintf_s(char *pDest, size_t nSize, size_t nCount, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = _vsnprintf_s(pDest, nSize, nCount, pszFormat, args);
    va_end(args);
    return n;
}

int _vsnprintf(char *pDest, size_t nCount, const char *pszFormat, va_list args)
{
    va_list copy;
    // Measuring consumes a va_list, so it works on a copy and args stays fresh for the real print.
    va_copy(copy, args);
    int nNeed = vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (nNeed < 0)
        return -1;
    if ((size_t)nNeed < nCount)
        return vsnprintf(pDest, nCount, pszFormat, args);
    // The text fills or overflows the buffer: its first nCount bytes, no NUL.
    char *pTemp = (char *)malloc((size_t)nNeed + 1);
    // On this failure pDest has not been written to.
    if (pTemp == nullptr)
        return -1;
    // vsnprintf would spend the last byte on a NUL, so the text is built aside and copied. With
    // nCount 3, "abc" fills the buffer and returns 3, while "abcd" leaves "abc" and returns -1.
    vsnprintf(pTemp, (size_t)nNeed + 1, pszFormat, args);
    memcpy(pDest, pTemp, nCount);
    free(pTemp);
    return (size_t)nNeed == nCount ? nNeed : -1;
}

int _snprintf(char *pDest, size_t nCount, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = _vsnprintf(pDest, nCount, pszFormat, args);
    va_end(args);
    return n;
}
