/*
 * Runs a process-wide message queue in the manner of Win32, with one lock-guarded state behind
 * every function. Posting appends an entry and signals the waiting loop; the loop takes entries
 * out, and the window's procedure is looked up only when a message is handled, so a window
 * destroyed meanwhile is skipped. A send from another thread travels through the same queue with a
 * shared result record, on which the sender sleeps until the call is handled or dropped. Quit is a
 * flag beside the queue, not an entry in it. Callbacks are copied under the lock and called after
 * its release.
 */
#include "platform/message.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace
{

// A call that SendMessage from another thread waits for.
struct SENT_CALL
{
    // Read and written under the state's lock. It also becomes TRUE when the call is dropped
    // unhandled, and lResult then keeps its 0.
    BOOL bDone = FALSE;
    LRESULT lResult = 0;
};

struct QUEUED
{
    MSG msg;
    // Shared by the sender and each copy of the entry, so the record outlives the entry's removal
    // from the queue.
    std::shared_ptr<SENT_CALL> pSent; // NULL for a post
};

// One lock guards the handle table, the queue and the registry. Handlers and
// hooks are always called without it, so a handler may post, send, register
// or destroy windows freely.
struct MESSAGE_STATE
{
    std::mutex mtx;
    std::condition_variable cvQueue; // a message was queued
    std::condition_variable cvSent;  // a sent call was handled
    // Procedures are shared so that a handler that destroys its own window
    // keeps running on a live copy.
    std::unordered_map<uintptr_t, std::shared_ptr<WINDOWPROC>> mapWindows;
    // Only ever grows, by 4 per window: 0x10000, 0x10004, 0x10008. This keeps a stale handle from
    // matching a newer window.
    uintptr_t uNextHandle = 0x10000;
    std::deque<QUEUED> queue;
    BOOL bQuit = FALSE;
    int nQuitCode = 0;
    // Until this is TRUE, idThread means nothing and every thread counts as the message thread.
    BOOL bThreadSet = FALSE;
    std::thread::id idThread;
    PFN_POSTWAKE pfnWake = NULL;
    HWND hWndActiveView = NULL;
    void *pActiveDocument = NULL;
    PFN_UPDATEDOCUMENT pfnUpdateDocument = NULL;
    PFN_MESSAGEBOX pfnMessageBox = NULL;
    std::vector<std::string> listBoxTexts;
};

// Function-local so that a message box shown before main finds it built.
MESSAGE_STATE &State()
{
    static MESSAGE_STATE s_state;
    return s_state;
}

uintptr_t Key(HWND hWnd)
{
    return reinterpret_cast<uintptr_t>(hWnd);
}

// A NULL hWnd accepts every window and 0..0 every message; otherwise both bounds are inclusive.
// With 0x0100..0x0104, WM_SYSKEYDOWN (0x0104) passes and WM_COMMAND (0x0111) does not.
BOOL Matches(const MSG &msg, HWND hWnd, UINT uMin, UINT uMax)
{
    if (hWnd != NULL && msg.hwnd != hWnd)
        return FALSE;
    if (uMin == 0 && uMax == 0)
        return TRUE;
    return msg.message >= uMin && msg.message <= uMax;
}

void Wake()
{
    // The hook is called from a copy because the mutex is not recursive: a hook that posts or
    // peeks would otherwise block on its own thread.
    PFN_POSTWAKE pfnWake;
    {
        std::lock_guard<std::mutex> lock(State().mtx);
        pfnWake = State().pfnWake;
    }
    if (pfnWake != NULL)
        pfnWake();
}

// Returns a counted reference, so the procedure stays alive for the caller even if the handle is
// unregistered during the call.
std::shared_ptr<WINDOWPROC> FindProc(HWND hWnd)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    auto it = s.mapWindows.find(Key(hWnd));
    return it == s.mapWindows.end() ? nullptr : it->second;
}

