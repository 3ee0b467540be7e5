#include "engine/datatodb.h"

#include "engine/ringqueue.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "tests/engine/datatodb_fixture.h"
#include "tests/engine/datatodb_server.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>

namespace
{
typedef std::vector<std::string> LINES;

// The six queues as the engine sizes them, and a writer over them.
struct QUEUED_WRITER
{
    // Declared before the writer, so the queues are destroyed after it and the pointers it was
    // given stay valid for its whole life. The position in the array is the block index: mining,
    // the four settings, production information.
    CRingQueue aQueue[COLLECT_COUNT] = {{sizeof(MINING_DATA), 20, 0}, {sizeof(SETTING_DATA), 5, 0},
                                        {sizeof(SETTING_DATA), 5, 0}, {sizeof(SETTING_DATA), 5, 0},
                                        {sizeof(SETTING_DATA), 5, 0}, {sizeof(PRODUCTS_INFO_DATA), 10, 0}};
    CDataToDBProbe writer;
};

class DataToDbTest : public WriterDbFixture
{
protected:
    void SetUp() override
    {
        SetUpWriter(true);
        // A fatal failure or a skip inside SetUpWriter only leaves that function. Without this
        // check the writer would be initialised with no server or no tables behind it.
        if (HasFatalFailure() || IsSkipped())
            return;
        InitWithoutThread(m_writer);
    }

    std::string Table(int nBlock) const
    {
        return m_astrTable[nBlock];
    }

    // The statements traced while fn ran.
    template <class F> std::vector<std::string> Statements(F fn)
    {
        // Must exist before fn runs, as it collects only what is traced during its lifetime.
        CTraceCapture capture;
        fn();
        std::vector<std::string> vec;
        std::string strText = capture.GetText();
        const std::string strMark = "SQL = ";
        // Each find lands on a mark, the position moves past it, and the text up to the line end
        // is one statement. In "SQL = SELECT 1\n" n goes from 0 to 6 and nEnd is 14, which gives
        // the 8 characters "SELECT 1". If the last line has no line end, nEnd is npos and substr
        // takes the rest.
        for (size_t n = strText.find(strMark); n != std::string::npos; n = strText.find(strMark, n))
        {
            n += strMark.size();
            size_t nEnd = strText.find('\n', n);
            vec.push_back(strText.substr(n, nEnd - n));
        }
        return vec;
    }

    // A store the server refused: the record is dropped, the done line is
    // followed by the server's error, which the error log repeats.
    void ExpectRefused(int nLog, const std::string &strDone, const std::string &strErrorStart)
    {
        LINES vecLines = TakeLines(nLog);
        ASSERT_EQ(vecLines.size(), 2u);
        EXPECT_EQ(vecLines[0], strDone);
        EXPECT_EQ(vecLines[1].rfind(strErrorStart, 0), 0u) << vecLines[1];
        EXPECT_EQ(TakeLines(LOG_ERROR), LINES{vecLines[1]});
    }

    // Disabled first: it stores nothing until the test enables it.
    static void InitOverQueues(QUEUED_WRITER &t)
    {
        t.writer.Disable();
        // The writer keeps working on these queues after the call, so the struct must stay where
        // it is. The queues go in by block index, which ties each one to its kind.
        ASSERT_TRUE(t.writer.Init(&t.aQueue[0], &t.aQueue[1], &t.aQueue[2], &t.aQueue[3], &t.aQueue[4], &t.aQueue[5]));
    }

    CDataToDBProbe m_writer;
};

const double c_dNaN = std::numeric_limits<double>::quiet_NaN();
const double c_dInf = std::numeric_limits<double>::infinity();
} // namespace

TEST_F(DataToDbTest, InsertsMiningDataWithEveryColumn)
{
    MINING_DATA t = MiningRecord("W1", 3);
    std::vector<std::string> vecSql = Statements([&] { EXPECT_TRUE(m_writer.StoreMiningData(&t)); });
    ASSERT_EQ(vecSql.size(), 1u);
    EXPECT_EQ(vecSql[0], "INSERT INTO " + Table(COLLECT_MINING) + " (" + ColumnNamesOf(COLLECT_MINING) +
                             ") VALUES ('W1','20261221103000',3,2,5,'T05',7,0,0.100000,-2.500000,1,9,"
                             "1,10,0.000000,2,11,0.500000,3,12,1.000000,4,13,1.500000,5,14,2.000000,"
                             "'192.168.0.1','M-1','FT','k.csv')");
    EXPECT_EQ(m_client.Rows("SELECT " + ColumnNamesOf(COLLECT_MINING) + " FROM " + Table(COLLECT_MINING)),
              (TEST_DB_ROWS{{V("W1"),   V("20261221103000"),
                             V("3"),    V("2"),
                             V("5"),    V("T05"),
                             V("7"),    V("0"),
                             V("0.1"),  V("-2.5"),
                             V("1"),    V("9"),
                             V("1"),    V("10"),
                             V("0"),    V("2"),
                             V("11"),   V("0.5"),
                             V("3"),    V("12"),
                             V("1"),    V("4"),
                             V("13"),   V("1.5"),
                             V("5"),    V("14"),
                             V("2"),    V("192.168.0.1"),
                             V("M-1"),  V("FT"),
                             V("k.csv")}}));
    EXPECT_EQ(TakeLines(LOG_MINING),
              LINES{"[マイニングデータ]データ格納完了：Ret = 1, WorkID = W1, OP = 3, ToolNo = 5"});
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{});
}

