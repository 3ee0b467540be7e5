/*
 * Exercises an INI reader and writer at three levels: splitting a single line, handling one
 * section's key/value pairs, and reading or writing whole files in a test folder. The file tests
 * put exact bytes on disk, let Read build the model, then query it through Value or write it back
 * and compare the bytes. Both directions use binary streams, so CR, LF and NUL are compared
 * exactly as stored. Each test creates its own CIniFile, so no model carries over from one test to
 * the next.
 */
#include "library/inifile.h"

#include "library/value.h"
#include "platform/debug.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{

// nResult is the line's class: 2 for a key/value pair, 1 for a section header (its name in
// pszName, pszValue empty), -1 for neither, and -2 for a pair whose empty value is not allowed.
struct ParseCase
{
    const char *pszLine;
    int nResult;
    const char *pszName;
    const char *pszValue;
};

// Both outputs start as "stale", so a rejected line passes only if ParseLine clears them itself.
// The brackets in the failure message make leading and trailing blanks visible.
void ExpectParse(const ParseCase &c, BOOL bAllowEmpty)
{
    CIniFile ini;
    CString strName = "stale", strValue = "stale";
    EXPECT_EQ(ini.ParseLine(&strName, &strValue, c.pszLine, bAllowEmpty), c.nResult) << "[" << c.pszLine << "]";
    EXPECT_STREQ(strName, c.pszName) << "[" << c.pszLine << "]";
    EXPECT_STREQ(strValue, c.pszValue) << "[" << c.pszLine << "]";
}

} // namespace

TEST(IniParseTest, ParseLineClassifiesEachSyntax)
{
    // A pair wins over a header: "[DB] x=1" contains an equals sign, so it yields the key "[DB]
    // x". Blanks are trimmed around the key but kept in the value, and a header accepts only
    // blanks or a CR after its closing bracket.
    static const ParseCase s_aCases[] = {
        {"Host = localhost", 2, "Host", " localhost"}, // the value keeps its leading blank
        {"Host=localhost  ", 2, "Host", "localhost  "},
        {"  Host=localhost", 2, "Host", "localhost"},
        {"\tHost\t=x", 2, "Host", "x"},
        {"a=b=c", 2, "a", "b=c"},
        {"key=", 2, "key", ""},
        {"=value", -1, "", ""},
        {"  =value", -1, "", ""},
        {"[DB]", 1, "DB", ""},
        {"  [DB]  \r", 1, "DB", ""},
        {"[ DB ]", 1, " DB ", ""},
        {"[]", 1, "", ""},
        {"[DB] ; note", -1, "", ""},
        {"[DB] x=1", 2, "[DB] x", "1"},
        {"[DB", -1, "", ""},
        {"DB]", -1, "", ""},
        {"[", -1, "", ""},
        {"", -1, "", ""},
        {"   ", -1, "", ""},
        {"; comment", -1, "", ""},
        {"# comment", -1, "", ""},
        {"; x=1", 2, "; x", "1"},         // no comment syntax
        {"\xEF\xBB\xBF[DB]", -1, "", ""}, // a byte-order mark is part of the line
        {"\x81==x", 2, "\x81=", "x"},     // the first = is a trail byte
        {"名前=値", 2, "名前", "値"},
        {"k=\x81", 2, "k", "\x81"},
        {"k\x81", -1, "", ""}, // a lone lead byte at the end pairs with nothing
    };
    for (const auto &c : s_aCases)
        ExpectParse(c, TRUE);
    // Refusing an empty value still reports the key, so the caller can tell which one was empty.
    // In the next case a single blank counts as a value, because values are not trimmed.
    ExpectParse({"key=", -2, "key", ""}, FALSE);
    ExpectParse({"key= ", 2, "key", " "}, FALSE);
}

class IniFileTest : public TestFolderTest
{
protected:
    std::string FolderPath() const
    {
        return (const char *)m_folder.GetPath();
    }
    std::string Path(const char *pszName)
    {
        return FolderPath() + "/" + pszName;
    }

