#include "engine/collectproductinfo.h"

#include "library/csv.h"

#include <cstring>

CCollectProductInfo *CCollectProductInfo::GetInstance()
{
    static CCollectProductInfo s_instance;
    return &s_instance;
}

CCollectProductInfo::CCollectProductInfo()
    : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
{
    ClearData();
}

CCollectProductInfo::~CCollectProductInfo()
{
    // The thread reads our members: it must end before they go.
    Stop();
    ClearData();
}

int CCollectProductInfo::Init(CRingQueue *pQueue)
{
    return CCollectPass<CCollectProductInfo>::Init(*this, pQueue);
}

int CCollectProductInfo::Run()
{
    return CCollectPass<CCollectProductInfo>::Run(*this);
}

int CCollectProductInfo::RunPass()
{
    return CCollectPass<CCollectProductInfo>::RunPass(*this);
}

BOOL CCollectProductInfo::FindDataFile(const CString &strFolder, CString &strFilePath)
{
    return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
}

BOOL CCollectProductInfo::ParseFile(CString strFilePath)
{
    CCsvFile csvFile;
    csvFile.SetFileName(strFilePath);
    if (!csvFile.Read())
    {
        return 0;
    }
    // Line 1 is the header, whatever it holds; an empty line after it is a
    // data line of empty texts and zeros.
    int nLines = csvFile.GetCount() - 1;
    if (nLines > PRODUCT_INFO_ITEM_MAX)
    {
        // The record holds 200 items and the writer reads ToolNum of them.
        CDailyLogManagerS::GetInstance()->WriteLog(
            LOG_ERROR, "%sデータ行数が上限(200)を超えたため先頭200行を格納します：File = %s", TAG,
            m_hold.FoundPath(strFilePath));
        nLines = PRODUCT_INFO_ITEM_MAX;
    }
    const int *pCol = m_pParam->CsvColNo;
    for (int n = 0; n < nLines; n++)
    {
        const CCsv &csv = csvFile.GetAt(n + 1);
        PRODUCT_INFO_ITEM &t = m_tData.Item[n];
        // Underscores stay: unlike the other records, this date-time is
        // stored as the file writes it.
        CopyTextField(t.DateTime, csv.GetString(pCol[PRODUCT_COL_DATETIME]));
        t.ToolNo = csv.GetInt(pCol[PRODUCT_COL_TOOLNO]);
        t.ToolCounts = csv.GetInt(pCol[PRODUCT_COL_TOOLCOUNTS]);
        t.WorkCounts = csv.GetInt(pCol[PRODUCT_COL_WORKCOUNTS]);
        t.WorkType = csv.GetInt(pCol[PRODUCT_COL_WORKTYPE]);
        CopyTextField(t.WorkSerial, csv.GetString(pCol[PRODUCT_COL_WORKSERIAL]));
        t.CustomMacroVal1 = csv.GetDouble(pCol[PRODUCT_COL_CUSTOMMACROVAL1]);
        t.CustomMacroVal2 = csv.GetDouble(pCol[PRODUCT_COL_CUSTOMMACROVAL2]);
    }
    m_tData.ToolNum = nLines;
    return 1;
}

void CCollectProductInfo::ClearData()
{
    memset(&m_tData, 0, sizeof(m_tData));
}

int CCollectProductInfo::IsFolderFull()
{
    return m_nFileCount >= m_nFileLimit ? 1 : 0;
}

int CCollectProductInfo::MakeFolderName(CString &strName)
{
    CollectMakeFolderName(strName);
    return 1;
}

void CCollectProductInfo::AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    CollectAppendUpFolders(nLevel, strFolder, strMovePath);
}

int CCollectProductInfo::WaitStop(DWORD dwTimeout)
{
    return CollectWaitStop(m_hStopEvent, dwTimeout);
}
