/*
 * Keeps one memory block together with a kind number that decides how it is obtained and released.
 * Init sets the kind and may adopt a block; Alloc fills an empty manager through Obtain, and
 * ReAlloc and Reserve resize what is held. CopyTo and MoveTo use Init and Reserve to pass contents
 * or ownership to another manager. Free works through Release and leaves the kind, so Alloc can
 * follow without another Init.
 */
#include "library/memmanager.h"

#include "platform/debug.h"
#include "platform/kernel.h"

#include <cstring>
#include <new>

CMemManager::CMemManager() : m_hHeap(NULL), m_pMem(NULL), m_nKind(0), m_nSize(0)
{
    memset(&m_tPages, 0, sizeof(m_tPages));
}

CMemManager::~CMemManager()
{
    Free();
}

HANDLE CMemManager::Heap() const
{
    return m_hHeap != NULL ? m_hHeap : GetProcessHeap();
}

BOOL CMemManager::Init(int nKind, void *pMem, SIZE_T nSize, void *pParam)
{
    if (!IsEmpty())
        return FALSE;
    if (pMem != NULL && nSize == 0)
        return FALSE;
    m_hHeap = NULL;
    memset(&m_tPages, 0, sizeof(m_tPages));
    // The cast turns a negative kind into a huge number, so one comparison refuses both ends: -1
    // becomes 4294967295, which exceeds 5.
    if ((unsigned int)nKind > MEMKIND_LOCKED)
        return FALSE;
    if (nKind == MEMKIND_HEAP)
        m_hHeap = (pParam != NULL) ? *(HANDLE *)pParam : NULL;
    if (nKind == MEMKIND_PHYSICAL)
    {
        // Physical pages are released through their record, so a block that comes without one is
        // refused. With neither given, the zeroed record waits for Alloc to fill it.
        if (pParam != NULL)
            m_tPages = *(PHYSICAL_PAGES *)pParam;
        else if (pMem != NULL)
            return FALSE;
    }
    m_nKind = nKind;
    if (pMem != NULL)
    {
        m_pMem = pMem;
        m_nSize = nSize;
    }
    return TRUE;
}

void *CMemManager::Obtain(SIZE_T nSize, PHYSICAL_PAGES *pPages)
{
    switch (m_nKind)
    {
    case MEMKIND_NEW:
        return ::operator new(nSize, std::nothrow);
    case MEMKIND_HEAP:
        return HeapAlloc(Heap(), 0, nSize);
    case MEMKIND_PHYSICAL:
        pPages->nSize = nSize;
        return AllocPhysicalPages(pPages) ? pPages->pAddress : NULL;
    case MEMKIND_LOCKED:
    {
        void *p = VirtualAlloc(NULL, nSize, MEM_COMMIT, PAGE_READWRITE);
        if (p != NULL && !VirtualLock(p, nSize))
        {
            VirtualFree(p, 0, MEM_RELEASE);
            p = NULL;
        }
        return p;
    }
    }
    return NULL;
}

void *CMemManager::Alloc(SIZE_T nSize)
{
    if (m_pMem != NULL || nSize == 0)
        return NULL;
    void *p = Obtain(nSize, &m_tPages);
    if (p != NULL)
    {
        memset(p, 0, nSize);
        m_pMem = p;
        m_nSize = nSize;
    }
    return m_pMem;
}

void *CMemManager::ReAlloc(SIZE_T nSize, DWORD dwHeapFlags, BOOL bNoShrink)
{
    if (nSize == 0)
        return NULL;
    if (nSize == m_nSize)
        return m_pMem;
    if (IsEmpty())
        return Alloc(nSize);
    if (bNoShrink && nSize < m_nSize)
        return m_pMem;

    void *p = NULL;
    // HeapReAlloc moves the contents and releases the old block itself, and on failure leaves that
    // block valid. An attached block matches neither branch: p stays NULL and the resize fails.
    if (m_nKind == MEMKIND_HEAP)
        p = HeapReAlloc(Heap(), dwHeapFlags, m_pMem, nSize);
    else if (m_nKind == MEMKIND_NEW || m_nKind == MEMKIND_PHYSICAL || m_nKind == MEMKIND_LOCKED)
    {
        PHYSICAL_PAGES tFresh;
        memset(&tFresh, 0, sizeof(tFresh));
        // The new pages get their own record because Free still needs m_tPages to release the old
        // ones.
        p = Obtain(nSize, &tFresh);
        if (p != NULL)
        {
            // Growing from 100 to 160 bytes copies 100 and leaves bytes 100 to 159 zero; shrinking
            // to 60 copies 60.
            memset(p, 0, nSize);
            memcpy(p, m_pMem, nSize < m_nSize ? nSize : m_nSize);
            Free();
            if (m_nKind == MEMKIND_PHYSICAL)
                m_tPages = tFresh;
        }
    }
    if (p != NULL)
    {
        m_pMem = p;
        m_nSize = nSize;
    }
    return p;
}

