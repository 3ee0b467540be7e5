#include "library/memmanager.h"

#include "platform/debug.h"
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

BOOL IsZero(const void *p, SIZE_T nSize)
{
    const BYTE *pby = (const BYTE *)p;
    for (SIZE_T i = 0; i < nSize; i++)
        if (pby[i] != 0)
            return FALSE;
    return TRUE;
}

// The attached kind is left out because it refuses Alloc and ReAlloc.
const int s_anAllocKinds[] = {MEMKIND_NEW, MEMKIND_HEAP, MEMKIND_PHYSICAL, MEMKIND_LOCKED};

} // namespace

TEST(MemManagerTest, InitRules)
{
    CMemManager mem;
    EXPECT_TRUE(mem.IsEmpty());
    EXPECT_FALSE(mem.Init(6, NULL, 0, NULL));
    EXPECT_FALSE(mem.Init(-1, NULL, 0, NULL));
    char sz[4];
    EXPECT_FALSE(mem.Init(MEMKIND_ATTACHED, sz, 0, NULL));
    EXPECT_FALSE(mem.Init(MEMKIND_PHYSICAL, sz, sizeof(sz), NULL)); // an attached kind-3 block needs its record
    // Kind 0 is a valid setting, but it cannot allocate.
    EXPECT_TRUE(mem.Init(0, NULL, 0, NULL));
    EXPECT_EQ(mem.Alloc(16), nullptr);
    EXPECT_TRUE(mem.Init(MEMKIND_HEAP, NULL, 0, NULL));
    ASSERT_NE(mem.Alloc(16), nullptr);
    // The kind decides how the block is released, so changing it now would free heap memory by the
    // wrong means. The refusal leaves the old kind in place.
    EXPECT_FALSE(mem.Init(MEMKIND_NEW, NULL, 0, NULL)); // not while a block is held
    EXPECT_EQ(mem.GetKind(), MEMKIND_HEAP);
}

// Every kind that allocates must zero-fill, keep contents across a resize and
// release by its own means (a wrong release would crash or leak locked pages).
TEST(MemManagerTest, AllocResizeAndFreeEveryKind)
{
    for (int nKind : s_anAllocKinds)
    {
        CMemManager mem;
        ASSERT_TRUE(mem.Init(nKind, NULL, 0, NULL)) << nKind;
        EXPECT_EQ(mem.Alloc(0), nullptr);
        BYTE *p = (BYTE *)mem.Alloc(100);
        ASSERT_NE(p, nullptr) << nKind;
        // A second Alloc is refused while a block is held; otherwise the first pointer would be
        // lost.
        EXPECT_EQ(mem.Alloc(100), nullptr) << nKind;
        EXPECT_EQ(mem.GetPtr(), p);
        EXPECT_EQ(mem.GetSize(), 100u);
        EXPECT_TRUE(IsZero(p, 100)) << nKind;
        memset(p, 0xAB, 100);

        p = (BYTE *)mem.ReAlloc(200);
        ASSERT_NE(p, nullptr) << nKind;
        EXPECT_EQ(p[99], 0xAB) << nKind;
        EXPECT_TRUE(IsZero(p + 100, 100)) << nKind;
        // Reserve only grows: 50 is below the current 200, so the block and its size stay the
        // same.
        EXPECT_EQ(mem.Reserve(50), p) << nKind;
        EXPECT_EQ(mem.GetSize(), 200u);
        EXPECT_EQ(mem.ReAlloc(200), p);
        // A resize to 0 fails without releasing anything, which is why the next ReAlloc still
        // finds the 0xAB bytes.
        EXPECT_EQ(mem.ReAlloc(0), nullptr);
        p = (BYTE *)mem.ReAlloc(50);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(mem.GetSize(), 50u);
        EXPECT_EQ(p[49], 0xAB);

        mem.Clear();
        EXPECT_TRUE(IsZero(p, 50));
        EXPECT_TRUE(mem.Free()) << nKind;
        EXPECT_TRUE(mem.IsEmpty());
        // Freeing an empty object succeeds, so callers need not check first.
        EXPECT_TRUE(mem.Free());
        EXPECT_EQ(mem.GetKind(), nKind);
        EXPECT_NE(mem.Alloc(10), nullptr) << nKind; // the kind survives Free
    }
}

