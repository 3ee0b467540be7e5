/*
 * Provides page-locked or heap-backed block storage and, on top of it, a ring queue that hands
 * elements from producer to consumer through slot words. A queue holds two stores, one for the
 * slot words and one for the cells, each allocated as a single element so its memory is
 * contiguous. Push fills the cell at the write index and then publishes its address in the slot;
 * Pop copies the cell out and then sets the slot back to NULL. A slot's NULL or non-NULL state is
 * thus what tells free from occupied, and the two indexes are not compared. Create must succeed
 * before elements can pass.
 */
#include "engine/ringqueue.h"

#include "platform/debug.h"

#include <cstring>

namespace
{
// nMultiple must not be 0. For example, 100 rounded to 16 gives 115 / 16 = 7, times 16 = 112.
SIZE_T RoundUp(SIZE_T n, SIZE_T nMultiple)
{
    return (n + nMultiple - 1) / nMultiple * nMultiple;
}
} // namespace

CLockedBlockArray::CLockedBlockArray()
    : m_nElementSize(0), m_nCount(0), m_nAlignedSize(0), m_nBlocks(0), m_nPerBlock(0), m_pBlocks(NULL)
{
    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    m_dwGranularity = tInfo.dwAllocationGranularity;
    // With a granularity of 65536 this is 4194304 bytes.
    m_dwMaxBlock = 64 * m_dwGranularity;
}

CLockedBlockArray::~CLockedBlockArray()
{
    Free();
}

BOOL CLockedBlockArray::Allocate(SIZE_T nElementSize, int nCount, BOOL bZero)
{
    if (nElementSize == 0 || nCount <= 0 || m_pBlocks != NULL)
        return FALSE;
    return Build(nElementSize, nCount, bZero);
}

BOOL CLockedBlockArray::Reallocate(SIZE_T nElementSize, int nCount, BOOL bZero)
{
    if (nElementSize == 0 || nCount <= 0)
        return FALSE;
    if (m_pBlocks != NULL && nElementSize == m_nElementSize && nCount == m_nCount)
    {
        if (bZero)
            ZeroElement(-1);
        return TRUE;
    }
    if (m_pBlocks != NULL)
        Free();
    return Build(nElementSize, nCount, bZero);
}

// Expects m_pBlocks to be NULL, since it overwrites the pointer without releasing anything.
// Example with a granularity of 65536: ten elements of 1000000 bytes get blocks of 4063232 bytes
// holding four each, so there are (10 + 3) / 4 = 3 blocks and the last one takes the remaining two
// elements in 2000000 bytes.
BOOL CLockedBlockArray::Build(SIZE_T nElementSize, int nCount, BOOL bZero)
{
    m_nElementSize = nElementSize;
    m_nCount = nCount;
    m_nAlignedSize = RoundUp(nElementSize, 16);
    SIZE_T nBlockSize = CalcBlockSize(m_nAlignedSize, m_nCount);
    m_nPerBlock = static_cast<int>(nBlockSize / m_nAlignedSize);
    m_nBlocks = (m_nCount + m_nPerBlock - 1) / m_nPerBlock;

    m_pBlocks = static_cast<MEMBLOCK *>(_aligned_malloc(sizeof(MEMBLOCK) * m_nBlocks, 16));
    if (m_pBlocks == NULL)
    {
        Free();
        return FALSE;
    }
    // A zeroed table lets Free run after a partial failure: entries not reached yet have a NULL
    // address, which both release paths accept.
    memset(m_pBlocks, 0, sizeof(MEMBLOCK) * m_nBlocks);
    for (int i = 0; i < m_nBlocks - 1; ++i)
    {
        void *p = AllocLockedPages(nBlockSize, TRUE);
        if (p == NULL)
        {
            Free();
            return FALSE;
        }
        m_pBlocks[i] = MEMBLOCK{nBlockSize, m_nPerBlock, p};
        if (bZero)
            memset(p, 0, nBlockSize);
    }
    int nRest = m_nCount - (m_nBlocks - 1) * m_nPerBlock;
    SIZE_T nBytes = static_cast<SIZE_T>(nRest) * m_nAlignedSize;
    // IsHeapBlock repeats this condition when releasing, so the two must change together. A short
    // last block of several still gets locked pages.
    void *p =
        (m_nBlocks == 1 && nBytes < m_dwGranularity) ? _aligned_malloc(nBytes, 16) : AllocLockedPages(nBytes, TRUE);
    if (p == NULL)
    {
        Free();
        return FALSE;
    }
    m_pBlocks[m_nBlocks - 1] = MEMBLOCK{nBytes, nRest, p};
    if (bZero)
        memset(p, 0, nBytes);
    return TRUE;
}

