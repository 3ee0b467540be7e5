// System helpers: the executable's folder, folder trees, disk space, old-file
// purge, process privileges and working set, physical pages and the text of
// the last system error. Paths are CP932 with '/' as separator; fixed
// buffers are MAX_PATH (260) bytes unless said otherwise. No function takes
// a lock or writes a log line: a failure is reported by the result alone.
// The three window helpers (SelectFolder, SetChildWindowsInRect,
// GetChildRect) live with the window layer in library/system_ui.h.
#pragma once

#include "platform/strings.h"
#include "platform/types.h"

// Free space of a file system, in bytes.
struct DISK_SPACE
{
    ULONGLONG nTotal;     // total bytes, as reported to the calling user
    ULONGLONG nFree;      // free bytes
    ULONGLONG nAvailable; // free bytes available to the calling user
};

// One block of physical pages mapped onto a reserved address range. The
// caller sets nSize; when nothing is held every other field is zero.
struct PHYSICAL_PAGES
{
    SIZE_T nSize;          // requested bytes; never changed here
    ULONG_PTR nPages;      // pages held and mapped
    SIZE_T nArraySize;     // byte size of pPageArray: pages x 8
    ULONG_PTR *pPageArray; // page numbers, in a block of the process heap
    void *pAddress;        // start of the mapped range: the memory to use
};

// Mode 0: the executable's folder with a trailing '/'. Mode 1: the current
// directory with a '/' appended. pszPath holds at least 260 bytes. Any other
// mode leaves pszPath untouched and gives FALSE. A path that does not fit the
// fixed buffers gives FALSE and an empty text, never a cut folder name.
BOOL GetAppDirectory(char *pszPath, int nMode);

// Creates every missing folder level of the path; the root is never a level.
// A level is present when a file search finds an entry of that name (a file
// counts, and the level below it then fails). FALSE when _fullpath fails or
// any creation failed; the walk goes on past a failed level.
BOOL CreateDirectories(LPCSTR pszPath);

// Free space of the file system holding the path. bPathAsGiven FALSE asks
// about the path's "drive": here the file system of its nearest existing
// folder. TRUE asks about the path itself, which must exist. On failure the
// three counts are 0; NULL arguments give FALSE and leave pSpace untouched.
BOOL GetDiskSpace(LPCSTR pszPath, DISK_SPACE *pSpace, BOOL bPathAsGiven);

// Deletes each entry directly in the folder last written nDays days ago or
// earlier: a file (read-only too), or a sub-folder whole whatever its
// contents' times. Younger sub-folders are not visited. A symbolic link is
// removed as the link itself, never followed. FALSE only for nDays <= 0.
BOOL DeleteOldFiles(LPCSTR pszFolder, int nDays);

// Deletes a folder with everything in it (read-only files too); the result is
// that of removing the folder itself. Symbolic links inside are removed as
// links; a folder path that is itself a link removes just the link.
BOOL DeleteDirectory(LPCSTR pszFolder);

// Enables or disables one privilege of the process ("SeLockMemoryPrivilege",
// "SeShutdownPrivilege"). FALSE when the process does not hold it.
BOOL SetPrivilege(LPCSTR pszPrivilege, BOOL bEnable);

// Sets the process working-set sizes; 0 and 0 restore the sizes saved at the
// first call. The saved sizes are process-wide and unguarded.
BOOL SetWorkingSetSize(SIZE_T nMinimum, SIZE_T nMaximum);

// Asks the system to shut down (through the layer's replaceable shutdown
// hook) with the shutdown privilege enabled for the call. FALSE when the
// request failed or the privilege could not be disabled again.
BOOL ShutdownSystem(UINT uFlags);

// Debug output only: "SysErr(%s)\n" with the text of GetLastError().
void TraceSysError();

// Allocates and maps physical pages for pPages->nSize bytes, enabling (and
// leaving enabled) the lock-memory privilege. Gives back everything it took
// before a failure.
BOOL AllocPhysicalPages(PHYSICAL_PAGES *pPages);

// Unmaps and frees what AllocPhysicalPages obtained; nSize stays.
BOOL FreePhysicalPages(PHYSICAL_PAGES *pPages);

// The current directory, no separator added. FALSE for NULL.
BOOL GetCurrentDir(CString *pstrDir);
