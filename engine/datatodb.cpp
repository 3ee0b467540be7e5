#include "engine/datatodb.h"

#include "engine/dailylogmanagers.h"
#include "engine/ringqueue.h"
#include "platform/kernel.h"

#include <cmath>
#include <cstring>

namespace
{
// A missing name table gives empty names. Otherwise param.ColName must hold at least nCount
// entries, because no length is checked here.
void CopyColumnNames(const COLLECT_PARAM &param, CString *pNames, int nCount)
{
    for (int i = 0; i < nCount; i++)
        pNames[i] = param.ColName != NULL ? CString(param.ColName[i]) : CString();
}

// WriteLogString takes the text as it is, so a '%' in a work id or a server message is not read as
// a format.
void WriteLogText(int nLog, const CString &strText)
{
    CDailyLogManagerS::GetInstance()->WriteLogString(nLog, strText);
}

const DWORD c_dwPassSleep = 100;

// How long the writer's statements wait for a lock that another session
// holds. Every kind is stored by this one thread, so a wait holds up the
// other kinds too, and a close waits for the pass in hand: the server's own
// 50 s (a day for a table lock) would stall the writer for minutes. A record
// that meets the limit stays and is tried again at the next pass.
const UINT c_nLockWaitSeconds = 1;

struct KIND_TEXT
{
    int nLog;
    // The writer's setting tags carry full-width digits; the setting
    // collectors tag their own lines with ASCII digits. Both are part of the
    // log format.
    LPCSTR pszTag;
};

const KIND_TEXT c_aKindText[COLLECT_COUNT] = {
    {LOG_MINING, "[マイニングデータ]"}, {LOG_SETTING1, "[設定１データ]"}, {LOG_SETTING2, "[設定２データ]"},
    {LOG_SETTING3, "[設定３データ]"},   {LOG_SETTING4, "[設定４データ]"}, {LOG_PRODUCTINFO, "[生産情報データ]"},
};

// What each end of a statement makes of its record, and which lines say so:
// the store's own line (the stored or updated line with its Ret), its error
// line, and a note of the writer's own (after the kind's tag, with the error
// text for a %s; to the kind's log and the error log).
struct END_RULE
{
    int nResult;
    BOOL bStoreLine;
    BOOL bErrorLine;
    LPCSTR pszNote; // NULL: none
};

const char c_szDropped[] = "データベースエラーが続くためデータを破棄しました";
const char c_szLockWait[] = "データベースロック待ちのため再試行します：%s";
} // namespace

CDataToDB *CDataToDB::GetInstance()
{
    static CDataToDB s_instance;
    return &s_instance;
}

CDataToDB::CDataToDB()
    : m_bConnected(FALSE), m_pQueMining(NULL), m_pQueSetting1(NULL), m_pQueSetting2(NULL), m_pQueSetting3(NULL),
      m_pQueSetting4(NULL), m_pQueProductInfo(NULL), m_bOutage(FALSE), m_nLockWait(c_nLockWaitSeconds)
{
    memset(&m_tMiningData, 0, sizeof(m_tMiningData));
    memset(&m_tSETTING1Data, 0, sizeof(m_tSETTING1Data));
    memset(&m_tSETTING2Data, 0, sizeof(m_tSETTING2Data));
    memset(&m_tSETTING3Data, 0, sizeof(m_tSETTING3Data));
    memset(&m_tSETTING4Data, 0, sizeof(m_tSETTING4Data));
    memset(&m_tProductsInfoData, 0, sizeof(m_tProductsInfoData));
    memset(m_abSuspect, 0, sizeof(m_abSuspect));
    memset(m_abWaiting, 0, sizeof(m_abWaiting));
}

CDataToDB::~CDataToDB()
{
    Stop();
}

