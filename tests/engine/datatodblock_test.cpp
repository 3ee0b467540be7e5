// The writer against rows another session holds locked: a lock wait that
// times out and a deadlock are no lost link and no refusal. The record stays
// at the head of its queue, one line says that the kind waits, and once the
// lock goes every record is stored exactly once.
#include "engine/datatodb.h"

#include "engine/ringqueue.h"
#include "tests/engine/datatodb_fixture.h"
#include "tests/engine/datatodb_server.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{
typedef std::vector<std::string> LINES;

const char c_szLockWait[] = "Lock wait timeout exceeded; try restarting transaction";
const char c_szDeadlock[] = "Deadlock found when trying to get lock; try restarting transaction";

class DataToDbLockTest : public WriterDbFixture
{
protected:
    void SetUp() override
    {
        SetUpOn(NULL);
    }

    void SetUpOn(const TEST_DB_SETTINGS *pServer)
    {
        SetUpWriter(true, pServer);
        if (HasFatalFailure() || IsSkipped())
            return;
        m_writer.Disable();
        ASSERT_TRUE(m_writer.Init(&m_aQueue[0], &m_aQueue[1], &m_aQueue[2], &m_aQueue[3], &m_aQueue[4], &m_aQueue[5]));
        ASSERT_TRUE(m_locker.Connect(m_settings));
    }

    void TearDown() override
    {
        if (m_locker.Handle() != NULL)
            m_locker.Exec("ROLLBACK");
        WriterDbFixture::TearDown();
    }

    // The writer's own session: how long its statements wait for a lock.
    void SetWriterLockWait(int nSeconds)
    {
        ASSERT_TRUE(
            m_writer.m_MySql.Query(("SET SESSION innodb_lock_wait_timeout = " + std::to_string(nSeconds)).c_str()));
    }

    void PushSetting(int nBlock, const char *pszWorkId, int nNgBit)
    {
        SETTING_DATA t = SettingRecord(pszWorkId, 1, 1, nNgBit);
        ASSERT_TRUE(m_aQueue[nBlock].Push(&t, 0));
    }

    std::string Count(int nBlock)
    {
        return m_client.Value("SELECT COUNT(*) FROM " + m_astrTable[nBlock]);
    }

    static std::string WaitLine(const char *pszTag, const char *pszError)
    {
        return std::string(pszTag) + "データベースロック待ちのため再試行します：" + pszError;
    }

    CRingQueue m_aQueue[COLLECT_COUNT] = {{sizeof(MINING_DATA), 20, 0}, {sizeof(SETTING_DATA), 5, 0},
                                          {sizeof(SETTING_DATA), 5, 0}, {sizeof(SETTING_DATA), 5, 0},
                                          {sizeof(SETTING_DATA), 5, 0}, {sizeof(PRODUCTS_INFO_DATA), 10, 0}};
    CDataToDBProbe m_writer;
    // The other session, which holds the locks.
    CTestDbClient m_locker;
};
} // namespace

// The fault: each lock-wait time-out counted as a lost link, the answered
// ping made the record suspect and its second time-out dropped it, so the
// records of a table locked for a while vanished without a word.
TEST_F(DataToDbLockTest, StoresEveryRecordOnceAfterARowLock)
{
    ASSERT_NO_FATAL_FAILURE(SetWriterLockWait(0));
    for (const char *psz : {"W1", "W2", "W3"})
        ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING1, psz, 0));
    ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING2, "X1", 0));
    ASSERT_EQ(m_locker.Exec("BEGIN"), "");
    ASSERT_EQ(m_locker.Exec("SELECT * FROM " + m_astrTable[COLLECT_SETTING1] + " FOR UPDATE"), "");

    // Far more passes than two failures per record.
    EXPECT_FALSE(m_writer.StorePass());
    EXPECT_EQ(Count(COLLECT_SETTING2), "1") << "a locked kind holds up no other kind";
    for (int i = 0; i < 9; i++)
        EXPECT_FALSE(m_writer.StorePass()) << i;
    SETTING_DATA tHead;
    ASSERT_GT(m_aQueue[COLLECT_SETTING1].Peek(&tHead), 0);
    EXPECT_STREQ(tHead.WorkId, "W1") << "the first record waits at the head";

    ASSERT_EQ(m_locker.Exec("ROLLBACK"), "");
    for (int i = 0; i < 5 && m_aQueue[COLLECT_SETTING1].Peek(NULL) > 0; i++)
        m_writer.StorePass();
    EXPECT_EQ(m_aQueue[COLLECT_SETTING1].Peek(NULL), 0);
    EXPECT_EQ(m_client.Rows("SELECT WorkId, COUNT(*) FROM " + m_astrTable[COLLECT_SETTING1] +
                            " GROUP BY WorkId ORDER BY WorkId"),
              (TEST_DB_ROWS{{V("W1"), V("1")}, {V("W2"), V("1")}, {V("W3"), V("1")}}))
        << "records stored after the lock";

    std::string strWait = WaitLine("[設定１データ]", c_szLockWait);
    EXPECT_EQ(TakeLines(LOG_SETTING1),
              (LINES{strWait, "[設定１データ]データ格納完了：Ret = 1, WorkID = W1, OP = 1, Measure = 1",
                     "[設定１データ]データ格納完了：Ret = 1, WorkID = W2, OP = 1, Measure = 1",
                     "[設定１データ]データ格納完了：Ret = 1, WorkID = W3, OP = 1, Measure = 1"}));
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{strWait}) << "one line for the wait, no recovery line";
}

