/*
 * Checks that the C runtime functions give the Microsoft results: saturating number conversions, a
 * 32-bit strtoul, and bounded copies and prints that report failure by return value. The buffers
 * are sized to the byte, so that each bounded call lands just inside or just outside its limit.
 */
#include "platform/crt.h"

#include <gtest/gtest.h>

#include <climits>

TEST(CrtTest, AtoiSaturates)
{
    static const struct
    {
        const char *psz;
        int n;
    } s_aCases[] = {
        {"123", 123},
        {" -45x", -45},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483649", INT_MIN},
        {"", 0},
        {"abc", 0},
    };
    for (const auto &c : s_aCases)
        EXPECT_EQ(c.n, atoi(c.psz)) << c.psz;
}

TEST(CrtTest, StrtoulIsThirtyTwoBits)
{
    // A minus sign negates within 32 bits, so "-1" gives 0xFFFFFFFF without an error, whereas a
    // magnitude beyond 32 bits gives the maximum with ERANGE. Without a digit right after the
    // optional sign nothing is consumed, and the end pointer stays at the start.
    static const struct
    {
        const char *psz;
        unsigned long ul;
        bool bRange;
        int nEnd;
    } s_aCases[] = {
        {"4294967295", 4294967295ul, false, 10},
        {"4294967296", 0xFFFFFFFFul, true, 10},
        {"-1", 0xFFFFFFFFul, false, 2},
        {"-4294967296", 0xFFFFFFFFul, true, 11},
        {" 12z", 12ul, false, 3},
        {"x", 0ul, false, 0},
        {"--1", 0ul, false, 0},
        {"- 5", 0ul, false, 0},
        {"+\t5", 0ul, false, 0},
    };
    for (const auto &c : s_aCases)
    {
        char *pEnd = nullptr;
        // A successful conversion leaves errno alone, so an earlier ERANGE would count against
        // this case.
        errno = 0;
        EXPECT_EQ(c.ul, strtoul(c.psz, &pEnd, 10)) << c.psz;
        EXPECT_EQ(c.bRange, errno == ERANGE) << c.psz;
        EXPECT_EQ(c.nEnd, pEnd - c.psz) << c.psz;
    }
}

TEST(CrtTest, SixtyFourBitAndFloatConversions)
{
    // The minimum cannot be written as one literal, because the minus sign applies to a number
    // that is already too large.
    EXPECT_EQ(-9223372036854775807LL - 1, _strtoi64("-9223372036854775808", nullptr, 10));
    EXPECT_EQ(18446744073709551615ULL, _strtoui64("18446744073709551615", nullptr, 10));
    EXPECT_DOUBLE_EQ(1.5, atof("1.5e0x"));
}

TEST(CrtTest, BoundedCopiesFailWithAnEmptyText)
{
    char sz[4];
    EXPECT_EQ(0, strcpy_s(sz, "abc"));
    EXPECT_STREQ("abc", sz);
    // Four characters and the NUL need five bytes, one more than sz has.
    EXPECT_EQ(ERANGE, strcpy_s(sz, "abcd"));
    EXPECT_STREQ("", sz);
    EXPECT_EQ(0, strncpy_s(sz, "abcdef", 3));
    EXPECT_STREQ("abc", sz);
    // With _TRUNCATE a text that is too long is cut and reported, but not emptied as in the ERANGE
    // cases.
    EXPECT_EQ(STRUNCATE, strncpy_s(sz, "abcdef", _TRUNCATE));
    EXPECT_STREQ("abc", sz);
    EXPECT_EQ(ERANGE, strncpy_s(sz, "abcdef", 4));
    EXPECT_STREQ("", sz);
    strcpy_s(sz, "ab");
    EXPECT_EQ(0, strcat_s(sz, "c"));
    EXPECT_STREQ("abc", sz);
    EXPECT_EQ(ERANGE, strcat_s(sz, "d"));
    EXPECT_STREQ("", sz);
}

TEST(CrtTest, BoundedPrinting)
{
    char sz[6];
    EXPECT_EQ(5, sprintf_s(sz, "%05d", 42));
    EXPECT_STREQ("00042", sz);
    // Six digits and the NUL need seven bytes.
    EXPECT_EQ(-1, sprintf_s(sz, "%d", 123456));
    EXPECT_STREQ("", sz);

    EXPECT_EQ(-1, _snprintf_s(sz, _TRUNCATE, "%s", "abcdefgh"));
    EXPECT_STREQ("abcde", sz);
    // The count limits the characters; the NUL comes on top of it.
    EXPECT_EQ(-1, _snprintf_s(sz, 2, "%s", "abcdefgh"));
    EXPECT_STREQ("ab", sz);

    // _snprintf leaves no NUL when the text fills the buffer.
    char szRaw[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(4, _snprintf(szRaw, 4, "%s", "abcd"));
    EXPECT_EQ(0, memcmp(szRaw, "abcd", 4));
    EXPECT_EQ(-1, _snprintf(szRaw, 4, "%s", "vwxyz"));
    EXPECT_EQ(0, memcmp(szRaw, "vwxy", 4));
    EXPECT_EQ(2, _snprintf(szRaw, 4, "%s", "ab"));
    EXPECT_STREQ("ab", szRaw);
}

TEST(CrtTest, StdNamesReachTheSameConversions)
{
    EXPECT_EQ(INT_MAX, std::atoi("3000000000"));
    // A 64-bit unsigned long would give a larger value for "-1", so this shows that the std name
    // is redirected too.
    EXPECT_EQ(0xFFFFFFFFul, std::strtoul("-1", nullptr, 10));
}
