/*
 * Drives a set of daily logs through its manager: adding logs, writing by index, flushing and
 * purging on passes, and the last flush at destruction. Most tests hold a fake clock and call Run
 * themselves after Disable, so pass counts and stamps are exact. The thread test and the exit test
 * use the real clock and a started thread instead, so they look up the day's file by date and wait
 * or match loosely. A line counts as written only when it is read back from the file; GetDispLine
 * shows it earlier.
 */
#include "library/dailylogmanager.h"

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/time.h"
#include "tests/common/test_folder.h"
#include "tests/library/log_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

// The time set in SetUp followed by five blanks, 28 bytes in all. The file sizes below build on
// it: 28 + 4 for "line" + 2 for CR LF = 34.
const char STAMP[] = "2023/03/22 09:05:07.042     ";

// The day's file of a log, by the date the clock shows now.
std::string TodayFile(const std::string &strFolder, const char *pszName)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    char szDate[32];
    snprintf(szDate, sizeof(szDate), "%04d_%02d_%02d", st.wYear, st.wMonth, st.wDay);
    return strFolder + "/" + pszName + "/" + pszName + "_" + szDate + ".log";
}

class CDailyLogManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.SetLocalTime(2023, 3, 22, 9, 5, 7, 42);
        // Messages are kept outside the fixture, so leftovers of an earlier test would spoil the
        // count of posted ones.
        DiscardPostedMessages();
        m_strFolder = GetFolder();
    }

    // The date is fixed to the one SetUp gives the clock; tests on the real clock need TodayFile.
    std::string DayFile(const char *pszName) const
    {
        return m_strFolder + "/" + pszName + "/" + pszName + "_2023_03_22.log";
    }

    std::string GetFolder() const
    {
        return std::string(m_folder.GetPath());
    }

    // A manager is a local of the test body, so it is destroyed, last flush included, while this
    // folder and the clock still exist.
    CTestFolder m_folder;
    CFakeClock m_clock{CFakeClock::AUTO_ADVANCE};
    std::string m_strFolder;
};

TEST_F(CDailyLogManagerTest, AddIndexesTheLogsAndEachInitAnnouncesItsOwn)
{
    HWND hWnd = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CDailyLogManager manager;
    static const char *const s_apszNames[] = {"SystemLog", "ErrorLog", "MiningLog"};
    for (int i = 0; i < 3; i++)
    {
        DAILYLOG_SETTING t = MakeLogSetting(m_strFolder, s_apszNames[i]);
        t.hWnd = hWnd;
        t.uMsg = 0x4400;
        EXPECT_EQ(manager.Add(&t), i);
    }
    std::vector<MSG> vecPosted = PeekPostedMessages();
    // Stops the test here on a wrong count, since the loop below indexes three messages.
    ASSERT_EQ(vecPosted.size(), 3u);
    for (WPARAM i = 0; i < 3; i++)
        EXPECT_EQ(vecPosted[i].wParam, i);

    EXPECT_TRUE(manager.Write(1, "err"));
    EXPECT_EQ(std::string(manager.GetDispLine(1)), std::string(STAMP) + "err");
    EXPECT_EQ(std::string(manager.GetDispLine(0)), "");
    EXPECT_EQ(manager.Add(NULL), -1);
    UnregisterWindowHandle(hWnd);
}

TEST_F(CDailyLogManagerTest, BadIndexesAreRefused)
{
    CDailyLogManager manager;
    DAILYLOG_SETTING t = MakeLogSetting(m_strFolder, "SystemLog");
    manager.Add(&t);
    manager.Add(&t);
    // With two logs added, 2 is the first index past the end. The last two values turn negative
    // when cast to int for Printf.
    static const UINT s_anBad[] = {2, 3, static_cast<UINT>(-1), 0x80000000u};
    for (UINT nIndex : s_anBad)
    {
        DAILYLOG_SETTING tOut;
        EXPECT_FALSE(manager.Write(nIndex, "x")) << nIndex;
        EXPECT_FALSE(manager.Printf(static_cast<int>(nIndex), "%s", "x")) << nIndex;
        EXPECT_FALSE(manager.SetSetting(nIndex, &t)) << nIndex;
        EXPECT_FALSE(manager.GetSetting(nIndex, &tOut)) << nIndex;
        EXPECT_FALSE(manager.SetMaxLines(nIndex, 10)) << nIndex;
        EXPECT_EQ(std::string(manager.GetDispLine(nIndex)), "") << nIndex;
    }
    EXPECT_FALSE(manager.GetSetting(0, NULL));
    EXPECT_FALSE(manager.SetSetting(0, NULL));
}

