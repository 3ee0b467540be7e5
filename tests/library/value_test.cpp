/*
 * Tests the conversion, checking, comparing and copying of values that are passed as untyped
 * pointers with a type number. Since the compiler cannot check the pointer against the type, the
 * tests concentrate on how many bytes are read or written and on the destination after a refusal.
 * Most are tables of texts and expected results run through one loop. The last ones cover colour
 * inversion and the date layouts, where the buffer size helps to choose the format.
 */
#include "library/value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{

// Takes the length from the CString instead of stopping at the first NUL, so a stray zero byte
// would show up in the comparison. EXPECT is used because ASSERT cannot be used in a function that
// returns a value.
std::string Text(int nType, const void *pValue)
{
    CString str;
    EXPECT_TRUE(ValueToString(&str, pValue, nType));
    return std::string((const char *)str, str.GetLength());
}

} // namespace

// The runtime's Windows behaviour: atoi saturates where glibc wraps, strtoul
// is 32-bit where glibc's is 64-bit, and BYTE keeps the low 8 bits.
TEST(ValueTest, StringToValueConvertsAsTheWindowsRuntime)
{
    static const struct
    {
        const char *pszText;
        int nInt;
        unsigned int uUInt;
        int nByte;
    } s_aCases[] = {
        {"300", 300, 300u, 44},
        {" 3306", 3306, 3306u, 0xEA},
        {"-1", -1, 4294967295u, 255},
        {"12abc", 12, 12u, 12},
        {"abc", 0, 0u, 0},
        {"", 0, 0u, 0},
        {"2147483648", INT_MAX, 2147483648u, 255},
        {"99999999999", INT_MAX, 4294967295u, 255},
        {"-99999999999", INT_MIN, 4294967295u, 0},
        {"4294967296", INT_MAX, 4294967295u, 255},
    };
    for (const auto &c : s_aCases)
    {
        // The start value 7 is not an expected result in any row, so a conversion that writes
        // nothing is caught.
        int nInt = 7;
        unsigned int uUInt = 7;
        BYTE byValue = 7;
        BOOL bValue = 7;
        EXPECT_TRUE(StringToValue(&nInt, c.pszText, VALUE_INT));
        EXPECT_TRUE(StringToValue(&uUInt, c.pszText, VALUE_UINT));
        // The byte is the low 8 bits of the converted integer: 300 is 0x12C and leaves 0x2C, which
        // is 44.
        EXPECT_TRUE(StringToValue(&byValue, c.pszText, VALUE_BYTE));
        EXPECT_TRUE(StringToValue(&bValue, c.pszText, VALUE_BOOL));
        EXPECT_EQ(nInt, c.nInt) << c.pszText;
        EXPECT_EQ(uUInt, c.uUInt) << c.pszText;
        // A BOOL keeps the whole number and is not reduced to 0 or 1.
        EXPECT_EQ(bValue, c.nInt) << c.pszText;
        // The integer is saturated before it is cut to a byte: 2147483648 becomes INT_MAX and
        // gives 255, and INT_MIN gives 0.
        if (c.nInt == INT_MAX || c.nInt == INT_MIN)
            EXPECT_EQ(byValue, (BYTE)c.nInt) << c.pszText;
        else
            EXPECT_EQ(byValue, c.nByte) << c.pszText;
    }
}

// Numbers are read as far as they go, so "1.5x" gives 1.5, while text keeps its surrounding
// spaces. An unknown type number is refused without writing to the destination.
TEST(ValueTest, StringToValueWidthsAndDecimals)
{
    LONGLONG llValue = 0;
    ULONGLONG ullValue = 0;
    float fValue = 0;
    double dValue = 0;
    CString strValue;
    // These two values need the full 64 bits and would be changed by any step through a 32-bit
    // type.
    EXPECT_TRUE(StringToValue(&llValue, "-9223372036854775807", VALUE_INT64));
    EXPECT_EQ(llValue, -9223372036854775807LL);
    EXPECT_TRUE(StringToValue(&ullValue, "18446744073709551615", VALUE_UINT64));
    EXPECT_EQ(ullValue, 18446744073709551615ULL);
    EXPECT_TRUE(StringToValue(&fValue, "1.5x", VALUE_FLOAT));
    EXPECT_EQ(fValue, 1.5f);
    EXPECT_TRUE(StringToValue(&dValue, " -2.25", VALUE_DOUBLE));
    EXPECT_EQ(dValue, -2.25);
    EXPECT_TRUE(StringToValue(&strValue, " 日本 ", VALUE_CSTRING));
    EXPECT_STREQ(strValue, " 日本 ");

    int nUntouched = 5;
    EXPECT_FALSE(StringToValue(&nUntouched, "1", 0));
    EXPECT_FALSE(StringToValue(&nUntouched, "1", 11));
    EXPECT_EQ(nUntouched, 5);
}

