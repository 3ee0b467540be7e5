/*
 * Looks up a log by its index for each caller and forwards the call to it, while the inherited
 * thread repeats Run over the same array to flush and purge. StartLog sets the periods Run
 * compares against, and the destructor ends the thread before the array goes away.
 */
#include "library/dailylogmanager.h"

#include "platform/kernel.h"

#include <cstdarg>
#include <cstdio>


CDailyLogManager::CDailyLogManager() : m_nFlushPeriod(0), m_nPurgePeriod(0), m_nFlushCount(0), m_nPurgeCount(0)
{
}

CDailyLogManager::~CDailyLogManager()
{
    // Stopping belongs here and not in the base class: once a base destructor runs, the array and
    // this Run no longer exist.
    Stop();
    CSingleLock lock(&m_cs, TRUE);
    for (INT_PTR i = 0; i < m_arrLog.GetSize(); i++)
        delete m_arrLog[i];
    m_arrLog.RemoveAll();
}

int CDailyLogManager::Add(const DAILYLOG_SETTING *pSetting)
{
    if (pSetting == NULL)
        return -1;
    CSingleLock lock(&m_cs, TRUE);
    CDailyLog *pLog = new CDailyLog;
    // Taken before the append, so it equals the position the log is about to get.
    int nIndex = static_cast<int>(m_arrLog.GetSize());
    pLog->SetIndex(nIndex);
    pLog->Init(pSetting);
    m_arrLog.Add(pLog);
    return nIndex;
}

int CDailyLogManager::StartLog(int nFlushPeriod, int nPurgePeriod)
{
    // The periods are in milliseconds and must be set before Start, because Run reads them from
    // its first pass.
    m_nFlushPeriod = nFlushPeriod;
    m_nPurgePeriod = nPurgePeriod;
    Start(-1, 0);
    return 0;
}

CDailyLog *CDailyLogManager::GetLog(UINT nIndex)
{
    if (nIndex >= static_cast<UINT>(m_arrLog.GetSize()))
        return NULL;
    return m_arrLog[nIndex];
}

BOOL CDailyLogManager::SetSetting(UINT nIndex, const DAILYLOG_SETTING *pSetting)
{
    CDailyLog *pLog = GetLog(nIndex);
    if (pLog == NULL || pSetting == NULL)
        return FALSE;
    return pLog->Init(pSetting);
}

BOOL CDailyLogManager::GetSetting(UINT nIndex, DAILYLOG_SETTING *pSetting)
{
    CDailyLog *pLog = GetLog(nIndex);
    if (pLog == NULL || pSetting == NULL)
        return FALSE;
    *pSetting = pLog->GetSetting();
    return TRUE;
}

BOOL CDailyLogManager::SetMaxLines(UINT nIndex, int nMaxLines)
{
    CDailyLog *pLog = GetLog(nIndex);
    if (pLog == NULL)
        return FALSE;
    return pLog->SetMaxLines(nMaxLines);
}

BOOL CDailyLogManager::Write(UINT nIndex, const CString &strText)
{
    CDailyLog *pLog = GetLog(nIndex);
    if (pLog == NULL)
        return FALSE;
    return pLog->Write(strText);
}

BOOL CDailyLogManager::Printf(int nIndex, LPCSTR pszFormat, ...)
{
    // An index of -1 becomes 4294967295 here and fails GetLog's range check.
    CDailyLog *pLog = GetLog(static_cast<UINT>(nIndex));
    if (pLog == NULL || pszFormat == NULL)
        return FALSE;
    va_list args;
    va_start(args, pszFormat);
    BOOL bResult = pLog->VPrintf(pszFormat, args);
    va_end(args);
    return bResult;
}

CString CDailyLogManager::GetDispLine(UINT nIndex)
{
    CDailyLog *pLog = GetLog(nIndex);
    if (pLog == NULL)
        return CString();
    return pLog->GetDispLine();
}

int CDailyLogManager::Run()
{
    Sleep(DAILYLOG_PASS_MS);
    m_nFlushCount += DAILYLOG_PASS_MS;
    m_nPurgeCount += DAILYLOG_PASS_MS;
    // The comparison is strict: a period of 1000 flushes on the 11th pass, at 1100, and a period
    // of 0 flushes on each pass.
    if (m_nFlushCount > m_nFlushPeriod)
    {
        m_nFlushCount = 0;
        for (INT_PTR i = 0; i < m_arrLog.GetSize(); i++)
            m_arrLog[i]->Flush();
    }
    if (m_nPurgeCount > m_nPurgePeriod)
    {
        m_nPurgeCount = 0;
        for (INT_PTR i = 0; i < m_arrLog.GetSize(); i++)
            m_arrLog[i]->DeleteOldLog();
    }
    return 0;
}
