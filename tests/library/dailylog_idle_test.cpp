// The log thread wakes every 100 ms and flushes every 51st pass; the passes
// between flushes must cost nothing: no allocation. Allocations are counted
// by the test program's allocation meter.
#include "library/dailylog.h"
#include "library/dailylogmanager.h"

#include "platform/clock.h"
#include "tests/common/test_folder.h"
#include "tests/library/alloc_meter.h"
#include "tests/library/log_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

namespace
{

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
        DAILYLOG_SETTING t = MakeLogSetting(m_strFolder, s_apszNames[i], i % 2 == 0);
        manager.Add(&t);
    }
    manager.Disable(); // the passes are driven here
    manager.StartLog(5000, 100000);
    for (int i = 0; i < 51; i++)
        manager.Run(); // up to and with the first flush

    CAllocMeter meter;
    for (int i = 0; i < 50; i++)
        manager.Run(); // short of the second
    EXPECT_EQ(meter.GetCount(), 0);
}

} // namespace
