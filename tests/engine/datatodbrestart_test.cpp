// The writer against a server of the test's own that is killed while records
// wait: nothing may be lost, setting and production-information rows must be
// stored once, and the outage must be logged once.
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

// The writer is not disabled before Init, so its own thread makes the passes. A test body acts
// only as producer and observer until it calls Stop; after that it may use the consumer's side of
// the queues and the writer's connection.
class DataToDbRestartTest : public WriterDbFixture
{
protected:
    void SetUp() override
    {
        TEST_DB_SETTINGS shared;
        // These settings only decide whether the test runs, skips or fails; the server used is the
        // private one started below.
        REQUIRE_TEST_DB(&shared);
        TEST_DB_SETTINGS own;
        ASSERT_TRUE(m_server.Start(&own));
        SetUpWriter(true, &own);
        // A fatal failure inside SetUpWriter leaves only that function, so it has to be checked
        // here before Init.
        if (HasFatalFailure())
            return;
        for (int k = 0; k < COLLECT_COUNT; k++)
            m_apQueue[k] = &m_aQueue[k];
        ASSERT_TRUE(m_writer.Init(m_apQueue[0], m_apQueue[1], m_apQueue[2], m_apQueue[3], m_apQueue[4], m_apQueue[5]));
    }

    void TearDown() override
    {
        // The thread goes first, as it uses the database and the server taken down after it.
        // GoogleTest runs TearDown even when SetUp ended early or the test has already stopped the
        // writer, so Stop must bear both.
        m_writer.Stop();
        WriterDbFixture::TearDown();
        m_server.Remove();
    }

    // Only once the writer's thread has stopped: it is the queues' consumer.
    bool QueuesEmpty()
    {
        for (CRingQueue &q : m_aQueue)
            if (q.Peek(NULL) > 0)
                return false;
        return true;
    }

    std::string Count(int nBlock)
    {
        return m_client.Value("SELECT COUNT(*) FROM " + m_astrTable[nBlock]);
    }

    void PushMining(const char *pszWorkId)
    {
        MINING_DATA t = MiningRecord(pszWorkId, 1);
        ASSERT_TRUE(m_aQueue[COLLECT_MINING].Push(&t, 0));
    }
    void PushSetting(int nBlock, const char *pszWorkId, int nNgBit)
    {
        SETTING_DATA t = SettingRecord(pszWorkId, 1, 1, nNgBit);
        ASSERT_TRUE(m_aQueue[nBlock].Push(&t, 0));
    }
    void PushProducts(const char *pszDateTime)
    {
        PRODUCTS_INFO_DATA t = ProductsRecord(pszDateTime, 3);
        ASSERT_TRUE(m_aQueue[COLLECT_PRODUCTINFO].Push(&t, 0));
    }

    CPrivateTestDb m_server;
    // Indexed by block number, in the order Init takes the queues. Declared before the writer, so
    // they are destroyed after it.
    CRingQueue m_aQueue[COLLECT_COUNT] = {{sizeof(MINING_DATA), 20, 0}, {sizeof(SETTING_DATA), 5, 0},
                                          {sizeof(SETTING_DATA), 5, 0}, {sizeof(SETTING_DATA), 5, 0},
                                          {sizeof(SETTING_DATA), 5, 0}, {sizeof(PRODUCTS_INFO_DATA), 10, 0}};
    CRingQueue *m_apQueue[COLLECT_COUNT] = {};
    CDataToDBProbe m_writer;
};
} // namespace

