/*
 * Tests the message layer: window handles that map to handler functions, a queue of posted
 * messages, and the active view, active document and message box services around it. A post only
 * queues, and the handler runs later when the queue is dispatched. A send calls the handler
 * directly on the handling thread, or makes another thread wait for that thread. The handles,
 * queue and hooks are shared by the whole process, so the fixture clears queue and registrations
 * around each case, and a test that installs a hook removes it again.
 */
#include "platform/message.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

// Every window of a test records what reached it; a window-handle table is
// process-wide, so each case starts from an empty queue.
class MessageTest : public ::testing::Test
{
protected:
    // Clears what an earlier test may have left: queued messages, the active view and document,
    // and recorded message box texts.
    void SetUp() override
    {
        DiscardPostedMessages();
        SetActiveView(NULL);
        SetActiveDocument(NULL, NULL);
        TakeMessageBoxTexts();
    }
    void TearDown() override
    {
        // The handlers hold a pointer to this fixture, so they must be gone before it is
        // destroyed. A window that the test already unregistered only returns FALSE here.
        for (HWND hWnd : m_listWindows)
            UnregisterWindowHandle(hWnd);
        DiscardPostedMessages();
    }

    // Registers a window whose handler records each message and returns wParam + 1. A sender can
    // tell by that result that the handler really ran, since a dead window gives 0.
    HWND MakeWindow()
    {
        HWND hWnd = RegisterWindowHandle(
            [this](HWND h, UINT u, WPARAM w, LPARAM l)
            {
                m_listSeen.push_back(MSG{h, u, w, l});
                return static_cast<LRESULT>(w + 1);
            });
        m_listWindows.push_back(hWnd);
        return hWnd;
    }

    std::vector<HWND> m_listWindows;
    // What the handlers received, in order of delivery. It has no lock, so messages must be
    // handled on one thread at a time.
    std::vector<MSG> m_listSeen;
};

TEST_F(MessageTest, PostOnlyQueuesEvenOnTheHandlingThread)
{
    HWND hWnd = MakeWindow();
    ASSERT_TRUE(PostMessage(hWnd, WM_USER, 7, 8));
    // A log posts while holding its own lock and the handler takes that lock:
    // running the handler inside the post would deadlock.
    EXPECT_TRUE(m_listSeen.empty());
    // Peeking copies the queue without emptying it, so the dispatch below still finds the message.
    std::vector<MSG> listQueued = PeekPostedMessages();
    ASSERT_EQ(listQueued.size(), 1u);
    EXPECT_EQ(listQueued[0].hwnd, hWnd);
    EXPECT_EQ(listQueued[0].message, WM_USER);
    EXPECT_EQ(listQueued[0].wParam, 7u);
    EXPECT_EQ(listQueued[0].lParam, 8);

    EXPECT_EQ(DispatchPostedMessages(), 1);
    ASSERT_EQ(m_listSeen.size(), 1u);
    EXPECT_EQ(m_listSeen[0].message, WM_USER);
    EXPECT_TRUE(PeekPostedMessages().empty());
}

