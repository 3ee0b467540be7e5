/*
 * Provides three kinds of memory on top of mmap and malloc. Virtual regions are mappings kept in a
 * table with state bits for each page; reserve, commit, lock, query and free calls find their
 * pages there and change the mapping and the bits together under the table's mutex. Heaps put a
 * header before each malloc block and link the blocks, so that destroying a heap can free them
 * all. Aligned blocks stand apart from both: a small header before the block remembers where
 * malloc's own block starts.
 */
#include "platform/error.h"
#include "platform/kernel_object.h"
#include "platform/memory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
// The start of each new region is a multiple of this. MapAligned rounds with a bit mask and unmaps
// the rest, so it must be a power of two and a multiple of the page size.
const SIZE_T GRANULARITY = 65536;

// A page with neither bit is only reserved. The locked bit is set only on committed pages, and a
// decommit clears both.
enum PageState : BYTE
{
    PAGE_STATE_COMMITTED = 1,
    PAGE_STATE_LOCKED = 2
};

// One mapping made by VirtualAlloc. nSize is a whole number of pages and vecPages has one entry
// for each.
struct Region
{
    SIZE_T nSize;
    DWORD dwProtect;
    // Such a region stays without access rights here, and commit and decommit refuse it.
    bool bPhysical;
    std::vector<BYTE> vecPages; // PageState bits per page
};

struct RegionTable
{
    // Must be held for as long as a Region pointer from FindRegion is in use, since a release in
    // another thread erases the entry.
    std::mutex mutex;
    std::map<UINT_PTR, Region> mapRegions; // by start address
};

RegionTable &Regions()
{
    static RegionTable s_table;
    return s_table;
}

SIZE_T PageSize()
{
    static const SIZE_T s_nPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    return s_nPage;
}

// Values not listed, PAGE_READWRITE among them, give read and write access.
int ProtFrom(DWORD dwProtect)
{
    switch (dwProtect)
    {
    case PAGE_NOACCESS:
        return PROT_NONE;
    case PAGE_READONLY:
        return PROT_READ;
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ:
        return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
        return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
        return PROT_READ | PROT_WRITE;
    }
}

BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// The region holding [p, p + n) and the page range; NULL when none does.
Region *FindRegion(UINT_PTR p, SIZE_T n, UINT_PTR *pnBase, SIZE_T *pnFirst, SIZE_T *pnLast)
{
    RegionTable &table = Regions();
    // upper_bound gives the first region that starts above p, so the one before it is the only
    // region that can hold p.
    auto it = table.mapRegions.upper_bound(p);
    if (it == table.mapRegions.begin())
        return NULL;
    --it;
    UINT_PTR nBase = it->first;
    Region &region = it->second;
    // Comparing n with the bytes left after p avoids p + n, which could wrap. An n of 0 passes and
    // counts as one byte below. With 4096-byte pages, base 0x10000 and p = 0x11FFF, n = 2 touches
    // pages 1 to 2.
    if (p >= nBase + region.nSize || n > nBase + region.nSize - p)
        return NULL;
    *pnBase = nBase;
    *pnFirst = (p - nBase) / PageSize();
    *pnLast = (p + (n == 0 ? 1 : n) - 1 - nBase) / PageSize();
    return &region;
}

// A granularity-aligned mapping: over-map by one granule and trim both ends.
// Only reserved ranges skip the swap reservation: committed memory is
// accounted for, as a commit is on Windows.
void *MapAligned(SIZE_T nSize, int nProt)
{
    // The extra granule guarantees an aligned start with nSize bytes after it, wherever mmap puts
    // the mapping.
    SIZE_T nMap = nSize + GRANULARITY;
    int nFlags = MAP_PRIVATE | MAP_ANONYMOUS | (nProt == PROT_NONE ? MAP_NORESERVE : 0);
    void *p = mmap(NULL, nMap, nProt, nFlags, -1, 0);
    if (p == MAP_FAILED)
        return NULL;
    UINT_PTR nStart = reinterpret_cast<UINT_PTR>(p);
    // For one page of 4096 bytes, nMap is 0x11000. If the mapping starts at an address ending in
    // 0x03000, the aligned start ends in 0x10000: 0xD000 bytes go at the front and 0x3000 at the
    // tail, leaving 0x1000.
    UINT_PTR nAligned = (nStart + GRANULARITY - 1) & ~(GRANULARITY - 1);
    if (nAligned > nStart)
        munmap(p, nAligned - nStart);
    SIZE_T nTail = nStart + nMap - (nAligned + nSize);
    if (nTail > 0)
        munmap(reinterpret_cast<void *>(nAligned + nSize), nTail);
    return reinterpret_cast<void *>(nAligned);
}

