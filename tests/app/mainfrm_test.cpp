/*
 * Drives the main frame on the headless backend by sending it the messages a user's clicks would
 * produce, then reads the result back from the window model, the posted messages and the system
 * log. The fixture starts the application before each test and closes the frame afterwards if it
 * is still alive.
 */
#include "app_fixture.h"

#include "platform/ui/winapp.h"

namespace
{

class CMainFrameTest : public CAppWindowTest
{
protected:
    CRect WindowRect()
    {
        CRect rect;
        m_pFrame->GetWindowRect(&rect);
        return rect;
    }
};

} // namespace

TEST_F(CMainFrameTest, FixedWindowAtTheTopLeft)
{
    EXPECT_EQ(WindowRect(), CRect(0, 0, MAINFRAME_WIDTH, MAINFRAME_HEIGHT));
    DWORD dwStyle = m_pFrame->GetStyle();
    EXPECT_EQ(dwStyle & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(dwStyle & (WS_THICKFRAME | WS_MAXIMIZEBOX | FWS_ADDTOTITLE), 0u);
}

TEST_F(CMainFrameTest, CaptionDoubleClickPutsTheWindowBack)
{
    static const struct
    {
        UINT nHitTest;
        bool bBack;
    } s_aCases[] = {
        {HTCAPTION, true},
        {HTCLIENT, false},
        {HTCLOSE, false},
    };
    for (const auto &c : s_aCases)
    {
        // Moved off the origin in each case, or a frame put back by an earlier case would look the
        // same as one left alone. The point (130, 45) is 10 pixels right of and 5 below the
        // corner, inside the 23-pixel caption.
        m_pFrame->MoveWindow(120, 40, MAINFRAME_WIDTH, MAINFRAME_HEIGHT);
        m_pFrame->SendMessage(WM_NCLBUTTONDBLCLK, c.nHitTest, MAKELPARAM(130, 45));
        EXPECT_EQ(WindowRect(), c.bBack ? CRect(0, 0, MAINFRAME_WIDTH, MAINFRAME_HEIGHT)
                                        : CRect(120, 40, 120 + MAINFRAME_WIDTH, 40 + MAINFRAME_HEIGHT))
            << c.nHitTest;
        EXPECT_TRUE(IsWindow(m_pFrame->GetSafeHwnd()));
    }
}

TEST_F(CMainFrameTest, MinimiseKeepsTheWindow)
{
    m_pFrame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(m_pFrame->IsIconic());
    EXPECT_TRUE(IsWindow(m_pFrame->GetSafeHwnd()));
    EXPECT_EQ(CountMessages(WM_QUIT), 0);
}

TEST_F(CMainFrameTest, CloseAsksNothingAndWritesTheEndLine)
{
    HWND hFrame = m_pFrame->GetSafeHwnd();
    // Drops the lines written by the start, so the comparison below sees only what closing writes.
    TakeLogTexts(LOG_SYSTEM);
    m_pFrame->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);

    EXPECT_FALSE(IsWindow(hFrame));
    EXPECT_TRUE(TakeMessageBoxTexts().empty());
    EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), std::vector<std::string>{"Plovante 終了 Ver 2.16.00"});
    int nQuit = -1;
    EXPECT_TRUE(GetQuitCode(&nQuit));
    // The frame object deletes itself with its window; TearDown would otherwise call GetSafeHwnd
    // through a dangling pointer.
    m_pFrame = NULL;
}
