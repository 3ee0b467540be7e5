// Links between the layer's own source files (internal).
#pragma once

#include "platform/types.h"

class CWnd;

// Before a window's WM_DESTROY: the main frame writes the dump seam here.
void UiBeforeDestroy(HWND hWnd);
// After a window's WM_NCDESTROY, before PostNcDestroy: the end of the main
// window clears the main window and the active view registry and posts the quit.
void UiWindowGone(CWnd *pWnd);
