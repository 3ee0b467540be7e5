// The GTK window under a real display (Xvfb in the test run): what the layer
// draws is read back from a screenshot of the root window.
#include "library/text.h"

#include "ui_fixture.h"

#include "platform/ui/backend.h"
#include "platform/ui/metrics.h"
#include "tests/common/test_folder.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{

const COLORREF LIST_BACK = RGB(59, 62, 65);

// A frame with one list and one lamp; lists are painted white on LIST_BACK.
class CDisplayFrame : public CFrameWnd
{
public:
    CDisplayFrame() : m_hbrList(CreateSolidBrush(LIST_BACK))
    {
    }
    ~CDisplayFrame() override
    {
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_hbrList));
    }
    HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor)
    {
        HBRUSH hbr = CFrameWnd::OnCtlColor(pDC, pWnd, nCtlColor);
        if (nCtlColor != CTLCOLOR_LISTBOX)
            return hbr;
        pDC->SetTextColor(RGB(255, 255, 255));
        pDC->SetBkMode(TRANSPARENT);
        return m_hbrList;
    }

    CListBox m_list;
    CText m_lamp;
    HBRUSH m_hbrList;

protected:
    void PostNcDestroy() override
    {
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDisplayFrame, CFrameWnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// The root window as rows of RGB bytes, from ImageMagick's PPM output.
struct SCREEN
{
    int nWidth = 0;
    int nHeight = 0;
    std::string strPixels;

    COLORREF At(int x, int y) const
    {
        size_t n = (static_cast<size_t>(y) * nWidth + x) * 3;
        return RGB(static_cast<BYTE>(strPixels[n]), static_cast<BYTE>(strPixels[n + 1]),
                   static_cast<BYTE>(strPixels[n + 2]));
    }
};

bool Screenshot(const CTestFolder &folder, SCREEN *pScreen)
{
    std::string strPath = CTestFolder::Disk(folder.Path("screen.ppm"));
    std::string strCommand = "import -window root -depth 8 ppm:" + strPath;
    if (system(strCommand.c_str()) != 0)
        return false;
    FILE *tp = fopen(strPath.c_str(), "rb");
    if (tp == nullptr)
        return false;
    int nMax = 0;
    bool bOk = fscanf(tp, "P6 %d %d %d", &pScreen->nWidth, &pScreen->nHeight, &nMax) == 3 && nMax == 255;
    fgetc(tp);
    pScreen->strPixels.resize(static_cast<size_t>(pScreen->nWidth) * pScreen->nHeight * 3);
    bOk = bOk && fread(&pScreen->strPixels[0], 1, pScreen->strPixels.size(), tp) == pScreen->strPixels.size();
    fclose(tp);
    return bOk;
}

class UiDisplayTest : public CUiTest
{
protected:
    void SetUp() override
    {
        CUiTest::SetUp();
        if (getenv("DISPLAY") == nullptr)
        {
            if (getenv("CI") != nullptr)
                FAIL() << "DISPLAY is not set";
            GTEST_SKIP() << "DISPLAY is not set";
        }
        AfxUseGtkBackend();
    }
    void TearDown() override
    {
        UiSetBackend(NULL);
        SetMessageBoxHook(NULL);
        CUiTest::TearDown();
    }
    void Settle()
    {
        // The X server draws asynchronously: a few short rounds, never a
        // system interval.
        for (int n = 0; n < 5; ++n)
        {
            AfxPumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
};

TEST_F(UiDisplayTest, FrameListAndLampArePaintedFromTheModel)
{
    CTestFolder folder;
    CWinApp app;
    CDisplayFrame frame;
    ASSERT_TRUE(frame.Create(NULL, "UiDisplayTest", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CRect(0, 0, 300, 200)));
    app.m_pMainWnd = &frame;
    ASSERT_TRUE(frame.m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                                    CRect(10, 10, 210, 110), &frame, 1001));
    CStatic lampControl;
    ASSERT_TRUE(lampControl.Create("", WS_CHILD | WS_VISIBLE, CRect(230, 10, 252, 29), &frame, 1011));
    ASSERT_TRUE(frame.m_lamp.SubclassDlgItem(1011, &frame));
    frame.m_lamp.SetState(0, "", RGB(255, 0, 0), (COLORREF)-1, FALSE);
    frame.m_lamp.SetState(1, "", RGB(0, 255, 0), (COLORREF)-1, FALSE);
    frame.m_lamp.ChangeState(0);
    for (int n = 0; n < 3; ++n)
        frame.m_list.InsertString(0, "WWWWWWWWWW");
    frame.ShowWindow(SW_SHOW);
    Settle();

    SCREEN screen;
    ASSERT_TRUE(Screenshot(folder, &screen));
    // The drawn frame: border, caption, then the client area at (3, 26).
    EXPECT_EQ(screen.At(1, 100), GetSysColor(COLOR_ACTIVEBORDER));
    EXPECT_EQ(screen.At(100, 5), GetSysColor(COLOR_ACTIVECAPTION));
    // The lamp's own brush, inside its 1-pixel-free area.
    EXPECT_EQ(screen.At(3 + 240, 26 + 20), RGB(255, 0, 0));
    // The list: its brush behind the rows, white glyphs in its first rows.
    EXPECT_EQ(screen.At(3 + 100, 26 + 90), LIST_BACK);
    int nWhite = 0;
    for (int y = 26 + 11; y < 26 + 11 + 36; ++y)
        for (int x = 3 + 11; x < 3 + 100; ++x)
            nWhite += GetRValue(screen.At(x, y)) > 200 && GetBValue(screen.At(x, y)) > 200;
    EXPECT_GT(nWhite, 20);

    // A lamp change and a wide line are shown after the next draw.
    frame.m_lamp.ChangeState(1);
    frame.m_list.InsertString(0, "a line far wider than the list box, so that it scrolls sideways");
    frame.m_list.SetHorizontalExtent(600);
    Settle();
    ASSERT_TRUE(Screenshot(folder, &screen));
    EXPECT_EQ(screen.At(3 + 240, 26 + 20), RGB(0, 255, 0));
    // The horizontal scroll bar takes the list's bottom rows.
    EXPECT_NE(screen.At(3 + 100, 26 + 105), LIST_BACK);

    frame.DestroyWindow();
    Settle();
}

// What Pango itself gives for a text in a family at a pixel height.
CSize PangoExtent(const char *pszFamily, int nPixels, BOOL bBold, const std::string &strUtf8)
{
    PangoContext *pContext = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout *pLayout = pango_layout_new(pContext);
    PangoFontDescription *pDesc = pango_font_description_new();
    pango_font_description_set_family(pDesc, pszFamily);
    pango_font_description_set_absolute_size(pDesc, nPixels * PANGO_SCALE);
    pango_font_description_set_weight(pDesc, bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(pLayout, pDesc);
    pango_layout_set_text(pLayout, strUtf8.c_str(), static_cast<int>(strUtf8.size()));
    int nWidth = 0;
    int nHeight = 0;
    pango_layout_get_pixel_size(pLayout, &nWidth, &nHeight);
    pango_font_description_free(pDesc);
    g_object_unref(pLayout);
    g_object_unref(pContext);
    return CSize(nWidth, nHeight);
}

// Pango's height (ascent and descent) and average character width of a family at a pixel height.
CSize PangoMetrics(const char *pszFamily, int nPixels, BOOL bBold)
{
    PangoContext *pContext = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoFontDescription *pDesc = pango_font_description_new();
    pango_font_description_set_family(pDesc, pszFamily);
    pango_font_description_set_absolute_size(pDesc, nPixels * PANGO_SCALE);
    pango_font_description_set_weight(pDesc, bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    PangoFontMetrics *pMetrics = pango_context_get_metrics(pContext, pDesc, NULL);
    CSize size(PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(pMetrics)),
               PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(pMetrics)) +
                   PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(pMetrics)));
    pango_font_metrics_unref(pMetrics);
    pango_font_description_free(pDesc);
    g_object_unref(pContext);
    return size;
}

// Measured extents and metrics are kept: a text measured before in another
// font, by the headless backend, through a font handle since deleted, or long
// ago must still come out as Pango measures it in the font asked for now.
TEST_F(UiDisplayTest, TextExtentsAreThoseOfEachFontAndText)
{
    static const struct
    {
        const char *pszText; // CP932
        const char *pszUtf8;
    } s_aTexts[] = {
        {"WWWWiiii", u8"WWWWiiii"},
        {"2026/12/21 10:00:00.123     [設定１データ] 格納", u8"2026/12/21 10:00:00.123     [設定１データ] 格納"},
        {"", u8""},
    };
    static const struct
    {
        const char *pszFace; // as the program names it
        const char *pszFamily; // as Pango draws it
        int nPixels;
        BOOL bBold;
    } s_aFonts[] = {
        {"ＭＳ ゴシック", "IPAGothic", 12, FALSE},
        {"ＭＳ ゴシック", "IPAGothic", 24, FALSE},
        {"DejaVu Sans", "DejaVu Sans", 12, FALSE},
        {"DejaVu Sans", "DejaVu Sans", 12, TRUE},
    };
    std::vector<HFONT> listFonts;
    for (const auto &f : s_aFonts)
    {
        LOGFONT lf{};
        lf.lfHeight = -f.nPixels;
        lf.lfWeight = f.bBold ? FW_BOLD : FW_NORMAL;
        strcpy(lf.lfFaceName, f.pszFace);
        listFonts.push_back(CreateFontIndirect(&lf));
    }
    CDC dc;
    // First by the headless backend, whose metrics differ for proportional faces.
    UiSetBackend(NULL);
    dc.SelectFont(listFonts[2]);
    for (const auto &t : s_aTexts)
        EXPECT_EQ(dc.GetTextExtent(t.pszText), HeadlessTextExtent(t.pszText, (int)strlen(t.pszText)));
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_EQ(CSize(tm.tmAveCharWidth, tm.tmHeight), CSize(6, 12));
    AfxUseGtkBackend();

    for (int nRound = 0; nRound < 2; ++nRound)
    {
        for (size_t i = 0; i < listFonts.size(); ++i)
        {
            dc.SelectFont(listFonts[i]);
            const auto &f = s_aFonts[i];
            ASSERT_TRUE(dc.GetTextMetrics(&tm));
            EXPECT_EQ(CSize(tm.tmAveCharWidth, tm.tmHeight), PangoMetrics(f.pszFamily, f.nPixels, f.bBold))
                << "round " << nRound << " font " << i;
            for (const auto &t : s_aTexts)
            {
                CSize size = dc.GetTextExtent(t.pszText);
                CSize expected = PangoExtent(f.pszFamily, f.nPixels, f.bBold, t.pszUtf8);
                if (t.pszText[0] == '\0')
                    expected.cx = 0;
                EXPECT_EQ(size, expected) << "round " << nRound << " font " << i << " " << t.pszUtf8;
            }
        }
        // A handle deleted after measuring measures in the default font.
        LOGFONT lf{};
        lf.lfHeight = -24;
        strcpy(lf.lfFaceName, "DejaVu Sans");
        HFONT hGone = CreateFontIndirect(&lf);
        dc.SelectFont(hGone);
        EXPECT_EQ(dc.GetTextExtent(s_aTexts[0].pszText), PangoExtent("DejaVu Sans", 24, FALSE, s_aTexts[0].pszUtf8));
        DeleteObject(reinterpret_cast<HGDIOBJ>(hGone));
        EXPECT_EQ(dc.GetTextExtent(s_aTexts[0].pszText), PangoExtent("IPAGothic", 12, FALSE, s_aTexts[0].pszUtf8));
        // Many other texts between the rounds.
        dc.SelectFont(listFonts[0]);
        for (int n = 0; n < 5000; ++n)
            dc.GetTextExtent(CString("line ") + std::to_string(n).c_str());
    }
    for (HFONT hFont : listFonts)
        DeleteObject(reinterpret_cast<HGDIOBJ>(hFont));
}

// Starts GTK through the layer with GDK_GL as given (NULL: unset), then
// prints what GL is then: the variable, and whether a window can have a GL
// context. Runs in a process of its own: GTK starts once per process.
void ReportGlAfterStart(const char *pszUserValue)
{
    if (pszUserValue == nullptr)
        unsetenv("GDK_GL");
    else
        setenv("GDK_GL", pszUserValue, 1);
    AfxUseGtkBackend();
    GetSystemMetrics(SM_CXSCREEN); // the first use starts GTK
    GtkWidget *pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(pWindow);
    GError *pError = NULL;
    GdkGLContext *pContext = gdk_window_create_gl_context(gtk_widget_get_window(pWindow), &pError);
    const char *pszNow = getenv("GDK_GL");
    fprintf(stderr, "GDK_GL=%s gl=%d\n", pszNow != nullptr ? pszNow : "(unset)", pContext != NULL);
    fflush(stderr);
    _exit(0);
}

// The window draws nothing with GL, and probing for it maps the GL drivers:
// the layer turns it off before GTK starts, unless the user's environment
// names a GL setting of its own.
TEST_F(UiDisplayTest, GlIsOffUnlessTheEnvironmentSaysOtherwise)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportGlAfterStart(nullptr), ::testing::ExitedWithCode(0), "GDK_GL=disable gl=0");
    EXPECT_EXIT(ReportGlAfterStart("legacy"), ::testing::ExitedWithCode(0), "GDK_GL=legacy gl=");
}

