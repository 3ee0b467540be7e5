// The production information collector: one file per pass from its input
// folder (DataPath), every line after the header (at most 200) into one
// PRODUCTS_INFO_DATA record for the database writer.
//
// A process-wide singleton. GetInstance, Init and Stop run on the GUI
// thread; after Init only the collector's own thread touches the members.
#pragma once

#include "engine/collectpass.h"
#include "engine/datatypes.h"
#include "engine/parameter.h"
#include "library/thread.h"
#include "platform/strings.h"

class CRingQueue;

class CCollectProductInfo : public CThread
{
public:
    static constexpr const char *TAG = "[生産情報データ]";
    static constexpr int PARAM_INDEX = COLLECT_PRODUCTINFO;
    static constexpr int LOG_INDEX = LOG_PRODUCTINFO;
    static constexpr int LAMP_INDEX = LAMP_PRODUCTINFO;
    static constexpr DWORD PASS_INTERVAL = 5000;
    static constexpr int FOLDER_COUNT = 1;
    static constexpr BOOL SLEEP_AFTER_STOP = FALSE;

    static CCollectProductInfo *GetInstance();
    virtual ~CCollectProductInfo();

    // Binds block 5 of the parameter store and the queue, checks the
    // folder, posts the lamp and starts the thread. 1, or 0 for a NULL
    // queue (no lamp, no thread).
    int Init(CRingQueue *pQueue);
    // The pass loop; 1 once the stop event is seen.
    virtual int Run() override;
    // One pass of Run without its closing sleep: 1 when the stop event was
    // seen after the folder.
    int RunPass();

    BOOL FindDataFile(const CString &strFolder, CString &strFilePath);
    // Fills m_tData from the lines after the header, at most 200 (a longer
    // file gives one error line and its first 200 data lines); 0 when the
    // file cannot be opened or holds no line (m_tData untouched).
    BOOL ParseFile(CString strFilePath);
    void ClearData();
    virtual int IsFolderFull();
    virtual int MakeFolderName(CString &strName);
    void AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath);
    int WaitStop(DWORD dwTimeout);

protected:
    CCollectProductInfo();

    int m_bRunning;
    COLLECT_PARAM *m_pParam;
    int m_bPathOK;
    CString m_strDataPath;
    PRODUCTS_INFO_DATA m_tData;
    CRingQueue *m_pQueue;
    int m_nFileCount;
    int m_nFileLimit;
    CString m_strStampFolder;
    CCollectHold m_hold;

    friend class CCollectPass<CCollectProductInfo>;

private:
    CCollectProductInfo(const CCollectProductInfo &) = delete;
    CCollectProductInfo &operator=(const CCollectProductInfo &) = delete;
};
