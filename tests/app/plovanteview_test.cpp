/*
 * Checks what the main window shows: log lists, lamps, colours and scroll range, and separately
 * the disk space limits. Log lines and lamp states reach the view as posted messages, so a test
 * writes or posts, calls DispatchPostedMessages and only then reads the controls. InitLogDisplay
 * has to come first, since before it the view does not show lamp states. The disk space tests need
 * no window and ask the real disk under the current folder.
 */
#include "app_fixture.h"

#include "platform/ui/metrics.h"
#include "platform/ui/winapp.h"

#include <cmath>
#include <limits>

namespace
{

// The whole window on the headless backend. The engine start fails (no
// database), so each test sets the display up itself as a complete start
// would, with the failure's pending close dropped.
class CPlovanteViewTest : public CAppWindowTest
{
protected:
    void SetUp() override
    {
        CAppWindowTest::SetUp();
        // A failed ASSERT in the base class returns only from that function, so without this test
        // the next line could use a frame that was not created.
        if (HasFatalFailure())
            return;
        m_pView = static_cast<CPlovanteView *>(m_pFrame->GetActiveView());
        // The failed start has already written lines. Taking them here lets the tests count list
        // entries from zero.
        for (int i = 0; i < LOG_COUNT; i++)
            TakeLogTexts(i);
    }

    static std::vector<std::string> Lines(CListBox &list)
    {
        std::vector<std::string> vec;
        for (int i = 0; i < list.GetCount(); i++)
        {
            CString str;
            list.GetText(i, str);
            // Each list line begins with its time stamp, which differs from run to run, so only
            // the text after it is kept. Entry 0 is the top of the list.
            vec.push_back(std::string(str.GetString()).substr(LOG_TEXT_OFFSET));
        }
        return vec;
    }

    CPlovanteView *m_pView = NULL;
};

COLORREF BackColor(CWnd &wnd)
{
    PAINT_COLORS colors;
    EXPECT_TRUE(wnd.GetPaintColors(&colors));
    return colors.crBack;
}

} // namespace

TEST_F(CPlovanteViewTest, LinesWrittenBeforeRegistrationAppearNewestFirst)
{
    // No list is attached yet, so these lines wait in the log until the display is set up.
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    for (const char *psz : {"一", "二", "三"})
        pLog->WriteLog(LOG_MINING, "%s", psz);

    m_pView->InitLogDisplay();
    // Setting up the display only causes notifications; the lists are filled when these are
    // dispatched.
    DispatchPostedMessages();

    EXPECT_EQ(Lines(m_pView->m_list[LOG_MINING]), (std::vector<std::string>{"三", "二", "一"}));
    EXPECT_EQ(m_pView->m_list[LOG_SETTING1].GetCount(), 0);
    EXPECT_EQ(m_pView->m_list[LOG_SETTING1].GetHorizontalExtent(), 0);
}

TEST_F(CPlovanteViewTest, ListKeepsTheNewestHundredLines)
{
    m_pView->InitLogDisplay();
    DispatchPostedMessages();
    for (int i = 1; i <= 105; i++)
    {
        CDailyLogManagerS::GetInstance()->WriteLog(LOG_SETTING2, "line %d", i);
        if (i % 50 == 0)
            DispatchPostedMessages(); // several lines per notification, and one each
    }
    DispatchPostedMessages();

    std::vector<std::string> vecLines = Lines(m_pView->m_list[LOG_SETTING2]);
    ASSERT_EQ(vecLines.size(), 100u);
    EXPECT_EQ(vecLines.front(), "line 105");
    EXPECT_EQ(vecLines.back(), "line 6");
}

TEST_F(CPlovanteViewTest, HorizontalExtentFitsTheWidestLine)
{
    m_pView->InitLogDisplay();
    DispatchPostedMessages();
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    pLog->WriteLog(LOG_ERROR, "ab");
    pLog->WriteLog(LOG_ERROR, "設定データ"); // five double-byte characters, the widest
    pLog->WriteLog(LOG_ERROR, "x");
    DispatchPostedMessages();

    // Headless metrics: 6 pixels a single-byte character, 12 a double-byte
    // one, 6 the average; the stamp and its blanks are 28 single bytes.
    EXPECT_EQ(m_pView->m_list[LOG_ERROR].GetHorizontalExtent(), 28 * 6 + 5 * 12 + 6);
}

TEST_F(CPlovanteViewTest, LogNotificationForNoLogChangesNothing)
{
    m_pView->InitLogDisplay();
    DispatchPostedMessages();
    // LOG_COUNT is the first index past the end, and -1 becomes the largest WPARAM. A range check
    // made after a cast to a signed type would let the latter through as a negative index.
    for (WPARAM wLog : {(WPARAM)LOG_COUNT, (WPARAM)1000, (WPARAM)-1})
        EXPECT_EQ(m_pView->SendMessage(WM_LOG_NOTIFY, wLog, 0), 1);
    for (int i = 0; i < LOG_COUNT; i++)
        EXPECT_EQ(m_pView->m_list[i].GetCount(), 0) << i;
}

