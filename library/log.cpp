#include "library/log.h"

#include "library/system.h"
#include "library/value.h"
#include "platform/files.h"
#include "platform/mbcs.h"
#include "platform/time.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

// Leaves one byte of the path buffer for the NUL.
#define LOG_MAX_PATH_BYTES (MAX_PATH - 1)
#define LOG_STAMP_SIZE 20

size_t FormatCut(char *pszBuffer, size_t nSize, LPCSTR pszFormat, va_list args)
{
    // vsnprintf returns the length the whole text would have had, which is how a cut is noticed.
    int nLength = vsnprintf(pszBuffer, nSize, pszFormat, args);
    if (nLength < 0)
    {
        pszBuffer[0] = '\0';
        return 0;
    }
    size_t nFull = static_cast<size_t>(nLength);
    if (nFull < nSize)
        return nFull;
    // The cut text ends in a lone lead byte when the cut split a character,
    // so walk the characters with the full length known.
    size_t nMax = nSize - 1;
    size_t nCut = 0;
    // With nSize 10 and five double-byte characters, nFull is 10 and nMax is 9: nCut steps through
    // 2, 4, 6 and 8, and the fifth character would reach 10, so the text ends at 8 bytes.
    while (nCut < nMax)
    {
        size_t nChar = Cp932CharLengthN(pszBuffer + nCut, nFull - nCut);
        if (nCut + nChar > nMax)
            break;
        nCut += nChar;
    }
    pszBuffer[nCut] = '\0';
    return nCut;
}

CLog::CLog()
    : m_bEnable(FALSE), m_bTimeStamp(TRUE), m_bNewLine(TRUE), m_nMaxSize(0), m_nOverMode(0), m_nLevel(0),
      m_nLevelMode(0), m_nShareFlag(0), m_bFileSeen(FALSE)
{
    m_szPath[0] = '\0';
    m_mem.Init(MEMKIND_HEAP, NULL, 0, NULL);
    m_mem.Alloc(LOG_FORMAT_BUFFER_SIZE);
    m_mem.Clear();
}

CLog::CLog(LPCSTR pszPath, BOOL bNew, int nUnused) : CLog()
{
    UNREFERENCED_PARAMETER(nUnused);
    // Must be set before Open, which touches the disk only for an enabled log.
    m_bEnable = TRUE;
    Open(pszPath, bNew);
}

CLog::~CLog()
{
    m_mem.Free();
}

void CLog::Setup(BOOL bTimeStamp, BOOL bNewLine, BOOL bEnable, ULONGLONG nMaxSizeMiB, int nOverMode, int nShareFlag)
{
    m_bTimeStamp = bTimeStamp;
    m_bNewLine = bNewLine;
    m_bEnable = bEnable;
    // Kept in bytes to compare with the file length: 10 MiB becomes 10485760.
    m_nMaxSize = nMaxSizeMiB * 1048576ull;
    m_nOverMode = nOverMode;
    m_nShareFlag = nShareFlag;
}

void CLog::SetEnable(BOOL bEnable)
{
    m_bEnable = bEnable;
}

void CLog::SetMaxSize(ULONGLONG nMaxSizeMiB, int nOverMode)
{
    m_nMaxSize = nMaxSizeMiB * 1048576ull;
    m_nOverMode = nOverMode;
}

int CLog::SetLevel(int nLevel, int nLevelMode)
{
    int nPrevious = m_nLevel;
    m_nLevel = nLevel;
    m_nLevelMode = nLevelMode;
    return nPrevious;
}

// In mode 0 a set level of 2 passes 2 and 3 but not 1. In mode 1 a set level of 5 passes 1, 4 and
// 6, which share a bit with it, but not 2.
BOOL CLog::IsLevel(int nLevel) const
{
    switch (m_nLevelMode)
    {
    case 0:
        return nLevel >= m_nLevel;
    case 1:
        return (nLevel & m_nLevel) != 0;
    default:
        return FALSE;
    }
}

char *CLog::GetBuffer(ULONGLONG *pnSize)
{
    if (pnSize == NULL)
        return NULL;
    *pnSize = m_mem.GetSize();
    return static_cast<char *>(m_mem.GetPtr());
}

