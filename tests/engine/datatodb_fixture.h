// What the database writer's tests share: the six tables of the test schema
// copied under this process's names, the INI files that name them, the
// loaded parameter store and log set, records to store and the log lines the
// writer wrote.
#pragma once

#include "engine/dailylogmanagers.h"
#include "engine/datatodb.h"
#include "engine/datatypes.h"
#include "engine/parameter.h"
#include "tests/common/test_folder.h"
#include "tests/engine/db_test_env.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Opens the writer's protected parts; constructible apart from the singleton.
class CDataToDBProbe : public CDataToDB
{
public:
    using CDataToDB::m_bConnected;
    using CDataToDB::m_MySql;
    using CDataToDB::m_nLockWait;
    using CDataToDB::StorePass;
    using CDataToDB::StoreRecord;
    using CDataToDB::StoreRemaining;
};

// Kinds by block index: the schema table each test table copies, the short
// name of the copy and the log of the kind.
struct WRITER_TEST_KIND
{
    const char *pszSchemaTable;
    const char *pszShort;
    int nLog;
};
inline const WRITER_TEST_KIND c_aWriterKind[COLLECT_COUNT] = {
    {"mining_data", "m", LOG_MINING},      {"setting1_data", "s1", LOG_SETTING1},
    {"setting2_data", "s2", LOG_SETTING2}, {"setting3_data", "s3", LOG_SETTING3},
    {"setting4_data", "s4", LOG_SETTING4}, {"products_info_data", "p", LOG_PRODUCTINFO},
};

// The column names of the test schema, as the TableColName sections give
// them: key = column.
inline std::vector<std::pair<std::string, std::string>> TableColNames(int nBlock)
{
    std::vector<std::pair<std::string, std::string>> vec;
    auto same = [&](const std::string &str) { vec.push_back({str, str}); };
    auto prefixed = [&](const std::string &str) { vec.push_back({"ColName" + str, str}); };
    if (nBlock == COLLECT_MINING)
    {
        for (const char *psz : {"WorkId", "DateTime", "OpNo", "ONo", "ToolNo", "ToolId", "ToolCount", "Judge", "Value",
                                "ThresholdMax", "Breakage", "LineId"})
            same(psz);
        for (int n = 1; n <= 5; n++)
            for (const char *psz : {"DataNo", "Feature", "Value"})
                same("Impact" + std::to_string(n) + psz);
        for (const char *psz : {"IpAddress", "ModelName", "FeatureType", "KremdaxFileName"})
            prefixed(psz);
    }
    else if (nBlock == COLLECT_PRODUCTINFO)
    {
        for (const char *psz : {"DateTime", "ToolNo", "ToolCounts", "WorkCounts", "WorkType", "WorkSerial",
                                "CustomMacroVal1", "CustomMacroVal2"})
            prefixed(psz);
    }
    else
    {
        for (const char *psz :
             {"WorkId", "DateTime", "OpNo", "MeasureItem", "MeasureItemName", "NgBit", "ResultId", "DataItem"})
            same(psz);
        for (int n = 1; n <= 3; n++)
            for (const char *psz : {"Enable", "Name", "Judge", "JudgeKind", "Value", "Min", "Max"})
                same("Feature" + std::to_string(n) + psz);
        same("CncNo");
        for (const char *psz : {"IpAddress", "ModelName", "FeatureType", "KremdaxFileName", "ToolNo"})
            prefixed(psz);
    }
    return vec;
}

// The column names in the writer's index order.
inline std::string ColumnNamesOf(int nBlock)
{
    std::string str;
    for (const auto &kv : TableColNames(nBlock))
        str += (str.empty() ? "" : ",") + kv.second;
    return str;
}