LPVOID NewRegion(SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    // Rounds up to whole pages: 5000 bytes become 8192 with 4096-byte pages.
    SIZE_T nSize = (dwSize + PageSize() - 1) / PageSize() * PageSize();
    bool bCommit = (flAllocationType & MEM_COMMIT) != 0;
    bool bPhysical = (flAllocationType & MEM_PHYSICAL) != 0;
    // A physical region must be a plain reservation with PAGE_READWRITE; it cannot be committed in
    // the same call.
    if (bPhysical && (bCommit || !(flAllocationType & MEM_RESERVE) || flProtect != PAGE_READWRITE))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    // A reserved range is mapped without access, so touching it before a commit faults.
    void *p = MapAligned(nSize, bCommit ? ProtFrom(flProtect) : PROT_NONE);
    if (p == NULL)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    Region region{nSize, flProtect, bPhysical,
                  std::vector<BYTE>(nSize / PageSize(), bCommit ? PAGE_STATE_COMMITTED : 0)};
    std::lock_guard<std::mutex> lock(Regions().mutex);
    Regions().mapRegions[reinterpret_cast<UINT_PTR>(p)] = std::move(region);
    return p;
}

// Commits every page the range touches, so the start returned may lie below lpAddress. Committing
// a page again keeps its contents and only changes its protection.
LPVOID CommitInRegion(LPVOID lpAddress, SIZE_T dwSize, DWORD flProtect)
{
    std::lock_guard<std::mutex> lock(Regions().mutex);
    UINT_PTR nBase;
    SIZE_T nFirst, nLast;
    Region *pRegion = FindRegion(reinterpret_cast<UINT_PTR>(lpAddress), dwSize, &nBase, &nFirst, &nLast);
    if (pRegion == NULL || pRegion->bPhysical)
    {
        SetLastError(ERROR_INVALID_ADDRESS);
        return NULL;
    }
    void *pStart = reinterpret_cast<void *>(nBase + nFirst * PageSize());
    // Comes before the state bits are changed, so a failure leaves them as they were.
    if (mprotect(pStart, (nLast - nFirst + 1) * PageSize(), ProtFrom(flProtect)) != 0)
    {
        FailFromErrno();
        return NULL;
    }
    // Sets the bit with an OR, so a page that is locked keeps its locked bit.
    for (SIZE_T i = nFirst; i <= nLast; ++i)
        pRegion->vecPages[i] |= PAGE_STATE_COMMITTED;
    return pStart;
}

