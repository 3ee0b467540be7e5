// Value type codes: a value travels as an untyped pointer beside one of these
// codes, and these functions move it to and from text. Texts are CP932;
// lengths are bytes. Conversions from text are the Windows runtime's (atoi
// saturates, strtoul is 32-bit) and never report a conversion error.
#pragma once

#include "platform/strings.h"
#include "platform/types.h"

#define VALUE_BYTE 1     // unsigned 8-bit; read as a decimal number, written as one character
#define VALUE_BOOL 2     // BOOL
#define VALUE_INT 3      // int
#define VALUE_UINT 4     // unsigned 32-bit
#define VALUE_INT64 5    // signed 64-bit
#define VALUE_UINT64 6   // unsigned 64-bit
#define VALUE_FLOAT 7    // float
#define VALUE_DOUBLE 8   // double
#define VALUE_PSTR 9     // NUL-terminated char buffer of a size the caller passes along
#define VALUE_CSTRING 10 // CString

// Converts the text into the value. FALSE for an invalid code, nothing
// written. VALUE_PSTR copies only when the text and its NUL fit nValueSize
// bytes (0, the default, fits nothing): a text that does not fit gives FALSE
// and leaves the buffer untouched. nValueSize is not used by other codes.
BOOL StringToValue(void *pValue, const CString &strValue, int nType, SIZE_T nValueSize = 0);

// The value's text ("%c", "%d", "%u", "%lld", "%llu", "%f", "%lf", a copy).
// FALSE for an invalid code, the output unchanged.
BOOL ValueToString(CString *pstrValue, const void *pValue, int nType);

// As ValueToString with a printf pattern that consumes one value: codes 1 to
// 4 as int, 5 and 6 as 64-bit, 7 and 8 as double; 9 and 10 ignore the
// pattern. A NULL pattern is ValueToString.
BOOL ValueToStringFormat(CString *pstrValue, LPCSTR pszFormat, const void *pValue, int nType);

// TRUE when the text has the syntax of the type (unsigned integer for codes 1,
// 2, 4, 6; signed for 3, 5; decimal for 7, 8; none for 9, 10) and
// CompareRange gives 0.
BOOL CheckValueString(const CString &strValue, int nType, const void *pMin, const void *pMax);

// Blanks (0x20 only) around the number and between sign and digits are
// allowed; at least one digit is needed.
BOOL IsIntegerString(const CString &strValue, BOOL bMinus);

// As IsIntegerString, with one '.' anywhere among the digits.
BOOL IsDecimalString(const CString &strValue, BOOL bMinus);

// -1 below the minimum, 1 above the maximum, 0 inside (bounds inclusive, NULL
// bounds unchecked, the minimum tested first), -999 for an invalid code.
// Bounds have the type's width; codes 9 and 10 compare the text's byte length
// against int bounds.
int CompareRange(const CString &strValue, int nType, const void *pMin, const void *pMax);

// Copies a value of the type. FALSE for a NULL or identical pointer or an
// invalid code. VALUE_PSTR copies only when the text and its NUL fit
// nDestSize bytes, as in StringToValue.
BOOL CopyValue(void *pDest, const void *pSrc, int nType, SIZE_T nDestSize = 0);

// Each of red, green and blue replaced by 255 minus itself; top byte 0.
COLORREF InvertColor(COLORREF cr);

// Lays out the source digits 'YYYYMMDDhhmmss' (or the local time when pszSource
// is NULL) by the effective size: the buffer size, or with a source the
// smaller of that and the source's length + 1. 7: YYYYMM, 9: YYYYMMDD,
// 11: YY/YY/MM, 13: YYYYMMDDhhmm (bSeparated: YYYY/MM/DD hh:mm, needs a 17-byte
// buffer), 15: YYYYMMDDhhmmss, 16: YYYYMMDD hhmmss, 20+: YYYY/MM/DD hh:mm:ss.
// Any other size gives FALSE and an empty text (nothing for a NULL buffer).
BOOL FormatDateTimeString(char *pszBuffer, int nSize, const char *pszSource, char chDateSep, char chTimeSep,
                          bool bSeparated);