// The rows of a rectangle of the screen that hold a pixel other than the
// one at its top left corner (the background): the height of what is drawn.
int InkRows(const SCREEN &screen, const CRect &rc)
{
    COLORREF crBack = screen.At(rc.left, rc.top);
    int nRows = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
    {
        bool bInk = false;
        for (int x = rc.left; x < rc.right && !bInk; ++x)
            bInk = screen.At(x, y) != crBack;
        nRows += bInk;
    }
    return nRows;
}

// Drawn texts keep their layouts: one text in two fonts must still be drawn
// in each control's own font, also when it is drawn again.
TEST_F(UiDisplayTest, OneTextInTwoFontsIsDrawnInEach)
{
    CTestFolder folder;
    CWinApp app;
    CDisplayFrame frame;
    ASSERT_TRUE(frame.Create(NULL, "UiDisplayFonts", WS_CAPTION | WS_SYSMENU, CRect(0, 0, 300, 200)));
    CFont small;
    CFont large;
    ASSERT_TRUE(small.CreatePointFont(90, "ＭＳ ゴシック"));
    ASSERT_TRUE(large.CreatePointFont(270, "ＭＳ ゴシック"));
    CStatic staticSmall;
    CStatic staticLarge;
    ASSERT_TRUE(staticSmall.Create("Hg設定", WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 50), &frame, 2001));
    ASSERT_TRUE(staticLarge.Create("Hg設定", WS_CHILD | WS_VISIBLE, CRect(10, 60, 200, 100), &frame, 2002));
    staticSmall.SetFont(&small, FALSE);
    staticLarge.SetFont(&large, FALSE);
    frame.ShowWindow(SW_SHOW);
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        Settle();
        SCREEN screen;
        ASSERT_TRUE(Screenshot(folder, &screen));
        // Client origin (3, 26): 12 pixels of text against 36.
        int nSmall = InkRows(screen, CRect(3 + 10, 26 + 10, 3 + 200, 26 + 50));
        int nLarge = InkRows(screen, CRect(3 + 10, 26 + 60, 3 + 200, 26 + 100));
        EXPECT_GE(nSmall, 6) << "round " << nRound;
        EXPECT_LE(nSmall, 12) << "round " << nRound;
        EXPECT_GE(nLarge, 2 * nSmall) << "round " << nRound;
        staticSmall.Invalidate(TRUE);
        staticLarge.Invalidate(TRUE);
    }
    frame.DestroyWindow();
    Settle();
}

