// Owns a set of daily logs, addresses them by index and runs the log thread
// that writes their queued lines to their files and purges their folders.
// Other threads only queue lines (Write, Printf) or fetch display lines
// (GetDispLine); all file work happens on the log thread.
//
// Every log is added before StartLog and deleted only by the destructor,
// after the thread has stopped: the by-index operations and Run therefore
// take no manager lock. An index is bad when it is not below the number of
// logs (compared unsigned, so a negative index is bad too).
#pragma once

#include "library/dailylog.h"
#include "library/thread.h"
#include "platform/strings.h"
#include "platform/sync.h"
#include "platform/types.h"

#define DAILYLOG_PASS_MS 100

class CDailyLogManager : public CThread
{
public:
    CDailyLogManager();
    // Stops the thread, then deletes every log (each writes its queued lines).
    virtual ~CDailyLogManager();

    // Creates, indexes and initialises a log; its index, or -1 for NULL.
    int Add(const DAILYLOG_SETTING *pSetting);
    // Stores the periods and starts the log thread; always 0.
    int StartLog(int nFlushPeriod, int nPurgePeriod);
    BOOL SetSetting(UINT nIndex, const DAILYLOG_SETTING *pSetting);
    BOOL GetSetting(UINT nIndex, DAILYLOG_SETTING *pSetting);
    BOOL SetMaxLines(UINT nIndex, int nMaxLines);
    // TRUE when the line was queued for the file.
    BOOL Write(UINT nIndex, const CString &strText);
    // At most 259 bytes are formatted, cut at a character boundary.
    BOOL Printf(int nIndex, LPCSTR pszFormat, ...) __attribute__((format(printf, 3, 4)));
    CString GetDispLine(UINT nIndex);

    // One pass of the log thread: sleeps 100 ms, then flushes every log once
    // more than the flush period has been counted and purges every log once
    // more than the purge period has. Counts only the sleeping time.
    virtual int Run() override;

private:
    CDailyLog *GetLog(UINT nIndex);

    int m_nFlushPeriod;
    int m_nPurgePeriod;
    int m_nFlushCount;
    int m_nPurgeCount;
    CCriticalSection m_cs;
    CArray<CDailyLog *, CDailyLog *> m_arrLog;
};
