/*
 * Drives one log from outside: the tests set a fake clock, call Init, Write and Flush, then
 * compare the bytes on disk and the lines handed out for display. Write feeds two separate stores
 * with separate bounds, a queue for the file that Flush empties and a list of shown lines that
 * GetDispLine empties. The purge tests add files of chosen ages and call DeleteOldLog. The last
 * test does without the fake clock, runs three threads on one log and counts the lines that
 * arrive.
 */
#include "library/dailylog.h"

#include "platform/clock.h"
#include "platform/message.h"
#include "platform/time.h"
#include "tests/common/test_folder.h"
#include "tests/library/log_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The stamp for the time SetUp gives the clock. It is 28 bytes long, 23 for date, time and
// milliseconds and five blanks, and the size checks below count with that 28.
const char STAMP_0905[] = "2023/03/22 09:05:07.042     ";
// Seconds in a day. The largest product used here, 400 * DAY = 34560000, still fits an int.
const int DAY = 86400;

// A log declared in a test body is destroyed before these members, so the flush in its destructor
// still finds the folder and the fake clock.
class CDailyLogTest : public ::testing::Test
{
protected:
    // m_strDir must be set before m_tSetting is built from it. The log folder is only named here,
    // not created; Init makes it for an enabled log. Discarding old messages lets a test count
    // exactly what its own log posts.
    void SetUp() override
    {
        m_clock.SetLocalTime(2023, 3, 22, 9, 5, 7, 42);
        DiscardPostedMessages();
        m_strDir = GetFolder() + "/SystemLog";
        m_tSetting = MakeSetting(m_strDir, "SystemLog");
    }

    // Zeroing leaves hWnd null and uMsg 0, so a test that wants notices has to fill in both. A
    // rest size of 0 lets a new day's file be created on any disk, and the purge tests count their
    // ages against the 30 days.
    static DAILYLOG_SETTING MakeSetting(const std::string &strDir, const char *pszName)
    {
        DAILYLOG_SETTING t;
        memset(&t, 0, sizeof(t));
        t.bEnable = TRUE;
        snprintf(t.szDir, sizeof(t.szDir), "%s", strDir.c_str());
        snprintf(t.szName, sizeof(t.szName), "%s", pszName);
        t.nRestSize = 0;
        t.nDaysOfDeadLine = 30;
        return t;
    }

    // Good for March 2023 and the name SystemLog only: DayFile(3) ends in
    // "/SystemLog_2023_03_03.log". It does not ask the clock, so a test can name the file of a day
    // that is not the current one.
    std::string DayFile(int nDay) const
    {
        char szName[64];
        snprintf(szName, sizeof(szName), "/SystemLog_2023_03_%02d.log", nDay);
        return m_strDir + szName;
    }

    // Takes the lines out of the log until an empty string says none is left, so a second call
    // returns just what was written in between. A line with empty text does not end the loop
    // early, because its stamp keeps the string non-empty.
    static std::vector<std::string> DispLines(CDailyLog &log)
    {
        std::vector<std::string> vec;
        for (CString str = log.GetDispLine(); !str.IsEmpty(); str = log.GetDispLine())
            vec.push_back((LPCSTR)str);
        return vec;
    }

    std::string GetFolder() const
    {
        return std::string(m_folder.GetPath());
    }

    CTestFolder m_folder;
    CFakeClock m_clock;
    std::string m_strDir;
    DAILYLOG_SETTING m_tSetting;
};

