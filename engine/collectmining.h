// The mining data collector: one file per pass from each of its six input
// folders (DataPath, DataPathSub1 to DataPathSub5), parsed from its last
// line into a MINING_DATA record for the database writer.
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

class CCollectMining : public CThread
{
public:
    static constexpr const char *TAG = "[マイニングデータ]";
    static constexpr int PARAM_INDEX = COLLECT_MINING;
    static constexpr int LOG_INDEX = LOG_MINING;
    static constexpr int LAMP_INDEX = LAMP_MINING;
    static constexpr DWORD PASS_INTERVAL = 1000;
    static constexpr int FOLDER_COUNT = 6;
    static constexpr BOOL SLEEP_AFTER_STOP = TRUE;

    static CCollectMining *GetInstance();
    virtual ~CCollectMining();

    // Binds block 0 of the parameter store and the queue, checks the
    // folders, posts the lamp and starts the thread. 1, or 0 for a NULL
    // queue (no lamp, no thread).
    int Init(CRingQueue *pQueue);
    // The pass loop; 1 once the stop event is seen.
    virtual int Run() override;
    // One pass of Run without its closing sleep: 1 when the stop event cut
    // the folder loop short.
    int RunPass();

    BOOL FindDataFile(const CString &strFolder, CString &strFilePath);
    // Fills m_tData from the file's last line; 0 when the file cannot be
    // opened or holds no line (m_tData untouched).
    BOOL ParseFile(CString strFilePath);
    void ClearData();
    virtual int IsFolderFull();
    virtual int MakeFolderName(CString &strName);
    void AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath);
    int WaitStop(DWORD dwTimeout);

protected:
    CCollectMining();

    int m_bRunning;
    COLLECT_PARAM *m_pParam;
    int m_bPathOK;
    CString m_strDataPath[FOLDER_COUNT];
    MINING_DATA m_tData;
    CRingQueue *m_pQueue;
    int m_nFileCount;
    int m_nFileLimit;
    CString m_strStampFolder;
    CCollectHold m_hold;

    friend class CCollectPass<CCollectMining>;

private:
    CCollectMining(const CCollectMining &) = delete;
    CCollectMining &operator=(const CCollectMining &) = delete;
};
