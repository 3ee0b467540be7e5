#include "library/dailylog.h"

#include "library/system.h"
#include "platform/message.h"
#include "platform/time.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#define DAILYLOG_MAX_FILE_NAME (MAX_PATH - 1)
#define DAILYLOG_LIMIT_MIB 10
#define BYTES_PER_GIB 1073741824ull
#define SECONDS_PER_DAY 86400
#define DAILYLOG_STAMP_SIZE 64
// A block that grew for a burst of long lines is not kept for good.
#define DAILYLOG_KEPT_BLOCK 1048576

namespace
{
void ReleaseIfLarge(std::string &str)
{
    if (str.capacity() > DAILYLOG_KEPT_BLOCK)
        std::string().swap(str);
}
} // namespace

CDailyLog::CDailyLog() : m_nIndex(0), m_nFileLines(0), m_nMaxLines(DAILYLOG_FILE_LINES)
{
    memset(&m_tSetting, 0, sizeof(m_tSetting));
}

CDailyLog::~CDailyLog()
{
    Flush();
}

BOOL CDailyLog::Init(const DAILYLOG_SETTING *pSetting)
{
    if (pSetting == NULL)
        return FALSE;
    CSingleLock lockFile(&m_csFile, TRUE);
    {
        CSingleLock lock(&m_cs, TRUE);
        m_tSetting = *pSetting;
    }
    SYSTEMTIME st;
    GetLocalTime(&st);
    m_strFileName = MakeFileName(st);
    BOOL bUsable = IsFileNameUsable();
    // A name that does not fit would be cut into some other file's name:
    // such a log writes no file at all.
    m_log.Setup(FALSE, FALSE, m_tSetting.bEnable && bUsable, DAILYLOG_LIMIT_MIB, 1, 0);
    if (bUsable)
    {
        char szFileName[MAX_PATH];
        memcpy(szFileName, (LPCSTR)m_strFileName, m_strFileName.GetLength() + 1);
        m_log.Open(szFileName, FALSE);
    }

    CSingleLock lock(&m_cs, TRUE);
    PostMessage(m_tSetting.hWnd, m_tSetting.uMsg, m_nIndex, 0);
    return TRUE;
}

void CDailyLog::SetIndex(int nIndex)
{
    CSingleLock lock(&m_cs, TRUE);
    m_nIndex = nIndex;
}

// Lines already queued stay when the limit drops below their number; Write refuses new ones until
// a Flush makes room. 0 refuses every line for the file.
BOOL CDailyLog::SetMaxLines(int nMaxLines)
{
    CSingleLock lock(&m_cs, TRUE);
    m_nMaxLines = nMaxLines;
    return TRUE;
}

DAILYLOG_SETTING CDailyLog::GetSetting()
{
    CSingleLock lock(&m_cs, TRUE);
    return m_tSetting;
}

BOOL CDailyLog::Write(const CString &strText)
{
    CSingleLock lock(&m_cs, TRUE);
    char szStamp[DAILYLOG_STAMP_SIZE];
    int nStamp = MakeTimeStamp(szStamp);
    int nText = strText.GetLength();
    // Built in place, so the line's buffer is reused from write to write.
    char *pszLine = m_strLine.GetBufferSetLength(nStamp + nText);
    memcpy(pszLine, szStamp, nStamp);
    memcpy(pszLine + nStamp, strText.GetString(), nText);

    BOOL bQueued = FALSE;
    if (m_nFileLines < m_nMaxLines)
    {
        m_listFile.append(pszLine, static_cast<size_t>(nStamp + nText));
        m_listFile.append(1, '\n');
        m_nFileLines++;
        bQueued = TRUE;
    }
    if (m_listDisp.GetCount() < DAILYLOG_DISP_LINES)
    {
        m_listDisp.AddTail(m_strLine);
        // Posting only queues, so holding m_cs here cannot block the window
        // thread that takes m_cs in GetDispLine.
        PostMessage(m_tSetting.hWnd, m_tSetting.uMsg, m_nIndex, 0);
    }
    return bQueued;
}

BOOL CDailyLog::Printf(LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    BOOL bResult = VPrintf(pszFormat, args);
    va_end(args);
    return bResult;
}

BOOL CDailyLog::VPrintf(LPCSTR pszFormat, va_list args)
{
    if (pszFormat == NULL)
        return FALSE;
    char szText[DAILYLOG_TEXT_SIZE];
    FormatCut(szText, sizeof(szText), pszFormat, args);
    return Write(CString(szText));
}

CString CDailyLog::GetDispLine()
{
    CSingleLock lock(&m_cs, TRUE);
    if (m_listDisp.IsEmpty())
        return CString();
    return m_listDisp.RemoveHead();
}

void CDailyLog::Flush()
{
    CSingleLock lockFile(&m_csFile, TRUE);
    SYSTEMTIME st;
    GetLocalTime(&st);
    m_strFileName = MakeFileName(st);
    BOOL bExists = m_find.FindFile(m_strFileName);
    m_find.Close();
    if (!bExists)
    {
        if (!HasSpaceForNewFile())
            return;
        if (IsFileNameUsable())
        {
            char szFileName[MAX_PATH];
            memcpy(szFileName, (LPCSTR)m_strFileName, m_strFileName.GetLength() + 1);
            m_log.Open(szFileName, TRUE);
        }
    }

    TakeFileLines();
    if (!m_strPrint.empty())
        m_log.Write(m_strPrint.c_str());
    m_strPrint.clear();
    ReleaseIfLarge(m_strPrint);
}

