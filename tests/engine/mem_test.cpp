/*
 * Checks a fixed-size block pool, an array of such pools and two heap helpers by their return
 * values and the addresses they hand out. A pool is built with Create, gives blocks through Alloc
 * and takes them back through Free, while IsInUse tells whether a block is still out. Within a
 * test the expectations depend on the order of the calls, because one pool carries its state from
 * line to line. The last test runs the same cycle from several threads.
 */
#include "engine/mem.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "tests/common/take_give_race.h"

TEST(BlockedMemoryTest, HandsOutElementZeroFirstThenNullWhenExhausted)
{
    CBlockedMemory pool;
    ASSERT_TRUE(pool.Create(100, 3));
    void *p0 = pool.Alloc(FALSE);
    void *p1 = pool.Alloc(FALSE);
    void *p2 = pool.Alloc(TRUE);
    ASSERT_NE(p0, nullptr);
    // A fresh pool hands out its blocks in rising address order.
    EXPECT_LT(p0, p1);
    EXPECT_LT(p1, p2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p0) % 16, 0u);
    EXPECT_EQ(pool.Alloc(FALSE), nullptr);
    EXPECT_TRUE(pool.IsInUse());

    // The pool is exhausted, so the block given back here is the only one the next Alloc can
    // return.
    EXPECT_TRUE(pool.Free(p1));
    EXPECT_EQ(pool.Alloc(FALSE), p1);
}

TEST(BlockedMemoryTest, RefusesForeignAndMisalignedAddresses)
{
    CBlockedMemory pool;
    ASSERT_TRUE(pool.Create(64, 3));
    BYTE *p = static_cast<BYTE *>(pool.Alloc(FALSE));
    int nForeign = 0;
    EXPECT_FALSE(pool.Free(p - 16)); // the entry, not the usable address
    // This address lies inside the 64-byte block but is not its start, so it is refused too.
    EXPECT_FALSE(pool.Free(p + 16));
    EXPECT_FALSE(pool.Free(&nForeign));
    EXPECT_FALSE(pool.Free(NULL));
    EXPECT_TRUE(pool.IsInUse()); // nothing changed
    EXPECT_TRUE(pool.Free(p));
    EXPECT_FALSE(pool.IsInUse());
}

TEST(BlockedMemoryTest, CreateAndReleaseWaitUntilEveryBlockIsBack)
{
    CBlockedMemory pool;
    EXPECT_FALSE(pool.Create(0, 3)); // never built: nothing to release
    ASSERT_TRUE(pool.Create(32, 3));
    void *p = pool.Alloc(FALSE);
    // While a block is out, Create refuses the same shape as well as another one, and an unforced
    // Release refuses too.
    EXPECT_FALSE(pool.Create(32, 3));
    EXPECT_FALSE(pool.Create(48, 2));
    EXPECT_FALSE(pool.Release(FALSE));
    EXPECT_TRUE(pool.Free(p));

    EXPECT_TRUE(pool.Create(32, 3)); // same shape while idle: refilled
    void *pFirst = pool.Alloc(FALSE);
    // Reset takes back the block still out without a Free, so the next Alloc returns the first
    // address again.
    EXPECT_TRUE(pool.Reset());
    EXPECT_EQ(pool.Alloc(FALSE), pFirst);
    EXPECT_TRUE(pool.Reset());

    EXPECT_TRUE(pool.Create(0, 3)); // releases the idle pool
    EXPECT_EQ(pool.Alloc(FALSE), nullptr);
    // Reset needs a built pool: it succeeded above with a block out and fails once the pool is
    // released.
    EXPECT_FALSE(pool.Reset());
    EXPECT_FALSE(pool.IsInUse());
}

TEST(BlockedMemoryTest, ForcedReleaseTakesBlocksThatAreOut)
{
    CBlockedMemory pool;
    ASSERT_TRUE(pool.Create(16, 4));
    ASSERT_NE(pool.Alloc(FALSE), nullptr);
    // TRUE overrides the refusal that Release(FALSE) gives while a block is out. The pool is then
    // unbuilt, so another shape can be created.
    EXPECT_TRUE(pool.Release(TRUE));
    EXPECT_EQ(pool.Alloc(FALSE), nullptr);
    EXPECT_TRUE(pool.Create(16, 2));
}

TEST(BlockedMemoryTest, AllocZeroFillsOnlyWhenAsked)
{
    CBlockedMemory pool;
    // With a single block every Alloc returns the same memory, which makes bytes left by the
    // previous holder visible.
    ASSERT_TRUE(pool.Create(40, 1));
    BYTE *p = static_cast<BYTE *>(pool.Alloc(FALSE));
    memset(p, 0xAB, 40);
    pool.Free(p);
    p = static_cast<BYTE *>(pool.Alloc(FALSE));
    EXPECT_EQ(p[39], 0xAB);
    pool.Free(p);
    p = static_cast<BYTE *>(pool.Alloc(TRUE));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(p[i], 0) << i;
}

