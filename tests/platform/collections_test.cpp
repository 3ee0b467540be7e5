/*
 * Checks the MFC-style containers CArray, CStringList and CStringArray: how they grow, shift,
 * clamp and release elements, and which list positions stay valid. A copy-counting element type
 * and a shared_ptr's use count make visible what the containers do with their storage.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Counts copies, so growth by moving can be told from growth by copying.
struct CCounted
{
    // Shared by all instances, so a test must reset it before it counts.
    static int s_nCopies;
    int n = 0;
    CCounted() = default;
    explicit CCounted(int nValue) : n(nValue)
    {
    }
    CCounted(const CCounted &o) : n(o.n)
    {
        ++s_nCopies;
    }
    // Not counted, and not noexcept: a container that grows through std::move_if_noexcept would
    // copy instead, and the count would show it.
    CCounted(CCounted &&o) : n(o.n)
    {
    }
    CCounted &operator=(const CCounted &o)
    {
        n = o.n;
        ++s_nCopies;
        return *this;
    }
    CCounted &operator=(CCounted &&o)
    {
        n = o.n;
        return *this;
    }
};
int CCounted::s_nCopies = 0;
} // namespace

TEST(CArrayTest, GrowsByMovingElements)
{
    CArray<CCounted, const CCounted &> ar;
    CCounted::s_nCopies = 0;
    for (int i = 0; i < 10000; ++i)
        ar.Add(CCounted(i));
    // One copy per Add (the argument), none when the storage grows.
    EXPECT_EQ(10000, CCounted::s_nCopies);
    ASSERT_EQ(10000, ar.GetSize());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(i, ar[i].n);
}

TEST(CArrayTest, AddOfItsOwnElementSurvivesGrowth)
{
    CArray<CString, const CString &> ar;
    ar.Add("first");
    // The argument refers into the array's own storage, so Add must not lose its value when growth
    // replaces that storage.
    for (int i = 0; i < 100; ++i)
        ar.Add(ar[0]);
    EXPECT_STREQ("first", ar[100]);
}

TEST(CArrayTest, SizeInsertAndRemove)
{
    CArray<int, int> ar;
    ar.SetSize(3);
    EXPECT_EQ(0, ar[2]);
    ar.SetAt(1, 5);
    // The array goes from {0,5,0} to {9,9,0,5,0}; RemoveAt(3) then takes out the 5 and leaves
    // {9,9,0,0}.
    ar.InsertAt(0, 9, 2);
    ar.RemoveAt(3);
    ASSERT_EQ(4, ar.GetSize());
    EXPECT_EQ(9, ar[0]);
    EXPECT_EQ(9, ar[1]);
    EXPECT_EQ(0, ar[2]);
    EXPECT_EQ(0, ar[3]);
    // A count past the end is clamped, so the two nines remain.
    ar.RemoveAt(2, 99);
    EXPECT_EQ(2, ar.GetSize());
    ar.SetAtGrow(5, 7);
    EXPECT_EQ(6, ar.GetCount());
    EXPECT_EQ(7, ar.ElementAt(5));
    CArray<int, int> arCopy(ar);
    ar.RemoveAll();
    EXPECT_TRUE(ar.IsEmpty());
    EXPECT_EQ(7, arCopy.GetData()[5]);
}

TEST(CArrayTest, DestroysWhatItHolds)
{
    auto p = std::make_shared<int>(1);
    {
        CArray<std::shared_ptr<int>, const std::shared_ptr<int> &> ar;
        for (int i = 0; i < 50; ++i)
            ar.Add(p);
        ar.SetSize(10);
        // Fifty copies shrink to ten, and p itself is the eleventh owner.
        EXPECT_EQ(11, p.use_count());
    }
    EXPECT_EQ(1, p.use_count());
}

TEST(CStringListTest, PositionsWalkAndSurviveOtherRemovals)
{
    CStringList list;
    list.AddTail("b");
    POSITION posC = list.AddTail("c");
    list.AddHead("a");
    list.InsertAfter(posC, "d");
    CString strAll;
    // GetNext returns the element at pos and moves pos on; it becomes null after the last one.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        strAll += list.GetNext(pos);
    EXPECT_STREQ("abcd", strAll);
    EXPECT_STREQ("a", list.RemoveHead());
    EXPECT_STREQ("d", list.RemoveTail());
    EXPECT_STREQ("c", list.GetAt(posC));
    list.RemoveAt(list.Find("b"));
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(posC, list.GetHeadPosition());
    EXPECT_EQ(nullptr, list.Find("b"));
    // Appending a list to itself must stop at its original length, or it would never end.
    list.AddTail(list);
    EXPECT_EQ(2, list.GetCount());
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
}

TEST(CStringArrayTest, HoldsStrings)
{
    CStringArray ar;
    EXPECT_EQ(0, ar.Add("x"));
    EXPECT_EQ(1, ar.Add(CString("表")));
    EXPECT_EQ(2, ar[1].GetLength());
    EXPECT_EQ(1, ar.GetUpperBound());
}
