#include "platform/slist.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "tests/common/take_give_race.h"

namespace
{
struct TestEntry
{
    SLIST_ENTRY tLink; // first, so the entry's address is the element's
    std::atomic<int> nHolders{0};
    int nIndex = 0;
};
} // namespace

TEST(SListTest, PushesAndPopsLastInFirstOutWithDepth)
{
    SLIST_HEADER tHead;
    InitializeSListHead(&tHead);
    std::vector<TestEntry> vecEntries(3);
    EXPECT_EQ(InterlockedPopEntrySList(&tHead), nullptr);
    EXPECT_EQ(InterlockedPushEntrySList(&tHead, &vecEntries[0].tLink), nullptr);
    EXPECT_EQ(InterlockedPushEntrySList(&tHead, &vecEntries[1].tLink), &vecEntries[0].tLink);
    InterlockedPushEntrySList(&tHead, &vecEntries[2].tLink);
    EXPECT_EQ(QueryDepthSList(&tHead), 3);
    EXPECT_EQ(InterlockedPopEntrySList(&tHead), &vecEntries[2].tLink);
    EXPECT_EQ(QueryDepthSList(&tHead), 2);

    // A flush hands back the chain still linked, and empties the list.
    PSLIST_ENTRY pChain = InterlockedFlushSList(&tHead);
    ASSERT_EQ(pChain, &vecEntries[1].tLink);
    EXPECT_EQ(pChain->Next, &vecEntries[0].tLink);
    EXPECT_EQ(QueryDepthSList(&tHead), 0);
    EXPECT_EQ(InterlockedPopEntrySList(&tHead), nullptr);
    EXPECT_EQ(InterlockedFlushSList(&tHead), nullptr);
}

// Threads take and give back entries as fast as they can. A lost update or
// an ABA pop would hand one entry to two holders at once, or lose or
// duplicate an entry in the list.
TEST(SListThreadTest, NoEntryIsHeldTwiceOrLost)
{
    const int nEntries = 16;
    const int nThreads = 6;
    const int nRounds = 20000;
    SLIST_HEADER tHead;
    InitializeSListHead(&tHead);
    std::vector<TestEntry> vecEntries(nEntries);
    for (int i = 0; i < nEntries; ++i)
    {
        vecEntries[i].nIndex = i;
        InterlockedPushEntrySList(&tHead, &vecEntries[i].tLink);
    }

    EXPECT_EQ(CountDoubleHolds(
                  nThreads, nRounds, [&] { return reinterpret_cast<TestEntry *>(InterlockedPopEntrySList(&tHead)); },
                  [](TestEntry *pEntry) -> std::atomic<int> & { return pEntry->nHolders; },
                  [&](TestEntry *pEntry) { InterlockedPushEntrySList(&tHead, &pEntry->tLink); }),
              0);
    EXPECT_EQ(QueryDepthSList(&tHead), nEntries);
    std::set<int> setSeen;
    while (auto *pEntry = reinterpret_cast<TestEntry *>(InterlockedPopEntrySList(&tHead)))
        EXPECT_TRUE(setSeen.insert(pEntry->nIndex).second) << "entry listed twice: " << pEntry->nIndex;
    EXPECT_EQ(static_cast<int>(setSeen.size()), nEntries);
}
