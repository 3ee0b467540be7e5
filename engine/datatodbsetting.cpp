// The four setting stores of the database writer: one operation, told by a
// table of what differs between the kinds.
#include "engine/datatodb.h"

#include "engine/dailylogmanagers.h"

namespace
{
// Ties a setting kind to its parameter block, its log and its line tag.
struct SETTING_KIND
{
    // The COLLECT_* index, used for the table name and the suspect flag. It is not the row number
    // in c_aSettingKind.
    int nBlock;
    int nLog;
    // The writer's tags carry full-width digits; the setting collectors tag
    // their own lines with ASCII digits. Both are part of the log format.
    LPCSTR pszTag;
};

// The row order is fixed: the four public stores pass 0 to 3, and StoreSettingData uses the same
// number to pick the column names.
const SETTING_KIND c_aSettingKind[] = {
    {COLLECT_SETTING1, LOG_SETTING1, "[設定１データ]"},
    {COLLECT_SETTING2, LOG_SETTING2, "[設定２データ]"},
    {COLLECT_SETTING3, LOG_SETTING3, "[設定３データ]"},
    {COLLECT_SETTING4, LOG_SETTING4, "[設定４データ]"},
};

// The result serves as a printf format, so a tag must not contain a '%'.
CString Tagged(LPCSTR pszTag, LPCSTR pszText)
{
    CString str(pszTag);
    str += pszText;
    return str;
}
} // namespace

// Passes the row number in c_aSettingKind, not COLLECT_SETTING1; the three stores below do the
// same.
BOOL CDataToDB::StoreSetting1Data(const SETTING_DATA *pData)
{
    return StoreSettingData(0, pData);
}

BOOL CDataToDB::StoreSetting2Data(const SETTING_DATA *pData)
{
    return StoreSettingData(1, pData);
}

BOOL CDataToDB::StoreSetting3Data(const SETTING_DATA *pData)
{
    return StoreSettingData(2, pData);
}

BOOL CDataToDB::StoreSetting4Data(const SETTING_DATA *pData)
{
    return StoreSettingData(3, pData);
}

