/*
 * Runs the parameter loader against ini files written into a temporary folder and compares the
 * filled PARAMETER store with expected values. A typical test writes "Plovante.ini" or a collector
 * file under "Param", calls LoadParameter, then reads DbParam, CollectParam or the error log. The
 * store comes from GetParameter and is loaded again and again, so a load must not depend on what
 * the previous one left behind. ColumnKeys ties key names to column indexes and serves both the
 * reading test and the storing test. Tests that expect refusal messages call StartLogs before the
 * load and collect the text with TakeErrorLines.
 */
#include "engine/parameter.h"

#include "engine/dailylogmanagers.h"
#include "library/inifile.h"
#include "platform/files.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{

// Indexed by the same COLLECT_ numbers as CollectParam and ColumnCount, so the order here must
// follow those constants. A swapped pair would make a test write one collector's file and check
// another's block.
const char *const s_aParamFile[COLLECT_COUNT] = {"Param/MiningData.ini",   "Param/Setting1Data.ini",
                                                 "Param/Setting2Data.ini", "Param/Setting3Data.ini",
                                                 "Param/Setting4Data.ini", "Param/ProductInfoData.ini"};

// The length is passed explicitly, so the copy takes the bytes as they are and does not stop at a
// zero byte inside the text.
std::string Str(const CString &str)
{
    return std::string((LPCSTR)str, (size_t)str.GetLength());
}

// The keys of each column index as the collector files name them: first in
// "TableColName", second in "CsvColNo".
std::vector<std::pair<std::string, std::string>> ColumnKeys(int nKind)
{
    // The position in this vector is the column index, so the order of the pushes below matters as
    // much as the names. A key added in the middle shifts the indexes after it.
    std::vector<std::pair<std::string, std::string>> vecKeys;
    // For keys spelled alike in both sections. The pair holds std::string copies, so a pointer
    // into a temporary string, as the numbered groups below pass, is needed only during the call.
    auto Same = [&](const char *psz) { vecKeys.push_back({psz, psz}); };
    // For keys that differ by section: "IpAddress" becomes "ColNameIpAddress" for the name and
    // "ColNoIpAddress" for the number.
    auto Prefixed = [&](const char *psz) {
        vecKeys.push_back({std::string("ColName") + psz, std::string("ColNo") + psz});
    };
    if (nKind == COLLECT_MINING)
    {
        for (const char *psz : {"WorkId", "DateTime", "OpNo", "ONo", "ToolNo", "ToolId", "ToolCount", "Judge", "Value",
                                "ThresholdMax", "Breakage", "LineId"})
            Same(psz);
        // Twelve keys come before the groups, so they take indexes 12 to 26, three per impact.
        // Impact3Feature is 12 + 2 * 3 + 1 = 19, and the prefixed keys follow at 27 to 30.
        for (int n = 1; n <= 5; n++)
            for (const char *psz : {"DataNo", "Feature", "Value"})
                Same(("Impact" + std::to_string(n) + psz).c_str());
        for (const char *psz : {"IpAddress", "ModelName", "FeatureType", "KremdaxFileName"})
            Prefixed(psz);
    }
    else if (nKind == COLLECT_PRODUCTINFO)
    {
        for (const char *psz : {"DateTime", "ToolNo", "ToolCounts", "WorkCounts", "WorkType", "WorkSerial",
                                "CustomMacroVal1", "CustomMacroVal2"})
            Prefixed(psz);
    }
    else
    {
        for (const char *psz :
             {"WorkId", "DateTime", "OpNo", "MeasureItem", "MeasureItemName", "NgBit", "ResultId", "DataItem"})
            Same(psz);
        // Eight keys come first, so the three groups of seven fill indexes 8 to 28. Feature2Min is
        // 8 + 7 + 5 = 20, CncNo follows at 29 and the prefixed keys at 30 to 34.
        for (int n = 1; n <= 3; n++)
            for (const char *psz : {"Enable", "Name", "Judge", "JudgeKind", "Value", "Min", "Max"})
                Same(("Feature" + std::to_string(n) + psz).c_str());
        Same("CncNo");
        for (const char *psz : {"IpAddress", "ModelName", "FeatureType", "KremdaxFileName", "ToolNo"})
            Prefixed(psz);
    }
    return vecKeys;
}

} // namespace