TEST_F(CDailyLogTest, InitCreatesTheDayFileAndFlushAppendsStampedCrLfLines)
{
    CDailyLog log;
    EXPECT_TRUE(log.Init(&m_tSetting));
    EXPECT_TRUE(FileExists(DayFile(22)));
    // Init leaves an empty file; nothing queued reaches the disk before Flush.
    EXPECT_EQ(ReadBytes(DayFile(22)), "");

    EXPECT_TRUE(log.Write("起動"));
    m_clock.Advance(1);
    // An empty text still makes a line of 30 bytes, the stamp and CR LF. The clock has moved by 1
    // ms, so this stamp ends in .043: lines are stamped when written, not when flushed.
    EXPECT_TRUE(log.Write(""));
    log.Flush();
    EXPECT_EQ(ReadBytes(DayFile(22)), std::string(STAMP_0905) + "起動\r\n" + "2023/03/22 09:05:07.043     \r\n");

    // A second flush appends; a flush with nothing queued writes nothing.
    log.Write("100% done");
    log.Flush();
    log.Flush();
    // 28 + 4 + 2, then 28 + 2, then 28 + 9 + 2 make 103 bytes. The 4 is the first text, so its two
    // characters have to be compiled to two bytes each. The 9 is "100% done" unchanged: Write does
    // not treat its text as a format.
    EXPECT_EQ(FileSize(DayFile(22)), 2 * 28 + 4 + 2 + 2 + 28 + 9 + 2);
}

TEST_F(CDailyLogTest, InitKeepsAnExistingDayFile)
{
    // The file has to be there before the first Init, so the test makes the folder itself.
    ASSERT_EQ(mkdir(m_strDir.c_str(), 0755), 0);
    WriteBytes(DayFile(22), "earlier\r\n");
    CDailyLog log;
    log.Init(&m_tSetting);
    log.Write("x");
    log.Flush();
    EXPECT_EQ(ReadBytes(DayFile(22)), "earlier\r\n" + std::string(STAMP_0905) + "x\r\n");
}

// Works without Init: a log that has no setting yet still stamps and shows its lines. The cases
// cover the zero padding and the highest value of the fields. DispLines empties the list in each
// round, so one log serves the whole table.
TEST_F(CDailyLogTest, LineStampHasTheMillisecondAndFiveBlanks)
{
    static const struct
    {
        int nMonth, nDay, nHour, nMinute, nSecond, nMs;
        const char *pszStamp;
    } s_aCases[] = {
        {3, 22, 9, 5, 7, 42, "2023/03/22 09:05:07.042     "},
        {1, 2, 0, 0, 0, 0, "2023/01/02 00:00:00.000     "},
        {12, 31, 23, 59, 59, 999, "2023/12/31 23:59:59.999     "},
    };
    CDailyLog log;
    for (const auto &c : s_aCases)
    {
        m_clock.SetLocalTime(2023, c.nMonth, c.nDay, c.nHour, c.nMinute, c.nSecond, c.nMs);
        log.Write("t");
        EXPECT_EQ(DispLines(log), std::vector<std::string>{std::string(c.pszStamp) + "t"});
    }
}

// The 201 writes and the 201 messages do not pair up: one message comes from Init, 200 from the
// shown lines, and the last write posts none because its line is not shown.
TEST_F(CDailyLogTest, ShownLinesAreBoundTo200AndEachIsAnnounced)
{
    HWND hWnd = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    m_tSetting.hWnd = hWnd;
    m_tSetting.uMsg = 0x4400;
    CDailyLog log;
    // Has to come before Init, whose own notice must already carry 5 in wParam.
    log.SetIndex(5);
    log.Init(&m_tSetting);
    // Raises the bound of the file queue so that it takes all 201 lines. The bound of 200 for
    // shown lines does not follow it.
    log.SetMaxLines(300);
    for (int i = 0; i < 201; i++)
    {
        CString str;
        str.Format("%d", i);
        EXPECT_TRUE(log.Write(str)) << i;
    }

    std::vector<MSG> vecPosted = PeekPostedMessages();
    ASSERT_EQ(vecPosted.size(), 201u); // Init's notice and one per displayed line
    for (const MSG &msg : vecPosted)
    {
        EXPECT_EQ(msg.hwnd, hWnd);
        EXPECT_EQ(msg.message, 0x4400u);
        EXPECT_EQ(msg.wParam, 5u);
        EXPECT_EQ(msg.lParam, 0);
    }
    std::vector<std::string> vecLines = DispLines(log);
    ASSERT_EQ(vecLines.size(), 200u);
    EXPECT_EQ(vecLines.front(), std::string(STAMP_0905) + "0");
    // A full list turns away the newest line and keeps the oldest, so 0 to 199 remain and 200 is
    // missing.
    EXPECT_EQ(vecLines.back(), std::string(STAMP_0905) + "199");

    // The 201st line was not shown but reaches the file.
    log.Flush();
    std::string strFile = ReadBytes(DayFile(22));
    // The five blanks are the end of the stamp, which makes this a line whose whole text is 200.
    EXPECT_NE(strFile.find("     200\r\n"), std::string::npos);
    UnregisterWindowHandle(hWnd);
}

