/*
 * Checks how working set sizes, privileges and shutdown requests map onto Linux resource limits
 * and capabilities. Tests that alter limits or capabilities do so in a forked child, whose exit
 * code is 0 on success and otherwise identifies the step that failed. SetPrivilege supplies the
 * token sequence for these tests, and DropCapability creates the case of a privilege that is not
 * held. The shutdown test replaces the exit hook, so a request ends in a recorded answer.
 */
#include "platform/kernel.h"

#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Runs fnBody in a child process and returns its exit code, so capability
// and limit changes never reach the other tests.
int InChild(const std::function<int()> &fnBody)
{
    pid_t pid = fork();
    // _exit skips the exit handlers and stdio flushing inherited from the parent, and the child
    // never returns into the test runner.
    if (pid == 0)
        _exit(fnBody());
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    // A child killed by a signal has no exit code; 100 lies outside the codes the bodies return,
    // so a crash cannot pass as a numbered step.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 100;
}

// Removes a capability from the permitted and effective sets: the privilege
// is then not held at all.
bool DropCapability(int nCapability)
{
    // Pid 0 addresses the calling thread. Version 3 splits the capability sets into two 32-bit
    // words, hence the two data elements.
    __user_cap_header_struct tHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct atData[2] = {};
    if (syscall(SYS_capget, &tHeader, atData) != 0)
        return false;
    // CAP_SYS_BOOT is 22, for example, so word 0 loses bit 22 and its other bits stay as they were
    // read.
    __u32 nMask = ~(1u << (nCapability % 32));
    atData[nCapability / 32].permitted &= nMask;
    atData[nCapability / 32].effective &= nMask;
    atData[nCapability / 32].inheritable &= nMask;
    return syscall(SYS_capset, &tHeader, atData) == 0;
}

// The system helpers' way: look up, open the token, adjust, read the last error.
BOOL SetPrivilege(LPCSTR pszName, BOOL bEnable, DWORD *pdwError)
{
    TOKEN_PRIVILEGES tp = {};
    // A failed lookup or open returns before *pdwError is written, so callers must test the return
    // value before the error.
    if (!LookupPrivilegeValueA(NULL, pszName, &tp.Privileges[0].Luid))
        return FALSE;
    HANDLE hToken = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken))
        return FALSE;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = bEnable ? SE_PRIVILEGE_ENABLED : 0;
    BOOL bCalled = AdjustTokenPrivileges(hToken, FALSE, &tp, 0, NULL, NULL);
    *pdwError = GetLastError();
    // The error is saved before this call because closing the handle may replace the last error,
    // which is the only sign of a partial adjustment.
    CloseHandle(hToken);
    return bCalled;
}

// Stands in for the real shutdown and returns TRUE only for a forced power-off with reason 0, so
// the result also shows that the arguments arrived unchanged.
BOOL RecordShutdown(UINT uFlags, DWORD dwReason)
{
    return uFlags == (EWX_POWEROFF | EWX_FORCE) && dwReason == 0;
}
} // namespace

