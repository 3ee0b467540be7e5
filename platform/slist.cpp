#include "platform/slist.h"

namespace
{
typedef unsigned __int128 Word128;

const ULONGLONG DEPTH_MASK = 0xFFFFull;
const ULONGLONG SEQ_ONE = 0x10000ull;

Word128 Pack(ULONGLONG ullFirst, ULONGLONG ullDepthSeq)
{
    return (static_cast<Word128>(ullDepthSeq) << 64) | ullFirst;
}

ULONGLONG FirstOf(Word128 w)
{
    return static_cast<ULONGLONG>(w);
}

ULONGLONG DepthSeqOf(Word128 w)
{
    return static_cast<ULONGLONG>(w >> 64);
}

// A compare-exchange of 0 with 0 reads the header as one 16-byte unit with
// a full barrier; two 8-byte loads could pair one header's entry with
// another's sequence.
Word128 ReadHeader(PSLIST_HEADER pListHead)
{
    return __sync_val_compare_and_swap(&pListHead->Alignment, static_cast<Word128>(0), static_cast<Word128>(0));
}

BOOL ExchangeHeader(PSLIST_HEADER pListHead, Word128 wOld, Word128 wNew)
{
    return __sync_bool_compare_and_swap(&pListHead->Alignment, wOld, wNew) ? TRUE : FALSE;
}

// Links are read and written with relaxed atomics: a pop may read the link
// of an entry that another thread is relinking at that moment, and the
// header's sequence, not the link, decides whether that read counts.
PSLIST_ENTRY LoadNext(PSLIST_ENTRY pEntry)
{
    return __atomic_load_n(&pEntry->Next, __ATOMIC_RELAXED);
}

void StoreNext(PSLIST_ENTRY pEntry, PSLIST_ENTRY pNext)
{
    __atomic_store_n(&pEntry->Next, pNext, __ATOMIC_RELAXED);
}
} // namespace

void InitializeSListHead(PSLIST_HEADER pListHead)
{
    __atomic_store_n(&pListHead->Header.First, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&pListHead->Header.DepthSeq, 0, __ATOMIC_RELAXED);
    __sync_synchronize();
}

PSLIST_ENTRY InterlockedPushEntrySList(PSLIST_HEADER pListHead, PSLIST_ENTRY pEntry)
{
    for (;;)
    {
        Word128 wOld = ReadHeader(pListHead);
        ULONGLONG ullDepthSeq = DepthSeqOf(wOld);
        PSLIST_ENTRY pFirst = reinterpret_cast<PSLIST_ENTRY>(FirstOf(wOld));
        StoreNext(pEntry, pFirst);
        ULONGLONG ullNewDepthSeq = ((ullDepthSeq & ~DEPTH_MASK) + SEQ_ONE) | ((ullDepthSeq + 1) & DEPTH_MASK);
        if (ExchangeHeader(pListHead, wOld, Pack(reinterpret_cast<ULONGLONG>(pEntry), ullNewDepthSeq)))
            return pFirst;
    }
}

PSLIST_ENTRY InterlockedPopEntrySList(PSLIST_HEADER pListHead)
{
    for (;;)
    {
        Word128 wOld = ReadHeader(pListHead);
        PSLIST_ENTRY pFirst = reinterpret_cast<PSLIST_ENTRY>(FirstOf(wOld));
        if (pFirst == NULL)
            return NULL;
        ULONGLONG ullDepthSeq = DepthSeqOf(wOld);
        PSLIST_ENTRY pNext = LoadNext(pFirst);
        ULONGLONG ullNewDepthSeq = ((ullDepthSeq & ~DEPTH_MASK) + SEQ_ONE) | ((ullDepthSeq - 1) & DEPTH_MASK);
        if (ExchangeHeader(pListHead, wOld, Pack(reinterpret_cast<ULONGLONG>(pNext), ullNewDepthSeq)))
            return pFirst;
    }
}

PSLIST_ENTRY InterlockedFlushSList(PSLIST_HEADER pListHead)
{
    for (;;)
    {
        Word128 wOld = ReadHeader(pListHead);
        if (FirstOf(wOld) == 0)
            return NULL;
        ULONGLONG ullNewDepthSeq = (DepthSeqOf(wOld) & ~DEPTH_MASK) + SEQ_ONE;
        if (ExchangeHeader(pListHead, wOld, Pack(0, ullNewDepthSeq)))
            return reinterpret_cast<PSLIST_ENTRY>(FirstOf(wOld));
    }
}

USHORT QueryDepthSList(PSLIST_HEADER pListHead)
{
    return static_cast<USHORT>(DepthSeqOf(ReadHeader(pListHead)) & DEPTH_MASK);
}