// Doubles are written by "%f"; a value that is not finite has no such form
// ("nan" would be read as a column name) and is stored as NULL.
TEST_F(DataToDbTest, WritesDoublesInFixedNotationAndNonFiniteAsNull)
{
    static const struct
    {
        // 1e-7 is smaller than the six decimals of "%f" can show and becomes 0.000000, while
        // 1234567.25 keeps all its digits and no exponent appears.
        double d;
        const char *pszText; // NULL: SQL NULL
    } s_aCases[] = {
        {0.1, "0.100000"},  {-2.5, "-2.500000"}, {0.0, "0.000000"}, {1234567.25, "1234567.250000"},
        {1e-7, "0.000000"}, {c_dNaN, NULL},      {c_dInf, NULL},    {-c_dInf, NULL},
    };
    // Text columns show the digits as the statement gave them.
    ASSERT_EQ(m_client.Exec("ALTER TABLE " + Table(COLLECT_MINING) + " MODIFY Value VARCHAR(40)"), "");
    ASSERT_EQ(m_client.Exec("ALTER TABLE " + Table(COLLECT_PRODUCTINFO) + " MODIFY CustomMacroVal1 VARCHAR(40)"), "");
    int nRecord = 0;
    for (const auto &c : s_aCases)
    {
        SCOPED_TRACE(c.pszText != NULL ? c.pszText : "NULL");
        TEST_DB_VALUE vExpected = c.pszText != NULL ? V(c.pszText) : VNull();
        // Each case has its own id, W1 to W8. It selects the mining row below and also serves as
        // the date-time of the production record, where a repeated value would be found by the
        // look-up and the new record dropped.
        std::string strId = "W" + std::to_string(++nRecord);

        MINING_DATA tMining = MiningRecord(strId.c_str(), 1);
        tMining.Value = c.d;
        std::vector<std::string> vecSql = Statements([&] { EXPECT_TRUE(m_writer.StoreMiningData(&tMining)); });
        ASSERT_EQ(vecSql.size(), 1u);
        // The neighbours pin the match to the right column: Judge is 0 just before Value and
        // ThresholdMax is -2.5 just after it.
        EXPECT_NE(vecSql[0].find(",0," + std::string(c.pszText != NULL ? c.pszText : "NULL") + ",-2.500000,"),
                  std::string::npos)
            << vecSql[0];
        EXPECT_EQ(m_client.Rows("SELECT Value FROM " + Table(COLLECT_MINING) + " WHERE WorkId = '" + strId + "'"),
                  (TEST_DB_ROWS{{vExpected}}));

        // Production information quotes its doubles; NULL stays unquoted.
        PRODUCTS_INFO_DATA tProducts = ProductsRecord(strId.c_str(), 1);
        tProducts.Item[0].CustomMacroVal1 = c.d;
        vecSql = Statements([&] { EXPECT_TRUE(m_writer.StoreProductsInfoData(&tProducts)); });
        // The look-up comes first, then the insert, so the values are in the second statement.
        ASSERT_EQ(vecSql.size(), 2u);
        std::string strQuoted = c.pszText != NULL ? "'" + std::string(c.pszText) + "'" : "NULL";
        EXPECT_NE(vecSql[1].find(",'SN0'," + strQuoted + ",'-2.500000')"), std::string::npos) << vecSql[1];
        EXPECT_EQ(m_client.Rows("SELECT CustomMacroVal1 FROM " + Table(COLLECT_PRODUCTINFO) + " WHERE DateTime = '" +
                                strId + "'"),
                  (TEST_DB_ROWS{{vExpected}}));
    }
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{});
}

// Texts reach the database byte for byte, also with quotes, backslashes and
// double-byte characters whose second byte is a backslash; the log shows
// them unescaped.
TEST_F(DataToDbTest, StoresTextsByteForByte)
{
    // The last text is a lead byte with a backslash as its second byte, then a quote. Escaping
    // byte by byte would split the pair and change what the quote means to the server.
    static const char *s_apszTexts[] = {"O'Neil", "C:\\data\\", "表示ソ能", "表'\\", "ｶﾀｶﾅ　全角", "\x81\\'"};
    for (const char *psz : s_apszTexts)
    {
        SCOPED_TRACE(psz);
        // The SELECT below has no WHERE clause, so the row of the previous text has to go first.
        ASSERT_EQ(m_client.Exec("DELETE FROM " + Table(COLLECT_MINING)), "");
        MINING_DATA t = MiningRecord(psz, 1);
        snprintf(t.ModelName, sizeof(t.ModelName), "%s", psz);
        EXPECT_TRUE(m_writer.StoreMiningData(&t));
        EXPECT_EQ(m_client.Rows("SELECT WorkId, ModelName FROM " + Table(COLLECT_MINING)),
                  (TEST_DB_ROWS{{V(psz), V(psz)}}));
        EXPECT_EQ(TakeLines(LOG_MINING), LINES{std::string("[マイニングデータ]データ格納完了：Ret = 1, WorkID = ") +
                                               psz + ", OP = 1, ToolNo = 5"});
    }
}

