// The application's eight daily logs, addressed by the LOG_* index.
// Logs exist only after LoadSettings found Log/LogSetting.ini; until then
// (and for good without that file) every write gives FALSE and is dropped.
// WriteLog and WriteLogString may be called on any thread: they only read
// m_nLogId, written once by LoadSettings on the GUI thread before any worker
// starts, and the manager's Write serialises on each log's own lock.
#pragma once

#include "engine/common.h"
#include "library/dailylogmanager.h"
#include "platform/strings.h"
#include "platform/types.h"

#define LOG_SYSTEM 0
#define LOG_ERROR 1
#define LOG_MINING 2
#define LOG_SETTING1 3
#define LOG_SETTING2 4
#define LOG_SETTING3 5
#define LOG_SETTING4 6
#define LOG_PRODUCTINFO 7
#define LOG_COUNT 8

class CDailyLogManagerS : public CDailyLogManager
{
public:
    static CDailyLogManagerS *GetInstance();

    virtual ~CDailyLogManagerS();

    // Reads the settings of the eight logs from the INI file, adds them and
    // starts the log thread. Does nothing when the file does not exist. A
    // log whose day-file path would not fit 259 bytes is not added.
    void LoadSettings(CString strIniPath);
    // Formats a text of at most 259 bytes (cut on a character boundary) and
    // queues it. FALSE when the log does not exist or its file queue is full.
    BOOL WriteLog(int nLog, LPCSTR pszFormat, ...) __attribute__((format(printf, 3, 4)));
    BOOL WriteLogString(int nLog, const CString &strText);
    // Makes the log post uMsg to hWnd for every new display line (and once
    // now). FALSE when the log does not exist.
    BOOL SetNotifyWindow(int nLog, HWND hWnd, UINT uMsg);
    // The manager's index of the log; -1 when it does not exist.
    int GetLogId(int nLog) const
    {
        return (nLog >= 0 && nLog < LOG_COUNT) ? m_nLogId[nLog] : -1;
    }

    // The path functions over the log set's own folder cache.
    CString GetAppFilePath(LPCSTR pszName);
    CString GetAppFolder(BOOL bAddSeparator);
    void GetExeBaseFolder(char *pszFolder);

protected:
    CDailyLogManagerS();

private:
    CDailyLogManagerS(const CDailyLogManagerS &) = delete;
    CDailyLogManagerS &operator=(const CDailyLogManagerS &) = delete;

    CString m_strIniPath;
    DAILYLOG_SETTING m_setting[LOG_COUNT];
    int m_nLogId[LOG_COUNT];
    APP_FOLDER_CACHE m_folder;
};