BOOL CLog::Open(LPCSTR pszPath, BOOL bNew)
{
    if (pszPath == NULL)
        return FALSE;

    char szDrive[_MAX_DRIVE];
    char szDir[_MAX_DIR];
    if (_splitpath_s(pszPath, szDrive, sizeof(szDrive), szDir, sizeof(szDir), NULL, 0, NULL, 0) != 0)
    {
        // A cut folder would send the lines to some other folder: write none.
        m_szPath[0] = '\0';
        return FALSE;
    }
    CString strFolder = CString(szDrive) + szDir;

    // CheckSize passes m_szPath itself, and memcpy must not be given overlapping memory.
    if (pszPath != m_szPath)
    {
        size_t nLength = Cp932CutLength(pszPath, LOG_MAX_PATH_BYTES);
        memcpy(m_szPath, pszPath, nLength);
        m_szPath[nLength] = '\0';
    }
    // The path is already stored, so SetEnable can turn writing on later without another Open; the
    // folders are not created on that route.
    if (!m_bEnable)
        return FALSE;

    CreateDirectories(strFolder);

    FILE *tpFile = NULL;
    // Opening and closing once creates or empties the file now and tells the caller whether it can
    // be opened.
    LPCSTR pszMode = (bNew || IsNotExist(m_szPath)) ? "wt" : "at";
    if (fopen_s(&tpFile, m_szPath, pszMode) != 0 || tpFile == NULL)
        return FALSE;
    fclose(tpFile);
    return TRUE;
}

BOOL CLog::CanWrite() const
{
    return m_bEnable && m_szPath[0] != '\0';
}

void CLog::Write(const CString &strText)
{
    if (!CanWrite())
        return;
    // The size is checked before the text is written, so after a changeover the text lands in the
    // new file, behind the notice.
    CheckSize();
    WriteText(strText);
}

void CLog::Write(LPCSTR pszText)
{
    if (!CanWrite())
        return;
    CheckSize();
    if (pszText == NULL || pszText[0] == '\0')
        return;
    WriteText(pszText);
}

void CLog::Write()
{
    // The cast selects the overload that skips empty texts, so an empty buffer adds no bare stamp
    // line.
    Write(static_cast<LPCSTR>(m_mem.GetPtr()));
}

void CLog::Printf(LPCSTR pszFormat, ...)
{
    if (!CanWrite())
        return;
    CheckSize();
    if (m_mem.GetPtr() == NULL || pszFormat == NULL)
        return;
    va_list args;
    va_start(args, pszFormat);
    FormatCut(static_cast<char *>(m_mem.GetPtr()), m_mem.GetSize(), pszFormat, args);
    va_end(args);
    WriteText(static_cast<LPCSTR>(m_mem.GetPtr()));
}

void CLog::PrintfLevel(int nLevel, LPCSTR pszFormat, ...)
{
    // The level comes first, so a message that does not pass costs no formatting and leaves the
    // buffer as it was.
    if (!IsLevel(nLevel) || m_mem.GetPtr() == NULL || pszFormat == NULL)
        return;
    va_list args;
    va_start(args, pszFormat);
    FormatCut(static_cast<char *>(m_mem.GetPtr()), m_mem.GetSize(), pszFormat, args);
    va_end(args);
    Write();
}

void CLog::WriteLevel(int nLevel, const CString &strText)
{
    if (IsLevel(nLevel))
        Write(strText);
}

void CLog::WriteLevel(int nLevel)
{
    if (IsLevel(nLevel))
        Write();
}

namespace
{
// The text mode of the file, byte for byte: every "\n" is stored as "\r\n",
// nothing else changes.
void AppendTextMode(std::string &strOut, LPCSTR pszText)
{
    LPCSTR p = pszText;
    LPCSTR pEnd = p + strlen(p);
    while (p < pEnd)
    {
        LPCSTR pLineFeed = static_cast<LPCSTR>(memchr(p, '\n', static_cast<size_t>(pEnd - p)));
        if (pLineFeed == NULL)
        {
            strOut.append(p, static_cast<size_t>(pEnd - p));
            return;
        }
        strOut.append(p, static_cast<size_t>(pLineFeed - p));
        strOut.append("\r\n", 2);
        p = pLineFeed + 1;
    }
}
} // namespace