TEST_F(DataToDbRestartTest, LosesNothingWhenTheServerRestarts)
{
    // Killed only once the store is done: a kill between the commit and its
    // reply would have the insert sent again, as delivery is at least once.
    PushMining("before");
    // TakeLines also removes what it returns, so the line for this record is missing from the
    // mining log checked at the end.
    ASSERT_TRUE(WaitFor([&] { return !TakeLines(LOG_MINING).empty(); }, 2000));

    m_server.Kill();
    PushMining("表示1");
    PushMining("表示2");
    PushSetting(COLLECT_SETTING1, "S1", 1);
    PushSetting(COLLECT_SETTING3, "S3", 0);
    PushProducts("2026/12/21_10:30");
    PushProducts("2026/12/21_10:31");
    // Several passes meet the outage; only the first reports it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    LINES vecOutage = TakeLines(LOG_ERROR);
    ASSERT_EQ(vecOutage.size(), 1u) << "one failure line for the whole outage";
    // Only the start is compared, as the rest is the error's own text.
    EXPECT_EQ(vecOutage[0].rfind("[マイニングデータ]データベースエラー：", 0), 0u) << vecOutage[0];
    // From the producer's side, as the writer's thread still consumes: the
    // newest mining record is still queued.
    EXPECT_GT(m_aQueue[COLLECT_MINING].PeekBack(1, NULL), 0);

    TEST_DB_SETTINGS again;
    ASSERT_TRUE(m_server.Restart(&again));
    // The writer and m_client keep the settings from SetUp, so they find the new server only on
    // the old port.
    ASSERT_EQ(again.nPort, m_settings.nPort);
    ASSERT_TRUE(WaitFor(
        [&]
        {
            // Mining has the record from before the kill plus two; each of the two production
            // records gives 3 rows, so 2 * 3 = 6.
            return Count(COLLECT_MINING) == "3" && Count(COLLECT_SETTING1) == "1" && Count(COLLECT_SETTING3) == "1" &&
                   Count(COLLECT_PRODUCTINFO) == "6";
        },
        5000));
    m_writer.Stop();
    EXPECT_TRUE(QueuesEmpty());

    CTestDbClient client;
    ASSERT_TRUE(client.Connect(m_settings));
    EXPECT_EQ(client.Rows("SELECT WorkId FROM " + m_astrTable[COLLECT_MINING] + " ORDER BY Id"),
              (TEST_DB_ROWS{{V("before")}, {V("表示1")}, {V("表示2")}}))
        << "sjis survives the reconnect";
    EXPECT_EQ(client.Value("SELECT COUNT(*) FROM " + m_astrTable[COLLECT_SETTING1]), "1");
    EXPECT_EQ(client.Value("SELECT COUNT(*) FROM " + m_astrTable[COLLECT_SETTING3]), "1");
    EXPECT_EQ(client.Value("SELECT COUNT(*) FROM " + m_astrTable[COLLECT_PRODUCTINFO]), "6");
    // Asked on the writer's own connection, which is free for this thread only after Stop.
    ASSERT_TRUE(m_writer.m_MySql.Query("SELECT @@character_set_client, @@character_set_connection"));
    EXPECT_STREQ(m_writer.m_MySql.GetField(0ull, 0), "sjis");
    EXPECT_STREQ(m_writer.m_MySql.GetField(0ull, 1), "sjis");

    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{"データベース接続回復"});
    LINES vecMining = TakeLines(LOG_MINING);
    // The head record logs one failed try (Ret = 0) and the outage line also found in the error
    // log, then its store. The second record waited behind it and so has no failed try. Passes
    // repeated during the outage add nothing.
    ASSERT_EQ(vecMining.size(), 4u);
    EXPECT_EQ(vecMining[0], "[マイニングデータ]データ格納完了：Ret = 0, WorkID = 表示1, OP = 1, ToolNo = 5");
    EXPECT_EQ(vecMining[1], vecOutage[0]);
    EXPECT_EQ(vecMining[2], "[マイニングデータ]データ格納完了：Ret = 1, WorkID = 表示1, OP = 1, ToolNo = 5");
    EXPECT_EQ(vecMining[3], "[マイニングデータ]データ格納完了：Ret = 1, WorkID = 表示2, OP = 1, ToolNo = 5");
    EXPECT_EQ(TakeLines(LOG_SETTING1),
              LINES{"[設定１データ]データ格納完了：Ret = 1, WorkID = S1, OP = 1, Measure = 1"});
    EXPECT_EQ(TakeLines(LOG_SETTING3),
              LINES{"[設定３データ]データ格納完了：Ret = 1, WorkID = S3, OP = 1, Measure = 1"});
    // One line for each record, not for each of its 3 rows.
    EXPECT_EQ(TakeLines(LOG_PRODUCTINFO), (LINES{"[生産情報データ]データ格納完了：Ret = 1, ToolNum = 3",
                                                 "[生産情報データ]データ格納完了：Ret = 1, ToolNum = 3"}));
}

TEST_F(DataToDbRestartTest, CountsWhatItCouldNotStoreAtTheStop)
{
    m_server.Kill();
    PushMining("M1");
    PushMining("M2");
    PushSetting(COLLECT_SETTING2, "S2", 0);
    PushProducts("2026/12/21_10:30");
    // With the server gone the stop can store nothing, so it empties the queues by discarding and
    // must still return.
    m_writer.Stop();

    EXPECT_TRUE(QueuesEmpty());
    LINES vecError = TakeLines(LOG_ERROR);
    ASSERT_EQ(vecError.size(), 2u);
    EXPECT_EQ(vecError[0].rfind("[マイニングデータ]データベースエラー：", 0), 0u) << vecError[0];
    // Records are counted, not rows: 2 mining + 1 setting + 1 production record = 4, though the
    // last stands for 3 rows.
    EXPECT_EQ(vecError[1], "データ格納未完了のため4件のデータを破棄しました");
}