TEST_F(MessageTest, NullAndDeadHandlesRefusePosts)
{
    HWND hWnd = MakeWindow();
    EXPECT_FALSE(PostMessage(NULL, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(hWnd, WM_USER, 1, 0));
    ASSERT_TRUE(UnregisterWindowHandle(hWnd));
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_FALSE(PostMessage(hWnd, WM_USER, 2, 0));
    // A live window would return 3 + 1 = 4.
    EXPECT_EQ(SendMessage(hWnd, WM_USER, 3, 0), 0);
    EXPECT_FALSE(UnregisterWindowHandle(hWnd));
    // The message queued before the window died is not delivered either.
    EXPECT_EQ(DispatchPostedMessages(), 0);
    EXPECT_TRUE(m_listSeen.empty());
}

TEST_F(MessageTest, HandlesAreNeverReused)
{
    // A log keeps the view's handle after the view is gone; a new window must
    // never receive what was meant for the old one.
    HWND hOld = MakeWindow();
    UnregisterWindowHandle(hOld);
    // Repeats the creation many times, because a table that recycles freed slots might not hand
    // out the old value at once.
    for (int n = 0; n < 100; ++n)
    {
        HWND hNew = MakeWindow();
        EXPECT_NE(hNew, hOld);
        UnregisterWindowHandle(hNew);
    }
    EXPECT_FALSE(PostMessage(hOld, WM_USER, 0, 0));
}

TEST_F(MessageTest, DispatchRechecksTheHandle)
{
    HWND hWnd = MakeWindow();
    PostMessage(hWnd, WM_USER, 1, 0);
    MSG msg;
    // Takes the message out of the queue while the window is alive. Unregistering can no longer
    // remove it, so DispatchMessage itself has to look at the handle.
    ASSERT_TRUE(PeekMessage(&msg, NULL, 0, 0, PM_REMOVE));
    UnregisterWindowHandle(hWnd);
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_TRUE(m_listSeen.empty());
}

TEST_F(MessageTest, WindowDestroyedInItsOwnHandlerGetsNothingMore)
{
    std::vector<UINT> listSeen;
    HWND hWnd = NULL;
    hWnd = RegisterWindowHandle(
        [&](HWND h, UINT u, WPARAM, LPARAM)
        {
            listSeen.push_back(u);
            if (u == WM_CLOSE)
            {
                // The window goes away while its own handler is running. The push after it writes
                // through the lambda's captures, so the handler object must outlive its removal
                // from the table.
                UnregisterWindowHandle(h);
                // The procedure object stays valid while it returns.
                listSeen.push_back(WM_NCDESTROY);
            }
            return 0;
        });
    PostMessage(hWnd, WM_USER, 0, 0);
    PostMessage(hWnd, WM_CLOSE, 0, 0);
    // Queued behind WM_CLOSE, so the window is already dead when its turn comes and it must not
    // appear in the list.
    PostMessage(hWnd, WM_USER + 1, 0, 0);
    DispatchPostedMessages();
    EXPECT_EQ(listSeen, (std::vector<UINT>{WM_USER, WM_CLOSE, WM_NCDESTROY}));
}

TEST_F(MessageTest, SendOnTheHandlingThreadCallsAtOnce)
{
    HWND hWnd = MakeWindow();
    // Makes this thread the handling one, so the send may call the handler directly without going
    // through the queue.
    SetMessageThread();
    EXPECT_EQ(SendMessage(hWnd, WM_USER, 41, 0), 42);
    ASSERT_EQ(m_listSeen.size(), 1u);
    EXPECT_TRUE(PeekPostedMessages().empty());
}

TEST_F(MessageTest, QuitComesAfterEverythingElse)
{
    HWND hWnd = MakeWindow();
    PostMessage(hWnd, WM_USER, 1, 0);
    // Posted between the two messages, yet the loop must see both of them before WM_QUIT.
    PostQuitMessage(3);
    PostMessage(hWnd, WM_USER, 2, 0);
    MSG msg;
    std::vector<WPARAM> listOrder;
    // GetMessage returns 0 for WM_QUIT, which ends the loop with that message in msg and the exit
    // code in its wParam.
    while (GetMessage(&msg, NULL, 0, 0))
    {
        listOrder.push_back(msg.wParam);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(listOrder, (std::vector<WPARAM>{1, 2}));
    int nCode = 0;
    // The code can still be asked for after WM_QUIT has been taken from the queue.
    EXPECT_TRUE(GetQuitCode(&nCode));
    EXPECT_EQ(nCode, 3);
}

TEST_F(MessageTest, PeekFiltersByWindowAndRange)
{
    HWND hA = MakeWindow();
    HWND hB = MakeWindow();
    PostMessage(hA, WM_USER, 1, 0);
    PostMessage(hB, WM_USER + 5, 2, 0);
    MSG msg;
    // The only message for hA is WM_USER, just below the range, so the window and the range must
    // both match.
    EXPECT_FALSE(PeekMessage(&msg, hA, WM_USER + 1, WM_USER + 9, PM_NOREMOVE));
    // Takes the second message past the first, which does not match and keeps its place.
    ASSERT_TRUE(PeekMessage(&msg, NULL, WM_USER + 1, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hB);
    // Limits of 0 and 0 mean no filter by message number.
    ASSERT_TRUE(PeekMessage(&msg, hA, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(PeekPostedMessages().size(), 1u);
}

TEST_F(MessageTest, ActiveViewRegistryForgetsADeadView)
{
    EXPECT_EQ(GetActiveViewWindow(), (HWND)NULL);
    HWND hView = MakeWindow();
    SetActiveView(hView);
    EXPECT_EQ(GetActiveViewWindow(), hView);
    UnregisterWindowHandle(hView);
    EXPECT_EQ(GetActiveViewWindow(), (HWND)NULL);
}

TEST_F(MessageTest, UpdateActiveDocumentCallsTheHookOnlyWithADocument)
{
    // The hook is a plain function pointer. A lambda converts to one only without captures, so it
    // reports through statics, which are reset in case the test runs again.
    static LPARAM s_lHint;
    static void *s_pDoc;
    s_lHint = 0;
    s_pDoc = NULL;
    PFN_UPDATEDOCUMENT pfn = [](void *p, LPARAM l)
    {
        s_pDoc = p;
        s_lHint = l;
    };
    EXPECT_FALSE(UpdateActiveDocument(5));
    int nDoc = 0;
    SetActiveDocument(&nDoc, pfn);
    EXPECT_EQ(GetActiveDocument(), &nDoc);
    EXPECT_TRUE(UpdateActiveDocument(5));
    EXPECT_EQ(s_pDoc, &nDoc);
    EXPECT_EQ(s_lHint, 5);
    // A hook without a document is not called: the hint keeps the 5 of the earlier update.
    SetActiveDocument(NULL, pfn);
    EXPECT_FALSE(UpdateActiveDocument(6));
    EXPECT_EQ(s_lHint, 5);
}

TEST_F(MessageTest, HeadlessMessageBoxDispatchesWhatIsPending)
{
    HWND hWnd = MakeWindow();
    PostMessage(hWnd, WM_USER, 1, 0);
    // With no hook set, the box answers IDOK at once, handles the waiting messages and records its
    // text.
    EXPECT_EQ(AfxMessageBox("\x8A\xF9\x82\xC9", MB_OK), IDOK);
    EXPECT_EQ(m_listSeen.size(), 1u);
    std::vector<std::string> listTexts = TakeMessageBoxTexts();
    ASSERT_EQ(listTexts.size(), 1u);
    EXPECT_EQ(listTexts[0], "\x8A\xF9\x82\xC9");
    // Taking the texts also empties the record.
    EXPECT_TRUE(TakeMessageBoxTexts().empty());
}

TEST_F(MessageTest, MessageBoxHookReplacesTheHeadlessForm)
{
    static UINT s_nType;
    SetMessageBoxHook(
        [](LPCSTR, UINT nType)
        {
            s_nType = nType;
            return IDCANCEL;
        });
    EXPECT_EQ(AfxMessageBox("x", MB_OKCANCEL | MB_ICONSTOP), IDCANCEL);
    EXPECT_EQ(s_nType, MB_OKCANCEL | MB_ICONSTOP);
    EXPECT_TRUE(TakeMessageBoxTexts().empty());
    // The hook is shared by the process and SetUp does not clear it, so it must be removed here.
    SetMessageBoxHook(NULL);
}

// The wake-up hook runs without the queue's lock: a hook that reads the queue
// (as the event loop it wakes does) must not deadlock.
TEST_F(MessageTest, WakeHookRunsAfterEachPostWithoutTheLock)
{
    static int s_nWakes;
    static size_t s_nQueued;
    s_nWakes = 0;
    SetPostWakeHook(
        []
        {
            // Counts the calls and notes the queue length seen from inside the hook.
            ++s_nWakes;
            s_nQueued = PeekPostedMessages().size();
        });
    HWND hWnd = MakeWindow();
    PostMessage(hWnd, WM_USER, 0, 0);
    PostMessage(hWnd, WM_USER, 0, 0);
    // A refused post queues nothing and must not wake anyone, so the count stays at two.
    PostMessage(NULL, WM_USER, 0, 0);
    SetPostWakeHook(NULL);
    EXPECT_EQ(s_nWakes, 2);
    // The second call already sees both messages, so the hook runs after the message has been
    // queued.
    EXPECT_EQ(s_nQueued, 2u);
}

TEST_F(MessageTest, PostMessageThreadsKeepEachThreadsOrder)
{
    HWND hWnd = MakeWindow();
    const int nThreads = 4;
    const int nPerThread = 2000;
    // The two flags form a starting gate: no thread posts until all are ready, which makes their
    // posts overlap.
    std::atomic<int> nReady{0};
    std::atomic<bool> bGo{false};
    std::vector<std::thread> listThreads;
    for (int t = 0; t < nThreads; ++t)
    {
        listThreads.emplace_back(
            [&, t]
            {
                ++nReady;
                while (!bGo)
                    std::this_thread::yield();
                // wParam names the thread and lParam its running number, which is all the order
                // check below needs.
                for (int n = 0; n < nPerThread; ++n)
                    PostMessage(hWnd, WM_USER, static_cast<WPARAM>(t), n);
            });
    }
    while (nReady != nThreads)
        std::this_thread::yield();
    bGo = true;
    // Dispatch concurrently with the posts: the handler runs on this thread only.
    int nDispatched = 0;
    // Dispatches until all 4 * 2000 = 8000 messages have been handled. A pass that finds the queue
    // empty adds 0 and yields to the posting threads.
    for (;;)
    {
        nDispatched += DispatchPostedMessages();
        if (nDispatched == nThreads * nPerThread)
            break;
        std::this_thread::yield();
    }
    for (std::thread &th : listThreads)
        th.join();
    // The next number expected from each thread. Messages of different threads may mix freely, but
    // those of one thread must arrive as 0, 1, 2 and so on.
    std::vector<LPARAM> listNext(nThreads, 0);
    ASSERT_EQ(m_listSeen.size(), static_cast<size_t>(nThreads * nPerThread));
    for (const MSG &msg : m_listSeen)
    {
        ASSERT_EQ(msg.lParam, listNext[msg.wParam]) << "thread " << msg.wParam;
        ++listNext[msg.wParam];
    }
}

TEST_F(MessageTest, SendMessageThreadWaitsForTheHandlingThread)
{
    HWND hWnd = MakeWindow();
    // Must come before the other thread sends, so that its call is handed to this thread.
    SetMessageThread();
    PostMessage(hWnd, WM_USER, 1, 0);
    std::atomic<LRESULT> lResult{-1};
    std::thread th([&] { lResult = SendMessage(hWnd, WM_USER + 1, 9, 0); });
    // A waiting send shows up in the queue beside the post, so two entries mean that the other
    // thread has made its call.
    while (PeekPostedMessages().size() < 2)
        std::this_thread::yield();
    MSG msg;
    // The sent call is handled inside the loop's wait, before the earlier post.
    ASSERT_TRUE(GetMessage(&msg, NULL, 0, 0));
    // Safe to join only now: the sender is blocked until GetMessage above has handled its call.
    th.join();
    // The handler returned 9 + 1 and the result travelled back to the sending thread.
    EXPECT_EQ(lResult, 10);
    EXPECT_EQ(msg.message, WM_USER);
    // The posted message was fetched but not dispatched, so the handler has seen the sent one
    // alone.
    ASSERT_EQ(m_listSeen.size(), 1u);
    EXPECT_EQ(m_listSeen[0].message, WM_USER + 1);
}

} // namespace