    // The stream closes when the function returns, so the bytes are on disk before the caller
    // opens the returned path.
    std::string WriteFile(const char *pszName, const std::string &strBytes)
    {
        std::string strPath = Path(pszName);
        std::ofstream file(strPath, std::ios::binary);
        file << strBytes;
        return strPath;
    }

    static std::string ReadBytes(const std::string &strPath)
    {
        std::ifstream file(strPath, std::ios::binary);
        std::stringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }

    // GetString leaves its output alone when the key is absent, so "<missing>" survives and stays
    // distinct from a key with an empty value. Building the result with its length keeps any NUL
    // inside the value.
    static std::string Value(CIniFile &ini, const char *pszSection, const char *pszKey)
    {
        CString strValue = "<missing>";
        ini.GetString(pszSection, pszKey, &strValue);
        return std::string((const char *)strValue, strValue.GetLength());
    }
};

TEST_F(IniFileTest, ReadBuildsTheModel)
{
    // Names are case-sensitive, so [DB] and [db] are two sections. The second [DB] block adds User
    // to the first one, but its Host=second loses to the Host already there: the first definition
    // of a key wins. The last header has no line end and must still be taken.
    std::string strPath = WriteFile("a.ini", "orphan=1\r\n"
                                             "[DB]\r\n"
                                             "Host = localhost \r\n"
                                             "\r\n"
                                             "; note\r\n"
                                             "DbPortNo=3306\r\n"
                                             "[db]\r\n"
                                             "host=other\r\n"
                                             "[Log]\r\n"
                                             "Enable=\r\n"
                                             "[DB]\r\n"
                                             "Host=second\r\n"
                                             "User=plv\r\n"
                                             "[Empty]");
    CIniFile ini;
    ASSERT_TRUE(ini.Read(strPath.c_str()));
    // Windows-written lines arrive without their CR.
    EXPECT_EQ(Value(ini, "DB", "Host"), " localhost ");
    EXPECT_EQ(Value(ini, "DB", "DbPortNo"), "3306");
    EXPECT_EQ(Value(ini, "DB", "User"), "plv"); // a repeated header continues its section
    EXPECT_EQ(Value(ini, "db", "host"), "other");
    EXPECT_EQ(Value(ini, "db", "Host"), "<missing>");
    EXPECT_EQ(Value(ini, "Log", "Enable"), "");
    EXPECT_EQ(Value(ini, "DB", "orphan"), "<missing>"); // a key before any header is skipped

    // The model holds text; VALUE_INT makes GetValue convert "3306" into the caller's int. The
    // NULL means there is no default to fall back on.
    int nPort = 0;
    EXPECT_TRUE(ini.GetValue("DB", "DbPortNo", &nPort, VALUE_INT, NULL));
    EXPECT_EQ(nPort, 3306);

    // Written back in model order: the key line before the first header is
    // gone, and a section without pairs keeps its header.
    ASSERT_TRUE(ini.Write(Path("b.ini").c_str()));
    // The key was trimmed but the value was not, so "Host = localhost " comes back as "Host=
    // localhost ". User moves up into the first [DB], the blank line and the note disappear, and
    // [Empty] gains a CR LF.
    EXPECT_EQ(ReadBytes(Path("b.ini")), "[DB]\r\nHost= localhost \r\nDbPortNo=3306\r\nUser=plv\r\n"
                                        "[db]\r\nhost=other\r\n[Log]\r\nEnable=\r\n[Empty]\r\n");
}

TEST_F(IniFileTest, ReadsLongLinesAndStopsAtALeadingNul)
{
    std::string strLong(2000, 'v');
    // The explicit length of 12 is needed because a plain C string would end at the leading NUL.
    // It covers the bytes up to the 3 of "y=3". Reading ends at the line that starts with NUL, so
    // [T] never reaches the model.
    std::string strPath =
        WriteFile("long.ini", "[S]\nlong=" + strLong + "\nlast=1\n" + std::string("\0x=2\n[T]\ny=3\n", 12));
    CIniFile ini;
    ASSERT_TRUE(ini.Read(strPath.c_str()));
    EXPECT_EQ(Value(ini, "S", "long"), strLong);
    EXPECT_EQ(Value(ini, "S", "last"), "1");
    EXPECT_EQ(Value(ini, "T", "y"), "<missing>");

    // "k=" takes two bytes, so the line before its CR LF is exactly 511, 512 or 513 bytes long. A
    // reader that mishandles a line end around 512 bytes would damage k or lose the next key.
    for (int nLength : {511, 512, 513})
    {
        std::string strValue(nLength - 2, 'w');
        strPath = WriteFile("edge.ini", "[S]\r\nk=" + strValue + "\r\nnext=2");
        ASSERT_TRUE(ini.Read(strPath.c_str()));
        EXPECT_EQ(Value(ini, "S", "k"), strValue) << nLength;
        EXPECT_EQ(Value(ini, "S", "next"), "2") << nLength;
    }
}

