/*
 * Converts typed values to and from text, checks texts before they are converted, and copies
 * values, with a type code choosing the C type behind each untyped pointer. A check runs in two
 * stages: CheckValueString tests the syntax with IsNumberString, then CompareRange converts the
 * text through StringToValue and compares the result with the bounds. The converters accept
 * trailing rubbish, so the syntax stage has to come first. Colour inversion and date layout stand
 * apart from the type codes. The functions share no state.
 */
#include "library/value.h"

#include "platform/crt.h"
#include "platform/kernel.h"
#include "platform/time.h"

#include <cstdio>
#include <cstring>

namespace
{

// Works as a range test because the codes are consecutive, 1 to 10. A code added past
// VALUE_CSTRING needs this bound moved, and CopyValue needs a case for it, since its default
// branch takes what passes here for a CString.
BOOL IsValidType(int nType)
{
    return nType >= VALUE_BYTE && nType <= VALUE_CSTRING;
}

// All or nothing. "abc" has length 3 and needs 4 bytes: a size of 3 is refused, 4 is accepted, and
// 0 refuses even the empty text.
BOOL CopyText(char *pszDest, const char *pszSrc, SIZE_T nDestSize)
{
    SIZE_T nLen = strlen(pszSrc);
    if (nLen >= nDestSize)
        return FALSE;
    memcpy(pszDest, pszSrc, nLen + 1);
    return TRUE;
}

// A tab or line break is not skipped, so it makes the syntax check fail.
const char *SkipBlanks(const char *p)
{
    while (*p == ' ')
        p++;
    return p;
}

// The shared syntax of integers and decimals; bPoint allows one '.'.
BOOL IsNumberString(const CString &strValue, BOOL bMinus, BOOL bPoint)
{
    // " - 12.5 " with both flags set: the blank is skipped, the minus taken, the next blank
    // skipped, three digits and one point counted, and the last blank skipped to reach the end.
    const char *p = SkipBlanks(strValue);
    if (*p == '\0')
        return FALSE;
    if (*p == '+')
        p++;
    else if (*p == '-')
    {
        if (!bMinus)
            return FALSE;
        p++;
    }
    p = SkipBlanks(p);

    int nDigits = 0;
    BOOL bPointSeen = FALSE;
    for (; *p != '\0'; p++)
    {
        if (*p >= '0' && *p <= '9')
            nDigits++;
        else if (bPoint && *p == '.')
        {
            if (bPointSeen)
                return FALSE;
            bPointSeen = TRUE;
        }
        else
            break;
    }
    // The loop stops at the first foreign character, and only blanks may follow it. "12 3" stops
    // at the blank, then finds '3' and is refused.
    if (*SkipBlanks(p) != '\0')
        return FALSE;
    // A sign or a point alone gets this far and fails here; "5." and ".5" pass with one digit.
    return nDigits > 0;
}

// T must be the type that StringToValue writes for nType, since the conversion goes through an
// untyped pointer into a local of type T. The bounds are read as T as well.
template <typename T> int CompareTyped(const CString &strValue, int nType, const void *pMin, const void *pMax)
{
    T value = T();
    StringToValue(&value, strValue, nType);
    if (pMin != NULL && value < *(const T *)pMin)
        return -1;
    if (pMax != NULL && value > *(const T *)pMax)
        return 1;
    return 0;
}

} // namespace