// The server keeps its strict mode: an ill-formed pair is refused, reported
// and dropped, and nothing of the text leaks out of its literal.
TEST_F(DataToDbTest, ReportsAndDropsAnIllFormedText)
{
    MINING_DATA t = MiningRecord("\x81'), ('x", 4);
    EXPECT_EQ(m_writer.StoreRecord(COLLECT_MINING, &t), CDataToDB::STORE_REFUSED);
    EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(COLLECT_MINING)), "0");
    ExpectRefused(LOG_MINING, "[マイニングデータ]データ格納完了：Ret = 0, WorkID = \x81'), ('x, OP = 4, ToolNo = 5",
                  "[マイニングデータ]データベースエラー：Incorrect string value");
}

TEST_F(DataToDbTest, InsertsUpdatesOrLeavesSettingDataByKeyAndNgBit)
{
    static const char *s_apszTag[] = {"[設定１データ]", "[設定２データ]", "[設定３データ]", "[設定４データ]"};
    // The four store functions differ only in table, log and tag, so one loop runs the whole
    // sequence for each. The order must match the tags above and the consecutive block indexes
    // from COLLECT_SETTING1.
    BOOL(CDataToDB::*apfnStore[])
    (const SETTING_DATA *) = {&CDataToDB::StoreSetting1Data, &CDataToDB::StoreSetting2Data,
                              &CDataToDB::StoreSetting3Data, &CDataToDB::StoreSetting4Data};
    for (int k = 0; k < 4; k++)
    {
        SCOPED_TRACE(k + 1);
        int nBlock = COLLECT_SETTING1 + k;
        int nLog = c_aWriterKind[nBlock].nLog;
        std::string strTag = s_apszTag[k];
        std::string strTable = Table(nBlock);
        auto store = [&](const SETTING_DATA &t) { return (m_writer.*apfnStore[k])(&t); };
        auto rows = [&]
        {
            // Picks key columns, columns that the later steps change, and some from the end of the
            // list, where a shift in the column order would show. The sort makes the comparison of
            // several rows independent of the order the server returns them in.
            return m_client.Rows("SELECT WorkId, DateTime, OpNo, MeasureItem, MeasureItemName, NgBit, Feature2Name,"
                                 " Feature3Max, ToolNo FROM " +
                                 strTable + " ORDER BY Id");
        };

        // A new key is inserted whatever its NgBit.
        SETTING_DATA t = SettingRecord("W'1", 7, 2, 1);
        std::vector<std::string> vecSql = Statements([&] { EXPECT_TRUE(store(t)); });
        // The four columns WorkId, OpNo, DateTime and MeasureItem form the key. The quote in W'1
        // is escaped here as well as in the values, and the look-up and the later update must use
        // the same condition.
        std::string strWhere = "WorkId = 'W\\'1' AND OpNo = 7 AND DateTime = '20261221103000' AND MeasureItem = 2";
        ASSERT_EQ(vecSql.size(), 2u);
        EXPECT_EQ(vecSql[0], "SELECT * FROM " + strTable + " WHERE " + strWhere);
        EXPECT_EQ(vecSql[1], "INSERT INTO " + strTable + " (" + ColumnNamesOf(nBlock) +
                                 ") VALUES ('W\\'1','20261221103000',7,2,'内径',1,4,'D1',"
                                 "1,'F1',0,2,-2.500000,0.100000,3.000000,1,'F2',1,2,-2.500000,0.100000,3.000000,"
                                 "1,'F3',0,2,-2.500000,0.100000,3.000000,'CNC1','10.0.0.2','M-2','FT2','s.csv',12)");
        // Kept as the reference for the next step, which must leave the row exactly as it is.
        TEST_DB_ROWS rowsFirst = rows();
        EXPECT_EQ(rowsFirst, (TEST_DB_ROWS{{V("W'1"), V("20261221103000"), V("7"), V("2"), V("内径"), V("1"), V("F2"),
                                            V("3"), V("12")}}));
        EXPECT_EQ(TakeLines(nLog), LINES{strTag + "データ格納完了：Ret = 1, WorkID = W'1, OP = 7, Measure = 2"});

        // The same key without NG (0 or negative) changes nothing.
        for (int nNgBit : {0, -1})
        {
            SETTING_DATA tAgain = SettingRecord("W'1", 7, 2, nNgBit);
            // The name differs from the stored one, so an unwanted update would be visible in the
            // rows and not only in the statement count.
            snprintf(tAgain.MeasureItemName, sizeof(tAgain.MeasureItemName), "%s", "changed");
            vecSql = Statements([&] { EXPECT_TRUE(store(tAgain)); });
            EXPECT_EQ(vecSql.size(), 1u) << "only the look-up";
            EXPECT_EQ(rows(), rowsFirst);
            EXPECT_EQ(TakeLines(nLog), LINES{strTag + "データ更新不要：WorkID = W'1, OP = 7, Measure = 2"});
        }

        // With NG every matching row gets the 32 non-key columns.
        ASSERT_EQ(m_client.Exec("INSERT INTO " + strTable +
                                " (WorkId, DateTime, OpNo, MeasureItem, MeasureItemName)"
                                " VALUES ('W\\'1', '20261221103000', 7, 2, 'twin')"),
                  "");
        // An NgBit of 3 is above zero, so the found rows are updated. The twin row went in through
        // m_client because the writer finds the key and does not insert it a second time.
        SETTING_DATA tNg = SettingRecord("W'1", 7, 2, 3);
        snprintf(tNg.MeasureItemName, sizeof(tNg.MeasureItemName), "%s", "外径");
        snprintf(tNg.Feature[1].Name, sizeof(tNg.Feature[1].Name), "%s", "G'2");
        tNg.Feature[2].Max = 9.75;
        tNg.ToolNo = 13;
        vecSql = Statements([&] { EXPECT_TRUE(store(tNg)); });
        ASSERT_EQ(vecSql.size(), 2u);
        // Every column in index order but the key's WorkId, OpNo and
        // MeasureItem; DateTime takes the value it is compared with.
        EXPECT_EQ(vecSql[1], "UPDATE " + strTable +
                                 " SET DateTime = '20261221103000',MeasureItemName = '外径',NgBit = 3,ResultId = 4,"
                                 "DataItem = 'D1',"
                                 "Feature1Enable = 1,Feature1Name = 'F1',Feature1Judge = 0,Feature1JudgeKind = 2,"
                                 "Feature1Value = -2.500000,Feature1Min = 0.100000,Feature1Max = 3.000000,"
                                 "Feature2Enable = 1,Feature2Name = 'G\\'2',Feature2Judge = 1,Feature2JudgeKind = 2,"
                                 "Feature2Value = -2.500000,Feature2Min = 0.100000,Feature2Max = 3.000000,"
                                 "Feature3Enable = 1,Feature3Name = 'F3',Feature3Judge = 0,Feature3JudgeKind = 2,"
                                 "Feature3Value = -2.500000,Feature3Min = 0.100000,Feature3Max = 9.750000,"
                                 "CncNo = 'CNC1',IpAddress = '10.0.0.2',ModelName = 'M-2',FeatureType = 'FT2',"
                                 "KremdaxFileName = 's.csv',ToolNo = 13 WHERE " +
                                 strWhere);
        // Builds two equal rows. The twin began with five columns only, so it can match the first
        // row only if the update wrote the other columns too.
        TEST_DB_ROWS rowsUpdated(
            2, {V("W'1"), V("20261221103000"), V("7"), V("2"), V("外径"), V("3"), V("G'2"), V("9.75"), V("13")});
        EXPECT_EQ(rows(), rowsUpdated);
        EXPECT_EQ(TakeLines(nLog), LINES{strTag + "データ更新完了：Ret = 1, WorkID = W'1, OP = 7, Measure = 2"});

        // A different key is a new row.
        SETTING_DATA tOther = SettingRecord("W'1", 7, 3, 0);
        EXPECT_TRUE(store(tOther));
        EXPECT_EQ(rows().size(), 3u);
        EXPECT_EQ(TakeLines(nLog), LINES{strTag + "データ格納完了：Ret = 1, WorkID = W'1, OP = 7, Measure = 3"});
    }
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{});
}