TEST_F(IniFileTest, FailedReadKeepsTheEarlierModel)
{
    CIniFile ini;
    ASSERT_TRUE(ini.Read(WriteFile("a.ini", "[DB]\nHost=h\n").c_str()));
    EXPECT_FALSE(ini.Read(Path("missing.ini").c_str()));
    EXPECT_EQ(Value(ini, "DB", "Host"), "h");

    // A successful read replaces the model instead of merging into it, so DB is gone although
    // b.ini never mentions it.
    ASSERT_TRUE(ini.Read(WriteFile("b.ini", "[Other]\n").c_str()));
    EXPECT_EQ(Value(ini, "DB", "Host"), "<missing>");
}

TEST_F(IniFileTest, GetValueDefaults)
{
    CIniFile ini;
    // bValue starts at 7, so the 0 checked below can only come from the default.
    BOOL bDefault = 0, bValue = 7;
    EXPECT_TRUE(ini.GetValue("Log", "Enable", &bValue, VALUE_BOOL, &bDefault));
    EXPECT_EQ(bValue, 0);
    CString strAny;
    EXPECT_FALSE(ini.GetString("Log", "Enable", &strAny)); // the default is not stored
    ASSERT_TRUE(ini.Write(Path("out.ini").c_str()));
    EXPECT_EQ(ReadBytes(Path("out.ini")), "[Log]\r\n"); // ... but the missing section is

    int nValue = 5;
    // Without a default, a missing section and a missing key both fail and leave the caller's
    // variable as it was.
    EXPECT_FALSE(ini.GetValue("None", "Key", &nValue, VALUE_INT, NULL));
    EXPECT_FALSE(ini.GetValue("Log", "Key", &nValue, VALUE_INT, NULL));
    EXPECT_EQ(nValue, 5);

    // The default arrives through its text: six decimals.
    double dDefault = 0.1234567, dValue = 0;
    EXPECT_TRUE(ini.GetValue("Log", "Ratio", &dValue, VALUE_DOUBLE, &dDefault));
    EXPECT_EQ(dValue, 0.123457);
    // Here the default and the output are the same variable. It keeps 0.1234567, so this call must
    // not pass the value through the six-decimal text, which would give 0.123457.
    EXPECT_TRUE(ini.GetValue("Log", "Ratio", &dDefault, VALUE_DOUBLE, &dDefault));
    EXPECT_EQ(dDefault, 0.1234567);

    // Type codes 11 and 0 succeed without storing anything. In the second call the default is 0,
    // so a copied default would show up in nValue.
    EXPECT_TRUE(ini.GetValue("Log", "Key", &nValue, 11, &nValue));
    EXPECT_TRUE(ini.GetValue("Log", "Key", &nValue, 0, &bDefault));
    EXPECT_EQ(nValue, 5);
}

