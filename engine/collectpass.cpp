#include "engine/collectpass.h"

#include "library/system.h"
#include "platform/mbcs.h"

#include <cstring>

namespace
{

// Pause after a match, before the file is read: the equipment may still be
// closing it.
const DWORD MATCH_PAUSE = 100;

} // namespace

CCriticalSection *CollectArchiveLock()
{
    static CCriticalSection s_lock;
    return &s_lock;
}

CCollectHold::CCollectHold() : m_bQueueFull(FALSE), m_pfnBeforeParse(NULL)
{
}

LPCSTR CCollectHold::FoundPath(const CString &strParsed) const
{
    return m_strFoundPath.IsEmpty() ? (LPCSTR)strParsed : (LPCSTR)m_strFoundPath;
}

BOOL CCollectHold::IsMoveFailed(const CString &strFilePath) const
{
    return m_setMoveFailed.count(std::string((LPCSTR)strFilePath)) != 0;
}

void CCollectHold::SetMoveFailed(const CString &strFilePath, BOOL bFailed)
{
    if (bFailed)
    {
        m_setMoveFailed.insert(std::string((LPCSTR)strFilePath));
    }
    else
    {
        m_setMoveFailed.erase(std::string((LPCSTR)strFilePath));
    }
}

void CCollectHold::ForgetMissingFiles()
{
    for (auto it = m_setMoveFailed.begin(); it != m_setMoveFailed.end();)
    {
        if (GetFileAttributesA(it->c_str()) == INVALID_FILE_ATTRIBUTES)
        {
            it = m_setMoveFailed.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

BOOL CollectIsDataFileName(LPCSTR pszName, LPCSTR pszKeyword)
{
    size_t nName = strlen(pszName);
    // Byte-wise and case-sensitive: "x.CSV" does not qualify.
    if (nName < 3 || memcmp(pszName + nName - 3, "csv", 3) != 0)
    {
        return FALSE;
    }
    return _mbsstr((const unsigned char *)pszName, (const unsigned char *)pszKeyword) != NULL;
}

BOOL CollectFindDataFile(const CString &strFolder, LPCSTR pszKeyword, CString &strFilePath)
{
    if (strFolder.IsEmpty())
    {
        return FALSE;
    }
    // The pattern is built on the stack where it fits, as a configured
    // folder always does: a pass over empty folders allocates nothing here.
    char szPattern[MAX_PATH + 2];
    CString strLongPattern;
    LPCSTR pszPattern = szPattern;
    size_t nFolder = (size_t)strFolder.GetLength();
    if (nFolder + sizeof("/*") <= sizeof(szPattern))
    {
        memcpy(szPattern, (LPCSTR)strFolder, nFolder);
        memcpy(szPattern + nFolder, "/*", sizeof("/*"));
    }
    else
    {
        strLongPattern = strFolder;
        strLongPattern += "/*";
        pszPattern = strLongPattern;
    }
    CFileFind finder;
    BOOL bWorking = finder.FindFile(pszPattern);
    while (bWorking)
    {
        bWorking = finder.FindNextFile();
        if (finder.IsDots())
        {
            continue;
        }
        // A link inside the tree could loop the search or reach any file on
        // the machine; only the configured folder itself may be one. A pipe
        // or device would block the read for ever.
        if (finder.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        {
            continue;
        }
        if (finder.IsDirectory())
        {
            if (CollectFindDataFile(finder.GetFilePath(), pszKeyword, strFilePath))
            {
                return TRUE;
            }
            // Only files are data files: a folder that merely carries a data
            // file's name is not taken (its parse would fail and it would be
            // moved into the archive whole).
            continue;
        }
        if (!CollectIsDataFileName(finder.GetFileName(), pszKeyword))
        {
            continue;
        }
        Sleep(MATCH_PAUSE);
        strFilePath = finder.GetFilePath();
        return TRUE;
    }
    return FALSE;
}

void CollectAppendUpFolders(int nLevel, CString strFolder, CString &strMovePath)
{
    int nSep = strFolder.ReverseFind('/');
    // Above the outermost name there is only the root: the recursion stops
    // there instead of taking an empty name.
    if (nLevel > 0 && nSep > 0)
    {
        CollectAppendUpFolders(nLevel - 1, strFolder.Left(nSep), strMovePath);
    }
    strMovePath += "/";
    strMovePath += strFolder.Mid(nSep + 1);
    CreateDirectoryA(strMovePath, NULL);
}

void CollectCreateArchiveRoot(const CString &strMovePath)
{
    CreateDirectories(strMovePath);
}

void CollectMakeFolderName(CString &strName)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    strName.Format("%04u%02u%02u%02u%02u", (UINT)st.wYear, (UINT)st.wMonth, (UINT)st.wDay, (UINT)st.wHour,
                   (UINT)st.wMinute);
}

CString CollectFileNameOf(const CString &strPath)
{
    return strPath.Mid(strPath.ReverseFind('/') + 1);
}

CString CollectFolderOf(const CString &strPath)
{
    int nSep = strPath.ReverseFind('/');
    return nSep < 0 ? CString() : strPath.Left(nSep);
}

int CollectWaitStop(HANDLE hStopEvent, DWORD dwTimeout)
{
    DWORD dwResult = WaitForSingleObject(hStopEvent, dwTimeout);
    if (dwResult == WAIT_OBJECT_0)
    {
        return 1;
    }
    return dwResult == WAIT_TIMEOUT ? 0 : -1;
}

const CCsv *CollectReadLastLine(const CString &strFilePath, CCsvFile &csvFile)
{
    csvFile.SetFileName(strFilePath);
    if (!csvFile.Read())
    {
        return NULL;
    }
    return &csvFile.GetAt(csvFile.GetCount() - 1);
}