TEST(BlockedMemoryArrayTest, SetPoolCountResetsOrReplacesThePools)
{
    CBlockedMemoryArray arPools;
    // With no pools set, the bulk calls report failure rather than success over nothing.
    EXPECT_FALSE(arPools.DeleteAll());
    EXPECT_FALSE(arPools.ResetAll());
    EXPECT_FALSE(arPools.ReleaseAll(FALSE));
    ASSERT_TRUE(arPools.SetPoolCount(2));
    EXPECT_EQ(arPools.GetPoolCount(), 2);
    EXPECT_EQ(arPools.GetPool(2), nullptr);
    EXPECT_EQ(arPools.GetPool(-1), nullptr);
    ASSERT_TRUE(arPools.GetPool(0)->Create(16, 2));
    ASSERT_TRUE(arPools.GetPool(1)->Create(32, 2));

    void *pFirst = arPools.PoolAt(0)->Alloc(FALSE);
    arPools.PoolAt(0)->Alloc(FALSE);
    EXPECT_FALSE(arPools.ReleaseAll(FALSE));
    // The same count resets every pool: the blocks that were out come back.
    EXPECT_TRUE(arPools.SetPoolCount(2));
    EXPECT_FALSE(arPools.PoolAt(0)->IsInUse());
    EXPECT_EQ(arPools.PoolAt(0)->Alloc(FALSE), pFirst);

    // Another count replaces them with unbuilt pools.
    EXPECT_TRUE(arPools.SetPoolCount(3));
    EXPECT_EQ(arPools.GetPoolCount(), 3);
    EXPECT_EQ(arPools.GetPool(0)->Alloc(FALSE), nullptr);
    EXPECT_FALSE(arPools.ResetAll()); // unbuilt pools cannot be reset
    EXPECT_TRUE(arPools.DeleteAll());
    EXPECT_EQ(arPools.GetPoolCount(), 0);
}

TEST(BlockedMemoryArrayTest, ReleaseAllReleasesIdlePools)
{
    CBlockedMemoryArray arPools;
    ASSERT_TRUE(arPools.SetPoolCount(2));
    ASSERT_TRUE(arPools.GetPool(0)->Create(16, 2));
    ASSERT_TRUE(arPools.GetPool(1)->Create(16, 2));
    EXPECT_TRUE(arPools.ReleaseAll(FALSE));
    // The pool object is still in the array after the release; it just has no blocks to give.
    EXPECT_EQ(arPools.GetPool(1)->Alloc(FALSE), nullptr);
}

TEST(MemFunctionsTest, LowFragmentationHeapIsNotSupported)
{
    // Clears the thread's last error so that the code read below must come from the call.
    SetLastError(0);
    EXPECT_FALSE(EnableLowFragmentationHeap(NULL));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(MemFunctionsTest, AlignedReallocZeroAllocatesZeroedAndFrees)
{
    void *pBuf = NULL;
    BYTE *p = static_cast<BYTE *>(AlignedReallocZero(&pBuf, 64, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pBuf, p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Dirties the buffer so that old contents carried into the larger one would fail the zero
    // check.
    memset(p, 0x5A, 64);
    p = static_cast<BYTE *>(AlignedReallocZero(&pBuf, 4096, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pBuf, p);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(p[i], 0) << i; // earlier contents are not kept
    // Size zero returns null and also clears the caller's pointer, so no stale address stays in
    // pBuf.
    EXPECT_EQ(AlignedReallocZero(&pBuf, 0, 0), nullptr);
    EXPECT_EQ(pBuf, nullptr);
}

// Several threads take and give back blocks many times; the pool must end
// with every block back exactly once, and no block may have two holders.
TEST(BlockedMemoryThreadTest, EveryBlockComesBackOnceAndNeverHasTwoHolders)
{
    const int nBlocks = 24;
    const int nThreads = 6;
    const int nRounds = 20000;
    CBlockedMemory pool;
    // Each block is just large enough for one atomic, which serves as the holder counter of that
    // very block.
    ASSERT_TRUE(pool.Create(sizeof(std::atomic<int>), nBlocks));
    EXPECT_EQ(CountDoubleHolds(
                  nThreads, nRounds, [&] { return static_cast<std::atomic<int> *>(pool.Alloc(FALSE)); },
                  [](std::atomic<int> *pHolders) -> std::atomic<int> & { return *pHolders; },
                  [&](std::atomic<int> *pHolders) { pool.Free(pHolders); }),
              0);
    EXPECT_FALSE(pool.IsInUse());
    // Draining the pool proves the count: a lost block would give null before the 24th Alloc, and
    // a block returned twice would repeat an address or give a 25th.
    std::set<void *> setBlocks;
    for (int i = 0; i < nBlocks; ++i)
    {
        void *p = pool.Alloc(FALSE);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(setBlocks.insert(p).second);
    }
    EXPECT_EQ(pool.Alloc(FALSE), nullptr);
}
