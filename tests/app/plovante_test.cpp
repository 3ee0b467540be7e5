/*
 * Follows the application object through its life: the wait for system uptime, the lock that
 * admits one instance, a start that fails, and a normal run and close. The lock is contended by a
 * forked child process, and the start fails because the fixture's settings name a database port
 * that refuses connections. Closing is judged by the window handle, the exit code and the system
 * log, whose lines are consumed as they are read.
 */
#include "app_fixture.h"

#include "engine/collectmining.h"
#include "engine/datatodb.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/ui/winapp.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#define TITLE_TEXT "Plovante-x64Edition Ver2.16.00 - 2023/3/22(Debug)"

namespace
{

class CTestApp : public CPlovanteApp
{
public:
    CMainFrame *GetMainFrame()
    {
        return static_cast<CMainFrame *>(m_pMainWnd);
    }
};

// A process holding (or having held) the instance lock, as another instance would.
class CLockHolder
{
public:
    // bKeep: hold it until the destructor; otherwise end without releasing it.
    explicit CLockHolder(bool bKeep)
    {
        // The child reports one byte through anReady once it has tried the lock, then waits on
        // anQuit for the byte that lets it end. If either pipe cannot be made, m_bHeld stays false
        // and the tests' ASSERT stops them.
        int anReady[2], anQuit[2];
        if (pipe(anReady) != 0 || pipe(anQuit) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            HANDLE hMutex = CreateMutex(NULL, FALSE, PLOVANTE_MUTEX_NAME);
            char ch = hMutex != NULL && WaitForSingleObject(hMutex, 0) == WAIT_OBJECT_0 ? 'y' : 'n';
            // Leaving here without releasing the mutex is what makes the lock one left behind by a
            // dead owner. _exit also keeps the child from running the exit handlers and flushing
            // the buffers it copied from the test process.
            if (write(anReady[1], &ch, 1) != 1 || !bKeep)
                _exit(0);
            (void)!read(anQuit[0], &ch, 1);
            _exit(0);
        }
        m_nQuit = anQuit[1];
        char ch = 'n';
        // Blocks until the child has tried the lock, so a caller that sees m_bHeld true knows the
        // mutex was taken before the constructor returned.
        m_bHeld = read(anReady[0], &ch, 1) == 1 && ch == 'y';
        // The child must be gone before the test goes on, or its lock could still count as held.
        if (!bKeep)
            Reap();
    }
    ~CLockHolder()
    {
        // For a child that has already ended the byte just stays in the pipe, whose read end is
        // still open in this process.
        if (m_nQuit >= 0)
            (void)!write(m_nQuit, "q", 1);
        Reap();
    }
    bool m_bHeld = false;

private:
    void Reap()
    {
        // Runs twice when bKeep is false, from the constructor and the destructor; the reset to -1
        // makes the second call do nothing.
        if (m_pid > 0)
            waitpid(m_pid, NULL, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    int m_nQuit = -1;
};

} // namespace

TEST(CPlovanteAppUptimeTest, WaitsUntilThirtySecondsOfUptime)
{
    static const struct
    {
        ULONGLONG ullTicks;
        ULONGLONG ullWait;
    } s_aCases[] = {
        {0, 30000}, {29950, 100}, // a whole step, as the wait sleeps before it reads again
        {30000, 0}, {40000, 0},   {0x100000000ULL + 5000, 25000}, // the 32-bit count has wrapped
    };
    for (const auto &c : s_aCases)
    {
        // A new clock for each case starts the elapsed time at zero. In the last case the low 32
        // bits read 5000, so 30000 - 5000 = 25000 ms are waited.
        CFakeClock clock(CFakeClock::AUTO_ADVANCE);
        clock.SetTickCount64(c.ullTicks);
        CPlovanteApp::WaitForUptime();
        EXPECT_EQ(clock.GetElapsed(), c.ullWait) << c.ullTicks;
    }
}

TEST_F(CAppTest, SecondInstanceShowsTheBoxAndDoesNotStart)
{
    // Must come before the application object, whose constructor already tries the lock and shows
    // the box.
    CLockHolder holder(true);
    ASSERT_TRUE(holder.m_bHeld);
    CTestApp app;

    EXPECT_EQ(app.m_hMutex, (HANDLE)NULL);
    EXPECT_EQ(TakeMessageBoxTexts(), std::vector<std::string>{"既に起動しています！"});
    EXPECT_FALSE(app.InitInstance());
    // A successful start creates Tmp, so its absence shows that InitInstance gave up before
    // touching the folder.
    EXPECT_FALSE(std::filesystem::exists(CTestFolder::Disk(m_folder.Path("Tmp"))));
}

TEST_F(CAppTest, LockLeftByAnEndedInstanceIsTaken)
{
    CLockHolder holder(false);
    ASSERT_TRUE(holder.m_bHeld);
    CTestApp app;

    EXPECT_NE(app.m_hMutex, (HANDLE)NULL);
    EXPECT_TRUE(TakeMessageBoxTexts().empty());
}

// A failed start closes the window only once the loop runs: the frame is
// still being created and shown when the view learns of the failure.
TEST_F(CAppTest, FailedStartClosesFromTheLoopAndExitsWithOne)
{
    CTestApp app;
    // TRUE even though the database is refused: the failure is reported by a box and a posted
    // WM_INIT_ABORT, not by the return value.
    ASSERT_TRUE(app.InitInstance());

    for (const char *pszFolder : {"Tmp", "Log", "Param", "Log/SystemLog", "Log/ProductInfoLog"})
        EXPECT_TRUE(std::filesystem::is_directory(CTestFolder::Disk(m_folder.Path(pszFolder)))) << pszFolder;
    CMainFrame *pFrame = app.GetMainFrame();
    ASSERT_NE(pFrame, nullptr);
    // Kept as a handle because the frame object no longer exists after the messages are
    // dispatched.
    HWND hFrame = pFrame->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(hFrame));
    EXPECT_TRUE(pFrame->IsWindowVisible());
    CString strTitle;
    pFrame->GetWindowText(strTitle);
    EXPECT_STREQ(strTitle.GetString(), TITLE_TEXT);
    EXPECT_EQ(TakeMessageBoxTexts(), std::vector<std::string>{"初期化異常のため、ソフトを起動出来ません"});
    EXPECT_EQ(CountMessages(WM_INIT_ABORT), 1);