// The result of Write speaks for the file queue alone. With a bound of 10, twelve writes return
// true ten times, yet all twelve lines are shown. A negative bound lets nothing into the queue.
TEST_F(CDailyLogTest, FileQueueBoundRefusesLinesButTheyAreStillShown)
{
    static const struct
    {
        int nMaxLines; // 0 keeps the default
        int nWrites;
        int nAccepted;
    } s_aCases[] = {
        {0, 201, 200},
        {10, 12, 10},
        {-1, 3, 0},
    };
    for (const auto &c : s_aCases)
    {
        // Init keeps an existing file. Without this unlink, the lines of the case before,
        // including the one flushed by its destructor, would count in the size checked below.
        unlink(DayFile(22).c_str());
        CDailyLog log;
        log.Init(&m_tSetting);
        if (c.nMaxLines != 0)
            log.SetMaxLines(c.nMaxLines);
        int nAccepted = 0;
        for (int i = 0; i < c.nWrites; i++)
            nAccepted += log.Write("x") ? 1 : 0;
        EXPECT_EQ(nAccepted, c.nAccepted) << c.nMaxLines;
        EXPECT_EQ(DispLines(log).size(), static_cast<size_t>(std::min(c.nWrites, 200))) << c.nMaxLines;
        log.Flush();
        // A line here is 28 + 1 + 2 = 31 bytes, so ten accepted lines give 310. Refused lines
        // leave no trace in the file.
        EXPECT_EQ(FileSize(DayFile(22)), c.nAccepted * 31) << c.nMaxLines;
        // Left out for the bound of -1: a flush empties the queue but does not change the bound,
        // so that log would go on refusing.
        if (c.nAccepted > 0)
        {
            EXPECT_TRUE(log.Write("x")) << "a flush makes room again";
        }
    }
}

// Write fixes the stamp and Flush picks the file. A line stamped 20 ms before the flush therefore
// stands in the file of the 23rd with the date of the 22nd, and the file of the 22nd stays empty.
TEST_F(CDailyLogTest, LinesStampedBeforeMidnightLandInTheNewDaysFile)
{
    CDailyLog log;
    log.Init(&m_tSetting);
    m_clock.SetLocalTime(2023, 3, 22, 23, 59, 59, 990);
    log.Write("late");
    m_clock.SetLocalTime(2023, 3, 23, 0, 0, 0, 10);
    log.Flush();
    EXPECT_EQ(ReadBytes(DayFile(22)), "");
    EXPECT_EQ(ReadBytes(DayFile(23)), "2023/03/22 23:59:59.990     late\r\n");
}