// pValue must point to storage of the code's type; for VALUE_CSTRING that is a constructed
// CString, because it is assigned to. For a valid code only VALUE_PSTR can return FALSE.
BOOL StringToValue(void *pValue, const CString &strValue, int nType, SIZE_T nValueSize)
{
    const char *psz = strValue;
    switch (nType)
    {
    case VALUE_BYTE:
        *(BYTE *)pValue = (BYTE)atoi(psz);
        return TRUE;
    case VALUE_BOOL:
        *(BOOL *)pValue = atoi(psz);
        return TRUE;
    case VALUE_INT:
        *(int *)pValue = atoi(psz);
        return TRUE;
    // strtoul reaches the upper half of the range, such as 3000000000, where atoi would stop at
    // 2147483647. Base 10 keeps a leading zero from meaning octal: "010" gives 10.
    case VALUE_UINT:
        *(unsigned int *)pValue = (unsigned int)strtoul(psz, NULL, 10);
        return TRUE;
    case VALUE_INT64:
        *(LONGLONG *)pValue = _strtoi64(psz, NULL, 10);
        return TRUE;
    case VALUE_UINT64:
        *(ULONGLONG *)pValue = _strtoui64(psz, NULL, 10);
        return TRUE;
    case VALUE_FLOAT:
        *(float *)pValue = (float)atof(psz);
        return TRUE;
    case VALUE_DOUBLE:
        *(double *)pValue = atof(psz);
        return TRUE;
    case VALUE_PSTR:
        return CopyText((char *)pValue, psz, nValueSize);
    case VALUE_CSTRING:
        *(CString *)pValue = strValue;
        return TRUE;
    }
    return FALSE;
}

BOOL ValueToString(CString *pstrValue, const void *pValue, int nType)
{
    switch (nType)
    {
    case VALUE_BYTE:
        pstrValue->Format("%c", *(const BYTE *)pValue);
        return TRUE;
    case VALUE_BOOL:
        pstrValue->Format("%d", *(const BOOL *)pValue);
        return TRUE;
    case VALUE_INT:
        pstrValue->Format("%d", *(const int *)pValue);
        return TRUE;
    case VALUE_UINT:
        pstrValue->Format("%u", *(const unsigned int *)pValue);
        return TRUE;
    // The cast makes the argument match %lld even where LONGLONG is a different 64-bit type.
    case VALUE_INT64:
        pstrValue->Format("%lld", (long long)*(const LONGLONG *)pValue);
        return TRUE;
    case VALUE_UINT64:
        pstrValue->Format("%llu", (unsigned long long)*(const ULONGLONG *)pValue);
        return TRUE;
    // %f writes six decimals: 1.5 becomes "1.500000".
    case VALUE_FLOAT:
        pstrValue->Format("%f", (double)*(const float *)pValue);
        return TRUE;
    case VALUE_DOUBLE:
        pstrValue->Format("%lf", *(const double *)pValue);
        return TRUE;
    case VALUE_PSTR:
        *pstrValue = (const char *)pValue;
        return TRUE;
    case VALUE_CSTRING:
        *pstrValue = *(const CString *)pValue;
        return TRUE;
    }
    return FALSE;
}

BOOL ValueToStringFormat(CString *pstrValue, LPCSTR pszFormat, const void *pValue, int nType)
{
    if (pszFormat == NULL)
        return ValueToString(pstrValue, pValue, nType);
    switch (nType)
    {
    // Passed as a number, so with "%d" the byte 65 gives "65", while ValueToString gives "A".
    case VALUE_BYTE:
        pstrValue->Format(pszFormat, (int)*(const BYTE *)pValue);
        return TRUE;
    // The three 32-bit codes share one read, and the pattern decides the sign: with all bits set,
    // "%u" prints 4294967295 and "%d" prints -1.
    case VALUE_BOOL:
    case VALUE_INT:
    case VALUE_UINT:
        pstrValue->Format(pszFormat, *(const int *)pValue);
        return TRUE;
    // The pattern needs a 64-bit length modifier, as in "%lld" or "%llu"; a plain "%d" does not
    // match the argument.
    case VALUE_INT64:
    case VALUE_UINT64:
        pstrValue->Format(pszFormat, *(const LONGLONG *)pValue);
        return TRUE;
    case VALUE_FLOAT:
        pstrValue->Format(pszFormat, (double)*(const float *)pValue);
        return TRUE;
    case VALUE_DOUBLE:
        pstrValue->Format(pszFormat, *(const double *)pValue);
        return TRUE;
    case VALUE_PSTR:
    case VALUE_CSTRING:
        return ValueToString(pstrValue, pValue, nType);
    }
    return FALSE;
}

