// The library test program's global operator new and delete: plain malloc
// and free, seen by the meter of the calling thread.
#include "tests/library/alloc_meter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
thread_local CAllocMeter *t_pCurrent = nullptr;

void *MeteredNew(std::size_t nSize) noexcept
{
    void *p = malloc(nSize != 0 ? nSize : 1);
    CAllocMeter::Taken(p);
    return p;
}

void *MeteredNewOrThrow(std::size_t nSize)
{
    void *p = MeteredNew(nSize);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Every pointer that reaches here came from MeteredNew's malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void MeteredDelete(void *p) noexcept
{
    CAllocMeter::Given(p);
    free(p);
}
#pragma GCC diagnostic pop
} // namespace

CAllocMeter::CAllocMeter()
{
    t_pCurrent = this;
}

CAllocMeter::~CAllocMeter()
{
    t_pCurrent = nullptr;
}

void CAllocMeter::Taken(void *p)
{
    CAllocMeter *pMeter = t_pCurrent;
    if (pMeter == nullptr || p == nullptr)
        return;
    pMeter->m_nCount++;
    pMeter->m_llNow += (long long)malloc_usable_size(p);
    if (pMeter->m_llNow > pMeter->m_llPeak)
        pMeter->m_llPeak = pMeter->m_llNow;
}

void CAllocMeter::Given(void *p)
{
    CAllocMeter *pMeter = t_pCurrent;
    if (pMeter != nullptr && p != nullptr)
        pMeter->m_llNow -= (long long)malloc_usable_size(p);
}

// Every form but the aligned ones, which never mix with these: a sanitizer's
// own operator new must not see memory that malloc gave.
void *operator new(std::size_t nSize)
{
    return MeteredNewOrThrow(nSize);
}

void *operator new[](std::size_t nSize)
{
    return MeteredNewOrThrow(nSize);
}

void *operator new(std::size_t nSize, const std::nothrow_t &) noexcept
{
    return MeteredNew(nSize);
}

void *operator new[](std::size_t nSize, const std::nothrow_t &) noexcept
{
    return MeteredNew(nSize);
}

void operator delete(void *p) noexcept
{
    MeteredDelete(p);
}

void operator delete[](void *p) noexcept
{
    MeteredDelete(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    MeteredDelete(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    MeteredDelete(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    MeteredDelete(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    MeteredDelete(p);
}