TEST_F(CDailyLogTest, NewDaysFileIsCreatedOnlyWhileEnoughSpaceIsFree)
{
    // More than any disk here holds: 2^31 - 1 GiB.
    static const struct
    {
        // The cases reach both ends of int. The lowest value is written as a difference because
        // 2147483648 does not fit an int before the minus is applied.
        int nRestSize;
        bool bCreated;
    } s_aCases[] = {
        {0, true},
        {-1, true}, // negative counts as 0
        {-2147483647 - 1, true},
        {2147483647, false},
    };
    for (const auto &c : s_aCases)
    {
        // The case before left the clock on the 23rd and its files on disk. Init must run on the
        // 22nd again, and the file of the 23rd must be gone, or the check for its creation would
        // find the old one.
        m_clock.SetLocalTime(2023, 3, 22, 9, 5, 7, 42);
        unlink(DayFile(22).c_str());
        unlink(DayFile(23).c_str());
        m_tSetting.nRestSize = c.nRestSize;
        CDailyLog log;
        log.Init(&m_tSetting); // the day of Init is created without the test
        EXPECT_TRUE(FileExists(DayFile(22))) << c.nRestSize;

        m_clock.SetLocalTime(2023, 3, 23, 0, 0, 1, 0);
        log.Flush(); // also with no line waiting
        EXPECT_EQ(FileExists(DayFile(23)), c.bCreated) << c.nRestSize;
        EXPECT_EQ(FileSize(DayFile(22)), 0) << c.nRestSize;
    }
}

// A flush that may not create the new day's file keeps its lines. With a bound of 3, "a" survives
// the first flush, "b" and "c" fill the queue and "d" is refused.
TEST_F(CDailyLogTest, LinesWaitForSpaceThenReachTheNewFile)
{
    m_tSetting.nRestSize = 2147483647;
    CDailyLog log;
    log.Init(&m_tSetting);
    m_clock.SetLocalTime(2023, 3, 23, 8, 0, 0, 0);
    log.SetMaxLines(3);
    EXPECT_TRUE(log.Write("a"));
    log.Flush();
    EXPECT_TRUE(log.Write("b"));
    EXPECT_TRUE(log.Write("c"));
    EXPECT_FALSE(log.Write("d")); // the queue stays full while space is short
    log.Flush();
    EXPECT_FALSE(FileExists(DayFile(23)));

    m_tSetting.nRestSize = 0;
    // A second Init changes the setting but keeps the queue, so the three lines come out in the
    // order they were written.
    log.Init(&m_tSetting);
    log.Flush();
    const std::string strStamp = "2023/03/23 08:00:00.000     ";
    EXPECT_EQ(ReadBytes(DayFile(23)), strStamp + "a\r\n" + strStamp + "b\r\n" + strStamp + "c\r\n");
}

// Flush does not rely on the file Init made. If it has vanished, the flush creates it again and
// the queued line is not lost.
TEST_F(CDailyLogTest, AFileDeletedByHandIsRecreatedAtTheNextFlush)
{
    CDailyLog log;
    log.Init(&m_tSetting);
    ASSERT_EQ(unlink(DayFile(22).c_str()), 0);
    log.Write("x");
    log.Flush();
    EXPECT_EQ(ReadBytes(DayFile(22)), std::string(STAMP_0905) + "x\r\n");
}

TEST_F(CDailyLogTest, AnExistingFileOfTheNewDateIsNotOpened)
{
    // The clock set back and forward again: the file of the new date exists
    // already, so the lines keep going to the file in use.
    CDailyLog log;
    log.Init(&m_tSetting);
    // Made after Init and before the clock moves, so the file of the 23rd already exists when the
    // flush meets the new date. The line then carries the stamp of the 23rd inside the file of the
    // 22nd.
    WriteBytes(DayFile(23), "");
    m_clock.SetLocalTime(2023, 3, 23, 1, 0, 0, 0);
    log.Write("x");
    log.Flush();
    EXPECT_EQ(ReadBytes(DayFile(22)), "2023/03/23 01:00:00.000     x\r\n");
    EXPECT_EQ(ReadBytes(DayFile(23)), "");
}

