/*
 * Drives a fixed-count ring queue and the block allocator declared beside it through their edges
 * and compares results with hand-worked numbers. Queue tests push numbered items and pop them
 * back, so a lost, repeated or reordered element shows up as a wrong number. Return codes carry
 * the state: a positive length for an element, 0 for nothing there, -1 for a refusal or a drained
 * shutdown. A queue must be created before use and destroyed before it can be created again. The
 * threaded tests share one queue between threads and compare plain variables after joining. The
 * block tests check size rounding, addresses and zeroing.
 */
#include "engine/ringqueue.h"

#include "platform/clock.h"
#include "platform/debug.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
// One element of a queue of 16-byte elements, with an id and a fill byte.
struct Item
{
    int nId;
    // Together with the 4-byte id this makes 16 bytes, the element size the queues of Item are
    // created with.
    BYTE abFill[12];
};

Item MakeItem(int nId)
{
    Item t;
    t.nId = nId;
    // The fill follows the low byte of the id, so -1 fills with 0xFF and 256 with 0.
    memset(t.abFill, nId & 0xFF, sizeof(t.abFill));
    return t;
}

// Folds both outcomes into one number: the id when a whole Item came out, otherwise -1000 plus the
// result of Pop. An empty queue gives -1000 and a refusal -1001, neither of which collides with an
// id used here.
int PopId(CRingQueue &queue)
{
    Item t = {};
    int n = queue.Pop(&t, 0);
    return n == static_cast<int>(sizeof(Item)) ? t.nId : -1000 + n;
}
} // namespace

TEST(RingQueueTest, FillsExactlyToItsCountAndWrapsInOrder)
{
    // A count of 1 is the tightest case, since full and empty then fall on the same slot and
    // cannot be told apart by the indexes alone.
    const UINT aCounts[] = {1, 2, 5, 20};
    for (UINT nCount : aCounts)
    {
        CRingQueue queue;
        ASSERT_TRUE(queue.Create(sizeof(Item), nCount, 0));
        int nNext = 0, nExpect = 0;
        // Three rounds of fill and drain carry both indexes through 0 several times.
        for (int nRound = 0; nRound < 3; ++nRound)
        {
            for (UINT i = 0; i < nCount; ++i)
            {
                Item t = MakeItem(nNext++);
                EXPECT_TRUE(queue.Push(&t, 0)) << nCount;
            }
            // The refused item carries -1, so if a full queue stored it over an element, the drain
            // below would meet -1 in place of the next expected number.
            Item tExtra = MakeItem(-1);
            EXPECT_FALSE(queue.Push(&tExtra, 0)) << "full at " << nCount;
            for (UINT i = 0; i < nCount; ++i)
                EXPECT_EQ(PopId(queue), nExpect++) << nCount;
            EXPECT_EQ(PopId(queue), -1000) << "empty at " << nCount;
        }
        // Interleaved, one ahead: every slot serves as the edge in turn.
        for (int i = 0; i < 3 * static_cast<int>(nCount) + 1; ++i)
        {
            // The queue is empty at the start of each pass, so the pair uses one slot and moves
            // on. With 5 slots there are 16 passes, which go round three times and return to the
            // starting slot.
            Item t = MakeItem(nNext++);
            ASSERT_TRUE(queue.Push(&t, 0));
            EXPECT_EQ(PopId(queue), nExpect++);
        }
    }
}

