// Internal to the platform layer: the kernel-object base behind every
// waitable HANDLE, and the handle table. Not for code outside platform/.
//
// A handle is a never-reused number in a table of shared objects, so a
// stale or foreign handle is refused with ERROR_INVALID_HANDLE instead of
// touching freed memory, and closing a handle while another thread waits on
// it keeps the object alive until that wait ends.
#pragma once

#include "platform/types.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class CKernelObject
{
public:
    virtual ~CKernelObject() = default;

    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (last error set); the time-out
    // is measured on the clock seam.
    virtual DWORD Wait(DWORD dwMilliseconds);

    // m_mutex guards the derived object's state; m_cv is notified (all
    // waiters) whenever that state may have become signalled.
    std::mutex m_mutex;
    std::condition_variable m_cv;

protected:
    // Both are called with m_mutex held. Acquire is the side effect of a
    // satisfied wait: an auto-reset event resets, a semaphore counts down.
    virtual bool IsSignalledLocked() = 0;
    virtual void AcquireLocked()
    {
    }
};

HANDLE RegisterKernelObject(std::shared_ptr<CKernelObject> pObject);
std::shared_ptr<CKernelObject> LookupKernelObject(HANDLE hObject);

template <class T> std::shared_ptr<T> LookupKernelObjectAs(HANDLE hObject)
{
    return std::dynamic_pointer_cast<T>(LookupKernelObject(hObject));
}

// TRUE when [p, p + nSize) lies inside one region that VirtualAlloc reserved
// with MEM_PHYSICAL; the physical-page functions map only there.
BOOL IsPhysicalRange(LPVOID p, SIZE_T nSize);
