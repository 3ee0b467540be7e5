/*
 * Supplies the object on which CCollectPass runs its loop, with thin members that add this
 * collector's own state to the shared helpers. The object is built on the first GetInstance call
 * and destroyed at process exit. From Init until Stop returns, the record and the parameter
 * pointer are in use by the thread, so other code must leave them alone.
 */
#include "engine/collectsetting3.h"

#include "engine/collectsetting.h"

#include <cstring>

CCollectSETTING3 *CCollectSETTING3::GetInstance()
{
    static CCollectSETTING3 s_instance;
    return &s_instance;
}

CCollectSETTING3::CCollectSETTING3()
    : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
{
    ClearData();
}

CCollectSETTING3::~CCollectSETTING3()
{
    // The thread reads our members: it must end before they go.
    Stop();
    ClearData();
}

int CCollectSETTING3::Init(CRingQueue *pQueue)
{
    return CCollectPass<CCollectSETTING3>::Init(*this, pQueue);
}

int CCollectSETTING3::Run()
{
    return CCollectPass<CCollectSETTING3>::Run(*this);
}

int CCollectSETTING3::RunPass()
{
    return CCollectPass<CCollectSETTING3>::RunPass(*this);
}

BOOL CCollectSETTING3::FindDataFile(CString strFolder, CString &strFilePath)
{
    return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
}

BOOL CCollectSETTING3::ParseFile(CString strFilePath)
{
    // On 0 the record still holds what it held before the call, so the result must be checked
    // before m_tData is used.
    return ParseSettingFile(strFilePath, m_pParam, &m_tData);
}

void CCollectSETTING3::ClearData()
{
    memset(&m_tData, 0, sizeof(m_tData));
}

int CCollectSETTING3::IsFolderFull()
{
    return m_nFileCount >= m_nFileLimit ? 1 : 0;
}

int CCollectSETTING3::MakeFolderName(CString &strName)
{
    CollectMakeFolderName(strName);
    return 1;
}

void CCollectSETTING3::AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    CollectAppendUpFolders(nLevel, strFolder, strMovePath);
}

int CCollectSETTING3::WaitStop(DWORD dwTimeout)
{
    return CollectWaitStop(m_hStopEvent, dwTimeout);
}
