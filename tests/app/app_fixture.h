// A fresh installation folder for one test of the application shell: the
// executable's folder, the instance lock and the logs are the test's own.
// Each test case runs in its own process, so the engine's process-wide
// objects start fresh in each.
#pragma once

#include "app/mainfrm.h"
#include "app/plovante.h"
#include "app/plovantedoc.h"
#include "app/plovanteview.h"
#include "app/resources.h"
#include "engine/dailylogmanagers.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "tests/common/test_folder.h"
#include "tests/engine/db_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// A log line is the 23-byte time stamp, five blanks, then the text.
#define LOG_TEXT_OFFSET 28

class CAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The instance lock lives in the runtime folder: each test has its own.
        setenv("XDG_RUNTIME_DIR", CTestFolder::Disk(m_folder.GetPath()).c_str(), 1);
        RegisterAppResources();
        DiscardPostedMessages();
        TakeMessageBoxTexts();
        std::string strSettings;
        for (const char *pszLog : {"SystemLog", "ErrorLog", "MiningLog", "Setting1Log", "Setting2Log", "Setting3Log",
                                   "Setting4Log", "ProductInfoLog"})
            strSettings += std::string("[") + pszLog + "]\r\nEnable=0\r\n";
        m_folder.WriteFile("Log/LogSetting.ini", strSettings);
        // Refused at once: nothing listens on port 1.
        WriteDbSettings("127.0.0.1", 1, "plovante", "none", "none");
    }

    void WriteDbSettings(const std::string &strHost, int nPort, const std::string &strUser,
                         const std::string &strPassword, const std::string &strName)
    {
        m_folder.WriteFile("Plovante.ini", "[DB]\r\nHost=" + strHost + "\r\nUser=" + strUser +
                                               "\r\nPassword=" + strPassword + "\r\nDbName=" + strName +
                                               "\r\nDbPortNo=" + std::to_string(nPort) + "\r\n");
    }

    // Points Plovante.ini at the test database; FALSE (and the test skipped,
    // or failed under CI) without one.
    bool UseTestDb()
    {
        TEST_DB_SETTINGS db;
        if (!LoadTestDbSettings(&db))
        {
            if (IsCiRun())
                ADD_FAILURE() << "PLOVANTE_TEST_DB_* are not set (scripts/test starts the test database)";
            return false;
        }
        WriteDbSettings(db.strHost, db.nPort, db.strUser, db.strPassword, db.strName);
        return true;
    }

    // The engine's threads sleep up to 5 s between passes and the stop waits
    // for them; on this clock their sleeps return at once. It is never taken
    // away: the log thread outlives the test body.
    static void UseAutoAdvanceClock()
    {
        static CFakeClock *s_pClock = new CFakeClock(CFakeClock::AUTO_ADVANCE);
        (void)s_pClock;
    }

    static void LoadLogs()
    {
        CDailyLogManagerS::GetInstance()->LoadSettings(CDailyLogManagerS::GetInstance()->GetAppFilePath("Log") +
                                                       "/LogSetting.ini");
    }

    // The texts of the log's lines waiting for display, oldest first; they
    // are taken, so a later call sees only newer lines.
    static std::vector<std::string> TakeLogTexts(int nLog)
    {
        std::vector<std::string> vecTexts;
        CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
        int nId = pLog->GetLogId(nLog);
        if (nId < 0)
            return vecTexts;
        for (;;)
        {
            CString strLine = pLog->GetDispLine((UINT)nId);
            if (strLine.IsEmpty())
                break;
            std::string str(strLine.GetString());
            vecTexts.push_back(str.size() > LOG_TEXT_OFFSET ? str.substr(LOG_TEXT_OFFSET) : std::string());
        }
        return vecTexts;
    }

    static int CountMessages(UINT uMsg)
    {
        int n = 0;
        for (const MSG &msg : PeekPostedMessages())
            n += msg.message == uMsg ? 1 : 0;
        return n;
    }

    CTestFolder m_folder;
};

// The application started on the headless backend, its start's message
// boxes and posted messages dropped; closed and deleted after the test.
class CAppWindowTest : public CAppTest
{
protected:
    void SetUp() override
    {
        CAppTest::SetUp();
        m_pApp = new CPlovanteApp;
        ASSERT_TRUE(m_pApp->InitInstance());
        TakeMessageBoxTexts();
        DiscardPostedMessages();
        m_pFrame = static_cast<CMainFrame *>(m_pApp->m_pMainWnd);
    }
    void TearDown() override
    {
        if (m_pFrame != NULL && IsWindow(m_pFrame->GetSafeHwnd()))
            m_pFrame->SendMessage(WM_CLOSE);
        DiscardPostedMessages();
        delete m_pApp;
    }

    CPlovanteApp *m_pApp = NULL;
    CMainFrame *m_pFrame = NULL;
};

#define SKIP_WITHOUT_TEST_DB()                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!UseTestDb())                                                                                              \
            GTEST_SKIP() << "no test database: PLOVANTE_TEST_DB_* are not set (see scripts/testdb)";                   \
    } while (0)