// Fixture that adds a "Param" folder, log access and the default folder path to the temporary
// folder it inherits as m_folder.
class ParameterTest : public TestFolderTest
{
protected:
    void SetUp() override
    {
        // Only the folder is made, not the files in it, so a test that writes nothing sees how the
        // loader treats missing files. A failure here is fatal and keeps the test body from
        // running.
        ASSERT_TRUE(CreateDirectoryA(m_folder.Path("Param"), NULL));
    }

    // Starts the error log (shown, not written) so that refusals can be read.
    void StartLogs()
    {
        // Returns void because the ASSERT macros leave the function with a plain return. The
        // settings file has to exist before LoadSettings is given its path.
        ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", ""));
        CDailyLogManagerS::GetInstance()->LoadSettings(m_folder.Path("Log/LogSetting.ini"));
        // Confirms that the error log is set up under its own id. TakeErrorLines looks the log up
        // by that id, and an empty result would otherwise prove nothing about refusals.
        ASSERT_EQ(CDailyLogManagerS::GetInstance()->GetLogId(LOG_ERROR), LOG_ERROR);
    }

    // The texts of the error log's lines since the last call, stamps cut off.
    std::vector<std::string> TakeErrorLines()
    {
        std::vector<std::string> vecLines;
        CDailyLogManagerS *pLogs = CDailyLogManagerS::GetInstance();
        // GetDispLine hands out one line per call and an empty text once none is left. Draining to
        // the end means that the next call reports only lines logged after this one.
        for (;;)
        {
            std::string strLine = Str(pLogs->GetDispLine((UINT)pLogs->GetLogId(LOG_ERROR)));
            if (strLine.empty())
                return vecLines;
            // The stamp takes the first 28 bytes, and its time part would make an exact comparison
            // impossible. On a line shorter than that, substr throws instead of returning a wrong
            // text.
            vecLines.push_back(strLine.substr(28));
        }
    }

    std::string TmpPath()
    {
        return Str(m_folder.Path("Tmp"));
    }
};

