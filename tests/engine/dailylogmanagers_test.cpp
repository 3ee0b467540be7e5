/*
 * Runs the engine's log manager against throwaway folders and checks what comes back through three
 * outlets: the display line, the day file and the messages posted to a notify window. A test first
 * writes Log/LogSetting.ini, then builds a CTestLogSet and calls LoadSettings, because the
 * presence of that file decides whether the logs exist at all. Lines go in by log number, and
 * TakeText takes them out again through the id that GetLogId gives for that number. File contents
 * are checked after the set is destroyed, since that is when held lines are certain to be written.
 */
#include "engine/dailylogmanagers.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{

// A log set of the test's own: the process-wide one cannot be reset. Like
// every class over the log thread, it stops the thread before its own part
// is torn down.
class CTestLogSet : public CDailyLogManagerS
{
public:
    CTestLogSet() = default;
    ~CTestLogSet() override
    {
        Stop();
    }
};

// Indexed by log number, so the order must follow the LOG_ constants. The part after the last '/'
// doubles as the expected log name.
const char *const s_aLogFolder[LOG_COUNT] = {"Log/SystemLog",   "Log/ErrorLog",      "Log/MiningLog",
                                             "Log/Setting1Log", "Log/Setting2Log",   "Log/Setting3Log",
                                             "Log/Setting4Log", "Log/ProductInfoLog"};

// "YYYY/MM/DD hh:mm:ss.mmm" and five blanks.
const size_t STAMP_LENGTH = 28;

std::string Str(const CString &str)
{
    return std::string((LPCSTR)str, (size_t)str.GetLength());
}

// The text of the oldest display line of a log, without its stamp.
std::string TakeText(CDailyLogManagerS &logs, int nLog)
{
    // Reading a display line also removes it, so a test has to take each line it wrote before it
    // checks the next one. A result shorter than the stamp is returned inside a readable text, so
    // the comparison fails with a message instead of substr throwing.
    std::string strLine = Str(logs.GetDispLine((UINT)logs.GetLogId(nLog)));
    return strLine.size() >= STAMP_LENGTH ? strLine.substr(STAMP_LENGTH) : "(no line: " + strLine + ")";
}

} // namespace

class DailyLogManagersTest : public TestFolderTest
{
protected:
    // Only names the path; a test that wants logs must write the file itself. Tests that move the
    // install folder build their own path and override the module file name as well.
    CString SettingPath()
    {
        return m_folder.Path("Log/LogSetting.ini");
    }
};

TEST_F(DailyLogManagersTest, WithoutSettingsFileNoLogExists)
{
    CTestLogSet logs;
    logs.LoadSettings(SettingPath());
    EXPECT_FALSE(logs.IsRunning());
    // Starts at -1 and ends at LOG_COUNT, so both numbers just outside the range are tried along
    // with the valid ones. Without a settings file they all get the same refusal.
    for (int nLog = -1; nLog <= LOG_COUNT; nLog++)
    {
        EXPECT_EQ(logs.GetLogId(nLog), -1) << nLog;
        EXPECT_FALSE(logs.WriteLog(nLog, "line %d", nLog)) << nLog;
        EXPECT_FALSE(logs.WriteLogString(nLog, "line")) << nLog;
        EXPECT_FALSE(logs.SetNotifyWindow(nLog, NULL, 0x4400)) << nLog;
    }
    // The folders are made all the same, so a later start finds them.
    EXPECT_TRUE(PathIsDirectoryA(m_folder.Path("Log")));
    for (const char *pszFolder : s_aLogFolder)
    {
        EXPECT_TRUE(PathIsDirectoryA(m_folder.Path(pszFolder))) << pszFolder;
    }
}

TEST_F(DailyLogManagersTest, EmptySettingsFileAddsEightLogsThatOnlyShowLines)
{
    // An empty file is enough to create the logs; each key it lacks takes its default, which the
    // loop below reads back.
    ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", ""));
    {
        // The inner scope ends the log set, and with it the log thread, before the search for day
        // files. A line still waiting to be written can therefore not hide behind the missing
        // file.
        CTestLogSet logs;
        logs.LoadSettings(SettingPath());
        for (int nLog = 0; nLog < LOG_COUNT; nLog++)
        {
            ASSERT_EQ(logs.GetLogId(nLog), nLog);
            DAILYLOG_SETTING tSetting;
            ASSERT_TRUE(logs.GetSetting((UINT)nLog, &tSetting));
            EXPECT_EQ(tSetting.bEnable, FALSE);
            EXPECT_EQ(tSetting.nRestSize, 2);
            EXPECT_EQ(tSetting.nDaysOfDeadLine, 30);
            EXPECT_EQ(std::string(tSetting.szDir), Str(m_folder.Path(s_aLogFolder[nLog])));
            // The name is the last part of the folder: "Log/SystemLog" gives "SystemLog".
            EXPECT_EQ(std::string(tSetting.szName), std::string(strrchr(s_aLogFolder[nLog], '/') + 1));
            EXPECT_TRUE(logs.WriteLog(nLog, "line of %d", nLog));
            EXPECT_EQ(TakeText(logs, nLog), "line of " + std::to_string(nLog));
        }
        EXPECT_EQ(logs.GetLogId(LOG_COUNT), -1);
        EXPECT_FALSE(logs.WriteLog(LOG_COUNT, "beyond"));
    }
    CFileFind find;
    EXPECT_FALSE(find.FindFile(m_folder.Path("Log/SystemLog/*.log"))) << "a disabled log wrote a file";
}

