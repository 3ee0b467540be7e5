/*
 * Keeps a last-error code for each thread and translates between errno values and those codes.
 * Both directions scan one table from the top, so the order of its rows matters when several share
 * a code. FailFromErrno joins the two halves and must run before another call can change errno.
 */
#include "platform/error.h"

#include <cerrno>

namespace
{
thread_local DWORD t_dwLastError = ERROR_SUCCESS;

struct ErrnoMapping
{
    int nErrno;
    DWORD dwError;
};

// One table in both directions: the first row of a code is its errno.
const ErrnoMapping s_aMappings[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EILSEQ, ERROR_INVALID_NAME},
};
} // namespace

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD dwErrCode)
{
    t_dwLastError = dwErrCode;
}

DWORD ErrorFromErrno(int nErrno)
{
    for (const ErrnoMapping& m : s_aMappings)
    {
        if (m.nErrno == nErrno)
            return m.dwError;
    }
    return ERROR_INVALID_FUNCTION;
}

BOOL FailFromErrno()
{
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
}

int ErrnoFromError(DWORD dwErrCode)
{
    // ERROR_ACCESS_DENIED stands in the rows of EACCES, EPERM and EISDIR; the scan stops at the
    // first, so the answer is EACCES.
    for (const ErrnoMapping& m : s_aMappings)
    {
        if (m.dwError == dwErrCode)
            return m.nErrno;
    }
    // ERROR_SUCCESS also yields 0, from the table's first row, so a caller that must tell it from
    // an unlisted code has to test the code itself.
    return 0;
}