// The region and page range of a lock or unlock: a non-empty range inside
// one region whose every page has the state bit; NULL with the error set
// otherwise. The caller holds the table's lock.
Region *FindPagesWith(LPVOID lpAddress, SIZE_T dwSize, BYTE bState, DWORD dwError, UINT_PTR *pnBase, SIZE_T *pnFirst,
                      SIZE_T *pnLast)
{
    Region *pRegion = FindRegion(reinterpret_cast<UINT_PTR>(lpAddress), dwSize, pnBase, pnFirst, pnLast);
    // FindRegion accepts an empty range as one byte, so a size of 0 has to be refused here.
    if (pRegion == NULL || dwSize == 0)
    {
        Fail(ERROR_INVALID_ADDRESS);
        return NULL;
    }
    // All pages are checked before the caller changes one, so a range with a single unsuitable
    // page fails as a whole.
    for (SIZE_T i = *pnFirst; i <= *pnLast; ++i)
    {
        if (!(pRegion->vecPages[i] & bState))
        {
            Fail(dwError);
            return NULL;
        }
    }
    return pRegion;
}
} // namespace

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    if (dwSize == 0 || !(flAllocationType & (MEM_COMMIT | MEM_RESERVE)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    // Without an address a new region is made, even for MEM_COMMIT alone; with one, only a commit
    // inside an existing region is possible.
    if (lpAddress == NULL)
        return NewRegion(dwSize, flAllocationType, flProtect);
    if (!(flAllocationType & MEM_COMMIT) || (flAllocationType & MEM_RESERVE))
    {
        // Reserving at a chosen address is not offered.
        SetLastError(ERROR_INVALID_ADDRESS);
        return NULL;
    }
    return CommitInRegion(lpAddress, dwSize, flProtect);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType)
{
    UINT_PTR p = reinterpret_cast<UINT_PTR>(lpAddress);
    std::lock_guard<std::mutex> lock(Regions().mutex);
    if (dwFreeType == MEM_RELEASE)
    {
        // A release takes the exact start of a region and size 0, and frees the region whole. An
        // address in its middle is not found.
        auto it = Regions().mapRegions.find(p);
        if (dwSize != 0 || it == Regions().mapRegions.end())
            return Fail(ERROR_INVALID_PARAMETER);
        munmap(lpAddress, it->second.nSize); // also drops the page locks
        Regions().mapRegions.erase(it);
        return TRUE;
    }
    if (dwFreeType != MEM_DECOMMIT)
        return Fail(ERROR_INVALID_PARAMETER);
    UINT_PTR nBase;
    SIZE_T nFirst, nLast;
    Region *pRegion = FindRegion(p, dwSize, &nBase, &nFirst, &nLast);
    if (pRegion == NULL || pRegion->bPhysical)
        return Fail(ERROR_INVALID_ADDRESS);
    // Size 0 means the whole region and needs its start address. FindRegion has counted it as one
    // byte, so the page range is set anew.
    if (dwSize == 0)
    {
        if (p != nBase)
            return Fail(ERROR_INVALID_PARAMETER);
        nFirst = 0;
        nLast = pRegion->vecPages.size() - 1;
    }
    void *pStart = reinterpret_cast<void *>(nBase + nFirst * PageSize());
    SIZE_T nBytes = (nLast - nFirst + 1) * PageSize();
    // The order matters: madvise refuses MADV_DONTNEED on locked pages, so the lock goes first.
    // The contents are then dropped, which makes the pages read as zeros after a later commit, and
    // PROT_NONE takes the access away.
    munlock(pStart, nBytes);
    madvise(pStart, nBytes, MADV_DONTNEED);
    mprotect(pStart, nBytes, PROT_NONE);
    for (SIZE_T i = nFirst; i <= nLast; ++i)
        pRegion->vecPages[i] = 0;
    return TRUE;
}

BOOL VirtualLock(LPVOID lpAddress, SIZE_T dwSize)
{
    std::lock_guard<std::mutex> lock(Regions().mutex);
    UINT_PTR nBase;
    SIZE_T nFirst, nLast;
    Region *pRegion =
        FindPagesWith(lpAddress, dwSize, PAGE_STATE_COMMITTED, ERROR_INVALID_ADDRESS, &nBase, &nFirst, &nLast);
    if (pRegion == NULL)
        return FALSE;
    // Running into a limit on locked memory, or lacking the right to lock, is reported as a
    // working set quota error. The bits are set only after mlock succeeded.
    if (mlock(reinterpret_cast<void *>(nBase + nFirst * PageSize()), (nLast - nFirst + 1) * PageSize()) != 0)
        return Fail(errno == ENOMEM || errno == EAGAIN || errno == EPERM ? ERROR_WORKING_SET_QUOTA
                                                                         : ErrorFromErrno(errno));
    for (SIZE_T i = nFirst; i <= nLast; ++i)
        pRegion->vecPages[i] |= PAGE_STATE_LOCKED;
    return TRUE;
}

// Locks do not nest: one unlock undoes any number of earlier locks on the same pages.
BOOL VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize)
{
    std::lock_guard<std::mutex> lock(Regions().mutex);
    UINT_PTR nBase;
    SIZE_T nFirst, nLast;
    Region *pRegion = FindPagesWith(lpAddress, dwSize, PAGE_STATE_LOCKED, ERROR_NOT_LOCKED, &nBase, &nFirst, &nLast);
    if (pRegion == NULL)
        return FALSE;
    if (munlock(reinterpret_cast<void *>(nBase + nFirst * PageSize()), (nLast - nFirst + 1) * PageSize()) != 0)
        return FailFromErrno();
    for (SIZE_T i = nFirst; i <= nLast; ++i)
        pRegion->vecPages[i] &= static_cast<BYTE>(~PAGE_STATE_LOCKED);
    return TRUE;
}

