/*
 * Runs a complete single-document application made of the small classes here and checks how the
 * framework builds, lays out, colours and closes it. The document, frame and view write their
 * steps to the log shared through CUiTest. CDocViewTest starts the application in SetUp, so a test
 * begins with a finished frame and view, and with a log that still holds the start-up steps.
 * Closing the frame deletes the view and the document, so a test must not use m_pFrame or m_pView
 * after WM_CLOSE.
 */
#include "ui_fixture.h"

#include "platform/ui/metrics.h"

#include "tests/common/test_folder.h"

#include <cstdlib>

namespace
{

using Strings = std::vector<std::string>;

const UINT IDD_TEST_FORM = 9101;
const UINT IDR_TEST = 9128;

const DIALOG_CONTROL s_aControls[] = {
    {"STATIC", IDC_STATIC, "ログ", 7, 7, 49, 8, WS_VISIBLE | SS_CENTERIMAGE, 0},
    {"LISTBOX", 1001, NULL, 7, 18, 316, 46, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 0},
    {"STATIC", 1011, NULL, 7, 129, 15, 13, WS_VISIBLE | WS_GROUP, WS_EX_STATICEDGE},
};
// Positions are in dialog units of this font. The last field counts the entries of s_aControls and
// must change with them.
const DIALOG_TEMPLATE s_dialog = {IDD_TEST_FORM,    330,         692, WS_CHILD, "ＭＳ ゴシック", 9,
                                  SHIFTJIS_CHARSET, s_aControls, 3};
// The IDR_TEST text is a document template string split at line feeds, with the window title
// first. Empty parts keep their line feed, or the later parts would move up. The zero entry ends
// the table.
const AFX_STRING_RESOURCE s_aStrings[] = {
    {AFX_IDS_APP_TITLE, "Plovante"},
    {IDR_TEST, "TestTitle\n\nTest\n\n\nTest.Document\nTest.Document"},
    {0, NULL},
};

class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)
public:
    CTestDoc()
    {
        CUiTest::Log().push_back("doc construct");
    }
    ~CTestDoc() override
    {
        CUiTest::Log().push_back("doc destruct");
    }
    BOOL OnNewDocument() override
    {
        CUiTest::Log().push_back("doc new");
        return CDocument::OnNewDocument();
    }
    void OnUpdateTest()
    {
    }
};
IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

class CTestFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CTestFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override
    {
        if (!CFrameWnd::PreCreateWindow(cs))
            return FALSE;
        // The style is replaced, not added to. That gives a frame without a sizing border, and it
        // drops the FWS_ADDTOTITLE bit, with which MFC puts the document's name in the title; the
        // first test expects the plain "TestTitle".
        cs.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        cs.x = 0;
        cs.y = 0;
        cs.cx = 500;
        cs.cy = 1080;
        return TRUE;
    }
    int OnCreate(LPCREATESTRUCT lpcs)
    {
        CUiTest::Log().push_back("frame create");
        // The view is created inside this call, so "view create" falls between the frame's two
        // entries.
        int nResult = CFrameWnd::OnCreate(lpcs);
        CUiTest::Log().push_back("frame created");
        return nResult;
    }
    void OnDestroy()
    {
        CUiTest::Log().push_back("frame destroy");
        CFrameWnd::OnDestroy();
    }

protected:
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

