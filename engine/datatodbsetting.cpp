// The four setting stores of the database writer: one operation for blocks
// 1 to 4; what differs between them (table, column names, log and tag) comes
// by the block.
#include "engine/datatodb.h"

#include "engine/dailylogmanagers.h"

// Stores one setting record as a row of its kind's table. The four entry points differ only in the
// kind they hand to StoreRecord, and reduce its outcome to TRUE for STORE_STORED and FALSE for
// anything else. StoreSetting does the SQL work: it turns the record into one text per column,
// looks the row up by its key, then inserts it, updates it or leaves it alone. Column names and
// value texts share one index, so both must follow the SETTING_COL order.
BOOL CDataToDB::StoreSetting1Data(const SETTING_DATA *pData)
{
    return StoreRecord(COLLECT_SETTING1, pData) == STORE_STORED;
}

BOOL CDataToDB::StoreSetting2Data(const SETTING_DATA *pData)
{
    return StoreRecord(COLLECT_SETTING2, pData) == STORE_STORED;
}

BOOL CDataToDB::StoreSetting3Data(const SETTING_DATA *pData)
{
    return StoreRecord(COLLECT_SETTING3, pData) == STORE_STORED;
}

BOOL CDataToDB::StoreSetting4Data(const SETTING_DATA *pData)
{
    return StoreRecord(COLLECT_SETTING4, pData) == STORE_STORED;
}

// pData must not be NULL and nKind must be one of the four setting kinds. A missing row is always
// inserted, whatever NgBit is; an existing one is rewritten only for a positive NgBit.
int CDataToDB::StoreSetting(int nKind, const SETTING_DATA *pData)
{
    if (!m_bConnected)
        return STORE_KEPT;
    CString *pNames[] = {m_strSetting1ColName, m_strSetting2ColName, m_strSetting3ColName, m_strSetting4ColName};
    // Relies on the setting kinds being consecutive numbers: COLLECT_SETTING3 has to give index 2
    // to pick the third name table.
    const CString *pName = pNames[nKind - COLLECT_SETTING1];

    // Every value in column order, each written once: the insert takes them
    // all, the update all but the key's WorkId, OpNo and MeasureItem, and the
    // key condition compares with the same texts.
    CString astrValue[SETTING_COL_COUNT];
    // These texts enter the statements unchanged, so each helper has to deliver a finished SQL
    // literal.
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
        // Same stride as the parameter store uses for the "Feature%d" names: i = 2 lands on the
        // columns of Feature3.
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

    static const int c_anKey[] = {SETTING_COL_WORKID, SETTING_COL_OPNO, SETTING_COL_DATETIME, SETTING_COL_MEASUREITEM};
    CString strWhere;
    for (int nCol : c_anKey)
    {
        if (!strWhere.IsEmpty())
            strWhere += " AND ";
        strWhere += pName[nCol] + " = " + astrValue[nCol];
    }

    CString strSql = "SELECT * FROM ";
    strSql += TableName(nKind);
    strSql += " WHERE " + strWhere;
    int nEnd = Execute(nKind, strSql);
    // A failed lookup must end here: a failed query keeps the earlier result set, so the row count
    // below would belong to an older statement.
    if (nEnd != SQL_DONE)
        return Conclude(nKind, nEnd, CString(), "データ検索 データベースエラー：%s");

    CString strTag = KindTag(nKind);
    CString strText;
    // Several rows with the same key take the same path as one, and an update then changes them
    // all.
    if ((int)m_MySql.GetRowCount() < 1)
    {
        CString strValues;
        for (int nCol = 0; nCol < SETTING_COL_COUNT; nCol++)
            strValues += (nCol > 0 ? "," : "") + astrValue[nCol];
        strSql = "INSERT INTO ";
        strSql += TableName(nKind);
        strSql += " (" + ColumnList(pName, SETTING_COL_COUNT) + ") VALUES (" + strValues + ")";
        nEnd = Execute(nKind, strSql);
        strText.Format(strTag + "データ格納完了：Ret = %d, WorkID = %s, OP = %d, Measure = %d", nEnd == SQL_DONE,
                       pData->WorkId, pData->OpNo, pData->MeasureItem);
    }
    else if (pData->NgBit <= 0)
    {
        strText.Format(strTag + "データ更新不要：WorkID = %s, OP = %d, Measure = %d", pData->WorkId, pData->OpNo,
                       pData->MeasureItem);
        CDailyLogManagerS::GetInstance()->WriteLogString(KindLog(nKind), strText);
        // Nothing was written, yet the record counts as stored because its row already exists.
        return STORE_STORED;
    }
    else
    {
        CString strSet;
        // WorkId is left out only by this start index, so it must stay ahead of DateTime in the
        // column order. DateTime is also part of the key, so setting it writes back the value just
        // matched.
        for (int nCol = SETTING_COL_DATETIME; nCol < SETTING_COL_COUNT; nCol++)
        {
            if (nCol == SETTING_COL_OPNO || nCol == SETTING_COL_MEASUREITEM)
                continue;
            if (!strSet.IsEmpty())
                strSet += ",";
            strSet += pName[nCol] + " = " + astrValue[nCol];
        }
        strSql = "UPDATE ";
        strSql += TableName(nKind);
        strSql += " SET " + strSet + " WHERE " + strWhere;
        nEnd = Execute(nKind, strSql);
        strText.Format(strTag + "データ更新完了：Ret = %d, WorkID = %s, OP = %d, Measure = %d", nEnd == SQL_DONE,
                       pData->WorkId, pData->OpNo, pData->MeasureItem);
    }
    // Reached after an insert or update, successful or not; nEnd tells Conclude which.
    return Conclude(nKind, nEnd, strText, "データベースエラー：%s");
}