inline MINING_DATA MiningRecord(const char *pszWorkId, int nOpNo)
{
    MINING_DATA t;
    memset(&t, 0, sizeof(t));
    snprintf(t.WorkId, sizeof(t.WorkId), "%s", pszWorkId);
    snprintf(t.DateTime, sizeof(t.DateTime), "%s", "20261221103000");
    t.OpNo = nOpNo;
    t.ONo = 2;
    t.ToolNo = 5;
    snprintf(t.ToolId, sizeof(t.ToolId), "%s", "T05");
    t.ToolCount = 7;
    t.Judge = 0;
    t.Value = 0.1;
    t.ThresholdMax = -2.5;
    t.Breakage = 1;
    t.LineId = 9;
    for (int i = 0; i < 5; i++)
        t.Impact[i] = IMPACT_DATA{i + 1, 10 + i, 0.5 * i};
    snprintf(t.IpAddress, sizeof(t.IpAddress), "%s", "192.168.0.1");
    snprintf(t.ModelName, sizeof(t.ModelName), "%s", "M-1");
    snprintf(t.FeatureType, sizeof(t.FeatureType), "%s", "FT");
    snprintf(t.KremdaxFileName, sizeof(t.KremdaxFileName), "%s", "k.csv");
    return t;
}

inline SETTING_DATA SettingRecord(const char *pszWorkId, int nOpNo, int nMeasureItem, int nNgBit)
{
    SETTING_DATA t;
    memset(&t, 0, sizeof(t));
    snprintf(t.WorkId, sizeof(t.WorkId), "%s", pszWorkId);
    snprintf(t.DateTime, sizeof(t.DateTime), "%s", "20261221103000");
    t.OpNo = nOpNo;
    t.MeasureItem = nMeasureItem;
    snprintf(t.MeasureItemName, sizeof(t.MeasureItemName), "%s", "内径");
    t.NgBit = nNgBit;
    t.ResultId = 4;
    snprintf(t.DataItem, sizeof(t.DataItem), "%s", "D1");
    for (int i = 0; i < 3; i++)
    {
        t.Feature[i].Enable = 1;
        snprintf(t.Feature[i].Name, sizeof(t.Feature[i].Name), "F%d", i + 1);
        t.Feature[i].Judge = i % 2;
        t.Feature[i].JudgeKind = 2;
        t.Feature[i].Value = -2.5;
        t.Feature[i].Min = 0.1;
        t.Feature[i].Max = 3;
    }
    snprintf(t.CncNo, sizeof(t.CncNo), "%s", "CNC1");
    snprintf(t.IpAddress, sizeof(t.IpAddress), "%s", "10.0.0.2");
    snprintf(t.ModelName, sizeof(t.ModelName), "%s", "M-2");
    snprintf(t.FeatureType, sizeof(t.FeatureType), "%s", "FT2");
    snprintf(t.KremdaxFileName, sizeof(t.KremdaxFileName), "%s", "s.csv");
    t.ToolNo = 12;
    return t;
}

// nItems lines of one production-information file; line j has tool j + 1.
inline PRODUCTS_INFO_DATA ProductsRecord(const char *pszDateTime, int nItems)
{
    PRODUCTS_INFO_DATA t;
    memset(&t, 0, sizeof(t));
    t.ToolNum = nItems;
    for (int j = 0; j < nItems; j++)
    {
        PRODUCT_INFO_ITEM &item = t.Item[j];
        snprintf(item.DateTime, sizeof(item.DateTime), "%s", pszDateTime);
        item.ToolNo = j + 1;
        item.ToolCounts = 100 + j;
        item.WorkCounts = 200 + j;
        item.WorkType = 3;
        snprintf(item.WorkSerial, sizeof(item.WorkSerial), "SN%d", j);
        item.CustomMacroVal1 = 0.1;
        item.CustomMacroVal2 = -2.5;
    }
    return t;
}