// No file exists beforehand, so the values checked here are the loader's own defaults, and the
// files found afterwards were created by the load.
TEST_F(ParameterTest, EmptyParamFolderGivesEveryDefault)
{
    PARAMETER *pParam = GetParameter()->GetData();
    ASSERT_EQ(pParam->LoadParameter(), 0);

    EXPECT_EQ(m_folder.ReadFile("Plovante.ini"), "");
    struct stat st;
    // An empty text alone would not show that the file was created, so stat checks that too. The
    // mask 0777 leaves just the permission bits, and 0600 means read and write for the owner and
    // nothing for group or others.
    ASSERT_EQ(stat(CTestFolder::Disk(m_folder.Path("Plovante.ini")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file for the password is readable by others";
    for (const char *pszFile : s_aParamFile)
    {
        EXPECT_TRUE(PathFileExistsA(m_folder.Path(pszFile))) << pszFile;
        EXPECT_EQ(m_folder.ReadFile(pszFile), "") << pszFile;
    }

    EXPECT_STREQ(pParam->DbParam.Host, "localhost");
    EXPECT_STREQ(pParam->DbParam.User, "plovante");
    EXPECT_STREQ(pParam->DbParam.Password, "");
    EXPECT_STREQ(pParam->DbParam.DbName, "db_jov");
    EXPECT_EQ(pParam->DbParam.DbPortNo, 3306u);

    // The default file name depends on the kind: the four setting collectors share one, while
    // mining and product info have their own.
    static const char *const s_aFileName[COLLECT_COUNT] = {"Quelt", "Score", "Score", "Score", "Score", "ProductInfo"};
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        const COLLECT_PARAM &t = pParam->CollectParam[i];
        EXPECT_EQ(std::string(t.DataPath), TmpPath()) << i;
        EXPECT_EQ(std::string(t.MovePath), TmpPath()) << i;
        EXPECT_STREQ(t.FileName, s_aFileName[i]);
        EXPECT_EQ(t.FileMove, 0);
        EXPECT_EQ(t.UpFolderCopy, 0);
        EXPECT_EQ(t.FilesInFolder, 2000u);
        EXPECT_STREQ(t.DBTableName, "");
        EXPECT_EQ(t.CsvSingleDataRow, 0);
        EXPECT_EQ(t.CsvReportDataRow, 0);
        for (const char *psz : {t.DataPathSub1, t.DataPathSub2, t.DataPathSub3, t.DataPathSub4, t.DataPathSub5})
        {
            // Only the mining collector has sub-paths that default to Tmp. The other kinds keep
            // them empty.
            EXPECT_EQ(std::string(psz), i == COLLECT_MINING ? TmpPath() : "") << i;
        }

        // 0-based column numbers: one less than the file's defaults.
        std::vector<int> vecExpected(ColumnCount[i], 0);
        if (i == COLLECT_MINING)
        {
            // Mining's IpAddress, ModelName and FeatureType sit at indexes 27 to 29. A stored 28
            // stands for 29 in the file's counting, and the columns left at 0 have a file default
            // of 1.
            vecExpected[27] = 28, vecExpected[28] = 29, vecExpected[29] = 30;
        }
        else if (i == COLLECT_PRODUCTINFO)
        {
            // Product info columns default to their natural order, so index and stored number are
            // equal.
            for (int n = 0; n < 8; n++)
                vecExpected[n] = n;
        }
        else
        {
            // Index 33, KremdaxFileName, stays at 0 and is therefore skipped in this list. ToolNo
            // at 34 takes the next number, 34.
            vecExpected[30] = 31, vecExpected[31] = 32, vecExpected[32] = 33, vecExpected[34] = 34;
        }
        // Fatal checks, because the comparisons below read through both pointers.
        ASSERT_NE(t.CsvColNo, nullptr);
        ASSERT_NE(t.ColName, nullptr);
        EXPECT_EQ(std::vector<int>(t.CsvColNo, t.CsvColNo + ColumnCount[i]), vecExpected) << i;
        for (int n = 0; n < ColumnCount[i]; n++)
        {
            EXPECT_STREQ(t.ColName[n], "") << i << " " << n;
        }
    }
}

// Every key of both column sections fills its own index, and nothing else.
TEST_F(ParameterTest, ColumnKeysFillTheirIndexes)
{
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        std::vector<std::pair<std::string, std::string>> vecKeys = ColumnKeys(i);
        // Guards the test's own table: if ColumnKeys and ColumnCount drift apart, the indexes used
        // below would no longer mean the same columns.
        ASSERT_EQ((int)vecKeys.size(), ColumnCount[i]);
        std::string strNames = "[TableColName]\r\n", strNumbers = "[CsvColNo]\r\n";
        for (size_t n = 0; n < vecKeys.size(); n++)
        {
            strNames += vecKeys[n].first + "=c" + std::to_string(n) + "\r\n";
            // Each key gets a different value, so two swapped columns cannot cancel out. Adding 10
            // also keeps the results off the defaults: index 0 is written as 10 and stored as 9,
            // while its default is 0.
            strNumbers += vecKeys[n].second + "=" + std::to_string(n + 10) + "\r\n";
        }
        // The numbers go before the names here, although the block is stored the other way round,
        // so reading must find sections by name and not by position.
        ASSERT_TRUE(m_folder.WriteFile(s_aParamFile[i], strNumbers + strNames));
    }
    PARAMETER *pParam = GetParameter();
    ASSERT_EQ(pParam->LoadParameter(), 0);
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        const COLLECT_PARAM &t = pParam->CollectParam[i];
        for (int n = 0; n < ColumnCount[i]; n++)
        {
            EXPECT_EQ(std::string(t.ColName[n]), "c" + std::to_string(n)) << s_aParamFile[i] << " " << n;
            EXPECT_EQ(t.CsvColNo[n], n + 9) << s_aParamFile[i] << " " << n;
        }
    }
    // The readers' view of the same tables.
    EXPECT_EQ(
        pParam->CollectParam[COLLECT_MINING].CsvColNo[MINING_COL_IMPACT + 2 * IMPACT_COL_COUNT + IMPACT_COL_FEATURE],
        19 + 9);
    // The offsets add up to index 20, Feature2Min. Its key was written as 20 + 10 = 30 and is held
    // as 29.
    EXPECT_EQ(
        pParam->CollectParam[COLLECT_SETTING2].CsvColNo[SETTING_COL_FEATURE + FEATURE_COL_COUNT + FEATURE_COL_MIN],
        20 + 9);
}