// A text buffer is given its size; a value that does not fit is refused, not
// cut, so the caller can tell.
TEST_F(IniFileTest, TextValuesNeverOverrunTheirBuffer)
{
    CIniFile ini;
    ASSERT_TRUE(ini.Read(WriteFile("a.ini", "[DB]\nHost= 12345\nUser=1234567\n").c_str()));
    char szHost[8] = "";
    // The first argument selects the direction: 0 reads from the model, 1 stores into it, and 2 is
    // refused. " 12345" needs seven bytes with its NUL and fits into eight.
    EXPECT_TRUE(ini.Exchange(0, "DB", "Host", szHost, VALUE_PSTR, "x", sizeof(szHost)));
    EXPECT_STREQ(szHost, " 12345");

    char szUser[8];
    memset(szUser, 'z', sizeof(szUser));
    szUser[7] = '\0';
    // The limit is the size passed, not the real array: seven characters plus the NUL need eight
    // bytes, but only 7 is declared. The z filling proves that nothing was written, not even in
    // part.
    EXPECT_FALSE(ini.Exchange(0, "DB", "User", szUser, VALUE_PSTR, "x", 7));
    EXPECT_STREQ(szUser, "zzzzzzz");
    // A default must fit as well: "12345678" needs nine bytes.
    EXPECT_FALSE(ini.Exchange(0, "DB", "Name", szUser, VALUE_PSTR, "12345678", sizeof(szUser)));
    EXPECT_STREQ(szUser, "zzzzzzz");
    EXPECT_TRUE(ini.Exchange(0, "DB", "Name", szUser, VALUE_PSTR, "db", sizeof(szUser)));
    EXPECT_STREQ(szUser, "db");

    int nPort = 0, nDefault = 3306;
    EXPECT_TRUE(ini.Exchange(0, "DB", "Host", &nPort, VALUE_INT, &nDefault));
    EXPECT_EQ(nPort, 12345); // leading blanks are skipped by the conversion
    EXPECT_FALSE(ini.Exchange(2, "DB", "Host", &nPort, VALUE_INT, &nDefault));
}

TEST_F(IniFileTest, SetValueAndWriteRoundTrip)
{
    CIniFile ini;
    CString strHost = "localhost";
    int nPort = 3306;
    double dRatio = 1.5;
    EXPECT_TRUE(ini.Exchange(1, "DB", "Host", &strHost, VALUE_CSTRING, NULL));
    EXPECT_TRUE(ini.SetValue("DB", "DbPortNo", &nPort, VALUE_INT));
    EXPECT_TRUE(ini.SetValueFormat("Calc", "Ratio", "%.2f", &dRatio, VALUE_DOUBLE));
    // An unknown type still creates the key, with an empty value, and reports success; the file
    // then shows "Bad=".
    EXPECT_TRUE(ini.SetValue("Calc", "Bad", &nPort, 11));
    nPort = 3307;
    EXPECT_TRUE(ini.SetValue("DB", "DbPortNo", &nPort, VALUE_INT)); // replaced, not repeated
    std::string strPath = Path("w.ini");
    ASSERT_TRUE(ini.Write(strPath.c_str()));
    EXPECT_EQ(ReadBytes(strPath), "[DB]\r\nHost=localhost\r\nDbPortNo=3307\r\n[Calc]\r\nRatio=1.50\r\nBad=\r\n");

    CIniFile iniBack;
    ASSERT_TRUE(iniBack.Read(strPath.c_str()));
    EXPECT_EQ(Value(iniBack, "Calc", "Ratio"), "1.50");
    EXPECT_EQ(Value(iniBack, "Calc", "Bad"), "");

    // Writing an empty model over an existing file leaves it with no bytes, so old content does
    // not survive.
    CIniFile iniEmpty;
    ASSERT_TRUE(iniEmpty.Write(strPath.c_str()));
    EXPECT_EQ(ReadBytes(strPath), "");
    EXPECT_FALSE(iniEmpty.Write(FolderPath().c_str())); // a folder is no file
}

