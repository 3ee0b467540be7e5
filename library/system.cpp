#include "library/system.h"

#include "platform/debug.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/mbcs.h"
#include "platform/time.h"

#include <cstring>

namespace
{

const char c_chSep = '/';
const SIZE_T c_nPageNumberBytes = 8;

// The working-set sizes found at the first SetWorkingSetSize call.
SIZE_T s_nSavedMinimum = 0;
SIZE_T s_nSavedMaximum = 0;

void RemoveTrailingSeparators(CString &strFolder)
{
    while (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] == c_chSep)
        strFolder.Delete(strFolder.GetLength() - 1);
}

BOOL IsLinkEntry(CFileFind &find)
{
    return find.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT);
}

void DeleteFileEntry(LPCSTR pszPath)
{
    SetFileAttributesA(pszPath, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(pszPath);
}

// Calls fn(find) for each entry of the folder but "." and "..".
template <class F> void ForEachEntry(const CString &strFolder, F fn)
{
    CFileFind find;
    BOOL bWorking = find.FindFile(strFolder + "/*.*");
    while (bWorking)
    {
        bWorking = find.FindNextFile();
        if (!find.IsDots())
            fn(find);
    }
    find.Close();
}

// A link goes as the link, even to a folder: its target's contents belong to
// another folder.
void DeleteFoundEntry(CFileFind &find)
{
    CString strPath = find.GetFilePath();
    if (find.IsDirectory() && !IsLinkEntry(find))
        DeleteDirectory(strPath);
    else
        DeleteFileEntry(strPath);
}

BOOL IsPresent(LPCSTR pszPath)
{
    CFileFind find;
    BOOL bFound = find.FindFile(pszPath);
    find.Close();
    return bFound;
}

} // namespace

BOOL GetAppDirectory(char *pszPath, int nMode)
{
    if (nMode == 0)
    {
        char szModule[MAX_PATH];
        char szDrive[_MAX_DRIVE];
        char szDir[_MAX_DIR];
        pszPath[0] = '\0';
        // The module is looked up under the application's name; no such
        // module is ever loaded, so the name is always the executable's.
        DWORD dwLen = GetModuleFileNameA(NULL, szModule, sizeof(szModule));
        if (dwLen == 0 || dwLen >= sizeof(szModule))
            return FALSE;
        // The drive and folder buffers are 3 and 256 bytes; a longer part
        // is refused, never cut mid-name.
        if (_splitpath_s(szModule, szDrive, sizeof(szDrive), szDir, sizeof(szDir), NULL, 0, NULL, 0) != 0)
            return FALSE;
        strcpy(pszPath, szDrive);
        strcat(pszPath, szDir);
        return TRUE;
    }
    if (nMode == 1)
    {
        char szDir[MAX_PATH];
        DWORD dwLen = GetCurrentDirectoryA(sizeof(szDir), szDir);
        // 259 bytes leave no room for the separator.
        if (dwLen == 0 || dwLen >= sizeof(szDir) - 1)
        {
            pszPath[0] = '\0';
            return FALSE;
        }
        szDir[dwLen] = c_chSep;
        szDir[dwLen + 1] = '\0';
        strcpy(pszPath, szDir);
        return TRUE;
    }
    return FALSE;
}

BOOL CreateDirectories(LPCSTR pszPath)
{
    char szFull[MAX_PATH];
    if (pszPath == NULL || _fullpath(szFull, pszPath, sizeof(szFull)) == NULL)
        return FALSE;

    BOOL bResult = TRUE;
    int nSeps = 0;
    const char *p = szFull;
    for (;;)
    {
        // A level ends at each separator after the root's, and at the end of
        // a path without a trailing separator; a trailing separator names the
        // level just made again.
        BOOL bEnd = (*p == '\0');
        BOOL bLevel = bEnd ? (p > szFull && p[-1] != c_chSep) : (*p == c_chSep && nSeps++ > 0);
        if (bLevel)
        {
            CString strLevel(szFull, (int)(p - szFull));
            if (!IsPresent(strLevel) && !CreateDirectoryA(strLevel, NULL))
                bResult = FALSE;
        }
        if (bEnd)
            break;
        p = Cp932Next(p);
    }
    return bResult;
}

