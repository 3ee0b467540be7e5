// The string facilities: CString, the array and list containers, the
// multi-byte functions, the runtime's conversions and bounded copies, path
// splitting and the shell's path helpers.
#pragma once

#include "platform/collections.h"
#include "platform/crt.h"
#include "platform/cstring.h"
#include "platform/mbcs.h"
#include "platform/path.h"