TEST(RingQueueTest, PartialPushCopiesOnlyItsBytes)
{
    // Each slot keeps its own length: the first push below records 5, the second the full 8, and
    // Pop reports each in turn.
    CRingQueue queue(8, 3, 0);
    const BYTE abData[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(queue.Push(abData, 9)); // one byte over the element size
    ASSERT_TRUE(queue.Push(abData, 5));
    ASSERT_TRUE(queue.Push(abData, 0)); // 0 means the whole element
    BYTE abBuffer[8];
    memset(abBuffer, 0xEE, sizeof(abBuffer));
    // With NULL, Peek gives the length of the oldest element and copies nothing, so a caller can
    // ask for the size first.
    EXPECT_EQ(queue.Peek(NULL), 5);
    EXPECT_EQ(queue.Pop(abBuffer, 0), 5);
    // The last three bytes keep the 0xEE put there beforehand, because Pop copies the 5 stored
    // bytes and not the whole 8-byte slot.
    const BYTE abAfterPartial[8] = {1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(abBuffer, abAfterPartial, 8), 0);
    EXPECT_EQ(queue.Pop(abBuffer, 0), 8);
    EXPECT_EQ(memcmp(abBuffer, abData, 8), 0);
}

TEST(RingQueueTest, PeekShowsTheOldestWithoutRemovingIt)
{
    CRingQueue queue(sizeof(Item), 4, 0);
    EXPECT_EQ(queue.Peek(NULL), 0);
    Item tA = MakeItem(1), tB = MakeItem(2);
    queue.Push(&tA, 0);
    queue.Push(&tB, 0);
    Item t = {};
    EXPECT_EQ(queue.Peek(NULL), static_cast<int>(sizeof(Item)));
    EXPECT_EQ(queue.Peek(&t), static_cast<int>(sizeof(Item)));
    EXPECT_EQ(t.nId, 1);
    EXPECT_EQ(PopId(queue), 1);
    EXPECT_EQ(PopId(queue), 2);
}

TEST(RingQueueTest, PeekBackLooksBehindTheProducer)
{
    // Three slots and two pushes leave the write position at slot 2. One back is slot 1 with id
    // 11, two back is slot 0 with id 10, and both 0 and 3 back land on the empty slot 2.
    CRingQueue queue(sizeof(Item), 3, 0);
    Item tA = MakeItem(10), tB = MakeItem(11), t = {};
    queue.Push(&tA, 0);
    queue.Push(&tB, 0);
    EXPECT_EQ(queue.PeekBack(1, &t), static_cast<int>(sizeof(Item)));
    EXPECT_EQ(t.nId, 11);
    EXPECT_EQ(queue.PeekBack(2, &t), static_cast<int>(sizeof(Item)));
    EXPECT_EQ(t.nId, 10);
    EXPECT_EQ(queue.PeekBack(0, &t), 0); // the slot the next push fills
    EXPECT_EQ(queue.PeekBack(3, &t), 0); // the count is the same slot
    // Distances from 0 to the count are accepted, so 4 is the first one too large for 3 slots.
    const int aOutside[] = {-1, 4, 1000};
    for (int nBack : aOutside)
        EXPECT_EQ(queue.PeekBack(nBack, &t), -1) << nBack;
    // The third push wraps the write position to slot 0, which is why distance 0 now finds id 10.
    Item tC = MakeItem(12);
    queue.Push(&tC, 0);
    EXPECT_EQ(queue.PeekBack(0, &t), static_cast<int>(sizeof(Item))); // full: the oldest
    EXPECT_EQ(t.nId, 10);
    PopId(queue);
    PopId(queue);
    PopId(queue);
    // Popped slots report length 0 even though the distance is in range, so old contents are not
    // offered again.
    EXPECT_EQ(queue.PeekBack(1, &t), 0);
}

// Before Create, operations answer with their failure value, FALSE or -1, while the plain getters
// answer FALSE or 0.
TEST(RingQueueTest, NotCreatedQueueRefusesEverything)
{
    CRingQueue queue;
    Item t = MakeItem(1);
    EXPECT_FALSE(queue.Push(&t, 0));
    EXPECT_EQ(queue.Pop(&t, 0), -1);
    EXPECT_EQ(queue.Peek(&t), -1);
    EXPECT_EQ(queue.PeekBack(0, &t), -1);
    EXPECT_FALSE(queue.Clear());
    EXPECT_FALSE(queue.Shutdown());
    EXPECT_FALSE(queue.SetOption(0));
    EXPECT_FALSE(queue.Destroy());
    EXPECT_FALSE(queue.IsShutdown());
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(queue.GetElementSize(), 0u);
}

TEST(RingQueueTest, CreateRefusesBadSizesAndASecondCreate)
{
    // Sizes are worked out in 32 bits, and a slot takes 8 bytes beyond its element. For the last
    // row, 0x7FFFFFF8 + 8 is 0x80000000, and two of those make exactly 2^32, which would wrap to
    // an area of 0 bytes.
    static const struct
    {
        UINT nElementSize;
        UINT nCount;
    } s_aRefused[] = {
        {16, 0},           {0, 4}, // no element: every push would carry nothing
        {0xFFFFFFF8u, 1},          // the stride itself wraps
        {16, 0x20000000u},         // count × 8 reaches 2^32
        {0x7FFFFFF8u, 2},          // count × stride reaches 2^32
    };
    for (const auto &c : s_aRefused)
    {
        CRingQueue queue;
        EXPECT_FALSE(queue.Create(c.nElementSize, c.nCount, 0)) << c.nElementSize << " x " << c.nCount;
        // A refused Create must leave the queue in its not-created state, which Pop reports as -1
        // and not as the 0 of an empty queue.
        Item t = {};
        EXPECT_EQ(queue.Pop(&t, 0), -1);
    }

    CRingQueue queue(sizeof(Item), 2, 0);
    Item tA = MakeItem(5);
    queue.Push(&tA, 0);
    EXPECT_FALSE(queue.Create(32, 9, 0));
    EXPECT_EQ(queue.GetElementSize(), sizeof(Item));
    EXPECT_EQ(queue.GetCount(), 2u);
    EXPECT_EQ(PopId(queue), 5); // the first queue is untouched
    EXPECT_TRUE(queue.Destroy());
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_TRUE(queue.Create(32, 9, 0));
    EXPECT_EQ(queue.GetCount(), 9u);
}

TEST(RingQueueTest, ShutdownRefusesPushesAndDrainsToMinusOne)
{
    CTraceCapture capture;
    CRingQueue queue(sizeof(Item), 4, 0);
    Item tA = MakeItem(1), tB = MakeItem(2);
    queue.Push(&tA, 0);
    queue.Push(&tB, 0);
    EXPECT_TRUE(queue.Shutdown());
    EXPECT_TRUE(queue.IsShutdown());
    EXPECT_FALSE(queue.Push(&tA, 0));
    // Repeating Shutdown succeeds, so callers need not check whether it was done already.
    EXPECT_TRUE(queue.Shutdown());
    EXPECT_EQ(PopId(queue), 1);
    EXPECT_EQ(PopId(queue), 2);
    // Neither the refused push nor draining the remaining items writes a trace; the message comes
    // from a Pop that finds the closed queue empty.
    EXPECT_EQ(capture.GetText(), "");
    Item t;
    EXPECT_EQ(queue.Pop(&t, 0), -1);
    EXPECT_EQ(queue.Pop(&t, 0), -1);
    EXPECT_EQ(queue.Peek(&t), 0); // Peek ignores the shutdown
    EXPECT_NE(capture.GetText().find("キューはシャットダウン"), std::string::npos);
    // Clear also lifts the shutdown, making the same queue usable again without Destroy and
    // Create.
    EXPECT_TRUE(queue.Clear());
    EXPECT_FALSE(queue.IsShutdown());
    EXPECT_TRUE(queue.Push(&tA, 0));
    EXPECT_EQ(PopId(queue), 1);
}

TEST(RingQueueTest, ClearAndSetOptionEmptyTheQueue)
{
    CRingQueue queue(sizeof(Item), 3, 0);
    Item tA = MakeItem(1);
    queue.Push(&tA, 0);
    queue.Push(&tA, 0);
    PopId(queue); // indexes no longer at 0
    EXPECT_TRUE(queue.Clear());
    EXPECT_EQ(queue.Peek(NULL), 0);
    // Three accepted pushes prove that all the slots are free after Clear, whatever position the
    // indexes had reached.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(queue.Push(&tA, 0));
    // The queue is full at this point. Changing the option discards those three items, so the next
    // Pop finds id 2 and not 1.
    EXPECT_TRUE(queue.SetOption(RINGQUEUE_LOCK));
    EXPECT_EQ(queue.Peek(NULL), 0);
    Item tB = MakeItem(2);
    EXPECT_TRUE(queue.Push(&tB, 0));
    EXPECT_EQ(PopId(queue), 2);
    EXPECT_TRUE(queue.SetOption(0));
}

TEST(RingQueueTest, SemaphoreWaitTimesOutOnTheClockSeam)
{
    // The fake clock moves forward by itself during a wait, which allows the exact comparison with
    // 50 below; a real clock could overshoot.
    CFakeClock clock(CFakeClock::AUTO_ADVANCE);
    CRingQueue queue(sizeof(Item), 2, RINGQUEUE_SEMAPHORE);
    Item t;
    ULONGLONG ullStart = GetTickCount64();
    EXPECT_EQ(queue.Pop(&t, 50), 0);
    EXPECT_EQ(GetTickCount64() - ullStart, 50u);
    Item tA = MakeItem(3);
    queue.Push(&tA, 0);
    EXPECT_EQ(queue.Pop(&t, 50), static_cast<int>(sizeof(Item)));
    EXPECT_EQ(t.nId, 3);
}

TEST(RingQueueThreadTest, SemaphorePopWakesForAPushAndForShutdown)
{
    CRingQueue queue(sizeof(Item), 2, RINGQUEUE_SEMAPHORE);
    // -5 marks a Pop that has not returned yet, as it is neither a length nor one of the result
    // codes.
    std::atomic<int> nFirst{-5}, nSecond{-5};
    Item tGot = {};
    std::thread consumer(
        [&]
        {
            nFirst = queue.Pop(&tGot, INFINITE);
            nSecond = queue.Pop(&tGot, INFINITE);
        });
    Item tA = MakeItem(8);
    queue.Push(&tA, 0);
    // Waiting here makes sure the first Pop has finished, so the shutdown is what ends the second
    // one. It does not matter whether that Pop is already waiting, because a semaphore keeps its
    // count.
    while (nFirst == -5)
        std::this_thread::yield();
    EXPECT_EQ(nFirst, static_cast<int>(sizeof(Item)));
    queue.Shutdown();
    queue.Shutdown(); // released once only
    consumer.join();
    // tGot is a plain variable written by the consumer, so it is read after the join.
    EXPECT_EQ(tGot.nId, 8);
    EXPECT_EQ(nSecond, -1);
    Item t;
    EXPECT_EQ(queue.Pop(&t, 0), 0); // the one release is spent: a time-out, not -1
}

TEST(RingQueueThreadTest, TwoThreadsKeepOrderAndChecksum)
{
    // Numbered records of 608 bytes through 20 slots, as the mining queue.
    struct Record
    {
        unsigned nSeq;
        BYTE abBody[604];
    };
    const unsigned nTotal = 20000;
    // Option 0 takes no lock and suits this arrangement of one pushing and one popping thread.
    CRingQueue queue(sizeof(Record), 20, 0);
    unsigned long long ullSent = 0, ullGot = 0;
    bool bOrdered = true;
    std::thread producer(
        [&]
        {
            Record t;
            for (unsigned n = 0; n < nTotal;)
            {
                t.nSeq = n;
                memset(t.abBody, static_cast<int>(n * 31), sizeof(t.abBody));
                if (queue.Push(&t, 0))
                {
                    // Adds what the consumer will compute by summing bytes. For n = 10 the fill is
                    // 310 % 256 = 54, so the record adds 54 × 604 + 10 = 32626. The number
                    // advances on success alone, and a full queue means the same record is tried
                    // again.
                    ullSent += n * 31 % 256 * sizeof(t.abBody) + n;
                    ++n;
                }
                else
                    std::this_thread::yield();
            }
        });
    Record t;
    for (unsigned n = 0; n < nTotal;)
    {
        int nLength = queue.Pop(&t, 0);
        if (nLength == 0)
        {
            std::this_thread::yield();
            continue;
        }
        // A wrong length, including -1, is noted and the loop still advances, so the test fails on
        // the flag instead of spinning.
        if (nLength != static_cast<int>(sizeof(Record)) || t.nSeq != n)
            bOrdered = false;
        unsigned long long ullBody = 0;
        for (BYTE b : t.abBody)
            ullBody += b;
        ullGot += ullBody + t.nSeq;
        ++n;
    }
    // The join must come before ullSent is read, because the producer updates it without
    // synchronisation.
    producer.join();
    EXPECT_TRUE(bOrdered);
    EXPECT_EQ(ullGot, ullSent);
    EXPECT_EQ(queue.Peek(NULL), 0);
}

TEST(RingQueueThreadTest, LockLetsSeveralProducersShare)
{
    // Two threads push at once, so the queue needs the lock option.
    CRingQueue queue(sizeof(Item), 8, RINGQUEUE_LOCK);
    const int nPerProducer = 20000;
    std::atomic<int> nDone{0};
    auto fnProduce = [&](int nBase)
    {
        for (int i = 0; i < nPerProducer;)
        {
            Item t = MakeItem(nBase + i);
            if (queue.Push(&t, 0))
                ++i;
            else
                std::this_thread::yield();
        }
        ++nDone;
    };
    std::thread p1(fnProduce, 0), p2(fnProduce, 1000000);
    // Starting at -1 makes 0 the first number expected from each producer.
    std::vector<int> vecLast = {-1, -1};
    int nGot = 0;
    bool bOrdered = true;
    while (nGot < 2 * nPerProducer)
    {
        Item t;
        if (queue.Pop(&t, 0) <= 0)
        {
            std::this_thread::yield();
            continue;
        }
        // The bases 0 and 1000000 lie further apart than the 20000 items per producer, so the id
        // tells its origin: 1000007 is item 7 of the second producer and must follow item 6. Items
        // of the two may interleave freely.
        int nWho = t.nId >= 1000000 ? 1 : 0;
        int nSeq = t.nId - nWho * 1000000;
        if (nSeq != vecLast[nWho] + 1)
            bOrdered = false;
        vecLast[nWho] = nSeq;
        ++nGot;
    }
    p1.join();
    p2.join();
    EXPECT_TRUE(bOrdered); // each producer's own order survives
}

TEST(RingQueueTest, QueueIsAlignedTo32Bytes)
{
    // The leading char would put the queue at an odd offset if the type did not demand its own
    // alignment, and allocating with new checks that the heap honours it as well.
    struct Holder
    {
        char c;
        CRingQueue queue;
    };
    EXPECT_EQ(alignof(CRingQueue), 32u);
    Holder *pHolder = new Holder;
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(&pHolder->queue) % 32, 0u);
    delete pHolder;
}

