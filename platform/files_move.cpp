/*
 * Moves and renames files with the Windows flags and error codes on top of the Linux calls.
 * MoveFileExA first checks the source, the target and whether someone is writing to the source,
 * then tries a plain rename. Only when that fails because the two paths lie on different file
 * systems, and the flags allow it, does it copy the contents and remove the source. MoveFileA and
 * CFile::Rename are the same move with fixed flags. Results come back as BOOL, with the reason in
 * SetLastError.
 */
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// Reads errno, so it has to run before another call can overwrite it.
BOOL FailErrno()
{
    return Fail(ErrorFromErrno(errno));
}

// A lease break would signal this process with SIGIO, whose default ends it;
// nothing here uses SIGIO, so it is ignored unless someone handles it.
void IgnoreLeaseSignal()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       struct sigaction sa;
                       // Only the default action is replaced; a handler installed elsewhere stays
                       // in force.
                       if (sigaction(SIGIO, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL)
                       {
                           sa.sa_handler = SIG_IGN;
                           sigaction(SIGIO, &sa, nullptr);
                       }
                   });
}

// True when some process holds the file open for writing: a read lease is
// granted only when nobody does. A lease we may not take proves nothing.
bool IsOpenForWriting(const std::string &strDisk)
{
    IgnoreLeaseSignal();
    // The descriptor must be read-only for a read lease to be granted. O_NONBLOCK keeps the open
    // from waiting on another process's lease. If the file cannot be opened, it is reported as not
    // busy and the move itself decides.
    int fd = open(strDisk.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool bBusy = false;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        bBusy = errno == EAGAIN || errno == EBUSY;
    close(fd);
    return bBusy;
}

// Works for folders as well as files; syncing a folder makes a rename inside it durable. The
// callers here ignore the result.
bool SyncPath(const std::string &strDisk)
{
    int fd = open(strDisk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool bOk = fsync(fd) == 0;
    close(fd);
    return bOk;
}

// "/data/a.sav" gives "/data", "/a.sav" gives "/", and a bare "a.sav" gives ".".
std::string FolderOf(const std::string &strDisk)
{
    size_t nSlash = strDisk.rfind('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? "/" : strDisk.substr(0, nSlash);
}

// rename that fails with EEXIST instead of replacing; link + unlink where
// the file system does not know RENAME_NOREPLACE.
int RenameNoReplace(const std::string &strFrom, const std::string &strTo)
{
    if (renameat2(AT_FDCWD, strFrom.c_str(), AT_FDCWD, strTo.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors, among them EEXIST and EXDEV, go back to the caller in errno, since MoveFileExA
    // chooses its next step by them.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // link fails with EEXIST if the target exists, so the fallback does not replace anything
    // either.
    if (link(strFrom.c_str(), strTo.c_str()) != 0)
        return -1;
    return unlink(strFrom.c_str());
}

int RenameInto(const std::string &strFrom, const std::string &strTo, bool bReplace)
{
    return bReplace ? rename(strFrom.c_str(), strTo.c_str()) : RenameNoReplace(strFrom, strTo);
}

bool CopyContents(int fdFrom, int fdTo)
{
    char szBuf[65536];
    for (;;)
    {
        ssize_t n = read(fdFrom, szBuf, sizeof(szBuf));
        if (n == 0)
            return true;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take less than it was given. If 65536 bytes were read and 40000 written, the
        // next round offers the remaining 25536 from offset 40000.
        for (ssize_t nDone = 0; nDone < n;)
        {
            ssize_t nWritten = write(fdTo, szBuf + nDone, n - nDone);
            if (nWritten < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            nDone += nWritten;
        }
    }
}

// Across file systems: copy beside the target, sync, rename into place,
// then unlink the source; the target is never seen half-written.
BOOL CopyAcross(const std::string &strFrom, const std::string &strTo, const struct stat &stFrom, bool bReplace)
{
    int fdFrom = open(strFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdFrom < 0)
        return FailErrno();
    // The temporary file sits in the target's folder so that the final rename stays within one
    // file system. mkostemp writes the real name over the X's in strTemp, which the later steps
    // use.
    std::string strTemp = strTo + ".plvmove-XXXXXX";
    int fdTo = mkostemp(&strTemp[0], O_CLOEXEC);
    if (fdTo < 0)
    {
        close(fdFrom);
        return FailErrno();
    }
    // mkostemp creates the file for its owner only, so the source's mode is copied over. The sync
    // comes before the rename so that the target name never stands for data not yet on disk.
    bool bOk = CopyContents(fdFrom, fdTo) && fchmod(fdTo, stFrom.st_mode & 07777) == 0 && fsync(fdTo) == 0;
    int nErrno = errno;
    close(fdFrom);
    // The descriptor is closed in either case, but a close error counts only if nothing failed
    // earlier, which keeps the first cause in nErrno.
    if (close(fdTo) != 0 && bOk)
    {
        bOk = false;
        nErrno = errno;
    }
    if (bOk && RenameInto(strTemp, strTo, bReplace) != 0)
    {
        bOk = false;
        nErrno = errno;
    }
    if (!bOk)
    {
        unlink(strTemp.c_str());
        return Fail(ErrorFromErrno(nErrno));
    }
    // The new name is synced before the source is removed. If the unlink then fails, the result is
    // FALSE although the target is already complete.
    SyncPath(FolderOf(strTo));
    if (unlink(strFrom.c_str()) != 0)
        return FailErrno();
    return TRUE;
}
} // namespace

BOOL MoveFileExA(LPCSTR pszExisting, LPCSTR pszNew, DWORD dwFlags)
{
    std::string strFrom;
    std::string strTo;
    if (!PathToDisk(pszExisting, strFrom) || !PathToDisk(pszNew, strTo))
        return FALSE;
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return Fail(ERROR_NOT_SUPPORTED);
    struct stat stFrom;
    // lstat makes a symbolic link move as a link instead of the file it points to.
    if (lstat(strFrom.c_str(), &stFrom) != 0)
        return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    bool bReplace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat stTo;
    // These checks come first because rename would replace a read-only target without complaint:
    // it needs write permission on the folder, not on the file.
    if (lstat(strTo.c_str(), &stTo) == 0)
    {
        if (!bReplace)
            return Fail(ERROR_ALREADY_EXISTS);
        // Windows replaces neither a folder nor a read-only file.
        if (S_ISDIR(stTo.st_mode) || (S_ISREG(stTo.st_mode) && (stTo.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
            return Fail(ERROR_ACCESS_DENIED);
    }
    if (S_ISREG(stFrom.st_mode) && IsOpenForWriting(strFrom))
        return Fail(ERROR_SHARING_VIOLATION);

    if (RenameInto(strFrom, strTo, bReplace) != 0)
    {
        // The target was absent at the check above but has appeared since.
        if (errno == EEXIST)
            return Fail(ERROR_ALREADY_EXISTS);
        // The source was seen a moment ago, so ENOENT is taken to mean that the target's folder is
        // missing.
        if (errno != EXDEV)
            return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        // Only regular files are copied; folders, links and devices cannot cross file systems
        // here.
        if (!(dwFlags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(stFrom.st_mode))
            return Fail(ERROR_NOT_SAME_DEVICE);
        return CopyAcross(strFrom, strTo, stFrom, bReplace);
    }
    // Needed only after a plain rename, since CopyAcross syncs on its own.
    if (dwFlags & MOVEFILE_WRITE_THROUGH)
    {
        if (S_ISREG(stFrom.st_mode))
            SyncPath(strTo);
        SyncPath(FolderOf(strTo));
    }
    return TRUE;
}

// Without the replace flag, an existing target makes the move fail with ERROR_ALREADY_EXISTS.
BOOL MoveFileA(LPCSTR pszExisting, LPCSTR pszNew)
{
    return MoveFileExA(pszExisting, pszNew, MOVEFILE_COPY_ALLOWED);
}

BOOL CFile::Rename(LPCTSTR pszOldName, LPCTSTR pszNewName)
{
    return MoveFileA(pszOldName, pszNewName);
}
