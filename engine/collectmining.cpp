/*
 * Collects mining files by handing the shared pass template this collector's members and its own
 * parser. Init binds parameters and queue and starts the thread; Run then repeats RunPass, which
 * finds a file, archives it and calls ParseFile on the archived copy. ParseFile fills m_tData,
 * which the pass pushes to the queue, so the record is valid only until the next file is parsed.
 */
#include "engine/collectmining.h"

#include "library/csv.h"

#include <cstring>

CCollectMining *CCollectMining::GetInstance()
{
    static CCollectMining s_instance;
    return &s_instance;
}

// The count starts above the limit, so IsFolderFull answers 1 at once; Init replaces both values
// from FilesInFolder.
CCollectMining::CCollectMining()
    : m_bRunning(0), m_pParam(NULL), m_bPathOK(0), m_pQueue(NULL), m_nFileCount(1001), m_nFileLimit(1000)
{
    ClearData();
}

CCollectMining::~CCollectMining()
{
    // The thread reads our members: it must end before they go.
    Stop();
    ClearData();
}

int CCollectMining::Init(CRingQueue *pQueue)
{
    return CCollectPass<CCollectMining>::Init(*this, pQueue);
}

int CCollectMining::Run()
{
    return CCollectPass<CCollectMining>::Run(*this);
}

int CCollectMining::RunPass()
{
    return CCollectPass<CCollectMining>::RunPass(*this);
}

BOOL CCollectMining::FindDataFile(const CString &strFolder, CString &strFilePath)
{
    // m_pParam is NULL until Init has bound it, so no search may come before that.
    return CollectFindDataFile(strFolder, m_pParam->FileName, strFilePath);
}

BOOL CCollectMining::ParseFile(CString strFilePath)
{
    // Owns the row pCsv points to, so it must outlive every field copy below.
    CCsvFile csvFile;
    const CCsv *pCsv = CollectReadLastLine(strFilePath, csvFile);
    if (pCsv == NULL)
    {
        return 0;
    }
    const CCsv &csv = *pCsv;

    const int *pCol = m_pParam->CsvColNo;
    MINING_DATA &t = m_tData;
    CopyTextField(t.WorkId, csv.GetString(pCol[MINING_COL_WORKID]));
    CopyTextField(t.ToolId, csv.GetString(pCol[MINING_COL_TOOLID]));
    CopyDateTimeField(t.DateTime, csv.GetString(pCol[MINING_COL_DATETIME]));
    t.OpNo = csv.GetInt(pCol[MINING_COL_OPNO]);
    t.ONo = csv.GetInt(pCol[MINING_COL_ONO]);
    t.ToolNo = csv.GetInt(pCol[MINING_COL_TOOLNO]);
    t.ToolCount = csv.GetInt(pCol[MINING_COL_TOOLCOUNT]);
    t.Value = csv.GetDouble(pCol[MINING_COL_VALUE]);
    t.ThresholdMax = csv.GetDouble(pCol[MINING_COL_THRESHOLDMAX]);
    t.LineId = csv.GetInt(pCol[MINING_COL_LINEID]);
    t.Judge = JudgeField(csv.GetString(pCol[MINING_COL_JUDGE]));
    t.Breakage = JudgeField(csv.GetString(pCol[MINING_COL_BREAKAGE]));
    // Impact i takes the columns of impact 1 moved on by three per impact:
    // files made for the installed equipment number them that way.
    for (int i = 0; i < 5; i++)
    {
        // For i = 2 the shift is 6: a DataNo configured at column 12 is read from column 18.
        int nShift = IMPACT_COL_COUNT * i;
        t.Impact[i].DataNo = csv.GetInt(CollectShiftColumn(pCol[MINING_COL_IMPACT + IMPACT_COL_DATANO], nShift));
        t.Impact[i].Feature = csv.GetInt(CollectShiftColumn(pCol[MINING_COL_IMPACT + IMPACT_COL_FEATURE], nShift));
        t.Impact[i].Value = csv.GetDouble(CollectShiftColumn(pCol[MINING_COL_IMPACT + IMPACT_COL_VALUE], nShift));
    }
    CopyTextField(t.IpAddress, csv.GetString(pCol[MINING_COL_IPADDRESS]));
    CopyTextField(t.ModelName, csv.GetString(pCol[MINING_COL_MODELNAME]));
    CopyTextField(t.FeatureType, csv.GetString(pCol[MINING_COL_FEATURETYPE]));
    CopyTextField(t.KremdaxFileName, csv.GetString(pCol[MINING_COL_KREMDAXFILENAME]));
    return 1;
}

void CCollectMining::ClearData()
{
    // The pass clears before each parse, so no field of the preceding record can survive into this
    // one.
    memset(&m_tData, 0, sizeof(m_tData));
}

int CCollectMining::IsFolderFull()
{
    // With a limit of 2, the third file finds the count at 2 and opens a new stamp folder.
    return m_nFileCount >= m_nFileLimit ? 1 : 0;
}

int CCollectMining::MakeFolderName(CString &strName)
{
    CollectMakeFolderName(strName);
    return 1;
}

void CCollectMining::AppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    CollectAppendUpFolders(nLevel, strFolder, strMovePath);
}

int CCollectMining::WaitStop(DWORD dwTimeout)
{
    // A failed wait gives -1, which ends the Run loop just as a stop does.
    return CollectWaitStop(m_hStopEvent, dwTimeout);
}