BOOL CDataToDB::Init(CRingQueue *pQueMining, CRingQueue *pQueSetting1, CRingQueue *pQueSetting2,
                     CRingQueue *pQueSetting3, CRingQueue *pQueSetting4, CRingQueue *pQueProductInfo)
{
    m_pQueMining = pQueMining;
    m_pQueSetting1 = pQueSetting1;
    m_pQueSetting2 = pQueSetting2;
    m_pQueSetting3 = pQueSetting3;
    m_pQueSetting4 = pQueSetting4;
    m_pQueProductInfo = pQueProductInfo;

    PARAMETER *pParam = GetParameter()->GetData();
    const DB_PARAM &db = pParam->DbParam;
    m_MySql.SetLockWait(m_nLockWait);
    m_bConnected = m_MySql.Connect(db.Host, db.User, db.Password, db.DbName, "sjis", (int)db.DbPortNo);

    CopyColumnNames(pParam->CollectParam[COLLECT_MINING], m_strMiningColName, MINING_COL_COUNT);
    CopyColumnNames(pParam->CollectParam[COLLECT_SETTING1], m_strSetting1ColName, SETTING_COL_COUNT);
    CopyColumnNames(pParam->CollectParam[COLLECT_SETTING2], m_strSetting2ColName, SETTING_COL_COUNT);
    CopyColumnNames(pParam->CollectParam[COLLECT_SETTING3], m_strSetting3ColName, SETTING_COL_COUNT);
    CopyColumnNames(pParam->CollectParam[COLLECT_SETTING4], m_strSetting4ColName, SETTING_COL_COUNT);
    CopyColumnNames(pParam->CollectParam[COLLECT_PRODUCTINFO], m_strProductInfoColName, PRODUCT_COL_COUNT);

    if (m_bConnected)
    {
        Start(-1, 0);
    }
    else
    {
        CString strText;
        strText.Format("MySql制御初期化エラー：%s", (LPCSTR)m_MySql.GetError());
        WriteLogText(LOG_ERROR, strText);
    }
    return m_bConnected;
}

int CDataToDB::WaitStop(DWORD dwTimeout)
{
    DWORD dwRet = WaitForSingleObject(m_hStopEvent, dwTimeout);
    if (dwRet == WAIT_OBJECT_0)
        return 1;
    if (dwRet == WAIT_TIMEOUT)
        return 0;
    // Run continues only on 0, so a failed wait ends its loop just as a stop does instead of
    // leaving the thread spinning.
    return -1;
}

int CDataToDB::Run()
{
    // The pass's sleep is the wait on the stop event: no poll of the event
    // before and after it, which cost a system call each, and a stop request
    // ends it at once. A wait that fails ends the loop like a stop.
    if (WaitStop(0) == 0)
    {
        do
            StorePass();
        while (WaitStop(c_dwPassSleep) == 0);
    }
    StoreRemaining();
    return 1;
}

// Inline, as TakeOne: an empty pass, ten a second all day, is the two of them
// six times; both are used in this file only.
inline CDataToDB::KIND_QUEUE CDataToDB::KindQueue(int nKind)
{
    switch (nKind)
    {
    case COLLECT_MINING:
        return {m_pQueMining, &m_tMiningData, sizeof(m_tMiningData)};
    case COLLECT_SETTING1:
        return {m_pQueSetting1, &m_tSETTING1Data, sizeof(m_tSETTING1Data)};
    case COLLECT_SETTING2:
        return {m_pQueSetting2, &m_tSETTING2Data, sizeof(m_tSETTING2Data)};
    case COLLECT_SETTING3:
        return {m_pQueSetting3, &m_tSETTING3Data, sizeof(m_tSETTING3Data)};
    case COLLECT_SETTING4:
        return {m_pQueSetting4, &m_tSETTING4Data, sizeof(m_tSETTING4Data)};
    default:
        return {m_pQueProductInfo, &m_tProductsInfoData, sizeof(m_tProductsInfoData)};
    }
}

inline BOOL CDataToDB::TakeOne(int nKind)
{
    KIND_QUEUE k = KindQueue(nKind);
    // The buffer holds one record; a queue of larger elements is not ours.
    if (k.pQue == NULL || k.pQue->GetElementSize() > k.nSize || k.pQue->Peek(k.pBuffer) <= 0)
        return FALSE;
    if (StoreRecord(nKind, k.pBuffer) == STORE_KEPT)
        return TRUE;
    k.pQue->Pop(k.pBuffer, INFINITE);
    return FALSE;
}

BOOL CDataToDB::StorePass()
{
    BOOL bAllTaken = TRUE;
    for (int nKind = COLLECT_MINING; nKind < COLLECT_COUNT; nKind++)
    {
        if (TakeOne(nKind))
        {
            bAllTaken = FALSE;
            if (m_bOutage)
                break;
        }
    }
    return bAllTaken;
}