BOOL IsIntegerString(const CString &strValue, BOOL bMinus)
{
    return IsNumberString(strValue, bMinus, FALSE);
}

BOOL IsDecimalString(const CString &strValue, BOOL bMinus)
{
    return IsNumberString(strValue, bMinus, TRUE);
}

BOOL CheckValueString(const CString &strValue, int nType, const void *pMin, const void *pMax)
{
    BOOL bSyntax = FALSE;
    switch (nType)
    {
    // A minus is refused before the conversion, because strtoul would turn "-1" into 4294967295
    // and a range check could not tell it from a real value.
    case VALUE_BYTE:
    case VALUE_BOOL:
    case VALUE_UINT:
    case VALUE_UINT64:
        bSyntax = IsIntegerString(strValue, FALSE);
        break;
    case VALUE_INT:
    case VALUE_INT64:
        bSyntax = IsIntegerString(strValue, TRUE);
        break;
    case VALUE_FLOAT:
    case VALUE_DOUBLE:
        bSyntax = IsDecimalString(strValue, TRUE);
        break;
    case VALUE_PSTR:
    case VALUE_CSTRING:
        bSyntax = TRUE;
        break;
    }
    // The order matters: atoi would read "12a" as 12 and let it pass the range. An invalid code
    // leaves bSyntax FALSE, so the -999 of CompareRange is not reached from here.
    return bSyntax && CompareRange(strValue, nType, pMin, pMax) == 0;
}

int CompareRange(const CString &strValue, int nType, const void *pMin, const void *pMax)
{
    switch (nType)
    {
    case VALUE_BYTE:
        return CompareTyped<BYTE>(strValue, nType, pMin, pMax);
    case VALUE_BOOL:
    case VALUE_INT:
        return CompareTyped<int>(strValue, nType, pMin, pMax);
    case VALUE_UINT:
        return CompareTyped<unsigned int>(strValue, nType, pMin, pMax);
    case VALUE_INT64:
        return CompareTyped<LONGLONG>(strValue, nType, pMin, pMax);
    case VALUE_UINT64:
        return CompareTyped<ULONGLONG>(strValue, nType, pMin, pMax);
    case VALUE_FLOAT:
        return CompareTyped<float>(strValue, nType, pMin, pMax);
    case VALUE_DOUBLE:
        return CompareTyped<double>(strValue, nType, pMin, pMax);
    // The bounds limit the length, not the content. A two-byte character counts as 2.
    case VALUE_PSTR:
    case VALUE_CSTRING:
    {
        int nLength = strValue.GetLength();
        if (pMin != NULL && nLength < *(const int *)pMin)
            return -1;
        if (pMax != NULL && nLength > *(const int *)pMax)
            return 1;
        return 0;
    }
    }
    return -999;
}

BOOL CopyValue(void *pDest, const void *pSrc, int nType, SIZE_T nDestSize)
{
    // Equal pointers are refused before memcpy, which must not get overlapping areas.
    if (pDest == NULL || pSrc == NULL || pDest == pSrc || !IsValidType(nType))
        return FALSE;
    switch (nType)
    {
    case VALUE_BYTE:
        memcpy(pDest, pSrc, 1);
        return TRUE;
    case VALUE_BOOL:
    case VALUE_INT:
    case VALUE_UINT:
    case VALUE_FLOAT:
        memcpy(pDest, pSrc, 4);
        return TRUE;
    case VALUE_INT64:
    case VALUE_UINT64:
    case VALUE_DOUBLE:
        memcpy(pDest, pSrc, 8);
        return TRUE;
    case VALUE_PSTR:
        return CopyText((char *)pDest, (const char *)pSrc, nDestSize);
    // Only VALUE_CSTRING arrives here, as IsValidType has stopped other codes. A CString is an
    // object, so it is assigned, not copied as bytes; both pointers must refer to constructed
    // ones.
    default:
        *(CString *)pDest = *(const CString *)pSrc;
        return TRUE;
    }
}