// Answers the open message box from inside its own loop, which is where a
// message posted before the box must be handled.
class CAnswerWnd : public CWnd
{
public:
    std::string m_strTitle;
    std::string m_strText;
    BOOL m_bAnswered = FALSE;

    LRESULT OnAnswer(WPARAM, LPARAM)
    {
        GList *pList = gtk_window_list_toplevels();
        for (GList *p = pList; p != NULL; p = p->next)
        {
            if (!GTK_IS_MESSAGE_DIALOG(p->data) || !gtk_widget_get_visible(GTK_WIDGET(p->data)))
                continue;
            m_strTitle = gtk_window_get_title(GTK_WINDOW(p->data));
            gchar *pszText = NULL;
            g_object_get(p->data, "text", &pszText, NULL);
            m_strText = pszText != NULL ? pszText : "";
            g_free(pszText);
            gtk_dialog_response(GTK_DIALOG(p->data), IDOK);
            m_bAnswered = TRUE;
        }
        g_list_free(pList);
        if (!m_bAnswered)
            PostMessage(WM_USER); // not mapped yet: ask again on the next turn
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAnswerWnd, CWnd)
ON_MESSAGE(WM_USER, &CAnswerWnd::OnAnswer)
END_MESSAGE_MAP()

TEST_F(UiDisplayTest, MessageBoxIsModalCaptionedWithTheTitleAndDispatchesWhileOpen)
{
    CWinApp app("Plovante");
    CAnswerWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, NULL, "answer", WS_POPUP, CRect(0, 0, 1, 1), NULL, 0));
    wnd.PostMessage(WM_USER);
    EXPECT_EQ(AfxMessageBox("既に起動しています！", MB_OK), IDOK);
    EXPECT_TRUE(wnd.m_bAnswered);
    EXPECT_EQ(wnd.m_strTitle, "Plovante");
    EXPECT_EQ(wnd.m_strText, std::string(u8"既に起動しています！"));
    wnd.DestroyWindow();
}

