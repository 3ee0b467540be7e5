// A 32-bit counter in a heap cell of its own whose every change is one
// interlocked (full-barrier) operation, so any thread may change it.
// GetValue and the copy constructor read the cell plainly.
#pragma once

#include "platform/types.h"

class CAtomic
{
public:
    // Each constructor raises CMemoryException when the cell cannot be had:
    // the one exception the system's own code throws.
    CAtomic();
    explicit CAtomic(LONG n);
    CAtomic(const CAtomic &other);
    ~CAtomic();
    CAtomic &operator=(const CAtomic &) = delete;

    LONG GetValue() const;
    BOOL IsNonZero() const;

    // Three entry points of one behaviour: set the value, return the old.
    LONG Exchange(LONG n);
    LONG Set(LONG n);
    LONG operator=(LONG n);

    LONG CompareExchange(LONG nComparand, LONG nExchange);
    LONG Add(LONG n);              // the new value
    LONG Subtract(LONG n);         // the new value
    LONG ExchangeAdd(LONG n);      // the old value
    LONG ExchangeSubtract(LONG n); // the old value
    LONG Increment();              // the new value
    LONG Decrement();              // the new value
    LONG PostIncrement();          // the old value
    LONG PostDecrement();          // the old value

private:
    void AllocateCell(LONG n);

    LONG volatile *m_pValue;
};