// A refused insert or update of each setting kind: the kind's stored or
// updated line with Ret = 0, then its error line in the kind's log and the
// error log, all under the kind's full-width tag; the record is dropped.
TEST_F(DataToDbTest, ReportsARefusedSettingInsertOrUpdateUnderItsTag)
{
    static const char *s_apszTag[] = {"[設定１データ]", "[設定２データ]", "[設定３データ]", "[設定４データ]"};
    BOOL(CDataToDB::*apfnStore[])
    (const SETTING_DATA *) = {&CDataToDB::StoreSetting1Data, &CDataToDB::StoreSetting2Data,
                              &CDataToDB::StoreSetting3Data, &CDataToDB::StoreSetting4Data};
    static const struct
    {
        const char *pszName;
        bool bRowExists;
        const char *pszLine;
    } s_aCases[] = {
        {"insert", false, "データ格納完了：Ret = 0, WorkID = W1, OP = 1, Measure = 2"},
        {"update", true, "データ更新完了：Ret = 0, WorkID = W1, OP = 1, Measure = 2"},
    };
    for (int k = 0; k < 4; k++)
    {
        for (const auto &c : s_aCases)
        {
            SCOPED_TRACE(std::to_string(k + 1) + " " + c.pszName);
            int nBlock = COLLECT_SETTING1 + k;
            int nLog = c_aWriterKind[nBlock].nLog;
            ASSERT_EQ(m_client.Exec("DELETE FROM " + Table(nBlock)), "");
            if (c.bRowExists)
            {
                SETTING_DATA tOld = SettingRecord("W1", 1, 2, 0);
                ASSERT_TRUE((m_writer.*apfnStore[k])(&tOld));
                TakeLines(nLog);
            }
            // A lead byte before the quote: no sjis character, refused by the
            // server's strict mode; the key itself is well formed.
            SETTING_DATA t = SettingRecord("W1", 1, 2, 1);
            snprintf(t.MeasureItemName, sizeof(t.MeasureItemName), "%s", "\x81'");
            EXPECT_FALSE((m_writer.*apfnStore[k])(&t));
            ASSERT_NO_FATAL_FAILURE(
                ExpectRefused(nLog, s_apszTag[k] + std::string(c.pszLine),
                              s_apszTag[k] + std::string("データベースエラー：Incorrect string value")));
            // Refused, not kept: the pass drops it.
            EXPECT_EQ(m_writer.StoreRecord(nBlock, &t), CDataToDB::STORE_REFUSED);
            ASSERT_NO_FATAL_FAILURE(
                ExpectRefused(nLog, s_apszTag[k] + std::string(c.pszLine),
                              s_apszTag[k] + std::string("データベースエラー：Incorrect string value")));
            EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(nBlock)), c.bRowExists ? "1" : "0");
        }
    }
}