const UINT IDD_DISPLAY_FORM = 9201;
const UINT IDR_DISPLAY = 9228;
const COLORREF FORM_BACK = RGB(24, 27, 28);

const DIALOG_CONTROL s_aFormControls[] = {
    {"STATIC", IDC_STATIC, "システムログ", 7, 7, 49, 8, WS_VISIBLE | SS_CENTERIMAGE, 0},
    {"LISTBOX", 1001, NULL, 7, 18, 316, 46, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 0},
    {"STATIC", 1011, NULL, 7, 129, 15, 13, WS_VISIBLE | WS_GROUP, WS_EX_STATICEDGE},
};
const DIALOG_TEMPLATE s_formDialog = {IDD_DISPLAY_FORM, 330, 692, WS_CHILD, "ＭＳ ゴシック", 9, SHIFTJIS_CHARSET,
                                      s_aFormControls,  3};
const AFX_STRING_RESOURCE s_aFormStrings[] = {{IDR_DISPLAY, "FormTitle\n\nForm\n\n\n\n"}, {0, NULL}};

class CFormDoc : public CDocument
{
    DECLARE_DYNCREATE(CFormDoc)
};
IMPLEMENT_DYNCREATE(CFormDoc, CDocument)

class CFormFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CFormFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override
    {
        CFrameWnd::PreCreateWindow(cs);
        cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        cs.x = 0;
        cs.y = 0;
        cs.cx = 500;
        cs.cy = 1080;
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(CFormFrame, CFrameWnd)

class CDarkForm : public CFormView
{
    DECLARE_DYNCREATE(CDarkForm)
public:
    CDarkForm() : CFormView(IDD_DISPLAY_FORM), m_hbrBack(CreateSolidBrush(FORM_BACK))
    {
    }
    ~CDarkForm() override
    {
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_hbrBack));
    }
    void OnInitialUpdate() override
    {
        CFormView::OnInitialUpdate();
        m_lamp.SetState(0, "", RGB(255, 0, 0), (COLORREF)-1, FALSE);
        m_lamp.SetState(1, "", RGB(0, 255, 0), (COLORREF)-1, FALSE);
        m_lamp.ChangeState(1);
        CRect rc;
        GetClientRect(&rc);
        SetScrollSizes(MM_TEXT, rc.Size());
    }
    HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor)
    {
        HBRUSH hbr = CFormView::OnCtlColor(pDC, pWnd, nCtlColor);
        if (nCtlColor == CTLCOLOR_DLG)
            return m_hbrBack;
        if (nCtlColor == CTLCOLOR_STATIC && pWnd->GetDlgCtrlID() == IDC_STATIC)
        {
            pDC->SetTextColor(RGB(255, 255, 255));
            pDC->SetBkMode(TRANSPARENT);
            return m_hbrBack;
        }
        return hbr;
    }

    CText m_lamp;
    HBRUSH m_hbrBack;

