/*
 * Maps handle numbers to shared kernel objects and implements waiting on events, semaphores and
 * mutexes. A create call builds an object and registers it; later calls look the handle up and
 * work on their own shared reference, so closing a handle does not destroy an object still in use.
 * Waits test a condition and take the object under that object's mutex, and a release changes the
 * state under the same mutex before it notifies. Named mutexes add an flock on a file, which is
 * polled because a release in another process sends no notification here.
 */
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/handles.h"
#include "platform/kernel_object.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace
{
// One entry per open handle. Two handles to the same named mutex are two entries that share one
// object.
struct HandleTable
{
    // Guards the map and the counter. It is held only for table work, not during a wait, so a
    // blocked waiter does not stop other threads from opening or closing handles.
    std::mutex mutex;
    std::unordered_map<UINT_PTR, std::shared_ptr<CKernelObject>> mapObjects;
    // Multiples of 4 from 0x1000 on: never NULL, never -1 or -2 (the pseudo
    // handles), never given out twice.
    UINT_PTR nNext = 0x1000;
};

// Never destroyed: a thread that deletes itself (an auto-delete worker)
// may still close its handle while the statics are torn down at exit.
HandleTable &Handles()
{
    static HandleTable *s_pTable = new HandleTable;
    return *s_pTable;
}

// With nobody waiting, a set auto-reset event stays set until the next wait takes it.
class CEventObject : public CKernelObject
{
public:
    CEventObject(BOOL bManualReset, BOOL bInitialState) : m_bManualReset(bManualReset), m_bSignalled(bInitialState)
    {
    }

    void Set(bool bSignalled)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bSignalled = bSignalled;
        }
        // Every waiter wakes; for an auto-reset event the first to take the
        // mutex resets it and the others wait on.
        if (bSignalled)
            m_cv.notify_all();
    }

protected:
    bool IsSignalledLocked() override
    {
        return m_bSignalled;
    }
    // Runs under m_mutex right after the test succeeded, so the waiter that clears the flag is the
    // only one to see it set.
    void AcquireLocked() override
    {
        if (!m_bManualReset)
            m_bSignalled = false;
    }

private:
    const bool m_bManualReset;
    bool m_bSignalled;
};

class CSemaphoreObject : public CKernelObject
{
public:
    CSemaphoreObject(LONG lInitial, LONG lMaximum) : m_lCount(lInitial), m_lMaximum(lMaximum)
    {
    }

    // Adds units to the count, all or none. The previous count is written only on success.
    BOOL Release(LONG lReleaseCount, LPLONG lpPreviousCount)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Subtracting from the maximum cannot overflow, since m_lCount stays in 0..m_lMaximum,
        // while adding to the count could. With maximum 5 and count 3, a release of 2 passes and
        // one of 3 fails.
        if (lReleaseCount <= 0 || lReleaseCount > m_lMaximum - m_lCount)
        {
            SetLastError(lReleaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (lpPreviousCount != NULL)
            *lpPreviousCount = m_lCount;
        m_lCount += lReleaseCount;
        lock.unlock();
        // One release may add several units, so all waiters wake; each tests the count again and
        // those that find 0 wait on.
        m_cv.notify_all();
        return TRUE;
    }

protected:
    bool IsSignalledLocked() override
    {
        return m_lCount > 0;
    }
    void AcquireLocked() override
    {
        --m_lCount;
    }

private:
    LONG m_lCount;
    const LONG m_lMaximum;
};

// One per name in this process (or one per unnamed CreateMutex). The flock
// on m_nFd is held exactly while some thread of this process owns it.
class CMutexObject : public CKernelObject
{
public:
    explicit CMutexObject(int nFd) : m_nFd(nFd)
    {
    }
    // Closing the descriptor also gives up the flock, should the object go while it is still
    // owned.
    ~CMutexObject() override
    {
        if (m_nFd >= 0)
            close(m_nFd);
    }

