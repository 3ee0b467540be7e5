// Physical pages mapped into a reserved range (address windowing). The
// pages are those of one memory file of the process (memfd_create); a page
// number is a page's place in it. Mapped pages are locked. This is a
// library facility the application does not use: kept small.
#pragma once

#include "platform/types.h"

typedef ULONG_PTR *PULONG_PTR;

// Needs the lock-memory privilege enabled (ERROR_PRIVILEGE_NOT_HELD).
// *NumberOfPages pages or none (FALSE, ERROR_NOT_ENOUGH_MEMORY).
BOOL AllocateUserPhysicalPages(HANDLE hProcess, PULONG_PTR NumberOfPages, PULONG_PTR PageArray);
// Maps the pages, in order, onto a range of a region reserved with
// MEM_RESERVE | MEM_PHYSICAL; PageArray NULL unmaps the range.
BOOL MapUserPhysicalPages(PVOID VirtualAddress, ULONG_PTR NumberOfPages, PULONG_PTR PageArray);
// Pages not allocated to this process are refused (ERROR_INVALID_PARAMETER).
BOOL FreeUserPhysicalPages(HANDLE hProcess, PULONG_PTR NumberOfPages, PULONG_PTR PageArray);
