/*
 * Exercises the window layer's rules for message order, window lifetime, geometry and drawing
 * handles, with no screen read back. The message tests create CLogWnd windows, which add lines
 * such as "S user 2" to the shared Log(), and compare that log with the expected order. Posted
 * messages wait until DispatchPostedMessages() runs them, while sent ones run inside the call.
 * Creation is logged too, so a test that looks only at later events clears the log first. The
 * other tests compare rectangles, text sizes and brush colours directly.
 */
#include "ui_fixture.h"

#include "platform/ui/backend.h"
#include "platform/ui/frame.h"
#include "platform/ui/metrics.h"

#include <atomic>
#include <thread>

namespace
{

using Strings = std::vector<std::string>;

TEST_F(CUiTest, DestroyWindowHidesThenDestroysParentFirstAndEndsChildrenFirst)
{
    CLogWnd top("P");
    CLogWnd a("A");
    CLogWnd a1("A1");
    CLogWnd b("B");
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 200), WS_CAPTION | WS_VISIBLE));
    ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(a1.CreateChild(&a, CRect(0, 0, 10, 10)));
    ASSERT_TRUE(b.CreateChild(&top, CRect(60, 0, 90, 50)));
    HWND hA1 = a1.m_hWnd;
    Log().clear();

    ASSERT_TRUE(top.DestroyWindow());
    // Destroy goes down the tree, parent before child and siblings in creation order. Ncdestroy
    // comes back up, so A1 ends before A, and P last of all.
    EXPECT_EQ(Log(), (Strings{"P destroy", "A destroy", "A1 destroy", "B destroy", "A1 ncdestroy", "A1 gone",
                              "A ncdestroy", "A gone", "B ncdestroy", "B gone", "P ncdestroy", "P gone"}));
    EXPECT_FALSE(top.m_bVisibleAtDestroy);
    EXPECT_EQ(top.m_hWnd, (HWND)NULL);
    EXPECT_FALSE(IsWindow(hA1));
    // The handle is already NULL, so a second call has nothing to destroy and reports failure.
    EXPECT_FALSE(top.DestroyWindow());
}

TEST_F(CUiTest, WindowDestroyedInItsOwnHandlerIsNeverTouchedAgain)
{
    // Under the address sanitizer a touch of the deleted object fails here.
    CLogWnd *pWnd = new CLogWnd("W", TRUE);
    ASSERT_TRUE(pWnd->CreateTop(CRect(0, 0, 100, 100)));
    // The handle is copied because pWnd dangles once the close message has been dispatched.
    HWND hWnd = pWnd->m_hWnd;
    ::PostMessage(hWnd, WM_USER, 1, 0);
    ::PostMessage(hWnd, WM_CLOSE, 0, 0);
    ::PostMessage(hWnd, WM_USER, 2, 0);
    Log().clear();
    DispatchPostedMessages();
    // "W user 2" is absent: a message still queued for a window that has been destroyed is
    // dropped, not delivered.
    EXPECT_EQ(Log(), (Strings{"W user 1", "W close", "W destroy", "W ncdestroy", "W gone"}));
    EXPECT_FALSE(::PostMessage(hWnd, WM_USER, 3, 0));
}

TEST_F(CUiTest, FailedCreationEndsTheWindowLikeAnyOther)
{
    CLogWnd *pWnd = new CLogWnd("F", TRUE);
    // A create handler that returns -1 refuses the window, which then still gets its destroy and
    // ncdestroy messages.
    pWnd->m_nCreateResult = -1;
    EXPECT_FALSE(pWnd->CreateTop(CRect(0, 0, 10, 10)));
    EXPECT_EQ(Log(), (Strings{"F create", "F destroy", "F ncdestroy", "F gone"}));
}

TEST_F(CUiTest, PostMessageThreadsToAWindowArriveInOrderAfterThePost)
{
    CLogWnd wnd("T");
    ASSERT_TRUE(wnd.CreateTop(CRect(0, 0, 10, 10)));
    Log().clear();
    std::atomic<int> nStarted{0};
    std::vector<std::thread> listThreads;
    for (int t = 0; t < 3; ++t)
    {
        listThreads.emplace_back(
            [&, t]
            {
                ++nStarted;
                // Each thread spins until all three have started, so that their posts overlap
                // instead of running one thread after another.
                while (nStarted < 3)
                    std::this_thread::yield();
                for (int n = 0; n < 300; ++n)
                    EXPECT_TRUE(wnd.PostMessage(WM_USER, static_cast<WPARAM>(t * 1000 + n)));
            });
    }
    for (std::thread &th : listThreads)
        th.join();
    // Nothing ran inside the posts.
    EXPECT_TRUE(Log().empty());
    DispatchPostedMessages();
    ASSERT_EQ(Log().size(), 900u);
    // Order is promised only within one thread, so each has its own counter and the interleaving
    // is left free.
    int anNext[3] = {0, 0, 0};
    for (const std::string &str : Log())
    {
        // The number is the last word of the entry: 2150 means thread 2, post 150. With 300 posts
        // a thread, the ranges cannot meet.
        int nValue = std::stoi(str.substr(str.rfind(' ') + 1));
        int t = nValue / 1000;
        ASSERT_EQ(nValue % 1000, anNext[t]) << str;
        ++anNext[t];
    }
}