// Disabling stops the file output, not the queue: it still fills to 200 and refuses the next line
// until a flush drops its content. The flush leaves the shown lines alone, so they stay at 200 and
// the write after it finds no room among them. Not even the folder is created.
TEST_F(CDailyLogTest, DisabledLogWritesNoFileButShowsAndDropsItsLines)
{
    m_tSetting.bEnable = FALSE;
    CDailyLog log;
    log.Init(&m_tSetting);
    for (int i = 0; i < 200; i++)
        EXPECT_TRUE(log.Write("x"));
    EXPECT_FALSE(log.Write("x"));
    log.Flush();
    EXPECT_TRUE(log.Write("x")) << "the flush dropped the queued lines";
    EXPECT_FALSE(FileExists(m_strDir));
    EXPECT_EQ(DispLines(log).size(), 200u);
}

TEST_F(CDailyLogTest, AtTenMiBTheDayFileIsMovedAsideAndRestartsWithTheNotice)
{
    CDailyLog log;
    log.Init(&m_tSetting);
    // Grown to exactly 10 * 1024 * 1024 bytes after Init, so the flush is the step that meets the
    // limit. Reaching it is enough; the file need not exceed it.
    ASSERT_TRUE(MakeFileOfSize(DayFile(22), 10485760));
    log.Write("x");
    log.Flush();
    EXPECT_EQ(FileSize(m_strDir + "/SystemLog_2023_03_22_20230322090507.log"), 10485760);
    // The moved file gets the date and time of the flush added to its name and keeps its size. The
    // new file begins with the notice, which has no stamp and no line end, so the first log line
    // follows it directly.
    EXPECT_EQ(ReadBytes(DayFile(22)),
              "ファイルサイズが許容量(10485760 bytes)を超えたので削除しました。" + std::string(STAMP_0905) + "x\r\n");
}

TEST_F(CDailyLogTest, ADayFileNameOver259BytesWritesNoFile)
{
    // The name is the folder, '/', the log name and 15 bytes of date and
    // extension.
    static const struct
    {
        size_t nNameBytes;
        bool bWritten;
    } s_aCases[] = {
        {259, true},
        {260, false},
    };
    for (const auto &c : s_aCases)
    {
        // A different folder for each case, 'w' or 'd', because the last check asks whether the
        // folder exists and must not find the one made by the other case.
        std::string strBase = GetFolder() + "/" + std::string(100, c.bWritten ? 'w' : 'd');
        // Fills the name up to the wanted length: with a base of 120 bytes, 259 - 120 - 1 - 15 =
        // 123. The base has to stay more than 16 bytes below the wanted length, as the subtraction
        // is unsigned.
        size_t nLogName = c.nNameBytes - strBase.size() - 1 - 15;
        std::string strName(nLogName, 'n');
        DAILYLOG_SETTING t = MakeSetting(strBase, strName.c_str());
        std::string strFile = strBase + "/" + strName + "_2023_03_22.log";
        ASSERT_EQ(strFile.size(), c.nNameBytes);
        {
            CDailyLog log;
            log.Init(&t);
            EXPECT_TRUE(log.Write("x"));
            log.Flush();
            EXPECT_EQ(DispLines(log).size(), 1u);
        }
        EXPECT_EQ(FileExists(strFile), c.bWritten) << c.nNameBytes;
        // Nothing else either: a cut name would be some other file.
        EXPECT_EQ(FileExists(strBase), c.bWritten) << c.nNameBytes;
    }
}

// With two bytes for the Japanese character, 258 + 2 = 260 is one too many and the whole character
// goes, leaving 258 bytes, while 257 + 2 = 259 just fits. Cut or not, Printf returns true.
TEST_F(CDailyLogTest, PrintfFormatsAtMost259BytesOnACharacterBoundary)
{
    static const struct
    {
        std::string strText;
        std::string strExpected;
    } s_aCases[] = {
        {std::string(259, 'a'), std::string(259, 'a')},
        {std::string(260, 'a'), std::string(259, 'a')},
        {std::string(258, 'a') + "あ", std::string(258, 'a')},
        {std::string(257, 'a') + "あ", std::string(257, 'a') + "あ"},
    };
    CDailyLog log;
    for (const auto &c : s_aCases)
    {
        EXPECT_TRUE(log.Printf("%s", c.strText.c_str()));
        EXPECT_EQ(DispLines(log), std::vector<std::string>{STAMP_0905 + c.strExpected}) << c.strText.size();
    }
    EXPECT_TRUE(log.Printf("%s:%d", "件数", 3));
    EXPECT_EQ(DispLines(log), std::vector<std::string>{std::string(STAMP_0905) + "件数:3"});
}

