/*
 * Checks CText, a static control that holds a list of states, each with a text and two colours,
 * and shows one of them. The tests keep two things apart: what the list stores and what is on the
 * screen. Tests without Bind have no window and see only the fields; after Bind, Painted asks for
 * the colours the way painting does, and the invalidate count tells whether a repaint was
 * requested.
 */
#include "library/text.h"

#include "ui_fixture.h"

#include "platform/ui/metrics.h"

#include <cstring>

namespace
{

const COLORREF RED = RGB(255, 0, 0);
const COLORREF GREEN = RGB(0, 255, 0);
const COLORREF BLUE = RGB(0, 0, 255);
// Asks SetState to take the colour shown now. All bits are set, a value RGB cannot produce because
// it leaves the top byte zero.
const COLORREF CURRENT = (COLORREF)-1;

// A lamp bound, as a dialog binds it, to a static control "cap" of a parent
// window; the parent's default colour handling reflects to the lamp.
class CTextTest : public CUiTest
{
protected:
    // The parent's font must be set before the lamp is bound, because binding copies it. The local
    // control only creates the window; the lamp takes that window over and keeps it after Bind
    // returns.
    void Bind(BOOL bParentFont)
    {
        ASSERT_TRUE(m_parent.CreateTop(CRect(0, 0, 200, 200)));
        if (bParentFont)
        {
            // The size is in tenths of a point, so 90 is 9 points.
            m_parentFont.CreatePointFont(90, "MS Gothic");
            m_parent.SetFont(&m_parentFont, FALSE);
        }
        CStatic control;
        ASSERT_TRUE(control.Create("cap", WS_CHILD | WS_VISIBLE, CRect(10, 10, 32, 29), &m_parent, 1011));
        ASSERT_TRUE(m_lamp.SubclassDlgItem(1011, &m_parent));
    }
    COLORREF Painted()
    {
        PAINT_COLORS colors{};
        EXPECT_TRUE(m_lamp.GetPaintColors(&colors));
        return colors.crBack;
    }
    CString Text()
    {
        CString str;
        m_lamp.GetWindowText(str);
        return str;
    }