// A text buffer is written only when the text and its NUL fit.
TEST(ValueTest, StringToValueNeverWritesPastATextBuffer)
{
    char szBuffer[8];
    memset(szBuffer, 'x', sizeof(szBuffer));
    // Seven characters and the NUL fill the buffer exactly. One more character needs 9 bytes and
    // is refused before anything is written.
    EXPECT_TRUE(StringToValue(szBuffer, "1234567", VALUE_PSTR, 8));
    EXPECT_STREQ(szBuffer, "1234567");

    memset(szBuffer, 'x', sizeof(szBuffer));
    EXPECT_FALSE(StringToValue(szBuffer, "12345678", VALUE_PSTR, 8));
    // Without a size even the empty text is refused, since its NUL needs a byte too.
    EXPECT_FALSE(StringToValue(szBuffer, "", VALUE_PSTR));
    // All 8 bytes are compared by count, because the filled buffer holds no NUL.
    EXPECT_EQ(std::string(szBuffer, 8), "xxxxxxxx");
}

TEST(ValueTest, ValueToStringTexts)
{
    BYTE byValue = 65;
    BOOL bValue = -3;
    int nValue = INT_MIN;
    unsigned int uValue = 0xFFFFFFFFu;
    LONGLONG llValue = -1;
    ULONGLONG ullValue = 18446744073709551615ULL;
    float fValue = 1.5f;
    double dValue = 0.1234567;
    const char szText[] = "テキスト";
    CString strValue = "abc";
    // A BYTE is turned into the character with that code, not into its digits: 65 is "A".
    EXPECT_EQ(Text(VALUE_BYTE, &byValue), "A");
    EXPECT_EQ(Text(VALUE_BOOL, &bValue), "-3");
    EXPECT_EQ(Text(VALUE_INT, &nValue), "-2147483648");
    EXPECT_EQ(Text(VALUE_UINT, &uValue), "4294967295");
    EXPECT_EQ(Text(VALUE_INT64, &llValue), "-1");
    EXPECT_EQ(Text(VALUE_UINT64, &ullValue), "18446744073709551615");
    EXPECT_EQ(Text(VALUE_FLOAT, &fValue), "1.500000");
    // Decimals are rounded to six places, so the seventh digit of 0.1234567 turns the 6 into a 7.
    EXPECT_EQ(Text(VALUE_DOUBLE, &dValue), "0.123457");
    EXPECT_EQ(Text(VALUE_PSTR, szText), "テキスト");
    EXPECT_EQ(Text(VALUE_CSTRING, &strValue), "abc");

    // A refused type must not clear the text that was there before.
    CString strOut = "kept";
    EXPECT_FALSE(ValueToString(&strOut, &nValue, 11));
    EXPECT_STREQ(strOut, "kept");
}

TEST(ValueTest, ValueToStringFormatPassesTheTypeWidth)
{
    BYTE byValue = 200;
    unsigned int uValue = 4000000000u;
    ULONGLONG ullValue = 1ULL << 40;
    float fValue = 2.5f;
    CString strValue = "text";
    CString strOut;
    // With a format the byte is passed as a number, so 200 gives its digits rather than a
    // character.
    EXPECT_TRUE(ValueToStringFormat(&strOut, "%03d", &byValue, VALUE_BYTE));
    EXPECT_STREQ(strOut, "200");
    EXPECT_TRUE(ValueToStringFormat(&strOut, "%u", &uValue, VALUE_UINT));
    EXPECT_STREQ(strOut, "4000000000");
    // 1 << 40 is 16 to the power of 10, a 1 with ten zeros in hexadecimal. A value cut to 32 bits
    // would print 0.
    EXPECT_TRUE(ValueToStringFormat(&strOut, "%llx", &ullValue, VALUE_UINT64));
    EXPECT_STREQ(strOut, "10000000000");
    EXPECT_TRUE(ValueToStringFormat(&strOut, "%.1f", &fValue, VALUE_FLOAT));
    EXPECT_STREQ(strOut, "2.5");
    // The format is not applied to a CString: the brackets do not appear.
    EXPECT_TRUE(ValueToStringFormat(&strOut, "[%s]", &strValue, VALUE_CSTRING));
    EXPECT_STREQ(strOut, "text");
    // Without a format the result is that of ValueToString, here the single character 200, which
    // is 0xC8.
    EXPECT_TRUE(ValueToStringFormat(&strOut, NULL, &byValue, VALUE_BYTE));
    EXPECT_STREQ(strOut, "\xC8");
}