int CDataToDB::StoreRecord(int nKind, const void *pRecord)
{
    int nResult;
    if (nKind == COLLECT_MINING)
        nResult = StoreMining(static_cast<const MINING_DATA *>(pRecord));
    else if (nKind == COLLECT_PRODUCTINFO)
        nResult = StoreProductsInfo(static_cast<const PRODUCTS_INFO_DATA *>(pRecord));
    else
        nResult = StoreSetting(nKind, static_cast<const SETTING_DATA *>(pRecord));
    if (nResult != STORE_KEPT)
    {
        // The kind's next record starts afresh.
        m_abSuspect[nKind] = FALSE;
        m_abWaiting[nKind] = FALSE;
    }
    return nResult;
}

BOOL CDataToDB::StoreMiningData(const MINING_DATA *pData)
{
    return StoreRecord(COLLECT_MINING, pData) == STORE_STORED;
}

BOOL CDataToDB::StoreProductsInfoData(const PRODUCTS_INFO_DATA *pData)
{
    return StoreRecord(COLLECT_PRODUCTINFO, pData) == STORE_STORED;
}

void CDataToDB::StoreRemaining()
{
    // A kind that waits for a lock is not tried again: each try would cost a
    // full lock wait inside the window's close. Its records are discarded
    // with the rest.
    BOOL abHeld[COLLECT_COUNT];
    memcpy(abHeld, m_abWaiting, sizeof(abHeld));
    // The collectors have stopped, so no kind has more records left than its
    // queue holds: that many passes empty every queue.
    UINT nPasses = 0;
    for (int nKind = COLLECT_MINING; nKind < COLLECT_COUNT; nKind++)
    {
        CRingQueue *pQue = KindQueue(nKind).pQue;
        if (pQue != NULL && pQue->GetCount() > nPasses)
            nPasses = pQue->GetCount();
    }
    for (UINT i = 0; i < nPasses; i++)
    {
        if (!StoreRemainingPass(abHeld))
            break;
    }
    int nLeft = DiscardRemaining();
    if (nLeft > 0)
    {
        CString strText;
        strText.Format("データ格納未完了のため%d件のデータを破棄しました", nLeft);
        WriteLogText(LOG_ERROR, strText);
    }
}

BOOL CDataToDB::StoreRemainingPass(BOOL *pabHeld)
{
    BOOL bLeft = FALSE;
    for (int nKind = COLLECT_MINING; nKind < COLLECT_COUNT; nKind++)
    {
        CRingQueue *pQue = KindQueue(nKind).pQue;
        if (pabHeld[nKind] || pQue == NULL || pQue->Peek(NULL) <= 0)
            continue;
        bLeft = TRUE;
        if (TakeOne(nKind))
        {
            // A lost link ends the drain for every kind, a lock for its own.
            if (m_bOutage)
                return FALSE;
            pabHeld[nKind] = TRUE;
        }
    }
    return bLeft;
}

int CDataToDB::DiscardRemaining()
{
    int nLeft = 0;
    for (int nKind = COLLECT_MINING; nKind < COLLECT_COUNT; nKind++)
    {
        KIND_QUEUE k = KindQueue(nKind);
        if (k.pQue == NULL || k.pQue->GetElementSize() > k.nSize)
            continue;
        for (UINT i = 0; i < k.pQue->GetCount() && k.pQue->Peek(NULL) > 0; i++)
        {
            k.pQue->Pop(k.pBuffer, INFINITE);
            nLeft++;
        }
    }
    return nLeft;
}

int CDataToDB::Execute(int nKind, const CString &strSql)
{
    BOOL bRet = m_MySql.Query(strSql);
    UINT nErrno = 0;
    if (!bRet)
    {
        m_strError = m_MySql.GetError();
        nErrno = m_MySql.GetErrno();
    }
    if (bRet || !CMySqlControl::IsConnectionError(nErrno))
    {
        // The server answered: whatever it said, the connection is back.
        if (m_bOutage)
            WriteLogText(LOG_ERROR, CString("データベース接続回復"));
        m_bOutage = FALSE;
        if (bRet)
            return SQL_DONE;
        if (!CMySqlControl::IsLockError(nErrno))
            return SQL_REFUSED;
        // The lock's holder decides how long this takes; the statement is
        // fine and is sent again at the next pass.
        if (m_abWaiting[nKind])
            return SQL_LOCKED_KNOWN;
        m_abWaiting[nKind] = TRUE;
        return SQL_LOCKED;
    }
    if (m_abSuspect[nKind])
    {
        // The server answered a ping after this record's last failure and the
        // record fails the same way again: it is the statement, not the link.
        return SQL_SUSPECT;
    }
    BOOL bKnown = m_bOutage;
    m_bOutage = TRUE;
    if (m_MySql.Ping())
        m_abSuspect[nKind] = TRUE;
    return bKnown ? SQL_OUTAGE_KNOWN : SQL_OUTAGE;
}

