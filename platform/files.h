// Folders and files: creation, removal, move, attributes, free space, the
// module file name, the current directory, the file finder, and the runtime's
// stream opens with the Windows text mode.
//
// Every path is CP932 here and UTF-8 on disk: each function converts a path
// on the way in and each listed name on the way out (platform/codepage.h).
// Failures return FALSE (or the documented error value) and set the last
// error, as the Win32 functions do.
#pragma once

#include "platform/cstring.h"
#include "platform/handles.h"
#include "platform/path.h"
#include "platform/time.h"
#include "platform/types.h"

#include <cstdarg>
#include <cstdio>

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// Fails with ERROR_ALREADY_EXISTS when the path exists, ERROR_PATH_NOT_FOUND
// when its parent does not.
BOOL CreateDirectoryA(LPCSTR pszPath, LPSECURITY_ATTRIBUTES pSecurity);
// Only an empty folder: ERROR_DIR_NOT_EMPTY otherwise, ERROR_DIRECTORY for a
// file.
BOOL RemoveDirectoryA(LPCSTR pszPath);
// A read-only file (no write bit) is refused with ERROR_ACCESS_DENIED, as on
// Windows; clear the attribute first. A symbolic link is removed itself.
BOOL DeleteFileA(LPCSTR pszPath);
// Read-only is "no write bit". Folders report FILE_ATTRIBUTE_DIRECTORY,
// symbolic links FILE_ATTRIBUTE_REPARSE_POINT, pipes, sockets and devices
// FILE_ATTRIBUTE_DEVICE, regular files READONLY or NORMAL.
DWORD GetFileAttributesA(LPCSTR pszPath);
// Only FILE_ATTRIBUTE_READONLY has an effect (on files, not on folders or
// symbolic links): set removes every write bit, clear gives the owner write
// permission back.
BOOL SetFileAttributesA(LPCSTR pszPath, DWORD dwAttributes);

// rename(2), with the Windows rules: without MOVEFILE_REPLACE_EXISTING an
// existing target is never replaced (ERROR_ALREADY_EXISTS); a read-only
// target is not replaced either (ERROR_ACCESS_DENIED); across file systems
// only a file moves and only with MOVEFILE_COPY_ALLOWED (copy, sync, rename
// into place, unlink the source), else ERROR_NOT_SAME_DEVICE;
// MOVEFILE_WRITE_THROUGH syncs the target and its folder before returning.
// A file that any process holds open for writing is not moved:
// ERROR_SHARING_VIOLATION. (Checked with a read lease, taken and dropped at
// once; where the process may not take one the move goes ahead. SIGIO is set
// to be ignored the first time, since a lease break would raise it.)
BOOL MoveFileExA(LPCSTR pszExisting, LPCSTR pszNew, DWORD dwFlags);
// MoveFileExA with MOVEFILE_COPY_ALLOWED: never replaces.
BOOL MoveFileA(LPCSTR pszExisting, LPCSTR pszNew);

// Free space of the file system that holds the path's nearest existing
// folder (the current directory for NULL or ""). Any output may be NULL.
BOOL GetDiskFreeSpaceExA(LPCSTR pszPath, PULARGE_INTEGER pFreeBytesAvailableToCaller, PULARGE_INTEGER pTotalBytes,
                         PULARGE_INTEGER pTotalFreeBytes);

// NULL for any name: the program loads no module of its own. NULL asks for
// the executable, whose handle is a fixed non-NULL value.
HMODULE GetModuleHandleA(LPCSTR pszModuleName);
// The executable's path (from /proc/self/exe), or the test override. The
// length copied; when it does not fit, the text is cut to nSize - 1 bytes,
// the result is nSize and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR pszFileName, DWORD nSize);
// Test only: makes GetModuleFileNameA report pszPath (CP932) from now on, so
// everything "beside the executable" lives in a test's own folder. NULL
// restores the real path. Production code never calls it.
void SetModuleFileNameOverrideForTest(LPCSTR pszPath);

