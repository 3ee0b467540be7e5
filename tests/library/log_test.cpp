#include "library/log.h"

#include "platform/clock.h"
#include "tests/common/test_folder.h"
#include "tests/library/log_files.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// This must match the log's own notice byte for byte, including the number, which is the limit of
// 1 MiB written out in bytes.
const char NOTICE_1MIB[] = "ファイルサイズが許容量(1048576 bytes)を超えたので削除しました。";

class CLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 345 milliseconds appear neither in the stamp nor in a backup name; both stop at
        // whole seconds.
        m_clock.SetLocalTime(2023, 3, 22, 15, 30, 12, 345);
        m_strPath = Path("log.txt");
    }

    std::string Path(const std::string &strName) const
    {
        return GetFolder() + "/" + strName;
    }

    std::string GetFolder() const
    {
        return std::string(m_folder.GetPath());
    }

    CTestFolder m_folder;
    CFakeClock m_clock;
    std::string m_strPath;
};

TEST_F(CLogTest, WritesStampTextAndLineEndAsConfigured)
{
    // The forms are tested apart because they treat empty text differently. STRING goes through
    // the CString overload, TEXT through the plain pointer overload.
    enum Form
    {
        STRING,
        TEXT,
        PRINTF
    };
    static const struct
    {
        BOOL bTimeStamp;
        BOOL bNewLine;
        Form eForm;
        const char *pszText;
        const char *pszExpected;
    } s_aCases[] = {
        {TRUE, TRUE, STRING, "abc", "2023/03/22 15:30:12 abc\r\n"},
        {TRUE, FALSE, STRING, "abc", "2023/03/22 15:30:12 abc"},
        {FALSE, TRUE, STRING, "abc", "abc\r\n"},
        {FALSE, FALSE, TEXT, "abc", "abc"},
        {FALSE, TRUE, TEXT, "a\nb", "a\r\nb\r\n"},            // text mode: every LF is stored as CR LF
        {TRUE, TRUE, STRING, "", "2023/03/22 15:30:12 \r\n"}, // an empty CString still writes the stamp
        {TRUE, TRUE, TEXT, "", ""},                           // an empty text writes nothing
        {TRUE, TRUE, PRINTF, "", "2023/03/22 15:30:12 \r\n"},
        {FALSE, FALSE, STRING, "100% %s %d", "100% %s %d"}, // a text is never a format
        {FALSE, TRUE, TEXT, "起動 ソフト", "起動 ソフト\r\n"},
    };
    for (const auto &c : s_aCases)
    {
        // TRUE empties the file left by the previous row, so each comparison sees only its own
        // output.
        CLog log(m_strPath.c_str(), TRUE, 0);
        log.Setup(c.bTimeStamp, c.bNewLine, TRUE, 0, 0, 0);
        if (c.eForm == STRING)
            log.Write(CString(c.pszText));
        else if (c.eForm == TEXT)
            log.Write(c.pszText);
        else
            log.Printf("%s", c.pszText);
        EXPECT_EQ(ReadBytes(m_strPath), c.pszExpected) << c.pszText << " form " << c.eForm;
    }
}