BOOL CLockedBlockArray::IsHeapBlock(int nBlock) const
{
    return m_nBlocks == 1 && nBlock == 0 && m_pBlocks[0].nSize < m_dwGranularity;
}

// Goes on after a failed release, so one bad block does not keep the others allocated.
BOOL CLockedBlockArray::Free()
{
    if (m_pBlocks == NULL)
    {
        m_nElementSize = 0;
        m_nCount = 0;
        m_nAlignedSize = 0;
        m_nBlocks = 0;
        m_nPerBlock = 0;
        return FALSE;
    }
    BOOL bResult = TRUE;
    for (int i = m_nBlocks - 1; i >= 0; --i)
    {
        if (IsHeapBlock(i))
            _aligned_free(m_pBlocks[i].pAddress);
        else if (!FreeLockedPages(m_pBlocks[i].pAddress))
            bResult = FALSE;
    }
    // The table and the counts are given up only after the loop, because IsHeapBlock reads both to
    // choose the matching release call.
    _aligned_free(m_pBlocks);
    m_pBlocks = NULL;
    m_nElementSize = 0;
    m_nCount = 0;
    m_nAlignedSize = 0;
    m_nBlocks = 0;
    m_nPerBlock = 0;
    return bResult;
}

void *CLockedBlockArray::GetAt(int i)
{
    ASSERT(i >= 0);
    if (i >= m_nCount || m_pBlocks == NULL)
        return NULL;
    return ElementAt(i);
}

void *CLockedBlockArray::ElementAt(int i)
{
    ASSERT(i >= 0 && i < m_nCount && m_pBlocks != NULL);
    // With four elements per block, element 9 lies in block 9 / 4 = 2 at position 9 % 4 = 1.
    return static_cast<BYTE *>(m_pBlocks[i / m_nPerBlock].pAddress) +
           static_cast<SIZE_T>(i % m_nPerBlock) * m_nAlignedSize;
}

BOOL CLockedBlockArray::ZeroElement(int i)
{
    if (i >= m_nCount || m_pBlocks == NULL)
        return FALSE;
    if (i >= 0)
    {
        memset(ElementAt(i), 0, m_nAlignedSize);
        return TRUE;
    }
    for (int nBlock = 0; nBlock < m_nBlocks; ++nBlock)
        memset(m_pBlocks[nBlock].pAddress, 0, m_pBlocks[nBlock].nSize);
    return TRUE;
}

int CLockedBlockArray::GetCount()
{
    return m_nCount;
}

// An address inside an element does not match, only its first byte. With nothing held the block
// count is 0 and the result is FALSE.
BOOL CLockedBlockArray::Contains(const void *p)
{
    for (int nBlock = 0; nBlock < m_nBlocks; ++nBlock)
    {
        const BYTE *pElement = static_cast<const BYTE *>(m_pBlocks[nBlock].pAddress);
        for (int i = 0; i < m_pBlocks[nBlock].nCount; ++i, pElement += m_nAlignedSize)
        {
            if (pElement == p)
                return TRUE;
        }
    }
    return FALSE;
}

SIZE_T CLockedBlockArray::CalcBlockSize(SIZE_T nAlignedSize, int nCount)
{
    const ULONGLONG ullG = m_dwGranularity;
    const ULONGLONG ullM = m_dwMaxBlock;
    const ULONGLONG ullE = nAlignedSize;
    const ULONGLONG ullTotal = ullE * static_cast<ULONGLONG>(static_cast<UINT>(nCount));
    if (ullTotal < ullG)
        return ullTotal;
    // An element that fills a maximum block or more gets a block of its own, rounded up to whole
    // granules.
    if (RoundUp(ullE, ullG) >= ullM)
        return RoundUp(ullE, ullG);
    if (ullTotal < ullM)
        return RoundUp(ullTotal, ullG);
    // A remainder of less than a granule would leave a nearly empty block:
    // take whole maximum blocks instead.
    if (ullM - ullTotal % ullM < ullG)
        return ullM;
    // Fits as many whole elements as a maximum block can take. With a granularity of 65536 and
    // elements of 1000000 bytes that is 4, and 4000000 rounds up to 62 granules, 4063232 bytes.
    return RoundUp(ullM / ullE * ullE, ullG);
}