// RGB(0, 128, 255) becomes RGB(255, 127, 0). Inverting twice restores the three colours.
COLORREF InvertColor(COLORREF cr)
{
    return RGB(255 - GetRValue(cr), 255 - GetGValue(cr), 255 - GetBValue(cr));
}

BOOL FormatDateTimeString(char *pszBuffer, int nSize, const char *pszSource, char chDateSep, char chTimeSep,
                          bool bSeparated)
{
    if (pszBuffer == NULL || nSize <= 0)
        return FALSE;
    // Each later FALSE thus leaves an empty text. The source must not share this buffer, or it
    // would be emptied before it is read.
    pszBuffer[0] = '\0';

    // 14 digits; room for any WORD fields, so the layout is never cut.
    char szLocal[32];
    const char *s = pszSource;
    int nEffective = nSize;
    if (s != NULL)
    {
        size_t nLen = strlen(s);
        // A 14-digit source in a 32-byte buffer gives 15, the layout without separators; in a
        // 9-byte buffer the size stays 9 and only the date is written.
        if (nLen + 1 < (size_t)nSize)
            nEffective = (int)nLen + 1;
    }
    else
    {
        SYSTEMTIME st;
        GetLocalTime(&st);
        // Zero padding keeps the fields at fixed offsets: 5 March 2024, 07:08:09 becomes
        // "20240305070809", with the month at 4, the day at 6 and the hour at 8.
        snprintf(szLocal, sizeof(szLocal), "%4d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond);
        s = szLocal;
    }

    // Every layout fills its effective size exactly (the last leaves room),
    // so each offset read lies inside the source.
    char D = chDateSep, T = chTimeSep;
    size_t n = (size_t)nEffective;
    // In each layout %2.2s takes exactly two characters from its offset, though the source has no
    // NUL between fields.
    if (nEffective == 7)
        snprintf(pszBuffer, n, "%2.2s%2.2s%2.2s", s, s + 2, s + 4);
    else if (nEffective == 9)
        snprintf(pszBuffer, n, "%4.4s%2.2s%2.2s", s, s + 4, s + 6);
    else if (nEffective == 11)
        snprintf(pszBuffer, n, "%2.2s%c%2.2s%c%2.2s", s, D, s + 2, D, s + 4);
    else if (nEffective == 13 && !bSeparated)
        snprintf(pszBuffer, n, "%2.2s%2.2s%2.2s%2.2s%2.2s%2.2s", s, s + 2, s + 4, s + 6, s + 8, s + 10);
    else if (nEffective == 13)
    {
        // 16 bytes of text: only a buffer of 17 or more holds it whole.
        if (nSize < 17)
            return FALSE;
        // Bounded by nSize, not n: n is 13 here and would cut the text after 12 characters.
        snprintf(pszBuffer, (size_t)nSize, "%2.2s%2.2s%c%2.2s%c%2.2s %2.2s%c%2.2s", s, s + 2, D, s + 4, D, s + 6, s + 8,
                 T, s + 10);
    }
    else if (nEffective == 15)
        snprintf(pszBuffer, n, "%4.4s%2.2s%2.2s%2.2s%2.2s%2.2s", s, s + 4, s + 6, s + 8, s + 10, s + 12);
    else if (nEffective == 16)
        snprintf(pszBuffer, n, "%4.4s%2.2s%2.2s %2.2s%2.2s%2.2s", s, s + 4, s + 6, s + 8, s + 10, s + 12);
    else if (nEffective >= 20)
        snprintf(pszBuffer, n, "%4.4s%c%2.2s%c%2.2s %2.2s%c%2.2s%c%2.2s", s, D, s + 4, D, s + 6, s + 8, T, s + 10, T,
                 s + 12);
    else
        return FALSE;
    return TRUE;
}
