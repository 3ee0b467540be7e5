/*
 * Maps each change of the counter onto one interlocked call on a cell that the constructors
 * allocate and the destructor frees. Calls differ in which value they return: with 5 in the cell,
 * Add(3) returns 8 while ExchangeAdd(3) returns 5, and both leave 8.
 */
#include "engine/atomic.h"

#include "platform/debug.h"
#include "platform/interlocked.h"
#include "platform/kernel.h"
#include "platform/object.h"

CAtomic::CAtomic() : m_pValue(NULL)
{
    AllocateCell(0);
}

CAtomic::CAtomic(LONG n) : m_pValue(NULL)
{
    AllocateCell(n);
}

// The copy gets a cell of its own, so later changes to either object don't reach the other.
CAtomic::CAtomic(const CAtomic &other) : m_pValue(NULL)
{
    AllocateCell(*other.m_pValue);
}

CAtomic::~CAtomic()
{
    _aligned_free(const_cast<LONG *>(m_pValue));
}

void CAtomic::AllocateCell(LONG n)
{
    m_pValue = static_cast<LONG volatile *>(_aligned_malloc(sizeof(LONG), sizeof(LONG)));
    ASSERT(m_pValue != NULL);
    if (m_pValue == NULL)
        AfxThrowMemoryException();
    *m_pValue = n;
}

LONG CAtomic::GetValue() const
{
    return *m_pValue;
}

BOOL CAtomic::IsNonZero() const
{
    // Swapping 0 for 0 never alters the cell; it serves as a read with a full barrier.
    return InterlockedCompareExchange(m_pValue, 0, 0) != 0 ? TRUE : FALSE;
}

LONG CAtomic::Exchange(LONG n)
{
    return InterlockedExchange(m_pValue, n);
}

LONG CAtomic::Set(LONG n)
{
    return Exchange(n);
}

LONG CAtomic::operator=(LONG n)
{
    return Exchange(n);
}

LONG CAtomic::CompareExchange(LONG nComparand, LONG nExchange)
{
    // The platform call takes the new value before the comparand, the reverse of this method's
    // order.
    return InterlockedCompareExchange(m_pValue, nExchange, nComparand);
}

LONG CAtomic::Add(LONG n)
{
    return InterlockedAdd(m_pValue, n);
}

LONG CAtomic::Subtract(LONG n)
{
    return InterlockedAdd(m_pValue, -n);
}

LONG CAtomic::ExchangeAdd(LONG n)
{
    return InterlockedExchangeAdd(m_pValue, n);
}

LONG CAtomic::ExchangeSubtract(LONG n)
{
    return InterlockedExchangeAdd(m_pValue, -n);
}

LONG CAtomic::Increment()
{
    return InterlockedIncrement(m_pValue);
}

LONG CAtomic::Decrement()
{
    return InterlockedDecrement(m_pValue);
}

LONG CAtomic::PostIncrement()
{
    return InterlockedExchangeAdd(m_pValue, 1);
}

LONG CAtomic::PostDecrement()
{
    return InterlockedExchangeAdd(m_pValue, -1);
}