// The inner block ends the log's life before the file is read; no Flush is called.
TEST_F(CDailyLogTest, DestructionFlushesTheQueuedLines)
{
    {
        CDailyLog log;
        log.Init(&m_tSetting);
        log.Write("last");
    }
    EXPECT_EQ(ReadBytes(DayFile(22)), std::string(STAMP_0905) + "last\r\n");
}

// A later Init replaces the setting as a whole, and a null pointer is refused.
TEST_F(CDailyLogTest, GetSettingReturnsTheSettingOfTheLastInit)
{
    CDailyLog log;
    log.Init(&m_tSetting);
    m_tSetting.nDaysOfDeadLine = 7;
    log.Init(&m_tSetting);
    DAILYLOG_SETTING t = log.GetSetting();
    EXPECT_EQ(t.nDaysOfDeadLine, 7);
    EXPECT_STREQ(t.szDir, m_strDir.c_str());
    EXPECT_FALSE(log.Init(NULL));
}

// Adds files with a chosen age to the log folder. They have to exist before DeleteOldLog runs, so
// the folder is made in SetUp and not left to Init.
class CDailyLogPurgeTest : public CDailyLogTest
{
protected:
    // The base SetUp goes first: it sets the clock read in the next line and the folder name used
    // after it. The time is read once, so all ages in a test count from the same second.
    void SetUp() override
    {
        CDailyLogTest::SetUp();
        m_tNow = CTime::GetCurrentTime().GetTime();
        ASSERT_EQ(mkdir(m_strDir.c_str(), 0755), 0);
    }

    // The time is set after the content, since writing would renew it. tAge is in seconds, and the
    // folder part of strRelative must exist already.
    std::string Make(const std::string &strRelative, time_t tAge)
    {
        std::string strPath = m_strDir + "/" + strRelative;
        WriteBytes(strPath, "x");
        SetFileTime(strPath, m_tNow - tAge);
        return strPath;
    }

    // Makes one level only, so "kept" has to come before "kept/deep".
    std::string MakeFolder(const std::string &strRelative)
    {
        std::string strPath = m_strDir + "/" + strRelative;
        mkdir(strPath.c_str(), 0755);
        return strPath;
    }

    time_t m_tNow = 0;
};

// The limit itself counts as old: 2592000 seconds are deleted, 2591999 are kept. Neither a foreign
// name nor the read-only mode protects a file, and the log folder itself stays.
TEST_F(CDailyLogPurgeTest, DeletesEveryFileAtLeastTheRetentionOld)
{
    std::string strExact = Make("SystemLog_2023_01_01.log", 30 * DAY);
    std::string strYoung = Make("SystemLog_2023_01_02.log", 30 * DAY - 1);
    std::string strOther = Make("notes.txt", 400 * DAY); // any name goes
    std::string strReadOnly = Make("ro.log", 31 * DAY);
    chmod(strReadOnly.c_str(), 0444);

    CDailyLog log;
    log.Init(&m_tSetting);
    EXPECT_TRUE(log.DeleteOldLog());
    EXPECT_FALSE(FileExists(strExact));
    EXPECT_TRUE(FileExists(strYoung));
    EXPECT_FALSE(FileExists(strOther));
    EXPECT_FALSE(FileExists(strReadOnly));
    EXPECT_TRUE(FileExists(DayFile(22)));
    EXPECT_TRUE(FileExists(m_strDir));
}

