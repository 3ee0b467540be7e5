/*
 * Binds the shared pass, parser and folder helpers to one collector object. A file found by
 * FindDataFile goes by its path to ParseFile, which leaves the result in m_tData. Members carry
 * that state from call to call, so the steps of a pass must not run on two threads at once.
 */
#include "engine/collectsetting4.h"

#include "engine/collectsetting.h"

#include <cstring>

CCollectSETTING4 *CCollectSETTING4::GetInstance()
{
    // A function-local static is built once, even if two threads make the first call together.
    static CCollectSETTING4 s_instance;
    return &s_instance;
}

CCollectSETTING4::CCollectSETTING4()
    : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
{
    ClearData();
}

CCollectSETTING4::~CCollectSETTING4()
{
    // The thread reads our members: it must end before they go.
    Stop();
    ClearData();
}

int CCollectSETTING4::Init(CRingQueue *pQueue)
{
    return CCollectPass<CCollectSETTING4>::Init(*this, pQueue);
}

int CCollectSETTING4::Run()
{
    return CCollectPass<CCollectSETTING4>::Run(*this);
}

int CCollectSETTING4::RunPass()
{
    return CCollectPass<CCollectSETTING4>::RunPass(*this);
}

BOOL CCollectSETTING4::FindDataFile(CString strFolder, CString &strFilePath)
{
    return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
}

BOOL CCollectSETTING4::ParseFile(CString strFilePath)
{
    // The parser gets the member's address and writes straight into it, so values from an earlier
    // file are overwritten field by field.
    return ParseSettingFile(strFilePath, m_pParam, &m_tData);
}

void CCollectSETTING4::ClearData()
{
    memset(&m_tData, 0, sizeof(m_tData));
}

int CCollectSETTING4::IsFolderFull()
{
    return m_nFileCount >= m_nFileLimit ? 1 : 0;
}

int CCollectSETTING4::MakeFolderName(CString &strName)
{
    CollectMakeFolderName(strName);
    return 1;
}

void CCollectSETTING4::AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    CollectAppendUpFolders(nLevel, strFolder, strMovePath);
}

int CCollectSETTING4::WaitStop(DWORD dwTimeout)
{
    return CollectWaitStop(m_hStopEvent, dwTimeout);
}
