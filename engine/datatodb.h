// The database writer: the one consumer of the six record queues. Its thread
// takes at most one record of each kind per pass (mining, settings 1 to 4,
// production information), stores it through its own connection, then sleeps
// 100 ms in a wait on its stop event. Statements are built from the table and
// column names of the parameter store and the record's values (texts escaped
// and quoted).
//
// Storing one record ends in one of three outcomes (STORE_RESULT), and only
// the pass acts on it: stored, the record leaves its queue; refused, it
// leaves with the lines that say why; kept, it stays at the head of its
// queue and is tried again at the next pass, for as long as it takes (a full
// queue then holds the files in the collectors' folders). Which failure
// gives which outcome and which lines, in Execute and Conclude:
// - the server refused the statement: the store's lines with Ret = 0 and the
//   server's error; refused.
// - the link was lost (a client error, or the server going away): kept. An
//   outage is reported once, by the store that met it first, with those same
//   lines, and its end once ("データベース接続回復").
// - the same record loses the link again although the server answered a ping
//   after its last failure ("suspect"): it is the statement, not the link; the
//   failure lines and a line that the record was dropped; refused.
// - a lock wait timed out or the server chose the statement as a deadlock
//   victim: the link is fine and the statement too; kept, one line when the
//   kind starts waiting and none while it goes on; no recovery line.
// - not connected at Init: kept without a line (no thread runs then).
// Each statement waits at most a second for a lock that another session
// holds, so a lock costs the other kinds about that much per pass. Records
// still queued at the stop are stored before the thread ends, except those
// of a kind that waits for a lock, which is not tried again; what is left
// once a lock or a lost link stops the rest is discarded and counted in one
// line.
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

    // The thread body: passes 100 ms apart until the stop event is set, then
    // the records left in the queues; returns 1.
    virtual int Run() override;

    // 1 when the stop event is set, 0 on time-out, -1 when the wait fails.
    int WaitStop(DWORD dwTimeout);

    // Each stores one record and writes its log lines: StoreRecord of the
    // kind, TRUE when it was stored.
    BOOL StoreMiningData(const MINING_DATA *pData);
    BOOL StoreProductsInfoData(const PRODUCTS_INFO_DATA *pData);
    BOOL StoreSetting1Data(const SETTING_DATA *pData);
    BOOL StoreSetting2Data(const SETTING_DATA *pData);
    BOOL StoreSetting3Data(const SETTING_DATA *pData);
    BOOL StoreSetting4Data(const SETTING_DATA *pData);

    // What became of one record (see the top of this file).
    enum STORE_RESULT
    {
        STORE_STORED,  // stored, also when its row needed no change or existed
        STORE_KEPT,    // stays at the head of its queue for the next pass
        STORE_REFUSED, // leaves its queue without its row; the lines say why
    };

protected:
    CDataToDB();

    // Stores the record of block nKind (a MINING_DATA, SETTING_DATA or
    // PRODUCTS_INFO_DATA as the kind says) and writes its lines.
    int StoreRecord(int nKind, const void *pRecord);

    // One pass: at most one record of each kind, in the fixed order. Returns
    // FALSE when a record was kept. A lost link ends the pass: the next kinds
    // would only meet the same outage, each with a reconnect attempt of its
    // own; a locked record holds up only its own kind.
    BOOL StorePass();
    // After the stop: passes without sleeping until the queues are empty,
    // leaving out each kind that waits for a lock (already, or from its try
    // here); a lost link ends them all. The rest is discarded and counted.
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

    // State of the writer's thread. m_bOutage: a lost link was reported and
    // no statement has been answered since. By kind, for its head record:
    // m_abSuspect, it lost the link while the server still answered a ping
    // (one more such failure drops it); m_abWaiting, it met a lock and the
    // wait was reported. Both end when the record leaves its queue.
    BOOL m_bOutage;
    BOOL m_abSuspect[COLLECT_COUNT];
    BOOL m_abWaiting[COLLECT_COUNT];
    // The error text of the last failed statement, read before a ping can
    // replace it.
    CString m_strError;
    // Seconds a statement waits for another session's lock, taken at Init.
    UINT m_nLockWait;

private:
    // How one statement ended, as Execute tells it to Conclude.
    enum SQL_END
    {
        SQL_DONE,
        SQL_REFUSED,
        SQL_SUSPECT,
        SQL_OUTAGE,
        SQL_OUTAGE_KNOWN,
        SQL_LOCKED,
        SQL_LOCKED_KNOWN,
    };

    // A kind's queue and the thread's record buffer of that kind.
    struct KIND_QUEUE
    {
        CRingQueue *pQue;
        void *pBuffer;
        size_t nSize;
    };
    KIND_QUEUE KindQueue(int nKind);

    int StoreMining(const MINING_DATA *pData);
    int StoreProductsInfo(const PRODUCTS_INFO_DATA *pData);
    int StoreSetting(int nKind, const SETTING_DATA *pData);
    // Stores the head record of kind nKind and pops it unless it was kept;
    // TRUE when it was kept.
    BOOL TakeOne(int nKind);
    // One pass of StoreRemaining over the kinds not in pabHeld, which gains
    // each kind kept for a lock. FALSE when no record was left to try or the
    // link was lost.
    BOOL StoreRemainingPass(BOOL *pabHeld);
    int DiscardRemaining();

    // Runs one statement of a store of kind nKind and tells how it ended,
    // keeping the outage and the kind's state.
    int Execute(int nKind, const CString &strSql);
    // The outcome of a store whose statement ended with nEnd, and its lines:
    // strDone (none when empty) and the tag of the kind with pszError and the
    // error text, as nEnd calls for them.
    int Conclude(int nKind, int nEnd, const CString &strDone, LPCSTR pszError);
    // The kind's tag, then pszFormat with the last error text: to the kind's
    // log and then the error log.
    void WriteKindError(int nKind, LPCSTR pszFormat);
    static int KindLog(int nKind);
    static LPCSTR KindTag(int nKind);

    void AppendText(CString &strList, LPCSTR pszText);
    static void AppendInt(CString &strList, int nValue);
    static void AppendDouble(CString &strList, double dValue, BOOL bQuoted);
    static CString ColumnList(const CString *pNames, int nCount);
    static LPCSTR TableName(int nKind);

    CDataToDB(const CDataToDB &) = delete;
    CDataToDB &operator=(const CDataToDB &) = delete;
};