// Age decides for files, emptiness for folders. A single call deletes old/a.log and then "old",
// and likewise "kept/deep" inside a folder that stays because b.log is one day old.
TEST_F(CDailyLogPurgeTest, EmptiedAndEmptySubFoldersGoFullOnesStay)
{
    MakeFolder("old");
    std::string strOld = Make("old/a.log", 40 * DAY);
    std::string strEmpty = MakeFolder("empty");
    SetFileTime(strEmpty, m_tNow); // young, and removed all the same
    MakeFolder("kept");
    std::string strKept = Make("kept/b.log", DAY);
    MakeFolder("kept/deep");
    std::string strDeep = Make("kept/deep/c.log", 50 * DAY);

    CDailyLog log;
    log.Init(&m_tSetting);
    EXPECT_TRUE(log.DeleteOldLog());
    EXPECT_FALSE(FileExists(m_strDir + "/old"));
    EXPECT_FALSE(FileExists(strEmpty));
    EXPECT_TRUE(FileExists(strKept));
    EXPECT_FALSE(FileExists(m_strDir + "/kept/deep"));
}

// A retention of 0 or less switches the purge off; it does not mean that everything is too old. A
// folder name that is empty or only blanks is refused as well, even with 30 days.
TEST_F(CDailyLogPurgeTest, NothingIsPurgedWithoutRetentionOrFolder)
{
    std::string strOld = Make("a.log", 100 * DAY);
    static const struct
    {
        const char *pszDir; // NULL: the log's folder
        int nDays;
    } s_aCases[] = {
        {NULL, 0},
        {NULL, -1},
        {"", 30},
        {"   ", 30},
    };
    for (const auto &c : s_aCases)
    {
        DAILYLOG_SETTING t = m_tSetting;
        if (c.pszDir != NULL)
            snprintf(t.szDir, sizeof(t.szDir), "%s", c.pszDir);
        t.nDaysOfDeadLine = c.nDays;
        // A disabled log makes no file in Init, so the empty and blank folder names are used by
        // DeleteOldLog alone.
        t.bEnable = FALSE;
        CDailyLog log;
        log.Init(&t);
        EXPECT_FALSE(log.DeleteOldLog()) << c.nDays;
        EXPECT_TRUE(FileExists(strOld)) << c.nDays;
    }
}

// Blanks inside a folder name are part of it; only a name made of nothing but blanks counts as
// missing.
TEST_F(CDailyLogPurgeTest, AFolderWithBlanksIsPurged)
{
    std::string strDir = GetFolder() + "/my logs";
    ASSERT_EQ(mkdir(strDir.c_str(), 0755), 0);
    std::string strOld = strDir + "/a.log";
    WriteBytes(strOld, "x");
    SetFileTime(strOld, m_tNow - 30 * DAY);
    DAILYLOG_SETTING t = MakeSetting(strDir, "Log");
    CDailyLog log;
    log.Init(&t);
    EXPECT_TRUE(log.DeleteOldLog());
    EXPECT_FALSE(FileExists(strOld));
}