// Takes the first matching entry off the queue; the quit only when nothing
// else matches, as the Win32 queue delivers it.
BOOL TakeLocked(MESSAGE_STATE &s, QUEUED *pEntry, HWND hWnd, UINT uMin, UINT uMax, BOOL bRemove)
{
    // The caller must hold the lock. Skipped entries keep their place, so a filtered read does not
    // disturb the order of the rest.
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
    {
        if (!Matches(it->msg, hWnd, uMin, uMax))
            continue;
        *pEntry = *it;
        if (bRemove)
            s.queue.erase(it);
        return TRUE;
    }
    // Quit belongs to no window, so a window filter hides it, as does a range without 0x0012. The
    // flag stays set after delivery: later unfiltered reads of an empty queue get WM_QUIT again.
    if (s.bQuit && hWnd == NULL && Matches(MSG{NULL, WM_QUIT, 0, 0}, NULL, uMin, uMax))
    {
        pEntry->msg = MSG{NULL, WM_QUIT, static_cast<WPARAM>(s.nQuitCode), 0};
        // The loops reuse one entry, which may still hold the sent call handled just before; left
        // in place, it would make the quit look like a sent call.
        pEntry->pSent = nullptr;
        return TRUE;
    }
    return FALSE;
}

LRESULT Deliver(const QUEUED &entry)
{
    LRESULT lResult = 0;
    std::shared_ptr<WINDOWPROC> pProc = FindProc(entry.msg.hwnd);
    if (pProc != nullptr)
        lResult = (*pProc)(entry.msg.hwnd, entry.msg.message, entry.msg.wParam, entry.msg.lParam);
    // Done even when the window is gone, with result 0; otherwise the sender would wait forever.
    if (entry.pSent != nullptr)
    {
        MESSAGE_STATE &s = State();
        {
            // The sender tests bDone under this same lock, so the change cannot slip in between
            // its test and its sleep.
            std::lock_guard<std::mutex> lock(s.mtx);
            entry.pSent->lResult = lResult;
            entry.pSent->bDone = TRUE;
        }
        // All waiting senders share this condition, so each is woken and checks its own record.
        s.cvSent.notify_all();
    }
    return lResult;
}

} // namespace

HWND RegisterWindowHandle(WINDOWPROC fnProc)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    // The first registration picks the message thread unless SetMessageThread has already done so.
    if (!s.bThreadSet)
    {
        s.bThreadSet = TRUE;
        s.idThread = std::this_thread::get_id();
    }
    uintptr_t uHandle = s.uNextHandle;
    s.uNextHandle += 4;
    s.mapWindows[uHandle] = std::make_shared<WINDOWPROC>(std::move(fnProc));
    return reinterpret_cast<HWND>(uHandle);
}

BOOL UnregisterWindowHandle(HWND hWnd)
{
    MESSAGE_STATE &s = State();
    // Destroying a procedure destroys what it captured, and that code may call back in here and
    // need the lock.
    std::shared_ptr<WINDOWPROC> pProc; // released after the lock
    std::vector<std::shared_ptr<SENT_CALL>> listAbandoned;
    {
        std::lock_guard<std::mutex> lock(s.mtx);
        auto it = s.mapWindows.find(Key(hWnd));
        if (it == s.mapWindows.end())
            return FALSE;
        pProc = it->second;
        s.mapWindows.erase(it);
        // Removing the handle and its entries under one lock leaves no gap in which a new post for
        // this window could slip in.
        for (auto itQ = s.queue.begin(); itQ != s.queue.end();)
        {
            if (itQ->msg.hwnd != hWnd)
            {
                ++itQ;
                continue;
            }
            if (itQ->pSent != nullptr)
            {
                // Releases a sender whose window died before its turn; it returns 0.
                itQ->pSent->bDone = TRUE;
                listAbandoned.push_back(itQ->pSent);
            }
            itQ = s.queue.erase(itQ);
        }
        if (s.hWndActiveView == hWnd)
            s.hWndActiveView = NULL;
    }
    if (!listAbandoned.empty())
        s.cvSent.notify_all();
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    if (hWnd == NULL)
        return FALSE;
    return FindProc(hWnd) != nullptr;
}

void SetMessageThread()
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    s.bThreadSet = TRUE;
    s.idThread = std::this_thread::get_id();
}

BOOL IsMessageThread()
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    return !s.bThreadSet || s.idThread == std::this_thread::get_id();
}

BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == NULL)
        return FALSE;
    MESSAGE_STATE &s = State();
    {
        // The handle check and the push share one lock, so an entry is never queued for a window
        // already unregistered.
        std::lock_guard<std::mutex> lock(s.mtx);
        if (s.mapWindows.find(Key(hWnd)) == s.mapWindows.end())
            return FALSE;
        s.queue.push_back(QUEUED{MSG{hWnd, uMsg, wParam, lParam}, nullptr});
    }
    // Waiters may use different filters, so waking just one could pick a thread that this message
    // does not suit.
    s.cvQueue.notify_all();
    Wake();
    return TRUE;
}

LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == NULL)
        return 0;
    if (IsMessageThread())
    {
        // Runs directly on the caller's stack, ahead of anything queued.
        std::shared_ptr<WINDOWPROC> pProc = FindProc(hWnd);
        return pProc == nullptr ? 0 : (*pProc)(hWnd, uMsg, wParam, lParam);
    }
    MESSAGE_STATE &s = State();
    auto pSent = std::make_shared<SENT_CALL>();
    {
        std::lock_guard<std::mutex> lock(s.mtx);
        if (s.mapWindows.find(Key(hWnd)) == s.mapWindows.end())
            return 0;
        // A sent call goes before the posts, as Win32 handles sent messages first.
        s.queue.push_front(QUEUED{MSG{hWnd, uMsg, wParam, lParam}, pSent});
    }
    s.cvQueue.notify_all();
    Wake();
    std::unique_lock<std::mutex> lock(s.mtx);
    // The test comes before the sleep, so a call finished already is not missed. A caller holding
    // a lock that the handler needs would never return from here.
    s.cvSent.wait(lock, [&] { return pSent->bDone; });
    return pSent->lResult;
}

void PostQuitMessage(int nExitCode)
{
    MESSAGE_STATE &s = State();
    {
        std::lock_guard<std::mutex> lock(s.mtx);
        // A second call before delivery replaces the exit code: 1 followed by 2 delivers 2.
        s.bQuit = TRUE;
        s.nQuitCode = nExitCode;
    }
    s.cvQueue.notify_all();
    Wake();
}

BOOL PeekMessage(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax, UINT uRemoveMsg)
{
    MESSAGE_STATE &s = State();
    QUEUED entry;
    // Handles sent calls until a post or quit turns up. If only sent calls were queued, they are
    // all handled and the result is FALSE.
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(s.mtx);
            if (!TakeLocked(s, &entry, hWnd, uMsgFilterMin, uMsgFilterMax, (uRemoveMsg & PM_REMOVE) != 0))
                return FALSE;
        }
        // A sent call is never handed out: it is handled here, as Win32 does.
        if (entry.pSent == nullptr || (uRemoveMsg & PM_REMOVE) == 0)
            break;
        Deliver(entry);
    }
    if (pMsg != NULL)
        *pMsg = entry.msg;
    return TRUE;
}

BOOL GetMessage(LPMSG pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax)
{
    MESSAGE_STATE &s = State();
    QUEUED entry;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(s.mtx);
            // The condition itself takes the entry off the queue, so finding and removing it are
            // one step under the lock.
            s.cvQueue.wait(lock, [&] { return TakeLocked(s, &entry, hWnd, uMsgFilterMin, uMsgFilterMax, TRUE); });
        }
        if (entry.pSent == nullptr)
            break;
        Deliver(entry);
    }
    if (pMsg != NULL)
        *pMsg = entry.msg;
    return entry.msg.message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessage(const MSG *pMsg)
{
    if (pMsg == NULL || pMsg->message == WM_QUIT)
        return 0;
    // No sent record is attached: the read loops answer sent calls themselves, so what reaches
    // here has no waiting sender.
    return Deliver(QUEUED{*pMsg, nullptr});
}

std::vector<MSG> PeekPostedMessages()
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    std::vector<MSG> list;
    // Calls sent from other threads and still waiting are listed too; a pending quit is not, as it
    // is no entry.
    for (const QUEUED &entry : s.queue)
        list.push_back(entry.msg);
    return list;
}

