// The framework's object root, its run-time class records and the
// out-of-memory exception.
//
// CArchive carries no data: the one document of the system stores and loads
// nothing, so an archive only says in which direction it would go.
#pragma once

#include "platform/types.h"

class CObject;
class CArchive;

// What the debug-build Dump writes to; it discards everything here.
class CDumpContext
{
public:
    CDumpContext &operator<<(LPCSTR)
    {
        return *this;
    }
    CDumpContext &operator<<(int)
    {
        return *this;
    }
};

struct CRuntimeClass
{
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject *(*m_pfnCreateObject)();
    const CRuntimeClass *m_pBaseClass;

    // NULL when the class cannot be created by name.
    CObject *CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass *pBaseClass) const;
};

class CObject
{
public:
    virtual const CRuntimeClass *GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive &ar);
    virtual void AssertValid() const
    {
    }
    virtual void Dump(CDumpContext &dc) const;

    BOOL IsKindOf(const CRuntimeClass *pClass) const;
    BOOL IsSerializable() const
    {
        return FALSE;
    }

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    // Copying is for derived classes that define what a copy means; a bare
    // CObject is never copied (or sliced) by outside code.
    CObject(const CObject &) = default;
    CObject &operator=(const CObject &) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    const CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject *CreateObject();

#define PLV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                                                \
    const CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class_name), 0xFFFF, pfnNew,         \
                                                         RUNTIME_CLASS(base_class_name)};                              \
    const CRuntimeClass *class_name::GetRuntimeClass() const                                                           \
    {                                                                                                                  \
        return RUNTIME_CLASS(class_name);                                                                              \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) PLV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                               \
    CObject *class_name::CreateObject()                                                                                \
    {                                                                                                                  \
        return new class_name;                                                                                         \
    }                                                                                                                  \
    PLV_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

class CArchive
{
public:
    enum Mode
    {
        store = 0,
        load = 1
    };
    explicit CArchive(UINT nMode = store) : m_nMode(nMode)
    {
    }
    BOOL IsStoring() const
    {
        return (m_nMode & load) == 0;
    }
    BOOL IsLoading() const
    {
        return (m_nMode & load) != 0;
    }

private:
    UINT m_nMode;
};

class CException : public CObject
{
public:
    // Exceptions are thrown as pointers; the catcher calls Delete.
    void Delete()
    {
        delete this;
    }
};

class CMemoryException : public CException
{
};

// Throws a new CMemoryException*, as the framework does when an allocation
// that must not fail has failed.
[[noreturn]] void AfxThrowMemoryException();