BOOL GetDiskSpace(LPCSTR pszPath, DISK_SPACE *pSpace, BOOL bPathAsGiven)
{
    if (pszPath == NULL || pSpace == NULL)
        return FALSE;

    // The layer answers for a path's nearest existing folder, which is what a
    // drive letter names; the path itself must exist when asked about.
    BOOL bResult = !bPathAsGiven || GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
    ULARGE_INTEGER uAvailable, uTotal, uFree;
    if (bResult)
        bResult = GetDiskFreeSpaceExA(pszPath, &uAvailable, &uTotal, &uFree);
    if (bResult)
    {
        pSpace->nTotal = uTotal.QuadPart;
        pSpace->nFree = uFree.QuadPart;
        pSpace->nAvailable = uAvailable.QuadPart;
    }
    else
    {
        pSpace->nTotal = 0;
        pSpace->nFree = 0;
        pSpace->nAvailable = 0;
    }
    return bResult;
}

BOOL DeleteOldFiles(LPCSTR pszFolder, int nDays)
{
    if (nDays <= 0)
        return FALSE;

    CTime tDeadLine = CTime::GetCurrentTime() - CTimeSpan(nDays, 0, 0, 0);
    CString strFolder = pszFolder;
    RemoveTrailingSeparators(strFolder);

    ForEachEntry(strFolder,
                 [&](CFileFind &find)
                 {
                     CTime tWrite;
                     if (!find.GetLastWriteTime(tWrite))
                         tWrite = CTime(0);
                     if (tWrite <= tDeadLine)
                         DeleteFoundEntry(find);
                 });
    return TRUE;
}

BOOL DeleteDirectory(LPCSTR pszFolder)
{
    CString strFolder = pszFolder;
    RemoveTrailingSeparators(strFolder);

    // A link named as the folder is removed as the link: its target's
    // contents belong to another folder.
    DWORD dwAttr = GetFileAttributesA(strFolder);
    if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_REPARSE_POINT))
        return DeleteFileA(strFolder);

    ForEachEntry(strFolder, DeleteFoundEntry);
    return RemoveDirectoryA(strFolder);
}

BOOL SetPrivilege(LPCSTR pszPrivilege, BOOL bEnable)
{
    LUID luid;
    if (!LookupPrivilegeValueA(NULL, pszPrivilege, &luid))
        return FALSE;
    HANDLE hToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken))
        return FALSE;

    TOKEN_PRIVILEGES tPrivileges;
    tPrivileges.PrivilegeCount = 1;
    tPrivileges.Privileges[0].Luid = luid;
    tPrivileges.Privileges[0].Attributes = bEnable ? SE_PRIVILEGE_ENABLED : 0;
    // The call succeeds for a privilege the process lacks and says so only
    // through the last error.
    AdjustTokenPrivileges(hToken, FALSE, &tPrivileges, sizeof(tPrivileges), NULL, NULL);
    BOOL bResult = (GetLastError() == ERROR_SUCCESS);
    CloseHandle(hToken);
    return bResult;
}

BOOL SetWorkingSetSize(SIZE_T nMinimum, SIZE_T nMaximum)
{
    if (s_nSavedMinimum == 0 && s_nSavedMaximum == 0)
        GetProcessWorkingSetSize(GetCurrentProcess(), &s_nSavedMinimum, &s_nSavedMaximum);
    if (nMinimum == 0 && nMaximum == 0)
        return SetProcessWorkingSetSize(GetCurrentProcess(), s_nSavedMinimum, s_nSavedMaximum);
    return SetProcessWorkingSetSize(GetCurrentProcess(), nMinimum, nMaximum);
}