int DispatchPostedMessages()
{
    MESSAGE_STATE &s = State();
    int nCount = 0;
    for (;;)
    {
        QUEUED entry;
        {
            std::lock_guard<std::mutex> lock(s.mtx);
            if (s.queue.empty())
                return nCount;
            entry = s.queue.front();
            // Removed before it is handled, so a handler that opens a message box, which
            // dispatches again, does not meet its own message.
            s.queue.pop_front();
        }
        Deliver(entry);
        // Counts entries for dead windows and sent calls too. Two posts whose first handler posts
        // one more give 3; a handler that always reposts keeps the loop running.
        ++nCount;
    }
}

void DiscardPostedMessages()
{
    MESSAGE_STATE &s = State();
    {
        std::lock_guard<std::mutex> lock(s.mtx);
        for (QUEUED &entry : s.queue)
        {
            // Senders must be released before their entries vanish, or they would never wake; they
            // get 0.
            if (entry.pSent != nullptr)
                entry.pSent->bDone = TRUE;
        }
        s.queue.clear();
        s.bQuit = FALSE;
        s.nQuitCode = 0;
    }
    s.cvSent.notify_all();
}

BOOL GetQuitCode(int *pnExitCode)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    if (!s.bQuit)
        return FALSE;
    if (pnExitCode != NULL)
        *pnExitCode = s.nQuitCode;
    return TRUE;
}

void SetPostWakeHook(PFN_POSTWAKE pfnWake)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    s.pfnWake = pfnWake;
}

void SetActiveView(HWND hWndView)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    s.hWndActiveView = hWndView;
}

HWND GetActiveViewWindow()
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    return s.hWndActiveView;
}

void SetActiveDocument(void *pDocument, PFN_UPDATEDOCUMENT pfnUpdate)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    s.pActiveDocument = pDocument;
    // A hook without its document is dropped, so UpdateActiveDocument sees either a usable pair or
    // nothing.
    s.pfnUpdateDocument = pDocument != NULL ? pfnUpdate : NULL;
}

void *GetActiveDocument()
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    return s.pActiveDocument;
}

BOOL UpdateActiveDocument(LPARAM lHint)
{
    void *pDocument;
    PFN_UPDATEDOCUMENT pfnUpdate;
    {
        MESSAGE_STATE &s = State();
        std::lock_guard<std::mutex> lock(s.mtx);
        // Both are read under one lock, so the hook always goes with the document it was set for.
        pDocument = s.pActiveDocument;
        pfnUpdate = s.pfnUpdateDocument;
    }
    if (pDocument == NULL || pfnUpdate == NULL)
        return FALSE;
    pfnUpdate(pDocument, lHint);
    return TRUE;
}

int AfxMessageBox(LPCSTR pszText, UINT nType, UINT nIDHelp)
{
    UNREFERENCED_PARAMETER(nIDHelp);
    PFN_MESSAGEBOX pfnBox;
    {
        MESSAGE_STATE &s = State();
        std::lock_guard<std::mutex> lock(s.mtx);
        pfnBox = s.pfnMessageBox;
    }
    return pfnBox != NULL ? pfnBox(pszText, nType) : HeadlessMessageBox(pszText, nType);
}

void SetMessageBoxHook(PFN_MESSAGEBOX pfnBox)
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    s.pfnMessageBox = pfnBox;
}

int HeadlessMessageBox(LPCSTR pszText, UINT nType)
{
    UNREFERENCED_PARAMETER(nType);
    // Neither "%s" nor std::string accepts NULL, so a missing text is shown and recorded as an
    // empty one.
    const char *psz = pszText != NULL ? pszText : "";
    fprintf(stderr, "%s\n", psz);
    {
        MESSAGE_STATE &s = State();
        std::lock_guard<std::mutex> lock(s.mtx);
        // Recorded before dispatching, so a box opened by a pending handler is listed after this
        // one.
        s.listBoxTexts.push_back(psz);
    }
    // A modal box runs a loop of its own: what is pending is handled meanwhile.
    DispatchPostedMessages();
    return IDOK;
}

std::vector<std::string> TakeMessageBoxTexts()
{
    MESSAGE_STATE &s = State();
    std::lock_guard<std::mutex> lock(s.mtx);
    std::vector<std::string> list;
    // Swapping under the lock hands over and empties the record in one step, so no text is lost or
    // returned twice.
    list.swap(s.listBoxTexts);
    return list;
}