TEST(ValueTest, IntegerAndDecimalSyntax)
{
    // Spaces are allowed around the number and between sign and digits, but not between digits,
    // and a tab is not a space here. A plus sign is accepted even where a minus is not. A decimal
    // needs a digit on at least one side of its point, so ".5" and "5." pass and "." does not.
    static const struct
    {
        const char *pszText;
        BOOL bIntNoMinus, bIntMinus, bDecMinus;
    } s_aCases[] = {
        {"  12  ", TRUE, TRUE, TRUE},   {" - 12", FALSE, TRUE, TRUE},   {"-12", FALSE, TRUE, TRUE},
        {"+12", TRUE, TRUE, TRUE},      {"12 34", FALSE, FALSE, FALSE}, {"+", FALSE, FALSE, FALSE},
        {"", FALSE, FALSE, FALSE},      {"   ", FALSE, FALSE, FALSE},   {"0x10", FALSE, FALSE, FALSE},
        {"12\t", FALSE, FALSE, FALSE},  {"１２", FALSE, FALSE, FALSE},  {".5", FALSE, FALSE, TRUE},
        {"5.", FALSE, FALSE, TRUE},     {"-1.25", FALSE, FALSE, TRUE},  {".", FALSE, FALSE, FALSE},
        {"1.2.3", FALSE, FALSE, FALSE}, {"1e5", FALSE, FALSE, FALSE},
    };
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(IsIntegerString(c.pszText, FALSE), c.bIntNoMinus) << c.pszText;
        EXPECT_EQ(IsIntegerString(c.pszText, TRUE), c.bIntMinus) << c.pszText;
        EXPECT_EQ(IsDecimalString(c.pszText, TRUE), c.bDecMinus) << c.pszText;
    }
    // The flag forbids the minus for decimals in the same way as for integers.
    EXPECT_FALSE(IsDecimalString("-1.5", FALSE));
}

// The result is -1 below the minimum, 1 above the maximum, 0 inside and -999 for an unknown type.
// A null bound leaves that side open, and both bounds belong to the range.
TEST(ValueTest, CompareRangeReadsBoundsWithTheTypeWidth)
{
    int nMin = 1, nMax = 2;
    // For the text types the bounds are int and limit the length: "abc" has 3 bytes and exceeds 2.
    EXPECT_EQ(CompareRange("abc", VALUE_CSTRING, &nMin, &nMax), 1);
    EXPECT_EQ(CompareRange("", VALUE_PSTR, &nMin, &nMax), -1);
    EXPECT_EQ(CompareRange("日", VALUE_CSTRING, &nMin, &nMax), 0); // two bytes
    EXPECT_EQ(CompareRange("5", 11, NULL, NULL), -999);
    EXPECT_EQ(CompareRange("5", 0, NULL, NULL), -999);
    for (int nType = VALUE_BYTE; nType <= VALUE_CSTRING; nType++)
        EXPECT_EQ(CompareRange("123", nType, NULL, NULL), 0) << nType;

    // The minimum is tested first, even when it lies above the maximum.
    int nHigh = 10, nLow = 0;
    // 5 is below 10 and also above 0, and the answer -1 shows which bound was tested first. 10
    // passes the minimum and then fails the maximum.
    EXPECT_EQ(CompareRange("5", VALUE_INT, &nHigh, &nLow), -1);
    EXPECT_EQ(CompareRange("10", VALUE_INT, &nHigh, &nLow), 1);

    // The bound is 2147483648. Read as a signed int it would be negative, as would 3000000000, so
    // this row fixes the unsigned reading.
    unsigned int uMin = 0x80000000u;
    EXPECT_EQ(CompareRange("3000000000", VALUE_UINT, &uMin, NULL), 0);
    BYTE byMax = 10;
    EXPECT_EQ(CompareRange("266", VALUE_BYTE, NULL, &byMax), 0); // 266 is the byte 10
    double dMin = 0.5, dMax = 1.5;
    EXPECT_EQ(CompareRange("1.5", VALUE_DOUBLE, &dMin, &dMax), 0);
    EXPECT_EQ(CompareRange("1.51", VALUE_DOUBLE, &dMin, &dMax), 1);
    // Below the 32-bit range, and the tested value is smaller by just one, so both sides must be
    // read with all 64 bits.
    LONGLONG llMin = -5000000000LL;
    EXPECT_EQ(CompareRange("-5000000001", VALUE_INT64, &llMin, NULL), -1);
}