// The bytes of the Windows text mode, also where a text holds line ends of
// its own and where one write is far longer than any stream buffer.
TEST_F(CLogTest, EveryLineFeedOfAWriteIsStoredAsCrLfAndNothingElseChanges)
{
    std::string strLong;
    std::string strLongStored;
    for (int i = 0; i < 3000; i++)
    {
        std::string strLine = "2023/03/22 15:30:12.345     行" + std::to_string(i);
        strLong += strLine + "\n";
        strLongStored += strLine + "\r\n";
    }
    static const struct
    {
        BOOL bTimeStamp;
        BOOL bNewLine;
        std::string strText;
        std::string strExpected;
    } s_aCases[] = {
        {FALSE, FALSE, "a\r\nb", "a\r\r\nb"},                 // a CR LF of the text gets a CR more, as on Windows
        {FALSE, FALSE, "a\rb\r", "a\rb\r"},                   // a lone CR passes
        {FALSE, TRUE, "\n\n", "\r\n\r\n\r\n"},                // the text's and the line end's
        {TRUE, TRUE, "\nx", "2023/03/22 15:30:12 \r\nx\r\n"}, // after the stamp
        {FALSE, FALSE, strLong, strLongStored},
    };
    for (const auto &c : s_aCases)
    {
        CLog log(m_strPath.c_str(), TRUE, 0);
        log.Setup(c.bTimeStamp, c.bNewLine, TRUE, 10, 1, 0);
        log.Write(CString(c.strText.c_str()));
        EXPECT_TRUE(ReadBytes(m_strPath) == c.strExpected) << c.strText.substr(0, 20);
    }
}

TEST_F(CLogTest, PrintfFormatsItsArguments)
{
    CLog log(m_strPath.c_str(), TRUE, 0);
    log.Setup(FALSE, TRUE, TRUE, 0, 0, 0);
    log.Printf("%d件 %s", 12, "OK");
    // 3.25 lies exactly between 3.2 and 3.3 and is rounded to the even digit; the width of five
    // then pads it to "003.2".
    log.Printf("%05.1f", 3.25);
    EXPECT_EQ(ReadBytes(m_strPath), "12件 OK\r\n003.2\r\n");
}

TEST_F(CLogTest, PrintfCutsAnOverlongTextAtACharacterBoundary)
{
    // The buffer holds 1048575 bytes and the NUL. A cut between the bytes of
    // a double-byte character would leave a lone lead byte in the file.
    const size_t nMax = LOG_FORMAT_BUFFER_SIZE - 1;
    // In the third row the double-byte character would need bytes nMax and nMax + 1, so it is
    // dropped whole. In the fourth it ends exactly at nMax and stays.
    static const struct
    {
        std::string strText;
        std::string strExpected;
    } s_aCases[] = {
        {std::string(nMax, 'a'), std::string(nMax, 'a')},
        {std::string(nMax + 1, 'a'), std::string(nMax, 'a')},
        {std::string(nMax - 1, 'a') + "あ", std::string(nMax - 1, 'a')},
        {std::string(nMax - 2, 'a') + "あ", std::string(nMax - 2, 'a') + "あ"},
    };
    for (const auto &c : s_aCases)
    {
        CLog log(m_strPath.c_str(), TRUE, 0);
        log.Setup(FALSE, FALSE, TRUE, 0, 0, 0);
        log.Printf("%s", c.strText.c_str());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of about a
        // megabyte each.
        EXPECT_TRUE(ReadBytes(m_strPath) == c.strExpected) << c.strText.size();
    }
}

TEST_F(CLogTest, WithoutLimitTheWriteCreatesTheFileButNotItsFolder)
{
    static const struct
    {
        const char *pszRelative;
        bool bWritten;
    } s_aCases[] = {
        {"log.txt", true},
        {"missing/log.txt", false},
    };
    for (const auto &c : s_aCases)
    {
        std::string strPath = Path(c.pszRelative);
        CLog log;
        log.Open(strPath.c_str(), FALSE); // disabled: only stores the path
        // Setup enables the log after the path is stored, so the file is first created by Write.
        // With a limit of 0 no size check runs, and nothing creates a missing folder.
        log.Setup(FALSE, TRUE, TRUE, 0, 0, 0);
        log.Write("x");
        EXPECT_EQ(FileExists(strPath), c.bWritten) << c.pszRelative;
    }
    EXPECT_FALSE(FileExists(Path("missing")));
}

