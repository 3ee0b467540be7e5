#include "engine/dailylogmanagers.h"

#include "library/inifile.h"
#include "library/value.h"
#include "platform/files.h"
#include "platform/mbcs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

const char *const s_aLogName[LOG_COUNT] = {"SystemLog",   "ErrorLog",    "MiningLog",   "Setting1Log",
                                           "Setting2Log", "Setting3Log", "Setting4Log", "ProductInfoLog"};
const char *const s_aLogFolder[LOG_COUNT] = {"Log/SystemLog",   "Log/ErrorLog",      "Log/MiningLog",
                                             "Log/Setting1Log", "Log/Setting2Log",   "Log/Setting3Log",
                                             "Log/Setting4Log", "Log/ProductInfoLog"};

// A day file is the folder, '/', the name and "_YYYY_MM_DD.log"; the log
// builds it in a 260-byte buffer.
const size_t DAY_FILE_SUFFIX = 15;
const size_t LOG_PATH_MAX = 259;
// A formatted text fits the 260-byte buffer of the log's own formatting.
const size_t LOG_TEXT_MAX = 259;

} // namespace

CDailyLogManagerS *CDailyLogManagerS::GetInstance()
{
    static CDailyLogManagerS s_instance;
    return &s_instance;
}

CDailyLogManagerS::CDailyLogManagerS()
{
    memset(m_setting, 0, sizeof(m_setting));
    memset(&m_folder, 0, sizeof(m_folder));
    for (int i = 0; i < LOG_COUNT; i++)
    {
        m_nLogId[i] = -1;
    }
    // "Log" first, so that its sub-folders can be made; existing folders are fine.
    CreateDirectoryA(GetAppFilePath("Log"), NULL);
    for (int i = 0; i < LOG_COUNT; i++)
    {
        CreateDirectoryA(GetAppFilePath(s_aLogFolder[i]), NULL);
    }
}

CDailyLogManagerS::~CDailyLogManagerS()
{
    // The log thread runs the virtual Run: it must end before this part of
    // the object is torn down, not only in the manager's destructor.
    Stop();
}

void CDailyLogManagerS::LoadSettings(CString strIniPath)
{
    CFileFind find;
    if (!find.FindFile(strIniPath))
    {
        return;
    }
    m_strIniPath = strIniPath;
    CIniFile IniFile;
    IniFile.Read(strIniPath);

    const BOOL bDefaultEnable = FALSE;
    const int nDefaultRestSize = 2;
    const int nDefaultDaysOfDeadLine = 30;
    for (int i = 0; i < LOG_COUNT; i++)
    {
        LPCSTR section = s_aLogName[i];
        DAILYLOG_SETTING &tSetting = m_setting[i];
        IniFile.Exchange(0, section, "Enable", &tSetting.bEnable, VALUE_BOOL, &bDefaultEnable);
        IniFile.Exchange(0, section, "RestSize", &tSetting.nRestSize, VALUE_INT, &nDefaultRestSize);
        IniFile.Exchange(0, section, "DaysOfDeadLine", &tSetting.nDaysOfDeadLine, VALUE_INT, &nDefaultDaysOfDeadLine);
        tSetting.hWnd = NULL;
        tSetting.uMsg = 0;

        // The folder and name are plain text, never a format: an install
        // folder may hold a '%'.
        CString strDir = GetAppFilePath(s_aLogFolder[i]);
        size_t nDir = (size_t)strDir.GetLength();
        size_t nName = strlen(s_aLogName[i]);
        if (nDir + 1 + nName + DAY_FILE_SUFFIX > LOG_PATH_MAX)
        {
            continue;
        }
        memcpy(tSetting.szDir, (LPCSTR)strDir, nDir + 1);
        memcpy(tSetting.szName, s_aLogName[i], nName + 1);
        m_nLogId[i] = Add(&tSetting);
    }
    StartLog(5000, 100000);
}

BOOL CDailyLogManagerS::WriteLog(int nLog, LPCSTR pszFormat, ...)
{
    int nLogId = GetLogId(nLog);
    if (nLogId < 0)
    {
        return FALSE;
    }
    // Formatted whole first, so that the cut sees the character the limit
    // falls in and never keeps half of it.
    va_list argList;
    va_start(argList, pszFormat);
    CString strPrint;
    strPrint.FormatV(pszFormat, argList);
    va_end(argList);
    size_t nLen = Cp932CutLength(strPrint, LOG_TEXT_MAX);
    if (nLen < (size_t)strPrint.GetLength())
    {
        strPrint = strPrint.Left((int)nLen);
    }
    return Write((UINT)nLogId, strPrint);
}

BOOL CDailyLogManagerS::WriteLogString(int nLog, const CString &strText)
{
    int nLogId = GetLogId(nLog);
    if (nLogId < 0)
    {
        return FALSE;
    }
    return Write((UINT)nLogId, strText);
}

BOOL CDailyLogManagerS::SetNotifyWindow(int nLog, HWND hWnd, UINT uMsg)
{
    int nLogId = GetLogId(nLog);
    DAILYLOG_SETTING tParamDailyLog;
    if (nLogId < 0 || !GetSetting((UINT)nLogId, &tParamDailyLog))
    {
        return FALSE;
    }
    tParamDailyLog.hWnd = hWnd;
    tParamDailyLog.uMsg = uMsg;
    return SetSetting((UINT)nLogId, &tParamDailyLog) ? TRUE : FALSE;
}

CString CDailyLogManagerS::GetAppFilePath(LPCSTR pszName)
{
    return ::GetAppFilePath(&m_folder, pszName);
}

CString CDailyLogManagerS::GetAppFolder(BOOL bAddSeparator)
{
    return ::GetAppFolder(&m_folder, bAddSeparator);
}

void CDailyLogManagerS::GetExeBaseFolder(char *pszFolder)
{
    ::GetExeBaseFolder(pszFolder);
}
