/*
 * Exercises the platform's kernel-style handles (events, semaphores, mutexes), the interlocked
 * operations, the clocks and the system information through their public functions. Waits are
 * tested from real threads, gathered by a small helper that starts them and joins them, while a
 * fake clock in scope lets timeouts pass without real delay. Named mutexes are also tested across
 * processes: a fixture gives each case its own folder for the lock file, and forked children lock
 * that file directly. Most threaded cases follow the same order: start the waiter, signal or move
 * the clock, join, then check the result.
 */
#include "platform/clock.h"
#include "platform/kernel.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Starts n waiters together on a manual-reset gate, each waiting on hObject
// with dwTimeout and counting a WAIT_OBJECT_0.
struct Waiters
{
    // These threads use the counters below through this object, so it must stay alive until Join
    // has returned.
    std::vector<std::thread> vecThreads;
    std::atomic<int> nReleased{0};
    std::atomic<int> nWaiting{0};

    // Returns once all n threads have started. The lambda copies hObject and dwTimeout but reaches
    // the counters through the object's own address.
    Waiters(int n, HANDLE hObject, DWORD dwTimeout)
    {
        for (int i = 0; i < n; ++i)
            vecThreads.emplace_back(
                [=]
                {
                    // Counted before the wait begins, so nWaiting == n means that every thread is
                    // running, not that it is already blocked. Callers need an object that stays
                    // signalled, or counts, for a thread that arrives late.
                    ++nWaiting;
                    if (WaitForSingleObject(hObject, dwTimeout) == WAIT_OBJECT_0)
                        ++nReleased;
                });
        while (nWaiting < n)
            std::this_thread::yield();
    }
    // Must run before the object goes away, since destroying a std::thread that is still joinable
    // ends the process. With an INFINITE timeout it returns only after every waiter has been
    // released.
    void Join()
    {
        for (std::thread &t : vecThreads)
            t.join();
    }
};
} // namespace

TEST(KernelEventTest, ManualResetReleasesEveryWaiterAndStaysSet)
{
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ASSERT_NE(hEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    Waiters waiters(4, hEvent, INFINITE);
    // A waiter that reaches its wait only after this call still passes, because a manual-reset
    // event stays set until ResetEvent.
    EXPECT_TRUE(SetEvent(hEvent));
    waiters.Join();
    EXPECT_EQ(waiters.nReleased, 4);
    // Four successful waits have not used up the signal, so a fifth succeeds as well.
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(hEvent));
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(hEvent));
}

TEST(KernelEventTest, AutoResetReleasesExactlyOneWaiterPerSet)
{
    HANDLE hEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    Waiters waiters(3, hEvent, INFINITE);
    SetEvent(hEvent);
    // Waits for the release to be counted before probing the event. A probe made earlier could
    // take the signal itself and leave the waiters blocked.
    while (waiters.nReleased < 1)
        std::this_thread::yield();
    // The others stay blocked: the one release reset the event.
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(waiters.nReleased, 1);
    SetEvent(hEvent);
    // If no waiter ran between the two calls, the second finds the event already set and adds
    // nothing, so the pair releases one waiter or two. The loop below therefore asks only for a
    // total of at least two.
    SetEvent(hEvent); // no waiter is counted twice: set twice only releases in turn
    while (waiters.nReleased < 2)
        std::this_thread::yield();
    // Frees the third waiter if the pair above released just one. If all three are already
    // through, this only leaves the event set, and Join returns either way.
    SetEvent(hEvent);
    waiters.Join();
    EXPECT_EQ(waiters.nReleased, 3);
    CloseHandle(hEvent);
}

TEST(KernelEventTest, InitiallySetAutoResetEventIsTakenOnce)
{
    HANDLE hEvent = CreateEventA(NULL, FALSE, TRUE, NULL);
    // The first wait takes the initial signal and resets the event, so the second one times out.
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    CloseHandle(hEvent);
}

TEST(KernelEventTest, TimedWaitTimesOutOnTheClockSeam)
{
    CFakeClock clock(CFakeClock::MANUAL);
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    // 0xDEAD is neither WAIT_OBJECT_0 nor WAIT_TIMEOUT, so finding it later proves that the wait
    // has not returned.
    std::atomic<DWORD> dwResult{0xDEAD};
    std::thread t([&] { dwResult = WaitForSingleObject(hEvent, 5000); });
    // The clock may move only once the thread is waiting on it. A wait that began after the first
    // advance would count its 5000 ms from there, and the remaining 1 ms would not end it.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(4999);
    EXPECT_EQ(dwResult, 0xDEADu); // still waiting: real time does not count
    // 4999 + 1 reaches the 5000 ms timeout exactly.
    clock.Advance(1);
    t.join();
    EXPECT_EQ(dwResult, WAIT_TIMEOUT);
    CloseHandle(hEvent);
}

