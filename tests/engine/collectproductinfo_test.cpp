#include "engine/collectproductinfo.h"
#include "tests/engine/collect_fixture.h"

#include <string>

namespace
{

using CProductInfo = TPassCollector<CCollectProductInfo>;

std::string Text(const CString &str)
{
    return std::string((LPCSTR)str);
}

// A header that holds data in every column, then nLines data lines whose
// first column is the line's number.
std::string ProductFile(int nLines)
{
    std::string str = "2000_01_01,9,9,9,9,HEAD,9.5,9.5\n";
    for (int n = 1; n <= nLines; n++)
    {
        str += "2026_12_21_09_" + std::to_string(n) + "," + std::to_string(n) + ",2,3,4,SN" + std::to_string(n) +
               ",1.5,-2e3\n";
    }
    return str;
}

} // namespace

class CCollectProductInfoTest : public CCollectTest
{
protected:
    void SetUp() override
    {
        CCollectTest::SetUp();
        Block(COLLECT_PRODUCTINFO);
        ASSERT_TRUE(m_queue.Create(sizeof(PRODUCTS_INFO_DATA), 10, 0));
        m_collector.Bind(&m_queue);
        TakeLog(LOG_PRODUCTINFO);
    }

    CRingQueue m_queue;
    CProductInfo m_collector;
};

// With the default columns 1 to 8 the fields come from the first eight
// columns; the date-time keeps its underscores.
TEST_F(CCollectProductInfoTest, SkipsTheHeaderAndFillsOneItemPerLine)
{
    WriteText("in/p.csv", ProductFile(3));
    ASSERT_EQ(m_collector.ParseFile(Path("in/p.csv")), 1);

    const PRODUCTS_INFO_DATA &t = m_collector.Data();
    EXPECT_EQ(t.ToolNum, 3);
    for (int n = 0; n < 3; n++)
    {
        const PRODUCT_INFO_ITEM &item = t.Item[n];
        EXPECT_EQ(std::string(item.DateTime), "2026_12_21_09_" + std::to_string(n + 1));
        EXPECT_EQ(item.ToolNo, n + 1);
        EXPECT_EQ(item.ToolCounts, 2);
        EXPECT_EQ(item.WorkCounts, 3);
        EXPECT_EQ(item.WorkType, 4);
        EXPECT_EQ(std::string(item.WorkSerial), "SN" + std::to_string(n + 1));
        EXPECT_DOUBLE_EQ(item.CustomMacroVal1, 1.5);
        EXPECT_DOUBLE_EQ(item.CustomMacroVal2, -2000.0);
    }
    static const PRODUCT_INFO_ITEM s_zero = {};
    EXPECT_EQ(memcmp(&t.Item[3], &s_zero, sizeof(s_zero)), 0);
}

TEST_F(CCollectProductInfoTest, CountsEveryLineAfterTheHeaderUpTo200)
{
    static const struct
    {
        const char *pszText;
        int nToolNum;
    } s_aCases[] = {
        {"h\n", 0},      // a header alone is a record of no items
        {"h\n\n1\n", 2}, // an empty line is a data line
    };
    for (const auto &c : s_aCases)
    {
        WriteText("in/p.csv", c.pszText);
        m_collector.RunPass();
        PRODUCTS_INFO_DATA tData;
        ASSERT_GT(m_queue.Pop(&tData, INFINITE), 0) << c.pszText;
        EXPECT_EQ(tData.ToolNum, c.nToolNum) << c.pszText;
    }

    WriteText("in/p.csv", ProductFile(200));
    ASSERT_EQ(m_collector.ParseFile(Path("in/p.csv")), 1);
    EXPECT_EQ(m_collector.Data().ToolNum, 200);
    EXPECT_EQ(m_collector.Data().Item[199].ToolNo, 200);
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}

// The record holds 200 items: a longer file gives its first 200 data lines
// and one error line, and nothing beyond the record is written.
TEST_F(CCollectProductInfoTest, TakesTheFirst200DataLinesOfALongerFile)
{
    WriteText("in/p.csv", ProductFile(250));
    m_collector.RunPass();

    PRODUCTS_INFO_DATA tData;
    ASSERT_GT(m_queue.Pop(&tData, INFINITE), 0);
    EXPECT_EQ(tData.ToolNum, 200);
    EXPECT_EQ(tData.Item[0].ToolNo, 1);
    EXPECT_EQ(tData.Item[199].ToolNo, 200);
    EXPECT_EQ(TakeLog(LOG_ERROR),
              Texts{"[生産情報データ]データ行数が上限(200)を超えたため先頭200行を格納します：File = " +
                    Text(Path("in/p.csv"))});
    EXPECT_EQ(TakeLog(LOG_PRODUCTINFO).size(), 2u);
}