// Covers the three states a key can be in: given with a value, given but empty, and absent. The
// last two lead to different results for some keys.
TEST_F(ParameterTest, CollectAndDbKeysAreRead)
{
    // The password contains a space and a second "=", so the line must be split at the first "="
    // only and the rest kept whole.
    ASSERT_TRUE(m_folder.WriteFile("Plovante.ini", "[DB]\r\nHost=db.example\r\nUser=collector\r\n"
                                                   "Password=p w=1\r\nDbName=plant\r\nDbPortNo=3307\r\n"));
    ASSERT_TRUE(m_folder.WriteFile("Param/MiningData.ini", "[CollectData]\r\nDataPath=/data/in\r\nFileMove=1\r\n"
                                                           "MovePath=/data/out\r\nUpFolderCopy=2\r\n"
                                                           "FilesInFolder=10\r\nDBTableName=t_mining\r\n"
                                                           "CsvSingleDataRow=3\r\nCsvReportDataRow=0\r\n"
                                                           "FileName=Quelt2\r\nDataPathSub1=/s1\r\n"
                                                           "DataPathSub5=\r\n"
                                                           "[CsvColNo]\r\nWorkId=1\r\nDateTime=0\r\n"));
    // Both paths are given but empty, and a sub-path is given to a kind that does not use
    // sub-paths.
    ASSERT_TRUE(m_folder.WriteFile("Param/Setting3Data.ini", "[CollectData]\r\nDataPath=\r\nMovePath=\r\n"
                                                             "DataPathSub1=/never\r\n"));
    PARAMETER *pParam = GetParameter();
    ASSERT_EQ(pParam->LoadParameter(), 0);

    EXPECT_STREQ(pParam->DbParam.Host, "db.example");
    EXPECT_STREQ(pParam->DbParam.User, "collector");
    EXPECT_STREQ(pParam->DbParam.Password, "p w=1");
    EXPECT_STREQ(pParam->DbParam.DbName, "plant");
    EXPECT_EQ(pParam->DbParam.DbPortNo, 3307u);

    const COLLECT_PARAM &tMining = pParam->CollectParam[COLLECT_MINING];
    EXPECT_STREQ(tMining.DataPath, "/data/in");
    EXPECT_EQ(tMining.FileMove, 1);
    EXPECT_STREQ(tMining.MovePath, "/data/out");
    EXPECT_EQ(tMining.UpFolderCopy, 2);
    EXPECT_EQ(tMining.FilesInFolder, 10u);
    EXPECT_STREQ(tMining.DBTableName, "t_mining");
    EXPECT_EQ(tMining.CsvSingleDataRow, 2);
    // A 0 in the file becomes -1 by the same subtraction that turns 3 into 2. It is not clamped or
    // replaced by the default.
    EXPECT_EQ(tMining.CsvReportDataRow, -1);
    EXPECT_STREQ(tMining.FileName, "Quelt2");
    EXPECT_STREQ(tMining.DataPathSub1, "/s1");
    // DataPathSub2 is absent from the file and so takes the default, unlike DataPathSub5, which is
    // present and empty.
    EXPECT_EQ(std::string(tMining.DataPathSub2), TmpPath());
    EXPECT_STREQ(tMining.DataPathSub5, "") << "an empty sub-path stays as read";
    EXPECT_EQ(tMining.CsvColNo[MINING_COL_WORKID], 0);
    EXPECT_EQ(tMining.CsvColNo[MINING_COL_DATETIME], -1);

    const COLLECT_PARAM &tSetting = pParam->CollectParam[COLLECT_SETTING3];
    EXPECT_EQ(std::string(tSetting.DataPath), TmpPath()) << "an empty input folder becomes Tmp";
    // The fallback to Tmp for an empty value applies to the input folder only. An empty MovePath
    // stays empty.
    EXPECT_STREQ(tSetting.MovePath, "");
    // The value "/never" was in the file, but sub-paths are read for the mining collector alone.
    EXPECT_STREQ(tSetting.DataPathSub1, "");
}

