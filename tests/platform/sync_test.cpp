/*
 * Checks that a critical section admits its owner again but keeps other threads out, and that
 * CSingleLock enters and leaves it in balance. Whether the section is free is probed from a second
 * thread, since the owner would simply re-enter.
 */
#include "platform/sync.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(CriticalSectionThreadTest, IsReentrantForItsOwnerAndExcludesOthers)
{
    CCriticalSection cs;
    CSingleLock outer(&cs, TRUE);
    {
        // A log writes while holding its lock and calls a function that locks again.
        CSingleLock inner(&cs, TRUE);
        EXPECT_TRUE(inner.IsLocked());
    }
    // Starts as TRUE so that the FALSE expected below can only come from the thread's attempt.
    BOOL bOtherGot = TRUE;
    // A timeout of 0 tries once, so join cannot block on the lock held here.
    std::thread t([&] { bOtherGot = cs.Lock(0); });
    t.join();
    EXPECT_FALSE(bOtherGot);
    outer.Unlock();
    EXPECT_FALSE(outer.IsLocked());
    std::thread t2(
        [&]
        {
            bOtherGot = cs.Lock(0);
            if (bOtherGot)
                cs.Unlock();
        });
    t2.join();
    EXPECT_TRUE(bOtherGot);
}

TEST(CriticalSectionThreadTest, SingleLockGuardsACounterUnderContention)
{
    CCriticalSection cs;
    long nCount = 0;
    auto fnWork = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            // Construction alone does not lock; the destructor releases the section at the end of
            // each pass, which keeps the plain counter exact at 3 * 20000.
            CSingleLock lock(&cs);
            lock.Lock();
            ++nCount;
        }
    };
    std::thread t1(fnWork), t2(fnWork), t3(fnWork);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(nCount, 60000);
}

TEST(CriticalSectionTest, SingleLockWithoutObjectOrTwiceLockedStaysConsistent)
{
    CSingleLock none(NULL, TRUE);
    EXPECT_FALSE(none.IsLocked());
    CCriticalSection cs;
    CSingleLock lock(&cs);
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Lock()); // no second entry, so one Unlock frees it
    lock.Unlock();
    BOOL bOtherGot = FALSE;
    std::thread t(
        [&]
        {
            bOtherGot = cs.Lock(0);
            if (bOtherGot)
                cs.Unlock();
        });
    t.join();
    EXPECT_TRUE(bOtherGot);
}
