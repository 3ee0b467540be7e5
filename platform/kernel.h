// The Win32 kernel subset: handles, events, semaphores, mutexes and waits;
// the Interlocked family; tick count, sleep, local time, performance
// counter and system information; virtual memory, heaps and aligned
// blocks; working set, privileges, physical pages and shutdown.
// Failures return the platform's failure value and set the last error
// (platform/error.h).
#pragma once

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/interlocked.h"
#include "platform/memory.h"
#include "platform/physical.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/time.h"
#include "platform/types.h"