TEST(MemManagerTest, AttachedBlockIsNeverReleased)
{
    char szOwned[8] = "owned";
    CMemManager mem;
    ASSERT_TRUE(mem.Init(MEMKIND_ATTACHED, szOwned, sizeof(szOwned), NULL));
    EXPECT_EQ(mem.GetPtr(), szOwned);
    EXPECT_EQ(mem.Alloc(4), nullptr);
    // Attached memory belongs to the caller and cannot be resized here; the refusal leaves the
    // attachment intact.
    EXPECT_EQ(mem.ReAlloc(16), nullptr);
    EXPECT_EQ(mem.GetPtr(), szOwned);
    EXPECT_TRUE(mem.Free());
    EXPECT_TRUE(mem.IsEmpty());
    EXPECT_STREQ(szOwned, "owned");
    mem.Clear();
}

// A block given with kind 0 cannot be released: it stays held, Free says
// FALSE every time, and a debug build reports it and carries on (it used
// to end the process at its assertion).
TEST(MemManagerTest, FailedReleaseKeepsTheBlockAndCarriesOn)
{
    CTraceCapture capture;
    char szBuffer[10] = "kept";
    {
        CMemManager mem;
        ASSERT_TRUE(mem.Init(0, szBuffer, sizeof(szBuffer), NULL));
        EXPECT_FALSE(mem.Free());
        EXPECT_EQ(mem.GetPtr(), szBuffer);
        EXPECT_EQ(mem.GetSize(), sizeof(szBuffer));
        EXPECT_FALSE(mem.Free());
        EXPECT_FALSE(mem.IsEmpty());
    }
    EXPECT_STREQ(szBuffer, "kept");
#ifdef _DEBUG
    // Two calls and the destructor's.
    std::string strTrace = capture.GetText();
    size_t nReports = 0;
    for (size_t n = strTrace.find("ASSERT failed: "); n != std::string::npos; n = strTrace.find("ASSERT failed: ", n + 1))
        nReports++;
    EXPECT_EQ(nReports, 3u) << strTrace;
    EXPECT_NE(strTrace.find("memmanager.cpp("), std::string::npos) << strTrace;
#else
    EXPECT_EQ(capture.GetText(), "") << "assertions are silent outside a debug build";
#endif
}

TEST(MemManagerTest, CopyToGrowsAndZeroFillsTheDestination)
{
    CMemManager src;
    ASSERT_TRUE(src.Init(MEMKIND_NEW, NULL, 0, NULL));
    memset(src.Alloc(4), 0x11, 4);

    CMemManager empty;
    // A destination without a kind takes over the source's, and a size of 0 means the source's
    // full size.
    ASSERT_TRUE(src.CopyTo(&empty, 0));
    EXPECT_EQ(empty.GetKind(), MEMKIND_NEW);
    ASSERT_EQ(empty.GetSize(), 4u);
    EXPECT_EQ(memcmp(empty.GetPtr(), src.GetPtr(), 4), 0);

    CMemManager larger;
    ASSERT_TRUE(larger.Init(MEMKIND_HEAP, NULL, 0, NULL));
    BYTE *p = (BYTE *)larger.Alloc(16);
    memset(p, 0x22, 16);
    // The larger destination keeps its block and size: 4 bytes are copied and the other 12 become
    // zero instead of keeping 0x22.
    ASSERT_TRUE(src.CopyTo(&larger, 0));
    EXPECT_EQ(larger.GetSize(), 16u);
    EXPECT_EQ(larger.GetPtr(), p);
    EXPECT_EQ(p[3], 0x11);
    EXPECT_TRUE(IsZero(p + 4, 12));

    // Asking for more than the source holds grows the destination only.
    ASSERT_TRUE(src.CopyTo(&larger, 32));
    EXPECT_EQ(larger.GetSize(), 32u);

    char szOwned[4] = {1, 2, 3, 4};
    CMemManager attached, fromAttached;
    ASSERT_TRUE(attached.Init(MEMKIND_ATTACHED, szOwned, sizeof(szOwned), NULL));
    // The copy must own its memory, so an attached source yields a heap block instead of a second
    // attachment.
    ASSERT_TRUE(attached.CopyTo(&fromAttached, 0));
    EXPECT_EQ(fromAttached.GetKind(), MEMKIND_HEAP);
    EXPECT_NE(fromAttached.GetPtr(), (void *)szOwned);

    EXPECT_FALSE(src.CopyTo(NULL, 0));
    EXPECT_FALSE(src.CopyTo(&src, 0));
    CMemManager none;
    EXPECT_FALSE(none.CopyTo(&empty, 0));
}