void CLog::WriteText(LPCSTR pszText)
{
    FILE *tpFile = OpenFile();
    if (tpFile == NULL)
        return;
    // The bytes that "%s %s%s" (or "%s%s") would store through the text-mode
    // stream, stored by one write: the stream's per-byte translation and
    // its 4 KiB pieces cost more than the write itself.
    m_strOut.clear();
    if (m_bTimeStamp)
    {
        char szStamp[LOG_STAMP_SIZE];
        FormatDateTimeString(szStamp, sizeof(szStamp), NULL, '/', ':', false);
        m_strOut.append(szStamp);
        m_strOut.append(1, ' ');
    }
    AppendTextMode(m_strOut, pszText);
    if (m_bNewLine)
        m_strOut.append("\r\n", 2);
    setvbuf(tpFile, NULL, _IONBF, 0);
    fwrite(m_strOut.data(), 1, m_strOut.size(), tpFile);
    fclose(tpFile);
    // A rare huge text must not keep its buffer for the log's life.
    if (m_strOut.capacity() > LOG_FORMAT_BUFFER_SIZE)
        std::string().swap(m_strOut);
}

void CLog::CheckSize()
{
    m_bFileSeen = FALSE;
    if (m_nMaxSize == 0)
        return;

    CFileFind find;
    if (!find.FindFile(m_szPath))
    {
        m_bFileSeen = Open(m_szPath, TRUE);
        return;
    }
    find.FindNextFile();
    ULONGLONG nLength = find.GetLength();
    find.Close();
    m_bFileSeen = TRUE;
    if (nLength < m_nMaxSize)
        return;

    // Emptying a full file whose move failed would lose its lines: keep
    // appending and try the move again at the next write.
    if (m_nOverMode == 1 && !MoveAside())
        return;

    // The notice is a write and checks the size again: a full file that
    // cannot be emptied must end the check here.
    m_bFileSeen = FALSE;
    if (!Open(m_szPath, TRUE))
        return;
    CString strNotice;
    strNotice.Format("ファイルサイズが許容量(%llu bytes)を超えたので削除しました。",
                     static_cast<unsigned long long>(m_nMaxSize));
    Write(strNotice);
    m_bFileSeen = TRUE;
}

BOOL CLog::MoveAside()
{
    char szDrive[_MAX_DRIVE];
    char szDir[_MAX_DIR];
    char szName[_MAX_FNAME];
    char szExt[_MAX_EXT];
    if (_splitpath_s(m_szPath, szDrive, sizeof(szDrive), szDir, sizeof(szDir), szName, sizeof(szName), szExt,
                     sizeof(szExt)) != 0)
        return FALSE;

    SYSTEMTIME st;
    GetLocalTime(&st);
    CString strStamp;
    strStamp.Format("%04u%02u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    // The moved file stays in its folder and keeps its extension: "a.log" becomes "a_", 14 digits
    // and ".log". Zero padding makes the names sort by time.
    CString csBackupName = CString(szDrive) + szDir + szName + "_" + strStamp + szExt;
    return CFile::Rename(m_szPath, csBackupName);
}

FILE *CLog::OpenFile()
{
    // Binary: WriteText stores the text mode's CR LF itself. A file the size
    // check has just seen (or made) is not looked for again; for a missing
    // one "w" and "a" create the same empty file.
    LPCSTR pszMode = (m_bFileSeen || !IsNotExist(m_szPath)) ? "ab" : "wb";
    if (m_nShareFlag == 0)
    {
        FILE *tpFile = NULL;
        if (fopen_s(&tpFile, m_szPath, pszMode) != 0)
            return NULL;
        return tpFile;
    }
    return _fsopen(m_szPath, pszMode, m_nShareFlag);
}

BOOL CLog::IsNotExist(LPCSTR pszPath)
{
    FILE *tpFile = NULL;
    // Opening for reading tests for the file without creating it.
    errno_t nError = fopen_s(&tpFile, pszPath, "rt");
    if (nError == 0 && tpFile != NULL)
    {
        fclose(tpFile);
        return FALSE;
    }
    // Only a missing file counts: on any other error the caller appends and
    // its own open fails in turn.
    return nError == ENOENT;
}