TEST_F(CPlovanteViewTest, LampsGetTheirStatesOnlyAfterAStart)
{
    // Before: the one state the lamp took when it was bound.
    m_pView->SendMessage(WM_LAMP_STATE, LAMP_SETTING1, 1);
    // The message sent before InitLogDisplay leaves no trace: the state is still 0 and the
    // background still white.
    EXPECT_EQ(m_pView->m_lamp[LAMP_SETTING1].GetState(), 0);
    EXPECT_EQ(BackColor(m_pView->m_lamp[LAMP_SETTING1]), RGB(255, 255, 255));

    m_pView->InitLogDisplay();
    for (int i = LAMP_MINING; i <= LAMP_PRODUCTINFO; i++)
        EXPECT_EQ(BackColor(m_pView->m_lamp[i]), LAMP_RED) << i;

    // The rows run in order on one window, so each starts from the colour left by the row before.
    // The rows for no lamp send state 0, which would turn the green lamp red if the number were
    // mapped onto it by mistake.
    static const struct
    {
        WPARAM wLamp;
        LPARAM lState;
        COLORREF crSetting1;
    } s_aSteps[] = {
        {LAMP_SETTING1, 1, LAMP_GREEN},
        {LAMP_SETTING1, 2, LAMP_GREEN}, // no such state
        {0, 0, LAMP_GREEN},             // not a lamp
        {1, 0, LAMP_GREEN},
        {8, 0, LAMP_GREEN},
        {(WPARAM)-1, 0, LAMP_GREEN},
        {LAMP_SETTING1, 0, LAMP_RED},
    };
    for (const auto &step : s_aSteps)
    {
        PostViewMessage(WM_LAMP_STATE, step.wLamp, step.lState);
        DispatchPostedMessages();
        EXPECT_EQ(BackColor(m_pView->m_lamp[LAMP_SETTING1]), step.crSetting1) << step.wLamp << "," << step.lState;
        // The mining lamp is never addressed, so it must stay red while its neighbour changes.
        EXPECT_EQ(BackColor(m_pView->m_lamp[LAMP_MINING]), LAMP_RED);
    }
}

TEST_F(CPlovanteViewTest, FormCaptionsAndListsAreDark)
{
    m_pView->InitLogDisplay();
    EXPECT_EQ(BackColor(*m_pView), VIEW_BACK_COLOR);
    PAINT_COLORS colors;
    ASSERT_TRUE(m_pView->m_list[LOG_SYSTEM].GetPaintColors(&colors));
    EXPECT_EQ(colors.crBack, VIEW_LIST_COLOR);
    EXPECT_EQ(colors.crText, RGB(255, 255, 255));
    int nCaptions = 0;
    for (CWnd *pChild = m_pView->GetWindow(GW_CHILD); pChild != NULL; pChild = pChild->GetWindow(GW_HWNDNEXT))
    {
        // The captions share one control number and cannot be fetched by it singly, hence the walk
        // through all the child windows.
        if (pChild->GetDlgCtrlID() != IDC_STATIC)
            continue;
        ASSERT_TRUE(pChild->GetPaintColors(&colors));
        EXPECT_EQ(colors.crBack, VIEW_BACK_COLOR);
        EXPECT_EQ(colors.crText, RGB(255, 255, 255));
        nCaptions++;
    }
    // Without this count the test would also pass if the walk found no caption at all.
    EXPECT_EQ(nCaptions, 8);
}

TEST_F(CPlovanteViewTest, ScrollRangeFollowsTheScreenSize)
{
    // The form is 1038 pixels high and does not fit into 768, so the scroll range is the full
    // form.
    SetHeadlessScreenSize(1024, 768);
    m_pView->AdjustScrollSizes();
    EXPECT_EQ(m_pView->GetTotalSize(), CSize(495, 1038)); // the form's dialog size

    // At 1080 lines the form fits. The range then equals the client area, which leaves nothing to
    // scroll.
    SetHeadlessScreenSize(1920, 1080);
    m_pView->AdjustScrollSizes();
    CRect rectClient;
    m_pView->GetClientRect(&rectClient);
    EXPECT_EQ(m_pView->GetTotalSize(), rectClient.Size());
}

TEST(CDiskSpaceTest, LimitsOfTheFreeSpaceTests)
{
    ULARGE_INTEGER uAvailable, uTotal, uFree;
    ASSERT_TRUE(GetDiskFreeSpaceExA(".", &uAvailable, &uTotal, &uFree));
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    static const struct
    {
        ULONGLONG ullBytes;
        double dPercent;
        BOOL bShort;
    } s_aCases[] = {
        {0, 0.0, FALSE},    // 0 percent asks for one byte
        {0, -5.0, FALSE},   // a negative percent counts as 0
        {0, dNaN, FALSE},   // so does NaN
        {0, 100.0, TRUE},   // more than the whole disk
        {0, 1e300, TRUE},   // beyond any 64-bit count
        {~0ULL, 0.0, TRUE}, // bytes alone
    };
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(IsDiskSpaceShortEx(".", c.ullBytes, c.dPercent), c.bShort) << c.ullBytes << " " << c.dPercent;
        // Only rows without a byte limit can be repeated with the percent-only function. The last
        // row is short because of its bytes, which that function does not take.
        if (c.ullBytes == 0)
        {
            EXPECT_EQ(IsDiskSpaceShortRate(".", c.dPercent), c.bShort) << c.dPercent;
        }
    }
    // Half of the free space leaves a wide margin, since other programs may use the disk between
    // the query and this call.
    EXPECT_FALSE(IsDiskSpaceShort(".", uFree.QuadPart / 2));
    EXPECT_TRUE(IsDiskSpaceShort(".", ~0ULL));
}