// Describes the run of pages with the same commit state from the page of lpAddress onwards.
// Returns the bytes written to the buffer, or 0 on failure.
SIZE_T VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength)
{
    if (lpBuffer == NULL || dwLength < sizeof(MEMORY_BASIC_INFORMATION))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Regions().mutex);
    UINT_PTR nBase;
    SIZE_T nFirst, nLast;
    Region *pRegion = FindRegion(reinterpret_cast<UINT_PTR>(lpAddress), 1, &nBase, &nFirst, &nLast);
    if (pRegion == NULL)
    {
        SetLastError(ERROR_INVALID_ADDRESS);
        return 0;
    }
    bool bCommitted = (pRegion->vecPages[nFirst] & PAGE_STATE_COMMITTED) != 0;
    SIZE_T nEnd = nFirst;
    // The run is not extended backwards, and the locked bit does not end it. In a region of five
    // pages with 1 to 3 committed, a query in page 2 reports two pages, starting at page 2.
    while (nEnd < pRegion->vecPages.size() && ((pRegion->vecPages[nEnd] & PAGE_STATE_COMMITTED) != 0) == bCommitted)
        ++nEnd;
    lpBuffer->BaseAddress = reinterpret_cast<PVOID>(nBase + nFirst * PageSize());
    lpBuffer->AllocationBase = reinterpret_cast<PVOID>(nBase);
    lpBuffer->AllocationProtect = pRegion->dwProtect;
    lpBuffer->RegionSize = (nEnd - nFirst) * PageSize();
    lpBuffer->State = bCommitted ? MEM_COMMIT : MEM_RESERVE;
    lpBuffer->Protect = bCommitted ? pRegion->dwProtect : 0;
    lpBuffer->Type = MEM_PRIVATE;
    return sizeof(MEMORY_BASIC_INFORMATION);
}

// ---- heaps ----

