// The model's record of one live window (internal to the layer). The record
// belongs to the handle, not to the CWnd object: binding a control to another
// object (SubclassDlgItem) keeps its text, items and peer.
// GUI thread only.
#pragma once

#include "platform/cstring.h"
#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"

#include <vector>

class CWnd;

enum UI_KIND
{
    UI_KIND_WINDOW, // a plain child (views)
    UI_KIND_TOP,    // a top-level window (frames)
    UI_KIND_STATIC,
    UI_KIND_LISTBOX,
};

struct CWndState
{
    HWND hWnd = NULL;
    CWnd *pWnd = NULL;         // the object messages go to
    BOOL bOwnedObject = FALSE; // pWnd was made by the layer and is deleted with the window
    HWND hParent = NULL;
    std::vector<HWND> listChildren; // creation order
    UI_KIND nKind = UI_KIND_WINDOW;
    CString strText;
    CRect rect; // screen pixels for a top-level window, else the parent's client pixels
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    int nID = 0;
    BOOL bIconic = FALSE;
    BOOL bDestroying = FALSE;
    HFONT hFont = NULL;
    HFONT hOwnedFont = NULL; // a form's template font, deleted with the window
    int nInvalidates = 0;
    int nIconID = 0;
    // List boxes.
    std::vector<CString> listItems;
    int nHorizontalExtent = 0;
    int nTopIndex = 0;
    int nTopIndexSerial = 0; // counts SetTopIndex calls: a scroll the code asked for
    int nCurSel = -1;
    // Scroll views: the scrolled size; 0 x 0 when nothing scrolls.
    CSize sizeScroll;
    BOOL bScrollView = FALSE;
    void *pPeer = NULL; // the backend's object
};

// NULL for a dead or foreign handle.
CWndState *UiFindState(HWND hWnd);
// Every live top-level window, in creation order.
std::vector<HWND> UiTopLevelWindows();
// The window's client area in its own window rectangle's pixels.
CRect UiClientInWindow(const CWndState *pState);
