// Lock-free ring queue of fixed-size elements and the block storage under it.
#pragma once

#include "platform/kernel.h"
#include "platform/sync.h"
#include "platform/types.h"

// One block of a CLockedBlockArray.
struct MEMBLOCK
{
    SIZE_T nSize;   // bytes
    int nCount;     // elements in the block
    void *pAddress; // the block
};

// Equal-size elements in a few large blocks. Elements lie m_nAlignedSize
// (the size rounded up to 16) apart and start on 16-byte boundaries. A block
// that reaches the allocation granularity G is committed memory locked into
// physical memory; a single block below G is a 16-byte-aligned heap block.
// Blocks aim at 64 × G and at whole multiples of G (CalcBlockSize).
// Not synchronised: its owner serialises every call.
class CLockedBlockArray
{
public:
    CLockedBlockArray();
    ~CLockedBlockArray();
    CLockedBlockArray(const CLockedBlockArray &) = delete;
    CLockedBlockArray &operator=(const CLockedBlockArray &) = delete;

    // FALSE for size 0, count <= 0, blocks held already, or no memory (then
    // nothing is kept). The blocks are zero-filled.
    BOOL Allocate(SIZE_T nElementSize, int nCount, BOOL bZero);
    // The same size and count as held: zero-fills when bZero, TRUE.
    // Otherwise new blocks replace the old ones; contents are not kept.
    BOOL Reallocate(SIZE_T nElementSize, int nCount, BOOL bZero);
    // FALSE when nothing is held or a release failed; the fields are cleared
    // either way.
    BOOL Free();
    // NULL when i >= the count.
    void *GetAt(int i);
    // No bound test: 0 <= i < count, blocks held.
    void *ElementAt(int i);
    // Zero-fills element i; a negative i zero-fills every block whole.
    BOOL ZeroElement(int i);
    int GetCount();
    // TRUE when p is the start of an element (a scan of every element).
    BOOL Contains(const void *p);
    // Bytes per block for nCount elements nAlignedSize apart.
    SIZE_T CalcBlockSize(SIZE_T nAlignedSize, int nCount);

    // Committed, page-locked, zero-filled when bZero; NULL when the commit or
    // the lock fails (the lock's error goes to the debug trace).
    static void *AllocLockedPages(SIZE_T nSize, BOOL bZero);
    static BOOL FreeLockedPages(void *p);

private:
    BOOL Build(SIZE_T nElementSize, int nCount, BOOL bZero);
    BOOL IsHeapBlock(int nBlock) const;

    SIZE_T m_nElementSize;
    int m_nCount;
    SIZE_T m_nAlignedSize;
    int m_nBlocks;
    int m_nPerBlock;
    MEMBLOCK *m_pBlocks;
    DWORD m_dwGranularity;
    DWORD m_dwMaxBlock;
};

#define RINGQUEUE_LOCK 1u      // a producer lock, for several producers
#define RINGQUEUE_SEMAPHORE 2u // an element semaphore Pop can wait on

// Fixed-size ring of one producer and one consumer. With flags 0 no lock is
// taken and no system call made: each slot word is handed over by an
// interlocked exchange, so a full queue refuses the element and an empty one
// returns 0. Push and PeekBack run only on the producer's side (several
// producers need RINGQUEUE_LOCK), Pop and Peek only on the consumer's.
// Shutdown and IsShutdown may be called from any thread. Create, SetOption,
// Clear and Destroy run only while neither side uses the queue.
//
// A cell is a 64-bit length word followed by m_nElementSize payload bytes.
class CRingQueue
{
public:
    CRingQueue();
    // Create's result is not reported.
    CRingQueue(UINT nElementSize, UINT nCount, UINT nFlags);
    virtual ~CRingQueue();
    CRingQueue(const CRingQueue &) = delete;
    CRingQueue &operator=(const CRingQueue &) = delete;

    // FALSE when created already (nothing changes), for size or count 0 or
    // sizes whose 32-bit products overflow, or without memory.
    virtual BOOL Create(UINT nElementSize, UINT nCount, UINT nFlags);
    virtual UINT GetElementSize();
    virtual UINT GetCount();
    // Empties the queue, then adds or removes the lock and the semaphore.
    virtual BOOL SetOption(UINT nFlags);
    // Discards queued elements; not created afterwards.
    virtual BOOL Destroy();
    // Empties the queue and lifts the shutdown.
    virtual BOOL Clear();
    // Refuses further pushes; with a semaphore wakes one waiting Pop.
    virtual BOOL Shutdown();
    virtual BOOL IsShutdown();
    // nSize bytes, or m_nElementSize when nSize is 0. FALSE when not created,
    // too big, shut down or full; never blocks.
    virtual BOOL Push(const void *pData, UINT nSize);
    // The oldest element's length; 0 empty (or timed out on the semaphore);
    // -1 not created, wait failed, or shut down and empty.
    virtual int Pop(void *pBuffer, DWORD dwTimeout);
    // The slot nBack places behind the producer's index: its length, 0 when
    // free, -1 when not created or nBack is outside 0 to the count.
    virtual int PeekBack(int nBack, void *pBuffer);
    // The oldest element's length without removing it (copied when pBuffer
    // is not NULL); 0 empty; -1 not created.
    virtual int Peek(void *pBuffer);

    void Reset(UINT nElementSize, UINT nCount);
    int NextIndex(int &nIndex);
    int BackIndex(int &nIndex, int n);
    int PrevIndex(int &nIndex);

private:
    PVOID ReadSlot(int i);
    BYTE *Cell(int i);
    int CellLength(int i);
    BOOL PushUnlocked(const void *pData, UINT nSize);
    HANDLE NewSemaphore();

    alignas(32) UINT m_nElementSize;
    UINT m_nStride;
    UINT m_nCount;
    int m_nWrite;
    int m_nRead;
    PVOID *m_ppSlot;
    BYTE *m_pArea;
    alignas(32) volatile LONG m_lShutdown;
    CCriticalSection *m_pLock;
    HANDLE m_hSemaphore;
    CLockedBlockArray m_slotStore;
    CLockedBlockArray m_areaStore;
};