// Looks the record up by its key, then takes one of three ways: no row, insert; a row and NgBit of
// 0 or less, leave it; a row and NgBit above 0, update it.
BOOL CDataToDB::StoreSettingData(int nKind, const SETTING_DATA *pData)
{
    const SETTING_KIND &kind = c_aSettingKind[nKind];
    // Comes before the connection test, so that an early return does not leave the previous
    // store's m_bKeepRecord standing.
    BeginStore(kind.nBlock);
    if (!m_bConnected)
        return FALSE;
    CString *pNames[] = {m_strSetting1ColName, m_strSetting2ColName, m_strSetting3ColName, m_strSetting4ColName};
    const CString *pName = pNames[nKind];

    // Every value in column order, each written once: the insert takes them
    // all, the update all but the key's WorkId, OpNo and MeasureItem, and the
    // key condition compares with the same texts.
    CString astrValue[SETTING_COL_COUNT];
    // Each slot starts empty, so the Append helpers add no comma and leave one finished SQL
    // literal in it.
    AppendText(astrValue[SETTING_COL_WORKID], pData->WorkId);
    AppendText(astrValue[SETTING_COL_DATETIME], pData->DateTime);
    AppendInt(astrValue[SETTING_COL_OPNO], pData->OpNo);
    AppendInt(astrValue[SETTING_COL_MEASUREITEM], pData->MeasureItem);
    AppendText(astrValue[SETTING_COL_MEASUREITEMNAME], pData->MeasureItemName);
    AppendInt(astrValue[SETTING_COL_NGBIT], pData->NgBit);
    AppendInt(astrValue[SETTING_COL_RESULTID], pData->ResultId);
    AppendText(astrValue[SETTING_COL_DATAITEM], pData->DataItem);
    for (int i = 0; i < 3; i++)
    {
        const FEATURE_DATA &tFeature = pData->Feature[i];
        // Start of this feature's group of columns: i = 0 is SETTING_COL_FEATURE itself, i = 2
        // lies two groups further on.
        CString *pValue = &astrValue[SETTING_COL_FEATURE + FEATURE_COL_COUNT * i];
        AppendInt(pValue[FEATURE_COL_ENABLE], tFeature.Enable);
        AppendText(pValue[FEATURE_COL_NAME], tFeature.Name);
        AppendInt(pValue[FEATURE_COL_JUDGE], tFeature.Judge);
        AppendInt(pValue[FEATURE_COL_JUDGEKIND], tFeature.JudgeKind);
        AppendDouble(pValue[FEATURE_COL_VALUE], tFeature.Value, FALSE);
        AppendDouble(pValue[FEATURE_COL_MIN], tFeature.Min, FALSE);
        AppendDouble(pValue[FEATURE_COL_MAX], tFeature.Max, FALSE);
    }
    AppendText(astrValue[SETTING_COL_CNCNO], pData->CncNo);
    AppendText(astrValue[SETTING_COL_IPADDRESS], pData->IpAddress);
    AppendText(astrValue[SETTING_COL_MODELNAME], pData->ModelName);
    AppendText(astrValue[SETTING_COL_FEATURETYPE], pData->FeatureType);
    AppendText(astrValue[SETTING_COL_KREMDAXFILENAME], pData->KremdaxFileName);
    AppendInt(astrValue[SETTING_COL_TOOLNO], pData->ToolNo);

    // Four columns identify a row. Work id W1 and operation 3 give "<name> = 'W1' AND <name> = 3
    // AND ...", continued with the time and the measure item.
    static const int c_anKey[] = {SETTING_COL_WORKID, SETTING_COL_OPNO, SETTING_COL_DATETIME, SETTING_COL_MEASUREITEM};
    CString strWhere;
    for (int nCol : c_anKey)
    {
        if (!strWhere.IsEmpty())
            strWhere += " AND ";
        strWhere += pName[nCol] + " = " + astrValue[nCol];
    }

    // A retry after a lost connection begins here again, so an insert that did reach the server is
    // now found as a row and not repeated.
    CString strSql = "SELECT * FROM ";
    strSql += TableName(kind.nBlock);
    strSql += " WHERE " + strWhere;
    // Without an answer there is no row count to choose between insert and update, so the store
    // ends before changing anything.
    if (!Execute(strSql))
    {
        WriteDbError(kind.nLog, Tagged(kind.pszTag, "データ検索 データベースエラー：%s"));
        return FALSE;
    }

    CString strText;
    BOOL bRet;
    if ((int)m_MySql.GetRowCount() < 1)
    {
        CString strValues;
        // Joins the slots in index order, the same order in which ColumnList joins the names.
        for (int nCol = 0; nCol < SETTING_COL_COUNT; nCol++)
            strValues += (nCol > 0 ? "," : "") + astrValue[nCol];
        strSql = "INSERT INTO ";
        strSql += TableName(kind.nBlock);
        strSql += " (" + ColumnList(pName, SETTING_COL_COUNT) + ") VALUES (" + strValues + ")";
        bRet = Execute(strSql);
        strText.Format(Tagged(kind.pszTag, "データ格納完了：Ret = %d, WorkID = %s, OP = %d, Measure = %d"), bRet,
                       pData->WorkId, pData->OpNo, pData->MeasureItem);
    }
    else if (pData->NgBit <= 0)
    {
        // Nothing to write counts as success: TRUE is returned, m_bKeepRecord is still FALSE, and
        // the record leaves its queue.
        strText.Format(Tagged(kind.pszTag, "データ更新不要：WorkID = %s, OP = %d, Measure = %d"), pData->WorkId,
                       pData->OpNo, pData->MeasureItem);
        WriteLine(kind.nLog, strText);
        return TRUE;
    }
    else
    {
        CString strSet;
        // Starting at the date column relies on the work id's index being lower. The date is set
        // to the value the key condition already matched, so the row's key does not change.
        for (int nCol = SETTING_COL_DATETIME; nCol < SETTING_COL_COUNT; nCol++)
        {
            if (nCol == SETTING_COL_OPNO || nCol == SETTING_COL_MEASUREITEM)
                continue;
            if (!strSet.IsEmpty())
                strSet += ",";
            strSet += pName[nCol] + " = " + astrValue[nCol];
        }
        strSql = "UPDATE ";
        strSql += TableName(kind.nBlock);
        strSql += " SET " + strSet + " WHERE " + strWhere;
        // Running this update again after a lost connection writes the same values, so a repeat
        // does no harm.
        bRet = Execute(strSql);
        strText.Format(Tagged(kind.pszTag, "データ更新完了：Ret = %d, WorkID = %s, OP = %d, Measure = %d"), bRet,
                       pData->WorkId, pData->OpNo, pData->MeasureItem);
    }
    // Shared by insert and update, and written for a failure too, with Ret = 0. Both this line and
    // the error line are dropped while the outage is already known.
    WriteLine(kind.nLog, strText);
    if (!bRet)
        WriteDbError(kind.nLog, Tagged(kind.pszTag, "データベースエラー：%s"));
    return bRet;
}
