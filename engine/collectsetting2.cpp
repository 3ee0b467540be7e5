/*
 * Keeps one SETTING_DATA record, m_tData, and ties it to the shared collecting pass. ParseFile
 * fills the record through the parser common to the setting collectors, and ClearData zeroes it,
 * first of all in the constructor, so it never holds indeterminate bytes. The order of the steps
 * in a pass is set by CCollectPass, not here.
 */
#include "engine/collectsetting2.h"

#include "engine/collectsetting.h"

#include <cstring>

CCollectSETTING2 *CCollectSETTING2::GetInstance()
{
    static CCollectSETTING2 s_instance;
    return &s_instance;
}

CCollectSETTING2::CCollectSETTING2()
    : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
{
    ClearData();
}

CCollectSETTING2::~CCollectSETTING2()
{
    // The thread reads our members: it must end before they go.
    Stop();
    ClearData();
}

int CCollectSETTING2::Init(CRingQueue *pQueue)
{
    return CCollectPass<CCollectSETTING2>::Init(*this, pQueue);
}

int CCollectSETTING2::Run()
{
    return CCollectPass<CCollectSETTING2>::Run(*this);
}

int CCollectSETTING2::RunPass()
{
    return CCollectPass<CCollectSETTING2>::RunPass(*this);
}

BOOL CCollectSETTING2::FindDataFile(CString strFolder, CString &strFilePath)
{
    return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
}

BOOL CCollectSETTING2::ParseFile(CString strFilePath)
{
    return ParseSettingFile(strFilePath, m_pParam, &m_tData);
}

void CCollectSETTING2::ClearData()
{
    // A byte-wise clear needs SETTING_DATA to stay plain numbers and character arrays; a CString
    // member would have its internal pointer overwritten.
    memset(&m_tData, 0, sizeof(m_tData));
}

int CCollectSETTING2::IsFolderFull()
{
    return m_nFileCount >= m_nFileLimit ? 1 : 0;
}

int CCollectSETTING2::MakeFolderName(CString &strName)
{
    CollectMakeFolderName(strName);
    return 1;
}

void CCollectSETTING2::AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    CollectAppendUpFolders(nLevel, strFolder, strMovePath);
}

int CCollectSETTING2::WaitStop(DWORD dwTimeout)
{
    return CollectWaitStop(m_hStopEvent, dwTimeout);
}