// At the stop a kind that meets a lock is not tried again: its records are
// discarded, the other kinds are stored, and the count says so. The wait is
// set to none here, which hides what each try costs; the tests at the
// server's own wait below show it.
TEST_F(DataToDbLockTest, DiscardsAndCountsWhatALockHoldsAtTheStop)
{
    ASSERT_NO_FATAL_FAILURE(SetWriterLockWait(0));
    ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING3, "W1", 0));
    ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING3, "W2", 0));
    MINING_DATA tMining = MiningRecord("M1", 1);
    ASSERT_TRUE(m_aQueue[COLLECT_MINING].Push(&tMining, 0));
    ASSERT_EQ(m_locker.Exec("BEGIN"), "");
    ASSERT_EQ(m_locker.Exec("SELECT * FROM " + m_astrTable[COLLECT_SETTING3] + " FOR UPDATE"), "");

    m_writer.StoreRemaining();
    for (CRingQueue &q : m_aQueue)
        EXPECT_EQ(q.Peek(NULL), 0);
    EXPECT_EQ(Count(COLLECT_MINING), "1");
    ASSERT_EQ(m_locker.Exec("ROLLBACK"), "");
    EXPECT_EQ(Count(COLLECT_SETTING3), "0");
    std::string strWait = WaitLine("[設定３データ]", c_szLockWait);
    EXPECT_EQ(TakeLines(LOG_SETTING3), LINES{strWait});
    EXPECT_EQ(TakeLines(LOG_ERROR), (LINES{strWait, "データ格納未完了のため2件のデータを破棄しました"}));
}

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
} // namespace

// At the server's own lock wait (50 s) the one writer stalled every kind
// behind a locked one: a lock now costs a pass about a second, and the other
// kinds go on, a record a pass.
TEST_F(DataToDbLockTest, OtherKindsAreStoredWhileOneTableIsLocked)
{
    ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING2, "X1", 0));
    for (int i = 1; i <= 3; i++)
    {
        MINING_DATA t = MiningRecord(("M" + std::to_string(i)).c_str(), i);
        ASSERT_TRUE(m_aQueue[COLLECT_MINING].Push(&t, 0));
    }
    ASSERT_EQ(m_locker.Exec("BEGIN"), "");
    ASSERT_EQ(m_locker.Exec("SELECT * FROM " + m_astrTable[COLLECT_SETTING2] + " FOR UPDATE"), "");

    auto tStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; i++)
        EXPECT_FALSE(m_writer.StorePass()) << i;
    double dSeconds = SecondsSince(tStart);
    EXPECT_EQ(Count(COLLECT_MINING), "3");
    EXPECT_LT(dSeconds, 15.0) << "three passes, each waiting once for the lock";
    std::string strWait = WaitLine("[設定２データ]", c_szLockWait);
    EXPECT_EQ(TakeLines(LOG_SETTING2), LINES{strWait});
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{strWait});

    ASSERT_EQ(m_locker.Exec("ROLLBACK"), "");
    EXPECT_TRUE(m_writer.StorePass());
    EXPECT_EQ(Count(COLLECT_SETTING2), "1");
}

// Closing with every table locked: the pass in hand costs each kind one
// short wait, and the drain at the stop tries no waiting kind again, so the
// close ends in seconds however long the other session holds on.
TEST_F(DataToDbLockTest, CloseWithEveryTableLockedEndsWithoutWaitingAgain)
{
    ASSERT_EQ(m_locker.Exec("BEGIN"), "");
    for (const std::string &strTable : m_astrTable)
        ASSERT_EQ(m_locker.Exec("SELECT * FROM " + strTable + " FOR UPDATE"), "");
    MINING_DATA tMining = MiningRecord("M1", 1);
    ASSERT_TRUE(m_aQueue[COLLECT_MINING].Push(&tMining, 0));
    for (int nBlock = COLLECT_SETTING1; nBlock <= COLLECT_SETTING4; nBlock++)
        ASSERT_NO_FATAL_FAILURE(PushSetting(nBlock, "W1", 0));
    ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING1, "W2", 0));
    PRODUCTS_INFO_DATA tProducts = ProductsRecord("20261221103000", 2);
    ASSERT_TRUE(m_aQueue[COLLECT_PRODUCTINFO].Push(&tProducts, 0));

    auto tStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_writer.StorePass());
    double dPass = SecondsSince(tStart);
    tStart = std::chrono::steady_clock::now();
    m_writer.StoreRemaining();
    double dDrain = SecondsSince(tStart);
    EXPECT_LT(dPass, 6 * 2.5) << "six kinds, one short wait each";
    EXPECT_LT(dDrain, 2.0) << "no waiting kind is tried again";

    for (CRingQueue &q : m_aQueue)
        EXPECT_EQ(q.Peek(NULL), 0);
    LINES lines = TakeLines(LOG_ERROR);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back(), "データ格納未完了のため7件のデータを破棄しました");
    ASSERT_EQ(m_locker.Exec("ROLLBACK"), "");
    for (const std::string &strTable : m_astrTable)
        EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + strTable), "0") << strTable;
}