TEST_F(ParameterTest, PortNumberConvertsAsUnsigned)
{
    // Leading blanks are skipped and digits count up to the first other character, so "12ab" gives
    // 12. A key that is present but empty or not numeric gives 0, not the default 3306, which is
    // for an absent key.
    static const struct
    {
        const char *pszValue;
        DWORD dwPort;
    } s_aCases[] = {{"3307", 3307}, {"abc", 0}, {" 3306", 3306}, {"", 0}, {"12ab", 12}};
    for (const auto &c : s_aCases)
    {
        ASSERT_TRUE(m_folder.WriteFile("Plovante.ini", std::string("[DB]\r\nDbPortNo=") + c.pszValue + "\r\n"));
        ASSERT_EQ(GetParameter()->LoadParameter(), 0);
        EXPECT_EQ(GetParameter()->DbParam.DbPortNo, c.dwPort) << c.pszValue;
    }
}

// Making the numbers 0-based wraps as two's complement at the bottom of the
// range (the conversion saturates at INT_MIN first), so a hostile value
// gives a defined, if useless, number instead of an overflow.
TEST_F(ParameterTest, ZeroBasedNumbersWrapBelowTheSmallestInt)
{
    // "-2147483649" first saturates to -2147483648, and subtracting 1 then wraps to 2147483647. At
    // the other end "99999999999" saturates to 2147483647 and ends as 2147483646. The smallest int
    // is spelled as a subtraction because 2147483648 does not fit in an int literal.
    static const struct
    {
        const char *pszValue;
        int nStored;
    } s_aCases[] = {
        {"-2147483648", 2147483647},
        {"-2147483649", 2147483647},
        {"-99999999999999999999", 2147483647},
        {"-2147483647", -2147483647 - 1},
        {"2147483647", 2147483646},
        {"99999999999", 2147483646},
        {"0", -1},
    };
    PARAMETER *pParam = GetParameter();
    for (const auto &c : s_aCases)
    {
        std::string strValue = std::string("=") + c.pszValue + "\r\n";
        // One value goes through five keys: the two row numbers, a plain column, a prefixed column
        // and a grouped column. All of them must use the same conversion.
        ASSERT_TRUE(m_folder.WriteFile("Param/Setting2Data.ini", "[CollectData]\r\nCsvSingleDataRow" + strValue +
                                                                     "CsvReportDataRow" + strValue +
                                                                     "[CsvColNo]\r\nWorkId" + strValue +
                                                                     "ColNoToolNo" + strValue + "Feature3Max" +
                                                                     strValue));
        ASSERT_EQ(pParam->LoadParameter(), 0) << c.pszValue;
        const COLLECT_PARAM &t = pParam->CollectParam[COLLECT_SETTING2];
        EXPECT_EQ(t.CsvSingleDataRow, c.nStored) << c.pszValue;
        EXPECT_EQ(t.CsvReportDataRow, c.nStored) << c.pszValue;
        EXPECT_EQ(t.CsvColNo[SETTING_COL_WORKID], c.nStored) << c.pszValue;
        EXPECT_EQ(t.CsvColNo[SETTING_COL_TOOLNO], c.nStored) << c.pszValue;
        EXPECT_EQ(t.CsvColNo[SETTING_COL_FEATURE + 2 * FEATURE_COL_COUNT + FEATURE_COL_MAX], c.nStored)
            << c.pszValue;
        // DateTime is not in the file, so its default of 1 becomes 0. A neighbouring key's extreme
        // value must not leak into it.
        EXPECT_EQ(t.CsvColNo[SETTING_COL_DATETIME], 0) << "a column left at its default";
    }
}

TEST_F(ParameterTest, UnreadableDbFileFailsButCollectorFilesAreRead)
{
    // A folder where the file should be: nothing is created and the read fails.
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("Plovante.ini"), NULL));
    // Product info is the last collector in the list, so finding its name in the store shows that
    // the load went through the remaining files after the database file failed.
    ASSERT_TRUE(m_folder.WriteFile("Param/ProductInfoData.ini", "[CollectData]\r\nFileName=Prod\r\n"));
    PARAMETER *pParam = GetParameter();
    // The failure is reported in the return value, yet the database fields still hold usable
    // defaults, as the checks below show.
    EXPECT_EQ(pParam->LoadParameter(), 1);
    EXPECT_TRUE(PathIsDirectoryA(m_folder.Path("Plovante.ini")));
    EXPECT_STREQ(pParam->DbParam.Host, "localhost");
    EXPECT_STREQ(pParam->DbParam.User, "plovante");
    EXPECT_STREQ(pParam->DbParam.DbName, "db_jov");
    EXPECT_EQ(pParam->DbParam.DbPortNo, 3306u);
    EXPECT_STREQ(pParam->CollectParam[COLLECT_PRODUCTINFO].FileName, "Prod");
    EXPECT_STREQ(pParam->CollectParam[COLLECT_MINING].FileName, "Quelt");
}

