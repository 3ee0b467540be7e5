/*
 * Hands out equal-sized blocks from memory reserved up front, threading the free ones on an
 * interlocked list so that taking or returning a block is one push or pop. The block array owns
 * the memory and the list only links entries inside it, so the list is flushed before that memory
 * is freed. A pool counts as idle when the list depth equals the block count, and the rebuild and
 * unforced release paths rest on that test. The pool array applies the same operations to a set of
 * pools, and a separate helper resizes a zeroed, aligned buffer.
 */
#include "engine/mem.h"

#include <cstring>

#include "platform/debug.h"
#include "platform/memory.h"

namespace
{
// The list entry in front of each block's usable bytes; a multiple of 16 so
// that the usable address keeps the element's alignment.
const SIZE_T ENTRY_SIZE = 16;
} // namespace

CBlockedMemory::CBlockedMemory() : m_nElementSize(0), m_wCount(0), m_pList(NULL)
{
}

CBlockedMemory::~CBlockedMemory()
{
    if (m_pList == NULL)
        return;
    InterlockedFlushSList(m_pList);
    m_blocks.Free();
    _aligned_free(m_pList);
}

BOOL CBlockedMemory::IsBuilt()
{
    return m_blocks.GetCount() > 0 ? TRUE : FALSE;
}

BOOL CBlockedMemory::IsIdle()
{
    return QueryDepthSList(m_pList) == m_wCount ? TRUE : FALSE;
}

void CBlockedMemory::Refill()
{
    // Flushing first matters: pushing an entry that is still linked would corrupt the list.
    InterlockedFlushSList(m_pList);
    for (int i = m_wCount - 1; i >= 0; --i)
        InterlockedPushEntrySList(m_pList, static_cast<PSLIST_ENTRY>(m_blocks.ElementAt(i)));
}

BOOL CBlockedMemory::Create(SIZE_T nElementSize, WORD nCount)
{
    if (nElementSize * nCount == 0)
        return Release(FALSE);
    if (m_pList == NULL)
    {
        // An SLIST_HEADER must lie on a 16-byte boundary on 64-bit Windows. Release keeps this
        // header for the next Create; only the destructor frees it.
        m_pList = static_cast<PSLIST_HEADER>(_aligned_malloc(sizeof(SLIST_HEADER), 16));
        if (m_pList == NULL)
            return FALSE;
        InitializeSListHead(m_pList);
    }
    // A new pool passes as well: the list depth 0 equals the initial m_wCount of 0.
    if (!IsIdle())
        return FALSE;
    if (nElementSize == m_nElementSize && nCount == m_wCount)
    {
        Refill();
        return TRUE;
    }
    if (IsBuilt())
    {
        InterlockedFlushSList(m_pList);
        if (!m_blocks.Free())
            return FALSE;
    }
    m_nElementSize = nElementSize;
    m_wCount = nCount;
    if (m_blocks.Allocate(nElementSize + ENTRY_SIZE, nCount, TRUE))
    {
        Refill();
        return TRUE;
    }
    InterlockedFlushSList(m_pList);
    m_blocks.Free();
    // With the count back at 0 the empty list reads as idle, so a later Create can try again. A
    // count left at 8 against a depth of 0 would look like 8 blocks out.
    m_nElementSize = 0;
    m_wCount = 0;
    return FALSE;
}

void *CBlockedMemory::Alloc(BOOL bZero)
{
    if (!IsBuilt())
        return NULL;
    PSLIST_ENTRY pEntry = InterlockedPopEntrySList(m_pList);
    if (pEntry == NULL)
        return NULL;
    BYTE *pUsable = reinterpret_cast<BYTE *>(pEntry) + ENTRY_SIZE;
    // Only the usable bytes are cleared. Without bZero the caller may see what the block's
    // previous user left.
    if (bZero)
        memset(pUsable, 0, m_nElementSize);
    return pUsable;
}

BOOL CBlockedMemory::Free(void *p)
{
    if (p == NULL || !IsBuilt())
        return FALSE;
    BYTE *pEntry = static_cast<BYTE *>(p) - ENTRY_SIZE;
    if (!m_blocks.Contains(pEntry))
        return FALSE;
    InterlockedPushEntrySList(m_pList, reinterpret_cast<PSLIST_ENTRY>(pEntry));
    return TRUE;
}