TEST_F(DataToDbTest, InsertsProductionInformationOnceAsOneStatement)
{
    PRODUCTS_INFO_DATA t = ProductsRecord("2026/12/21_10:30", 3);
    std::vector<std::string> vecSql = Statements([&] { EXPECT_TRUE(m_writer.StoreProductsInfoData(&t)); });
    std::string strTable = Table(COLLECT_PRODUCTINFO);
    ASSERT_EQ(vecSql.size(), 2u);
    EXPECT_EQ(vecSql[0],
              "SELECT * FROM " + strTable + " WHERE DateTime = '2026/12/21_10:30' AND ToolNo BETWEEN '1' AND '3'");
    EXPECT_EQ(vecSql[1], "INSERT INTO " + strTable + " (" + ColumnNamesOf(COLLECT_PRODUCTINFO) +
                             ") VALUES ('2026/12/21_10:30',1,100,200,3,'SN0','0.100000','-2.500000'),"
                             "('2026/12/21_10:30',2,101,201,3,'SN1','0.100000','-2.500000'),"
                             "('2026/12/21_10:30',3,102,202,3,'SN2','0.100000','-2.500000')");
    TEST_DB_ROWS rowsStored =
        m_client.Rows("SELECT " + ColumnNamesOf(COLLECT_PRODUCTINFO) + " FROM " + strTable + " ORDER BY ToolNo");
    ASSERT_EQ(rowsStored.size(), 3u);
    EXPECT_EQ(rowsStored[2], (std::vector<TEST_DB_VALUE>{V("2026/12/21_10:30"), V("3"), V("102"), V("202"), V("3"),
                                                         V("SN2"), V("0.1"), V("-2.5")}));
    EXPECT_EQ(TakeLines(LOG_PRODUCTINFO), LINES{"[生産情報データ]データ格納完了：Ret = 1, ToolNum = 3"});

    // The same first date-time and tool range again, even with other rows:
    // dropped without a line.
    PRODUCTS_INFO_DATA tAgain = ProductsRecord("2026/12/21_10:30", 2);
    tAgain.Item[1].WorkCounts = 999;
    vecSql = Statements([&] { EXPECT_TRUE(m_writer.StoreProductsInfoData(&tAgain)); });
    EXPECT_EQ(vecSql.size(), 1u);
    EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + strTable), "3");
    EXPECT_EQ(TakeLines(LOG_PRODUCTINFO), LINES{});

    // No items: the range 1 to 0 finds nothing and the empty insert fails.
    PRODUCTS_INFO_DATA tEmpty = ProductsRecord("2026/12/22_00:00", 0);
    EXPECT_EQ(m_writer.StoreRecord(COLLECT_PRODUCTINFO, &tEmpty), CDataToDB::STORE_REFUSED);
    ExpectRefused(LOG_PRODUCTINFO, "[生産情報データ]データ格納完了：Ret = 0, ToolNum = 0",
                  "[生産情報データ]データベースエラー：You have an error in your SQL syntax");
}

TEST_F(DataToDbTest, StoresNothingWhenNotConnected)
{
    // Never initialised, so it has no connection. Each store must fail without a statement and
    // without a log line.
    CDataToDBProbe writer;
    MINING_DATA tMining = MiningRecord("W1", 1);
    SETTING_DATA tSetting = SettingRecord("W1", 1, 1, 1);
    PRODUCTS_INFO_DATA tProducts = ProductsRecord("D", 1);
    EXPECT_FALSE(writer.StoreMiningData(&tMining));
    EXPECT_FALSE(writer.StoreSetting1Data(&tSetting));
    EXPECT_FALSE(writer.StoreSetting4Data(&tSetting));
    EXPECT_FALSE(writer.StoreProductsInfoData(&tProducts));
    EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(COLLECT_MINING)), "0");
    for (int n = LOG_ERROR; n <= LOG_PRODUCTINFO; n++)
        EXPECT_EQ(TakeLines(n), LINES{}) << n;
}

