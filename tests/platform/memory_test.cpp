/*
 * Checks the platform's three ways of getting memory: page regions, heaps and aligned blocks. Each
 * test follows memory through its life, from allocation through query, lock or resize to release,
 * and tries the refused calls on the way. A refused call must leave the region or block usable,
 * because later steps go on working with it.
 */
#include "platform/kernel.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

TEST(VirtualMemoryTest, CommittedRegionIsZeroAlignedAndQueried)
{
    // 10000 bytes are not a whole number of pages, so the region is rounded up. With 4096-byte
    // pages it takes three, or 12288 bytes.
    BYTE *p = static_cast<BYTE *>(VirtualAlloc(NULL, 10000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // Regions start on the 64 KB allocation granularity, not merely on a page.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(p) % 65536, 0u);
    EXPECT_EQ(p[9999], 0);
    p[9999] = 1;
    MEMORY_BASIC_INFORMATION tInfo;
    ASSERT_EQ(VirtualQuery(p + 5000, &tInfo, sizeof(tInfo)), sizeof(tInfo));
    SIZE_T nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(tInfo.AllocationBase, p);
    // The query rounds the address down to its page. With 4096-byte pages, p + 5000 gives p +
    // 4096.
    EXPECT_EQ(tInfo.BaseAddress, p + 5000 / nPage * nPage);
    EXPECT_EQ(tInfo.State, MEM_COMMIT);
    // The size runs from the queried page to the region's end: 12288 - 4096 = 8192 with 4096-byte
    // pages.
    EXPECT_EQ(tInfo.RegionSize, (10000 + nPage - 1) / nPage * nPage - 5000 / nPage * nPage);
    // A buffer one byte too short is refused as a whole, with 0 as the result.
    EXPECT_EQ(VirtualQuery(p, &tInfo, sizeof(tInfo) - 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_FALSE(VirtualFree(p + nPage, 0, MEM_RELEASE)); // only the region's start
    // MEM_RELEASE frees a whole region and takes no size but 0, even at the correct start.
    EXPECT_FALSE(VirtualFree(p, 10000, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualQuery(p, &tInfo, sizeof(tInfo)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(VirtualMemoryTest, ReserveThenCommitAndDecommit)
{
    SIZE_T nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    BYTE *p = static_cast<BYTE *>(VirtualAlloc(NULL, 4 * nPage, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    MEMORY_BASIC_INFORMATION tInfo;
    VirtualQuery(p, &tInfo, sizeof(tInfo));
    EXPECT_EQ(tInfo.State, MEM_RESERVE);
    EXPECT_EQ(tInfo.RegionSize, 4 * nPage);
    EXPECT_FALSE(VirtualLock(p, nPage)); // reserved pages cannot be locked
    // Commits the second of the four reserved pages, and the result is the address that was asked
    // for.
    ASSERT_EQ(VirtualAlloc(p + nPage, nPage, MEM_COMMIT, PAGE_READWRITE), p + nPage);
    p[nPage] = 7;
    VirtualQuery(p + nPage, &tInfo, sizeof(tInfo));
    EXPECT_EQ(tInfo.State, MEM_COMMIT);
    // Just one page, because a query stops where the state changes and the next page is still only
    // reserved.
    EXPECT_EQ(tInfo.RegionSize, nPage);
    EXPECT_TRUE(VirtualFree(p + nPage, nPage, MEM_DECOMMIT));
    // The page has to be committed again before it may be read.
    VirtualAlloc(p + nPage, nPage, MEM_COMMIT, PAGE_READWRITE);
    EXPECT_EQ(p[nPage], 0); // decommitted pages come back as zero
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(VirtualMemoryTest, LockAndUnlockFollowThePlatform)
{
    SIZE_T nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    BYTE *p = static_cast<BYTE *>(VirtualAlloc(NULL, 2 * nPage, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // The pages are committed but were never locked, and unlocking them is an error.
    EXPECT_FALSE(VirtualUnlock(p, nPage));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    ASSERT_TRUE(VirtualLock(p, 2 * nPage));
    EXPECT_TRUE(VirtualUnlock(p, nPage));
    // Every page of the range must be locked. The first was unlocked just above, and the second
    // stays locked, as the next call shows.
    EXPECT_FALSE(VirtualUnlock(p, 2 * nPage)); // the first page is no longer locked
    EXPECT_TRUE(VirtualUnlock(p + nPage, nPage));
    int nLocal = 0;
    EXPECT_FALSE(VirtualLock(&nLocal, sizeof(nLocal))); // not a region of ours
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(NULL, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(HeapTest, BlocksAreAlignedZeroedOnRequestAndOwnedByTheirHeap)
{
    HANDLE hHeap = GetProcessHeap();
    ASSERT_NE(hHeap, nullptr);
    BYTE *p = static_cast<BYTE *>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(p) % 16, 0u);
    EXPECT_EQ(p[99], 0);
    // The size is the one asked for, without rounding.
    EXPECT_EQ(HeapSize(hHeap, 0, p), 100u);
    // A nonzero fill lets the next checks tell the kept bytes, 0 to 99, from the added ones, 100
    // to 999.
    memset(p, 0x5A, 100);
    p = static_cast<BYTE *>(HeapReAlloc(hHeap, HEAP_ZERO_MEMORY, p, 1000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[99], 0x5A); // kept
    EXPECT_EQ(p[100], 0);   // added bytes are zero
    EXPECT_EQ(p[999], 0);
    // Growing in place is refused, and the old block stays valid. Shrinking to 10 bytes succeeds
    // and keeps the address.
    EXPECT_EQ(HeapReAlloc(hHeap, HEAP_REALLOC_IN_PLACE_ONLY, p, 2000), nullptr);
    EXPECT_EQ(HeapReAlloc(hHeap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
    EXPECT_EQ(HeapSize(hHeap, 0, p), 10u);

    HANDLE hOwn = HeapCreate(0, 0, 0);
    ASSERT_NE(hOwn, nullptr);
    // The failed call leaves the block with its own heap, which frees it two lines further on.
    EXPECT_FALSE(HeapFree(hOwn, 0, p)); // a block of another heap
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(HeapFree(hHeap, 0, p));
    EXPECT_TRUE(HeapFree(hHeap, 0, NULL));
    HeapAlloc(hOwn, 0, 64); // freed with its heap
    HeapAlloc(hOwn, 0, 64);
    EXPECT_TRUE(HeapDestroy(hOwn));
    // The handle of a destroyed heap is recognised and refused.
    EXPECT_EQ(HeapAlloc(hOwn, 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The process heap cannot be destroyed.
    EXPECT_FALSE(HeapDestroy(hHeap));
}

TEST(HeapTest, LowFragmentationSettingIsNotSupported)
{
    ULONG ulValue = 2;
    // Clears the last error, so the code checked below must come from the call itself.
    SetLastError(0);
    EXPECT_FALSE(HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &ulValue, sizeof(ulValue)));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    ulValue = 7;
    EXPECT_FALSE(HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &ulValue, sizeof(ulValue)));
    EXPECT_FALSE(HeapSetInformation(NULL, HeapCompatibilityInformation, &ulValue, 2));
}

TEST(AlignedAllocTest, AlignsReallocatesKeepingContentsAndFrees)
{
    // Runs from an alignment smaller than a pointer on a 64-bit system up to 4096.
    const size_t aAlignments[] = {4, 16, 64, 4096};
    for (size_t nAlignment : aAlignments)
    {
        BYTE *p = static_cast<BYTE *>(_aligned_malloc(24, nAlignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(p) % nAlignment, 0u) << nAlignment;
        memset(p, 0x11, 24);
        p = static_cast<BYTE *>(_aligned_realloc(p, 5000, nAlignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(p) % nAlignment, 0u);
        // Byte 23 is the last of the original 24, so the whole old content has moved along.
        // Shrinking to 8 bytes keeps the first 8 in the same way.
        EXPECT_EQ(p[23], 0x11);
        EXPECT_EQ(_aligned_msize(p, nAlignment, 0), 5000u);
        p = static_cast<BYTE *>(_aligned_realloc(p, 8, nAlignment));
        EXPECT_EQ(p[7], 0x11);
        EXPECT_EQ(_aligned_realloc(p, 0, nAlignment), nullptr); // frees
    }
    errno = 0;
    // An alignment must be a power of two, and 24 is not. The failure is reported through errno,
    // not through the last error.
    EXPECT_EQ(_aligned_malloc(8, 24), nullptr);
    EXPECT_EQ(errno, EINVAL);
    _aligned_free(NULL);
}