void *CLockedBlockArray::AllocLockedPages(SIZE_T nSize, BOOL bZero)
{
    void *p = VirtualAlloc(NULL, nSize, MEM_COMMIT, PAGE_READWRITE);
    if (p == NULL)
        return NULL;
    // VirtualLock can fail although the commit succeeded, for instance when the process's working
    // set limit is too small for the range.
    if (!VirtualLock(p, nSize))
    {
        // The error code is read before VirtualFree, which could replace it.
        TRACE("Error(%d)\n", static_cast<int>(GetLastError()));
        VirtualFree(p, 0, MEM_RELEASE);
        return NULL;
    }
    if (bZero)
        memset(p, 0, nSize);
    return p;
}

BOOL CLockedBlockArray::FreeLockedPages(void *p)
{
    if (p == NULL)
        return FALSE;
    // The caller passes no size, so the length to unlock is taken from the region that starts at
    // p.
    MEMORY_BASIC_INFORMATION tInfo;
    if (VirtualQuery(p, &tInfo, sizeof(tInfo)) != sizeof(tInfo))
        return FALSE;
    if (!VirtualUnlock(p, tInfo.RegionSize))
        return FALSE;
    return VirtualFree(p, 0, MEM_RELEASE);
}

CRingQueue::CRingQueue()
{
    Reset(0, 0);
}

CRingQueue::CRingQueue(UINT nElementSize, UINT nCount, UINT nFlags)
{
    Reset(0, 0);
    Create(nElementSize, nCount, nFlags);
}

CRingQueue::~CRingQueue()
{
    // Not through the virtual table; the stores release whatever is left.
    CRingQueue::Destroy();
}

// Forgets the pointers and handles without releasing them, so whatever they own must be released
// first. A NULL m_ppSlot marks the queue as not created.
void CRingQueue::Reset(UINT nElementSize, UINT nCount)
{
    m_nElementSize = nElementSize;
    m_nCount = nCount;
    m_nStride = nElementSize + 8;
    m_nWrite = 0;
    m_nRead = 0;
    m_ppSlot = NULL;
    m_pArea = NULL;
    m_pLock = NULL;
    m_hSemaphore = NULL;
    InterlockedExchange(&m_lShutdown, 0);
}

int CRingQueue::NextIndex(int &nIndex)
{
    int nOld = nIndex;
    // Needs a count other than 0; the queue operations ensure that by testing m_ppSlot first.
    nIndex = static_cast<int>((static_cast<UINT>(nIndex) + 1) % m_nCount);
    return nOld;
}

int CRingQueue::BackIndex(int &nIndex, int n)
{
    int nOld = nIndex;
    nIndex -= n;
    // One correction is enough because n is at most the count. With 8 slots, index 2 and n = 3
    // give -1, which becomes 7.
    if (nIndex < 0)
        nIndex += static_cast<int>(m_nCount);
    return nOld;
}

int CRingQueue::PrevIndex(int &nIndex)
{
    int nOld = nIndex;
    nIndex = nIndex == 0 ? static_cast<int>(m_nCount) - 1 : nIndex - 1;
    return nOld;
}

// The count starts at 0, which fits only an empty queue; each caller empties the queue within the
// same call.
HANDLE CRingQueue::NewSemaphore()
{
    // One count per element plus the one release of Shutdown.
    return CreateSemaphoreA(NULL, 0, static_cast<LONG>(m_nCount + 1), NULL);
}

BOOL CRingQueue::Create(UINT nElementSize, UINT nCount, UINT nFlags)
{
    ASSERT(nElementSize != 0xFFFFFFFFu && nCount < 2147483647u && nFlags <= 3);
    if (m_ppSlot != NULL)
        return FALSE;
    // Sizes the data model excludes: the 32-bit cell arithmetic would wrap.
    const ULONGLONG ullLimit = 0x100000000ull;
    // With elements of 100 bytes a cell takes 108, so at most 39768215 cells pass: 4294967220
    // bytes, just below 2^32.
    if (nElementSize == 0 || nCount == 0 || nElementSize > 0xFFFFFFFFu - 8 ||
        static_cast<ULONGLONG>(nCount) * 8 >= ullLimit ||
        static_cast<ULONGLONG>(nCount) * (static_cast<ULONGLONG>(nElementSize) + 8) >= ullLimit)
        return FALSE;
    Reset(nElementSize, nCount);
    if (!m_slotStore.Allocate(static_cast<SIZE_T>(m_nCount) * 8, 1, TRUE))
        return FALSE;
    if (!m_areaStore.Allocate(static_cast<SIZE_T>(m_nCount) * m_nStride, 1, TRUE))
    {
        // Allocate refuses a store that already holds blocks, so keeping the slots here would make
        // a later Create fail.
        m_slotStore.Free();
        return FALSE;
    }
    // Set only once both stores exist, since the other methods take a non-NULL m_ppSlot to mean
    // that the queue is usable.
    m_ppSlot = static_cast<PVOID *>(m_slotStore.GetAt(0));
    m_pArea = static_cast<BYTE *>(m_areaStore.GetAt(0));
    if (nFlags & RINGQUEUE_LOCK)
        m_pLock = new CCriticalSection;
    if (nFlags & RINGQUEUE_SEMAPHORE)
        m_hSemaphore = NewSemaphore();
    return TRUE;
}