TEST_F(DailyLogManagersTest, SettingsAreReadPerLogSection)
{
    // Each section leaves out keys that the other one gives. ErrorLog must stay disabled although
    // MiningLog is enabled, and MiningLog must keep the defaults 2 and 30. RestSize=0 differs from
    // the default 2, so a zero that was read cannot be mistaken for a missing key.
    ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", "[ErrorLog]\r\nRestSize=0\r\nDaysOfDeadLine=7\r\n"
                                                         "[MiningLog]\r\nEnable=1\r\n"));
    CTestLogSet logs;
    logs.LoadSettings(SettingPath());
    DAILYLOG_SETTING tSetting;
    ASSERT_TRUE(logs.GetSetting((UINT)logs.GetLogId(LOG_ERROR), &tSetting));
    EXPECT_EQ(tSetting.bEnable, FALSE);
    EXPECT_EQ(tSetting.nRestSize, 0);
    EXPECT_EQ(tSetting.nDaysOfDeadLine, 7);
    ASSERT_TRUE(logs.GetSetting((UINT)logs.GetLogId(LOG_MINING), &tSetting));
    EXPECT_EQ(tSetting.bEnable, TRUE);
    EXPECT_EQ(tSetting.nRestSize, 2);
    EXPECT_EQ(tSetting.nDaysOfDeadLine, 30);
}

TEST_F(DailyLogManagersTest, WritesStampedLinesToTheDayFile)
{
    ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", "[SystemLog]\r\nEnable=1\r\nRestSize=0\r\n"));
    // The clock has to be in place before the first line is written, because both the stamp and
    // the date in the file name come from it.
    CFakeClock clock(CFakeClock::MANUAL);
    clock.SetLocalTime(2023, 3, 22, 9, 5, 7, 42);
    // Held by pointer so that the set can be destroyed at a chosen moment, while the helper thread
    // below is already moving the clock.
    auto pLogs = std::make_unique<CTestLogSet>();
    pLogs->LoadSettings(SettingPath());
    EXPECT_TRUE(pLogs->WriteLog(LOG_SYSTEM, "%s 起動 Ver %s", "Plovante", "2.16.00"));
    EXPECT_TRUE(pLogs->WriteLogString(LOG_SYSTEM, "100% done"));

    // The log thread sleeps on the fake clock: move time on until it ends.
    std::atomic<bool> bDone{false};
    std::thread tAdvance(
        [&]
        {
            while (!bDone)
            {
                // The short wait lets the loop look at bDone again when no thread is asleep, so
                // the helper ends soon after the flag is set. The time added here does not show in
                // the file: both lines were stamped at .042, before the helper started.
                if (clock.WaitForSleepers(1, 20))
                {
                    clock.Advance(100);
                }
            }
        });
    pLogs.reset(); // stops the thread; every log writes what it holds
    bDone = true;
    tAdvance.join();

    EXPECT_EQ(m_folder.ReadFile("Log/SystemLog/SystemLog_2023_03_22.log"),
              "2023/03/22 09:05:07.042     Plovante 起動 Ver 2.16.00\r\n"
              "2023/03/22 09:05:07.042     100% done\r\n");
}

TEST_F(DailyLogManagersTest, FormattedTextsAreCutOnCharacterBoundaries)
{
    ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", ""));
    CTestLogSet logs;
    logs.LoadSettings(SettingPath());
    const std::string strKana = "\x82\xA0"; // one double-byte character
    static const struct
    {
        // Count of single-byte letters, then whether the double-byte character follows, then the
        // bytes expected to survive. The limit is 259 bytes: 257 + 2 = 259 fits whole, while 258 +
        // 2 = 260 does not, and cutting at 259 would leave half a character, so 258 remain.
        size_t nSingle;
        bool bKana;
        size_t nStored;
    } s_aCases[] = {
        {259, false, 259}, // exactly the limit: whole
        {300, false, 259},
        {257, true, 259}, // the character ends at the limit
        {258, true, 258}, // the character straddles the limit: left out
    };
    for (const auto &c : s_aCases)
    {
        std::string strText = std::string(c.nSingle, 'A') + (c.bKana ? strKana : "");
        EXPECT_TRUE(logs.WriteLog(LOG_ERROR, "%s", strText.c_str()));
        EXPECT_EQ(TakeText(logs, LOG_ERROR), strText.substr(0, c.nStored)) << c.nSingle << " " << c.bKana;
    }
    // A finished text is handed over as it is, whatever its length.
    std::string strLong(1000, 'B');
    EXPECT_TRUE(logs.WriteLogString(LOG_ERROR, strLong.c_str()));
    EXPECT_EQ(TakeText(logs, LOG_ERROR), strLong);
}