namespace
{
struct CHeap;

// Before every block; 32 bytes keep the block 16-byte aligned.
struct alignas(16) BlockHeader
{
    // The owning heap, compared by HeaderOf to tell whether a block belongs to the heap it is
    // passed with.
    CHeap *pHeap;
    // The size the caller asked for, without the header.
    SIZE_T nSize;
    BlockHeader *pPrev;
    BlockHeader *pNext;
};

// m_mutex guards the block list; a block's header is only changed under it.
struct CHeap
{
    std::mutex mutex;
    // The newest block; its pPrev is NULL.
    BlockHeader *pFirst = NULL;
};

// Never destroyed: statics destroyed at exit (the log set's buffers) free
// their blocks after any registry made later than they were would be gone.
std::mutex &HeapSetMutex()
{
    static std::mutex *s_pMutex = new std::mutex;
    return *s_pMutex;
}

std::set<CHeap *> &LiveHeaps()
{
    static std::set<CHeap *> *s_pHeaps = new std::set<CHeap *>;
    return *s_pHeaps;
}

CHeap *ProcessHeap()
{
    // The insertion takes no lock, so HeapFrom and HeapCreate call ProcessHeap() before they use
    // the set. The first call is then complete before either of them touches it, as a local static
    // is initialised once and other threads wait for it.
    static CHeap *s_pHeap = []
    {
        CHeap *pHeap = new CHeap;
        LiveHeaps().insert(pHeap);
        return pHeap;
    }();
    return s_pHeap;
}

CHeap *HeapFrom(HANDLE hHeap)
{
    ProcessHeap();
    std::lock_guard<std::mutex> lock(HeapSetMutex());
    CHeap *pHeap = static_cast<CHeap *>(hHeap);
    // The handle is only compared as a pointer value and is not dereferenced until it is known to
    // be in the set. This makes NULL and destroyed heaps fail with an error.
    if (LiveHeaps().count(pHeap) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    return pHeap;
}

// Puts the block at the front in constant time. Link and Unlink rely on the caller to hold the
// heap's mutex.
void Link(CHeap *pHeap, BlockHeader *pHeader)
{
    pHeader->pPrev = NULL;
    pHeader->pNext = pHeap->pFirst;
    if (pHeap->pFirst != NULL)
        pHeap->pFirst->pPrev = pHeader;
    pHeap->pFirst = pHeader;
}

void Unlink(CHeap *pHeap, BlockHeader *pHeader)
{
    if (pHeader->pPrev != NULL)
        pHeader->pPrev->pNext = pHeader->pNext;
    else
        pHeap->pFirst = pHeader->pNext;
    if (pHeader->pNext != NULL)
        pHeader->pNext->pPrev = pHeader->pPrev;
}

// Steps back one header from the block. It reads that memory, so lpMem must come from HeapAlloc or
// HeapReAlloc and not be freed yet; a block of another heap gives NULL.
BlockHeader *HeaderOf(CHeap *pHeap, LPCVOID lpMem)
{
    BlockHeader *pHeader = reinterpret_cast<BlockHeader *>(const_cast<void *>(lpMem)) - 1;
    return pHeader->pHeap == pHeap ? pHeader : NULL;
}
} // namespace

HANDLE GetProcessHeap()
{
    return ProcessHeap();
}

// The options and sizes have no effect: each heap takes its blocks from malloc and grows as
// needed.
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize)
{
    UNREFERENCED_PARAMETER(flOptions);
    UNREFERENCED_PARAMETER(dwInitialSize);
    UNREFERENCED_PARAMETER(dwMaximumSize);
    ProcessHeap();
    CHeap *pHeap = new CHeap;
    std::lock_guard<std::mutex> lock(HeapSetMutex());
    LiveHeaps().insert(pHeap);
    return pHeap;
}