// The test folder with Plovante.ini, the six collector files (tables named
// for this process, or none for the default configuration) and LogSetting.ini,
// loaded into the parameter store and the log set. The tables exist only when
// bNames is set.
class WriterDbFixture : public ::testing::Test
{
protected:
    // pServer: a server of the test's own in place of the shared one.
    void SetUpWriter(bool bNames, const TEST_DB_SETTINGS *pServer = NULL)
    {
        REQUIRE_TEST_DB(&m_settings);
        if (pServer != NULL)
            m_settings = *pServer;
        ASSERT_TRUE(m_client.Connect(m_settings)) << mysql_error(m_client.Handle());
        if (bNames)
            CreateTables();

        WriteDbSection(m_settings.strPassword);
        for (int k = 0; k < COLLECT_COUNT; k++)
        {
            std::string strIni = "[CollectData]\r\n";
            if (bNames)
            {
                strIni += "DBTableName=" + m_astrTable[k] + "\r\n[TableColName]\r\n";
                for (const auto &kv : TableColNames(k))
                    strIni += kv.first + "=" + kv.second + "\r\n";
            }
            ASSERT_TRUE(m_folder.WriteFile(CString("Param/") + ParamFileName[k], strIni));
        }

        CDailyLogManagerS *pLogs = CDailyLogManagerS::GetInstance();
        std::string strLogIni;
        for (const char *psz : {"SystemLog", "ErrorLog", "MiningLog", "Setting1Log", "Setting2Log", "Setting3Log",
                                "Setting4Log", "ProductInfoLog"})
            strLogIni += std::string("[") + psz + "]\r\nEnable=0\r\n";
        ASSERT_TRUE(m_folder.WriteFile("Log/LogSetting.ini", strLogIni));
        pLogs->LoadSettings(pLogs->GetAppFilePath("Log/LogSetting.ini"));
        ASSERT_NE(pLogs->GetLogId(LOG_ERROR), -1);
        // The store says in the error log why it refused a file.
        ASSERT_EQ(GetParameter()->LoadParameter(), 0) << ::testing::PrintToString(TakeLines(LOG_ERROR));
    }

    // Plovante.ini naming the server of m_settings, with strPassword.
    void WriteDbSection(const std::string &strPassword)
    {
        ASSERT_TRUE(
            m_folder.WriteFile("Plovante.ini", "[DB]\r\nHost=" + m_settings.strHost + "\r\nUser=" + m_settings.strUser +
                                                   "\r\nPassword=" + strPassword + "\r\nDbName=" + m_settings.strName +
                                                   "\r\nDbPortNo=" + std::to_string(m_settings.nPort) + "\r\n"));
    }

    void TearDown() override
    {
        if (m_client.Handle() == NULL)
            return;
        for (const std::string &str : m_astrTable)
        {
            if (!str.empty())
                m_client.Exec("DROP TABLE IF EXISTS " + str);
        }
    }

    void CreateTables()
    {
        for (int k = 0; k < COLLECT_COUNT; k++)
        {
            m_astrTable[k] = TestTableName(c_aWriterKind[k].pszShort);
            ASSERT_EQ(m_client.Exec("DROP TABLE IF EXISTS " + m_astrTable[k]), "");
            ASSERT_EQ(m_client.Exec("CREATE TABLE " + m_astrTable[k] + " LIKE " + c_aWriterKind[k].pszSchemaTable), "");
        }
    }

    // Connects the writer without starting its thread.
    void InitWithoutThread(CDataToDBProbe &writer)
    {
        writer.Disable();
        ASSERT_TRUE(writer.Init(NULL, NULL, NULL, NULL, NULL, NULL));
        writer.Enable();
    }

    // The texts (stamp removed) that reached log nLog since the last call.
    std::vector<std::string> TakeLines(int nLog)
    {
        std::vector<std::string> vec;
        CDailyLogManagerS *pLogs = CDailyLogManagerS::GetInstance();
        for (;;)
        {
            CString strLine = pLogs->GetDispLine(pLogs->GetLogId(nLog));
            if (strLine.IsEmpty())
                break;
            // "YYYY/MM/DD hh:mm:ss.mmm" and five blanks.
            vec.push_back(std::string((LPCSTR)strLine + 28));
        }
        return vec;
    }

    // Every log but nLog and the error log holds nothing new.
    void ExpectNoOtherLines(int nLog)
    {
        for (int n = LOG_MINING; n <= LOG_PRODUCTINFO; n++)
        {
            if (n != nLog)
            {
                EXPECT_EQ(TakeLines(n), std::vector<std::string>()) << "log " << n;
            }
        }
    }

    CTestFolder m_folder; // first: nothing may read the executable's folder before it
    TEST_DB_SETTINGS m_settings;
    CTestDbClient m_client;
    std::string m_astrTable[COLLECT_COUNT];
};
