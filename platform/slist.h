// Interlocked singly-linked list: a lock-free LIFO of caller-owned entries.
// The 16-byte header holds the first entry and a depth/sequence word and is
// replaced by one 16-byte compare-exchange, so an entry popped and pushed
// again between another thread's read and exchange (ABA) changes the
// sequence and makes that exchange fail.
//
// Entries must be 16-byte aligned, and their memory must stay mapped while
// any thread may still be popping: a pop can read the link of an entry that
// another thread has just taken.
#pragma once

#include "platform/types.h"

struct alignas(16) SLIST_ENTRY
{
    SLIST_ENTRY *Next;
};
typedef SLIST_ENTRY *PSLIST_ENTRY;

union alignas(16) SLIST_HEADER
{
    unsigned __int128 Alignment;
    struct
    {
        ULONGLONG First;    // the first entry's address, 0 when empty
        ULONGLONG DepthSeq; // low 16 bits depth, high 48 bits sequence
    } Header;
};
typedef SLIST_HEADER *PSLIST_HEADER;

void InitializeSListHead(PSLIST_HEADER pListHead);
// Returns the previous first entry (NULL when the list was empty).
PSLIST_ENTRY InterlockedPushEntrySList(PSLIST_HEADER pListHead, PSLIST_ENTRY pEntry);
// Returns the entry taken, or NULL when the list is empty.
PSLIST_ENTRY InterlockedPopEntrySList(PSLIST_HEADER pListHead);
// Empties the list; returns its former first entry (the chain stays linked).
PSLIST_ENTRY InterlockedFlushSList(PSLIST_HEADER pListHead);
// The depth modulo 65536, as the header counts it.
USHORT QueryDepthSList(PSLIST_HEADER pListHead);