TEST_F(CDailyLogManagerTest, SettingsAndBoundsReachTheLogByIndex)
{
    CDailyLogManager manager;
    DAILYLOG_SETTING t0 = MakeLogSetting(m_strFolder, "SystemLog");
    DAILYLOG_SETTING t1 = MakeLogSetting(m_strFolder, "ErrorLog");
    manager.Add(&t0);
    manager.Add(&t1);

    t1.nDaysOfDeadLine = 9;
    EXPECT_TRUE(manager.SetSetting(1, &t1));
    DAILYLOG_SETTING tOut;
    // GetSetting must fill tOut before it is compared, hence ASSERT. Log 0 keeps its 30 days, so
    // the change reached log 1 alone.
    ASSERT_TRUE(manager.GetSetting(1, &tOut));
    EXPECT_EQ(tOut.nDaysOfDeadLine, 9);
    ASSERT_TRUE(manager.GetSetting(0, &tOut));
    EXPECT_EQ(tOut.nDaysOfDeadLine, 30);

    // A bound of one line: no pass runs between the two writes, so "a" still fills the queue and
    // "b" is refused. Log 1 keeps its own bound.
    EXPECT_TRUE(manager.SetMaxLines(0, 1));
    EXPECT_TRUE(manager.Write(0, "a"));
    EXPECT_FALSE(manager.Write(0, "b"));
    EXPECT_TRUE(manager.Printf(1, "%s %d", "件数", 2));
    EXPECT_EQ(std::string(manager.GetDispLine(1)), std::string(STAMP) + "件数 2");

    // 259 bytes at most, never half a character.
    std::string strLong = std::string(258, 'a') + "あ";
    // The last character starts at byte 259 and needs more than the one byte left, so it is
    // dropped whole and 258 bytes remain.
    EXPECT_TRUE(manager.Printf(1, "%s", strLong.c_str()));
    EXPECT_EQ(std::string(manager.GetDispLine(1)), std::string(STAMP) + std::string(258, 'a'));
}

TEST_F(CDailyLogManagerTest, FirstFlushInThe51stPassAndFirstPurgeInThe1001st)
{
    CDailyLogManager manager;
    DAILYLOG_SETTING t = MakeLogSetting(m_strFolder, "SystemLog");
    manager.Add(&t);
    std::string strOld = m_strFolder + "/SystemLog/old.log";
    WriteBytes(strOld, "x");
    // 40 days of 86400 seconds, past the 30 days a log keeps its files, so the first purge must
    // delete it.
    ASSERT_TRUE(SetFileTime(strOld, CTime::GetCurrentTime().GetTime() - 40 * 86400));

    // Disabled, StartLog only stores the periods; the passes are driven here.
    manager.Disable();
    // At 100 ms a pass, 5000 ms is 50 passes and 100000 ms is 1000; the work falls in the pass
    // after them, the 51st and the 1001st.
    EXPECT_EQ(manager.StartLog(5000, 100000), 0);
    EXPECT_FALSE(manager.IsRunning());
    manager.Write(0, "line");
    for (int i = 1; i <= 50; i++)
        EXPECT_EQ(manager.Run(), 0);
    EXPECT_EQ(ReadBytes(DayFile("SystemLog")), "");
    manager.Run();
    EXPECT_EQ(ReadBytes(DayFile("SystemLog")), "2023/03/22 09:05:07.042     line\r\n");

    manager.Write(0, "next");
    for (int i = 52; i <= 101; i++)
        manager.Run();
    // Fifty passes after the first flush "next" is still queued, so the file holds one line of 34
    // bytes.
    EXPECT_EQ(FileSize(DayFile("SystemLog")), 34);
    manager.Run(); // the 102nd: the second flush
    EXPECT_EQ(FileSize(DayFile("SystemLog")), 68);

    for (int i = 103; i <= 1000; i++)
        manager.Run();
    EXPECT_TRUE(FileExists(strOld));
    manager.Run();
    EXPECT_FALSE(FileExists(strOld));
}

TEST_F(CDailyLogManagerTest, PeriodsOfZeroOrLessWorkOnEveryPass)
{
    CDailyLogManager manager;
    DAILYLOG_SETTING t = MakeLogSetting(m_strFolder, "SystemLog");
    manager.Add(&t);
    manager.Disable();
    // Zero for the flush and a negative period for the purge: a single Run must do both.
    manager.StartLog(0, -5);
    std::string strOld = m_strFolder + "/SystemLog/old.log";
    WriteBytes(strOld, "x");
    ASSERT_TRUE(SetFileTime(strOld, CTime::GetCurrentTime().GetTime() - 40 * 86400));
    manager.Write(0, "line");
    manager.Run();
    EXPECT_EQ(FileSize(DayFile("SystemLog")), 34);
    EXPECT_FALSE(FileExists(strOld));
}

