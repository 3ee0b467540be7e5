/*
 * Checks CString as a byte string in code page 932, where a character may take two bytes and its
 * second byte may equal an ASCII one. Lengths and indexes count bytes, but searching, trimming,
 * case changes and replacing must treat a pair as one unit. Further tests cover clamped arguments,
 * direct buffer access, comparison and tokenizing.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CStringTest, LengthsAreCodePageBytes)
{
    CString str("表示");
    EXPECT_EQ(4, str.GetLength());
    EXPECT_EQ(0x95, (BYTE)str[0]);
    EXPECT_EQ(0x5C, (BYTE)str[1]); // a trail byte that is a backslash
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_EQ(3, CString("abcdef", 3).GetLength());
    EXPECT_EQ(CString("xxx"), CString('x', 3));
}

TEST(CStringTest, FormatFollowsPrintfRulesAtAnyLength)
{
    CString str;
    // 1.005 is stored as a double slightly below that value, so two decimals give 1.00 and not
    // 1.01.
    str.Format("%04d/%02d %s %.2f %llu", 2026, 3, "エラー", 1.005, 10485760ULL);
    EXPECT_STREQ("2026/03 エラー 1.00 10485760", str);
    CString strLong;
    strLong.Format("%s%s", std::string(5000, 'a').c_str(), "z");
    EXPECT_EQ(5001, strLong.GetLength());
    // The argument may be the string's own text.
    str = "ab";
    // The arguments point into the buffer that Format replaces, so the result has to be complete
    // before the old text goes.
    str.Format("%s-%s", str.GetString(), str.GetString());
    EXPECT_STREQ("ab-ab", str);
    str.AppendFormat("%c", '!');
    EXPECT_STREQ("ab-ab!", str);
}

TEST(CStringTest, SearchesStepOverDoubleByteCharacters)
{
    CString str("C:/表/a表");
    // "表" is 0x95 0x5C: no search may find its trail byte as a backslash.
    EXPECT_EQ(-1, str.Find('\\'));
    EXPECT_EQ(-1, CString("表").ReverseFind('\\'));
    CString strPath("a\\表\\b");
    EXPECT_EQ(1, strPath.Find('\\'));
    // The bytes are a, backslash, the pair at 2 and 3, backslash, b. The search from 2 passes over
    // the 0x5C at 3 and stops at 4.
    EXPECT_EQ(4, strPath.Find('\\', 2));
    EXPECT_EQ(4, strPath.ReverseFind('\\'));
    EXPECT_EQ(5, strPath.Find("b"));
    // 0x83 0x41 is one character, so only a single 0x41 is left to match.
    EXPECT_EQ(-1, CString("\x83\x41\x41").Find("\x41\x41"));
    EXPECT_EQ(1, CString("\x83\x41\x41").Find("\x41", 1)); // a start inside a pair scans from there
    EXPECT_EQ(2, CString("ab=c").FindOneOf("=;"));
    EXPECT_EQ(-1, CString("abc").Find("x"));
}

TEST(CStringTest, SubstringsClampTheirCounts)
{
    CString str("abcdef");
    static const struct
    {
        CString strGot;
        const char *pszWant;
    } s_aCases[] = {
        {str.Left(2), "ab"},       {str.Left(99), "abcdef"}, {str.Left(-1), ""},    {str.Right(2), "ef"},
        {str.Right(99), "abcdef"}, {str.Mid(4), "ef"},       {str.Mid(2, 2), "cd"}, {str.Mid(5, 9), "f"},
        {str.Mid(6), ""},          {str.Mid(-3, 2), "ab"},   {str.Mid(9, 1), ""},
    };
    for (const auto &c : s_aCases)
        EXPECT_STREQ(c.pszWant, c.strGot);
}

TEST(CStringTest, EditsKeepDoubleByteCharactersWhole)
{
    static const struct
    {
        const char *pszIn;
        // Selects the edit in the switch below: 0 trims, 1 and 2 change case, 3 replaces, 4
        // removes.
        int nOp;
        const char *pszWant;
    } s_aCases[] = {
        {"  a b \t\n", 0, "a b"},    {"ア ", 0, "ア"},
        {"\x83\x20", 0, "\x83\x20"},                      // 0x20 is the trail byte here, not a blank
        {"aAア", 1, "AAア"},         {"aAア", 2, "aaア"}, // "ア" is 0x83 0x41: its trail byte is no 'A'
        {"a\\表\\", 3, "a/表/"},     {"ab_表_", 4, "ab表"},
    };
    for (const auto &c : s_aCases)
    {
        CString str(c.pszIn);
        switch (c.nOp)
        {
        case 0:
            str.Trim();
            break;
        case 1:
            str.MakeUpper();
            break;
        case 2:
            str.MakeLower();
            break;
        case 3:
            str.Replace('\\', '/');
            break;
        case 4:
            str.Remove('_');
            break;
        }
        EXPECT_STREQ(c.pszWant, str) << c.nOp;
    }
    CString str("x--y--");
    // Returns the number of replacements, not the new length.
    EXPECT_EQ(2, str.Replace("--", "+"));
    EXPECT_STREQ("x+y+", str);
    str.Insert(1, "ab");
    EXPECT_STREQ("xab+y+", str);
    // Index 4 is the y, and the count is clamped to the two characters left.
    str.Delete(4, 99);
    EXPECT_STREQ("xab+", str);
    // An index past the end appends.
    str.Insert(99, '!');
    EXPECT_STREQ("xab+!", str);
    EXPECT_STREQ("ab", CString("==ab==").Trim('='));
}

TEST(CStringTest, BufferIsWritableAndReleasedToItsText)
{
    CString str("ab");
    char *p = str.GetBuffer(10);
    EXPECT_STREQ("ab", p);
    strcpy(p, "hello");
    // Without an argument the length is taken from the NUL that strcpy wrote.
    str.ReleaseBuffer();
    EXPECT_EQ(5, str.GetLength());
    // A request for less than the current length keeps the text, so the NUL at index 2 cuts
    // "hello" to "he".
    p = str.GetBuffer(0);
    p[2] = '\0';
    str.ReleaseBuffer();
    EXPECT_STREQ("he", str);
    p = str.GetBufferSetLength(4);
    memcpy(p, "wxyz", 4);
    // memcpy wrote no NUL, so the length is given; 3 also drops the z.
    str.ReleaseBuffer(3);
    EXPECT_STREQ("wxy", str);
}

TEST(CStringTest, ComparesAndConcatenates)
{
    CString str("abc");
    EXPECT_TRUE(str == "abc");
    EXPECT_TRUE("abc" == str);
    EXPECT_TRUE(str != CString("abd"));
    EXPECT_LT(str.Compare("abd"), 0);
    EXPECT_EQ(0, str.CompareNoCase("ABC"));
    // The second bytes differ like a and A, but they belong to two different characters.
    EXPECT_NE(0, CString("\x83\x61").CompareNoCase("\x83\x41"));
    EXPECT_STREQ("xabcy!", "x" + str + "y" + '!');
    EXPECT_TRUE(CString("a") < CString("b"));
}

TEST(CStringTest, TokenizeSkipsEmptyTokens)
{
    CString str(",a,,表b,");
    // Carries the place between calls; it turns to -1 once no token is left, which tells the end
    // from an empty result.
    int nPos = 0;
    EXPECT_STREQ("a", str.Tokenize(",", nPos));
    EXPECT_STREQ("表b", str.Tokenize(",", nPos));
    EXPECT_STREQ("", str.Tokenize(",", nPos));
    EXPECT_EQ(-1, nPos);
}
