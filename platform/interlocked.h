// The Interlocked family. Every operation is one sequentially consistent
// atomic (a full barrier, as on Windows): the ring queue orders its plain
// cell copies by these alone.
#pragma once

#include "platform/types.h"

// The value that was in place comes back, so when several threads swap in the same new value, just
// one of them sees the different old one.
inline LONG InterlockedExchange(LONG volatile *plTarget, LONG lValue)
{
    return __atomic_exchange_n(plTarget, lValue, __ATOMIC_SEQ_CST);
}

// Returns the old value; stores lExchange only when it equalled lComparand.
inline LONG InterlockedCompareExchange(LONG volatile *plDestination, LONG lExchange, LONG lComparand)
{
    // The builtin writes the value it found into lComparand when the two differ; on a match
    // lComparand already equals the old value. So it is the right result either way: with 5 stored
    // and 3 as comparand, 5 stays and 5 is returned. The false asks for the strong form, which has
    // no spurious failures, so a result equal to the comparand proves the store.
    __atomic_compare_exchange_n(plDestination, &lComparand, lExchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return lComparand;
}

inline LONG InterlockedIncrement(LONG volatile *plAddend)
{
    return __atomic_add_fetch(plAddend, 1, __ATOMIC_SEQ_CST);
}

// Returns the new value, unlike InterlockedExchangeAdd: of threads counting down from 2, the one
// that gets 0 knows it was last.
inline LONG InterlockedDecrement(LONG volatile *plAddend)
{
    return __atomic_sub_fetch(plAddend, 1, __ATOMIC_SEQ_CST);
}

// Returns the old value.
inline LONG InterlockedExchangeAdd(LONG volatile *plAddend, LONG lValue)
{
    return __atomic_fetch_add(plAddend, lValue, __ATOMIC_SEQ_CST);
}

// Returns the new value.
inline LONG InterlockedAdd(LONG volatile *plAddend, LONG lValue)
{
    return __atomic_add_fetch(plAddend, lValue, __ATOMIC_SEQ_CST);
}

// Returns the value from before the mask: 6 with mask 3 stores 2 and gives 6.
inline LONG InterlockedAnd(LONG volatile *plDestination, LONG lValue)
{
    return __atomic_fetch_and(plDestination, lValue, __ATOMIC_SEQ_CST);
}

inline LONG InterlockedOr(LONG volatile *plDestination, LONG lValue)
{
    return __atomic_fetch_or(plDestination, lValue, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedExchange64(LONGLONG volatile *pllTarget, LONGLONG llValue)
{
    return __atomic_exchange_n(pllTarget, llValue, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile *pllDestination, LONGLONG llExchange,
                                             LONGLONG llComparand)
{
    // As in the 32-bit form, a mismatch puts the found value into llComparand.
    __atomic_compare_exchange_n(pllDestination, &llComparand, llExchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return llComparand;
}

inline LONGLONG InterlockedIncrement64(LONGLONG volatile *pllAddend)
{
    return __atomic_add_fetch(pllAddend, 1, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedDecrement64(LONGLONG volatile *pllAddend)
{
    return __atomic_sub_fetch(pllAddend, 1, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile *pllAddend, LONGLONG llValue)
{
    return __atomic_fetch_add(pllAddend, llValue, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedAdd64(LONGLONG volatile *pllAddend, LONGLONG llValue)
{
    return __atomic_add_fetch(pllAddend, llValue, __ATOMIC_SEQ_CST);
}

inline PVOID InterlockedExchangePointer(PVOID volatile *ppTarget, PVOID pValue)
{
    return __atomic_exchange_n(ppTarget, pValue, __ATOMIC_SEQ_CST);
}

inline PVOID InterlockedCompareExchangePointer(PVOID volatile *ppDestination, PVOID pExchange, PVOID pComparand)
{
    // A mismatch puts the pointer found into pComparand, so the caller can retry with it.
    __atomic_compare_exchange_n(ppDestination, &pComparand, pExchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return pComparand;
}

inline void MemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