// A table another session holds locked (a metadata lock, which stops even
// the look-up): the record stays for the next pass; a kind that starts
// waiting says so once, and the wait is no outage, so no recovery line
// follows it.
TEST_F(DataToDbTest, KeepsARecordWhileItsTableIsLocked)
{
    ASSERT_TRUE(m_writer.m_MySql.Query("SET SESSION lock_wait_timeout = 0"));
    ASSERT_EQ(m_client.Exec("LOCK TABLES " + Table(COLLECT_SETTING2) + " WRITE"), "");
    const std::string strLockWait = "データベースロック待ちのため再試行します：Lock wait timeout exceeded; try "
                                    "restarting transaction";
    const std::string strWait = "[設定２データ]" + strLockWait;

    SETTING_DATA t = SettingRecord("W1", 1, 1, 0);
    EXPECT_EQ(m_writer.StoreRecord(COLLECT_SETTING2, &t), CDataToDB::STORE_KEPT);
    EXPECT_EQ(TakeLines(LOG_SETTING2), LINES{strWait});
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{strWait});

    // While it lasts no try repeats the line; another kind that meets a lock
    // starts a wait of its own.
    MINING_DATA tMining = MiningRecord("M1", 1);
    ASSERT_EQ(m_client.Exec("LOCK TABLES " + Table(COLLECT_SETTING2) + " WRITE, " + Table(COLLECT_MINING) + " WRITE"),
              "");
    EXPECT_EQ(m_writer.StoreRecord(COLLECT_SETTING2, &t), CDataToDB::STORE_KEPT);
    EXPECT_FALSE(m_writer.StoreMiningData(&tMining));
    EXPECT_EQ(TakeLines(LOG_SETTING2), LINES{});
    EXPECT_EQ(TakeLines(LOG_MINING), LINES{"[マイニングデータ]" + strLockWait});
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{"[マイニングデータ]" + strLockWait});

    ASSERT_EQ(m_client.Exec("UNLOCK TABLES"), "");
    EXPECT_TRUE(m_writer.StoreSetting2Data(&t));
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{});
    EXPECT_EQ(TakeLines(LOG_SETTING2),
              LINES{"[設定２データ]データ格納完了：Ret = 1, WorkID = W1, OP = 1, Measure = 1"});
    EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(COLLECT_SETTING2)), "1");

    // The next record that meets a lock starts a new wait.
    ASSERT_EQ(m_client.Exec("LOCK TABLES " + Table(COLLECT_SETTING2) + " WRITE"), "");
    SETTING_DATA tNext = SettingRecord("W2", 1, 1, 0);
    EXPECT_EQ(m_writer.StoreRecord(COLLECT_SETTING2, &tNext), CDataToDB::STORE_KEPT);
    EXPECT_EQ(TakeLines(LOG_SETTING2), LINES{strWait});
    ASSERT_EQ(m_client.Exec("UNLOCK TABLES"), "");
}

// A record whose statement loses the link again although the server answered
// a ping in between is the statement's matter: reported and dropped with a
// line that says so, so it cannot hold up its kind for ever. Here another
// session kills the writer's connection while its insert waits for a lock.
TEST_F(DataToDbTest, DropsARecordThatLosesTheLinkTwice)
{
    CRingQueue queue(sizeof(MINING_DATA), 4, 0);
    CDataToDBProbe writer;
    writer.Disable();
    // Long enough for the insert to be found and killed while it waits, on
    // the first connection and on the library's reconnect.
    writer.m_nLockWait = 30;
    ASSERT_TRUE(writer.Init(&queue, NULL, NULL, NULL, NULL, NULL));
    MINING_DATA t = MiningRecord("W1", 1);
    ASSERT_TRUE(queue.Push(&t, 0));
    CTestDbClient locker;
    ASSERT_TRUE(locker.Connect(m_settings));
    ASSERT_EQ(locker.Exec("BEGIN"), "");
    ASSERT_EQ(locker.Exec("SELECT * FROM " + Table(COLLECT_MINING) + " FOR UPDATE"), "");

    // One pass whose insert is killed while it waits.
    auto killedPass = [&]
    {
        BOOL bPass = TRUE;
        std::thread pass([&] { bPass = writer.StorePass(); });
        std::string strId;
        bool bFound = WaitFor(
            [&]
            {
                strId = m_client.Value("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'INSERT INTO " +
                                       Table(COLLECT_MINING) + " %'");
                return !strId.empty();
            },
            10000);
        if (bFound)
            EXPECT_EQ(m_client.Exec("KILL " + strId), "");
        else
            locker.Exec("ROLLBACK");
        pass.join();
        EXPECT_TRUE(bFound) << "the writer's insert never waited";
        return bPass;
    };
    EXPECT_FALSE(killedPass());
    EXPECT_GT(queue.Peek(NULL), 0) << "kept after the first failure";
    EXPECT_TRUE(killedPass());
    EXPECT_EQ(queue.Peek(NULL), 0) << "dropped after the second";
    ASSERT_EQ(locker.Exec("ROLLBACK"), "");

    const std::string strStored = "[マイニングデータ]データ格納完了：Ret = 0, WorkID = W1, OP = 1, ToolNo = 5";
    const std::string strDropped = "[マイニングデータ]データベースエラーが続くためデータを破棄しました";
    LINES vecMining = TakeLines(LOG_MINING);
    ASSERT_EQ(vecMining.size(), 5u) << ::testing::PrintToString(vecMining);
    std::string strError = vecMining[1];
    EXPECT_EQ(strError.rfind("[マイニングデータ]データベースエラー：", 0), 0u) << strError;
    EXPECT_EQ(vecMining, (LINES{strStored, strError, strStored, strError, strDropped}));
    EXPECT_EQ(TakeLines(LOG_ERROR), (LINES{strError, strError, strDropped}));
    EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(COLLECT_MINING)), "0");
}