// The length copied (without the NUL), or the size needed (with the NUL)
// when nBufferLength is too small; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR pszBuffer);
BOOL SetCurrentDirectoryA(LPCSTR pszPath);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

typedef HANDLE HLOCAL;

// FORMAT_MESSAGE_FROM_SYSTEM only: the text of the errno behind the code
// (or "Error <code>."), ended by "\r\n" as the system's messages are. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, pszBuffer is really a char** that receives
// a buffer to free with LocalFree. The length without the NUL, 0 on failure.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID pSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR pszBuffer,
                     DWORD nSize, va_list *pArguments);
HLOCAL LocalFree(HLOCAL hMem);

// The framework's file finder. FindFile takes a folder and a pattern ('*'
// and '?'; "*" and "*.*" both match every name, letters match without regard
// to case) or one exact path (NULL means "*"). Entries come in a fixed order:
// "." and ".." first, then by name with a-z folded to A-Z, then by bytes.
// Names on disk without a CP932 form are not listed. A symbolic link is
// listed as itself: IsDirectory is FALSE for it (MatchesMask with
// FILE_ATTRIBUTE_REPARSE_POINT is TRUE), so no walk follows one into another
// folder. Whether an entry is a folder, a link or a device comes with the
// listing; its times, size and write bits are read at the first question
// about them after FindNextFile made it current (an entry gone by then
// tells none of them). Each FindNextFile makes the next entry current and
// returns FALSE when that entry is the last one (it is still valid) or when
// there was none left.
class CFileFind
{
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind &) = delete;
    CFileFind &operator=(const CFileFind &) = delete;

    virtual BOOL FindFile(LPCTSTR pszName = NULL, DWORD dwUnused = 0);
    virtual BOOL FindNextFile();
    void Close();

    // The current entry's name, its folder's full path + name, and the
    // folder's full path with a trailing '/'.
    CString GetFileName() const;
    CString GetFilePath() const;
    CString GetFileTitle() const;
    CString GetRoot() const;
    ULONGLONG GetLength() const;
    BOOL GetLastWriteTime(CTime &refTime) const;
    BOOL GetLastAccessTime(CTime &refTime) const;
    BOOL GetCreationTime(CTime &refTime) const;

    BOOL IsDots() const;
    BOOL IsDirectory() const
    {
        return MatchesMask(FILE_ATTRIBUTE_DIRECTORY);
    }
    BOOL IsReadOnly() const
    {
        return MatchesMask(FILE_ATTRIBUTE_READONLY);
    }
    BOOL IsNormal() const
    {
        return MatchesMask(FILE_ATTRIBUTE_NORMAL);
    }
    BOOL MatchesMask(DWORD dwMask) const;

private:
    struct CEntry;
    CEntry *Current() const;

    CString m_strRoot;
    struct CState;
    CState *m_pState;
};

// The framework's file class, for its static rename.
class CFile
{
public:
    // Never replaces an existing file. Where the framework throws a file
    // exception this returns FALSE, with the reason in the last error.
    static BOOL Rename(LPCTSTR pszOldName, LPCTSTR pszNewName);
};

// Share flags of _fsopen. Linux has no share modes: they are accepted and
// have no effect.
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

// fopen with a CP932 path and the Windows modes: with 't' each "\n" written
// is stored as "\r\n" and each "\r\n" read is delivered as "\n"; without it
// (or with 'b') bytes pass unchanged. Streams are closed on exec. A folder,
// or a read-only file opened for writing, gives EACCES as on Windows.
// Positions (ftell, fseek) are those of the bytes on disk.
// fopen_s returns 0 or the errno and sets *ppFile (NULL on failure).
errno_t fopen_s(FILE **ppFile, const char *pszFileName, const char *pszMode);
FILE *_fsopen(const char *pszFileName, const char *pszMode, int nShareFlag);