    CLogWnd m_parent{"parent"};
    CFont m_parentFont;
    CText m_lamp;
};

TEST_F(CTextTest, StartsWithOneStateInTheSystemColours)
{
    ASSERT_EQ(m_lamp.GetStateCount(), 1);
    EXPECT_EQ(m_lamp.GetBkColor(), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(m_lamp.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));
    // The lamp sets its first state to the system colours itself; a plain CTextState, checked
    // below, starts as black on white.
    EXPECT_EQ(m_lamp.GetStateAt(0).crBack, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(m_lamp.GetState(), 0);
    CTextState state;
    EXPECT_EQ(state.crBack, RGB(255, 255, 255));
    EXPECT_EQ(state.crText, RGB(0, 0, 0));
    EXPECT_TRUE(state.strText.IsEmpty());
}

TEST_F(CTextTest, SetStateReplacesOrAppendsWhateverTheIndexSays)
{
    static const struct
    {
        int nState;
        int nResult;
        int nCount;
    } s_aCases[] = {
        {5, 1, 2},   // beyond the end: appended at the next index
        {0, 0, 2},   // replaced
        {1, 1, 2},   // replaced
        {2, 2, 3},   // exactly the next index
        {-1, -1, 3}, // negative: nothing changes
    };
    // The rows share one lamp, which starts with one state, so each expected count builds on the
    // rows before it.
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(m_lamp.SetState(c.nState, "t", BLUE, RED, FALSE), c.nResult) << c.nState;
        EXPECT_EQ(m_lamp.GetStateCount(), c.nCount) << c.nState;
    }
}

TEST_F(CTextTest, MinusOneTakesTheColoursShownNowNotThoseReplaced)
{
    m_lamp.SetState(1, "", RED, GREEN, FALSE);
    m_lamp.SetBkColor(BLUE, FALSE); // shown: state 0 in blue on black
    // State 1 itself holds red and green at this point, but state 0 is shown, so state 1 receives
    // blue and the window text colour.
    m_lamp.SetState(1, "x", CURRENT, CURRENT, FALSE);
    EXPECT_EQ(m_lamp.GetStateAt(1).crBack, BLUE);
    EXPECT_EQ(m_lamp.GetStateAt(1).crText, GetSysColor(COLOR_WINDOWTEXT));
}

TEST_F(CTextTest, SetStateWithoutChangeLeavesTheScreenAlone)
{
    Bind(TRUE);
    int nRepaints = m_lamp.GetInvalidateCount();
    COLORREF crBefore = Painted();
    // The lamp paints from its own current colours and not from the list, so even rewriting the
    // shown state changes nothing on the screen until a change is asked for.
    m_lamp.SetState(0, "new", RED, GREEN, FALSE); // replaces the state shown
    EXPECT_EQ(Painted(), crBefore);
    EXPECT_STREQ(Text(), "cap");
    EXPECT_EQ(m_lamp.GetInvalidateCount(), nRepaints);
    m_lamp.SetState(0, "new", RED, GREEN, TRUE);
    EXPECT_EQ(Painted(), RED);
    EXPECT_STREQ(Text(), "new");
}

TEST_F(CTextTest, ChangeStateReturnsThePreviousAndRepaintsEvenTheSameState)
{
    Bind(TRUE);
    m_lamp.SetState(0, "", RED, CURRENT, FALSE);
    m_lamp.SetState(1, "", GREEN, CURRENT, FALSE);
    EXPECT_EQ(m_lamp.ChangeState(1), 0);
    EXPECT_EQ(Painted(), GREEN);
    int nRepaints = m_lamp.GetInvalidateCount();
    EXPECT_EQ(m_lamp.ChangeState(1), 1);
    // Choosing the state already shown is not skipped: it asks for exactly one more repaint.
    EXPECT_EQ(m_lamp.GetInvalidateCount(), nRepaints + 1);
    EXPECT_EQ(m_lamp.ChangeState(0), 1);
    EXPECT_EQ(Painted(), RED);
}

TEST_F(CTextTest, ChangeStateIgnoresAStateItDoesNotHave)
{
    // Before the view gives the lamps their states a lamp message for state 1
    // must change nothing.
    Bind(TRUE);
    int nRepaints = m_lamp.GetInvalidateCount();
    COLORREF crBefore = Painted();
    // Only index 0 exists, so both 1 and -1 are out of range. The -1 returned is no state's index,
    // so it cannot be taken for a previous state.
    EXPECT_EQ(m_lamp.ChangeState(1), -1);
    EXPECT_EQ(m_lamp.ChangeState(-1), -1);
    EXPECT_EQ(m_lamp.GetState(), 0);
    EXPECT_EQ(Painted(), crBefore);
    EXPECT_EQ(m_lamp.GetInvalidateCount(), nRepaints);
}

TEST_F(CTextTest, WithoutAWindowOnlyTheFieldsChange)
{
    m_lamp.SetState(1, "g", GREEN, BLUE, TRUE);
    EXPECT_EQ(m_lamp.GetState(), 1);
    EXPECT_EQ(m_lamp.GetBkColor(), GREEN);
    EXPECT_EQ(m_lamp.GetTextColor(), BLUE);
    EXPECT_EQ(m_lamp.ChangeState(0), 1);
    EXPECT_EQ(m_lamp.GetBkColor(), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(CTextTest, ColourSettersWriteTheShownStateToo)
{
    Bind(TRUE);
    m_lamp.SetState(1, "", GREEN, CURRENT, TRUE);
    m_lamp.SetBkColor(BLUE, TRUE);
    m_lamp.SetTextColor(RED, TRUE);
    // Going to state 0 and back reloads the colours from the list, so blue and red can only come
    // back if the setters stored them in state 1.
    m_lamp.ChangeState(0);
    m_lamp.ChangeState(1);
    EXPECT_EQ(Painted(), BLUE);
    EXPECT_EQ(m_lamp.GetTextColor(), RED);
}

TEST_F(CTextTest, BindingTakesTheCaptionAndTheParentsFont)
{
    Bind(TRUE);
    EXPECT_STREQ(m_lamp.GetStateAt(0).strText, "cap");
    EXPECT_EQ(m_lamp.GetStateAt(0).crBack, GetSysColor(COLOR_BTNHIGHLIGHT));
    LOGFONT lfParent;
    LOGFONT lfLamp;
    ASSERT_NE(m_parentFont.GetLogFont(&lfParent), 0);
    ASSERT_NE(m_lamp.GetFont(), nullptr);
    ASSERT_NE(m_lamp.GetFont()->GetLogFont(&lfLamp), 0);
    EXPECT_NE(static_cast<HFONT>(*m_lamp.GetFont()), static_cast<HFONT>(m_parentFont)); // its own copy
    // Compares all bytes, including those after the end of the face name, so GetLogFont has to
    // fill the whole structure alike for both fonts.
    EXPECT_EQ(memcmp(&lfParent, &lfLamp, sizeof(LOGFONT)), 0);
    // The lamp answers its parent's colour request through the reflection.
    EXPECT_EQ(Painted(), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(CTextTest, AParentWithoutAFontGivesTwelvePointMsGothic)
{
    Bind(FALSE);
    LOGFONT lf;
    ASSERT_NE(m_lamp.GetFont(), nullptr);
    ASSERT_NE(m_lamp.GetFont()->GetLogFont(&lf), 0);
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels.
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_STREQ(lf.lfFaceName, "MS Gothic");
}

TEST_F(CTextTest, CtlColorSetsBothColoursAndHandsOverTheBrush)
{
    // Changing to the state loads its colours into the lamp, which CtlColor then uses; no window
    // is needed for this.
    m_lamp.SetState(0, "", RED, BLUE, TRUE);
    CDC dc;
    HBRUSH hBrush = m_lamp.CtlColor(&dc, CTLCOLOR_STATIC);
    COLORREF cr = 0;
    // The brush stays the lamp's, so the test reads its colour and does not delete it.
    ASSERT_TRUE(GetBrushColor(hBrush, &cr));
    EXPECT_EQ(cr, RED);
    EXPECT_EQ(dc.GetBkColor(), RED);
    EXPECT_EQ(dc.GetTextColor(), BLUE);
}

} // namespace
