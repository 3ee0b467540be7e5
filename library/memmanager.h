// One owned memory block that remembers how it was obtained, so that it is
// grown, copied, handed over and released by the same means. Blocks are
// zero-filled when allocated. A manager belongs to one thread at a time.
#pragma once

#include "library/system.h"
#include "platform/types.h"

#define MEMKIND_NEW 1      // operator new / delete
#define MEMKIND_HEAP 2     // HeapAlloc on the given heap, or the process heap
#define MEMKIND_PHYSICAL 3 // AllocPhysicalPages / FreePhysicalPages
#define MEMKIND_ATTACHED 4 // owned elsewhere: releasing only forgets it
#define MEMKIND_LOCKED 5   // committed virtual memory locked into physical memory

class CMemManager
{
public:
    CMemManager();
    virtual ~CMemManager();

    // Chooses the kind and may attach a block. FALSE when a block is held,
    // when pMem comes with nSize 0, or for a kind outside 0 to 5. pParam
    // points to the heap HANDLE (kind 2) or a PHYSICAL_PAGES record (kind 3).
    // The kind stays across Free.
    BOOL Init(int nKind, void *pMem, SIZE_T nSize, void *pParam);
    // NULL when a block is held, for 0 bytes, kind 0 or 4, or no memory.
    void *Alloc(SIZE_T nSize);
    // Resizes, keeping the contents up to the smaller size; added bytes are
    // zero (with HEAP_ZERO_MEMORY for the heap). bNoShrink keeps a larger
    // block. NULL on failure, the old block then kept unchanged.
    void *ReAlloc(SIZE_T nSize, DWORD dwHeapFlags, BOOL bNoShrink);
    void *ReAlloc(SIZE_T nSize);
    void *Reserve(SIZE_T nSize);
    // TRUE when released or nothing was held. A failed release keeps the
    // block, except a locked block whose memory was freed although its
    // unlock failed: it is forgotten and the result is FALSE.
    BOOL Free();

    void *GetPtr() const;
    SIZE_T GetSize() const;
    int GetKind() const;
    BOOL IsEmpty() const;
    void Clear();

    // Copies the contents into pDest's block (nSize 0: this block's size),
    // which grows but never shrinks and is zero-filled first. An empty pDest
    // takes this kind (attached becomes heap). FALSE for a NULL destination
    // or this manager itself.
    BOOL CopyTo(CMemManager *pDest, SIZE_T nSize);
    // Hands the block itself to an empty pDest, or copies into a held block
    // and frees this one. FALSE for a NULL destination or this manager.
    BOOL MoveTo(CMemManager *pDest);

private:
    CMemManager(const CMemManager &) = delete;
    CMemManager &operator=(const CMemManager &) = delete;

    void *Obtain(SIZE_T nSize, PHYSICAL_PAGES *pPages);
    BOOL Release(BOOL *pbGone);
    HANDLE Heap() const;

    HANDLE m_hHeap;
    PHYSICAL_PAGES m_tPages;
    void *m_pMem;
    int m_nKind;
    SIZE_T m_nSize;
};
