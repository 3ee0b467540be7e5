/*
 * Runs the four setting collectors on small CSV files and checks what they log, signal and parse.
 * RunPass covers the whole path from finding a file to a record that can be popped from the queue.
 * ParseFile is called directly where just the fields matter, and these are then read through
 * Data(). The column numbers come from the parameter block of the collector's kind, so a test
 * edits that block before it parses. One queue, owned by the fixture, is bound to each collector
 * in turn.
 */
#include "engine/collectsetting1.h"
#include "engine/collectsetting2.h"
#include "engine/collectsetting3.h"
#include "engine/collectsetting4.h"
#include "tests/engine/collect_fixture.h"

#include <climits>

namespace
{

std::string Text(const CString &str)
{
    return std::string((LPCSTR)str);
}

} // namespace

class CCollectSettingTest : public CCollectTest
{
protected:
    void SetUp() override
    {
        CCollectTest::SetUp();
        ASSERT_TRUE(m_queue.Create(sizeof(SETTING_DATA), 5, 0));
    }

    // Each collector logs under its own tag in its own log, posts its own
    // lamp and fills its own queue from its own block.
    template <class T> void ExpectOwnLogLampAndBlock(int nKind, const char *pszTag, int nLog)
    {
        CString strIn;
        // A folder per kind, such as "in3", so a collector that read another kind's block would
        // look in the wrong place and the logged paths would differ.
        strIn.Format("in%d", nKind);
        MakeFolder(strIn);
        Block(nKind, strIn);
        CString strFile = strIn + "/s.csv";
        // A single line with a single column: it is also the last line, so WorkId becomes "S".
        WriteText(strFile, "S\n");
        TPassCollector<T> collector;
        collector.Bind(&m_queue);
        collector.RunPass();

        std::string strTag = pszTag;
        // The whole list is compared, so a missing, extra or reordered line fails too. The
        // expected target path is the same for all four kinds.
        EXPECT_EQ(TakeLog(nLog),
                  (Texts{
                      strTag + "データ収集開始：Path = " + Text(Path(strIn)),
                      strTag + "データファイル検知： File = " + Text(Path(strFile)),
                      strTag + "データファイル解析完了： MoveFile = " + Text(Path("out/202612210930/s.csv")),
                  }))
            << pszTag;
        EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{nLog, 1}})) << pszTag;
        SETTING_DATA tData;
        // Takes the record out again, so the next kind starts with an empty queue. A failed ASSERT
        // leaves this call alone; the test still goes on to the next kind.
        ASSERT_GT(m_queue.Pop(&tData, INFINITE), 0);
        EXPECT_STREQ(tData.WorkId, "S");
    }

    CRingQueue m_queue;
};

TEST_F(CCollectSettingTest, EachCollectorUsesItsOwnTagLogLampAndBlock)
{
    // Setting 1 alone has a full-width digit in its tag.
    ExpectOwnLogLampAndBlock<CCollectSETTING1>(COLLECT_SETTING1, "[設定１データ]", LOG_SETTING1);
    ExpectOwnLogLampAndBlock<CCollectSETTING2>(COLLECT_SETTING2, "[設定2データ]", LOG_SETTING2);
    ExpectOwnLogLampAndBlock<CCollectSETTING3>(COLLECT_SETTING3, "[設定3データ]", LOG_SETTING3);
    ExpectOwnLogLampAndBlock<CCollectSETTING4>(COLLECT_SETTING4, "[設定4データ]", LOG_SETTING4);
    // The helper never takes the error log, so this one check covers all four passes.
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}