TEST(KernelEventTest, SignalEndsATimedWaitOnTheFakeClock)
{
    CFakeClock clock(CFakeClock::MANUAL);
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    std::atomic<DWORD> dwResult{0xDEAD};
    std::thread t([&] { dwResult = WaitForSingleObject(hEvent, 5000); });
    // Makes sure that the thread is really inside its timed wait, so SetEvent has to wake a
    // sleeper and not merely satisfy a wait that starts later. The clock is never advanced here,
    // so only the signal can end the wait.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    SetEvent(hEvent);
    t.join();
    EXPECT_EQ(dwResult, WAIT_OBJECT_0);
    CloseHandle(hEvent);
}

TEST(KernelEventTest, AutoAdvanceWaitTimesOutAtOnceAndMovesTheClock)
{
    CFakeClock clock(CFakeClock::AUTO_ADVANCE);
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ULONGLONG ullBefore = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(hEvent, 50), WAIT_TIMEOUT);
    // The timed-out wait moves the fake clock by its full timeout, 50 ms, and by nothing more.
    EXPECT_EQ(GetTickCount64() - ullBefore, 50u);
    SetEvent(hEvent);
    EXPECT_EQ(WaitForSingleObject(hEvent, 50), WAIT_OBJECT_0);
    // Still 50 and not 100: a wait on an event that is already set takes no time.
    EXPECT_EQ(GetTickCount64() - ullBefore, 50u);
    CloseHandle(hEvent);
}

TEST(KernelHandleTest, InvalidAndClosedHandlesFailThePlatformsWay)
{
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ASSERT_TRUE(CloseHandle(hEvent));
    // One closed handle, the two special values and one number that was never handed out as a
    // handle.
    const HANDLE aBad[] = {hEvent, INVALID_HANDLE_VALUE, NULL, reinterpret_cast<HANDLE>(0x1234567)};
    for (HANDLE h : aBad)
    {
        // Clears the code left by the previous round, so the value checked after the wait must
        // come from this wait.
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetEvent(h));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // A handle of another kind is no event.
    HANDLE hSemaphore = CreateSemaphoreA(NULL, 0, 1, NULL);
    // The handle is live, so this fails on the kind of object and not on the lookup.
    EXPECT_FALSE(SetEvent(hSemaphore));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(hSemaphore);
    // Handles are never reused, so a stale one cannot alias a new object.
    HANDLE hNew = CreateEventA(NULL, TRUE, FALSE, NULL);
    // hEvent was closed at the start of the test, so its value would be free for reuse if handles
    // were recycled.
    EXPECT_NE(hNew, hEvent);
    CloseHandle(hNew);
}

