/*
 * Checks calendar fields, time spans and the system clock calls in a fixed time zone. The fixture
 * sets the zone before each test, because CTime converts between local fields and UTC seconds. The
 * last test installs a fake clock and moves it across midnight, so its results do not depend on
 * the real time.
 */
#include "platform/clock.h"
#include "platform/time.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// Pins the zone so that local fields are the same on every machine.
class TimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "Asia/Tokyo", 1);
        // Makes the C library take up the changed TZ value.
        tzset();
    }
};
} // namespace

TEST_F(TimeTest, LocalFieldsRoundTrip)
{
    CTime t(2026, 12, 20, 9, 5, 7);
    EXPECT_EQ(t.GetYear(), 2026);
    EXPECT_EQ(t.GetMonth(), 12);
    EXPECT_EQ(t.GetDay(), 20);
    EXPECT_EQ(t.GetHour(), 9);
    EXPECT_EQ(t.GetMinute(), 5);
    EXPECT_EQ(t.GetSecond(), 7);
    EXPECT_EQ(t.GetDayOfWeek(), 1);     // a Sunday
    EXPECT_EQ(t.GetTime(), 1797725107); // 2026-12-20 00:05:07 UTC

    SYSTEMTIME st = {};
    ASSERT_TRUE(t.GetAsSystemTime(st));
    EXPECT_EQ(CTime(st), t);
}

TEST_F(TimeTest, SpanArithmeticForThePurgeAge)
{
    CTime tNow(2026, 3, 1, 0, 0, 0);
    // February 2026 has 28 days, so 28 days back is 1 February and two more give 30 January.
    CTime tDeadline = tNow - CTimeSpan(30, 0, 0, 0);
    EXPECT_EQ(tDeadline.GetMonth(), 1);
    EXPECT_EQ(tDeadline.GetDay(), 30);
    CTimeSpan ts = tNow - CTime(2026, 2, 27, 22, 30, 15);
    // One day leads to 28 February 22:30:15, and 1:29:45 remains until midnight.
    EXPECT_EQ(ts.GetDays(), 1);
    EXPECT_EQ(ts.GetHours(), 1);
    EXPECT_EQ(ts.GetMinutes(), 29);
    EXPECT_EQ(ts.GetSeconds(), 45);
    EXPECT_EQ(ts.GetTotalSeconds(), 86400 + 3600 + 29 * 60 + 45);
    EXPECT_TRUE(CTime(0) <= tDeadline);
    // -90 / 60 truncates towards zero, giving -1 and not -2.
    EXPECT_EQ(CTimeSpan(-90).GetTotalMinutes(), -1);
}

TEST_F(TimeTest, LocalTimeAndCurrentTimeReadTheClockSeam)
{
    CFakeClock clock;
    clock.SetLocalTime(2026, 12, 31, 23, 59, 59, 900);
    SYSTEMTIME st = {};
    GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wSecond, 59);
    EXPECT_EQ(st.wMilliseconds, 900);
    // 59.900 s + 0.150 s passes the minute by 50 ms.
    clock.Advance(150); // midnight roll-over
    GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2027);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wMilliseconds, 50);
    // SYSTEMTIME counts Sunday as 0, so 5 is Friday, whereas CTime counts Sunday as 1.
    EXPECT_EQ(st.wDayOfWeek, 5);
    EXPECT_EQ(CTime::GetCurrentTime(), CTime(2027, 1, 1, 0, 0, 0));
    GetSystemTime(&st);
    EXPECT_EQ(st.wDay, 31); // Tokyo is 9 hours ahead of UTC
    EXPECT_EQ(st.wHour, 15);
}