TEST_F(CCollectSettingTest, ParsesTheLastLineWithFeaturesInGroupsOfSeven)
{
    COLLECT_PARAM *pParam = Block(COLLECT_SETTING3);
    int *pCol = pParam->CsvColNo;
    // Pairs of block key and column number; columns count from 0, so WorkId is the "W" that starts
    // the line.
    const int aFixed[][2] = {
        {SETTING_COL_WORKID, 0},           {SETTING_COL_DATETIME, 1},        {SETTING_COL_OPNO, 2},
        {SETTING_COL_MEASUREITEM, 3},      {SETTING_COL_MEASUREITEMNAME, 4}, {SETTING_COL_NGBIT, 5},
        {SETTING_COL_RESULTID, 6},         {SETTING_COL_DATAITEM, 7},        {SETTING_COL_CNCNO, 8},
        {SETTING_COL_IPADDRESS, 9},        {SETTING_COL_MODELNAME, 10},      {SETTING_COL_FEATURETYPE, 11},
        {SETTING_COL_KREMDAXFILENAME, 12}, {SETTING_COL_TOOLNO, 13}};
    for (const auto &a : aFixed)
    {
        pCol[a[0]] = a[1];
    }
    // Feature 1 from column 14 on; the keys of features 2 and 3 are not used.
    for (int k = 0; k < FEATURE_COL_COUNT; k++)
    {
        // Columns 14 to 20 hold feature 1; feature 2 then lies at 21 to 27 and feature 3 at 28 to
        // 34, the end of the line.
        pCol[SETTING_COL_FEATURE + k] = 14 + k;
        // Column 0 holds "W", so a collector that did use these keys would give the name "W" in
        // place of "F2".
        pCol[SETTING_COL_FEATURE + FEATURE_COL_COUNT + k] = 0;
        pCol[SETTING_COL_FEATURE + 2 * FEATURE_COL_COUNT + k] = 0;
    }
    WriteText("in/s.csv", "first,line\n"
                          "W,2026_12_21 09:30,3,4,径,1,6,DI,CNC-1,10.0.0.2,MD,FT,k.csv,35,"
                          "1,F1,OK,11,1.5,1.0,2.0,"
                          "0,F2,NG,12,2.5,2.0,3.0,"
                          "7x,F3,,13,3.5,3.0,4.0\n");
    TPassCollector<CCollectSETTING3> collector;
    collector.Bind(&m_queue);
    ASSERT_EQ(collector.ParseFile(Path("in/s.csv")), 1);

    const SETTING_DATA &t = collector.Data();
    EXPECT_STREQ(t.WorkId, "W");
    // The underscores go, while the blank and the colon stay.
    EXPECT_STREQ(t.DateTime, "20261221 09:30");
    EXPECT_EQ(t.OpNo, 3);
    EXPECT_EQ(t.MeasureItem, 4);
    EXPECT_STREQ(t.MeasureItemName, "径");
    EXPECT_EQ(t.NgBit, 1);
    EXPECT_EQ(t.ResultId, 6);
    EXPECT_STREQ(t.DataItem, "DI");
    EXPECT_STREQ(t.CncNo, "CNC-1");
    EXPECT_STREQ(t.IpAddress, "10.0.0.2");
    EXPECT_STREQ(t.ModelName, "MD");
    EXPECT_STREQ(t.FeatureType, "FT");
    EXPECT_STREQ(t.KremdaxFileName, "k.csv");
    EXPECT_EQ(t.ToolNo, 35);
    // The enable text "7x" gives 7, its leading digits. Judge is 0 for "OK" and 1 for both "NG"
    // and the empty text.
    static const struct
    {
        int nEnable;
        const char *pszName;
        int nJudge;
        int nJudgeKind;
        double dValue, dMin, dMax;
    } s_aFeature[] = {
        {1, "F1", 0, 11, 1.5, 1.0, 2.0}, {0, "F2", 1, 12, 2.5, 2.0, 3.0}, {7, "F3", 1, 13, 3.5, 3.0, 4.0}};
    for (int i = 0; i < 3; i++)
    {
        const FEATURE_DATA &f = t.Feature[i];
        EXPECT_EQ(f.Enable, s_aFeature[i].nEnable) << i;
        EXPECT_STREQ(f.Name, s_aFeature[i].pszName) << i;
        EXPECT_EQ(f.Judge, s_aFeature[i].nJudge) << i;
        EXPECT_EQ(f.JudgeKind, s_aFeature[i].nJudgeKind) << i;
        EXPECT_DOUBLE_EQ(f.Value, s_aFeature[i].dValue) << i;
        EXPECT_DOUBLE_EQ(f.Min, s_aFeature[i].dMin) << i;
        EXPECT_DOUBLE_EQ(f.Max, s_aFeature[i].dMax) << i;
    }
}

// Feature columns near INT_MAX: the shift of seven per feature wraps (as it
// always has) to a column the line does not have, so those features read
// nothing; the sum itself must be defined arithmetic, which UBSan checks.
TEST_F(CCollectSettingTest, FeatureColumnsNearIntMaxReadNothing)
{
    COLLECT_PARAM *pParam = Block(COLLECT_SETTING1);
    // Columns 1 to 21 hold three filled features, so a shifted column that landed inside the line
    // would show up as a value.
    WriteText("in/s.csv", "W,1,F1,OK,11,1.5,1.0,2.0,1,F2,OK,12,2.5,2.0,3.0,1,F3,OK,13,3.5,3.0,4.0\n");
    // The sum first overflows at a different feature each time: from INT_MAX at feature 2, from
    // INT_MAX - 7 at feature 3, and from INT_MAX - 13 just in the first column of feature 3, where
    // 14 is added.
    static const int s_anColumn[] = {INT_MAX, INT_MAX - 7, INT_MAX - 13};
    for (int nColumn : s_anColumn)
    {
        for (int k = 0; k < FEATURE_COL_COUNT; k++)
        {
            // Counts down from nColumn, since adding k to INT_MAX would overflow in the test
            // itself.
            pParam->CsvColNo[SETTING_COL_FEATURE + k] = nColumn - k;
        }
        TPassCollector<CCollectSETTING1> collector;
        collector.Bind(&m_queue);
        // The file is written once and parsed three times, which works because ParseFile leaves it
        // in place.
        ASSERT_EQ(collector.ParseFile(Path("in/s.csv")), 1) << nColumn;
        const SETTING_DATA &t = collector.Data();
        EXPECT_STREQ(t.WorkId, "W") << nColumn;
        for (int i = 0; i < 3; i++)
        {
            const FEATURE_DATA &f = t.Feature[i];
            EXPECT_EQ(f.Enable, 0) << nColumn << ", feature " << i;
            EXPECT_STREQ(f.Name, "") << nColumn << ", feature " << i;
            EXPECT_EQ(f.Judge, 1) << nColumn << ", feature " << i; // an empty text is not "OK"
            EXPECT_EQ(f.JudgeKind, 0) << nColumn << ", feature " << i;
            EXPECT_DOUBLE_EQ(f.Value, 0.0) << nColumn << ", feature " << i;
            EXPECT_DOUBLE_EQ(f.Min, 0.0) << nColumn << ", feature " << i;
            EXPECT_DOUBLE_EQ(f.Max, 0.0) << nColumn << ", feature " << i;
        }
    }
}
