/*
 * Moves collected records from six ring queues into a MySQL database on one background thread.
 * Init takes the queues, connects and starts the thread; Run then repeats StorePass, where TakeOne
 * copies a queue's head record, hands it to the store of its kind and pops it afterwards. The
 * stores build SQL text with the Append helpers and send it through Execute, which tells a lost
 * connection from a refused statement. That verdict travels back in m_bKeepRecord, not in the
 * return value, so BeginStore must run before a store's first statement.
 */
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

// In milliseconds. With at most one record of a kind per pass, a kind is stored at fewer than ten
// records a second while the thread runs normally.
const DWORD c_dwPassSleep = 100;
} // namespace

CDataToDB *CDataToDB::GetInstance()
{
    static CDataToDB s_instance;
    return &s_instance;
}

CDataToDB::CDataToDB()
    : m_bConnected(FALSE), m_pQueMining(NULL), m_pQueSetting1(NULL), m_pQueSetting2(NULL), m_pQueSetting3(NULL),
      m_pQueSetting4(NULL), m_pQueProductInfo(NULL), m_bOutage(FALSE), m_bKeepRecord(FALSE), m_bSilent(FALSE),
      m_nStoreKind(COLLECT_MINING)
{
    // Clearing with memset requires the record types to stay plain data: a CString or virtual
    // member in one of them would be overwritten.
    memset(&m_tMiningData, 0, sizeof(m_tMiningData));
    memset(&m_tSETTING1Data, 0, sizeof(m_tSETTING1Data));
    memset(&m_tSETTING2Data, 0, sizeof(m_tSETTING2Data));
    memset(&m_tSETTING3Data, 0, sizeof(m_tSETTING3Data));
    memset(&m_tSETTING4Data, 0, sizeof(m_tSETTING4Data));
    memset(&m_tProductsInfoData, 0, sizeof(m_tProductsInfoData));
    memset(m_abSuspect, 0, sizeof(m_abSuspect));
}

CDataToDB::~CDataToDB()
{
    Stop();
}

BOOL CDataToDB::Init(CRingQueue *pQueMining, CRingQueue *pQueSetting1, CRingQueue *pQueSetting2,
                     CRingQueue *pQueSetting3, CRingQueue *pQueSetting4, CRingQueue *pQueProductInfo)
{
    // The queues and the column names must be in place before Start, because the new thread reads
    // them without a lock.
    m_pQueMining = pQueMining;
    m_pQueSetting1 = pQueSetting1;
    m_pQueSetting2 = pQueSetting2;
    m_pQueSetting3 = pQueSetting3;
    m_pQueSetting4 = pQueSetting4;
    m_pQueProductInfo = pQueProductInfo;

    PARAMETER *pParam = GetParameter()->GetData();
    const DB_PARAM &db = pParam->DbParam;
    // Holds the result of this first connect only. A link lost later is tracked in m_bOutage and
    // leaves m_bConnected TRUE, so the stores keep trying.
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
    while (WaitStop(0) == 0)
    {
        StorePass();
        // Asked again after the pass, so that a stop set during a slow store does not cost another
        // sleep.
        if (WaitStop(0) != 0)
            break;
        Sleep(c_dwPassSleep);
    }
    StoreRemaining();
    return 1;
}

// Peek copies the head record without removing it, and Pop follows only after the store. As this
// thread is the only consumer, both see the same record. The store's result is ignored on purpose:
// a refused statement also returns FALSE, yet its record must go or it would block the queue.
template <class T>
BOOL CDataToDB::TakeOne(int nKind, CRingQueue *pQue, T *pBuffer, BOOL (CDataToDB::*pfnStore)(const T *))
{
    // The buffer holds one record; a queue of larger elements is not ours.
    if (pQue == NULL || pQue->GetElementSize() > sizeof(T) || pQue->Peek(pBuffer) <= 0)
        return TRUE;
    (this->*pfnStore)(pBuffer);
    if (m_bKeepRecord)
        return FALSE;
    pQue->Pop(pBuffer, INFINITE);
    // The flag belongs to the record just removed; the next head starts with a clean state.
    m_abSuspect[nKind] = FALSE;
    return TRUE;
}

