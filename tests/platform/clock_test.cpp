#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/time.h"

#include <atomic>
#include <ctime>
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

// The real clock keeps the fields of the last second it converted: every
// other second, earlier or later, must be converted anew.
TEST(RealClockTest, LocalFieldsAreThoseOfEachSecondAsked)
{
    const time_t t0 = 1797725107; // a Sunday morning in December 2026 (UTC)
    static const time_t s_atOffsets[] = {0, 0, 1, 1, -1, 59, 60, 3600, 86399, 86400, -86400, 0};
    CClock &clock = CClock::Current();
    for (time_t tOffset : s_atOffsets)
    {
        time_t t = t0 + tOffset;
        struct tm tmExpected = {};
        ASSERT_NE(localtime_r(&t, &tmExpected), nullptr);
        struct tm tmFields = {};
        ASSERT_TRUE(clock.GetLocalFields(t, &tmFields)) << tOffset;
        EXPECT_EQ(mktime(&tmFields), t) << tOffset;
        EXPECT_EQ(tmFields.tm_sec, tmExpected.tm_sec) << tOffset;
        EXPECT_EQ(tmFields.tm_min, tmExpected.tm_min) << tOffset;
        EXPECT_EQ(tmFields.tm_hour, tmExpected.tm_hour) << tOffset;
        EXPECT_EQ(tmFields.tm_mday, tmExpected.tm_mday) << tOffset;
        EXPECT_EQ(tmFields.tm_wday, tmExpected.tm_wday) << tOffset;
    }
    EXPECT_FALSE(clock.GetLocalFields(t0, nullptr));
}

// A fake clock's readings go through the same conversion: a test that moves
// the time across a second, or back, sees the fields of the new time.
TEST(FakeClockTest, LocalTimeFollowsTheFakeAcrossSecondsAndBack)
{
    CFakeClock clock;
    static const struct
    {
        int nSecond, nMs;
        ULONGLONG ullAdvance; // after the reading
    } s_aCases[] = {{58, 999, 1}, {59, 0, 999}, {59, 999, 1}, {0, 0, 0}};
    clock.SetLocalTime(2026, 12, 20, 9, 5, 58, 999);
    for (const auto &c : s_aCases)
    {
        SYSTEMTIME st = {};
        GetLocalTime(&st);
        EXPECT_EQ(st.wSecond, c.nSecond);
        EXPECT_EQ(st.wMilliseconds, c.nMs);
        clock.Advance(c.ullAdvance);
    }
    clock.SetLocalTime(2026, 12, 20, 9, 5, 58, 0); // set back
    SYSTEMTIME st = {};
    GetLocalTime(&st);
    EXPECT_EQ(st.wMinute, 5);
    EXPECT_EQ(st.wSecond, 58);
}
