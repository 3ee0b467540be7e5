// Whole-thread runs of the collectors. Time moves by hand: the pass sleeps
// on the fake clock, so a stop requested during the sleep must end the
// thread exactly when one pass interval has passed.
#include "engine/collectmining.h"
#include "engine/collectproductinfo.h"
#include "engine/collectsetting1.h"
#include "tests/engine/collect_fixture.h"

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