// The age of the link decides, not that of its target: keep.log is 100 days old, yet the link to
// it that is one day old stays.
TEST_F(CDailyLogPurgeTest, ALinkIsPurgedAsItselfNeverFollowed)
{
    // Outside the log's folder: old files and a read-only one that a
    // followed link would delete or make writable.
    std::string strOutside = GetFolder() + "/outside";
    ASSERT_EQ(mkdir(strOutside.c_str(), 0755), 0);
    std::string strTarget = strOutside + "/keep.log";
    WriteBytes(strTarget, "keep");
    chmod(strTarget.c_str(), 0444);
    SetFileTime(strTarget, m_tNow - 100 * DAY);

    static const struct
    {
        const char *pszLink;
        bool bToFolder;
        time_t tAge;
        bool bRemoved;
    } s_aCases[] = {
        {"old-folder-link", true, 40 * DAY, true},
        {"young-folder-link", true, DAY, false},
        {"old-file-link", false, 40 * DAY, true},
        {"young-file-link", false, DAY, false},
    };
    for (const auto &c : s_aCases)
    {
        std::string strLink = m_strDir + "/" + c.pszLink;
        ASSERT_EQ(symlink(c.bToFolder ? strOutside.c_str() : strTarget.c_str(), strLink.c_str()), 0);
        // The table depends on this setting the time of the link itself and not of what it points
        // to.
        ASSERT_TRUE(SetFileTime(strLink, m_tNow - c.tAge));
    }

    CDailyLog log;
    log.Init(&m_tSetting);
    EXPECT_TRUE(log.DeleteOldLog());
    for (const auto &c : s_aCases)
        EXPECT_EQ(FileExists(m_strDir + "/" + c.pszLink), !c.bRemoved) << c.pszLink;
    EXPECT_EQ(ReadBytes(strTarget), "keep");
    struct stat st;
    ASSERT_EQ(stat(strTarget.c_str(), &st), 0);
    // The mode must still be 0444: the purge deletes read-only files, and nothing it does for that
    // may reach the target through a link.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// Init runs on the window thread while the log thread flushes and purges the
// same log (the view registers its window at every start-up).
TEST(CDailyLogThreadTest, InitDuringFlushKeepsEveryQueuedLine)
{
    // No fake clock is declared here, so stamps and file name follow the real time.
    CTestFolder folder;
    std::string strDir = std::string(folder.GetPath()) + "/Log";
    DAILYLOG_SETTING t;
    memset(&t, 0, sizeof(t));
    t.bEnable = TRUE;
    snprintf(t.szDir, sizeof(t.szDir), "%s", strDir.c_str());
    snprintf(t.szName, sizeof(t.szName), "Log");
    t.nDaysOfDeadLine = 30;

    CDailyLog log;
    log.Init(&t);
    std::atomic<bool> bDone(false);
    std::atomic<int> nAccepted(0);
    // Flushes and purges without a pause until told to stop, so that the calls of the other two
    // threads fall into the middle of both.
    std::thread thFlush(
        [&]
        {
            while (!bDone)
            {
                log.Flush();
                log.DeleteOldLog();
            }
        });
    std::thread thInit(
        [&]
        {
            DAILYLOG_SETTING tNew = t;
            for (int i = 0; i < 200; i++)
            {
                // Alternates between 0x4400 and 0x4401, so each Init brings a setting that differs
                // from the one before.
                tNew.uMsg = 0x4400 + (i % 2);
                log.Init(&tNew);
            }
        });
    std::thread thWrite(
        [&]
        {
            // A write may be refused while the queue is full. That is no loss, so only accepted
            // lines are counted and compared with the file.
            for (int i = 0; i < 2000; i++)
                nAccepted += log.Write("line") ? 1 : 0;
        });
    // The flushing thread is stopped last, so it competes with the other two for as long as they
    // run. The flush after all joins fetches what its last round left in the queue.
    thWrite.join();
    thInit.join();
    bDone = true;
    thFlush.join();
    log.Flush();

    // The date is read after the run, so the count holds for a run that stays within one day. At
    // 34 bytes a line, 2000 lines make 68000 bytes, far below the size at which the file would be
    // moved aside.
    std::string strFile = ReadBytes(log.GetSetting().szDir + std::string("/") + "Log_" +
                                    []
                                    {
                                        SYSTEMTIME st;
                                        GetLocalTime(&st);
                                        char sz[32];
                                        snprintf(sz, sizeof(sz), "%04d_%02d_%02d", st.wYear, st.wMonth, st.wDay);
                                        return std::string(sz);
                                    }() +
                                    ".log");
    size_t nLines = 0;
    // The search text cannot overlap itself, so moving on by one byte counts no line twice.
    for (size_t n = strFile.find("line\r\n"); n != std::string::npos; n = strFile.find("line\r\n", n + 1))
        nLines++;
    EXPECT_EQ(nLines, static_cast<size_t>(nAccepted.load()));
}

} // namespace
