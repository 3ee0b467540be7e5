// The main frame: a fixed 500 x 1080 window at the screen's top left corner
// with a caption, a system menu and a minimise box, and nothing to resize or
// maximise it. Closing it is the only way to end the program; it asks nothing.
// GUI thread only.
#pragma once

#include "platform/ui/frame.h"

// Posted by the view to the main frame after a failed engine start.
#define WM_INIT_ABORT 0x3400

#define MAINFRAME_X 0
#define MAINFRAME_Y 0
#define MAINFRAME_WIDTH 500
#define MAINFRAME_HEIGHT 1080

class CMainFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
protected:
    CMainFrame();

public:
    ~CMainFrame() override;

    // Fixes the style (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX only, so the
    // title the application sets stays), the place and the size; no menu.
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnClose();
    void OnDestroy();
    // A double click on the caption puts the window back in its place.
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
    // Closes by the normal path; reached only from the message loop.
    LRESULT OnInitAbort(WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()
};
