/*
 * Carries process-token, privilege, working-set and shutdown calls over to Linux capabilities and
 * the RLIMIT_MEMLOCK limit. A caller looks up a privilege's LUID by name, opens a token, and
 * adjusts it to switch the matching capability on or off; ExitWindowsEx then requires CAP_SYS_BOOT
 * for a shutdown or restart. The token stores only its access mask, as the privilege state is read
 * from the kernel on each call. Linux keeps capabilities per thread, so adjusting and checking
 * both act on the calling thread. The shutdown itself goes through a replaceable hook.
 */
#include "platform/error.h"
#include "platform/kernel_object.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{
BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

BOOL IsCurrentProcess(HANDLE hProcess)
{
    return hProcess == GetCurrentProcess();
}

// Unlimited becomes all ones, the value SetProcessWorkingSetSize takes as an unlimited maximum.
SIZE_T FromLimit(rlim_t nLimit)
{
    return nLimit == RLIM_INFINITY ? static_cast<SIZE_T>(-1) : static_cast<SIZE_T>(nLimit);
}

// Privilege numbers as the platform gives them, each with its capability.
const struct
{
    LPCSTR pszName;
    // The LUID's low part; the high part is 0 for every entry.
    DWORD dwLuid;
    int nCapability;
} s_aPrivileges[] = {
    {SE_LOCK_MEMORY_NAME, 4, CAP_IPC_LOCK},
    {SE_SHUTDOWN_NAME, 19, CAP_SYS_BOOT},
};

// Gives -1 for an unknown LUID. Callers must test for that before HasBit, which uses the number as
// an array index.
int CapabilityOf(const LUID &luid)
{
    for (const auto &p : s_aPrivileges)
    {
        if (luid.HighPart == 0 && luid.LowPart == p.dwLuid)
            return p.nCapability;
    }
    return -1;
}

struct Capabilities
{
    __user_cap_header_struct tHeader;
    __user_cap_data_struct atData[2];
};

// The header left in pCaps names version 3 and the calling thread, so AdjustTokenPrivileges can
// pass the same structure on to capset.
BOOL ReadCapabilities(Capabilities *pCaps)
{
    memset(pCaps, 0, sizeof(*pCaps));
    pCaps->tHeader.version = _LINUX_CAPABILITY_VERSION_3;
    pCaps->tHeader.pid = 0;
    return syscall(SYS_capget, &pCaps->tHeader, pCaps->atData) == 0 ? TRUE : FailFromErrno();
}

// CAP_SYS_BOOT is 22, so it is bit 22 of word 0; a capability numbered 32 would be bit 0 of word
// 1.
bool HasBit(const __u32 (&aBits)[2], int nCapability)
{
    return (aBits[nCapability / 32] >> (nCapability % 32)) & 1;
}

// Derives from CKernelObject so that a token can live in the handle table, and overrides Wait so
// that waiting on one fails at once instead of blocking.
class CTokenObject : public CKernelObject
{
public:
    explicit CTokenObject(DWORD dwAccess) : m_dwAccess(dwAccess)
    {
    }
    DWORD Wait(DWORD) override
    {
        SetLastError(ERROR_INVALID_HANDLE); // a token is not waitable
        return WAIT_FAILED;
    }
    // Fixed at construction, so it is read without taking m_mutex.
    const DWORD m_dwAccess;

protected:
    bool IsSignalledLocked() override
    {
        return false;
    }
};

// Restart wins when several flags are set. With --no-block, systemctl only queues the job, so TRUE
// means the request was accepted, not that the system is down.
BOOL DefaultExitWindows(UINT uFlags, DWORD dwReason)
{
    UNREFERENCED_PARAMETER(dwReason);
    const char *pszVerb = (uFlags & EWX_REBOOT) ? "reboot" : "poweroff";
    if ((uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) == 0)
        return Fail(ERROR_NOT_SUPPORTED);
    char szSystemctl[] = "systemctl";
    char szNoBlock[] = "--no-block";
    char *apszArgs[] = {szSystemctl, szNoBlock, const_cast<char *>(pszVerb), NULL};
    pid_t pid;
    // posix_spawnp returns its error number instead of setting errno, hence the explicit
    // conversion.
    int nError = posix_spawnp(&pid, "systemctl", NULL, NULL, apszArgs, environ);
    if (nError != 0)
        return Fail(ErrorFromErrno(nError));
    int nStatus = 0;
    // A signal can interrupt the wait before nStatus is filled in, so it is repeated on EINTR.
    while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

// Atomic, so the hook can be swapped while another thread is calling ExitWindowsEx.
std::atomic<EXITWINDOWSHOOK> &ExitHook()
{
    static std::atomic<EXITWINDOWSHOOK> s_pfnHook{DefaultExitWindows};
    return s_pfnHook;
}
} // namespace