// StartLog is never called, so no pass runs and only the destructor can have written these lines.
TEST_F(CDailyLogManagerTest, DestructionWritesTheLastLinesOfEveryLog)
{
    {
        CDailyLogManager manager;
        DAILYLOG_SETTING t0 = MakeLogSetting(m_strFolder, "SystemLog");
        DAILYLOG_SETTING t1 = MakeLogSetting(m_strFolder, "ErrorLog");
        manager.Add(&t0);
        manager.Add(&t1);
        manager.Write(0, "終了");
        manager.Write(1, "err");
    }
    EXPECT_EQ(ReadBytes(DayFile("SystemLog")), std::string(STAMP) + "終了\r\n");
    EXPECT_EQ(ReadBytes(DayFile("ErrorLog")), std::string(STAMP) + "err\r\n");
}

// The real log thread on the real clock, with a flush on every 100 ms pass.
TEST(CDailyLogManagerThreadTest, TheThreadFlushesAndStopsAtDestruction)
{
    CTestFolder folder;
    std::string strFolder = std::string(folder.GetPath());
    // Declared outside the block because the file is read again after the manager is gone.
    std::string strFile;
    {
        CDailyLogManager manager;
        DAILYLOG_SETTING t = MakeLogSetting(strFolder, "SystemLog");
        manager.Add(&t);
        EXPECT_EQ(manager.StartLog(0, 100000), 0);
        EXPECT_TRUE(manager.IsRunning());
        manager.Write(0, "by thread");
        strFile = TodayFile(strFolder, "SystemLog");
        // Polls for at most 200 x 10 ms, about two seconds, and leaves as soon as the line is in
        // the file.
        for (int i = 0; i < 200 && ReadBytes(strFile).find("by thread") == std::string::npos; i++)
            Sleep(10);
        EXPECT_NE(ReadBytes(strFile).find("by thread\r\n"), std::string::npos);
        // Whether a last pass or the destructor writes this line is open; it must be in the file
        // once the block ends.
        manager.Write(0, "at the end");
    }
    EXPECT_NE(ReadBytes(strFile).find("at the end\r\n"), std::string::npos);
}

// A process-wide log set whose first use comes before the clock's: statics
// go in the reverse order of their first use, so the clock would be gone
// while the log set's exit-time Stop waits and its last Flush stamps.
CDailyLogManager &LogSetUsedBeforeTheClock()
{
    static CDailyLogManager s_manager;
    return s_manager;
}

// Static storage without a destructor: read after every static has gone.
char g_szExitDayFile[MAX_PATH * 2];
char g_szExitFolder[MAX_PATH * 2];

// Registered before the log set exists, so it runs after the log set's end.
void ShowTheDayFileAfterTheLastStatic()
{
    // The death test matches what the child process prints on stderr. If this ran before the last
    // flush, the line would be absent between the brackets.
    fprintf(stderr, "[%s]", ReadBytes(g_szExitDayFile).c_str());
    std::error_code ec;
    // exit does not destroy the locals of the test body, so the child's CTestFolder never cleans
    // up and its folder is removed here. The error_code form reports failure without throwing, as
    // an exception leaving an atexit handler ends the process.
    std::filesystem::remove_all(g_szExitFolder, ec);
}

void WriteThroughALogSetFirstUsedBeforeTheClockThenExit(const std::string &strFolder)
{
    snprintf(g_szExitFolder, sizeof(g_szExitFolder), "%s", strFolder.c_str());
    atexit(ShowTheDayFileAfterTheLastStatic);
    CDailyLogManager &manager = LogSetUsedBeforeTheClock();
    DAILYLOG_SETTING t = MakeLogSetting(strFolder, "SystemLog");
    manager.Add(&t); // the clock's first use: the day's file name
    // Reads the clock, so it must stay below the log set's construction, and it must run before
    // exit, while the clock still exists.
    snprintf(g_szExitDayFile, sizeof(g_szExitDayFile), "%s", TodayFile(strFolder, "SystemLog").c_str());
    // The first flush is 51 passes away, about five seconds, so the line below is left for the
    // flush at exit.
    manager.StartLog(5000, 100000);
    manager.Write(0, "at exit");
    exit(0);
}

// A fresh process of its own (the threadsafe style re-runs only this test),
// so nothing has read the clock before the log set is constructed.
TEST(CDailyLogManagerExitDeathTest, ALogSetFirstUsedBeforeTheClockStillFlushesAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CTestFolder folder;
    // The stamp comes from the real clock, so the pattern accepts any digits and separators. The
    // brackets require the file to hold exactly this one line.
    EXPECT_EXIT(WriteThroughALogSetFirstUsedBeforeTheClockThenExit(std::string(folder.GetPath())),
                ::testing::ExitedWithCode(0), "\\[[0-9/:. ]+ at exit\r\n\\]");
}

} // namespace
