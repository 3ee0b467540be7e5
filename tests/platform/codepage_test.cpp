/*
 * Checks conversion between CP932 and UTF-8. The strict functions fail on text with no
 * counterpart, while the lossy one substitutes a marker. Plain literals serve as CP932 bytes and
 * u8 literals as UTF-8, so the tests depend on the compiler's execution character set.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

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