TEST(WorkingSetTest, MinimumAndMaximumAreTheLockLimits)
{
    SIZE_T nMin = 0, nMax = 0;
    ASSERT_TRUE(GetProcessWorkingSetSize(GetCurrentProcess(), &nMin, &nMax));
    struct rlimit tLimit;
    getrlimit(RLIMIT_MEMLOCK, &tLimit);
    // The soft limit is the minimum and the hard limit the maximum; an unlimited value is reported
    // as the largest SIZE_T.
    EXPECT_EQ(nMin, tLimit.rlim_cur == RLIM_INFINITY ? static_cast<SIZE_T>(-1) : tLimit.rlim_cur);
    EXPECT_EQ(nMax, tLimit.rlim_max == RLIM_INFINITY ? static_cast<SIZE_T>(-1) : tLimit.rlim_max);
    EXPECT_FALSE(GetProcessWorkingSetSize(reinterpret_cast<HANDLE>(0x1234), &nMin, &nMax));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(WorkingSetTest, RaisingTheMinimumLetsMoreBeLocked)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer turns mlock into a no-op";
#endif
    // Without the lock-memory privilege the limit binds (root ignores it).
    int nResult = InChild(
        []
        {
            DWORD dwError;
            if (!SetPrivilege(SE_LOCK_MEMORY_NAME, FALSE, &dwError))
                return 1;
            struct rlimit tLimit;
            getrlimit(RLIMIT_MEMLOCK, &tLimit);
            if (tLimit.rlim_max != RLIM_INFINITY && tLimit.rlim_max < (8u << 20))
                return 0; // too small a hard limit to show anything
            // A soft limit of 64 KiB is far below the 1 MiB buffer, so the first lock has to fail
            // on quota.
            tLimit.rlim_cur = 65536;
            if (setrlimit(RLIMIT_MEMLOCK, &tLimit) != 0)
                return 2;
            const SIZE_T nSize = 1 << 20;
            void *p = VirtualAlloc(NULL, nSize, MEM_COMMIT, PAGE_READWRITE);
            if (VirtualLock(p, nSize) || GetLastError() != ERROR_WORKING_SET_QUOTA)
                return 3;
            SIZE_T nMin, nMax;
            GetProcessWorkingSetSize(GetCurrentProcess(), &nMin, &nMax);
            // The new minimum is 64 KiB + 4 MiB = 4,259,840 bytes: enough for the 1 MiB lock, and
            // under the 8 MiB hard limit required above, so the raise needs no extra privilege.
            if (!SetProcessWorkingSetSize(GetCurrentProcess(), nMin + (4 << 20), nMax))
                return 4;
            if (!VirtualLock(p, nSize))
                return 5;
            return 0;
        });
    EXPECT_EQ(nResult, 0);
}

TEST(WorkingSetTest, UnlimitedIsNeverLoweredAndARefusedRaiseIsReported)
{
    int nResult = InChild(
        []
        {
            struct rlimit tLimit = {RLIM_INFINITY, RLIM_INFINITY};
            SIZE_T nMin, nMax;
            if (setrlimit(RLIMIT_MEMLOCK, &tLimit) != 0)
            {
                // No CAP_SYS_RESOURCE here: a raise of the hard limit is refused the platform's way.
                GetProcessWorkingSetSize(GetCurrentProcess(), &nMin, &nMax);
                // With an unlimited maximum there is no higher value whose refusal could be
                // tested.
                if (nMax == static_cast<SIZE_T>(-1))
                    return 0;
                return !SetProcessWorkingSetSize(GetCurrentProcess(), nMin, nMax + 0x180000000) &&
                               GetLastError() == ERROR_PRIVILEGE_NOT_HELD
                           ? 0
                           : 1;
            }
            GetProcessWorkingSetSize(GetCurrentProcess(), &nMin, &nMax);
            // Both must read as the largest SIZE_T for the next step to mean anything: adding
            // 0x60000000 to it wraps to 0x5FFFFFFF, a finite size that would cut the limit if
            // applied.
            if (nMin != static_cast<SIZE_T>(-1) || nMax != static_cast<SIZE_T>(-1))
                return 2;
            // The application's enlargement wraps past the top; it must not lower the limit.
            if (!SetProcessWorkingSetSize(GetCurrentProcess(), nMin + 0x60000000, nMax + 0x180000000))
                return 3;
            getrlimit(RLIMIT_MEMLOCK, &tLimit);
            return tLimit.rlim_cur == RLIM_INFINITY && tLimit.rlim_max == RLIM_INFINITY ? 0 : 4;
        });
    EXPECT_EQ(nResult, 0);
}

