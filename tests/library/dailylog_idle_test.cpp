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

// The manager's passes between two flushes, over logs with nothing queued.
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
        manager.Run(); // up to and with the first flush

    CAllocationCount count;
    for (int i = 0; i < 50; i++)
        manager.Run(); // short of the second
    EXPECT_EQ(count.Get(), 0);
}

} // namespace
