/*
 * Answers time, system and identity queries. Ticks, sleeping and the performance counter all go
 * through CClock::Current(), so they follow whichever clock is current, while the rest comes from
 * the kernel or from constants.
 */
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/sysinfo.h"

#include <sys/syscall.h>
#include <unistd.h>

ULONGLONG GetTickCount64()
{
    return CClock::Current().GetTickCount64();
}

// Keeps the low 32 bits, so it wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction of
// two readings still gives the right interval across one wrap.
DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD dwMilliseconds)
{
    CClock::Current().Sleep(dwMilliseconds);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount)
{
    if (lpPerformanceCount == NULL)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpPerformanceCount->QuadPart = CClock::Current().GetPerformanceCount();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency)
{
    if (lpFrequency == NULL)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Declares one count to be a nanosecond; it must agree with the unit of GetPerformanceCount.
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
    if (lpSystemInfo == NULL)
        return;
    long nPage = sysconf(_SC_PAGESIZE);
    long nProcessors = sysconf(_SC_NPROCESSORS_ONLN);
    if (nProcessors < 1)
        nProcessors = 1;
    *lpSystemInfo = SYSTEM_INFO();
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    lpSystemInfo->dwPageSize = static_cast<DWORD>(nPage > 0 ? nPage : 4096);
    lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
    lpSystemInfo->dwNumberOfProcessors = static_cast<DWORD>(nProcessors);
    // Eight processors give 0xFF. From 64 on, the shift would be undefined, so all bits are set
    // directly.
    lpSystemInfo->dwActiveProcessorMask =
        nProcessors >= 64 ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << nProcessors) - 1;
    lpSystemInfo->dwProcessorType = PROCESSOR_AMD_X8664;
    lpSystemInfo->dwAllocationGranularity = 65536;
}

// A constant that the process functions compare against, not an entry in the handle table.
HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}