// A collector file that cannot be read takes the defaults, never the
// sections of the file read before it, and the start goes on.
TEST_F(ParameterTest, UnreadableCollectorFileGivesDefaultsAndOneLine)
{
    StartLogs();
    // The database file carries collector sections on purpose. If its contents survived into the
    // failed read of the mining file, "Leak" would turn up in the mining block.
    ASSERT_TRUE(m_folder.WriteFile("Plovante.ini", "[CollectData]\r\nFileName=Leak\r\nDBTableName=leak\r\n"
                                                   "[TableColName]\r\nWorkId=leak\r\n"));
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("Param/MiningData.ini"), NULL));
    ASSERT_TRUE(m_folder.WriteFile("Param/Setting1Data.ini", "[CollectData]\r\nFileName=S1\r\n"));
    PARAMETER *pParam = GetParameter();
    // Unlike an unreadable database file, an unreadable collector file does not fail the load. It
    // leaves one line in the error log.
    EXPECT_EQ(pParam->LoadParameter(), 0);
    const COLLECT_PARAM &tMining = pParam->CollectParam[COLLECT_MINING];
    EXPECT_STREQ(tMining.FileName, "Quelt");
    EXPECT_STREQ(tMining.DBTableName, "");
    EXPECT_STREQ(tMining.ColName[MINING_COL_WORKID], "");
    EXPECT_STREQ(pParam->CollectParam[COLLECT_SETTING1].FileName, "S1");
    EXPECT_EQ(TakeErrorLines(), std::vector<std::string>{"初期化パラメータ読込異常：File = Param/MiningData.ini"});
}

TEST_F(ParameterTest, ReloadReusesTheTablesAndReadsAfresh)
{
    ASSERT_TRUE(m_folder.WriteFile("Param/Setting4Data.ini", "[TableColName]\r\nNgBit=ng\r\nCncNo=cnc\r\n"));
    PARAMETER *pParam = GetParameter();
    ASSERT_EQ(pParam->LoadParameter(), 0);
    // A pointer to rows of COLNAME_SIZE characters, kept together with pNumbers to compare
    // addresses after the second load.
    char(*pNames)[COLNAME_SIZE] = pParam->CollectParam[COLLECT_SETTING4].ColName;
    int *pNumbers = pParam->CollectParam[COLLECT_SETTING4].CsvColNo;
    EXPECT_STREQ(pNames[SETTING_COL_CNCNO], "cnc");

    // CncNo is dropped from the file this time, so its old text must be gone after the reload even
    // though the same memory is used again.
    ASSERT_TRUE(m_folder.WriteFile("Param/Setting4Data.ini", "[TableColName]\r\nNgBit=ng2\r\n"));
    ASSERT_EQ(pParam->LoadParameter(), 0);
    // The same addresses as before: a pointer taken from the block stays good across a reload,
    // while the text and numbers behind it change.
    EXPECT_EQ(pParam->CollectParam[COLLECT_SETTING4].ColName, pNames);
    EXPECT_EQ(pParam->CollectParam[COLLECT_SETTING4].CsvColNo, pNumbers);
    EXPECT_STREQ(pNames[SETTING_COL_NGBIT], "ng2");
    EXPECT_STREQ(pNames[SETTING_COL_CNCNO], "");
    // The file default is 35. A subtraction applied again to the number left from the first load
    // would give 33.
    EXPECT_EQ(pNumbers[SETTING_COL_TOOLNO], 34) << "numbers are made 0-based once per load";
}