int CDataToDB::Conclude(int nKind, int nEnd, const CString &strDone, LPCSTR pszError)
{
    // By SQL_END.
    static const END_RULE s_aRule[] = {
        {STORE_STORED, TRUE, FALSE, NULL},        // SQL_DONE
        {STORE_REFUSED, TRUE, TRUE, NULL},        // SQL_REFUSED
        {STORE_REFUSED, TRUE, TRUE, c_szDropped}, // SQL_SUSPECT
        {STORE_KEPT, TRUE, TRUE, NULL},           // SQL_OUTAGE: its one report
        {STORE_KEPT, FALSE, FALSE, NULL},         // SQL_OUTAGE_KNOWN
        {STORE_KEPT, FALSE, FALSE, c_szLockWait}, // SQL_LOCKED: the kind starts waiting
        {STORE_KEPT, FALSE, FALSE, NULL},         // SQL_LOCKED_KNOWN
    };
    const END_RULE &rule = s_aRule[nEnd];
    if (rule.bStoreLine && !strDone.IsEmpty())
        WriteLogText(KindLog(nKind), strDone);
    if (rule.bErrorLine)
        WriteKindError(nKind, pszError);
    if (rule.pszNote != NULL)
        WriteKindError(nKind, rule.pszNote);
    return rule.nResult;
}

void CDataToDB::WriteKindError(int nKind, LPCSTR pszFormat)
{
    CString strFormat = CString(KindTag(nKind)) + pszFormat;
    CString strText;
    strText.Format(strFormat, (LPCSTR)m_strError);
    WriteLogText(KindLog(nKind), strText);
    WriteLogText(LOG_ERROR, strText);
}

int CDataToDB::KindLog(int nKind)
{
    return c_aKindText[nKind].nLog;
}

LPCSTR CDataToDB::KindTag(int nKind)
{
    return c_aKindText[nKind].pszTag;
}

// The comma depends on the list being empty, so an empty CString receives a single bare literal;
// the key and setting values rely on that. An empty text still adds '' and keeps its place in the
// list.
void CDataToDB::AppendText(CString &strList, LPCSTR pszText)
{
    if (!strList.IsEmpty())
        strList += ",";
    strList += "'";
    strList += m_MySql.Escape(pszText);
    strList += "'";
}

void CDataToDB::AppendInt(CString &strList, int nValue)
{
    CString strValue;
    strValue.Format("%d", nValue);
    if (!strList.IsEmpty())
        strList += ",";
    strList += strValue;
}

// "%f" keeps six decimals: 1.5 becomes 1.500000 and 0.0000001 becomes 0.000000.
void CDataToDB::AppendDouble(CString &strList, double dValue, BOOL bQuoted)
{
    CString strValue;
    // "%f" writes nan or inf for these, which the server would take for a
    // column name; an unknown value is NULL, never quoted.
    if (!std::isfinite(dValue))
        strValue = "NULL";
    else
        strValue.Format(bQuoted ? "'%f'" : "%f", dValue);
    if (!strList.IsEmpty())
        strList += ",";
    strList += strValue;
}

// For example the names A, empty, B, empty first give "A,,B,," and after the trim "A,,B".
CString CDataToDB::ColumnList(const CString *pNames, int nCount)
{
    CString strList;
    for (int i = 0; i < nCount; i++)
    {
        strList += pNames[i];
        strList += ",";
    }
    // Empty names at the end vanish with their commas; those in between
    // leave empty items, as configured.
    strList.TrimRight(',');
    return strList;
}

LPCSTR CDataToDB::TableName(int nKind)
{
    return GetParameter()->GetData()->CollectParam[nKind].DBTableName;
}