BOOL ShutdownSystem(UINT uFlags)
{
    SetPrivilege("SeShutdownPrivilege", TRUE);
    BOOL bRequested = ExitWindowsEx(uFlags, 0);
    BOOL bDisabled = SetPrivilege("SeShutdownPrivilege", FALSE);
    return bRequested && bDisabled;
}

void TraceSysError()
{
    LPSTR pszText = NULL;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, NULL, GetLastError(),
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&pszText, 0, NULL);
    TRACE("SysErr(%s)\n", pszText != NULL ? pszText : "");
    if (pszText != NULL)
        LocalFree(pszText);
}

BOOL AllocPhysicalPages(PHYSICAL_PAGES *pPages)
{
    if (pPages == NULL || pPages->nSize == 0)
        return FALSE;
    pPages->nPages = 0;
    pPages->nArraySize = 0;
    pPages->pPageArray = NULL;
    pPages->pAddress = NULL;

    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    ULONG_PTR nNeeded = (pPages->nSize + tInfo.dwPageSize - 1) / tInfo.dwPageSize;
    SIZE_T nArraySize = nNeeded * c_nPageNumberBytes;
    ULONG_PTR *pArray = (ULONG_PTR *)HeapAlloc(GetProcessHeap(), 0, nArraySize);
    if (pArray == NULL)
        return FALSE;

    // The privilege stays enabled afterwards, also after a later failure.
    if (!SetPrivilege("SeLockMemoryPrivilege", TRUE))
    {
        HeapFree(GetProcessHeap(), 0, pArray);
        return FALSE;
    }
    ULONG_PTR nPages = nNeeded;
    if (!AllocateUserPhysicalPages(GetCurrentProcess(), &nPages, pArray))
    {
        HeapFree(GetProcessHeap(), 0, pArray);
        return FALSE;
    }
    if (nPages < nNeeded)
    {
        FreeUserPhysicalPages(GetCurrentProcess(), &nPages, pArray);
        HeapFree(GetProcessHeap(), 0, pArray);
        return FALSE;
    }
    void *pAddress = VirtualAlloc(NULL, pPages->nSize, MEM_RESERVE | MEM_PHYSICAL, PAGE_READWRITE);
    if (pAddress == NULL)
    {
        FreeUserPhysicalPages(GetCurrentProcess(), &nPages, pArray);
        HeapFree(GetProcessHeap(), 0, pArray);
        return FALSE;
    }
    if (!MapUserPhysicalPages(pAddress, nPages, pArray))
    {
        FreeUserPhysicalPages(GetCurrentProcess(), &nPages, pArray);
        VirtualFree(pAddress, 0, MEM_RELEASE);
        HeapFree(GetProcessHeap(), 0, pArray);
        return FALSE;
    }
    pPages->nArraySize = nArraySize;
    pPages->pPageArray = pArray;
    pPages->nPages = nPages;
    pPages->pAddress = pAddress;
    return TRUE;
}

BOOL FreePhysicalPages(PHYSICAL_PAGES *pPages)
{
    if (pPages == NULL || pPages->pAddress == NULL || pPages->nPages == 0)
        return FALSE;
    if (!MapUserPhysicalPages(pPages->pAddress, pPages->nPages, NULL))
        return FALSE;
    ULONG_PTR nPages = pPages->nPages;
    if (!FreeUserPhysicalPages(GetCurrentProcess(), &nPages, pPages->pPageArray))
        return FALSE;
    if (!VirtualFree(pPages->pAddress, 0, MEM_RELEASE))
        return FALSE;
    HeapFree(GetProcessHeap(), 0, pPages->pPageArray);
    pPages->nPages = 0;
    pPages->nArraySize = 0;
    pPages->pPageArray = NULL;
    pPages->pAddress = NULL;
    return TRUE;
}

BOOL GetCurrentDir(CString *pstrDir)
{
    if (pstrDir == NULL)
        return FALSE;
    char szDir[MAX_PATH];
    szDir[0] = '\0';
    GetCurrentDirectoryA(sizeof(szDir), szDir);
    *pstrDir = szDir;
    return TRUE;
}
