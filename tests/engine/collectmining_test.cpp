#include "engine/collectmining.h"
#include "tests/engine/collect_fixture.h"

#include <climits>

namespace
{

using CMining = TPassCollector<CCollectMining>;

std::string Text(const CString &str)
{
    return std::string((LPCSTR)str);
}

} // namespace

class CCollectMiningTest : public CCollectTest
{
protected:
    void SetUp() override
    {
        // The base class loads the parameter store first; Block then overwrites the mining entry
        // in it and creates the folders sub1 to sub5.
        CCollectTest::SetUp();
        m_pParam = Block(COLLECT_MINING);
        ASSERT_TRUE(m_queue.Create(sizeof(MINING_DATA), 20, 0));
        // Column n of the line for index n, except the impacts: impact 1
        // sits in 12 to 14 and the keys of impacts 2 to 5 point elsewhere.
        for (int i = 0; i < MINING_COL_COUNT; i++)
        {
            m_pParam->CsvColNo[i] = i;
        }
        // The range starts just after impact 1's columns and ends with those of impact 5. Pointing
        // these keys at column 0 makes a parser that used them read the work id instead of the
        // impact values.
        for (int i = MINING_COL_IMPACT + IMPACT_COL_COUNT; i < MINING_COL_IMPACT + 5 * IMPACT_COL_COUNT; i++)
        {
            m_pParam->CsvColNo[i] = 0;
        }
    }

    int Queued()
    {
        int n = 0;
        MINING_DATA tData;
        while (m_queue.Peek(NULL) > 0)
        {
            // The wait cannot block, because Peek has just reported an element and no other thread
            // reads this queue. Counting empties the queue, so a second call returns 0.
            m_queue.Pop(&tData, INFINITE);
            n++;
        }
        return n;
    }

    COLLECT_PARAM *m_pParam = NULL;
    CRingQueue m_queue;
};

TEST_F(CCollectMiningTest, ParsesTheLastLineByTheConfiguredColumns)
{
    // The header and the older line must have no effect. The values differ from column to column,
    // so a shifted index shows up.
    WriteText("in/m.csv", "WorkId,DateTime\n"
                          "OLD,2026_01_01\n"
                          "W-7,2026_12_21_09_30,3,4,5,T12345678901,7,OK,1.5,2.5e1,NG,11,"
                          "101,102,1.25,201,202,2.25,301,302,3.25,401,402,4.25,501,502,5.25,"
                          "10.0.0.1,M-1,FT,k.csv\n");
    CMining collector;
    collector.Bind(&m_queue);
    ASSERT_EQ(collector.ParseFile(Path("in/m.csv")), 1);

    const MINING_DATA &t = collector.Data();
    EXPECT_STREQ(t.WorkId, "W-7");
    // The underscores are dropped: 2026_12_21_09_30 becomes 202612210930.
    EXPECT_STREQ(t.DateTime, "202612210930");
    EXPECT_EQ(t.OpNo, 3);
    EXPECT_EQ(t.ONo, 4);
    EXPECT_EQ(t.ToolNo, 5);
    EXPECT_STREQ(t.ToolId, "T12345678"); // nine bytes of the ten-byte field
    EXPECT_EQ(t.ToolCount, 7);
    // Judgement texts become numbers: OK gives 0 here, and NG gives 1 for the breakage below.
    EXPECT_EQ(t.Judge, 0);
    EXPECT_DOUBLE_EQ(t.Value, 1.5);
    EXPECT_DOUBLE_EQ(t.ThresholdMax, 25.0);
    EXPECT_EQ(t.Breakage, 1);
    EXPECT_EQ(t.LineId, 11);
    // For i = 1 the columns are 15, 16 and 17, which hold 201, 202 and 2.25.
    for (int i = 0; i < 5; i++)
    {
        // Impact i from impact 1's columns moved on by three.
        EXPECT_EQ(t.Impact[i].DataNo, 100 * (i + 1) + 1) << i;
        EXPECT_EQ(t.Impact[i].Feature, 100 * (i + 1) + 2) << i;
        EXPECT_DOUBLE_EQ(t.Impact[i].Value, (i + 1) + 0.25) << i;
    }
    EXPECT_STREQ(t.IpAddress, "10.0.0.1");
    EXPECT_STREQ(t.ModelName, "M-1");
    EXPECT_STREQ(t.FeatureType, "FT");
    EXPECT_STREQ(t.KremdaxFileName, "k.csv");
}

