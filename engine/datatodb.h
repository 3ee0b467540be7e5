// The database writer: the one consumer of the six record queues. Its thread
// takes at most one record of each kind per pass (mining, settings 1 to 4,
// production information), stores it through its own connection, then sleeps
// 100 ms. Statements are built from the table and column names of the
// parameter store and the record's values (texts escaped and quoted).
//
// A record leaves its queue only once it was stored or the server refused its
// statement: after a connection failure it stays at the head of its queue and
// is tried again at the next pass. An outage is reported once, by the store
// that met it first, and its end once ("データベース接続回復"). Records still
// queued at the stop are stored before the thread ends.
//
// Threads: Init runs on the GUI thread before the writer's thread exists;
// Run and the stores run on the writer's thread only. The parameter store is
// read-only by then; log lines may be written from any thread.
#pragma once

#include "engine/datatypes.h"
#include "engine/mysqlcontrol.h"
#include "engine/parameter.h"
#include "library/thread.h"
#include "platform/strings.h"
#include "platform/types.h"

class CRingQueue;

class CDataToDB : public CThread
{
public:
    // The one writer, constructed on first use.
    static CDataToDB *GetInstance();

    // Stops the thread first: Run uses the members destroyed here.
    virtual ~CDataToDB();

    // Keeps the queues, connects in sjis with the settings of the parameter
    // store, copies the column names and, only when connected, starts the
    // thread; otherwise writes "MySql制御初期化エラー：%s" to the error log.
    // Returns whether it connected.
    BOOL Init(CRingQueue *pQueMining, CRingQueue *pQueSetting1, CRingQueue *pQueSetting2, CRingQueue *pQueSetting3,
              CRingQueue *pQueSetting4, CRingQueue *pQueProductInfo);

    // The thread body: passes until the stop event is set, then the records
    // left in the queues; returns 1.
    virtual int Run() override;

    // 1 when the stop event is set, 0 on time-out, -1 when the wait fails.
    int WaitStop(DWORD dwTimeout);

    // Each stores one record and writes its log lines; FALSE when not
    // connected or a statement failed. After a connection failure
    // IsRecordKept() is TRUE: the caller keeps the record for another try.
    BOOL StoreMiningData(const MINING_DATA *pData);
    BOOL StoreProductsInfoData(const PRODUCTS_INFO_DATA *pData);
    BOOL StoreSetting1Data(const SETTING_DATA *pData);
    BOOL StoreSetting2Data(const SETTING_DATA *pData);
    BOOL StoreSetting3Data(const SETTING_DATA *pData);
    BOOL StoreSetting4Data(const SETTING_DATA *pData);

    // TRUE when the last store met a connection failure and its record must
    // stay queued.
    BOOL IsRecordKept() const
    {
        return m_bKeepRecord;
    }

protected:
    CDataToDB();

    // One pass: at most one record of each kind, in the fixed order. Returns
    // FALSE when a record was kept back by a connection failure, which ends
    // the pass.
    BOOL StorePass();
    // After the stop: passes without sleeping until the queues are empty, or
    // until the first connection failure, which discards and counts the rest.
    void StoreRemaining();

    BOOL m_bConnected;
    CMySqlControl m_MySql;
    CRingQueue *m_pQueMining;
    CRingQueue *m_pQueSetting1;
    CRingQueue *m_pQueSetting2;
    CRingQueue *m_pQueSetting3;
    CRingQueue *m_pQueSetting4;
    CRingQueue *m_pQueProductInfo;
    CString m_strMiningColName[MINING_COL_COUNT];
    CString m_strSetting1ColName[SETTING_COL_COUNT];
    CString m_strSetting2ColName[SETTING_COL_COUNT];
    CString m_strSetting3ColName[SETTING_COL_COUNT];
    CString m_strSetting4ColName[SETTING_COL_COUNT];
    CString m_strProductInfoColName[PRODUCT_COL_COUNT];

    // The thread's record buffers, one per kind.
    MINING_DATA m_tMiningData;
    SETTING_DATA m_tSETTING1Data;
    SETTING_DATA m_tSETTING2Data;
    SETTING_DATA m_tSETTING3Data;
    SETTING_DATA m_tSETTING4Data;
    PRODUCTS_INFO_DATA m_tProductsInfoData;

    // Connection state of the writer's thread. m_bOutage: a connection failure
    // was reported and no statement has been answered since. m_bKeepRecord and
    // m_bSilent describe the last statement of the current store: keep its
    // record queued; write none of its failure lines (the outage is known).
    // m_abSuspect[kind]: the head record of that kind met a connection failure
    // while the server still answered; one more such failure drops it.
    BOOL m_bOutage;
    BOOL m_bKeepRecord;
    BOOL m_bSilent;
    BOOL m_abSuspect[COLLECT_COUNT];
    int m_nStoreKind;
    CString m_strError;

private:
    BOOL StoreSettingData(int nKind, const SETTING_DATA *pData);
    template <class T> BOOL TakeOne(int nKind, CRingQueue *pQue, T *pBuffer, BOOL (CDataToDB::*pfnStore)(const T *));
    int DiscardRemaining();

    // Starts a store of block nKind: clears the state of the last statement.
    void BeginStore(int nKind);
    // Runs one statement of the current store and classifies its failure.
    BOOL Execute(const CString &strSql);
    // A line of the current store; dropped while the outage is already known.
    void WriteLine(int nLog, const CString &strText);
    // pszFormat with the last error text, to nLog and then the error log.
    void WriteDbError(int nLog, LPCSTR pszFormat);

    void AppendText(CString &strList, LPCSTR pszText);
    static void AppendInt(CString &strList, int nValue);
    static void AppendDouble(CString &strList, double dValue, BOOL bQuoted);
    static CString ColumnList(const CString *pNames, int nCount);
    static LPCSTR TableName(int nKind);

    CDataToDB(const CDataToDB &) = delete;
    CDataToDB &operator=(const CDataToDB &) = delete;
};
