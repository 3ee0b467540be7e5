// The end-to-end test seam: when the environment variable PLOVANTE_UI_DUMP
// names a file, the main frame writes, as it is destroyed (before any of its
// windows get WM_DESTROY), what its controls showed. One record per control,
// in creation order, UTF-8, '\n' line ends:
//     list <id> <count>          then <count> lines: the items, top first
//     static <id> <RRGGBB> <text> the current background colour and text
// Nothing else reads it.
#pragma once

#include "platform/types.h"

// FALSE when the file cannot be written.
BOOL UiWriteDump(HWND hWndMain, const char *pszPath);