void CDailyLog::TakeFileLines()
{
    m_strPrint.clear();
    CSingleLock lock(&m_cs, TRUE);
    m_strPrint.swap(m_listFile);
    m_nFileLines = 0;
}

// The size is widened before multiplying, as 5 GiB, 5368709120 bytes, already exceeds 32 bits.
BOOL CDailyLog::HasSpaceForNewFile()
{
    // A negative size would widen to a huge unsigned need and block every
    // new day's file: it counts as 0.
    ULONGLONG nNeeded = m_tSetting.nRestSize > 0 ? static_cast<ULONGLONG>(m_tSetting.nRestSize) * BYTES_PER_GIB : 0;
    DISK_SPACE tSpace;
    // A failed query counts as a full disk and blocks the new file, unless the needed size is 0 as
    // well.
    if (!GetDiskSpace(m_tSetting.szDir, &tSpace, FALSE))
        tSpace.nAvailable = 0;
    return tSpace.nAvailable >= nNeeded;
}

// The slash, date and extension take 16 bytes, so folder and name may have 243 together. With a
// four-digit year the length is the same every day, so the result Init passed to Setup stays
// right.
BOOL CDailyLog::IsFileNameUsable() const
{
    return m_strFileName.GetLength() <= DAILYLOG_MAX_FILE_NAME;
}

BOOL CDailyLog::DeleteOldLog()
{
    CSingleLock lockFile(&m_csFile, TRUE);
    LPCSTR pszDir = m_tSetting.szDir;
    if (pszDir[strspn(pszDir, " ")] == '\0')
        return FALSE;
    return DeleteOldFiles(pszDir, m_tSetting.nDaysOfDeadLine);
}

CString CDailyLog::MakeFileName()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return MakeFileName(st);
}

CString CDailyLog::MakeFileName(const SYSTEMTIME &st) const
{
    CString strName;
    strName.Format("%s/%s_%04d_%02d_%02d.log", m_tSetting.szDir, m_tSetting.szName, st.wYear, st.wMonth, st.wDay);
    return strName;
}

namespace
{
// Fills from the right and adds no NUL: 7 in width 3 gives "007". Higher digits are lost, 1234
// giving "234", so MakeTimeStamp tests the ranges first.
char *PutDigits(char *p, unsigned nValue, int nWidth)
{
    for (int i = nWidth - 1; i >= 0; i--)
    {
        p[i] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    }
    return p + nWidth;
}
} // namespace

int CDailyLog::MakeTimeStamp(char *pszStamp)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    // Every writer pays for the stamp, so it is laid out by hand; the bytes
    // are those of "%04d/%02d/%02d %02d:%02d:%02d.%03d     ". A field wider
    // than its digits (a clock past 9999) takes the printf path.
    if (st.wYear > 9999 || st.wMonth > 99 || st.wDay > 99 || st.wHour > 99 || st.wMinute > 99 || st.wSecond > 99 ||
        st.wMilliseconds > 999)
        return snprintf(pszStamp, DAILYLOG_STAMP_SIZE, "%04d/%02d/%02d %02d:%02d:%02d.%03d     ", st.wYear, st.wMonth,
                        st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    char *p = PutDigits(pszStamp, st.wYear, 4);
    *p++ = '/';
    p = PutDigits(p, st.wMonth, 2);
    *p++ = '/';
    p = PutDigits(p, st.wDay, 2);
    *p++ = ' ';
    p = PutDigits(p, st.wHour, 2);
    *p++ = ':';
    p = PutDigits(p, st.wMinute, 2);
    *p++ = ':';
    p = PutDigits(p, st.wSecond, 2);
    *p++ = '.';
    p = PutDigits(p, st.wMilliseconds, 3);
    // Copies five blanks and the NUL; the length returned is 23 + 5 = 28, without the NUL.
    memcpy(p, "     ", 6);
    return static_cast<int>(p + 5 - pszStamp);
}

BOOL CDailyLog::DeleteOldFiles(LPCSTR pszFolder, int nDays)
{
    if (nDays <= 0)
        return FALSE;
    // Widened first: 30000 days are 2592000000 seconds, more than a 32-bit int holds.
    CTime DeadLine = CTime::GetCurrentTime() - CTimeSpan(static_cast<time_t>(nDays) * SECONDS_PER_DAY);

    CFileFind find;
    BOOL bFound = find.FindFile(CString(pszFolder) + "/*.*");
    while (bFound)
    {
        // FindNextFile loads the entry to look at and returns FALSE when it is the last, which
        // still has to be handled; bFound is therefore tested only after the body.
        bFound = find.FindNextFile();
        if (find.IsDots())
            continue;
        CString strDeleteFile = find.GetFilePath();
        CTime TimeStamp;
        find.GetLastWriteTime(TimeStamp);
        // Comes before IsDirectory because a link to a folder carries the directory attribute too.
        if (find.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT))
        {
            // A link is aged and removed as itself; following it would purge
            // (or change the attributes of) another folder's files.
            if (TimeStamp <= DeadLine)
                DeleteFileA(strDeleteFile);
        }
        else if (find.IsDirectory())
        {
            DeleteOldFiles(strDeleteFile, nDays);
            // Fails on a folder that still holds something, so only empty ones go, whatever their
            // age.
            RemoveDirectoryA(strDeleteFile);
        }
        else if (TimeStamp <= DeadLine)
        {
            // DeleteFileA refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesA(strDeleteFile, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(strDeleteFile);
        }
    }
    find.Close();
    return TRUE;
}
