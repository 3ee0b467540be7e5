// The string facilities: CString, the array and list containers, the
// multi-byte functions and the runtime's conversions and bounded copies.
// Path splitting and the shell path helpers are declared in platform/files.h,
// which this header includes once it exists.
#pragma once

#include "platform/collections.h"
#include "platform/crt.h"
#include "platform/cstring.h"
#include "platform/mbcs.h"