UINT CRingQueue::GetElementSize()
{
    return m_nElementSize;
}

UINT CRingQueue::GetCount()
{
    return m_nCount;
}

BOOL CRingQueue::SetOption(UINT nFlags)
{
    if (m_ppSlot == NULL)
        return FALSE;
    // Elements queued before a semaphore is added would have no count in it, so the queue is
    // emptied first. This also lifts a shutdown.
    Clear();
    if (m_pLock != NULL && !(nFlags & RINGQUEUE_LOCK))
    {
        delete m_pLock;
        m_pLock = NULL;
    }
    else if (m_pLock == NULL && (nFlags & RINGQUEUE_LOCK))
        m_pLock = new CCriticalSection;
    if (m_hSemaphore != NULL && !(nFlags & RINGQUEUE_SEMAPHORE))
    {
        CloseHandle(m_hSemaphore);
        m_hSemaphore = NULL;
    }
    else if (m_hSemaphore == NULL && (nFlags & RINGQUEUE_SEMAPHORE))
        m_hSemaphore = NewSemaphore();
    return TRUE;
}

BOOL CRingQueue::Destroy()
{
    if (m_ppSlot == NULL)
        return FALSE;
    if (m_hSemaphore != NULL)
        CloseHandle(m_hSemaphore);
    delete m_pLock;
    m_slotStore.Free();
    m_areaStore.Free();
    // Leaves the state of a new object, so Create may be called again.
    Reset(0, 0);
    return TRUE;
}

BOOL CRingQueue::Clear()
{
    if (m_ppSlot == NULL)
        return FALSE;
    if (m_hSemaphore != NULL)
    {
        // Replacing the semaphore drops counts left by discarded elements or by Shutdown, which
        // would otherwise let Pop through on an empty queue.
        CloseHandle(m_hSemaphore);
        m_hSemaphore = NewSemaphore();
    }
    // Clearing the slot words is enough to empty the queue; the old bytes stay in the cells until
    // overwritten.
    m_slotStore.ZeroElement(-1);
    m_nRead = 0;
    m_nWrite = 0;
    InterlockedExchange(&m_lShutdown, 0);
    return TRUE;
}

BOOL CRingQueue::Shutdown()
{
    if (m_ppSlot == NULL)
        return FALSE;
    // Waits for a locked Push to finish, so none can add an element after Shutdown returns.
    // Without the lock, a Push already past its flag test may still complete.
    if (m_pLock != NULL)
        m_pLock->Lock();
    // The exchange's old value decides, so the flag is set and the semaphore
    // released once, also when two threads shut down at the same time.
    if (InterlockedExchange(&m_lShutdown, 1) == 0 && m_hSemaphore != NULL)
        ReleaseSemaphore(m_hSemaphore, 1, NULL);
    if (m_pLock != NULL)
        m_pLock->Unlock();
    return TRUE;
}

BOOL CRingQueue::IsShutdown()
{
    // Exchanging 0 for 0 reads the flag atomically without changing it.
    return InterlockedCompareExchange(&m_lShutdown, 0, 0) != 0;
}

PVOID CRingQueue::ReadSlot(int i)
{
    // A compare-exchange of NULL with NULL changes nothing but is a full
    // barrier, so the cell bytes written before the other side's exchange
    // are visible before we touch them.
    return InterlockedCompareExchangePointer(&m_ppSlot[i], NULL, NULL);
}

BYTE *CRingQueue::Cell(int i)
{
    return m_pArea + static_cast<UINT>(static_cast<UINT>(i) * m_nStride);
}

// The length is at least 1, because PushUnlocked stores the full element size for a size of 0. Pop
// and the peeks can therefore use 0 for "no element".
int CRingQueue::CellLength(int i)
{
    // Cells are m_nStride apart, so the length word need not be aligned.
    ULONGLONG ullLength;
    memcpy(&ullLength, Cell(i), sizeof(ullLength));
    int nLength = static_cast<int>(static_cast<UINT>(ullLength));
    ASSERT(nLength >= 1 && static_cast<UINT>(nLength) <= m_nElementSize);
    return nLength;
}