// An empty or absent queue counts as TRUE in TakeOne, so the && chain moves on to the next kind
// and stops only at a record that was kept.
BOOL CDataToDB::StorePass()
{
    // A connection failure ends the pass: the next kinds would only meet the
    // same outage, each with a reconnect attempt of its own.
    return TakeOne(COLLECT_MINING, m_pQueMining, &m_tMiningData, &CDataToDB::StoreMiningData) &&
           TakeOne(COLLECT_SETTING1, m_pQueSetting1, &m_tSETTING1Data, &CDataToDB::StoreSetting1Data) &&
           TakeOne(COLLECT_SETTING2, m_pQueSetting2, &m_tSETTING2Data, &CDataToDB::StoreSetting2Data) &&
           TakeOne(COLLECT_SETTING3, m_pQueSetting3, &m_tSETTING3Data, &CDataToDB::StoreSetting3Data) &&
           TakeOne(COLLECT_SETTING4, m_pQueSetting4, &m_tSETTING4Data, &CDataToDB::StoreSetting4Data) &&
           TakeOne(COLLECT_PRODUCTINFO, m_pQueProductInfo, &m_tProductsInfoData, &CDataToDB::StoreProductsInfoData);
}

void CDataToDB::StoreRemaining()
{
    CRingQueue *apQue[] = {m_pQueMining,   m_pQueSetting1, m_pQueSetting2,
                           m_pQueSetting3, m_pQueSetting4, m_pQueProductInfo};
    // The collectors have stopped, so no kind has more records left than its
    // queue holds: that many passes empty every queue.
    UINT nPasses = 0;
    // The largest GetCount of the six becomes the pass limit, as one pass takes at most one record
    // from each queue: 2 and 5 give 5 passes.
    for (CRingQueue *pQue : apQue)
        if (pQue != NULL && pQue->GetCount() > nPasses)
            nPasses = pQue->GetCount();

    for (UINT i = 0; i < nPasses; i++)
    {
        // Leaves early once nothing waits. A queue that TakeOne skips for its element size still
        // counts as waiting here, and then the pass limit ends the loop.
        BOOL bLeft = FALSE;
        for (CRingQueue *pQue : apQue)
            bLeft |= pQue != NULL && pQue->Peek(NULL) > 0;
        if (!bLeft)
            return;
        if (!StorePass())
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

int CDataToDB::DiscardRemaining()
{
    struct
    {
        CRingQueue *pQue;
        void *pBuffer;
        size_t nSize;
    } aKinds[] = {{m_pQueMining, &m_tMiningData, sizeof(m_tMiningData)},
                  {m_pQueSetting1, &m_tSETTING1Data, sizeof(m_tSETTING1Data)},
                  {m_pQueSetting2, &m_tSETTING2Data, sizeof(m_tSETTING2Data)},
                  {m_pQueSetting3, &m_tSETTING3Data, sizeof(m_tSETTING3Data)},
                  {m_pQueSetting4, &m_tSETTING4Data, sizeof(m_tSETTING4Data)},
                  {m_pQueProductInfo, &m_tProductsInfoData, sizeof(m_tProductsInfoData)}};
    int nLeft = 0;
    for (const auto &k : aKinds)
    {
        // The same size test as in TakeOne: the buffer that Pop fills holds just one record of its
        // kind.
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

// m_bOutage and m_abSuspect are left alone, since they must carry over from one store to the next.
void CDataToDB::BeginStore(int nKind)
{
    m_nStoreKind = nKind;
    m_bKeepRecord = FALSE;
    m_bSilent = FALSE;
}

BOOL CDataToDB::Execute(const CString &strSql)
{
    BOOL bRet = m_MySql.Query(strSql);
    if (!bRet)
        m_strError = m_MySql.GetError();
    // The error text and number are taken before the Ping below, which is a new exchange with the
    // server and could replace them.
    UINT nErrno = bRet ? 0 : m_MySql.GetErrno();

    if (bRet || !CMySqlControl::IsConnectionError(nErrno))
    {
        // The server answered: whatever it said, the connection is back.
        if (m_bOutage)
            WriteLogText(LOG_ERROR, CString("データベース接続回復"));
        m_bOutage = FALSE;
        return bRet;
    }
    if (m_abSuspect[m_nStoreKind])
    {
        // The server answered a ping after this record's last failure and the
        // record fails the same way again: it is the statement, not the link.
        return FALSE;
    }
    // m_bSilent must take the old m_bOutage before that is set. First failure: m_bOutage is FALSE,
    // so the lines are written. Second failure in a row: it is TRUE, so they are dropped. If the
    // ping is answered, the record becomes suspect; its next connection failure returns above with
    // m_bKeepRecord still FALSE, and TakeOne removes it.
    m_bKeepRecord = TRUE;
    m_bSilent = m_bOutage;
    m_bOutage = TRUE;
    if (m_MySql.Ping())
        m_abSuspect[m_nStoreKind] = TRUE;
    return FALSE;
}

void CDataToDB::WriteLine(int nLog, const CString &strText)
{
    if (!m_bSilent)
        WriteLogText(nLog, strText);
}

// pszFormat must hold exactly one %s, which receives the text saved by the last failed Execute.
void CDataToDB::WriteDbError(int nLog, LPCSTR pszFormat)
{
    CString strText;
    strText.Format(pszFormat, (LPCSTR)m_strError);
    WriteLine(nLog, strText);
    WriteLine(LOG_ERROR, strText);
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

// Inserts without looking for an existing row, unlike the other kinds.
BOOL CDataToDB::StoreMiningData(const MINING_DATA *pData)
{
    BeginStore(COLLECT_MINING);
    if (!m_bConnected)
        return FALSE;

    CString strValues;
    // The values are matched to the configured column names by position alone, so this order must
    // follow m_strMiningColName. Adding or moving a value means changing the column configuration
    // too.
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
    BOOL bRet = Execute(strSql);

    CString strText;
    // Written after a failure as well: Ret = 0 marks it, and the database error line follows.
    strText.Format("[マイニングデータ]データ格納完了：Ret = %d, WorkID = %s, OP = %d, ToolNo = %d", bRet, pData->WorkId,
                   pData->OpNo, pData->ToolNo);
    WriteLine(LOG_MINING, strText);
    if (!bRet)
        WriteDbError(LOG_MINING, "[マイニングデータ]データベースエラー：%s");
    return bRet;
}

// Stores one row per tool, unless the lookup finds rows with the first item's time and a tool
// number from 1 to ToolNum. A record kept after a lost connection starts again at this lookup, so
// rows that had already arrived are found and not inserted twice.
BOOL CDataToDB::StoreProductsInfoData(const PRODUCTS_INFO_DATA *pData)
{
    BeginStore(COLLECT_PRODUCTINFO);
    if (!m_bConnected)
        return FALSE;

    CString strDateTime;
    AppendText(strDateTime, pData->Item[0].DateTime);
    CString strWhere;
    strWhere.Format("%s = %s AND %s BETWEEN '%d' AND '%d'", (LPCSTR)m_strProductInfoColName[PRODUCT_COL_DATETIME],
                    (LPCSTR)strDateTime, (LPCSTR)m_strProductInfoColName[PRODUCT_COL_TOOLNO], 1, pData->ToolNum);
    CString strSql = "SELECT * FROM ";
    strSql += TableName(COLLECT_PRODUCTINFO);
    strSql += " WHERE " + strWhere;
    if (!Execute(strSql))
    {
        WriteDbError(LOG_PRODUCTINFO, "[生産情報データ]データ検索 データベースエラー：%s");
        return FALSE;
    }
    // One matching row is enough to treat the whole record as stored. It returns without a log
    // line, and TakeOne then removes the record.
    if ((int)m_MySql.GetRowCount() >= 1)
        return TRUE;

    // ToolNum never exceeds the items the record holds; the bound only keeps
    // a damaged record from reading past it.
    int nItems = pData->ToolNum < PRODUCT_INFO_ITEM_MAX ? pData->ToolNum : PRODUCT_INFO_ITEM_MAX;
    // The items are gathered into one INSERT, as "(...),(...)", so a single Execute decides the
    // fate of the whole record.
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
    BOOL bRet = Execute(strSql);

    CString strText;
    strText.Format("[生産情報データ]データ格納完了：Ret = %d, ToolNum = %d", bRet, pData->ToolNum);
    WriteLine(LOG_PRODUCTINFO, strText);
    if (!bRet)
        WriteDbError(LOG_PRODUCTINFO, "[生産情報データ]データベースエラー：%s");
    return bRet;
}