TEST(LockedBlockArrayTest, BlockSizeRuleAtItsEdges)
{
    CLockedBlockArray blocks;
    // G is 65536 and M is 4194304. In the third row 4161 elements of 1008 bytes fit into M, taking
    // 4194288 bytes, which round up to a whole M.
    static const struct
    {
        SIZE_T nAligned;
        int nCount;
        SIZE_T nBlock;
    } s_aCases[] = {
        {65520, 1, 65520},                // below G: exactly the elements
        {65536, 1, 65536},                // at G: rounded (already whole)
        {1008, 10000, 4194304},           // the worked example
        {4194304, 3, 4194304},            // one element reaches M: one per block
        {4194320, 2, 4259840},            // an element above M, rounded up to G
        {1008, 100, 131072},              // below M: the total rounded up
        {16, 262144 * 2 - 2048, 4194304}, // a remainder within a granule of M: whole M blocks
        {48, 100000, 4194304},            // 87381 per block, rounded to M
    };
    for (const auto &c : s_aCases)
        EXPECT_EQ(blocks.CalcBlockSize(c.nAligned, c.nCount), c.nBlock) << c.nAligned << " x " << c.nCount;
}

TEST(LockedBlockArrayTest, WorkedExampleGivesThreeLockedBlocks)
{
    CLockedBlockArray blocks;
    // 1000 is rounded up to 1008, a multiple of 16. With 4161 elements per block, two full blocks
    // hold 8322 and the third holds the remaining 1678.
    ASSERT_TRUE(blocks.Allocate(1000, 10000, TRUE));
    EXPECT_EQ(blocks.GetCount(), 10000);
    // Element 4161 opens the second block, 8322 the third.
    const int aFirsts[] = {0, 4161, 8322};
    for (int i : aFirsts)
    {
        void *p = blocks.GetAt(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(p) % 65536, 0u) << i; // a locked block's start
        MEMORY_BASIC_INFORMATION tInfo;
        EXPECT_EQ(VirtualQuery(p, &tInfo, sizeof(tInfo)), sizeof(tInfo)) << i;
    }
    // Elements are contiguous within a block, 1008 bytes apart; across blocks the address has to
    // come from GetAt.
    EXPECT_EQ(static_cast<BYTE *>(blocks.GetAt(4160)) - static_cast<BYTE *>(blocks.GetAt(0)), 4160 * 1008);
    MEMORY_BASIC_INFORMATION tLast;
    VirtualQuery(blocks.GetAt(8322), &tLast, sizeof(tLast));
    // The last block covers just its own elements in whole 4096-byte pages: 1678 × 1008 = 1691424
    // bytes, rounded up to 413 pages.
    EXPECT_EQ(tLast.RegionSize, (1678u * 1008 + 4095) / 4096 * 4096);
    EXPECT_TRUE(blocks.Free());
    EXPECT_EQ(blocks.GetCount(), 0);
    EXPECT_FALSE(blocks.Free());
}