BOOL CRingQueue::Push(const void *pData, UINT nSize)
{
    if (m_ppSlot == NULL)
        return FALSE;
    ASSERT(pData != NULL);
    if (nSize > m_nElementSize)
        return FALSE;
    if (m_pLock == NULL)
        return PushUnlocked(pData, nSize);
    m_pLock->Lock();
    BOOL bResult = PushUnlocked(pData, nSize);
    m_pLock->Unlock();
    return bResult;
}

// With several producers the caller must hold m_pLock, as the slot test and the index step are
// separate operations.
BOOL CRingQueue::PushUnlocked(const void *pData, UINT nSize)
{
    if (InterlockedCompareExchange(&m_lShutdown, 0, 0) != 0)
        return FALSE;
    if (ReadSlot(m_nWrite) != NULL)
        return FALSE; // full: an element is never overwritten
    int i = NextIndex(m_nWrite);
    BYTE *pCell = Cell(i);
    // For a size of 0, pData must supply m_nElementSize bytes.
    UINT nLength = nSize == 0 ? m_nElementSize : nSize;
    ULONGLONG ullLength = nLength;
    memcpy(pCell, &ullLength, sizeof(ullLength));
    memcpy(pCell + 8, pData, nLength);
    // Publishes the cell, so it must follow both copies; earlier, the consumer could read a
    // half-written element. The semaphore is released after it so that a woken Pop finds the slot
    // filled.
    InterlockedExchangePointer(&m_ppSlot[i], pCell);
    if (m_hSemaphore != NULL)
        ReleaseSemaphore(m_hSemaphore, 1, NULL);
    return TRUE;
}

// Without a semaphore dwTimeout has no effect and the call returns at once. pBuffer must have room
// for the longest element queued, up to m_nElementSize bytes.
int CRingQueue::Pop(void *pBuffer, DWORD dwTimeout)
{
    if (m_ppSlot == NULL)
        return -1;
    ASSERT(pBuffer != NULL);
    if (m_hSemaphore != NULL)
    {
        DWORD dwWait = WaitForSingleObject(m_hSemaphore, dwTimeout);
        if (dwWait == WAIT_TIMEOUT)
            return 0;
        if (dwWait != WAIT_OBJECT_0)
            return -1;
    }
    // The slot is tested before the shutdown flag, so elements queued before a shutdown are still
    // delivered and -1 comes only once the slot is empty.
    if (ReadSlot(m_nRead) == NULL)
    {
        if (InterlockedCompareExchange(&m_lShutdown, 0, 0) != 0)
        {
            TRACE("■■■■■■■■■■ キューはシャットダウン(読み書き不可)しました!  Pop()の返値には-1が返されます。  TRUE / "
                  "FALSEでないことに注意してください!\n");
            return -1;
        }
        return 0;
    }
    int nLength = CellLength(m_nRead);
    memcpy(pBuffer, Cell(m_nRead) + 8, static_cast<size_t>(nLength));
    // Hands the cell back to the producer, which may overwrite it at once, so the copy has to be
    // finished.
    InterlockedExchangePointer(&m_ppSlot[m_nRead], NULL);
    NextIndex(m_nRead);
    return nLength;
}

// nBack 1 is the element pushed last. With 4 slots and three pushes the write index is 3: nBack 1
// reads slot 2, nBack 3 reads slot 0, and nBack 0 or 4 reads slot 3, which is occupied only when
// the queue is full.
int CRingQueue::PeekBack(int nBack, void *pBuffer)
{
    if (m_ppSlot == NULL || nBack < 0 || static_cast<UINT>(nBack) > m_nCount)
        return -1;
    int nIndex = m_nWrite;
    BackIndex(nIndex, nBack);
    if (ReadSlot(nIndex) == NULL)
        return 0;
    int nLength = CellLength(nIndex);
    if (pBuffer != NULL)
        memcpy(pBuffer, Cell(nIndex) + 8, static_cast<size_t>(nLength));
    return nLength;
}

// Leaves the slot, the read index and the semaphore alone, so the next Pop still gets the same
// element.
int CRingQueue::Peek(void *pBuffer)
{
    if (m_ppSlot == NULL)
        return -1;
    if (ReadSlot(m_nRead) == NULL)
        return 0;
    int nLength = CellLength(m_nRead);
    if (pBuffer != NULL)
        memcpy(pBuffer, Cell(m_nRead) + 8, static_cast<size_t>(nLength));
    return nLength;
}