    DWORD Wait(DWORD dwMilliseconds) override;
    BOOL Release();

protected:
    bool IsSignalledLocked() override;
    void AcquireLocked() override;

private:
    // -1 for an unnamed mutex, which then needs no file lock.
    const int m_nFd;
    // Means something only while m_nRecursion is above 0.
    std::thread::id m_idOwner;
    int m_nRecursion = 0;
};

// For a named mutex this test has a side effect: true for a free mutex means the flock has just
// been taken. AcquireLocked must follow under the same hold of m_mutex, or the file stays locked
// with no owner recorded.
bool CMutexObject::IsSignalledLocked()
{
    // Ownership inside the process is settled first. The flock belongs to the descriptor, not to a
    // thread, so trying it here would succeed for a second thread as well.
    if (m_nRecursion > 0)
        return m_idOwner == std::this_thread::get_id();
    return m_nFd < 0 || flock(m_nFd, LOCK_EX | LOCK_NB) == 0;
}

void CMutexObject::AcquireLocked()
{
    m_idOwner = std::this_thread::get_id();
    ++m_nRecursion;
}

DWORD CMutexObject::Wait(DWORD dwMilliseconds)
{
    if (m_nFd < 0)
        return CKernelObject::Wait(dwMilliseconds);
    // Another process's release wakes nobody here: look again every 10 ms.
    CClock &clock = CClock::Current();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Not used for INFINITE. With time-out 0 the end is already reached after the first failed
    // test, so the mutex is tried once without sleeping.
    ULONGLONG ullEnd = clock.GetTickCount64() + dwMilliseconds;
    for (;;)
    {
        if (IsSignalledLocked())
        {
            AcquireLocked();
            return WAIT_OBJECT_0;
        }
        ULONGLONG ullNow = clock.GetTickCount64();
        if (dwMilliseconds != INFINITE && ullNow >= ullEnd)
            return WAIT_TIMEOUT;
        // The last slice is cut to the time left: a wait of 25 ms sleeps at most 10, 10 and 5 ms.
        // A release by a thread of this process still ends a slice early through m_cv.
        DWORD dwSlice = dwMilliseconds == INFINITE ? 10 : static_cast<DWORD>(std::min<ULONGLONG>(10, ullEnd - ullNow));
        // Ready when the lock can be taken; the next round takes it for good
        // (a second flock of our own descriptor is harmless).
        clock.WaitFor(lock, m_cv, dwSlice, [this] { return IsSignalledLocked(); });
    }
}

BOOL CMutexObject::Release()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nRecursion == 0 || m_idOwner != std::this_thread::get_id())
    {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Each successful wait needs its own release; only the last one frees the mutex.
    if (--m_nRecursion > 0)
        return TRUE;
    m_idOwner = std::thread::id();
    // Must come before m_mutex is unlocked. Otherwise another thread could become owner through
    // the same descriptor, and this call would then drop the lock from under it.
    if (m_nFd >= 0)
        flock(m_nFd, LOCK_UN);
    lock.unlock();
    m_cv.notify_all();
    return TRUE;
}

// $XDG_RUNTIME_DIR is private to the user already; otherwise a folder of
// our own that nobody else may have planted or opened up.
BOOL MutexFolder(std::string *pstrFolder)
{
    const char *pszRuntime = getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is accepted, since a relative one would name different folders in
    // processes with different working directories.
    if (pszRuntime != NULL && pszRuntime[0] == '/')
    {
        *pstrFolder = pszRuntime;
        return TRUE;
    }
    const char *pszTmp = getenv("TMPDIR");
    std::string strFolder = (pszTmp != NULL && pszTmp[0] == '/') ? pszTmp : "/tmp";
    strFolder += "/plovante-" + std::to_string(getuid());
    // An existing folder is fine at this point; the checks below decide whether it may be used.
    if (mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return FailFromErrno();
    struct stat st;
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test. The mode must have no group or other bits: 0755 & 077 is 055 and is refused, 0700
    // gives 0.
    if (lstat(strFolder.c_str(), &st) != 0)
        return FailFromErrno();
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *pstrFolder = strFolder;
    return TRUE;
}

std::mutex &NamedMutexLock()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::map<std::string, std::weak_ptr<CMutexObject>> &NamedMutexes()
{
    static std::map<std::string, std::weak_ptr<CMutexObject>> s_map;
    return s_map;
}

// Returns the live object of that name or opens a new one; NULL with the last error set on
// failure. *pbExisted speaks of this process only, not of a lock file already on disk.
std::shared_ptr<CMutexObject> OpenNamedMutex(const std::string &strName, BOOL *pbExisted)
{
    // Held from lookup to insertion, so two threads cannot both create the name. Two objects would
    // have separate descriptors, whose flocks exclude each other even within one process.
    std::lock_guard<std::mutex> lock(NamedMutexLock());
    // The map holds weak references, so the last handle can still destroy the mutex and close its
    // file. An expired entry gives an empty pointer and is replaced below.
    std::shared_ptr<CMutexObject> pMutex = NamedMutexes()[strName].lock();
    *pbExisted = pMutex != NULL;
    if (pMutex)
        return pMutex;
    std::string strFolder;
    if (!MutexFolder(&strFolder))
        return NULL;
    std::string strPath = strFolder + "/" + strName + ".lock";
    int nFd = open(strPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nFd < 0)
    {
        FailFromErrno();
        return NULL;
    }
    pMutex = std::make_shared<CMutexObject>(nFd);
    NamedMutexes()[strName] = pMutex;
    return pMutex;
}

HANDLE Register(std::shared_ptr<CKernelObject> pObject)
{
    HANDLE h = RegisterKernelObject(std::move(pObject));
    SetLastError(ERROR_SUCCESS);
    return h;
}
} // namespace

