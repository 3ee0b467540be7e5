// Tick count, sleep, performance counter, system information and the
// process and thread identities. Times read the clock seam (platform/clock.h).
#pragma once

#include "platform/types.h"

// Milliseconds since the system started; the 32-bit form wraps after about
// 49.7 days, as on Windows.
ULONGLONG GetTickCount64();
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);

// Nanoseconds of a monotonic counter; the frequency is 10^9 per second.
// FALSE with ERROR_INVALID_PARAMETER for a NULL pointer.
BOOL QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);

typedef struct _SYSTEM_INFO
{
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664

// dwAllocationGranularity is 65536, as on Windows, so block sizes come out
// the same; dwPageSize is the real page size; dwNumberOfProcessors the
// processors online.
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// The pseudo handle of this process, accepted by the process functions of
// this layer (it equals INVALID_HANDLE_VALUE, as on Windows).
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
// The kernel's thread id (gettid).
DWORD GetCurrentThreadId();