    DispatchPostedMessages();
    EXPECT_FALSE(IsWindow(hFrame));
    int nQuit = -1;
    EXPECT_TRUE(GetQuitCode(&nQuit));
    EXPECT_EQ(app.ExitInstance(), 1);
    EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), (std::vector<std::string>{"Plovante 起動 Ver 2.16.00", "初期化異常のため終了",
                                                                  "Plovante 終了 Ver 2.16.00"}));
}

TEST_F(CAppTest, EngineStartsOnceForTheProcess)
{
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    CPlovanteView *pView = static_cast<CPlovanteView *>(app.GetMainFrame()->GetActiveView());
    CPlovanteDoc *pDoc = pView->GetDocument();
    EXPECT_EQ(app.GetActiveDoc(), pDoc);
    TakeLogTexts(LOG_ERROR);
    TakeLogTexts(LOG_SYSTEM);

    // The start inside InitInstance was the first attempt; this repeat must return without a new
    // line in either log, which is why both were emptied above.
    pDoc->InitCollection(pView);
    EXPECT_TRUE(TakeLogTexts(LOG_ERROR).empty());
    EXPECT_TRUE(TakeLogTexts(LOG_SYSTEM).empty());
    // Handles the WM_INIT_ABORT left by the failed start, closing the frame while the application
    // object still exists.
    DispatchPostedMessages();
}

TEST_F(CAppTest, DbNormalCloseStopsTheEngineAndExitsWithZero)
{
    // Rewrites Plovante.ini, so it has to run before InitInstance reads the database settings.
    SKIP_WITHOUT_TEST_DB();
    UseAutoAdvanceClock();
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(TakeMessageBoxTexts().empty());
    EXPECT_TRUE(CDataToDB::GetInstance()->IsRunning());
    EXPECT_TRUE(CCollectMining::GetInstance()->IsRunning());
    HWND hFrame = app.GetMainFrame()->GetSafeHwnd();

    ::SendMessage(hFrame, WM_CLOSE, 0, 0);
    // No dispatch is needed first: the window is destroyed and both engine parts are stopped by
    // the time SendMessage returns.
    EXPECT_FALSE(IsWindow(hFrame));
    EXPECT_FALSE(CDataToDB::GetInstance()->IsRunning());
    EXPECT_FALSE(CCollectMining::GetInstance()->IsRunning());
    DispatchPostedMessages();
    EXPECT_EQ(app.ExitInstance(), 0);
    std::vector<std::string> vecLines = TakeLogTexts(LOG_SYSTEM);
    ASSERT_FALSE(vecLines.empty());
    // The log was not emptied after the start, so earlier lines are still in front and only the
    // last one is compared.
    EXPECT_EQ(vecLines.back(), "Plovante 終了 Ver 2.16.00");
}