TEST(LockedBlockArrayTest, HeapBlockBelowTheGranularityLockedFromItOn)
{
    // The choice is made on the rounded size: 65521 becomes 65536 and is locked, while 65520 is
    // already a multiple of 16 and stays on the heap.
    static const struct
    {
        SIZE_T nSize;
        bool bLocked;
    } s_aCases[] = {
        {65520, false}, {65521, true}, {65536, true}, {20 * (608 + 8), false}}; // the last: the mining queue's area
    for (const auto &c : s_aCases)
    {
        CLockedBlockArray blocks;
        ASSERT_TRUE(blocks.Allocate(c.nSize, 1, TRUE)) << c.nSize;
        void *p = blocks.GetAt(0);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(p) % 16, 0u);
        MEMORY_BASIC_INFORMATION tInfo;
        // VirtualQuery is expected to know locked blocks and return 0 for heap ones, which tells
        // the two kinds apart.
        EXPECT_EQ(VirtualQuery(p, &tInfo, sizeof(tInfo)) != 0, c.bLocked) << c.nSize;
        EXPECT_TRUE(blocks.Free()) << c.nSize;
    }
}

TEST(LockedBlockArrayTest, RefusalsBoundsAndZeroing)
{
    CLockedBlockArray blocks;
    EXPECT_FALSE(blocks.Allocate(0, 4, TRUE));
    EXPECT_FALSE(blocks.Allocate(8, 0, TRUE));
    EXPECT_FALSE(blocks.Allocate(8, -1, TRUE));
    EXPECT_FALSE(blocks.ZeroElement(0)); // nothing held
    ASSERT_TRUE(blocks.Allocate(20, 3, TRUE));
    // Allocate refuses while blocks are held; Reallocate further down is the call that replaces
    // them.
    EXPECT_FALSE(blocks.Allocate(20, 3, TRUE));
    EXPECT_EQ(blocks.GetAt(3), nullptr);
    EXPECT_FALSE(blocks.ZeroElement(3));
    // 20 bytes are rounded up to 32, so neighbours lie 32 bytes apart.
    EXPECT_EQ(static_cast<BYTE *>(blocks.GetAt(1)) - static_cast<BYTE *>(blocks.GetAt(0)), 32);

    for (int i = 0; i < 3; ++i)
        memset(blocks.GetAt(i), 0xAB, 32);
    EXPECT_TRUE(blocks.ZeroElement(1));
    // Byte 31 lies in the padding after the 20 requested bytes, so zeroing covers the whole
    // rounded element and stops before the next one.
    EXPECT_EQ(static_cast<BYTE *>(blocks.GetAt(1))[31], 0);
    EXPECT_EQ(static_cast<BYTE *>(blocks.GetAt(2))[0], 0xAB);
    // Index -1 stands for all the elements.
    EXPECT_TRUE(blocks.ZeroElement(-1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<BYTE *>(blocks.GetAt(i))[0], 0) << i;

    EXPECT_TRUE(blocks.Contains(blocks.GetAt(2)));
    // Contains accepts the start address of an element, not an address in its middle, even though
    // that memory belongs to the array.
    EXPECT_FALSE(blocks.Contains(static_cast<BYTE *>(blocks.GetAt(2)) + 16));
    EXPECT_FALSE(blocks.Contains(&blocks));

    memset(blocks.GetAt(0), 0xCD, 32);
    EXPECT_TRUE(blocks.Reallocate(20, 3, TRUE)); // same shape: zeroed in place
    EXPECT_EQ(static_cast<BYTE *>(blocks.GetAt(0))[0], 0);
    EXPECT_TRUE(blocks.Reallocate(40, 5, TRUE));
    EXPECT_EQ(blocks.GetCount(), 5);
    EXPECT_NE(blocks.GetAt(4), nullptr);
}

TEST(LockedBlockArrayTest, LockedPagesRoundTrip)
{
    void *p = CLockedBlockArray::AllocLockedPages(3 * 65536, TRUE);
    ASSERT_NE(p, nullptr);
    // Checks the last of the 196608 bytes, so the zeroed area reaches the end of the third
    // granule.
    EXPECT_EQ(static_cast<BYTE *>(p)[3 * 65536 - 1], 0);
    EXPECT_TRUE(CLockedBlockArray::FreeLockedPages(p));
    EXPECT_FALSE(CLockedBlockArray::FreeLockedPages(p)); // released already
    EXPECT_FALSE(CLockedBlockArray::FreeLockedPages(NULL));
}
