// The system helpers that work on windows (the others are in library/system.h).
// GUI thread only.
#pragma once

#include "platform/types.h"
#include "platform/ui/wnd.h"

// Lets the user choose a folder; pszFolder (at least 260 bytes) receives it
// with a trailing '/', at most 259 bytes (a longer path is cut at a character
// boundary first). FALSE, and pszFolder untouched, for NULL, a cancel, or a
// folder the program cannot name.
BOOL SelectFolder(HWND hWndOwner, char *pszFolder);

// Enables (nMode 1) or shows/hides (any other nMode; nValue 0 hides) every
// descendant of pParent whose window rectangle lies inside pWnd's, edges
// included; pWnd itself too when it is a descendant. pParent NULL means pWnd's
// parent, or pWnd without one. FALSE for a NULL pWnd.
BOOL SetChildWindowsInRect(CWnd *pWnd, int nMode, int nValue, CWnd *pParent);

// pWnd's window rectangle in its parent's client pixels; FALSE for NULL
// pointers or a window without a parent.
BOOL GetChildRect(CWnd *pWnd, LPRECT pRect);