// Values longer than their field are refused whole: the load fails and the
// error log names the file, section and key.
TEST_F(ParameterTest, OverlongValuesAreRefused)
{
    StartLogs();
    static const struct
    {
        const char *pszFile;
        const char *pszSection;
        const char *pszKey;
        // Longest value in bytes that is still accepted. One more byte is refused, not cut.
        size_t nLimit;
    } s_aCases[] = {
        {"Plovante.ini", "DB", "Host", 29},
        {"Plovante.ini", "DB", "Password", 29},
        {"Param/MiningData.ini", "CollectData", "DBTableName", 23},
        {"Param/MiningData.ini", "CollectData", "FileName", 255},
        {"Param/MiningData.ini", "CollectData", "DataPathSub3", 259},
        {"Param/Setting2Data.ini", "CollectData", "MovePath", 259},
        {"Param/Setting2Data.ini", "TableColName", "Feature3Max", 29},
        {"Param/ProductInfoData.ini", "TableColName", "ColNameWorkSerial", 29},
    };
    PARAMETER *pParam = GetParameter();
    for (const auto &c : s_aCases)
    {
        for (size_t nLength : {c.nLimit, c.nLimit + 1})
        {
            // A run of plain letters also passes the check on table and column names, so length is
            // the only thing that can fail here.
            ASSERT_TRUE(m_folder.WriteFile(c.pszFile, std::string("[") + c.pszSection + "]\r\n" + c.pszKey + "=" +
                                                          std::string(nLength, 's') + "\r\n"));
            bool bFits = nLength == c.nLimit;
            EXPECT_EQ(pParam->LoadParameter(), bFits ? 0 : 1) << c.pszKey << " " << nLength;
            std::vector<std::string> vecExpected;
            if (!bFits)
            {
                vecExpected.push_back(std::string("初期化パラメータ長さ異常：File = ") + c.pszFile +
                                      ", Section = " + c.pszSection + ", Key = " + c.pszKey);
            }
            // For a value that fits, the expected list is empty, so an accepted load must also log
            // nothing.
            EXPECT_EQ(TakeErrorLines(), vecExpected) << c.pszKey << " " << nLength;
            // Empties the file before the next case. An overlong value left in MiningData.ini
            // would otherwise still fail the loads of the later cases that write to other files.
            ASSERT_TRUE(m_folder.WriteFile(c.pszFile, ""));
        }
    }
}

// Table and column names reach SQL unchanged, so only plain or wholly
// backticked names are let through.
TEST_F(ParameterTest, NamesThatCouldChangeAStatementAreRefused)
{
    StartLogs();
    // Names are judged by character, not by byte. A lead byte such as 0x83 takes the next byte
    // with it, so in "`\x83\x60`" the 0x60 belongs to the character and the last backtick closes
    // the name. In "`a\x83`" the only closing backtick is taken that way and the name stays open.
    // One dot is allowed for a table, with text before it.
    static const struct
    {
        const char *pszName;
        bool bTable; // as DBTableName, else as a column name
        bool bAccept;
    } s_aCases[] = {
        {"", true, true},
        {"", false, true},
        {"t_Mining$2", true, true},
        {"plant.t_mining", true, true},
        {"plant.t_mining", false, false}, // a column has no qualifier
        {"a.b.c", true, false},
        {".t", true, false},
        {"`any name; -- here`", false, true},
        {"`\x83\x60`", false, true}, // 0x60 is the second byte of a character
        {"\x83\x60x", false, true},
        {"製品名", false, true},
        {"t;DROP TABLE x", true, false},
        {"t name", false, false},
        {"x'", false, false},
        {"x\"", false, false},
        {"(t)", true, false},
        {"a/*c*/", false, false},
        {"a--", false, false},
        {"a#", false, false},
        {"`a`b`", false, false},
        {"`a", false, false},
        {"``", false, false},
        {"`a\x83`", false, false},    // the lead byte takes the closing backtick
        {"ab\x81\x27", false, false}, // a quote cannot be a second byte: it stands alone
        {"ab\x83", false, false},     // half a character
        {"\xB1", false, false},       // single-byte katakana
        {"a`b", false, false},
    };
    PARAMETER *pParam = GetParameter();
    for (const auto &c : s_aCases)
    {
        // The same file serves both forms, and the case decides which section and key receive the
        // name.
        std::string strFile = c.bTable ? "[CollectData]\r\nDBTableName=" : "[TableColName]\r\nColNameToolCounts=";
        ASSERT_TRUE(m_folder.WriteFile("Param/ProductInfoData.ini", strFile + c.pszName + "\r\n"));
        EXPECT_EQ(pParam->LoadParameter(), c.bAccept ? 0 : 1) << c.pszName;
        const COLLECT_PARAM &t = pParam->CollectParam[COLLECT_PRODUCTINFO];
        std::vector<std::string> vecExpected;
        if (c.bAccept)
        {
            // Compared as std::string so that the contents are compared and not the pointers.
            // Backticks and double-byte characters must come through unaltered.
            EXPECT_EQ(std::string(c.bTable ? t.DBTableName : t.ColName[PRODUCT_COL_TOOLCOUNTS]), c.pszName)
                << "an admitted name reaches the store byte for byte";
        }
        else
        {
            vecExpected.push_back(std::string("初期化パラメータ名称異常：File = Param/ProductInfoData.ini, ") +
                                  (c.bTable ? "Section = CollectData, Key = DBTableName"
                                            : "Section = TableColName, Key = ColNameToolCounts"));
        }
        EXPECT_EQ(TakeErrorLines(), vecExpected) << c.pszName;
    }
}

