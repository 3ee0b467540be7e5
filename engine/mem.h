// A lock-free pool of fixed-size blocks over CLockedBlockArray, a list of
// such pools, and two heap helpers.
#pragma once

#include "engine/ringqueue.h"
#include "platform/collections.h"
#include "platform/slist.h"
#include "platform/types.h"

// Each block is a 16-byte list entry followed by m_nElementSize usable bytes;
// callers get the address just past the entry. Alloc and Free may run on any
// number of threads at once (one interlocked list operation each). Create,
// Reset, Release and the destructor run while no other thread uses the pool.
class CBlockedMemory
{
public:
    CBlockedMemory();
    ~CBlockedMemory();
    CBlockedMemory(const CBlockedMemory &) = delete;
    CBlockedMemory &operator=(const CBlockedMemory &) = delete;

    // Builds or rebuilds the pool; a size or count of 0 releases it. FALSE
    // while a block is out.
    BOOL Create(SIZE_T nElementSize, WORD nCount);
    // NULL when the pool is not built or no block is free.
    void *Alloc(BOOL bZero);
    // FALSE, changing nothing, for an address that is not one of the blocks.
    BOOL Free(void *p);
    BOOL IsInUse();
    // Puts every block back; called only when none is out.
    BOOL Reset();
    // Frees the blocks; without bForce, FALSE while a block is out.
    BOOL Release(BOOL bForce);

private:
    // Refilled from the last element to the first, so element 0 goes first.
    void Refill();
    BOOL IsBuilt();
    BOOL IsIdle();

    SIZE_T m_nElementSize;
    WORD m_wCount;
    PSLIST_HEADER m_pList;
    CLockedBlockArray m_blocks;
};

// Owns the pools it holds. Not synchronised.
class CBlockedMemoryArray
{
public:
    CBlockedMemoryArray();
    ~CBlockedMemoryArray();
    CBlockedMemoryArray(const CBlockedMemoryArray &) = delete;
    CBlockedMemoryArray &operator=(const CBlockedMemoryArray &) = delete;

    int GetPoolCount();
    CBlockedMemory *GetPool(int i); // NULL outside 0 to count - 1
    CBlockedMemory *PoolAt(int i);  // no bound test
    BOOL SetPoolCount(int n);
    BOOL DeleteAll();
    BOOL ReleaseAll(BOOL bForce);
    BOOL ResetAll();

private:
    CArray<CBlockedMemory *, CBlockedMemory *&> m_arPools;
};

// NULL hHeap means the process heap. There is no low-fragmentation heap
// here: the result is FALSE with ERROR_NOT_SUPPORTED.
BOOL EnableLowFragmentationHeap(HANDLE hHeap);
// Allocates or resizes *ppBuf to nSize zero-filled, 16-byte-aligned bytes
// (earlier contents are not kept); nSize 0 frees it. On failure *ppBuf stays.
void *AlignedReallocZero(void **ppBuf, SIZE_T nSize, int nUnused);