class CTestView : public CFormView
{
    DECLARE_DYNCREATE(CTestView)
public:
    CTestView() : CFormView(IDD_TEST_FORM)
    {
        m_hbrBack = CreateSolidBrush(RGB(24, 27, 28));
        m_hbrList = CreateSolidBrush(RGB(59, 62, 65));
    }
    ~CTestView() override
    {
        CUiTest::Log().push_back("view destruct");
    }
    void OnInitialUpdate() override
    {
        CFormView::OnInitialUpdate();
        CFrameWnd *pFrame = GetParentFrame();
        // Records the state at this moment: the view is already active and the frame is already
        // the main window, but the frame is shown only later.
        CUiTest::Log().push_back(
            std::string("view initial update") + (GetActiveViewWindow() == m_hWnd ? " registered" : "") +
            (pFrame->IsWindowVisible() ? " shown" : " hidden") + (AfxGetMainWnd() == pFrame ? " main" : ""));
    }
    int OnCreate(LPCREATESTRUCT lpcs)
    {
        CUiTest::Log().push_back("view create");
        return CFormView::OnCreate(lpcs);
    }
    void OnDestroy()
    {
        CUiTest::Log().push_back(std::string("view destroy") + (GetActiveViewWindow() == m_hWnd ? " registered" : ""));
        CFormView::OnDestroy();
        // The brushes made in the constructor stay the view's own while OnCtlColor hands them out,
        // so they are deleted here, once the window is ending.
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_hbrBack));
        DeleteObject(reinterpret_cast<HGDIOBJ>(m_hbrList));
    }
    HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor)
    {
        // The base class goes first so that a control can answer for itself by reflection. Its
        // brush is the result for whatever is not chosen below, such as static 1011.
        HBRUSH hbr = CFormView::OnCtlColor(pDC, pWnd, nCtlColor);
        if (nCtlColor == CTLCOLOR_DLG)
            return m_hbrBack;
        if (nCtlColor == CTLCOLOR_LISTBOX)
        {
            pDC->SetTextColor(RGB(255, 255, 255));
            pDC->SetBkMode(TRANSPARENT);
            return m_hbrList;
        }
        if (nCtlColor == CTLCOLOR_STATIC && pWnd->GetDlgCtrlID() == IDC_STATIC)
            return m_hbrBack;
        return hbr;
    }

    CListBox m_list;
    HBRUSH m_hbrBack;
    HBRUSH m_hbrList;

protected:
    void DoDataExchange(CDataExchange *pDX) override
    {
        DDX_Control(pDX, 1001, m_list);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CFormView)
BEGIN_MESSAGE_MAP(CTestView, CFormView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class CTestApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        auto *pTemplate = new CSingleDocTemplate(IDR_TEST, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                                 RUNTIME_CLASS(CTestView));
        // The application takes ownership of the template. With no file on the command line, the
        // shell command is a new document, which creates the document, then the frame, and the
        // view within it.
        AddDocTemplate(pTemplate);
        CCommandLineInfo cmdInfo;
        ParseCommandLine(cmdInfo);
        return ProcessShellCommand(cmdInfo);
    }
};

class CDocViewTest : public CUiTest
{
protected:
    void SetUp() override
    {
        CUiTest::SetUp();
        static BOOL s_bRegistered = FALSE;
        if (!s_bRegistered)
        {
            AfxRegisterStringTable(s_aStrings);
            AfxRegisterDialogTemplate(&s_dialog);
            s_bRegistered = TRUE;
        }
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = static_cast<CFrameWnd *>(AfxGetMainWnd());
        ASSERT_NE(m_pFrame, nullptr);
        m_pView = static_cast<CTestView *>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
    }
    void TearDown() override
    {
        // A test that closed the frame has left no main window, and a start that failed may not
        // have made one.
        if (AfxGetMainWnd() != NULL)
            AfxGetMainWnd()->DestroyWindow();
        CUiTest::TearDown();
    }

    CTestApp m_app;
    CFrameWnd *m_pFrame = NULL;
    CTestView *m_pView = NULL;
};

TEST_F(CDocViewTest, NewDocumentBuildsInTheFrameworksOrder)
{
    EXPECT_EQ(Log(), (Strings{"doc construct", "frame create", "view create", "frame created", "doc new",
                              "view initial update registered hidden main"}));
    EXPECT_TRUE(m_pFrame->IsWindowVisible());
    EXPECT_EQ(GetActiveDocument(), m_pView->GetDocument());
    CString str;
    m_pFrame->GetWindowText(str);
    EXPECT_STREQ(str, "TestTitle");
}

