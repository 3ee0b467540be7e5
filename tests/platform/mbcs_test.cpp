/*
 * Checks the handling of CP932 text, where a character takes one or two bytes and a trail byte can
 * look like an ASCII letter or a backslash. The first tests cover the building blocks: classifying
 * lead bytes, stepping, and cutting at a byte limit. The others check that the _mbs functions
 * search, compare, copy and change case by whole characters.
 */
#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const unsigned char *U(const char *psz)
{
    return (const unsigned char *)psz;
}
} // namespace

TEST(Cp932Test, LeadByteRangesAreFixed)
{
    // Tests both edges of the two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC. 0x5C can be a trail
    // byte but never leads.
    static const struct
    {
        unsigned nByte;
        BOOL bLead;
    } s_aCases[] = {{0x80, FALSE}, {0x81, TRUE}, {0x9F, TRUE},  {0xA0, FALSE}, {0xDF, FALSE},
                    {0xE0, TRUE},  {0xFC, TRUE}, {0xFD, FALSE}, {0x5C, FALSE}, {0x00, FALSE}};
    for (const auto &c : s_aCases)
        EXPECT_EQ(c.bLead, IsCp932LeadByte((BYTE)c.nByte)) << std::hex << c.nByte;
}

TEST(Cp932Test, LeadByteAtEndStandsAlone)
{
    // A lead byte followed by the terminator counts as one byte. Counting two would let a scan
    // step over the NUL and out of the string.
    EXPECT_EQ(1u, Cp932CharLength("\x83"));
    EXPECT_EQ(2u, Cp932CharLength("\x83\x41"));
    EXPECT_EQ(0u, Cp932CharLength(""));
    const char *psz = "a\x83";
    EXPECT_EQ(psz + 2, Cp932Next(Cp932Next(psz)));
    // At the terminator the step stays where it is.
    EXPECT_EQ(psz + 2, Cp932Next(psz + 2));
    EXPECT_EQ(1u, Cp932CharLengthN("\x83\x41", 1));
    EXPECT_EQ(2u, Cp932CharLengthN("\x83\0", 2)); // a NUL inside a counted text is a byte
}

TEST(Cp932Test, CutNeverSplitsACharacter)
{
    // 0x83 is both a lead and a trail byte: only a scan from the start
    // knows that the third byte here starts a character.
    static const struct
    {
        const char *psz;
        size_t nMax;
        // Expected length: the longest run of whole characters within nMax bytes. For 83 83 83 41
        // and a limit of 3, the first pair ends at 2 and the second would end at 4, so the cut is
        // 2.
        size_t nCut;
    } s_aCases[] = {
        {"\x83\x83\x83\x41", 3, 2},
        {"\x83\x83\x83\x41", 4, 4},
        {"a\x83\x41", 2, 1},
        {"abc", 2, 2},
        {"abc", 10, 3},
        {"a\x83", 2, 2},
        {"", 5, 0},
        {"\x95\x5C", 1, 0},
    };
    for (const auto &c : s_aCases)
        EXPECT_EQ(c.nCut, Cp932CutLength(c.psz, c.nMax)) << c.nMax;
    // Offset 3 lies in the pair that starts at 2, and offset 1 in the pair that starts at 0.
    EXPECT_EQ(2u, Cp932CharStart("\x83\x83\x83\x41", 3));
    EXPECT_EQ(0u, Cp932CharStart("\x83\x83\x83\x41", 1));
}

TEST(MbsTest, SearchesSkipTrailBytes)
{
    const char *psz = "表\\x"; // 0x95 0x5C then a real backslash
    // Guards the tests below: they hold only if the compiler stores this literal as CP932 bytes.
    ASSERT_EQ(0x5C, (BYTE)psz[1]);
    EXPECT_EQ(U(psz) + 2, _mbschr(U(psz), '\\'));
    EXPECT_EQ(U(psz) + 2, _mbsrchr(U(psz), '\\'));
    EXPECT_EQ(nullptr, _mbschr(U("表"), '\\'));
    // The bytes 41 41 do occur at offset 1, but the first of them is the trail byte of 83 41, so
    // this is no match.
    EXPECT_EQ(nullptr, _mbsstr(U("\x83\x41\x41"), U("\x41\x41")));
    EXPECT_EQ(2u, _mbslen(U("表a")));
}

TEST(MbsTest, BoundedCompareFoldsSingleByteLettersOnly)
{
    static const struct
    {
        const char *psz1;
        const char *psz2;
        size_t n;
        // Only the sign is compared, since the size of a nonzero result carries no meaning.
        int nSign;
    } s_aCases[] = {
        {"Plovante", "PLOVANTE", 8, 0}, {"plovX", "PLOVY", 4, 0},
        {"abc", "abd", 3, -1},          {"\x83\x61", "\x83\x41", 2, 1}, // trail bytes 'a' and 'A' are not letters
        {"\x83\x61", "\x83\x41", 1, 0}, // a pair cut by the bound compares by its lead byte
        {"ab", "abc", 5, -1},
    };
    for (const auto &c : s_aCases)
    {
        int n = _mbsnbicmp(U(c.psz1), U(c.psz2), c.n);
        EXPECT_EQ(c.nSign, (n > 0) - (n < 0)) << c.psz1 << " " << c.psz2;
    }
    EXPECT_NE(0, _mbsnbcmp(U("abc"), U("ABC"), 3));
    EXPECT_EQ(0, _mbsnbcmp(U("abc"), U("abd"), 2));
}

TEST(MbsTest, BoundedCopyDropsACutCharacterAndPads)
{
    unsigned char sz[6];
    memset(sz, 'Z', sizeof(sz));
    // Two bytes would take 'a' and half of a pair. The half is dropped and a NUL fills its place,
    // and the byte after the bound stays untouched.
    _mbsnbcpy(sz, U("a\x83\x41"), 2);
    EXPECT_EQ('a', sz[0]);
    EXPECT_EQ('\0', sz[1]);
    EXPECT_EQ('Z', sz[2]);
    memset(sz, 'Z', sizeof(sz));
    _mbsnbcpy(sz, U("ab"), 5);
    // A bound of 5 gives two letters and three NULs, and the sixth byte is left alone.
    EXPECT_EQ(0, memcmp(sz, "ab\0\0\0Z", 6));
}

TEST(MbsTest, CaseChangeLeavesDoubleByteCharactersAlone)
{
    // The trail byte 0x61 equals 'a'. Raising it to 0x41 would turn the pair into a different
    // character.
    unsigned char sz[] = "a\x83\x61Z";
    _mbsupr(sz);
    EXPECT_STREQ("A\x83\x61Z", (const char *)sz);
    _mbslwr(sz);
    EXPECT_STREQ("a\x83\x61z", (const char *)sz);
}