// The common wait: sleep until the object is signalled, then take it before m_mutex is let go, so
// no other waiter can slip in between.
DWORD CKernelObject::Wait(DWORD dwMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!CClock::Current().WaitFor(lock, m_cv, dwMilliseconds, [this] { return IsSignalledLocked(); }))
        return WAIT_TIMEOUT;
    AcquireLocked();
    return WAIT_OBJECT_0;
}

// Leaves the last error alone, so that CreateMutexA can report an existing name; Register is the
// variant that clears it.
HANDLE RegisterKernelObject(std::shared_ptr<CKernelObject> pObject)
{
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    UINT_PTR nHandle = table.nNext;
    table.nNext += 4;
    table.mapObjects[nHandle] = std::move(pObject);
    return reinterpret_cast<HANDLE>(nHandle);
}

std::shared_ptr<CKernelObject> LookupKernelObject(HANDLE hObject)
{
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.mapObjects.find(reinterpret_cast<UINT_PTR>(hObject));
    if (it == table.mapObjects.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    return it->second;
}

BOOL CloseHandle(HANDLE hObject)
{
    // Declared outside the block so that it outlives the lock and the object's destructor runs
    // after the unlock.
    std::shared_ptr<CKernelObject> pObject;
    {
        HandleTable &table = Handles();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.mapObjects.find(reinterpret_cast<UINT_PTR>(hObject));
        if (it == table.mapObjects.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        pObject = std::move(it->second);
        table.mapObjects.erase(it);
    }
    // The object may be destroyed here, outside the table's lock.
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    // This reference keeps the object alive for the whole wait, even if another thread closes the
    // handle meanwhile.
    std::shared_ptr<CKernelObject> pObject = LookupKernelObject(hHandle);
    if (!pObject)
        return WAIT_FAILED;
    return pObject->Wait(dwMilliseconds);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    UNREFERENCED_PARAMETER(lpEventAttributes);
    if (lpName != NULL)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return NULL;
    }
    return Register(std::make_shared<CEventObject>(bManualReset, bInitialState));
}

BOOL SetEvent(HANDLE hEvent)
{
    std::shared_ptr<CEventObject> pEvent = LookupKernelObjectAs<CEventObject>(hEvent);
    if (!pEvent)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pEvent->Set(true);
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent)
{
    std::shared_ptr<CEventObject> pEvent = LookupKernelObjectAs<CEventObject>(hEvent);
    if (!pEvent)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pEvent->Set(false);
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName)
{
    UNREFERENCED_PARAMETER(lpSemaphoreAttributes);
    if (lpName != NULL)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return NULL;
    }
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    return Register(std::make_shared<CSemaphoreObject>(lInitialCount, lMaximumCount));
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount)
{
    std::shared_ptr<CSemaphoreObject> pSemaphore = LookupKernelObjectAs<CSemaphoreObject>(hSemaphore);
    if (!pSemaphore)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return pSemaphore->Release(lReleaseCount, lpPreviousCount);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName)
{
    UNREFERENCED_PARAMETER(lpMutexAttributes);
    std::shared_ptr<CMutexObject> pMutex;
    BOOL bExisted = FALSE;
    if (lpName == NULL || lpName[0] == '\0')
        pMutex = std::make_shared<CMutexObject>(-1);
    else if (strchr(lpName, '/') != NULL)
    {
        SetLastError(ERROR_INVALID_NAME);
        return NULL;
    }
    else
    {
        pMutex = OpenNamedMutex(lpName, &bExisted);
        if (!pMutex)
            return NULL;
    }
    // On failure no handle has been registered yet, so dropping pMutex is all the cleanup needed.
    // A mutex owned by another thread of this process fails here too.
    if (bInitialOwner && pMutex->Wait(0) != WAIT_OBJECT_0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    HANDLE h = RegisterKernelObject(pMutex);
    SetLastError(bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    std::shared_ptr<CMutexObject> pMutex = LookupKernelObjectAs<CMutexObject>(hMutex);
    if (!pMutex)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return pMutex->Release();
}