TEST(WorkingSetTest, SetsWithinTheHardLimitAndRefusesAMinimumAboveTheMaximum)
{
    int nResult = InChild(
        []
        {
            struct rlimit tLimit = {1 << 20, 4 << 20};
            if (setrlimit(RLIMIT_MEMLOCK, &tLimit) != 0)
                return 1;
            // A minimum of 4 MiB over a maximum of 2 MiB is contradictory and is rejected as a bad
            // parameter, not as a missing privilege.
            if (SetProcessWorkingSetSize(GetCurrentProcess(), 4 << 20, 2 << 20) ||
                GetLastError() != ERROR_INVALID_PARAMETER)
                return 2;
            // This raises the soft limit from 1 to 2 MiB and lowers the hard limit from 4 to 3
            // MiB, both allowed to an unprivileged process.
            if (!SetProcessWorkingSetSize(GetCurrentProcess(), 2 << 20, 3 << 20))
                return 3;
            getrlimit(RLIMIT_MEMLOCK, &tLimit);
            if (tLimit.rlim_cur != (2u << 20) || tLimit.rlim_max != (3u << 20))
                return 4;
            // The trim request changes nothing.
            if (!SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)))
                return 5;
            getrlimit(RLIMIT_MEMLOCK, &tLimit);
            return tLimit.rlim_cur == (2u << 20) ? 0 : 6;
        });
    EXPECT_EQ(nResult, 0);
}

TEST(PrivilegeTest, HeldPrivilegesAdjustAndMissingOnesAreNotAssigned)
{
    int nResult = InChild(
        []
        {
            DWORD dwError = 0;
            // The child must start with CAP_SYS_BOOT, otherwise this step already fails with code
            // 1.
            if (!SetPrivilege(SE_SHUTDOWN_NAME, TRUE, &dwError) || dwError != ERROR_SUCCESS)
                return 1;
            if (!DropCapability(CAP_SYS_BOOT))
                return 2;
            // The call itself succeeds; the last error tells the privilege is not held.
            if (!SetPrivilege(SE_SHUTDOWN_NAME, TRUE, &dwError) || dwError != ERROR_NOT_ALL_ASSIGNED)
                return 3;
            // Losing one capability must not affect a privilege that rests on another.
            if (!SetPrivilege(SE_LOCK_MEMORY_NAME, TRUE, &dwError) || dwError != ERROR_SUCCESS)
                return 4;
            return 0;
        });
    EXPECT_EQ(nResult, 0);

    LUID luid;
    EXPECT_FALSE(LookupPrivilegeValueA(NULL, "SeBackupPrivilege", &luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    // Privilege names match without regard to case. The luid filled in here is reused for the
    // adjustment below.
    EXPECT_TRUE(LookupPrivilegeValueA("", "selockmemoryprivilege", &luid));
    HANDLE hToken = NULL;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken));
    TOKEN_PRIVILEGES tp = {1, {{luid, SE_PRIVILEGE_ENABLED}}};
    // The token was opened for query only, so the adjustment is denied whether or not the
    // privilege is held.
    EXPECT_FALSE(AdjustTokenPrivileges(hToken, FALSE, &tp, 0, NULL, NULL));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A token is not a waitable object; the failed wait leaves the handle open for the close
    // below.
    EXPECT_EQ(WaitForSingleObject(hToken, 0), WAIT_FAILED);
    EXPECT_TRUE(CloseHandle(hToken));
}

TEST(ShutdownTest, ExitWindowsGoesThroughTheHookWithThePrivilege)
{
    // The hook is process-wide, so the previous one is kept and put back at the end.
    EXITWINDOWSHOOK pfnBefore = SetExitWindowsHook(RecordShutdown);
    EXPECT_TRUE(ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0));
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0)); // the hook's own answer
    int nResult = InChild(
        []
        {
            // The child inherits the hook, which would answer TRUE to these arguments. A FALSE
            // with this error therefore shows that the privilege is checked before the hook is
            // asked.
            DropCapability(CAP_SYS_BOOT);
            return !ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0) && GetLastError() == ERROR_PRIVILEGE_NOT_HELD ? 0 : 1;
        });
    EXPECT_EQ(nResult, 0);
    SetExitWindowsHook(pfnBefore);
}
