/*
 * Collects setting files through one process-wide object with a thread of its own. Init, Run and
 * RunPass hand the object to the shared CCollectPass template, while the file search, the parsing
 * and the folder helpers forward to shared functions. FindDataFile and ParseFile both work from
 * m_pParam, which starts NULL, so the parameter block must be bound before either is called.
 */
#include "engine/collectsetting1.h"

#include "engine/collectsetting.h"

#include <cstring>

CCollectSETTING1 *CCollectSETTING1::GetInstance()
{
    static CCollectSETTING1 s_instance;
    return &s_instance;
}

CCollectSETTING1::CCollectSETTING1()
    : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
{
    ClearData();
}

CCollectSETTING1::~CCollectSETTING1()
{
    // The thread reads our members: it must end before they go.
    Stop();
    ClearData();
}

int CCollectSETTING1::Init(CRingQueue *pQueue)
{
    return CCollectPass<CCollectSETTING1>::Init(*this, pQueue);
}

int CCollectSETTING1::Run()
{
    return CCollectPass<CCollectSETTING1>::Run(*this);
}

int CCollectSETTING1::RunPass()
{
    return CCollectPass<CCollectSETTING1>::RunPass(*this);
}

BOOL CCollectSETTING1::FindDataFile(CString strFolder, CString &strFilePath)
{
    return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
}

BOOL CCollectSETTING1::ParseFile(CString strFilePath)
{
    return ParseSettingFile(strFilePath, m_pParam, &m_tData);
}

void CCollectSETTING1::ClearData()
{
    memset(&m_tData, 0, sizeof(m_tData));
}

int CCollectSETTING1::IsFolderFull()
{
    // With the constructor's 1001 against 1000 this answers 1, and it does so until one of the two
    // members changes.
    return m_nFileCount >= m_nFileLimit ? 1 : 0;
}

int CCollectSETTING1::MakeFolderName(CString &strName)
{
    CollectMakeFolderName(strName);
    return 1;
}

void CCollectSETTING1::AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    CollectAppendUpFolders(nLevel, strFolder, strMovePath);
}

int CCollectSETTING1::WaitStop(DWORD dwTimeout)
{
    return CollectWaitStop(m_hStopEvent, dwTimeout);
}