TEST_F(DataToDbTest, StoresOneRecordOfEachKindPerPassInOrder)
{
    QUEUED_WRITER t;
    ASSERT_NO_FATAL_FAILURE(InitOverQueues(t));
    for (int i = 1; i <= 2; i++)
    {
        MINING_DATA tMining = MiningRecord(("M" + std::to_string(i)).c_str(), i);
        ASSERT_TRUE(t.aQueue[0].Push(&tMining, 0));
        // k is the queue index and also the measure item, and i goes into the work id and the
        // operation number, so no record's key is already present and every one is inserted.
        for (int k = 1; k <= 4; k++)
        {
            SETTING_DATA tSetting = SettingRecord(("S" + std::to_string(i)).c_str(), i, k, 0);
            ASSERT_TRUE(t.aQueue[k].Push(&tSetting, 0));
        }
        PRODUCTS_INFO_DATA tProducts = ProductsRecord(("P" + std::to_string(i)).c_str(), 1);
        ASSERT_TRUE(t.aQueue[5].Push(&tProducts, 0));
    }

    std::vector<std::string> vecSql = Statements([&] { EXPECT_TRUE(t.writer.StorePass()); });
    // One insert for mining, a look-up and an insert for each of the four settings, and the same
    // for production information: 1 + 4 * 2 + 2 = 11.
    ASSERT_EQ(vecSql.size(), 11u);
    EXPECT_EQ(vecSql[0].rfind("INSERT INTO " + Table(COLLECT_MINING) + " ", 0), 0u);
    // Behind the single mining statement the look-ups stand at 2k - 1, which is 1, 3, 5 and 7.
    // Production information follows at 9.
    for (int k = 1; k <= 4; k++)
        EXPECT_EQ(vecSql[2 * k - 1].rfind("SELECT * FROM " + Table(k) + " ", 0), 0u) << k;
    EXPECT_EQ(vecSql[9].rfind("SELECT * FROM " + Table(COLLECT_PRODUCTINFO) + " ", 0), 0u);
    for (int k = 0; k < COLLECT_COUNT; k++)
        EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(k)), "1") << k;
    for (CRingQueue &q : t.aQueue)
        EXPECT_GT(q.Peek(NULL), 0) << "one record of each kind is left";

    EXPECT_TRUE(t.writer.StorePass());
    for (int k = 0; k < COLLECT_COUNT; k++)
    {
        EXPECT_EQ(t.aQueue[k].Peek(NULL), 0) << k;
        EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(k)), "2") << k;
    }
}

