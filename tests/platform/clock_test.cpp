/*
 * Exercises CFakeClock, which takes the place of CClock::Current() for as long as it lives, so
 * GetTickCount64, QueryPerformanceCounter, wall time and Sleep follow the test. In MANUAL mode a
 * sleeper blocks until Advance covers its delay; in AUTO_ADVANCE mode Sleep itself moves the time.
 * Tests with a second thread wait for it to block before they advance.
 */
#include "platform/clock.h"
#include "platform/kernel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(FakeClockTest, InstallsForItsScopeOnly)
{
    CClock *pReal = &CClock::Current();
    {
        CFakeClock outer;
        EXPECT_EQ(&CClock::Current(), &outer);
        {
            CFakeClock inner;
            EXPECT_EQ(&CClock::Current(), &inner);
        }
        EXPECT_EQ(&CClock::Current(), &outer);
    }
    EXPECT_EQ(&CClock::Current(), pReal);
}

TEST(FakeClockTest, ReadingsMoveTogetherAndSettersMoveOneReading)
{
    CFakeClock clock;
    clock.SetTickCount64(29900);
    clock.SetWallTime(1797725107, 250);
    LARGE_INTEGER liStart;
    QueryPerformanceCounter(&liStart);
    clock.Advance(100);
    LARGE_INTEGER liEnd;
    QueryPerformanceCounter(&liEnd);
    EXPECT_EQ(GetTickCount64(), 30000u);
    // Wall time is in nanoseconds: 250 ms plus the advance of 100 ms gives 350 ms past the second.
    EXPECT_EQ(CClock::Current().GetWallTime(), 1797725107LL * 1000000000 + 350LL * 1000000);
    EXPECT_EQ(liEnd.QuadPart - liStart.QuadPart, 100000000);
    EXPECT_EQ(clock.GetElapsed(), 100u);
}

TEST(FakeClockThreadTest, ManualSleepReturnsOnlyWhenTheTestAdvances)
{
    CFakeClock clock(CFakeClock::MANUAL);
    std::atomic<int> nPasses{0};
    std::thread t(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                Sleep(100);
                ++nPasses;
            }
        });
    for (int i = 1; i <= 3; ++i)
    {
        // Advancing before the thread sleeps would start its 100 ms from the later time, and the
        // loop below would then never end.
        ASSERT_TRUE(clock.WaitForSleepers(1));
        EXPECT_EQ(nPasses, i - 1);
        clock.Advance(99);
        EXPECT_EQ(nPasses, i - 1);
        clock.Advance(1);
        // Advance wakes the thread, but the increment happens on that thread a little later.
        while (nPasses < i)
            std::this_thread::yield();
    }
    t.join();
}

TEST(FakeClockTest, AutoAdvanceSleepReturnsAtOnce)
{
    CFakeClock clock(CFakeClock::AUTO_ADVANCE);
    ULONGLONG ullStart = GetTickCount64();
    for (int i = 0; i < 51; ++i)
        Sleep(100); // the log thread's 51 passes, without waiting 5.1 s
    EXPECT_EQ(GetTickCount64() - ullStart, 5100u);
}

TEST(FakeClockThreadTest, DestructionLetsABlockedSleeperGo)
{
    std::atomic<bool> bWoke{false};
    // Declared outside the block so that the clock is destroyed while the thread still sleeps.
    std::thread t;
    {
        CFakeClock clock(CFakeClock::MANUAL);
        t = std::thread(
            [&]
            {
                Sleep(100000);
                bWoke = true;
            });
        ASSERT_TRUE(clock.WaitForSleepers(1));
    }
    t.join();
    EXPECT_TRUE(bWoke);
}