// Impact columns near INT_MAX: the shift of three per impact wraps (as it
// always has) to a column the line does not have, so those impacts are 0;
// the sum itself must be defined arithmetic, which UBSan checks.
TEST_F(CCollectMiningTest, ImpactColumnsNearIntMaxReadNothing)
{
    static const struct
    {
        int anColumn[IMPACT_COL_COUNT]; // impact 1's DataNo, Feature and Value
        int nImpacts;                   // impacts whose columns lie inside the line
    } s_aCases[] = {
        {{INT_MAX, INT_MAX - 1, INT_MAX - 2}, 0},
        {{INT_MAX - 3, INT_MAX - 4, INT_MAX - 5}, 0},
        {{12, 13, 14}, 5},
    };
    WriteText("in/m.csv", "W,,,,,,,,,,,,"
                          "101,102,1.25,201,202,2.25,301,302,3.25,401,402,4.25,501,502,5.25\n");
    for (const auto &c : s_aCases)
    {
        for (int k = 0; k < IMPACT_COL_COUNT; k++)
        {
            m_pParam->CsvColNo[MINING_COL_IMPACT + k] = c.anColumn[k];
        }
        CMining collector;
        collector.Bind(&m_queue);
        ASSERT_EQ(collector.ParseFile(Path("in/m.csv")), 1) << c.anColumn[0];
        const MINING_DATA &t = collector.Data();
        EXPECT_STREQ(t.WorkId, "W") << c.anColumn[0];
        for (int i = 0; i < 5; i++)
        {
            BOOL bInside = i < c.nImpacts;
            EXPECT_EQ(t.Impact[i].DataNo, bInside ? 100 * (i + 1) + 1 : 0) << c.anColumn[0] << ", impact " << i;
            EXPECT_EQ(t.Impact[i].Feature, bInside ? 100 * (i + 1) + 2 : 0) << c.anColumn[0] << ", impact " << i;
            EXPECT_DOUBLE_EQ(t.Impact[i].Value, bInside ? (i + 1) + 0.25 : 0.0) << c.anColumn[0] << ", impact " << i;
        }
    }
}

TEST_F(CCollectMiningTest, BreakageLineFollowsTheDetectionLineUnlessOK)
{
    // The comparison with OK is exact: lower case or a leading blank already counts as breakage.
    // Line ends are not part of the text, so CR LF or a missing final line end changes nothing.
    static const struct
    {
        const char *pszText;
        BOOL bBreakage;
    } s_aCases[] = {
        {"a,b,c,d,e,f,g,h,i,j,OK\n", FALSE},   {"a,b,c,d,e,f,g,h,i,j,NG\n", TRUE},
        {"a,b,c,d,e,f,g,h,i,j,ok\n", TRUE},    {"a,b,c,d,e,f,g,h,i,j, OK\n", TRUE},
        {"a,b,c,d,e,f,g,h,i,j,OK\n\n", TRUE}, // an empty last line: empty texts, judgements 1
        {"a,b,c,d,e,f,g,h,i,j,OK\r\n", FALSE}, {"h\r\na,b,c,d,e,f,g,h,i,j,OK", FALSE}, // CR LF line ends
    };
    // One collector serves all the cases, so a judgement left over from the previous file would be
    // noticed.
    CMining collector;
    collector.Bind(&m_queue);
    // Binding has already logged the start lines of the folders; they are dropped so that each
    // case sees only its own pass.
    TakeLog(LOG_MINING);
    for (const auto &c : s_aCases)
    {
        WriteText("in/m.csv", c.pszText);
        collector.RunPass();
        std::string strDetected = "[マイニングデータ]データファイル検知： File = " + Text(Path("in/m.csv"));
        // The folder name comes from the fake clock, 2026/12/21 09:30, and not from the file,
        // whose date column holds just "b".
        std::string strArchived =
            "[マイニングデータ]データファイル解析完了： MoveFile = " + Text(Path("out/202612210930/m.csv"));
        Texts vecExpected = c.bBreakage ? Texts{strDetected, "[マイニングデータ]折損前検知有り", strArchived}
                                        : Texts{strDetected, strArchived};
        EXPECT_EQ(TakeLog(LOG_MINING), vecExpected) << c.pszText;
        EXPECT_EQ(collector.Data().Breakage, c.bBreakage ? 1 : 0) << c.pszText;
        EXPECT_EQ(Queued(), 1) << c.pszText;
    }
}

