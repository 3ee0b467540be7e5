// The log thread wakes every 100 ms and flushes every 51st pass; with no
// line waiting, such passes must cost nothing: no allocation and no look at
// the disk. Allocations are counted by replacing the global operator new of
// this test program; only the armed thread's own calls are counted.
#include "library/dailylog.h"
#include "library/dailylogmanager.h"

#include "platform/clock.h"
#include "tests/common/test_folder.h"
#include "tests/library/log_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace
{
thread_local bool t_bCounting = false;
thread_local long t_nAllocations = 0;

void *CountedAllocNoThrow(std::size_t nSize) noexcept
{
    if (t_bCounting)
        t_nAllocations++;
    return std::malloc(nSize != 0 ? nSize : 1);
}

void *CountedAlloc(std::size_t nSize)
{
    void *p = CountedAllocNoThrow(nSize);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Allocations on this thread while it lives.
class CAllocationCount
{
public:
    CAllocationCount()
    {
        t_nAllocations = 0;
        t_bCounting = true;
    }
    ~CAllocationCount()
    {
        t_bCounting = false;
    }
    long Get() const
    {
        return t_nAllocations;
    }
};
} // namespace

void *operator new(std::size_t nSize)
{
    return CountedAlloc(nSize);
}

void *operator new[](std::size_t nSize)
{
    return CountedAlloc(nSize);
}

// Every form that pairs with the deletes below, so that no block is made
// by one allocator and freed by another (the sanitizers check that).
void *operator new(std::size_t nSize, const std::nothrow_t &) noexcept
{
    return CountedAllocNoThrow(nSize);
}

void *operator new[](std::size_t nSize, const std::nothrow_t &) noexcept
{
    return CountedAllocNoThrow(nSize);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

DAILYLOG_SETTING MakeSetting(const std::string &strFolder, const char *pszName, BOOL bEnable)
{
    DAILYLOG_SETTING t;
    memset(&t, 0, sizeof(t));
    t.bEnable = bEnable;
    snprintf(t.szDir, sizeof(t.szDir), "%s/%s", strFolder.c_str(), pszName);
    snprintf(t.szName, sizeof(t.szName), "%s", pszName);
    t.nRestSize = 0;
    t.nDaysOfDeadLine = 30;
    return t;
}

class CDailyLogIdleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock.SetLocalTime(2023, 3, 22, 9, 5, 7, 42);
        m_strFolder = std::string(m_folder.GetPath());
    }

    CTestFolder m_folder;
    CFakeClock m_clock{CFakeClock::AUTO_ADVANCE};
    std::string m_strFolder;
};

TEST_F(CDailyLogIdleTest, AFlushWithNothingQueuedAllocatesNothing)
{
    DAILYLOG_SETTING tOn = MakeSetting(m_strFolder, "SystemLog", TRUE);
    DAILYLOG_SETTING tOff = MakeSetting(m_strFolder, "ErrorLog", FALSE);
    CDailyLog logOn;
    CDailyLog logOff;
    logOn.Init(&tOn);
    logOff.Init(&tOff);
    logOn.Write("x");
    logOn.Flush();
    logOff.Write("x");
    logOff.Flush();

    CAllocationCount count;
    for (int i = 0; i < 10; i++)
    {
        logOn.Flush();
        logOff.Flush();
    }
    EXPECT_EQ(count.Get(), 0);
}

// Nothing but a line or a new day makes a flush look at the disk again: a
// folder removed under an idle log stays away until a line needs it, and
// then the file comes back with that line.
TEST_F(CDailyLogIdleTest, AnIdleFlushLeavesTheDiskAloneUntilALineOrANewDay)
{
    DAILYLOG_SETTING t = MakeSetting(m_strFolder, "SystemLog", TRUE);
    std::string strDir = m_strFolder + "/SystemLog";
    CDailyLog log;
    log.Init(&t);
    ASSERT_TRUE(FileExists(strDir + "/SystemLog_2023_03_22.log"));
    std::error_code ec;
    std::filesystem::remove_all(strDir, ec);

    log.Flush();
    EXPECT_FALSE(FileExists(strDir));

    log.Write("back");
    log.Flush();
    EXPECT_EQ(ReadBytes(strDir + "/SystemLog_2023_03_22.log"), "2023/03/22 09:05:07.042     back\r\n");

    m_clock.SetLocalTime(2023, 3, 23, 0, 0, 1, 0);
    log.Flush(); // the new day's file, with no line waiting
    EXPECT_EQ(ReadBytes(strDir + "/SystemLog_2023_03_23.log"), "");
}

// The manager's passes, flushes included, over logs with nothing queued.
TEST_F(CDailyLogIdleTest, IdlePassesOfTheLogThreadAllocateNothing)
{
    CDailyLogManager manager;
    static const char *const s_apszNames[] = {"SystemLog", "ErrorLog", "MiningLog", "Setting1Log"};
    for (int i = 0; i < 4; i++)
    {
        DAILYLOG_SETTING t = MakeSetting(m_strFolder, s_apszNames[i], i % 2 == 0);
        manager.Add(&t);
    }
    manager.Disable(); // the passes are driven here
    manager.StartLog(5000, 100000);
    for (int i = 0; i < 51; i++)
        manager.Run(); // the first flush sees each day file

    CAllocationCount count;
    for (int i = 0; i < 102; i++)
        manager.Run(); // two more flushes
    EXPECT_EQ(count.Get(), 0);
}

} // namespace