BOOL CBlockedMemory::IsInUse()
{
    // The list test must come first, because IsIdle reads the depth through m_pList.
    if (m_pList == NULL || !IsBuilt())
        return FALSE;
    return IsIdle() ? FALSE : TRUE;
}

BOOL CBlockedMemory::Reset()
{
    if (m_pList == NULL || !IsBuilt())
        return FALSE;
    Refill();
    return TRUE;
}

BOOL CBlockedMemory::Release(BOOL bForce)
{
    if (m_pList == NULL)
        return FALSE;
    if (!bForce && !IsIdle())
        return FALSE;
    InterlockedFlushSList(m_pList);
    BOOL bResult = m_blocks.Free();
    if (bResult)
    {
        m_nElementSize = 0;
        m_wCount = 0;
    }
    return bResult;
}

CBlockedMemoryArray::CBlockedMemoryArray()
{
}

CBlockedMemoryArray::~CBlockedMemoryArray()
{
    DeleteAll();
}

int CBlockedMemoryArray::GetPoolCount()
{
    return static_cast<int>(m_arPools.GetSize());
}

CBlockedMemory *CBlockedMemoryArray::GetPool(int i)
{
    if (i < 0 || i >= GetPoolCount())
        return NULL;
    return m_arPools[i];
}

CBlockedMemory *CBlockedMemoryArray::PoolAt(int i)
{
    ASSERT(i >= 0 && i < GetPoolCount());
    return m_arPools[i];
}

BOOL CBlockedMemoryArray::SetPoolCount(int n)
{
    // An unchanged count keeps the pools and their sizes. The result is then FALSE if one of them
    // has not been built by Create.
    if (n == GetPoolCount())
        return ResetAll();
    DeleteAll();
    m_arPools.SetSize(n);
    for (int i = 0; i < n; ++i)
    {
        m_arPools[i] = new (std::nothrow) CBlockedMemory;
        if (m_arPools[i] == NULL)
        {
            DeleteAll();
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CBlockedMemoryArray::DeleteAll()
{
    if (GetPoolCount() == 0)
        return FALSE;
    for (int i = 0; i < GetPoolCount(); ++i)
        delete m_arPools[i];
    m_arPools.RemoveAll();
    return TRUE;
}

BOOL CBlockedMemoryArray::ReleaseAll(BOOL bForce)
{
    if (GetPoolCount() == 0)
        return FALSE;
    // All pools are checked before the first is released, so a refusal leaves every pool intact.
    // If pool 2 of 3 is in use, pools 0 and 1 keep their blocks.
    if (!bForce)
    {
        for (int i = 0; i < GetPoolCount(); ++i)
        {
            if (m_arPools[i] != NULL && m_arPools[i]->IsInUse())
                return FALSE;
        }
    }
    BOOL bResult = TRUE;
    for (int i = 0; i < GetPoolCount(); ++i)
    {
        if (m_arPools[i] != NULL && !m_arPools[i]->Release(bForce))
            bResult = FALSE;
    }
    return bResult;
}

BOOL CBlockedMemoryArray::ResetAll()
{
    if (GetPoolCount() == 0)
        return FALSE;
    BOOL bResult = TRUE;
    for (int i = 0; i < GetPoolCount(); ++i)
    {
        if (m_arPools[i] != NULL && !m_arPools[i]->Reset())
            bResult = FALSE;
    }
    return bResult;
}

BOOL EnableLowFragmentationHeap(HANDLE hHeap)
{
    ULONG ulValue = 2;
    if (hHeap == NULL)
        hHeap = GetProcessHeap();
    return HeapSetInformation(hHeap, HeapCompatibilityInformation, &ulValue, sizeof(ulValue));
}

void *AlignedReallocZero(void **ppBuf, SIZE_T nSize, int nUnused)
{
    UNREFERENCED_PARAMETER(nUnused);
    ASSERT(ppBuf != NULL);
    // NULL is the normal result of freeing here, so callers can't take it as a failure when nSize
    // is 0.
    if (nSize == 0 && *ppBuf != NULL)
    {
        _aligned_free(*ppBuf);
        *ppBuf = NULL;
        return NULL;
    }
    void *pNew = (*ppBuf != NULL) ? _aligned_realloc(*ppBuf, nSize, 16) : _aligned_malloc(nSize, 16);
    // A failed _aligned_realloc leaves the old block allocated, and the caller still owns it
    // through *ppBuf.
    if (pNew == NULL)
        return NULL;
    memset(pNew, 0, nSize);
    *ppBuf = pNew;
    return pNew;
}