TEST_F(IniFileTest, RemovalsAndTheSearchStart)
{
    CIniFile ini;
    // The last argument picks the code for a name that is not found: 0 gives -1 and 1 gives -2.
    // RemoveKey below follows the same rule. A successful removal returns 1.
    EXPECT_EQ(ini.RemoveSection("A", 0), -1);
    EXPECT_EQ(ini.RemoveSection("A", 1), -2);
    EXPECT_EQ(ini.AddSection("A"), 0);
    EXPECT_EQ(ini.AddSection("B"), 1);
    EXPECT_EQ(ini.AddSection("C"), 2);
    // Adding an existing name returns its index instead of creating a duplicate.
    EXPECT_EQ(ini.AddSection("B"), 1);
    EXPECT_TRUE(ini.SetKey(1, "k", "v"));
    EXPECT_EQ(ini.FindKey(1, "k", NULL), 0);
    EXPECT_EQ(ini.FindKey(0, "k", NULL), -1);
    EXPECT_EQ(ini.RemoveKey("B", "x", 0), -1);
    EXPECT_EQ(ini.RemoveKey("Z", "k", 1), -2);
    EXPECT_EQ(ini.RemoveKey("B", "k", 0), 1);
    // With C and then A removed, B moves from index 1 to 0, so an index kept from before a removal
    // is no longer valid.
    EXPECT_EQ(ini.RemoveSection("C", 0), 1);
    EXPECT_EQ(ini.RemoveSection("A", 0), 1);
    // The last hit's index (1) now lies past the end; the search wraps.
    int nValue = 1;
    EXPECT_TRUE(ini.SetValue("B", "n", &nValue, VALUE_INT));
    EXPECT_EQ(Value(ini, "B", "n"), "1");
    EXPECT_TRUE(ini.RemoveAll());
    EXPECT_EQ(Value(ini, "B", "n"), "<missing>");
}

TEST(IniSectionTest, PairsByKey)
{
    CSection section("S");
    EXPECT_TRUE(section.IsName("S"));
    EXPECT_FALSE(section.IsName("s"));
    EXPECT_TRUE(section.SetKey("a", "1"));
    EXPECT_TRUE(section.SetKey("b", "2"));
    // Setting a key again replaces its value in place: the count stays 2 and index 0 now holds
    // "3".
    EXPECT_TRUE(section.SetKey("a", "3"));
    EXPECT_EQ(section.GetCount(), 2);
    CString strKey, strValue;
    EXPECT_TRUE(section.GetAt(0, &strKey, &strValue));
    EXPECT_STREQ(strKey, "a");
    EXPECT_STREQ(strValue, "3");
    EXPECT_FALSE(section.GetAt(2, &strKey, NULL));
    EXPECT_EQ(section.FindKey("S", "b", &strValue), 1);
    EXPECT_STREQ(strValue, "2");
    // FindKey checks the section name first, so a wrong name gives -1 even though the key exists.
    EXPECT_EQ(section.FindKey("T", "b", &strValue), -1);
    // A bad index or an unknown key yields an empty string rather than a null pointer.
    EXPECT_STREQ(section.GetValueAt(5), "");
    EXPECT_STREQ(section.GetValue("none"), "");

    // The copy owns its pairs, so removals from the original do not reach it. RemoveAt with an
    // index past the end changes nothing.
    CSection copy(section);
    section.RemoveKey("a");
    section.RemoveAt(7);
    EXPECT_EQ(section.GetCount(), 1);
    EXPECT_EQ(copy.GetCount(), 2);
    // Self-assignment must keep the pairs; clearing the target before copying would lose them.
    copy = copy;
    EXPECT_STREQ(copy.GetValue("a"), "3");
    section.RemoveAll();
    EXPECT_EQ(section.GetCount(), 0);

    // A NULL passed to Set leaves that part unchanged, so the value given at construction stays.
    CProfile profile(NULL, "v");
    profile.Set("k", NULL);
    EXPECT_STREQ(profile.GetKey(), "k");
    EXPECT_STREQ(profile.GetValue(), "v");
}

TEST_F(IniFileTest, ReadTraceNeverShowsAPassword)
{
    // The capture has to exist before Read, whose trace output it collects. The repeated Host also
    // provokes the message about a key that is already defined.
    CTraceCapture capture;
    CIniFile ini;
    ASSERT_TRUE(ini.Read(WriteFile("db.ini", "[DB]\nHost=h\nPassword=s3cret\nHost=again\n").c_str()));
    std::string strTrace = capture.GetText();
    EXPECT_NE(strTrace.find("Read Host h\n"), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("[DB].Hostは既に定義済。"), std::string::npos) << strTrace;
    EXPECT_EQ(strTrace.find("s3cret"), std::string::npos) << strTrace;
    // Only the trace hides the password; the model still returns its real value.
    EXPECT_EQ(Value(ini, "DB", "Password"), "s3cret");
}