// Mode 1 stores a block into a model in the exchange order: the collect
// keys, then the fixed columns with the four (mining) or five (setting)
// prefixed ones before the impact or feature groups.
TEST_F(ParameterTest, StoringABlockWritesItsKeysInExchangeOrder)
{
    // Loading from an empty folder first gives the blocks known contents: empty column names and
    // default numbers.
    PARAMETER *pParam = GetParameter();
    ASSERT_EQ(pParam->LoadParameter(), 0);
    static const struct
    {
        // The mining order puts 27 to 30 ahead of the impact groups at 12 to 26. For a setting
        // block, CncNo at 29 and the prefixed columns at 30 to 34 move ahead of the feature groups
        // at 8 to 28. Product info keeps its index order.
        int nKind;
        std::vector<int> vecOrder; // column indexes in the order stored
    } s_aCases[] = {
        {COLLECT_MINING, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 27, 28, 29, 30,
                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},
        {COLLECT_SETTING1, {0,  1,  2,  3,  4,  5,  6,  7,  29, 30, 31, 32, 33, 34, 8,  9,  10, 11,
                            12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}},
        {COLLECT_PRODUCTINFO, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &c : s_aCases)
    {
        // A fresh model per case, so that the written file holds the keys of one block only.
        CIniFile IniFile;
        pParam->ReadCollectSection(1, c.nKind, &pParam->CollectParam[c.nKind], &IniFile);
        ASSERT_TRUE(IniFile.Write(m_folder.Path("stored.ini")));
        auto vecKeys = ColumnKeys(c.nKind);
        std::string strExpected = "[CollectData]\r\n";
        for (const char *psz : {"DataPath", "FileMove", "MovePath", "UpFolderCopy", "FilesInFolder", "DBTableName",
                                "CsvSingleDataRow", "CsvReportDataRow", "FileName"})
        {
            // The values are taken from the model itself, so this part pins the names and order of
            // the collect keys, not what they hold.
            CString strValue;
            ASSERT_TRUE(IniFile.GetString("CollectData", psz, &strValue)) << psz;
            strExpected += std::string(psz) + "=" + Str(strValue) + "\r\n";
        }
        // Sub-path keys are stored for mining only, so the other two kinds go straight on to the
        // column names.
        if (c.nKind == COLLECT_MINING)
        {
            for (int n = 1; n <= 5; n++)
                strExpected += "DataPathSub" + std::to_string(n) + "=" + TmpPath() + "\r\n";
        }
        strExpected += "[TableColName]\r\n";
        for (int n : c.vecOrder)
            strExpected += vecKeys[n].first + "=\r\n";
        strExpected += "[CsvColNo]\r\n";
        // Numbers are stored as the block holds them, without adding 1 back: mining's default for
        // IpAddress appears as "ColNoIpAddress=28".
        for (int n : c.vecOrder)
            strExpected += vecKeys[n].second + "=" + std::to_string(pParam->CollectParam[c.nKind].CsvColNo[n]) + "\r\n";
        // The whole text is compared, so an extra key, a missing one or a changed order all fail
        // the test.
        EXPECT_EQ(m_folder.ReadFile("stored.ini"), strExpected) << c.nKind;
    }
}