TEST_F(CLogTest, WithLimitTheSizeCheckCreatesFolderAndFile)
{
    std::string strPath = Path("a/b/log.txt");
    CLog log;
    EXPECT_FALSE(log.Open(strPath.c_str(), FALSE));
    // The fourth argument is the size limit in MiB, and the fifth selects what happens to a full
    // file: 1 moves it aside, other values empty it.
    log.Setup(FALSE, TRUE, TRUE, 1, 1, 0);
    log.Write("x");
    EXPECT_EQ(ReadBytes(strPath), "x\r\n");
}

TEST_F(CLogTest, AtTheLimitTheFileIsMovedAsideOrEmptied)
{
    const off_t nLimit = 1048576;
    // The backup takes the log's name plus the clock's date and time, placed before the extension.
    const std::string strBackup = Path("log_20230322153012.txt");
    static const struct
    {
        off_t nSize;
        int nOverMode;
        bool bRestarted;
        bool bBackup;
    } s_aCases[] = {
        {nLimit - 1, 1, false, false},                           // below the limit: appended
        {nLimit, 1, true, true},                                 // exactly the limit is over it
        {nLimit + 10, 1, true, true},  {nLimit, 0, true, false}, // any other mode empties the file
        {nLimit, 2, true, false},
    };
    for (const auto &c : s_aCases)
    {
        // A backup left by an earlier row has the same name, since the clock stands still, and
        // would make the next move fail.
        unlink(strBackup.c_str());
        ASSERT_TRUE(MakeFileOfSize(m_strPath, c.nSize));
        CLog log;
        log.Setup(FALSE, TRUE, TRUE, 1, c.nOverMode, 0);
        // FALSE keeps the prepared content, so the full file is still there when Write checks its
        // size.
        log.Open(m_strPath.c_str(), FALSE);
        log.Write("line");

        std::string strExpected = std::string(NOTICE_1MIB) + "\r\nline\r\n";
        if (c.bRestarted)
        {
            EXPECT_EQ(ReadBytes(m_strPath), strExpected) << c.nSize << " " << c.nOverMode;
        }
        else
        {
            // "line" with CR LF adds 6 bytes, so this file ends at 1048581. The size is checked
            // before the write, which may therefore carry the file past the limit.
            EXPECT_EQ(FileSize(m_strPath), c.nSize + 6) << c.nSize;
        }
        EXPECT_EQ(FileExists(strBackup), c.bBackup) << c.nSize << " " << c.nOverMode;
        if (c.bBackup)
        {
            EXPECT_EQ(FileSize(strBackup), c.nSize);
        }
    }
}

TEST_F(CLogTest, NoticeTakesTheLogsOwnStampAndLineEnd)
{
    ASSERT_TRUE(MakeFileOfSize(m_strPath, 1048576));
    CLog log;
    // With line ends switched off, the notice and the line run together, each with its own stamp.
    log.Setup(TRUE, FALSE, TRUE, 1, 1, 0);
    log.Open(m_strPath.c_str(), FALSE);
    log.Write("line");
    EXPECT_EQ(ReadBytes(m_strPath), std::string("2023/03/22 15:30:12 ") + NOTICE_1MIB + "2023/03/22 15:30:12 line");
}

TEST_F(CLogTest, AFailedMoveKeepsTheFullFileAndRetriesLater)
{
    // Two over-size events in one second find the stamped name taken. The
    // full file must neither replace that name nor be emptied.
    const std::string strTaken = Path("log_20230322153012.txt");
    WriteBytes(strTaken, "older backup");
    ASSERT_TRUE(MakeFileOfSize(m_strPath, 1048576));
    CLog log;
    log.Setup(FALSE, FALSE, TRUE, 1, 1, 0);
    log.Open(m_strPath.c_str(), FALSE);

    log.Write("a");
    EXPECT_EQ(ReadBytes(strTaken), "older backup");
    // The failed move does not cost the caller the text: "a" is appended to the full file, giving
    // 1048576 + 1 bytes.
    EXPECT_EQ(FileSize(m_strPath), 1048577);

    // One second later the backup name is free, so the move succeeds. The backup includes the "a",
    // and the restarted file holds the notice and "b".
    m_clock.Advance(1000);
    log.Write("b");
    EXPECT_EQ(FileSize(Path("log_20230322153013.txt")), 1048577);
    EXPECT_EQ(ReadBytes(m_strPath), std::string(NOTICE_1MIB) + "b");
}