BOOL HeapDestroy(HANDLE hHeap)
{
    CHeap *pHeap = HeapFrom(hHeap);
    if (pHeap == NULL)
        return FALSE;
    if (pHeap == ProcessHeap())
        return Fail(ERROR_INVALID_PARAMETER);
    {
        std::lock_guard<std::mutex> lock(HeapSetMutex());
        // Taken out of the set first, so later calls with this handle fail in HeapFrom. The list
        // below is walked without the heap's mutex, so no other thread may be using the heap by
        // now.
        LiveHeaps().erase(pHeap);
    }
    for (BlockHeader *p = pHeap->pFirst; p != NULL;)
    {
        // Read before the block is freed, since the link lives inside it.
        BlockHeader *pNext = p->pNext;
        p->pHeap = NULL;
        free(p);
        p = pNext;
    }
    delete pHeap;
    return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    CHeap *pHeap = HeapFrom(hHeap);
    if (pHeap == NULL)
        return NULL;
    // Keeps the sum with the header from wrapping to a small size. A request for 0 bytes still
    // gets a block of its own, as the header is always allocated.
    if (dwBytes > SIZE_MAX - sizeof(BlockHeader))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    // malloc's blocks are 16-byte aligned on this platform, and so the header's end.
    BlockHeader *pHeader =
        static_cast<BlockHeader *>((dwFlags & HEAP_ZERO_MEMORY) ? calloc(1, sizeof(BlockHeader) + dwBytes)
                                                                : malloc(sizeof(BlockHeader) + dwBytes));
    if (pHeader == NULL)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    pHeader->pHeap = pHeap;
    pHeader->nSize = dwBytes;
    // The header's owner and size are filled in before the block joins the list.
    std::lock_guard<std::mutex> lock(pHeap->mutex);
    Link(pHeap, pHeader);
    return pHeader + 1;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    CHeap *pHeap = HeapFrom(hHeap);
    if (pHeap == NULL)
        return NULL;
    if (lpMem == NULL || dwBytes > SIZE_MAX - sizeof(BlockHeader))
    {
        SetLastError(lpMem == NULL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    std::lock_guard<std::mutex> lock(pHeap->mutex);
    BlockHeader *pHeader = HeaderOf(pHeap, lpMem);
    if (pHeader == NULL)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    SIZE_T nOld = pHeader->nSize;
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY)
    {
        // Only a smaller or equal size is possible in place. The malloc block keeps its real
        // length and just the recorded size drops.
        if (dwBytes > nOld)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return NULL;
        }
        pHeader->nSize = dwBytes;
        return lpMem;
    }
    // The neighbours point at this header and realloc may move it, so it leaves the list first and
    // joins again at its new address.
    Unlink(pHeap, pHeader);
    BlockHeader *pNew = static_cast<BlockHeader *>(realloc(pHeader, sizeof(BlockHeader) + dwBytes));
    if (pNew == NULL)
    {
        // A failed realloc leaves the old block intact, so it goes back into the list and the
        // caller's pointer stays valid.
        Link(pHeap, pHeader);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    pNew->nSize = dwBytes;
    Link(pHeap, pNew);
    // Clears only the added part: growing from 10 to 16 bytes zeroes the last 6. The owner field
    // needs no update, as realloc copied it.
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > nOld)
        memset(reinterpret_cast<BYTE *>(pNew + 1) + nOld, 0, dwBytes - nOld);
    return pNew + 1;
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem)
{
    UNREFERENCED_PARAMETER(dwFlags);
    CHeap *pHeap = HeapFrom(hHeap);
    if (pHeap == NULL)
        return FALSE;
    if (lpMem == NULL)
        return TRUE;
    std::lock_guard<std::mutex> lock(pHeap->mutex);
    BlockHeader *pHeader = HeaderOf(pHeap, lpMem);
    if (pHeader == NULL)
        return Fail(ERROR_INVALID_PARAMETER);
    Unlink(pHeap, pHeader);
    pHeader->pHeap = NULL;
    free(pHeader);
    return TRUE;
}

// Failure is the largest SIZE_T value, because 0 is a valid block size.
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem)
{
    UNREFERENCED_PARAMETER(dwFlags);
    CHeap *pHeap = HeapFrom(hHeap);
    if (pHeap == NULL || lpMem == NULL)
        return static_cast<SIZE_T>(-1);
    std::lock_guard<std::mutex> lock(pHeap->mutex);
    BlockHeader *pHeader = HeaderOf(pHeap, lpMem);
    return pHeader == NULL ? static_cast<SIZE_T>(-1) : pHeader->nSize;
}

BOOL HeapSetInformation(HANDLE hHeap, HEAP_INFORMATION_CLASS eClass, PVOID pInformation, SIZE_T nLength)
{
    // Accepted without looking at the heap or the buffer.
    if (eClass == HeapEnableTerminationOnCorruption)
        return TRUE;
    // The arguments are checked before the heap, so a malformed request gives
    // ERROR_INVALID_PARAMETER even with a bad handle.
    if (eClass != HeapCompatibilityInformation || pInformation == NULL || nLength != sizeof(ULONG) ||
        *static_cast<ULONG *>(pInformation) > 2)
        return Fail(ERROR_INVALID_PARAMETER);
    if (HeapFrom(hHeap) == NULL)
        return FALSE;
    // malloc has no heap modes to switch between: say so rather than
    // report a low-fragmentation heap that does not exist.
    return Fail(ERROR_NOT_SUPPORTED);
}

