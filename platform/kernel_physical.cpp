/*
 * Hands out numbered memory pages backed by one anonymous in-memory file, where page number n is
 * the file's bytes from n * page size on. Allocation picks numbers, mapping places those file
 * pages over a MEM_PHYSICAL region, and freeing returns the numbers for reuse. The three calls
 * share one PagePool and hold its mutex while they read or change it. Allocation must come first,
 * because it creates the file and mapping accepts only numbers marked in use.
 */
#include "platform/error.h"
#include "platform/kernel_object.h"
#include "platform/physical.h"
#include "platform/sysinfo.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace
{
BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

SIZE_T PageSize()
{
    static const SIZE_T s_nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    return s_nPage;
}

// The process's page file: grows by whole pages; a freed page's number is
// reused and its memory given back (hole punched).
struct PagePool
{
    std::mutex mutex;
    // -1 until the first allocation creates the file.
    int nFd = -1;
    // Indexed by page number. Its size is the file's length in pages and never shrinks, so numbers
    // already handed out keep their offsets.
    std::vector<bool> vecInUse;
};

PagePool &Pool()
{
    static PagePool s_pool;
    return s_pool;
}

// Tests the calling thread's effective set (pid 0). Version 3 returns 64 capability bits as two
// 32-bit words, hence the division for the word and the remainder for the bit.
bool LockMemoryEnabled()
{
    __user_cap_header_struct tHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct atData[2] = {};
    if (syscall(SYS_capget, &tHeader, atData) != 0)
        return false;
    return (atData[CAP_IPC_LOCK / 32].effective >> (CAP_IPC_LOCK % 32)) & 1;
}
} // namespace

BOOL AllocateUserPhysicalPages(HANDLE hProcess, PULONG_PTR NumberOfPages, PULONG_PTR PageArray)
{
    if (hProcess != GetCurrentProcess())
        return Fail(ERROR_INVALID_HANDLE);
    if (NumberOfPages == NULL || PageArray == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!LockMemoryEnabled())
        return Fail(ERROR_PRIVILEGE_NOT_HELD);
    PagePool &pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.nFd < 0)
    {
        pool.nFd = memfd_create("plovante-pages", MFD_CLOEXEC);
        if (pool.nFd < 0)
            return FailFromErrno();
    }
    // Free numbers are taken lowest first and the file grows for the rest. With pages 0 and 2 of
    // three in use, a request for 3 yields 1, 3 and 4. Nothing is marked in use until growth has
    // succeeded, so a failure leaves the pool's numbers as they were.
    std::vector<ULONG_PTR> vecPages;
    for (ULONG_PTR i = 0; i < pool.vecInUse.size() && vecPages.size() < *NumberOfPages; ++i)
    {
        if (!pool.vecInUse[i])
            vecPages.push_back(i);
    }
    SIZE_T nGrow = *NumberOfPages - vecPages.size();
    if (nGrow > 0)
    {
        SIZE_T nOld = pool.vecInUse.size();
        // Reserve the file's blocks now, so mapping never meets a full disk.
        if (fallocate(pool.nFd, 0, static_cast<off_t>(nOld * PageSize()), static_cast<off_t>(nGrow * PageSize())) != 0)
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        pool.vecInUse.resize(nOld + nGrow, false);
        for (SIZE_T i = nOld; i < nOld + nGrow; ++i)
            vecPages.push_back(i);
    }
    for (SIZE_T i = 0; i < vecPages.size(); ++i)
    {
        pool.vecInUse[vecPages[i]] = true;
        PageArray[i] = vecPages[i];
    }
    return TRUE;
}

BOOL MapUserPhysicalPages(PVOID VirtualAddress, ULONG_PTR NumberOfPages, PULONG_PTR PageArray)
{
    SIZE_T nPage = PageSize();
    if (VirtualAddress == NULL || reinterpret_cast<UINT_PTR>(VirtualAddress) % nPage != 0 ||
        !IsPhysicalRange(VirtualAddress, NumberOfPages * nPage))
        return Fail(ERROR_INVALID_PARAMETER);
    BYTE *pStart = static_cast<BYTE *>(VirtualAddress);
    // MAP_FIXED replaces the old mapping in one step, so the range is never left open for an
    // unrelated mmap to land in. The pool is untouched: the pages stay allocated and can be mapped
    // again.
    if (PageArray == NULL)
    {
        // Back to reserved: an inaccessible anonymous mapping over the range.
        if (mmap(pStart, NumberOfPages * nPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1,
                 0) == MAP_FAILED)
            return FailFromErrno();
        return TRUE;
    }
    PagePool &pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // Every number is checked before the first mmap, so a bad one changes no mapping.
    for (ULONG_PTR i = 0; i < NumberOfPages; ++i)
    {
        if (PageArray[i] >= pool.vecInUse.size() || !pool.vecInUse[PageArray[i]])
            return Fail(ERROR_INVALID_PARAMETER);
    }
    for (ULONG_PTR i = 0; i < NumberOfPages; ++i)
    {
        // With 4096-byte pages, number 5 maps from offset 20480. MAP_SHARED sends writes to the
        // file, so a page keeps its contents when it is mapped elsewhere.
        void *p = mmap(pStart + i * nPage, nPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, pool.nFd,
                       static_cast<off_t>(PageArray[i] * nPage));
        if (p == MAP_FAILED || mlock(p, nPage) != 0)
            return FailFromErrno();
    }
    return TRUE;
}

BOOL FreeUserPhysicalPages(HANDLE hProcess, PULONG_PTR NumberOfPages, PULONG_PTR PageArray)
{
    if (hProcess != GetCurrentProcess())
        return Fail(ERROR_INVALID_HANDLE);
    if (NumberOfPages == NULL || PageArray == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    PagePool &pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // The whole list is checked first, so one bad number frees nothing.
    for (ULONG_PTR i = 0; i < *NumberOfPages; ++i)
    {
        if (PageArray[i] >= pool.vecInUse.size() || !pool.vecInUse[PageArray[i]])
            return Fail(ERROR_INVALID_PARAMETER);
    }
    for (ULONG_PTR i = 0; i < *NumberOfPages; ++i)
    {
        pool.vecInUse[PageArray[i]] = false;
        // A page given back holds zeros when it is handed out again.
        fallocate(pool.nFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(PageArray[i] * PageSize()),
                  static_cast<off_t>(PageSize()));
    }
    return TRUE;
}