TEST_F(CUiTest, SendMessageOnTheGuiThreadRunsAtOnceAndCreationDispatchesNothing)
{
    CLogWnd wnd("S");
    ASSERT_TRUE(wnd.CreateTop(CRect(0, 0, 10, 10)));
    // Stays queued through the creation, showing and updating below; a dispatch in any of them
    // would put "S user 1" into the log too early.
    wnd.PostMessage(WM_USER, 1);
    CLogWnd child("C");
    ASSERT_TRUE(child.CreateChild(&wnd, CRect(0, 0, 5, 5)));
    wnd.ShowWindow(SW_SHOW);
    wnd.UpdateWindow();
    wnd.SendMessage(WM_USER, 2);
    EXPECT_EQ(Log(), (Strings{"S create", "C create", "S user 2"}));
    DispatchPostedMessages();
    EXPECT_EQ(Log().back(), "S user 1");
}

TEST_F(CUiTest, SystemCommandsMinimiseAndClose)
{
    CLogWnd wnd("M");
    ASSERT_TRUE(wnd.CreateTop(CRect(0, 0, 10, 10), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE));
    wnd.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(wnd.IsIconic());
    wnd.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(wnd.IsIconic());
    Log().clear();
    wnd.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(Log().front(), "M close");
    EXPECT_EQ(wnd.m_hWnd, (HWND)NULL);
}

TEST_F(CUiTest, GeometryOfTheDrawnFrameAndItsChildren)
{
    CLogWnd top("G");
    ASSERT_TRUE(top.CreateTop(CRect(10, 20, 510, 1100)));
    CRect rc;
    top.GetClientRect(&rc);
    // 500 - 2 * 3 = 494 wide and 1080 - 2 * 3 - 23 = 1051 high.
    EXPECT_EQ(rc, CRect(0, 0, 494, 1051)); // 3-pixel border, 23-pixel caption
    CLogWnd child("c");
    ASSERT_TRUE(child.Create(NULL, "c", WS_CHILD | WS_BORDER, CRect(5, 6, 25, 36), &top, 7));
    child.GetWindowRect(&rc);
    // The client area starts on screen at (10 + 3, 20 + 3 + 23) = (13, 46), and adding the child's
    // (5, 6) gives (18, 52).
    EXPECT_EQ(rc, CRect(18, 52, 38, 82));
    child.GetClientRect(&rc);
    // WS_BORDER takes one pixel from each side of the 20 x 30 child.
    EXPECT_EQ(rc, CRect(0, 0, 18, 28));
    CPoint pt(18, 52);
    top.ScreenToClient(&pt);
    EXPECT_EQ(pt, CPoint(5, 6));
    EXPECT_EQ(top.GetDlgItem(7), &child);
    EXPECT_EQ(child.GetParent(), &top);
}

// Records what the creation hands to PreCreateWindow; lives on the stack.
class CDefaultFrame : public CFrameWnd
{
public:
    CREATESTRUCT m_cs{};
    BOOL PreCreateWindow(CREATESTRUCT &cs) override
    {
        // Copied before the base class runs, since that gets a reference and may change the
        // values.
        m_cs = cs;
        return CFrameWnd::PreCreateWindow(cs);
    }

protected:
    // An MFC frame deletes itself here, which would be fatal for an object on the stack.
    void PostNcDestroy() override
    {
    }
};

// The default rectangle's corners are CW_USEDEFAULT and 0: the size handed on
// is CW_USEDEFAULT again (a Win32 difference wraps round), which the frame
// turns into its default place and size. Computing it overflowed an int.
TEST_F(CUiTest, DefaultRectangleHandsOnDefaultSizes)
{
    CDefaultFrame frame;
    ASSERT_TRUE(frame.Create(NULL, "D", WS_CAPTION | WS_SYSMENU));
    // CRect serves only to compare four values at once. In 32 bits, 0 - 0x80000000 is 0x80000000
    // again, which is CW_USEDEFAULT.
    EXPECT_EQ(CRect(frame.m_cs.x, frame.m_cs.y, frame.m_cs.cx, frame.m_cs.cy),
              CRect(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT));
    CRect rc;
    frame.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 800, 600));
    frame.DestroyWindow();
}

TEST_F(CUiTest, HeadlessMetricsAreFixed)
{
    CDC dc;
    // Width is counted in bytes, 4 * 6 = 24, so a double-byte character takes two cells.
    EXPECT_EQ(dc.GetTextExtent("ab\x95\x5C", 4), CSize(24, 12)); // a double-byte character with a 0x5C trail
    EXPECT_EQ(dc.GetTextExtent("a\x95", 2), CSize(12, 12));      // a lone lead byte at the end stands alone
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, 12);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    SetHeadlessScreenSize(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    // The size is set by a free function and outlives dc, so it is set again by hand.
    SetHeadlessScreenSize(1920, 1080);
}

TEST_F(CUiTest, DeletedBrushesNeverNameAnotherColour)
{
    HBRUSH hRed = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(hRed)));
    HBRUSH hGreen = CreateSolidBrush(RGB(0, 255, 0));
    // Green is created after red is deleted, so a reused handle value would show up here.
    EXPECT_NE(hRed, hGreen);
    COLORREF cr = 0;
    EXPECT_FALSE(GetBrushColor(hRed, &cr));
    EXPECT_TRUE(GetBrushColor(hGreen, &cr));
    EXPECT_EQ(cr, RGB(0, 255, 0));
    // A system colour brush refuses deletion and still gives its colour afterwards.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(GetSysColorBrush(COLOR_BTNFACE))));
    EXPECT_TRUE(GetBrushColor(GetSysColorBrush(COLOR_BTNFACE), &cr));
    DeleteObject(reinterpret_cast<HGDIOBJ>(hGreen));
}

} // namespace
