// Critical sections and scoped locks. A Windows critical section may be
// entered again by the thread that holds it, so ours is a recursive mutex.
#pragma once

#include "platform/types.h"

#include <mutex>

class CSyncObject
{
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD dwTimeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

// Lock(INFINITE) waits; Lock(0) only tries; any other time-out also only
// tries, as a critical section cannot wait for a limited time.
class CCriticalSection : public CSyncObject
{
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection &) = delete;
    CCriticalSection &operator=(const CCriticalSection &) = delete;

    BOOL Lock();
    BOOL Lock(DWORD dwTimeout) override;
    BOOL Unlock() override;

private:
    std::recursive_mutex m_mutex;
};

// Holds pObject from Lock (or construction with bInitialLock) until Unlock
// or destruction. One CSingleLock belongs to one thread.
class CSingleLock
{
public:
    explicit CSingleLock(CSyncObject *pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock &) = delete;
    CSingleLock &operator=(const CSingleLock &) = delete;

    BOOL Lock(DWORD dwTimeout = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const;

private:
    CSyncObject *m_pObject;
    BOOL m_bAcquired = FALSE;
};