TEST_F(CLogTest, AFullFileThatCannotBeEmptiedLosesTheWriteAndGetsNoNotice)
{
    // Emptying mode: the notice is itself a write that checks the size again,
    // so a full file that refuses to be opened for writing must end the
    // check, not start it over.
    ASSERT_TRUE(MakeFileOfSize(m_strPath, 1048576));
    // Read-only permission makes emptying fail. This needs an ordinary user, because root may
    // write to such a file anyway.
    chmod(m_strPath.c_str(), 0444);
    CLog log;
    log.Setup(FALSE, TRUE, TRUE, 1, 0, 0);
    log.Open(m_strPath.c_str(), FALSE);
    log.Write("line");
    EXPECT_EQ(FileSize(m_strPath), 1048576);
}

TEST_F(CLogTest, OpenCreatesEmptiesOrAppends)
{
    WriteBytes(m_strPath, "old");
    CLog log;
    EXPECT_FALSE(log.Open(NULL, TRUE));
    EXPECT_FALSE(log.Open(m_strPath.c_str(), TRUE)); // disabled: nothing touched
    EXPECT_EQ(ReadBytes(m_strPath), "old");

    // Once the log is enabled, the second argument of Open decides: FALSE keeps the existing
    // content, TRUE empties it.
    log.SetEnable(TRUE);
    EXPECT_TRUE(log.Open(m_strPath.c_str(), FALSE));
    EXPECT_EQ(ReadBytes(m_strPath), "old");
    EXPECT_TRUE(log.Open(m_strPath.c_str(), TRUE));
    EXPECT_EQ(ReadBytes(m_strPath), "");

    std::string strNew = Path("new/dir/log.txt");
    EXPECT_TRUE(log.Open(strNew.c_str(), FALSE));
    EXPECT_TRUE(FileExists(strNew));

    // A file standing where a folder must go: the open fails, nothing is written.
    std::string strBlocked = m_strPath + "/x.log";
    // The path runs through log.txt, which is a file, so no folder can be created there. The file
    // was emptied above, so any misplaced output would show.
    EXPECT_FALSE(log.Open(strBlocked.c_str(), FALSE));
    log.Setup(FALSE, FALSE, TRUE, 0, 0, 0);
    log.Write("lost");
    EXPECT_EQ(ReadBytes(m_strPath), "");
}

TEST_F(CLogTest, OpenCutsALongPathAt259BytesOnACharacterBoundary)
{
    std::string strFolder = GetFolder() + "/";
    // The padding below is an unsigned subtraction from 257 or more; a longer folder name could
    // make it wrap to a huge length.
    ASSERT_LT(strFolder.size(), 200u);
    static const struct
    {
        size_t nPad; // path bytes before the suffix
        const char *pszSuffix;
        size_t nKeep; // path bytes that remain
    } s_aCases[] = {
        {300, "", 259},
        {258, "あいう", 258}, // the 259th byte is the lead byte of あ: cut before it
        {257, "あいう", 259},
    };
    for (const auto &c : s_aCases)
    {
        std::string strPath = strFolder + std::string(c.nPad - strFolder.size(), 'n') + c.pszSuffix;
        // The cut counts bytes, not characters. With 257 bytes of padding, one double-byte
        // character fills the path to exactly 259 and the other two are dropped.
        std::string strExpected = strPath.substr(0, c.nKeep);
        CLog log;
        log.Setup(FALSE, FALSE, TRUE, 0, 0, 0);
        log.Open(strPath.c_str(), TRUE);
        log.Write("x");
        // A kept double-byte character can be spelled differently on disk, so the name is
        // converted before the file is looked up.
        std::string strDisk = CTestFolder::Disk(strExpected.c_str());
        EXPECT_EQ(ReadBytes(strDisk), "x") << c.nPad;
        unlink(strDisk.c_str());
    }
}

