/*
 * Checks which value each CAtomic operation returns, that a copy counts separately, and that
 * concurrent updates are not lost. The first test is one chain on a single object, so each
 * expectation depends on the value left by the steps before it.
 */
#include "engine/atomic.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Each step's result is the old or the new value as its name promises;
// mixing the two up is the fault this sequence would show.
TEST(AtomicTest, ResultsAreOldOrNewValueAsNamed)
{
    CAtomic atom(5);
    EXPECT_EQ(atom.Add(3), 8);
    // Returns the 8 from before the addition; the cell now holds 10.
    EXPECT_EQ(atom.ExchangeAdd(2), 8);
    EXPECT_EQ(atom.GetValue(), 10);
    EXPECT_EQ(atom.PostDecrement(), 10);
    EXPECT_EQ(atom.GetValue(), 9);
    EXPECT_EQ(atom.Decrement(), 8);
    EXPECT_EQ(atom.CompareExchange(8, 1), 8);
    EXPECT_EQ(atom.GetValue(), 1);
    // The cell holds 1, not 8, so nothing is stored and the current value comes back.
    EXPECT_EQ(atom.CompareExchange(8, 2), 1);
    EXPECT_EQ(atom.GetValue(), 1);
    EXPECT_TRUE(atom.IsNonZero());

    EXPECT_EQ(atom.Subtract(4), -3);
    EXPECT_EQ(atom.ExchangeSubtract(1), -3);
    // The step before returned -3 but left -4. This one returns that -4 and leaves -3, so
    // Increment then gives -2.
    EXPECT_EQ(atom.PostIncrement(), -4);
    EXPECT_EQ(atom.Increment(), -2);
    EXPECT_EQ(atom.Exchange(0), -2);
    EXPECT_FALSE(atom.IsNonZero());
    EXPECT_EQ(atom.Set(7), 0);
    // Unlike ordinary assignment, this yields the old value, 7, and not the 9 just stored.
    EXPECT_EQ((atom = 9), 7);
    EXPECT_EQ(atom.GetValue(), 9);
}

TEST(AtomicTest, CopyHasItsOwnCell)
{
    CAtomic atom(4);
    CAtomic copy(atom);
    copy.Increment();
    EXPECT_EQ(atom.GetValue(), 4);
    EXPECT_EQ(copy.GetValue(), 5);
}

TEST(AtomicThreadTest, ConcurrentIncrementsLoseNoUpdate)
{
    CAtomic atom;
    const int nThreads = 4;
    const int nEach = 50000;
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < nThreads; ++t)
        vecThreads.emplace_back(
            [&]
            {
                // Each round adds two and takes one away, a net gain of one, so four threads of
                // 50000 rounds must end at 200000.
                for (int i = 0; i < nEach; ++i)
                {
                    atom.Increment();
                    atom.PostIncrement();
                    atom.Decrement();
                }
            });
    for (auto &t : vecThreads)
        t.join();
    EXPECT_EQ(atom.IsNonZero(), TRUE);
    EXPECT_EQ(atom.ExchangeAdd(0), nThreads * nEach);
}
