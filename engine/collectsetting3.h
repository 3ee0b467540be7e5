// The setting 3 data collector: one file per pass from its input folder
// (DataPath), parsed from its last line into a SETTING_DATA record for the
// database writer.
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

class CCollectSETTING3 : public CThread
{
public:
    // An ASCII digit: the database writer's tags use full-width digits;
    // both forms are part of the log format.
    static constexpr const char *TAG = "[設定3データ]";
    static constexpr int PARAM_INDEX = COLLECT_SETTING3;
    static constexpr int LOG_INDEX = LOG_SETTING3;
    static constexpr int LAMP_INDEX = LAMP_SETTING3;
    static constexpr DWORD PASS_INTERVAL = 2000;
    static constexpr int FOLDER_COUNT = 1;
    static constexpr BOOL SLEEP_AFTER_STOP = FALSE;

    static CCollectSETTING3 *GetInstance();
    virtual ~CCollectSETTING3();

    // Binds block 3 of the parameter store and the queue, checks the
    // folder, posts the lamp and starts the thread. 1, or 0 for a NULL
    // queue (no lamp, no thread).
    int Init(CRingQueue *pQueue);
    // The pass loop; 1 once the stop event is seen.
    virtual int Run() override;
    // One pass of Run without its closing sleep: 1 when the stop event was
    // seen after the folder.
    int RunPass();

    BOOL FindDataFile(CString strFolder, CString &strFilePath);
    // Fills m_tData from the file's last line; 0 when the file cannot be
    // opened or holds no line (m_tData untouched).
    BOOL ParseFile(CString strFilePath);
    void ClearData();
    virtual int IsFolderFull();
    virtual int MakeFolderName(CString &strName);
    void AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath);
    int WaitStop(DWORD dwTimeout);

protected:
    CCollectSETTING3();

    int m_bRunning;
    COLLECT_PARAM *m_pParam;
    int m_bPathOK;
    CString m_strDataPath;
    SETTING_DATA m_tData;
    CRingQueue *m_pQueue;
    int m_nFileCount;
    int m_nFileLimit;
    CString m_strStampFolder;
    CCollectHold m_hold;

    friend class CCollectPass<CCollectSETTING3>;

private:
    CCollectSETTING3(const CCollectSETTING3 &) = delete;
    CCollectSETTING3 &operator=(const CCollectSETTING3 &) = delete;
};
