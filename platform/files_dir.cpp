/*
 * Provides Win32-style folder, attribute, free-space, module-path and message calls on top of
 * POSIX functions. A path coming in is converted by PathToDisk before the system call, and a
 * failure is turned into the thread's last error; paths going out pass through NameFromDisk.
 * Deleting a file and reading or setting attributes start from StatEntry, so they judge a link as
 * a link. The module path override is shared by all threads and guarded by s_mutexModule.
 */
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
std::mutex s_mutexModule;
bool s_bModuleOverride = false;
std::string s_strModuleOverride;

BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// ENOENT is mapped by the caller because its meaning depends on the call: mkdir reports it for a
// missing parent, unlink for a missing entry. Call this straight after the failure, while errno
// still belongs to it.
BOOL FailErrno(DWORD dwOnEnoent)
{
    return Fail(errno == ENOENT ? dwOnEnoent : ErrorFromErrno(errno));
}

// One write bit of the three is enough: mode 0464 counts as writable, 0444 as read-only. Whether
// this process may write plays no part.
bool IsWritable(const struct stat &st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Copies the text the way the Win32 "fill a buffer" functions do: cut to
// nSize - 1 with ERROR_INSUFFICIENT_BUFFER, result nSize.
DWORD CopyOut(const std::string &str, LPSTR pszOut, DWORD nSize)
{
    // With no room even for the NUL, nSize - 1 below would wrap round to a huge length.
    if (nSize == 0 || pszOut == nullptr)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The text "/a/b" needs 5 bytes with its NUL. With nSize 4 the caller gets "/a/" and the
    // result 4, a value a full copy can't return, since that is at most nSize - 1.
    if (str.size() + 1 > nSize)
    {
        memcpy(pszOut, str.data(), nSize - 1);
        pszOut[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(pszOut, str.c_str(), str.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return (DWORD)str.size();
}

// The disk path and the status of the entry itself, never of a link's target;
// FALSE with the error set when either fails.
BOOL StatEntry(LPCSTR pszPath, std::string &strDisk, struct stat &st)
{
    if (!PathToDisk(pszPath, strDisk))
        return FALSE;
    if (lstat(strDisk.c_str(), &st) != 0)
        return FailErrno(ERROR_FILE_NOT_FOUND);
    return TRUE;
}
} // namespace

BOOL CreateDirectoryA(LPCSTR pszPath, LPSECURITY_ATTRIBUTES pSecurity)
{
    (void)pSecurity;
    std::string strDisk;
    if (!PathToDisk(pszPath, strDisk))
        return FALSE;
    if (mkdir(strDisk.c_str(), 0777) != 0)
        return FailErrno(ERROR_PATH_NOT_FOUND);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pszPath)
{
    std::string strDisk;
    if (!PathToDisk(pszPath, strDisk))
        return FALSE;
    if (rmdir(strDisk.c_str()) == 0)
        return TRUE;
    // The shared table would turn ENOTDIR into ERROR_PATH_NOT_FOUND and EEXIST into
    // ERROR_ALREADY_EXISTS, so both are caught first. A non-empty folder may be reported as EEXIST
    // or ENOTEMPTY; the table handles the latter.
    if (errno == ENOTDIR)
        return Fail(ERROR_DIRECTORY);
    if (errno == EEXIST)
        return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(ERROR_FILE_NOT_FOUND);
}

BOOL DeleteFileA(LPCSTR pszPath)
{
    std::string strDisk;
    struct stat st;
    if (!StatEntry(pszPath, strDisk, st))
        return FALSE;
    // Permission bits stop nothing for root; the read-only rule is Windows'.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !IsWritable(st)))
        return Fail(ERROR_ACCESS_DENIED);
    // Links, pipes, sockets and devices get here whatever their write bits.
    if (unlink(strDisk.c_str()) != 0)
        return FailErrno(ERROR_FILE_NOT_FOUND);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR pszPath)
{
    std::string strDisk;
    struct stat st;
    if (!StatEntry(pszPath, strDisk, st))
        return INVALID_FILE_ATTRIBUTES;
    if (S_ISLNK(st.st_mode))
    {
        // This second look follows the link. A link to a folder gets both flags, while a dangling
        // one fails here and keeps only the reparse flag.
        struct stat stTarget;
        DWORD dw = FILE_ATTRIBUTE_REPARSE_POINT;
        if (stat(strDisk.c_str(), &stTarget) == 0 && S_ISDIR(stTarget.st_mode))
            dw |= FILE_ATTRIBUTE_DIRECTORY;
        return dw;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISREG(st.st_mode))
        return FILE_ATTRIBUTE_DEVICE;
    return IsWritable(st) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL SetFileAttributesA(LPCSTR pszPath, DWORD dwAttributes)
{
    std::string strDisk;
    struct stat st;
    if (!StatEntry(pszPath, strDisk, st))
        return FALSE;
    // A link's own attributes are set, never its target's: a purge that
    // clears read-only before deleting must not touch a file elsewhere.
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
        return TRUE;
    // The mask keeps the setuid, setgid and sticky bits along with the permissions. Setting
    // read-only turns 0666 into 0444, and clearing it gives 0644: write permission for group and
    // others does not come back.
    mode_t mode = st.st_mode & 07777;
    if (dwAttributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!IsWritable(st))
        mode |= S_IWUSR;
    // An unchanged mode skips chmod, so asking for the state a file already has succeeds even
    // where the process may not change it.
    if (mode != (st.st_mode & 07777) && chmod(strDisk.c_str(), mode) != 0)
        return FailErrno(ERROR_FILE_NOT_FOUND);
    return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR pszPath, PULARGE_INTEGER pFreeBytesAvailableToCaller, PULARGE_INTEGER pTotalBytes,
                         PULARGE_INTEGER pTotalFreeBytes)
{
    std::string strDisk = ".";
    if (pszPath != nullptr && *pszPath != '\0' && !PathToDisk(pszPath, strDisk))
        return FALSE;
    struct statvfs sv;
    // Walk up to the nearest folder that exists: its file system is the
    // path's "drive".
    while (statvfs(strDisk.c_str(), &sv) != 0)
    {
        // Only a missing or non-folder component is a reason to walk up; other errors end the
        // search.
        if (errno != ENOENT && errno != ENOTDIR)
            return FailErrno(ERROR_PATH_NOT_FOUND);
        // If only "/data" exists, "/data/new/sub/" becomes "/data/new" and then "/data". A
        // relative name with no slash left falls back to ".", and a name directly under the root
        // to "/".
        while (strDisk.size() > 1 && strDisk.back() == '/')
            strDisk.pop_back();
        size_t nSlash = strDisk.rfind('/');
        if (nSlash == std::string::npos)
            strDisk = ".";
        else
            strDisk.resize(nSlash == 0 ? 1 : nSlash);
    }
    // The block counts below are in units of f_frsize; f_bsize stands in when that is 0. f_bavail
    // leaves out blocks reserved for privileged users, so the caller's figure can be lower than
    // the total free space.
    ULONGLONG ullUnit = sv.f_frsize != 0 ? sv.f_frsize : sv.f_bsize;
    if (pFreeBytesAvailableToCaller != nullptr)
        pFreeBytesAvailableToCaller->QuadPart = ullUnit * sv.f_bavail;
    if (pTotalBytes != nullptr)
        pTotalBytes->QuadPart = ullUnit * sv.f_blocks;
    if (pTotalFreeBytes != nullptr)
        pTotalFreeBytes->QuadPart = ullUnit * sv.f_bfree;
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR pszModuleName)
{
    if (pszModuleName != nullptr)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    static char s_byExecutable;
    return &s_byExecutable;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR pszFileName, DWORD nSize)
{
    (void)hModule;
    std::string strPath;
    {
        // The lock covers only the copy. An empty strPath then means no override, which holds
        // because the setter never turns the flag on for an empty path.
        std::lock_guard<std::mutex> lock(s_mutexModule);
        if (s_bModuleOverride)
            strPath = s_strModuleOverride;
    }
    if (strPath.empty())
    {
        char szDisk[PATH_MAX];
        // readlink writes no NUL, so one byte is held back for it.
        ssize_t n = readlink("/proc/self/exe", szDisk, sizeof(szDisk) - 1);
        if (n < 0)
        {
            FailErrno(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        szDisk[n] = '\0';
        CString str;
        if (!NameFromDisk(szDisk, str))
        {
            SetLastError(ERROR_INVALID_NAME);
            return 0;
        }
        strPath = str.GetString();
    }
    return CopyOut(strPath, pszFileName, nSize);
}

void SetModuleFileNameOverrideForTest(LPCSTR pszPath)
{
    std::lock_guard<std::mutex> lock(s_mutexModule);
    s_bModuleOverride = pszPath != nullptr && *pszPath != '\0';
    // The flag is computed first because a std::string can't be assigned from a null pointer.
    s_strModuleOverride = s_bModuleOverride ? pszPath : "";
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR pszBuffer)
{
    // Given a null buffer and size 0, glibc allocates one of the right size, which must be
    // released with free whether or not the conversion succeeds.
    char *pszCwd = getcwd(nullptr, 0);
    if (pszCwd == nullptr)
    {
        FailErrno(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    CString str;
    BOOL bOk = NameFromDisk(pszCwd, str);
    free(pszCwd);
    if (!bOk)
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // Too small a buffer leaves the last error alone. For "/tmp" the result is 5 with a 4-byte
    // buffer and 4 once the text is copied.
    if ((DWORD)str.GetLength() + 1 > nBufferLength || pszBuffer == nullptr)
        return (DWORD)str.GetLength() + 1;
    memcpy(pszBuffer, str.GetString(), str.GetLength() + 1);
    return (DWORD)str.GetLength();
}

BOOL SetCurrentDirectoryA(LPCSTR pszPath)
{
    std::string strDisk;
    if (!PathToDisk(pszPath, strDisk))
        return FALSE;
    if (chdir(strDisk.c_str()) != 0)
        return FailErrno(ERROR_FILE_NOT_FOUND);
    return TRUE;
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID pSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR pszBuffer,
                     DWORD nSize, va_list *pArguments)
{
    (void)pSource;
    (void)dwLanguageId;
    (void)pArguments;
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || pszBuffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string strText;
    int nErrno = ErrnoFromError(dwMessageId);
    // Success is tested before nErrno, which is 0 for it as well as for codes outside the table;
    // 1400, for example, becomes "Error 1400.".
    if (dwMessageId == ERROR_SUCCESS)
        strText = "The operation completed successfully.";
    else if (nErrno != 0)
    {
        char szErr[256];
        // The GNU strerror_r returns its text, maybe not in szErr.
        strText = strerror_r(nErrno, szErr, sizeof(szErr));
    }
    else
        strText = "Error " + std::to_string(dwMessageId) + ".";
    strText += "\r\n";
    // In this mode nSize is ignored and the caller owns the new buffer.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        char *pszNew = (char *)malloc(strText.size() + 1);
        if (pszNew == nullptr)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        memcpy(pszNew, strText.c_str(), strText.size() + 1);
        *(char **)pszBuffer = pszNew;
        return (DWORD)strText.size();
    }
    // Unlike CopyOut, this never cuts the text: a buffer without room for all of it and the NUL is
    // left untouched.
    if (strText.size() + 1 > nSize)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(pszBuffer, strText.c_str(), strText.size() + 1);
    return (DWORD)strText.size();
}

// Pairs with the malloc in FormatMessageA, so pass only memory from malloc, or null, which free
// ignores.
HLOCAL LocalFree(HLOCAL hMem)
{
    free(hMem);
    return nullptr;
}
