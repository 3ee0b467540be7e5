// Virtual memory, heaps and aligned blocks.
//
// VirtualAlloc regions are anonymous mappings aligned to the allocation
// granularity (65536); the layer records each region's pages (committed,
// locked) so that VirtualFree, VirtualQuery and VirtualUnlock answer as on
// Windows. Only addresses inside such regions are known to VirtualQuery.
#pragma once

#include "platform/types.h"

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define MEM_FREE 0x00010000u
#define MEM_PRIVATE 0x00020000u
#define MEM_PHYSICAL 0x00400000u

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u

#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487u
#endif
#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158u
#endif
#ifndef ERROR_WORKING_SET_QUOTA
#define ERROR_WORKING_SET_QUOTA 1453u
#endif

typedef struct _MEMORY_BASIC_INFORMATION
{
    PVOID BaseAddress;    // the page of the address asked about
    PVOID AllocationBase; // the region's start
    DWORD AllocationProtect;
    SIZE_T RegionSize; // bytes from BaseAddress on whose pages share State
    DWORD State;       // MEM_COMMIT or MEM_RESERVE
    DWORD Protect;
    DWORD Type; // MEM_PRIVATE
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

// lpAddress NULL: a new region (MEM_RESERVE, optionally with MEM_COMMIT or
// MEM_PHYSICAL, or MEM_COMMIT alone); committed pages are zero. lpAddress
// inside a region with MEM_COMMIT: commits those pages. NULL and the last
// error on failure.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// MEM_RELEASE: the whole region, lpAddress its start and dwSize 0.
// MEM_DECOMMIT: the pages of the range (they read as zero once committed again).
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
// Committed pages only. A refused lock (the RLIMIT_MEMLOCK limit, which
// SetProcessWorkingSetSize raises) gives ERROR_WORKING_SET_QUOTA.
BOOL VirtualLock(LPVOID lpAddress, SIZE_T dwSize);
// ERROR_NOT_LOCKED when a page of the range is not locked.
BOOL VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize);
// sizeof(MEMORY_BASIC_INFORMATION), or 0 (ERROR_INVALID_PARAMETER for a short
// buffer, ERROR_INVALID_ADDRESS outside every region of VirtualAlloc).
SIZE_T VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength);

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

typedef enum _HEAP_INFORMATION_CLASS
{
    HeapCompatibilityInformation = 0,
    HeapEnableTerminationOnCorruption = 1
} HEAP_INFORMATION_CLASS;

// Heaps hand out 16-byte-aligned blocks. Every heap is serialised (a lock
// per heap); HEAP_NO_SERIALIZE and HEAP_GENERATE_EXCEPTIONS are ignored, so
// failures are always NULL or FALSE. HeapDestroy frees the heap's blocks.
HANDLE GetProcessHeap();
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
BOOL HeapDestroy(HANDLE hHeap); // the process heap is refused
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// With HEAP_ZERO_MEMORY the added bytes are zero; the block may move unless
// HEAP_REALLOC_IN_PLACE_ONLY. NULL leaves the old block as it was.
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// TRUE for NULL; FALSE (ERROR_INVALID_PARAMETER) for a block of another heap.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem); // (SIZE_T)-1 on failure
// The termination switch is accepted (it changes nothing). A compatibility
// value fails with ERROR_NOT_SUPPORTED: there is no heap mode to select.
BOOL HeapSetInformation(HANDLE hHeap, HEAP_INFORMATION_CLASS eClass, PVOID pInformation, SIZE_T nLength);

// nAlignment a power of two; NULL (errno EINVAL or ENOMEM) otherwise.
void *_aligned_malloc(size_t nSize, size_t nAlignment);
// As realloc: NULL p allocates, nSize 0 frees and gives NULL; contents kept
// up to the smaller size; on failure p stays valid.
void *_aligned_realloc(void *p, size_t nSize, size_t nAlignment);
void _aligned_free(void *p);
size_t _aligned_msize(void *p, size_t nAlignment, size_t nOffset);