// The thread stores one record per pass and sleeps 100 ms on the clock
// between passes: with the clock held, the second record waits.
TEST_F(DataToDbTest, SleepsBetweenPasses)
{
    // In place before the thread starts, so its first sleep is already on this clock. It is held
    // by pointer because it must go before the writer is stopped.
    auto pClock = std::make_unique<CFakeClock>(CFakeClock::MANUAL);
    CRingQueue queue(sizeof(MINING_DATA), 20, 0);
    CDataToDBProbe writer;
    writer.Disable();
    ASSERT_TRUE(writer.Init(&queue, NULL, NULL, NULL, NULL, NULL));
    for (const char *psz : {"M1", "M2"})
    {
        MINING_DATA t = MiningRecord(psz, 1);
        ASSERT_TRUE(queue.Push(&t, 0));
    }
    // Whether the table holds that many rows within nMilliseconds.
    auto countIs = [&](const char *pszCount, int nMilliseconds)
    {
        // Polls in real time: 2000 ms means 200 tries with 10 ms between them. The pause uses the
        // standard library's clock, which the fake clock does not hold, so this loop ends even
        // when time stands still for the writer.
        for (int i = 0; i < nMilliseconds / 10; i++)
        {
            if (m_client.Value("SELECT COUNT(*) FROM " + Table(COLLECT_MINING)) == pszCount)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    writer.Enable();
    ASSERT_TRUE(writer.Start(-1, 0));
    EXPECT_TRUE(countIs("1", 2000));
    // 300 ms of real time is three times the thread's sleep, so a thread sleeping on the real
    // clock would have stored the second record by now. The wait also gives the thread time to
    // reach its sleep before the clock is moved.
    EXPECT_FALSE(countIs("2", 300)) << "the second record came before the pass's sleep ended";
    pClock->Advance(100);
    EXPECT_TRUE(countIs("2", 2000));
    // The real clock again, which lets the thread's current sleep end.
    pClock.reset();
    // Comes after the clock is released; a thread still asleep on the held clock could not reach
    // its end.
    writer.Stop();
}

// The pass's sleep is a wait on the stop event: a stop during it needs no
// time to pass, here none at all on the held clock.
TEST_F(DataToDbTest, AStopEndsThePassesSleepAtOnce)
{
    auto pClock = std::make_unique<CFakeClock>(CFakeClock::MANUAL);
    CRingQueue queue(sizeof(MINING_DATA), 20, 0);
    CDataToDBProbe writer;
    writer.Disable();
    ASSERT_TRUE(writer.Init(&queue, NULL, NULL, NULL, NULL, NULL));
    writer.Enable();
    ASSERT_TRUE(writer.Start(-1, 0));
    ASSERT_TRUE(pClock->WaitForSleepers(1)) << "the writer never slept";

    std::atomic<bool> bStopped{false};
    std::thread stop(
        [&]
        {
            writer.Stop();
            bStopped = true;
        });
    bool bAtOnce = WaitFor([&] { return bStopped.load(); }, 2000);
    // The real clock again, which lets a sleep that ignored the stop end.
    pClock.reset();
    stop.join();
    EXPECT_TRUE(bAtOnce) << "the stop waited for the clock";
}

TEST_F(DataToDbTest, StoresTheQueuedRecordsWhenStopped)
{
    QUEUED_WRITER t;
    ASSERT_NO_FATAL_FAILURE(InitOverQueues(t));
    // Every queue is filled to its capacity: 20 mining records, 5 for each setting and 10 of
    // production information.
    for (int i = 0; i < 20; i++)
    {
        MINING_DATA tMining = MiningRecord(("M" + std::to_string(i)).c_str(), i);
        ASSERT_TRUE(t.aQueue[0].Push(&tMining, 0));
    }
    for (int k = 1; k <= 4; k++)
        for (int i = 0; i < 5; i++)
        {
            // The work id is the same for all, so the operation number i keeps the five keys
            // apart. Equal keys would be found by the look-up and fewer than five rows would
            // remain.
            SETTING_DATA tSetting = SettingRecord("S", i, k, 0);
            ASSERT_TRUE(t.aQueue[k].Push(&tSetting, 0));
        }
    for (int i = 0; i < 10; i++)
    {
        PRODUCTS_INFO_DATA tProducts = ProductsRecord(("P" + std::to_string(i)).c_str(), 2);
        ASSERT_TRUE(t.aQueue[5].Push(&tProducts, 0));
    }

    // The stop comes before the first pass: the thread must still store all.
    t.writer.Enable();
    ASSERT_TRUE(t.writer.Start(-1, 0));
    t.writer.Stop();
    // Rows, not records: each of the 10 production records has two lines and gives 20.
    static const char *s_apszCount[] = {"20", "5", "5", "5", "5", "20"};
    for (int k = 0; k < COLLECT_COUNT; k++)
    {
        EXPECT_EQ(t.aQueue[k].Peek(NULL), 0) << k;
        EXPECT_EQ(m_client.Value("SELECT COUNT(*) FROM " + Table(k)), s_apszCount[k]) << k;
    }
    EXPECT_EQ(TakeLines(LOG_ERROR), LINES{});
    EXPECT_EQ(TakeLines(LOG_MINING).size(), 20u);
}

TEST_F(DataToDbTest, WaitStopFailsBeforeAnyStart)
{
    CDataToDBProbe writer;
    // Before a start there is nothing to wait on, so the call must come back at once with -1
    // instead of blocking.
    EXPECT_EQ(writer.WaitStop(0), -1) << "no thread, no event";
}

namespace
{
// An empty configuration: no table and no column names.
class DataToDbDefaultsTest : public WriterDbFixture
{
protected:
    void SetUp() override
    {
        // Creates no tables and leaves the table and column names out of the INI files, so the
        // parameters load with their defaults while the connection itself works.
        SetUpWriter(false);
    }
};
} // namespace

TEST_F(DataToDbDefaultsTest, EveryStoreReportsTheServersRefusal)
{
    CDataToDBProbe writer;
    InitWithoutThread(writer);
    MINING_DATA tMining = MiningRecord("W1", 1);
    SETTING_DATA tSetting = SettingRecord("W1", 1, 1, 1);
    PRODUCTS_INFO_DATA tProducts = ProductsRecord("D", 1);
    EXPECT_FALSE(writer.StoreMiningData(&tMining));
    EXPECT_FALSE(writer.StoreSetting3Data(&tSetting));
    EXPECT_EQ(writer.StoreRecord(COLLECT_PRODUCTINFO, &tProducts), CDataToDB::STORE_REFUSED);

    const std::string strSyntax = "You have an error in your SQL syntax";
    LINES vecMining = TakeLines(LOG_MINING);
    ASSERT_EQ(vecMining.size(), 2u);
    EXPECT_EQ(vecMining[0], "[マイニングデータ]データ格納完了：Ret = 0, WorkID = W1, OP = 1, ToolNo = 5");
    EXPECT_EQ(vecMining[1].rfind("[マイニングデータ]データベースエラー：" + strSyntax, 0), 0u) << vecMining[1];
    LINES vecSetting = TakeLines(LOG_SETTING3);
    ASSERT_EQ(vecSetting.size(), 1u);
    EXPECT_EQ(vecSetting[0].rfind("[設定３データ]データ検索 データベースエラー：" + strSyntax, 0), 0u) << vecSetting[0];
    LINES vecProducts = TakeLines(LOG_PRODUCTINFO);
    ASSERT_EQ(vecProducts.size(), 1u);
    EXPECT_EQ(vecProducts[0].rfind("[生産情報データ]データ検索 データベースエラー：" + strSyntax, 0), 0u)
        << vecProducts[0];
    EXPECT_EQ(TakeLines(LOG_ERROR), (LINES{vecMining[1], vecSetting[0], vecProducts[0]}));
}

TEST_F(DataToDbDefaultsTest, AFailedConnectIsLoggedAndStartsNothing)
{
    WriteDbSection("wrong");
    ASSERT_EQ(GetParameter()->LoadParameter(), 0);
    CRingQueue queue(sizeof(MINING_DATA), 2, 0);
    CDataToDBProbe writer;
    EXPECT_FALSE(writer.Init(&queue, NULL, NULL, NULL, NULL, NULL));
    EXPECT_FALSE(writer.IsRunning());
    LINES vecError = TakeLines(LOG_ERROR);
    ASSERT_EQ(vecError.size(), 1u);
    EXPECT_EQ(vecError[0].rfind("MySql制御初期化エラー：Access denied for user", 0), 0u) << vecError[0];
    EXPECT_EQ(vecError[0].find("wrong"), std::string::npos);
    ExpectNoOtherLines(LOG_ERROR);

    // No thread runs then; a pass all the same takes nothing off a queue,
    // since nothing could say where the record went.
    MINING_DATA t = MiningRecord("W1", 1);
    ASSERT_TRUE(queue.Push(&t, 0));
    EXPECT_FALSE(writer.StorePass());
    EXPECT_GT(queue.Peek(NULL), 0);
    for (int n = LOG_ERROR; n <= LOG_PRODUCTINFO; n++)
        EXPECT_EQ(TakeLines(n), LINES{}) << n;
}