TEST_F(CLogTest, APathWhoseFolderDoesNotFitWritesNothing)
{
    // The folder part alone is 262 bytes plus the test folder's own path, already over 259. Such a
    // path is refused, not shortened, and no folder is created for it.
    std::string strDeep = GetFolder() + "/" + std::string(120, 'd') + "/" + std::string(140, 'e');
    std::string strPath = strDeep + "/log.txt";
    CLog log;
    log.Setup(FALSE, FALSE, TRUE, 1, 1, 0);
    EXPECT_FALSE(log.Open(strPath.c_str(), TRUE));
    log.Write("x");
    log.Printf("%s", "y");
    EXPECT_FALSE(FileExists(strDeep));
}

TEST_F(CLogTest, LevelFilterByThresholdOrMask)
{
    // Mode 0 is a threshold: the probe must be at least the level. Mode 1 is a mask that needs a
    // common bit: 6 & 2 is 2 and passes, 6 & 1 is 0 and fails. Under modes 2 and -1 the probes
    // fail, even one equal to the level.
    static const struct
    {
        int nLevel;
        int nMode;
        int nProbe;
        BOOL bPasses;
    } s_aCases[] = {
        {0, 0, 0, TRUE},     {0, 0, 5, TRUE}, {0, 0, -1, FALSE}, {3, 0, 2, FALSE}, {3, 0, 3, TRUE},
        {0, 1, 0xFF, FALSE}, {6, 1, 2, TRUE}, {6, 1, 1, FALSE},  {5, 2, 5, FALSE}, {5, -1, 100, FALSE},
    };
    for (const auto &c : s_aCases)
    {
        CLog log;
        log.SetLevel(c.nLevel, c.nMode);
        EXPECT_EQ(log.IsLevel(c.nProbe), c.bPasses) << c.nLevel << "/" << c.nMode << " probe " << c.nProbe;
    }
}

TEST_F(CLogTest, LevelWritesPassTheFilterFirst)
{
    CLog log(m_strPath.c_str(), TRUE, 0);
    log.Setup(FALSE, TRUE, TRUE, 0, 0, 0);
    // SetLevel returns the previous level, first the initial 0 and then the 2 just set.
    EXPECT_EQ(log.SetLevel(2, 0), 0);
    EXPECT_EQ(log.SetLevel(2, 0), 2);
    log.PrintfLevel(1, "low %d", 1);
    log.PrintfLevel(2, "high %d", 2);
    log.WriteLevel(1, CString("low"));
    log.WriteLevel(3, CString("higher"));
    EXPECT_EQ(ReadBytes(m_strPath), "high 2\r\nhigher\r\n");
}

TEST_F(CLogTest, BufferServesTheCallersOwnFormatting)
{
    CLog log;
    // Without a place to store the size, GetBuffer refuses to hand out the buffer.
    EXPECT_EQ(log.GetBuffer(NULL), nullptr);
    ULONGLONG nSize = 0;
    char *pszBuffer = log.GetBuffer(&nSize);
    ASSERT_NE(pszBuffer, nullptr);
    EXPECT_EQ(nSize, 1048576u);

    // Formatted even while disabled; the write that follows does nothing.
    log.PrintfLevel(0, "kept %d", 7);
    EXPECT_STREQ(pszBuffer, "kept 7");

    log.Setup(FALSE, TRUE, TRUE, 0, 0, 0);
    log.Open(m_strPath.c_str(), TRUE);
    // WriteLevel without a text writes whatever the buffer holds. Setup and Open leave that
    // content intact, so the line formatted while the log was disabled is written now.
    log.WriteLevel(0);
    EXPECT_EQ(ReadBytes(m_strPath), "kept 7\r\n");
}

} // namespace