void *CMemManager::ReAlloc(SIZE_T nSize)
{
    return ReAlloc(nSize, HEAP_ZERO_MEMORY, FALSE);
}

void *CMemManager::Reserve(SIZE_T nSize)
{
    return ReAlloc(nSize, HEAP_ZERO_MEMORY, TRUE);
}

// Releases m_pMem by its kind. *pbGone tells whether the memory is gone,
// which for a locked block may be so although the result is FALSE.
BOOL CMemManager::Release(BOOL *pbGone)
{
    BOOL bResult = FALSE;
    switch (m_nKind)
    {
    case MEMKIND_NEW:
        ::operator delete(m_pMem);
        bResult = TRUE;
        break;
    case MEMKIND_HEAP:
        bResult = HeapFree(Heap(), 0, m_pMem);
        break;
    case MEMKIND_PHYSICAL:
        bResult = FreePhysicalPages(&m_tPages);
        break;
    case MEMKIND_ATTACHED:
        bResult = TRUE;
        break;
    case MEMKIND_LOCKED:
    {
        // Unlocking needs the range still allocated, so it comes before the freeing, which is
        // tried even when unlocking failed.
        BOOL bUnlocked = VirtualUnlock(m_pMem, m_nSize);
        BOOL bFreed = VirtualFree(m_pMem, 0, MEM_RELEASE);
        *pbGone = bFreed;
        return bUnlocked && bFreed;
    }
    }
    *pbGone = bResult;
    return bResult;
}

BOOL CMemManager::Free()
{
    if (m_pMem == NULL)
        return TRUE;
    BOOL bGone = FALSE;
    BOOL bResult = Release(&bGone);
    if (bGone)
    {
        m_pMem = NULL;
        m_nSize = 0;
    }
    ASSERT(bResult);
    return bResult;
}

void *CMemManager::GetPtr() const
{
    return m_pMem;
}

SIZE_T CMemManager::GetSize() const
{
    return m_nSize;
}

int CMemManager::GetKind() const
{
    return m_nKind;
}

BOOL CMemManager::IsEmpty() const
{
    return m_pMem == NULL && m_nSize == 0;
}

void CMemManager::Clear()
{
    if (m_pMem != NULL)
        memset(m_pMem, 0, m_nSize);
}

BOOL CMemManager::CopyTo(CMemManager *pDest, SIZE_T nSize)
{
    if (pDest == NULL || pDest == this || m_pMem == NULL)
        return FALSE;
    if (nSize == 0)
        nSize = m_nSize;
    // Obtain cannot allocate the attached kind, hence the switch to the heap. No heap handle is
    // passed, so a heap copy lands on the process heap even when this block lives on another one.
    if (pDest->IsEmpty())
        pDest->Init(m_nKind == MEMKIND_ATTACHED ? MEMKIND_HEAP : m_nKind, NULL, 0, NULL);
    void *p = pDest->Reserve(nSize);
    if (p == NULL)
        return FALSE;
    // Reserve may have kept a larger block: with 300 bytes held and 100 to copy, all 300 are
    // cleared, so no old bytes remain behind the copy.
    memset(pDest->GetPtr(), 0, pDest->GetSize());
    memcpy(p, m_pMem, nSize < m_nSize ? nSize : m_nSize);
    return TRUE;
}

BOOL CMemManager::MoveTo(CMemManager *pDest)
{
    if (pDest == NULL || pDest == this || m_pMem == NULL)
        return FALSE;
    if (pDest->IsEmpty())
    {
        void *pParam = NULL;
        if (m_nKind == MEMKIND_HEAP)
            pParam = &m_hHeap;
        else if (m_nKind == MEMKIND_PHYSICAL)
            pParam = &m_tPages;
        // Handing over the very block: it must be released once, by the
        // destination.
        if (!pDest->Init(m_nKind, m_pMem, m_nSize, pParam))
            return FALSE;
        // Reset by hand, since Free would release the block just handed over.
        m_pMem = NULL;
        m_nSize = 0;
        return TRUE;
    }
    if (!CopyTo(pDest, 0))
        return FALSE;
    // The contents are already in pDest here, so FALSE can also mean that just the release failed.
    return Free();
}
