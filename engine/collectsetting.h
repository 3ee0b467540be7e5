// What the four setting data collectors share: the parser of a setting
// file, and CCollectSetting<T>, the collector itself. CCollectSETTING1 to
// CCollectSETTING4 are alike in every operation; each derives from
// CCollectSetting<itself> and gives only its table values:
//   TAG, PARAM_INDEX, LOG_INDEX, LAMP_INDEX and PASS_INTERVAL
// (static constants), with its own singleton.
//
// A process-wide singleton each. GetInstance, Init and Stop run on the GUI
// thread; after Init only the collector's own thread touches the members.
#pragma once

#include "engine/collectpass.h"
#include "engine/datatypes.h"
#include "engine/parameter.h"
#include "library/thread.h"
#include "platform/strings.h"

#include <cstring>

class CRingQueue;

// Fills *pData from the file's last line by the block's CSV columns; 0 when
// the file cannot be opened or holds no line (*pData untouched).
BOOL ParseSettingFile(const CString &strFilePath, const COLLECT_PARAM *pParam, SETTING_DATA *pData);

template <class T> class CCollectSetting : public CThread
{
public:
    static constexpr int FOLDER_COUNT = 1;
    static constexpr BOOL SLEEP_AFTER_STOP = FALSE;

    // Binds the class's block of the parameter store and the queue, checks
    // the folder, posts the lamp and starts the thread. 1, or 0 for a NULL
    // queue (no lamp, no thread).
    int Init(CRingQueue *pQueue)
    {
        return CCollectPass<T>::Init(Self(), pQueue);
    }
    // The pass loop; 1 once the stop event is seen.
    int Run() override
    {
        return CCollectPass<T>::Run(Self());
    }
    // One pass of Run without its closing sleep: 1 when the stop event was
    // seen after the folder.
    int RunPass()
    {
        return CCollectPass<T>::RunPass(Self());
    }

    BOOL FindDataFile(const CString &strFolder, CString &strFilePath)
    {
        return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
    }
    // Fills m_tData from the file's last line; 0 when the file cannot be
    // opened or holds no line (m_tData untouched).
    BOOL ParseFile(CString strFilePath)
    {
        return ParseSettingFile(strFilePath, m_pParam, &m_tData);
    }
    void ClearData()
    {
        memset(&m_tData, 0, sizeof(m_tData));
    }
    virtual int IsFolderFull()
    {
        return m_nFileCount >= m_nFileLimit ? 1 : 0;
    }
    virtual int MakeFolderName(CString &strName)
    {
        CollectMakeFolderName(strName);
        return 1;
    }
    void AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
    {
        CollectAppendUpFolders(nLevel, strFolder, strMovePath);
    }
    int WaitStop(DWORD dwTimeout)
    {
        return CollectWaitStop(m_hStopEvent, dwTimeout);
    }

protected:
    CCollectSetting()
        : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
    {
        ClearData();
    }
    // T's destructor has stopped the thread already (this part runs after
    // T's is gone, while the thread could still call into it); the Stop here
    // only finds it stopped.
    ~CCollectSetting() override
    {
        Stop();
        ClearData();
    }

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

    friend class CCollectPass<T>;

private:
    T &Self()
    {
        return static_cast<T &>(*this);
    }

    CCollectSetting(const CCollectSetting &) = delete;
    CCollectSetting &operator=(const CCollectSetting &) = delete;
};
