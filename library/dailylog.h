// One named log with one file per day, and the recent lines a window shows.
//
// Write (any thread) stamps a text with the local time to the millisecond
// and queues the line twice: for the file (at most m_nMaxLines lines) and
// for display (at most 200), posting uMsg to hWnd for each line queued for
// display. Flush (the log thread) appends every queued line to the day's
// file in one write, creating a new day's file only while enough disk space
// is free. DeleteOldLog (the log thread) deletes every file of the log's
// folder tree at least nDaysOfDeadLine days old, and every empty sub-folder.
//
// The day's file: szDir, '/', szName, "_YYYY_MM_DD.log". A setting whose
// day-file name would exceed 259 bytes writes no file; its lines are shown.
//
// The file queue is one block: each line and its "\n", the text a flush
// hands to the text log, with m_nFileLines counting the lines. A flush swaps
// the block for its own emptied one, so in the steady state queuing a line
// allocates nothing.
//
// Locks: m_cs guards m_strLine, both line queues, m_nMaxLines and the
// setting's window and message. Writers hold it only to stamp and queue;
// Flush holds it only while taking the file queue, so no writer waits for
// the disk. m_csFile keeps Init, Flush and DeleteOldLog apart (they work on
// the setting, the file name, the day last seen and the text log); it is
// always taken before m_cs.
#pragma once

#include "library/log.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/types.h"

#include <string>

#define DAILYLOG_DISP_LINES 200
#define DAILYLOG_FILE_LINES 200
// The buffer of a formatted text: at most 259 bytes and the NUL.
#define DAILYLOG_TEXT_SIZE 260

struct DAILYLOG_SETTING
{
    BOOL bEnable;          // the file is written; lines are shown either way
    char szDir[MAX_PATH];  // the log's folder, without a trailing separator
    char szName[MAX_PATH]; // the first part of the file names
    int nRestSize;         // GiB that must be free before a new day's file; below 0 counts as 0
    int nDaysOfDeadLine;   // retention in days; 0 or less purges nothing
    HWND hWnd;             // told of display lines; NULL while none
    UINT uMsg;             // wParam the log's index, lParam 0
};

class CDailyLog
{
public:
    CDailyLog();
    // Flushes the queued lines one last time, under the rules of Flush.
    virtual ~CDailyLog();

    // Takes the setting, reconfigures the text log, opens (creates when
    // missing, without the space test) today's file and posts one
    // notification. May be called while the log thread runs. FALSE only
    // for a NULL setting.
    BOOL Init(const DAILYLOG_SETTING *pSetting);
    void SetIndex(int nIndex);
    BOOL SetMaxLines(int nMaxLines);
    DAILYLOG_SETTING GetSetting();

    // FALSE when the file queue was full: the line will not reach the file
    // (it is still shown when the display queue has room).
    BOOL Write(const CString &strText);
    // At most 259 bytes are formatted, cut at a character boundary.
    BOOL Printf(LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    BOOL VPrintf(LPCSTR pszFormat, va_list args) __attribute__((format(printf, 2, 0)));
    // The oldest display line; empty when none waits.
    CString GetDispLine();

    void Flush();
    // FALSE when nothing was to be purged (blank folder, retention 0 or less).
    BOOL DeleteOldLog();

protected:
    CString MakeFileName();
    // Writes the stamp of the local time with its five blanks and a NUL into
    // 64 bytes; returns its length.
    int MakeTimeStamp(char *pszStamp);
    BOOL DeleteOldFiles(LPCSTR pszFolder, int nDays);

private:
    CString MakeFileName(const SYSTEMTIME &st) const;
    BOOL IsFileNameUsable() const;
    BOOL HasSpaceForNewFile();
    void TakeFileLines();

    DAILYLOG_SETTING m_tSetting;
    CLog m_log;
    CString m_strFileName;
    CString m_strLine;
    CFileFind m_find;
    CCriticalSection m_cs;
    CCriticalSection m_csFile;
    int m_nIndex;
    std::string m_listFile; // the file queue: each line and its "\n"
    int m_nFileLines;
    CStringList m_listDisp;
    int m_nMaxLines;
    std::string m_strPrint; // the lines of the flush under way (m_csFile)
};
