// Whole-thread runs of the collectors. Time moves by hand: the pass sleeps
// on the fake clock, so a stop requested during the sleep must end the
// thread exactly when one pass interval has passed.
#include "engine/collectmining.h"
#include "engine/collectproductinfo.h"
#include "engine/collectsetting1.h"
#include "tests/engine/collect_fixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace
{

template <class T> class TThreadCollector : public T
{
public:
    void RequestStop()
    {
        SetEvent(this->m_hStopEvent);
    }
};

} // namespace

class CCollectThreadTest : public CCollectTest
{
protected:
    CFakeClock::Mode ClockMode() const override
    {
        return CFakeClock::MANUAL;
    }

    template <class T> void ExpectStartAndStopWithinOneInterval(int nKind, UINT nElementSize, size_t nStartLines)
    {
        Block(nKind);
        CRingQueue queue(nElementSize, 5, 0);
        TThreadCollector<T> collector;
        ASSERT_EQ(collector.Init(&queue), 1);
        EXPECT_TRUE(collector.IsRunning());
        EXPECT_EQ(TakeLog(T::LOG_INDEX).size(), nStartLines);

        // The first pass found nothing and sleeps its interval.
        ASSERT_TRUE(m_pClock->WaitForSleepers(1));
        ULONGLONG ullStart = m_pClock->GetElapsed();
        collector.RequestStop();
        std::thread stopper([&collector] { collector.Stop(); });
        m_pClock->Advance(T::PASS_INTERVAL);
        stopper.join();
        EXPECT_FALSE(collector.IsRunning());
        EXPECT_EQ(m_pClock->GetElapsed() - ullStart, (ULONGLONG)T::PASS_INTERVAL);
    }
};

TEST_F(CCollectThreadTest, InitStartsTheThreadAndStopEndsItWithinOnePassInterval)
{
    ExpectStartAndStopWithinOneInterval<CCollectMining>(COLLECT_MINING, sizeof(MINING_DATA), 6);
    ExpectStartAndStopWithinOneInterval<CCollectSETTING1>(COLLECT_SETTING1, sizeof(SETTING_DATA), 1);
    ExpectStartAndStopWithinOneInterval<CCollectProductInfo>(COLLECT_PRODUCTINFO, sizeof(PRODUCTS_INFO_DATA), 1);
}

// A one-folder collector that sees the stop after its folder returns at
// once: the stop costs the current file's work and no pass interval.
TEST_F(CCollectThreadTest, OneFolderCollectorEndsAfterItsFileWithoutSleeping)
{
    Block(COLLECT_SETTING1);
    WriteText("in/a.csv", "A\n");
    CRingQueue queue(sizeof(SETTING_DATA), 5, 0);
    TThreadCollector<CCollectSETTING1> collector;
    ASSERT_EQ(collector.Init(&queue), 1);

    // The pass found the file and pauses before reading it.
    ASSERT_TRUE(m_pClock->WaitForSleepers(1));
    collector.RequestStop();
    std::future<void> stopped = std::async(std::launch::async, [&collector] { collector.Stop(); });
    m_pClock->Advance(100);
    if (stopped.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the collector slept after its folder";
        m_pClock->Advance(CCollectSETTING1::PASS_INTERVAL);
    }
    stopped.wait();
    EXPECT_EQ(m_pClock->GetElapsed(), 100u);
    EXPECT_TRUE(Exists("out/202612210930/a.csv"));
    EXPECT_EQ(queue.Peek(NULL), (int)sizeof(SETTING_DATA));
}