TEST(KernelHandleTest, NamedEventsAreRefused)
{
    EXPECT_EQ(CreateEventA(NULL, TRUE, FALSE, "Name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(KernelSemaphoreEventTest, CountsReleasesUpToItsMaximum)
{
    // An initial count of 2 does not fit under a maximum of 1. The later call shows that a maximum
    // of 0 is refused too.
    EXPECT_EQ(CreateSemaphoreA(NULL, 2, 1, NULL), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateSemaphoreA(NULL, 0, 0, NULL), nullptr);

    HANDLE hSemaphore = CreateSemaphoreA(NULL, 0, 3, NULL);
    ASSERT_NE(hSemaphore, nullptr);
    LONG lPrevious = -1;
    EXPECT_TRUE(ReleaseSemaphore(hSemaphore, 2, &lPrevious));
    EXPECT_EQ(lPrevious, 0);
    // 2 + 2 would exceed the maximum of 3, so the whole release is refused and the count stays at
    // 2. The next release proves this by reporting 2 as the previous count.
    EXPECT_FALSE(ReleaseSemaphore(hSemaphore, 2, &lPrevious));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_TRUE(ReleaseSemaphore(hSemaphore, 1, &lPrevious));
    EXPECT_EQ(lPrevious, 2);
    // The count is now 2 + 1 = 3. Three waits take it to zero and a fourth finds nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(hSemaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hSemaphore, 0), WAIT_TIMEOUT);

    Waiters waiters(2, hSemaphore, INFINITE);
    // One call with a count of 2 releases both waiters. The last argument may be NULL when the
    // previous count is not wanted.
    ReleaseSemaphore(hSemaphore, 2, NULL);
    waiters.Join();
    EXPECT_EQ(waiters.nReleased, 2);
    CloseHandle(hSemaphore);
}

namespace
{
// Gives each case a fresh folder as XDG_RUNTIME_DIR, where a named mutex keeps its lock file as
// name plus ".lock". The children and the permission check build the same path by hand, so the two
// must stay in step.
class NamedMutexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/plovante-mutex-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array.
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_strFolder = szTemplate;
        // Has to be set before the test creates its mutex, because the lock file is expected in
        // this folder.
        setenv("XDG_RUNTIME_DIR", m_strFolder.c_str(), 1);
        m_strName = "TestLock" + std::to_string(getpid());
    }
    void TearDown() override
    {
        // The file goes first because rmdir removes only an empty folder. If a case never made the
        // file, unlink just fails and the result is ignored.
        unlink((m_strFolder + "/" + m_strName + ".lock").c_str());
        rmdir(m_strFolder.c_str());
    }

    // What a second instance sees: its own open of the lock file and a
    // non-blocking lock, in a new process (a forked child would share our
    // handle table and descriptors, so it takes the lock the plain way).
    DWORD WaitInChild()
    {
        // Answers with a wait code: WAIT_OBJECT_0 if the lock was free, WAIT_TIMEOUT if it was
        // held, WAIT_FAILED if the file could not be opened. The child's lock ends with the child,
        // so a probe leaves the mutex as it was.
        std::string strPath = m_strFolder + "/" + m_strName + ".lock";
        pid_t pid = fork();
        if (pid == 0)
        {
            // flock belongs to the open file description. A descriptor inherited through fork
            // shares the parent's lock and would not conflict with it, hence the separate open.
            int nFd = open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // _exit skips the exit handlers and stream flushing that the child inherited from the
            // test program. The exit code carries the result: 0 locked, 1 not locked, 99 not
            // opened.
            _exit(nFd < 0 ? 99 : (flock(nFd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1));
        }
        int nStatus = 0;
        // Waiting for the child also ensures that its lock is gone before the caller's next step.
        waitpid(pid, &nStatus, 0);
        int nCode = WEXITSTATUS(nStatus);
        return nCode == 1 ? WAIT_TIMEOUT : (nCode == 0 ? WAIT_OBJECT_0 : WAIT_FAILED);
    }

    std::string m_strFolder;
    std::string m_strName;
};
} // namespace

TEST_F(NamedMutexTest, OwnerExcludesOtherProcessesUntilReleaseOrEnd)
{
    HANDLE hMutex = CreateMutexA(NULL, FALSE, m_strName.c_str());
    ASSERT_NE(hMutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Creating the mutex without initial ownership must not lock the file.
    EXPECT_EQ(WaitInChild(), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitInChild(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_EQ(WaitInChild(), WAIT_OBJECT_0);
    // The single hold was given back above, so this thread no longer owns the mutex.
    EXPECT_FALSE(ReleaseMutex(hMutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    // Ending with the mutex held (closing without release) frees it too.
    ASSERT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);
    CloseHandle(hMutex);
    EXPECT_EQ(WaitInChild(), WAIT_OBJECT_0);
}

TEST_F(NamedMutexTest, TimedWaitOutlastsAnotherProcessesHold)
{
    std::string strPath = m_strFolder + "/" + m_strName + ".lock";
    int anToChild[2], anToParent[2];
    // One pipe per direction: the child reports that it holds the lock, and the parent tells it
    // when to end.
    ASSERT_EQ(pipe(anToChild), 0);
    ASSERT_EQ(pipe(anToParent), 0);
    // Forked before the mutex is created, so the child holds the lock only through its own open of
    // the file.
    pid_t pid = fork();
    if (pid == 0)
    {
        int nFd = open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        char c = flock(nFd, LOCK_EX) == 0 ? 'L' : 'E';
        (void)!write(anToParent[1], &c, 1);
        (void)!read(anToChild[0], &c, 1); // hold until the parent says go
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock. Without this the timed wait below could get in
    // first and succeed.
    ASSERT_EQ(read(anToParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'L');
    HANDLE hMutex = CreateMutexA(NULL, FALSE, m_strName.c_str());
    {
        CFakeClock clock(CFakeClock::AUTO_ADVANCE);
        EXPECT_EQ(WaitForSingleObject(hMutex, 50), WAIT_TIMEOUT);
        // At least 50 and not exactly 50, which leaves room for a wait that moves the clock in
        // steps. The inner scope then ends the fake clock before the INFINITE wait on a real
        // process.
        EXPECT_GE(clock.GetElapsed(), 50u);
    }
    (void)!write(anToChild[1], "g", 1);
    EXPECT_EQ(WaitForSingleObject(hMutex, INFINITE), WAIT_OBJECT_0); // the child's end frees it
    waitpid(pid, NULL, 0);
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}

TEST_F(NamedMutexTest, SameNameInThisProcessIsOneReentrantMutex)
{
    // Ownership count through the test: 1 from the creation, 2 after the wait on hSecond, 1 after
    // the first release and 0 after the second. Either handle may be used for either step.
    HANDLE hFirst = CreateMutexA(NULL, TRUE, m_strName.c_str());
    ASSERT_NE(hFirst, nullptr);
    HANDLE hSecond = CreateMutexA(NULL, FALSE, m_strName.c_str());
    // A second creation under the same name still returns a usable handle, and only the last error
    // tells that the mutex already existed.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(hSecond, 0), WAIT_OBJECT_0); // the owner enters again
    DWORD dwOther = 0;
    // Ownership belongs to the thread and not to the handle: hSecond lets the owner in but times
    // out here. The join makes it valid to read the plain dwOther afterwards.
    std::thread t([&] { dwOther = WaitForSingleObject(hSecond, 0); });
    t.join();
    EXPECT_EQ(dwOther, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(hFirst));
    EXPECT_EQ(WaitInChild(), WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(hSecond));
    EXPECT_EQ(WaitInChild(), WAIT_OBJECT_0);
    CloseHandle(hFirst);
    CloseHandle(hSecond);
}

TEST_F(NamedMutexTest, LockFileIsPrivateAndNamesWithSlashesAreRefused)
{
    HANDLE hMutex = CreateMutexA(NULL, FALSE, m_strName.c_str());
    struct stat st;
    // No wait has been made yet, so the lock file has to exist from the creation on.
    ASSERT_EQ(stat((m_strFolder + "/" + m_strName + ".lock").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CloseHandle(hMutex);
    // Joined to the folder, this name would lead to a file outside it.
    EXPECT_EQ(CreateMutexA(NULL, FALSE, "../escape"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(KernelMutexEventTest, UnnamedMutexHandsOverBetweenThreads)
{
    HANDLE hMutex = CreateMutexA(NULL, TRUE, NULL);
    std::atomic<DWORD> dwResult{0xDEAD};
    std::thread t(
        [&]
        {
            dwResult = WaitForSingleObject(hMutex, INFINITE);
            ReleaseMutex(hMutex);
        });
    // Holds whether or not the thread has reached its wait, since this thread has owned the mutex
    // from its creation.
    EXPECT_EQ(dwResult, 0xDEADu);
    // Must come before the join, because the other thread cannot finish while the mutex is held
    // here.
    ReleaseMutex(hMutex);
    t.join();
    EXPECT_EQ(dwResult, WAIT_OBJECT_0);
    CloseHandle(hMutex);
}

TEST(InterlockedTest, ReturnValuesFollowThePlatform)
{
    // Exchange, CompareExchange and ExchangeAdd return the old value, while Increment, Decrement
    // and Add return the new one. The variable goes 5, 7, 7, 9, 10, 9, 12, 10.
    volatile LONG l = 5;
    EXPECT_EQ(InterlockedExchange(&l, 7), 5);
    EXPECT_EQ(InterlockedCompareExchange(&l, 9, 6), 7); // no match: unchanged
    EXPECT_EQ(l, 7);
    EXPECT_EQ(InterlockedCompareExchange(&l, 9, 7), 7);
    EXPECT_EQ(l, 9);
    EXPECT_EQ(InterlockedIncrement(&l), 10);
    EXPECT_EQ(InterlockedDecrement(&l), 9);
    EXPECT_EQ(InterlockedExchangeAdd(&l, 3), 9);
    EXPECT_EQ(InterlockedAdd(&l, -2), 10);

    volatile LONGLONG ll = 1;
    // 1 << 40 does not fit in 32 bits, so a version that cut the value to a LONG would fail here.
    EXPECT_EQ(InterlockedCompareExchange64(&ll, 1LL << 40, 1), 1);
    EXPECT_EQ(InterlockedExchange64(&ll, 2), 1LL << 40);
    EXPECT_EQ(InterlockedIncrement64(&ll), 3);

    int n = 0;
    PVOID volatile p = NULL;
    // Comparing with NULL and storing NULL never changes the pointer, which makes this an atomic
    // read.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, NULL, NULL), nullptr); // the queue's read
    EXPECT_EQ(InterlockedExchangePointer(&p, &n), nullptr);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, NULL, NULL), &n);
}

TEST(InterlockedTest, ContendedUpdatesLoseNothing)
{
    volatile LONG lCount = 0;
    volatile LONGLONG llSum = 0;
    volatile LONG lCas = 0;
    auto fnWork = [&]
    {
        for (int i = 0; i < 50000; ++i)
        {
            InterlockedIncrement(&lCount);
            InterlockedExchangeAdd64(&llSum, 3);
            LONG lOld;
            // Adds one by compare and swap. The first call only reads, as swapping 0 for 0 changes
            // nothing, and the second stores lOld + 1 if no other thread has changed the value
            // since. Otherwise the loop reads again.
            do
                lOld = InterlockedCompareExchange(&lCas, 0, 0);
            while (InterlockedCompareExchange(&lCas, lOld + 1, lOld) != lOld);
        }
    };
    std::vector<std::thread> vecThreads;
    for (int i = 0; i < 4; ++i)
        vecThreads.emplace_back(fnWork);
    for (std::thread &t : vecThreads)
        t.join();
    // Four threads make 50000 rounds each: 200000 single steps, and 600000 for the sum that grows
    // by 3. A lost update would leave a total short.
    EXPECT_EQ(lCount, 200000);
    EXPECT_EQ(llSum, 600000);
    EXPECT_EQ(lCas, 200000);
}

TEST(KernelClockTest, TickCountWrapsAt32BitsAndSleepMovesAFakeClock)
{
    CFakeClock clock(CFakeClock::AUTO_ADVANCE);
    // Starts 50 ms below the largest 32-bit value. Sleeping 100 ms passes it by 50, which is
    // 0x100000000 + 49, so the 32-bit count reads 49.
    clock.SetTickCount64(0xFFFFFFFFull - 50);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu - 50);
    Sleep(100);
    EXPECT_EQ(GetTickCount64(), 0x100000000ull + 49);
    EXPECT_EQ(GetTickCount(), 49u);
}

TEST(KernelClockTest, PerformanceCounterIsNanoseconds)
{
    LARGE_INTEGER liFrequency, liStart, liEnd;
    ASSERT_TRUE(QueryPerformanceFrequency(&liFrequency));
    EXPECT_EQ(liFrequency.QuadPart, 1000000000);
    CFakeClock clock;
    ASSERT_TRUE(QueryPerformanceCounter(&liStart));
    clock.Advance(3);
    ASSERT_TRUE(QueryPerformanceCounter(&liEnd));
    // Advance takes milliseconds and the counter runs at 1000000000 per second, so 3 ms are
    // 3000000 counts.
    EXPECT_EQ(liEnd.QuadPart - liStart.QuadPart, 3000000);
    EXPECT_FALSE(QueryPerformanceCounter(NULL));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelClockTest, RealTickCountIsTheUptime)
{
    timespec ts;
    // CLOCK_BOOTTIME also counts time spent suspended. It is read before the tick count, so the
    // ticks cannot be behind it, and the limit of 1000 ms allows for a delay between the two
    // reads.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    ULONGLONG ullUptime = static_cast<ULONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    ULONGLONG ullTicks = GetTickCount64();
    EXPECT_GE(ullTicks, ullUptime);
    EXPECT_LT(ullTicks - ullUptime, 1000u);
}

TEST(KernelSystemInfoTest, GranularityIsTheWindowsOne)
{
    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    // Fixed at 64 KB whatever the host's page size, which is checked separately against sysconf.
    EXPECT_EQ(tInfo.dwAllocationGranularity, 65536u);
    EXPECT_EQ(tInfo.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
    EXPECT_GE(tInfo.dwNumberOfProcessors, 1u);
    // The current process is a pseudo-handle with the same value as INVALID_HANDLE_VALUE.
    EXPECT_EQ(GetCurrentProcess(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}
