/*
 * Drives the physical page calls through their life cycle: allocate page numbers, reserve an
 * address window for them, map, remap, unmap, free and release. The page numbers in aPages are the
 * link between the calls, while the window only decides where their contents appear. The second
 * test tries mappings that have to be refused.
 */
#include "platform/kernel.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(PhysicalPagesTest, MapsPagesInOrderAndUnmapsThem)
{
    const SIZE_T nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    ULONG_PTR nPages = 3;
    ULONG_PTR aPages[3] = {};
    ASSERT_TRUE(AllocateUserPhysicalPages(GetCurrentProcess(), &nPages, aPages));
    EXPECT_EQ(nPages, 3u);
    BYTE *p = static_cast<BYTE *>(VirtualAlloc(NULL, 3 * nPage, MEM_RESERVE | MEM_PHYSICAL, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(MapUserPhysicalPages(p, 3, aPages));
    EXPECT_EQ(p[0], 0);
    memset(p, 0x21, 3 * nPage);

    // The same pages in another order show the bytes written through the first window.
    p[0] = 1;
    p[2 * nPage] = 3;
    // Slot 0 now shows aPages[2], which holds the 3 written at the third page, and slot 2 shows
    // aPages[0] with the 1.
    ULONG_PTR aSwapped[3] = {aPages[2], aPages[1], aPages[0]};
    ASSERT_TRUE(MapUserPhysicalPages(p, 3, aSwapped));
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[2 * nPage], 1);

    // A null page array empties the window, so no page is still mapped when the numbers are given
    // back.
    ASSERT_TRUE(MapUserPhysicalPages(p, 3, NULL));
    EXPECT_TRUE(FreeUserPhysicalPages(GetCurrentProcess(), &nPages, aPages));
    EXPECT_FALSE(FreeUserPhysicalPages(GetCurrentProcess(), &nPages, aPages)); // given back already
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(PhysicalPagesTest, MapsOnlyOntoAPhysicalReservation)
{
    const SIZE_T nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    ULONG_PTR nPages = 1;
    ULONG_PTR aPages[1] = {};
    ASSERT_TRUE(AllocateUserPhysicalPages(GetCurrentProcess(), &nPages, aPages));
    void *pPlain = VirtualAlloc(NULL, nPage, MEM_RESERVE, PAGE_READWRITE);
    EXPECT_FALSE(MapUserPhysicalPages(pPlain, 1, aPages));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    void *pPhysical = VirtualAlloc(NULL, nPage, MEM_RESERVE | MEM_PHYSICAL, PAGE_READWRITE);
    // Shifting the only allocated number by 1000 gives one that the allocation did not return.
    ULONG_PTR aForeign[1] = {aPages[0] + 1000};
    EXPECT_FALSE(MapUserPhysicalPages(pPhysical, 1, aForeign));
    EXPECT_FALSE(MapUserPhysicalPages(pPhysical, 2, aPages)); // beyond the reservation
    EXPECT_EQ(VirtualAlloc(NULL, nPage, MEM_COMMIT | MEM_PHYSICAL, PAGE_READWRITE), nullptr);
    FreeUserPhysicalPages(GetCurrentProcess(), &nPages, aPages);
    VirtualFree(pPlain, 0, MEM_RELEASE);
    VirtualFree(pPhysical, 0, MEM_RELEASE);
}
