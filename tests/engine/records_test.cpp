#include "engine/datatypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

} // namespace

TEST(DataRecordsTest, JudgementIsZeroOnlyForExactOk)
{
    static const struct
    {
        const char *pszText;
        int nJudge;
    } s_aCases[] = {
        {"OK", 0}, {"ok", 1}, {"Ok", 1}, {" OK", 1}, {"OK ", 1}, {"NG", 1}, {"", 1}, {NULL, 1}, {"OKK", 1},
    };
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(JudgeField(c.pszText), c.nJudge) << (c.pszText ? c.pszText : "(null)");
    }
}

TEST(DataRecordsTest, TextFieldsAreCutOnCharacterBoundaries)
{
    // "\x82\xA0" is one double-byte character; "\x95\x5C" has a trail byte
    // that looks like a separator and must travel with its lead byte.
    static const struct
    {
        std::string strText;
        size_t nSize;
        std::string strStored;
    } s_aCases[] = {
        {Repeat('W', 39), 40, Repeat('W', 39)},                         // fits exactly
        {Repeat('W', 40), 40, Repeat('W', 39)},                         // one byte over
        {Repeat('1', 50), 45, Repeat('1', 44)},                         // a 50-byte IP address text
        {Repeat('A', 8) + "\x82\xA0", 10, Repeat('A', 8)},              // straddles: left out whole
        {Repeat('A', 7) + "\x82\xA0", 10, Repeat('A', 7) + "\x82\xA0"}, // ends exactly at the limit
        {"AB\x82", 40, "AB"},                                           // lone lead byte at the end
        {"\x95\x5C\x95\x5C", 40, "\x95\x5C\x95\x5C"},
        {"\x82\xA0\x82\xA0", 4, "\x82\xA0"},
        {"", 10, ""},
        {"X", 1, ""},
    };
    for (const auto &c : s_aCases)
    {
        char szField[64];
        memset(szField, 'Z', sizeof(szField));
        CopyTextField(szField, c.nSize, c.strText.c_str());
        EXPECT_EQ(std::string(szField), c.strStored) << c.strText << " into " << c.nSize;
        EXPECT_EQ(szField[c.nSize], 'Z') << "wrote past the field";
    }
}

TEST(DataRecordsTest, NullTextGivesEmptyField)
{
    MINING_DATA tData;
    memset(&tData, 'Z', sizeof(tData));
    CopyTextField(tData.WorkId, NULL);
    CopyDateTimeField(tData.DateTime, NULL);
    EXPECT_STREQ(tData.WorkId, "");
    EXPECT_STREQ(tData.DateTime, "");
}

TEST(DataRecordsTest, DateTimeDropsOnlySingleByteUnderscores)
{
    // "\x83\x5F" is one character whose second byte is 0x5F, the code of "_".
    static const struct
    {
        std::string strText;
        std::string strStored;
    } s_aCases[] = {
        {"2023/03/22_09:05:07", "2023/03/2209:05:07"},
        {"__a_b__", "ab"},
        {"\x83\x5F_1", "\x83\x5F"
                       "1"},
        {"_\x83\x5F\x83\x5F_", "\x83\x5F\x83\x5F"},
        {"20230322090507", "20230322090507"},
        // The underscores do not count against the 39-byte limit.
        {Repeat('1', 20) + "_____" + Repeat('2', 19), Repeat('1', 20) + Repeat('2', 19)},
        {Repeat('1', 20) + "_____" + Repeat('2', 20), Repeat('1', 20) + Repeat('2', 19)},
        {Repeat('1', 38) + "_\x82\xA0", Repeat('1', 38)},
        {"A_\x82", "A"},
    };
    for (const auto &c : s_aCases)
    {
        SETTING_DATA tData;
        memset(&tData, 'Z', sizeof(tData));
        CopyDateTimeField(tData.DateTime, c.strText.c_str());
        EXPECT_EQ(std::string(tData.DateTime), c.strStored) << c.strText;
    }
}

TEST(DataRecordsTest, ProductionDateTimeKeepsUnderscores)
{
    PRODUCTS_INFO_DATA tData = {};
    CopyTextField(tData.Item[0].DateTime, "2023/03/22_09:05:07");
    EXPECT_STREQ(tData.Item[0].DateTime, "2023/03/22_09:05:07");
}