protected:
    void DoDataExchange(CDataExchange *pDX) override
    {
        DDX_Control(pDX, 1011, m_lamp);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CDarkForm, CFormView)
BEGIN_MESSAGE_MAP(CDarkForm, CFormView)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST_F(UiDisplayTest, FormControlsSitWhereTheirDialogUnitsSay)
{
    CTestFolder folder;
    AfxRegisterStringTable(s_aFormStrings);
    AfxRegisterDialogTemplate(&s_formDialog);
    CWinApp app;
    app.AddDocTemplate(new CSingleDocTemplate(IDR_DISPLAY, RUNTIME_CLASS(CFormDoc), RUNTIME_CLASS(CFormFrame),
                                              RUNTIME_CLASS(CDarkForm)));
    app.OnFileNew();
    ASSERT_NE(AfxGetMainWnd(), nullptr);
    Settle();
    SCREEN screen;
    ASSERT_TRUE(Screenshot(folder, &screen));
    // The view sits inside the frame's client area behind its 2-pixel edge:
    // form pixel (x, y) is screen (3 + 2 + x, 26 + 2 + y).
    EXPECT_EQ(screen.At(5 + 300, 28 + 400), FORM_BACK);
    // The lamp at 7, 129 dialog units, 15 x 13: pixels 11, 194, 23 x 20, its edge inside.
    EXPECT_EQ(screen.At(5 + 11 + 11, 28 + 194 + 10), RGB(0, 255, 0));
    EXPECT_EQ(screen.At(5 + 11, 28 + 194 + 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(screen.At(5 + 11 + 22, 28 + 194 + 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(screen.At(5 + 11 + 23, 28 + 194 + 10), FORM_BACK);
    EXPECT_EQ(screen.At(5 + 11 - 1, 28 + 194 + 10), FORM_BACK);
    // The list's inside: the system window colour without a brush of the view's.
    EXPECT_EQ(screen.At(5 + 11 + 200, 28 + 27 + 30), GetSysColor(COLOR_WINDOW));
    AfxGetMainWnd()->SendMessage(WM_CLOSE);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    Settle();
}

// A frame that records what the drawn caption and the keyboard send it, and
// stays open so that every way of closing can be tried.
class CCaptionFrame : public CFrameWnd
{
public:
    std::vector<std::string> m_listSeen;

    void OnClose()
    {
        m_listSeen.push_back("close");
    }
    void OnNcLButtonDblClk(UINT nHitTest, CPoint point)
    {
        m_listSeen.push_back("dblclk " + std::to_string(nHitTest) + " " + std::to_string(point.x) + "," +
                             std::to_string(point.y));
    }

protected:
    void PostNcDestroy() override
    {
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCaptionFrame, CFrameWnd)
ON_WM_CLOSE()
ON_WM_NCLBUTTONDBLCLK()
END_MESSAGE_MAP()

TEST_F(UiDisplayTest, CaptionKeysAndSystemMenuArriveAsMessages)
{
    CWinApp app;
    CCaptionFrame frame;
    ASSERT_TRUE(
        frame.Create(NULL, "UiDisplayCaption", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CRect(0, 0, 300, 200)));
    frame.ShowWindow(SW_SHOW);
    Settle();
    static const struct
    {
        const char *pszInput; // xdotool arguments
        const char *pszSeen;
    } s_aCases[] = {
        {"mousemove 100 12 click --repeat 2 --delay 60 1", "dblclk 2 100,12"},
        {"key alt+F4", "close"},
        {"mousemove 285 14 click 1", "close"},                         // the close button
        {"mousemove 150 12 click 3 sleep 0.3 key Up Return", "close"}, // the system menu's last item
    };
    for (const auto &c : s_aCases)
    {
        frame.m_listSeen.clear();
        ASSERT_EQ(system((std::string("xdotool ") + c.pszInput).c_str()), 0) << c.pszInput;
        Settle();
        EXPECT_EQ(frame.m_listSeen, std::vector<std::string>{c.pszSeen}) << c.pszInput;
    }
    frame.DestroyWindow();
    Settle();
}

} // namespace