int CDataToDB::StoreMining(const MINING_DATA *pData)
{
    if (!m_bConnected)
        return STORE_KEPT;

    CString strValues;
    AppendText(strValues, pData->WorkId);
    AppendText(strValues, pData->DateTime);
    AppendInt(strValues, pData->OpNo);
    AppendInt(strValues, pData->ONo);
    AppendInt(strValues, pData->ToolNo);
    AppendText(strValues, pData->ToolId);
    AppendInt(strValues, pData->ToolCount);
    AppendInt(strValues, pData->Judge);
    AppendDouble(strValues, pData->Value, FALSE);
    AppendDouble(strValues, pData->ThresholdMax, FALSE);
    AppendInt(strValues, pData->Breakage);
    AppendInt(strValues, pData->LineId);
    for (const IMPACT_DATA &tImpact : pData->Impact)
    {
        AppendInt(strValues, tImpact.DataNo);
        AppendInt(strValues, tImpact.Feature);
        AppendDouble(strValues, tImpact.Value, FALSE);
    }
    AppendText(strValues, pData->IpAddress);
    AppendText(strValues, pData->ModelName);
    AppendText(strValues, pData->FeatureType);
    AppendText(strValues, pData->KremdaxFileName);

    CString strSql = "INSERT INTO ";
    strSql += TableName(COLLECT_MINING);
    strSql += " (" + ColumnList(m_strMiningColName, MINING_COL_COUNT) + ") VALUES (" + strValues + ")";
    int nEnd = Execute(COLLECT_MINING, strSql);

    CString strText;
    strText.Format("[マイニングデータ]データ格納完了：Ret = %d, WorkID = %s, OP = %d, ToolNo = %d", nEnd == SQL_DONE,
                   pData->WorkId, pData->OpNo, pData->ToolNo);
    return Conclude(COLLECT_MINING, nEnd, strText, "データベースエラー：%s");
}

int CDataToDB::StoreProductsInfo(const PRODUCTS_INFO_DATA *pData)
{
    if (!m_bConnected)
        return STORE_KEPT;

    CString strDateTime;
    AppendText(strDateTime, pData->Item[0].DateTime);
    CString strWhere;
    strWhere.Format("%s = %s AND %s BETWEEN '%d' AND '%d'", (LPCSTR)m_strProductInfoColName[PRODUCT_COL_DATETIME],
                    (LPCSTR)strDateTime, (LPCSTR)m_strProductInfoColName[PRODUCT_COL_TOOLNO], 1, pData->ToolNum);
    CString strSql = "SELECT * FROM ";
    strSql += TableName(COLLECT_PRODUCTINFO);
    strSql += " WHERE " + strWhere;
    int nEnd = Execute(COLLECT_PRODUCTINFO, strSql);
    if (nEnd != SQL_DONE)
        return Conclude(COLLECT_PRODUCTINFO, nEnd, CString(), "データ検索 データベースエラー：%s");
    if ((int)m_MySql.GetRowCount() >= 1)
        return STORE_STORED;

    // ToolNum never exceeds the items the record holds; the bound only keeps
    // a damaged record from reading past it.
    int nItems = pData->ToolNum < PRODUCT_INFO_ITEM_MAX ? pData->ToolNum : PRODUCT_INFO_ITEM_MAX;
    CString strRows;
    for (int j = 0; j < nItems; j++)
    {
        const PRODUCT_INFO_ITEM &tItem = pData->Item[j];
        CString strValues;
        AppendText(strValues, tItem.DateTime);
        AppendInt(strValues, tItem.ToolNo);
        AppendInt(strValues, tItem.ToolCounts);
        AppendInt(strValues, tItem.WorkCounts);
        AppendInt(strValues, tItem.WorkType);
        AppendText(strValues, tItem.WorkSerial);
        AppendDouble(strValues, tItem.CustomMacroVal1, TRUE);
        AppendDouble(strValues, tItem.CustomMacroVal2, TRUE);
        if (j > 0)
            strRows += ",";
        strRows += "(" + strValues + ")";
    }
    strSql = "INSERT INTO ";
    strSql += TableName(COLLECT_PRODUCTINFO);
    strSql += " (" + ColumnList(m_strProductInfoColName, PRODUCT_COL_COUNT) + ") VALUES " + strRows;
    nEnd = Execute(COLLECT_PRODUCTINFO, strSql);

    CString strText;
    strText.Format("[生産情報データ]データ格納完了：Ret = %d, ToolNum = %d", nEnd == SQL_DONE, pData->ToolNum);
    return Conclude(COLLECT_PRODUCTINFO, nEnd, strText, "データベースエラー：%s");
}