// The soft RLIMIT_MEMLOCK limit is reported as the minimum and the hard limit as the maximum.
BOOL GetProcessWorkingSetSize(HANDLE hProcess, PSIZE_T lpMinimumWorkingSetSize, PSIZE_T lpMaximumWorkingSetSize)
{
    if (!IsCurrentProcess(hProcess))
        return Fail(ERROR_INVALID_HANDLE);
    if (lpMinimumWorkingSetSize == NULL || lpMaximumWorkingSetSize == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    struct rlimit tLimit;
    if (getrlimit(RLIMIT_MEMLOCK, &tLimit) != 0)
        return FailFromErrno();
    *lpMinimumWorkingSetSize = FromLimit(tLimit.rlim_cur);
    *lpMaximumWorkingSetSize = FromLimit(tLimit.rlim_max);
    return TRUE;
}

BOOL SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize, SIZE_T dwMaximumWorkingSetSize)
{
    if (!IsCurrentProcess(hProcess))
        return Fail(ERROR_INVALID_HANDLE);
    const SIZE_T nAll = static_cast<SIZE_T>(-1);
    // On Windows this pair asks for the working set to be trimmed; here it succeeds and leaves the
    // limits alone.
    if (dwMinimumWorkingSetSize == nAll && dwMaximumWorkingSetSize == nAll)
        return TRUE;
    // The comparison is unsigned, so an all-ones maximum passes with any minimum.
    if (dwMinimumWorkingSetSize > dwMaximumWorkingSetSize)
        return Fail(ERROR_INVALID_PARAMETER);
    struct rlimit tLimit;
    if (getrlimit(RLIMIT_MEMLOCK, &tLimit) != 0)
        return FailFromErrno();
    // Limits that are already unlimited stay so. Otherwise the maximum becomes the hard limit and
    // the minimum the soft one, which is the one that bounds mlock. A process without
    // CAP_SYS_RESOURCE can lower its hard limit but not raise it again, so a smaller maximum
    // lasts.
    if (tLimit.rlim_max != RLIM_INFINITY)
        tLimit.rlim_max = dwMaximumWorkingSetSize == nAll ? RLIM_INFINITY : dwMaximumWorkingSetSize;
    if (tLimit.rlim_cur != RLIM_INFINITY)
        tLimit.rlim_cur = dwMinimumWorkingSetSize;
    if (tLimit.rlim_cur > tLimit.rlim_max)
        tLimit.rlim_cur = tLimit.rlim_max;
    if (setrlimit(RLIMIT_MEMLOCK, &tLimit) != 0)
        return Fail(errno == EPERM ? ERROR_PRIVILEGE_NOT_HELD : ErrorFromErrno(errno));
    return TRUE;
}

BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid)
{
    if (lpSystemName != NULL && lpSystemName[0] != '\0')
        return Fail(ERROR_NOT_SUPPORTED);
    if (lpName == NULL || lpLuid == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    for (const auto &p : s_aPrivileges)
    {
        // Privilege names compare without regard to case, as on Windows.
        if (strcasecmp(lpName, p.pszName) == 0)
        {
            lpLuid->LowPart = p.dwLuid;
            lpLuid->HighPart = 0;
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, LPHANDLE TokenHandle)
{
    if (!IsCurrentProcess(ProcessHandle))
        return Fail(ERROR_INVALID_HANDLE);
    if (TokenHandle == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = RegisterKernelObject(std::make_shared<CTokenObject>(DesiredAccess));
    return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, LPDWORD ReturnLength)
{
    std::shared_ptr<CTokenObject> pToken = LookupKernelObjectAs<CTokenObject>(TokenHandle);
    // Null for an unknown handle and also for a handle to another kind of object, as the lookup
    // casts dynamically.
    if (!pToken)
        return Fail(ERROR_INVALID_HANDLE);
    if (!(pToken->m_dwAccess & TOKEN_ADJUST_PRIVILEGES))
        return Fail(ERROR_ACCESS_DENIED);
    if (!DisableAllPrivileges && NewState == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    Capabilities caps;
    if (!ReadCapabilities(&caps))
        return FALSE;
    __u32 aEffective[2] = {caps.atData[0].effective, caps.atData[1].effective};
    const __u32 aPermitted[2] = {caps.atData[0].permitted, caps.atData[1].permitted};
    // DisableAllPrivileges ignores NewState, so PreviousState then reports no entries.
    const DWORD dwCount = DisableAllPrivileges ? 0 : NewState->PrivilegeCount;
    // Sized for every requested entry, even those skipped later: two entries need 4 + 2 * 12 = 28
    // bytes.
    const DWORD dwPreviousBytes = sizeof(DWORD) + dwCount * sizeof(LUID_AND_ATTRIBUTES);
    if (PreviousState != NULL)
    {
        // Stored before the size check, so a caller whose buffer is too short learns the size it
        // needs.
        if (ReturnLength != NULL)
            *ReturnLength = dwPreviousBytes;
        if (BufferLength < dwPreviousBytes)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        PreviousState->PrivilegeCount = 0;
    }
    bool bAllAssigned = true;
    if (DisableAllPrivileges)
    {
        // Clears only the capabilities in the table; the thread's other effective bits stay set.
        for (const auto &p : s_aPrivileges)
            aEffective[p.nCapability / 32] &= ~(1u << (p.nCapability % 32));
    }
    for (DWORD i = 0; i < dwCount; ++i)
    {
        const LUID_AND_ATTRIBUTES &tEntry = NewState->Privileges[i];
        int nCapability = CapabilityOf(tEntry.Luid);
        // Only a permitted capability can be made effective. Other entries are skipped while the
        // rest still apply, and the call ends with TRUE and ERROR_NOT_ALL_ASSIGNED.
        if (nCapability < 0 || !HasBit(aPermitted, nCapability))
        {
            bAllAssigned = false;
            continue;
        }
        if (PreviousState != NULL)
        {
            // Records the state before this entry's change. Skipped entries are left out, so the
            // count may be lower than the one requested.
            LUID_AND_ATTRIBUTES &tOld = PreviousState->Privileges[PreviousState->PrivilegeCount++];
            tOld.Luid = tEntry.Luid;
            tOld.Attributes = HasBit(aEffective, nCapability) ? SE_PRIVILEGE_ENABLED : 0;
        }
        __u32 nBit = 1u << (nCapability % 32);
        if (tEntry.Attributes & SE_PRIVILEGE_ENABLED)
            aEffective[nCapability / 32] |= nBit;
        else
            aEffective[nCapability / 32] &= ~nBit;
    }
    // Only the effective words change. The permitted set goes back as read, so a disabled
    // privilege can be enabled again later.
    caps.atData[0].effective = aEffective[0];
    caps.atData[1].effective = aEffective[1];
    if (syscall(SYS_capset, &caps.tHeader, caps.atData) != 0)
        return FailFromErrno();
    // Set on success too: TRUE alone does not tell the caller that every privilege was granted.
    SetLastError(bAllAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

// Returns the hook that was in force, so a caller can put it back; NULL restores the default.
EXITWINDOWSHOOK SetExitWindowsHook(EXITWINDOWSHOOK pfnHook)
{
    return ExitHook().exchange(pfnHook != NULL ? pfnHook : DefaultExitWindows);
}

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason)
{
    // The check comes before the hook, so a replacement hook is not reached for these flags
    // without CAP_SYS_BOOT.
    if (uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF))
    {
        Capabilities caps;
        if (!ReadCapabilities(&caps))
            return FALSE;
        const __u32 aEffective[2] = {caps.atData[0].effective, caps.atData[1].effective};
        if (!HasBit(aEffective, CAP_SYS_BOOT))
            return Fail(ERROR_PRIVILEGE_NOT_HELD);
    }
    return ExitHook().load()(uFlags, dwReason);
}
