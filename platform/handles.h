// Handles, events, semaphores, mutexes and waits.
//
// A mutex with a name is also held across processes: its owner holds an
// exclusive flock on "<name>.lock" in $XDG_RUNTIME_DIR (else in a private
// 0700 folder of the temporary folder). The kernel drops the lock when the
// owner dies, so a mutex left by an ended instance can be taken again.
// Within this process the mutex is one object per name, re-entrant for its
// owning thread, as on Windows.
#pragma once

#include "platform/types.h"

typedef struct _SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298u
#endif
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288u
#endif

// FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last error set (an
// invalid handle among them). INFINITE waits without a time limit.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Unnamed only: a name gives NULL and ERROR_NOT_SUPPORTED.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
#define CreateEvent CreateEventA
// A manual-reset event releases every waiter and stays set; an auto-reset
// one releases exactly one waiter (or the next to come) and resets.
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// Unnamed only. lInitialCount must lie in 0..lMaximumCount, lMaximumCount > 0.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName);
#define CreateSemaphore CreateSemaphoreA
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass its maximum.
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// An existing name of this process gives a new handle to the same mutex and
// ERROR_ALREADY_EXISTS; otherwise the last error is ERROR_SUCCESS. A name
// with '/' is refused (ERROR_INVALID_NAME). bInitialOwner takes it like a
// wait with time-out 0 that must succeed (NULL when another process holds it).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
#define CreateMutex CreateMutexA
// FALSE with ERROR_NOT_OWNER unless the calling thread owns the mutex.
BOOL ReleaseMutex(HANDLE hMutex);
