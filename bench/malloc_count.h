// Counts every malloc, calloc and realloc of the benchmark program that
// includes it (once, in one source file): operator new takes its memory
// from malloc too, so the count covers the whole heap.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" void *__libc_malloc(size_t nSize);
extern "C" void *__libc_calloc(size_t nCount, size_t nSize);
extern "C" void *__libc_realloc(void *p, size_t nSize);

inline std::atomic<long> g_nMallocCount{0};

inline long MallocCount()
{
    return g_nMallocCount.load();
}

extern "C" void *malloc(size_t nSize)
{
    g_nMallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(nSize);
}

extern "C" void *calloc(size_t nCount, size_t nSize)
{
    g_nMallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(nCount, nSize);
}

extern "C" void *realloc(void *p, size_t nSize)
{
    g_nMallocCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, nSize);
}