TEST_F(DailyLogManagersTest, NotifyWindowIsToldAtOnceAndForEveryLine)
{
    ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", ""));
    CTestLogSet logs;
    logs.LoadSettings(SettingPath());
    // Messages left over from earlier work would spoil the count of two below.
    DiscardPostedMessages();
    HWND hView = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(logs.SetNotifyWindow(LOG_ERROR, hView, 0x4400));
    EXPECT_TRUE(logs.WriteLog(LOG_ERROR, "after"));
    std::vector<MSG> vecMsg = PeekPostedMessages();
    // One message comes from setting the window and one from the line written after it. Both carry
    // the log number in wParam, which is how a window serving several logs can tell them apart.
    ASSERT_EQ(vecMsg.size(), 2u);
    for (const MSG &msg : vecMsg)
    {
        EXPECT_EQ(msg.hwnd, hView);
        EXPECT_EQ(msg.message, 0x4400u);
        EXPECT_EQ(msg.wParam, (WPARAM)LOG_ERROR);
    }
    DiscardPostedMessages();
    UnregisterWindowHandle(hView);
}

TEST_F(DailyLogManagersTest, InstallFolderWithPercentSignIsKeptInLogFolders)
{
    // The folder name holds "%s" and "%n", which would be taken as conversions if a path were ever
    // used as a format string.
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("a%sb%n"), NULL));
    SetModuleFileNameOverrideForTest(m_folder.Path("a%sb%n/Plovante"));
    ASSERT_TRUE(m_folder.WriteFile("a%sb%n/Log/LogSetting.ini", ""));
    CTestLogSet logs;
    logs.LoadSettings(m_folder.Path("a%sb%n/Log/LogSetting.ini"));
    DAILYLOG_SETTING tSetting;
    ASSERT_TRUE(logs.GetSetting((UINT)logs.GetLogId(LOG_PRODUCTINFO), &tSetting));
    EXPECT_EQ(std::string(tSetting.szDir), Str(m_folder.Path("a%sb%n/Log/ProductInfoLog")));
    EXPECT_TRUE(PathIsDirectoryA(m_folder.Path("a%sb%n/Log/ProductInfoLog")));
    // The override is not tied to the log set, so it is pointed back at the plain test folder
    // before the next test.
    SetModuleFileNameOverrideForTest(m_folder.Path("Plovante"));
}

// The day file is the folder, '/', the name and "_YYYY_MM_DD.log", within
// 259 bytes. An install folder of 216 bytes leaves room for Setting4Log
// (258) but not for ProductInfoLog (264).
TEST_F(DailyLogManagersTest, LogWhoseDayFileWouldNotFitIsNotAdded)
{
    const size_t nFolder = 216; // with its trailing '/'
    std::string strRoot = Str(m_folder.GetPath());
    // Checked before the subtraction below, which is unsigned and would wrap to a huge length for
    // a deep test folder.
    ASSERT_LT(strRoot.size() + 3, nFolder) << "test folder too deep for this case";
    // Two bytes go to the '/' before and after the padding. A root of 40 bytes gets 174 letters:
    // 40 + 1 + 174 + 1 = 216.
    std::string strPad(nFolder - strRoot.size() - 2, 'p');
    const std::string &strInstall = strPad;
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path(strInstall.c_str()), NULL));
    SetModuleFileNameOverrideForTest(m_folder.Path((strInstall + "/Plovante").c_str()));
    ASSERT_TRUE(m_folder.WriteFile((strInstall + "/Log/LogSetting.ini").c_str(), ""));

    CTestLogSet logs;
    // Confirms the sum above with the folder the log set itself sees; if it were off by a few
    // bytes, the 258 and 264 cases would no longer lie on either side of the limit.
    ASSERT_EQ((size_t)logs.GetAppFolder(FALSE).GetLength(), nFolder);
    logs.LoadSettings(m_folder.Path((strInstall + "/Log/LogSetting.ini").c_str()));
    for (int nLog = 0; nLog < LOG_PRODUCTINFO; nLog++)
    {
        EXPECT_EQ(logs.GetLogId(nLog), nLog);
    }
    // Only the log that does not fit is left out; the ones before it keep their numbers as ids.
    // Later calls for it fail just as they do for an unknown log.
    EXPECT_EQ(logs.GetLogId(LOG_PRODUCTINFO), -1);
    EXPECT_FALSE(logs.WriteLog(LOG_PRODUCTINFO, "dropped"));
    EXPECT_FALSE(logs.SetNotifyWindow(LOG_PRODUCTINFO, NULL, 0x4400));
    SetModuleFileNameOverrideForTest(m_folder.Path("Plovante"));
}
