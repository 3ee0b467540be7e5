#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(CodePageTest, ConvertsBothWaysByteForByte)
{
    const std::string strCp932 = "表示\\~ｱ①";
    std::string strUtf8;
    ASSERT_TRUE(Cp932ToUtf8(strCp932.data(), strCp932.size(), strUtf8));
    EXPECT_EQ(std::string(u8"表示\\~ｱ①"), strUtf8);
    std::string strBack;
    ASSERT_TRUE(Utf8ToCp932(strUtf8.data(), strUtf8.size(), strBack));
    EXPECT_EQ(strCp932, strBack);
}

TEST(CodePageTest, TextsWithoutACounterpartFail)
{
    // The old content shows that a failed conversion empties its output.
    std::string strOut = "left";
    const std::string strAccent = u8"é";
    EXPECT_FALSE(Utf8ToCp932(strAccent.data(), strAccent.size(), strOut));
    EXPECT_EQ("", strOut);
    EXPECT_FALSE(Cp932ToUtf8("a\x83", 2, strOut)); // a lead byte cut off by the end
    CString str;
    EXPECT_FALSE(NameFromDisk(strAccent.c_str(), str));
    std::string strDisk;
    EXPECT_FALSE(PathToDisk("\x81\x20", strDisk)); // 0x81 0x20 is no character
}

TEST(CodePageTest, LossyConversionShowsWhatDoesNotConvert)
{
    // Long enough to cross the converter's internal buffer.
    std::string strIn = std::string(2000, 'a') + "\x81\x20" + "表" + "\x83";
    // Both bytes of 0x81 0x20 become one U+FFFD, and so does the lone 0x83 at the end.
    std::string strWant = std::string(2000, 'a') + "\xEF\xBF\xBD" + u8"表" + "\xEF\xBF\xBD";
    EXPECT_EQ(strWant, Cp932ToUtf8Lossy(strIn.data(), strIn.size()));
}

// Bytes below 0x80 are the same character in both code pages (0x5C the
// backslash, 0x7E the tilde), so an ASCII text converts to itself; the same
// bytes next to a character that needs the converter come out the same way.
TEST(CodePageTest, AsciiTextsAreTheirOwnConversion)
{
    std::string strAscii;
    for (int c = 0; c < 0x80; c++)
        strAscii += (char)c; // the NUL too: a counted text may hold one
    const std::string strKanjiCp932 = "表";
    const std::string strKanjiUtf8 = u8"表";
    std::string strOut = "left";
    ASSERT_TRUE(Cp932ToUtf8(strAscii.data(), strAscii.size(), strOut));
    EXPECT_EQ(strAscii, strOut);
    ASSERT_TRUE(Utf8ToCp932(strAscii.data(), strAscii.size(), strOut));
    EXPECT_EQ(strAscii, strOut);
    std::string strMixed = strAscii + strKanjiCp932;
    ASSERT_TRUE(Cp932ToUtf8(strMixed.data(), strMixed.size(), strOut));
    EXPECT_EQ(strAscii + strKanjiUtf8, strOut);
    strMixed = strAscii + strKanjiUtf8;
    ASSERT_TRUE(Utf8ToCp932(strMixed.data(), strMixed.size(), strOut));
    EXPECT_EQ(strAscii + strKanjiCp932, strOut);
    EXPECT_EQ(strAscii, Cp932ToUtf8Lossy(strAscii.data(), strAscii.size()));

    std::string strDisk = "left";
    ASSERT_TRUE(PathToDisk("/in/Data_01.csv", strDisk));
    EXPECT_EQ("/in/Data_01.csv", strDisk);
    CString strName = "left";
    ASSERT_TRUE(NameFromDisk("Data_01.csv_", strName));
    EXPECT_STREQ("Data_01.csv_", strName);
}

// A name on disk that is no UTF-8 at all has no CP932 form either.
TEST(CodePageTest, InvalidUtf8HasNoCodePageForm)
{
    static const char *const s_apszNames[] = {
        "a\xC3",        // cut after a lead byte
        "\x80" "abc",   // a continuation byte alone
        "ab\xFF",       // never a UTF-8 byte
        "\xC0\xAF",     // an over-long '/'
        "\xED\xA0\x80", // a surrogate
    };
    for (const char *psz : s_apszNames)
    {
        CString strName = "left";
        EXPECT_FALSE(NameFromDisk(psz, strName)) << psz;
        std::string strOut = "left";
        EXPECT_FALSE(Utf8ToCp932(psz, strlen(psz), strOut)) << psz;
        EXPECT_EQ("", strOut) << psz;
    }
}