TEST_F(CCollectMiningTest, InitNamesEachOfTheSixFolders)
{
    // The setting is emptied before Bind, because the folders are checked and logged during
    // initialisation.
    m_pParam->DataPathSub3[0] = '\0';
    CMining collector;
    collector.Bind(&m_queue);

    const char *apszFolder[] = {"in", "sub1", "sub2", NULL, "sub4", "sub5"};
    std::vector<std::string> vecStart;
    for (int i = 0; i < 6; i++)
    {
        std::string strPath = apszFolder[i] == NULL ? "" : Text(Path(apszFolder[i]));
        vecStart.push_back("[マイニングデータ]データ" + std::to_string(i + 1) + "収集開始：Path = " + strPath);
    }
    EXPECT_EQ(TakeLog(LOG_MINING), vecStart);
    // An empty sub-folder setting is a missing folder: the lamp is red for
    // the whole collector, and the other folders are collected as usual.
    EXPECT_EQ(TakeLog(LOG_ERROR), Texts{"[マイニングデータ]データ入力パス異常：Path = "});
    // A single message with state 0 stands for the whole collector, although five of its six
    // folders are usable.
    EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{LAMP_MINING, 0}}));

    WriteText("in/a.csv", "A\n");
    WriteText("sub5/b.csv", "B\n");
    collector.RunPass();
    EXPECT_TRUE(Exists("out/202612210930/a.csv"));
    EXPECT_TRUE(Exists("out/202612210930/b.csv"));
    EXPECT_EQ(Queued(), 2);
    // The pass finds the same folder still missing but posts nothing, since the lamp's state has
    // not changed.
    EXPECT_TRUE(TakeLamps().empty());
}

TEST_F(CCollectMiningTest, PassTakesOneFilePerFolderEntry)
{
    // DataPath and DataPathSub1 name one folder: one pass takes two files.
    strcpy(m_pParam->DataPathSub1, m_pParam->DataPath);
    WriteText("in/a.csv", "A\n");
    WriteText("in/b.csv", "B\n");
    WriteText("in/c.csv", "C\n");
    WriteText("sub2/d.csv", "D\n");
    WriteText("sub2/e.csv", "E\n");
    CMining collector;
    collector.Bind(&m_queue);

    // Six searches run: the first two both look in "in" and take a.csv and b.csv, and the third
    // takes d.csv from sub2. The others find nothing, which makes three records, while c.csv and
    // e.csv wait for a later pass.
    collector.RunPass();
    EXPECT_FALSE(Exists("in/a.csv"));
    EXPECT_FALSE(Exists("in/b.csv"));
    EXPECT_TRUE(Exists("in/c.csv"));
    EXPECT_FALSE(Exists("sub2/d.csv"));
    EXPECT_TRUE(Exists("sub2/e.csv"));
    EXPECT_EQ(Queued(), 3);
}

TEST_F(CCollectMiningTest, StopSeenBetweenFoldersEndsThePass)
{
    WriteText("in/a.csv", "A\n");
    WriteText("sub1/b.csv", "B\n");
    CMining collector;
    collector.Bind(&m_queue);
    // The stop is requested before the pass begins, yet the first folder is still handled, because
    // the event is looked at only after a folder's work. A file once taken is therefore finished
    // and archived, and sub1 is left untouched.
    collector.RequestStop();

    EXPECT_EQ(collector.RunPass(), 1);
    EXPECT_FALSE(Exists("in/a.csv"));
    EXPECT_TRUE(Exists("sub1/b.csv"));
}