// ---- aligned blocks ----

namespace
{
// Just before the aligned block: where malloc's block starts and the size.
struct AlignedHeader
{
    void *pRaw;
    size_t nSize;
};

bool IsPowerOfTwo(size_t n)
{
    // A power of two has one bit set, which n - 1 clears: 8 & 7 is 0, but 12 & 11 is 8.
    return n != 0 && (n & (n - 1)) == 0;
}
} // namespace

void *_aligned_malloc(size_t nSize, size_t nAlignment)
{
    if (!IsPowerOfTwo(nAlignment))
    {
        errno = EINVAL;
        return NULL;
    }
    // Keeps the header in front of the block aligned for its pointer and size.
    if (nAlignment < sizeof(void *))
        nAlignment = sizeof(void *);
    // Room for the header and the worst shift. With 8-byte pointers, 100 bytes at alignment 64
    // take 79 extra: if malloc gives 0x1010, the header could end at 0x1020, the block moves up to
    // 0x1040 and the header sits at 0x1030.
    size_t nExtra = nAlignment - 1 + sizeof(AlignedHeader);
    if (nSize > SIZE_MAX - nExtra)
    {
        errno = ENOMEM;
        return NULL;
    }
    void *pRaw = malloc(nSize + nExtra);
    if (pRaw == NULL)
        return NULL;
    UINT_PTR nStart = reinterpret_cast<UINT_PTR>(pRaw) + sizeof(AlignedHeader);
    UINT_PTR nAligned = (nStart + nAlignment - 1) & ~static_cast<UINT_PTR>(nAlignment - 1);
    AlignedHeader *pHeader = reinterpret_cast<AlignedHeader *>(nAligned) - 1;
    pHeader->pRaw = pRaw;
    pHeader->nSize = nSize;
    return reinterpret_cast<void *>(nAligned);
}

void *_aligned_realloc(void *p, size_t nSize, size_t nAlignment)
{
    if (p == NULL)
        return _aligned_malloc(nSize, nAlignment);
    if (nSize == 0)
    {
        _aligned_free(p);
        return NULL;
    }
    // A new block is always made, so the result has the requested alignment and the old block is
    // untouched if this fails.
    void *pNew = _aligned_malloc(nSize, nAlignment);
    if (pNew == NULL)
        return NULL;
    size_t nOld = (static_cast<AlignedHeader *>(p) - 1)->nSize;
    // Copies the smaller of the two sizes, so neither block is overrun.
    memcpy(pNew, p, nOld < nSize ? nOld : nSize);
    _aligned_free(p);
    return pNew;
}

void _aligned_free(void *p)
{
    if (p != NULL)
        free((static_cast<AlignedHeader *>(p) - 1)->pRaw);
}

size_t _aligned_msize(void *p, size_t nAlignment, size_t nOffset)
{
    UNREFERENCED_PARAMETER(nAlignment);
    UNREFERENCED_PARAMETER(nOffset);
    if (p == NULL)
    {
        errno = EINVAL;
        return static_cast<size_t>(-1);
    }
    // The size last requested, without header or padding; it does not depend on the alignment or
    // offset passed in.
    return (static_cast<AlignedHeader *>(p) - 1)->nSize;
}

// TRUE only when the whole range lies in one physical region; a size of 0 tests the single byte at
// p.
BOOL IsPhysicalRange(LPVOID p, SIZE_T nSize)
{
    std::lock_guard<std::mutex> lock(Regions().mutex);
    UINT_PTR nBase;
    SIZE_T nFirst, nLast;
    Region *pRegion = FindRegion(reinterpret_cast<UINT_PTR>(p), nSize, &nBase, &nFirst, &nLast);
    return pRegion != NULL && pRegion->bPhysical;
}