// The text has to pass the syntax of its type before the range counts. A minus is refused for BOOL
// and UINT but accepted for INT and DOUBLE, and text types have no syntax to fail.
TEST(ValueTest, CheckValueStringNeedsSyntaxAndRange)
{
    int nMin = -10, nMax = 10;
    EXPECT_FALSE(CheckValueString("-5", VALUE_BOOL, NULL, NULL));
    EXPECT_FALSE(CheckValueString("-5", VALUE_UINT, NULL, NULL));
    EXPECT_TRUE(CheckValueString("-5", VALUE_INT, &nMin, &nMax));
    EXPECT_FALSE(CheckValueString("11", VALUE_INT, &nMin, &nMax));
    EXPECT_FALSE(CheckValueString("1.5", VALUE_INT, NULL, NULL));
    EXPECT_TRUE(CheckValueString("-1.5", VALUE_DOUBLE, NULL, NULL));
    EXPECT_TRUE(CheckValueString("any text", VALUE_CSTRING, NULL, NULL));
    EXPECT_FALSE(CheckValueString("1", 11, NULL, NULL));
}

TEST(ValueTest, CopyValueCopiesTheTypeWidthOnly)
{
    // One byte longer than the widest type, so that even an 8-byte copy has a byte behind it to
    // check.
    unsigned char abyDest[9];
    const unsigned char abySrc[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    static const struct
    {
        int nType;
        int nBytes;
    } s_aCases[] = {{VALUE_BYTE, 1},  {VALUE_BOOL, 4},  {VALUE_INT, 4},    {VALUE_UINT, 4},
                    {VALUE_FLOAT, 4}, {VALUE_INT64, 8}, {VALUE_UINT64, 8}, {VALUE_DOUBLE, 8}};
    for (const auto &c : s_aCases)
    {
        // Cleared for each row, since bytes left by a wider copy would look like an overrun. No
        // source byte is 0, so a byte too many cannot go unnoticed.
        memset(abyDest, 0, sizeof(abyDest));
        EXPECT_TRUE(CopyValue(abyDest, abySrc, c.nType)) << c.nType;
        EXPECT_EQ(memcmp(abyDest, abySrc, c.nBytes), 0) << c.nType;
        EXPECT_EQ(abyDest[c.nBytes], 0) << c.nType;
    }

    CString strSrc = "abc", strDest;
    EXPECT_TRUE(CopyValue(&strDest, &strSrc, VALUE_CSTRING));
    EXPECT_STREQ(strDest, "abc");

    char szDest[4] = "xyz";
    // "ab" and its NUL take 3 of the 4 bytes. "abcd" would need 5, so it is refused and the
    // earlier text stays complete.
    EXPECT_TRUE(CopyValue(szDest, "ab", VALUE_PSTR, sizeof(szDest)));
    EXPECT_STREQ(szDest, "ab");
    EXPECT_FALSE(CopyValue(szDest, "abcd", VALUE_PSTR, sizeof(szDest)));
    EXPECT_STREQ(szDest, "ab");

    int n = 1;
    // Copying a value onto itself is refused like a null pointer, so FALSE does not always mean
    // that the destination lacks the value.
    EXPECT_FALSE(CopyValue(&n, &n, VALUE_INT));
    EXPECT_FALSE(CopyValue(NULL, &n, VALUE_INT));
    EXPECT_FALSE(CopyValue(&n, NULL, VALUE_INT));
    EXPECT_FALSE(CopyValue(abyDest, abySrc, 11));
}

TEST(ValueTest, InvertColorClearsTheTopByte)
{
    // Each channel becomes 255 minus itself: 0 gives 255, 128 gives 127 and 255 gives 0.
    EXPECT_EQ(InvertColor(RGB(0, 128, 255)), RGB(255, 127, 0));
    EXPECT_EQ(InvertColor(0xFF000000u | RGB(1, 2, 3)), RGB(254, 253, 252));
}

TEST(ValueTest, FormatDateTimeStringLayoutsOfAGivenSource)
{
    // The layout follows the smaller of the buffer size and the source length plus one. 14 digits
    // in a buffer of 40 count as 15 and are copied unchanged, while 5 digits count as 6, which has
    // no layout. bSeparated matters for 12 digits: the separators bring the text to 16 characters,
    // so the buffer then needs 17 bytes.
    static const struct
    {
        const char *pszSource;
        int nSize;
        bool bSeparated;
        BOOL bResult;
        const char *pszText;
    } s_aCases[] = {
        {"20231205143012", 7, false, TRUE, "202312"},
        {"20231205143012", 9, false, TRUE, "20231205"},
        {"20231205143012", 11, false, TRUE, "20/23/12"},
        {"20231205143012", 13, false, TRUE, "202312051430"},
        {"20231205143012", 15, false, TRUE, "20231205143012"},
        {"202312051430120", 16, false, TRUE, "20231205 143012"},
        {"20231205143012", 40, false, TRUE, "20231205143012"}, // the source's length picks the layout
        {"2023120514301200000", 20, false, TRUE, "2023/12/05 14:30:12"},
        {"202312051430", 17, true, TRUE, "2023/12/05 14:30"},
        {"202312051430", 13, true, FALSE, ""}, // 16 bytes of text need 17
        {"202312051430", 30, false, TRUE, "202312051430"},
        {"202312", 30, false, TRUE, "202312"},
        {"20231205143012", 8, false, FALSE, ""},
        {"20231205143012", 12, false, FALSE, ""},
        {"20231205143012", 14, false, FALSE, ""},
        {"2023120514301200", 17, false, FALSE, ""},
        {"20231", 30, false, FALSE, ""},
    };
    for (const auto &c : s_aCases)
    {
        char szBuffer[64];
        // Filled so that a refusal has to write the empty text itself to pass the comparison
        // below.
        memset(szBuffer, 'x', sizeof(szBuffer));
        EXPECT_EQ(FormatDateTimeString(szBuffer, c.nSize, c.pszSource, '/', ':', c.bSeparated), c.bResult)
            << c.pszSource << " " << c.nSize;
        EXPECT_STREQ(szBuffer, c.pszText) << c.pszSource << " " << c.nSize;
    }
    EXPECT_FALSE(FormatDateTimeString(NULL, 20, NULL, '/', ':', false));
    char szUntouched[2] = "x";
    // With a size of 0 there is no room even for the NUL, so this refusal leaves the buffer as it
    // is.
    EXPECT_FALSE(FormatDateTimeString(szUntouched, 0, NULL, '/', ':', false));
    EXPECT_STREQ(szUntouched, "x");
}

// Without a source the current local time is used and the buffer size alone picks the layout. The
// text is one shorter than the buffer, except that 11 gives 8 characters. Sizes without a layout
// are refused and leave an empty text.
TEST(ValueTest, FormatDateTimeStringOfTheLocalTimeFollowsTheBufferSize)
{
    static const struct
    {
        int nSize;
        BOOL bResult;
        size_t nLength;
    } s_aCases[] = {{20, TRUE, 19}, {16, TRUE, 15}, {15, TRUE, 14}, {13, TRUE, 12}, {11, TRUE, 8},
                    {9, TRUE, 8},   {7, TRUE, 6},   {12, FALSE, 0}, {19, FALSE, 0}, {6, FALSE, 0}};
    for (const auto &c : s_aCases)
    {
        char szBuffer[32];
        EXPECT_EQ(FormatDateTimeString(szBuffer, c.nSize, NULL, '/', ':', false), c.bResult) << c.nSize;
        // Only the length is compared, because the time itself differs from run to run.
        EXPECT_EQ(strlen(szBuffer), c.nLength) << c.nSize;
    }
    char szStamp[20];
    ASSERT_TRUE(FormatDateTimeString(szStamp, sizeof(szStamp), NULL, '/', ':', false));
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
    ASSERT_EQ(sscanf(szStamp, "%4d/%2d/%2d %2d:%2d:%2d", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond), 6);
    EXPECT_GE(nYear, 2000);
    EXPECT_EQ(szStamp[4], '/');
    // Checked separately because the space in the scan format also matches when there is no space
    // at all.
    EXPECT_EQ(szStamp[10], ' ');
    EXPECT_EQ(szStamp[13], ':');
    // The separated short layout never fits the local time's buffer.
    char szShort[13];
    EXPECT_FALSE(FormatDateTimeString(szShort, sizeof(szShort), NULL, '/', ':', true));
    EXPECT_STREQ(szShort, "");
}