TEST_F(CDocViewTest, FormIsLaidOutFromItsTemplateInPixels)
{
    CRect rc;
    m_pView->GetWindowRect(&rc);
    // The frame is 500 by 1080 at the origin. A 3-pixel border and a 23-pixel caption leave x from
    // 3 to 497 and y from 26 to 1077.
    EXPECT_EQ(rc, CRect(3, 26, 497, 1077)); // the frame's client area
    CWnd *pCaption = m_pView->GetWindow(GW_CHILD);
    ASSERT_NE(pCaption, nullptr);
    EXPECT_EQ(pCaption->GetDlgCtrlID(), IDC_STATIC);
    CRect rcChild;
    pCaption->GetWindowRect(&rcChild);
    m_pView->ScreenToClient(&rcChild);
    // A unit is 6 / 4 pixels across and 12 / 8 down, so 1.5 both ways: 7 gives 10.5, rounded to
    // 11, and 49 gives 73.5, rounded to 74.
    EXPECT_EQ(rcChild, CRect(11, 11, 11 + 74, 11 + 12));
    m_pView->m_list.GetWindowRect(&rcChild);
    m_pView->ScreenToClient(&rcChild);
    EXPECT_EQ(rcChild, CRect(11, 27, 11 + 474, 27 + 69));
    // The form scrolls over its dialog size: 330 x 692 units.
    EXPECT_EQ(m_pView->GetTotalSize(), CSize(495, 1038));
    // Every control has the template's font: "ＭＳ ゴシック" 9 points.
    LOGFONT lf;
    ASSERT_NE(m_pView->m_list.GetFont(), nullptr);
    ASSERT_NE(m_pView->m_list.GetFont()->GetLogFont(&lf), 0);
    // 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels; a negative height means character
    // height.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
}

TEST_F(CDocViewTest, ControlsAskTheirParentForColours)
{
    PAINT_COLORS colors;
    ASSERT_TRUE(m_pView->GetPaintColors(&colors));
    EXPECT_EQ(colors.crBack, RGB(24, 27, 28));
    ASSERT_TRUE(m_pView->m_list.GetPaintColors(&colors));
    EXPECT_EQ(colors.crBack, RGB(59, 62, 65));
    EXPECT_EQ(colors.crText, RGB(255, 255, 255));
    EXPECT_EQ(colors.nBkMode, TRANSPARENT);
    // A static control without a reflected answer gets the system colours.
    CWnd *pLamp = m_pView->GetDlgItem(1011);
    ASSERT_NE(pLamp, nullptr);
    ASSERT_TRUE(pLamp->GetPaintColors(&colors));
    EXPECT_EQ(colors.crBack, GetSysColor(COLOR_BTNFACE));
}

TEST_F(CDocViewTest, CloseStopsTheViewWhileActiveThenEndsTheDocumentAndQuits)
{
    Log().clear();
    // The whole close runs before SendMessage returns, so what follows reads the log and the
    // global state, not the deleted view or document.
    m_pFrame->SendMessage(WM_CLOSE);
    EXPECT_EQ(Log(), (Strings{"frame destroy", "view destroy registered", "view destruct", "doc destruct"}));
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(GetActiveViewWindow(), (HWND)NULL);
    EXPECT_EQ(GetActiveDocument(), nullptr);
    int nCode = -1;
    EXPECT_TRUE(GetQuitCode(&nCode));
    EXPECT_EQ(nCode, 0);
}

TEST_F(CDocViewTest, UpdateActiveDocumentReachesTheViews)
{
    EXPECT_TRUE(UpdateActiveDocument(3));
    EXPECT_GE(m_pView->GetInvalidateCount(), 1);
}

// In the expected text, 181B1C is the view's RGB(24, 27, 28) in hexadecimal and -1 is IDC_STATIC.
// Static 1011 has no caption, so its line ends with the space after the colour.
TEST_F(CDocViewTest, DumpSeamWritesListsAndStaticColoursAtTheEnd)
{
    CTestFolder folder;
    // Set before the close, because the dump is written while the frame closes.
    setenv("PLOVANTE_UI_DUMP", CTestFolder::Disk(folder.Path("dump.txt")).c_str(), 1);
    m_pView->m_list.InsertString(0, "old");
    m_pView->m_list.InsertString(0, "新しい");
    m_pFrame->SendMessage(WM_CLOSE);
    unsetenv("PLOVANTE_UI_DUMP");
    // u8 literals keep their UTF-8 bytes under the CP932 execution charset.
    EXPECT_EQ(folder.ReadFile("dump.txt"),
              std::string(u8"static -1 181B1C ログ\nlist 1001 2\n新しい\nold\nstatic 1011 F0F0F0 \n"));
}

} // namespace
