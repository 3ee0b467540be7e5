// Process working set, token privileges and system shutdown.
//
// The working set maps onto RLIMIT_MEMLOCK, the amount VirtualLock may lock:
// the minimum is the soft limit, the maximum the hard limit. An unlimited
// limit reads as (SIZE_T)-1 and is never lowered, so "current plus more"
// arithmetic that wraps past it still leaves it unlimited.
//
// Privileges are Linux capabilities of the calling thread (capabilities are
// per thread on Linux; threads created afterwards inherit them): lock memory
// is CAP_IPC_LOCK, shut down is CAP_SYS_BOOT. A privilege is held when its
// capability is permitted and enabled when it is also effective.
#pragma once

#include "platform/handles.h"
#include "platform/types.h"

typedef SIZE_T *PSIZE_T;

#ifndef ERROR_NO_SUCH_PRIVILEGE
#define ERROR_NO_SUCH_PRIVILEGE 1313u
#endif

// hProcess: GetCurrentProcess() only (ERROR_INVALID_HANDLE otherwise).
BOOL GetProcessWorkingSetSize(HANDLE hProcess, PSIZE_T lpMinimumWorkingSetSize, PSIZE_T lpMaximumWorkingSetSize);
// Minimum above maximum: ERROR_INVALID_PARAMETER. Both (SIZE_T)-1 asks for a
// trim, which changes nothing here. Raising the hard limit without
// CAP_SYS_RESOURCE gives ERROR_PRIVILEGE_NOT_HELD.
BOOL SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize, SIZE_T dwMaximumWorkingSetSize);

typedef struct _LUID
{
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES
{
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES
{
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

#define SE_PRIVILEGE_ENABLED 0x00000002u
#define TOKEN_QUERY 0x0008u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define SE_LOCK_MEMORY_NAME "SeLockMemoryPrivilege"
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"

// lpSystemName NULL or empty (this machine). Names other than the two above
// give ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
#define LookupPrivilegeValue LookupPrivilegeValueA
// A token handle of this process; close it with CloseHandle.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, LPHANDLE TokenHandle);
// TRUE when the call ran; the last error is then ERROR_SUCCESS, or
// ERROR_NOT_ALL_ASSIGNED when a privilege is not held (others are still
// adjusted). The token needs TOKEN_ADJUST_PRIVILEGES (ERROR_ACCESS_DENIED).
// PreviousState, when given, receives the earlier state of the same privileges.
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, LPDWORD ReturnLength);

#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u
#define EWX_FORCEIFHUNG 0x00000010u

typedef BOOL (*EXITWINDOWSHOOK)(UINT uFlags, DWORD dwReason);
// Replaces the hook ExitWindowsEx calls and returns the previous one (NULL
// puts the default back). Tests always install one: they run as root, and
// the default really shuts the machine down.
EXITWINDOWSHOOK SetExitWindowsHook(EXITWINDOWSHOOK pfnHook);
// Shut down, power off and reboot need the shutdown privilege enabled
// (ERROR_PRIVILEGE_NOT_HELD); then the hook decides. The default hook asks
// the init system (systemctl poweroff or reboot) and returns once the request
// is queued; log-off is not offered (ERROR_NOT_SUPPORTED).
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);