namespace
{
// On a server of its own: the test reads the server's count of row-lock
// waits, which other tests would move.
class DataToDbDeadlockTest : public DataToDbLockTest
{
protected:
    void SetUp() override
    {
        TEST_DB_SETTINGS shared;
        REQUIRE_TEST_DB(&shared);
        TEST_DB_SETTINGS own;
        ASSERT_TRUE(m_server.Start(&own));
        SetUpOn(&own);
    }

    void TearDown() override
    {
        DataToDbLockTest::TearDown();
        m_server.Remove();
    }

    std::string RowLockWaits()
    {
        TEST_DB_ROWS rows = m_client.Rows("SHOW GLOBAL STATUS LIKE 'Innodb_row_lock_current_waits'");
        return rows.size() == 1 && rows[0].size() == 2 ? rows[0][1].str : std::string();
    }

    CPrivateTestDb m_server;
};
} // namespace

// Two rows share the record's key. The writer's update locks the first and
// waits for the second, which the other session holds; that session then
// asks for the first. The server rolls back the lighter transaction, the
// writer's: its record waits for the next pass and then updates both rows.
TEST_F(DataToDbDeadlockTest, RetriesARecordChosenAsDeadlockVictim)
{
    std::string strTable = m_astrTable[COLLECT_SETTING2];
    for (int i = 0; i < 2; i++)
    {
        ASSERT_EQ(m_client.Exec("INSERT INTO " + strTable +
                                " (WorkId, DateTime, OpNo, MeasureItem, NgBit)"
                                " VALUES ('W1', '20261221103000', 1, 1, 0)"),
                  "");
    }
    std::string strFirst = m_client.Value("SELECT MIN(Id) FROM " + strTable);
    std::string strSecond = m_client.Value("SELECT MAX(Id) FROM " + strTable);
    ASSERT_NO_FATAL_FAILURE(SetWriterLockWait(30));
    ASSERT_NO_FATAL_FAILURE(PushSetting(COLLECT_SETTING2, "W1", 1));

    // The other transaction is made the heavier one by rows of its own.
    ASSERT_EQ(m_locker.Exec("BEGIN"), "");
    std::string strRows;
    for (int i = 0; i < 100; i++)
        strRows += std::string(i > 0 ? "," : "") + "('L" + std::to_string(i) + "')";
    ASSERT_EQ(m_locker.Exec("INSERT INTO " + m_astrTable[COLLECT_MINING] + " (WorkId) VALUES " + strRows), "");
    ASSERT_EQ(m_locker.Exec("UPDATE " + strTable + " SET ResultId = 7 WHERE Id = " + strSecond), "");

    BOOL bPass = TRUE;
    std::thread writer([&] { bPass = m_writer.StorePass(); });
    std::string strLocker = "the writer never waited";
    if (WaitFor([&] { return RowLockWaits() == "1"; }, 10000))
        strLocker = m_locker.Exec("UPDATE " + strTable + " SET ResultId = 7 WHERE Id = " + strFirst);
    else
        m_locker.Exec("ROLLBACK");
    writer.join();
    ASSERT_EQ(strLocker, "") << "the other session must not be the victim";
    EXPECT_FALSE(bPass);
    EXPECT_GT(m_aQueue[COLLECT_SETTING2].Peek(NULL), 0) << "the record stays for the next pass";
    std::string strWait = WaitLine("[設定２データ]", c_szDeadlock);
    EXPECT_EQ(TakeLines(LOG_SETTING2), LINES{strWait});
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{strWait});

    ASSERT_EQ(m_locker.Exec("COMMIT"), "");
    EXPECT_TRUE(m_writer.StorePass());
    EXPECT_EQ(m_aQueue[COLLECT_SETTING2].Peek(NULL), 0);
    EXPECT_EQ(m_client.Rows("SELECT NgBit, ResultId FROM " + strTable + " ORDER BY Id"),
              (TEST_DB_ROWS{{V("1"), V("4")}, {V("1"), V("4")}}));
    EXPECT_EQ(TakeLines(LOG_SETTING2),
              LINES{"[設定２データ]データ更新完了：Ret = 1, WorkID = W1, OP = 1, Measure = 1"});
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{});
}