TEST(MemManagerTest, MoveToHandsTheBlockOver)
{
    for (int nKind : s_anAllocKinds)
    {
        CMemManager src, dest;
        ASSERT_TRUE(src.Init(nKind, NULL, 0, NULL));
        BYTE *p = (BYTE *)src.Alloc(64);
        ASSERT_NE(p, nullptr);
        p[0] = 0x5A;
        ASSERT_TRUE(src.MoveTo(&dest)) << nKind;
        EXPECT_TRUE(src.IsEmpty());
        // An empty destination receives the same pointer together with the kind needed to release
        // it; nothing is copied.
        EXPECT_EQ(dest.GetPtr(), p);
        EXPECT_EQ(dest.GetKind(), nKind);
        EXPECT_EQ(p[0], 0x5A);
        EXPECT_TRUE(src.Free());
        EXPECT_TRUE(dest.Free()) << nKind; // released once, by the destination
    }

    CMemManager src, held;
    ASSERT_TRUE(src.Init(MEMKIND_HEAP, NULL, 0, NULL));
    ((BYTE *)src.Alloc(8))[0] = 7;
    ASSERT_TRUE(held.Init(MEMKIND_NEW, NULL, 0, NULL));
    held.Alloc(4);
    // A destination that already has a kind keeps it: the contents move into its own block, which
    // grows from 4 to 8 bytes, and the source is emptied.
    ASSERT_TRUE(src.MoveTo(&held));
    EXPECT_TRUE(src.IsEmpty());
    EXPECT_EQ(held.GetKind(), MEMKIND_NEW);
    EXPECT_EQ(held.GetSize(), 8u);
    EXPECT_EQ(((BYTE *)held.GetPtr())[0], 7);

    EXPECT_FALSE(held.MoveTo(NULL));
    EXPECT_FALSE(held.MoveTo(&held));
    EXPECT_FALSE(src.MoveTo(&held));
}

TEST(MemManagerTest, HeapKindUsesTheGivenHeap)
{
    HANDLE hHeap = HeapCreate(0, 0, 0);
    ASSERT_NE(hHeap, nullptr);
    {
        // The inner scope ends the manager before HeapDestroy, since its block lives in that heap.
        // The manager does not destroy a heap it was given.
        CMemManager mem;
        ASSERT_TRUE(mem.Init(MEMKIND_HEAP, NULL, 0, &hHeap));
        ASSERT_NE(mem.Alloc(32), nullptr);
        ASSERT_NE(mem.ReAlloc(4096), nullptr);
        EXPECT_TRUE(mem.Free());
    }
    EXPECT_TRUE(HeapDestroy(hHeap));
}

// A locked block whose memory was released although the unlock failed is
// gone: keeping it would make the next Free release it a second time.
TEST(MemManagerTest, LockedBlockIsForgottenOnceItsMemoryIsReleased)
{
    CMemManager mem;
    ASSERT_TRUE(mem.Init(MEMKIND_LOCKED, NULL, 0, NULL));
    void *p = mem.Alloc(4096);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(VirtualUnlock(p, 4096));
    EXPECT_FALSE(mem.Free());
    EXPECT_TRUE(mem.IsEmpty());
    EXPECT_TRUE(mem.Free());
}
