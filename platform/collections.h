// The framework's array and list containers.
//
// CArray grows geometrically (at least doubling) and moves its elements
// into the new storage, so adding n elements one by one costs O(n) even for
// elements that own memory. References from ElementAt and GetData stay valid
// only until the array next grows. Indexes are not checked: an index outside
// 0..GetSize()-1 is the caller's fault, as in the framework.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <new>
#include <utility>

struct __POSITION
{
};
typedef __POSITION *POSITION;

template <class TYPE, class ARG_TYPE = const TYPE &> class CArray
{
public:
    CArray() = default;
    CArray(const CArray &src)
    {
        Copy(src);
    }
    CArray(CArray &&src) noexcept
    {
        Swap(src);
    }
    CArray &operator=(const CArray &src)
    {
        if (this != &src)
            Copy(src);
        return *this;
    }
    CArray &operator=(CArray &&src) noexcept
    {
        Swap(src);
        return *this;
    }
    virtual ~CArray()
    {
        RemoveAll();
        ::operator delete(m_pData);
    }

    INT_PTR GetSize() const
    {
        return m_nSize;
    }
    INT_PTR GetCount() const
    {
        return m_nSize;
    }
    BOOL IsEmpty() const
    {
        return m_nSize == 0;
    }
    INT_PTR GetUpperBound() const
    {
        return m_nSize - 1;
    }

    // New elements are value-initialised; size 0 frees the storage. nGrowBy
    // is accepted for the framework's signature, growth is geometric
    // whatever it says.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        (void)nGrowBy;
        if (nNewSize < 0)
            nNewSize = 0;
        Reserve(nNewSize);
        while (m_nSize < nNewSize)
            new (&m_pData[m_nSize++]) TYPE();
        while (m_nSize > nNewSize)
            m_pData[--m_nSize].~TYPE();
        // Emptying gives the storage back, as the framework does.
        if (nNewSize == 0 && m_nMax > 0)
            Reallocate(0);
    }
    void RemoveAll()
    {
        SetSize(0);
    }
    void FreeExtra()
    {
        if (m_nMax > m_nSize)
            Reallocate(m_nSize);
    }

    const TYPE &GetAt(INT_PTR nIndex) const
    {
        return m_pData[nIndex];
    }
    TYPE &GetAt(INT_PTR nIndex)
    {
        return m_pData[nIndex];
    }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement)
    {
        m_pData[nIndex] = newElement;
    }
    const TYPE &ElementAt(INT_PTR nIndex) const
    {
        return m_pData[nIndex];
    }
    TYPE &ElementAt(INT_PTR nIndex)
    {
        return m_pData[nIndex];
    }
    const TYPE &operator[](INT_PTR nIndex) const
    {
        return m_pData[nIndex];
    }
    TYPE &operator[](INT_PTR nIndex)
    {
        return m_pData[nIndex];
    }
    const TYPE *GetData() const
    {
        return m_pData;
    }
    TYPE *GetData()
    {
        return m_pData;
    }

    // Returns the new element's index.
    INT_PTR Add(ARG_TYPE newElement)
    {
        // newElement may live in this array: copy it before growing.
        TYPE copy(newElement);
        Reserve(m_nSize + 1);
        new (&m_pData[m_nSize]) TYPE(std::move(copy));
        return m_nSize++;
    }
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        TYPE copy(newElement);
        if (nIndex >= m_nSize)
            SetSize(nIndex + 1);
        m_pData[nIndex] = std::move(copy);
    }
    INT_PTR Append(const CArray &src)
    {
        INT_PTR nOld = m_nSize;
        if (&src == this)
        {
            CArray copy(src);
            return Append(copy);
        }
        Reserve(m_nSize + src.m_nSize);
        for (INT_PTR i = 0; i < src.m_nSize; ++i)
            new (&m_pData[m_nSize++]) TYPE(src.m_pData[i]);
        return nOld;
    }
    void Copy(const CArray &src)
    {
        if (&src == this)
            return;
        RemoveAll();
        Append(src);
    }
    // Inserts nCount copies at nIndex; an index past the end grows the array.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nCount <= 0)
            return;
        TYPE copy(newElement);
        if (nIndex >= m_nSize)
        {
            SetSize(nIndex + nCount);
            for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
                m_pData[i] = copy;
            return;
        }
        INT_PTR nOld = m_nSize;
        SetSize(m_nSize + nCount);
        for (INT_PTR i = nOld - 1; i >= nIndex; --i)
            m_pData[i + nCount] = std::move(m_pData[i]);
        for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
            m_pData[i] = copy;
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0 || nIndex >= m_nSize)
            return;
        if (nCount > m_nSize - nIndex)
            nCount = m_nSize - nIndex;
        for (INT_PTR i = nIndex + nCount; i < m_nSize; ++i)
            m_pData[i - nCount] = std::move(m_pData[i]);
        SetSize(m_nSize - nCount);
    }

private:
    void Swap(CArray &other) noexcept
    {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nMax, other.m_nMax);
    }
    void Reserve(INT_PTR nNeed)
    {
        if (nNeed <= m_nMax)
            return;
        INT_PTR nNew = m_nMax < 4 ? 4 : m_nMax * 2;
        if (nNew < nNeed)
            nNew = nNeed;
        Reallocate(nNew);
    }
    void Reallocate(INT_PTR nNew)
    {
        TYPE *pNew = nNew > 0 ? static_cast<TYPE *>(::operator new(sizeof(TYPE) * nNew)) : nullptr;
        for (INT_PTR i = 0; i < m_nSize; ++i)
        {
            new (&pNew[i]) TYPE(std::move(m_pData[i]));
            m_pData[i].~TYPE();
        }
        ::operator delete(m_pData);
        m_pData = pNew;
        m_nMax = nNew;
    }

    TYPE *m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMax = 0;
};

class CStringArray : public CArray<CString, const CString &>
{
};

// A doubly linked list of strings addressed by POSITION values, which stay
// valid until their own element is removed.
class CStringList
{
public:
    CStringList() = default;
    CStringList(const CStringList &src);
    CStringList &operator=(const CStringList &src);
    virtual ~CStringList();

    INT_PTR GetCount() const
    {
        return m_nCount;
    }
    INT_PTR GetSize() const
    {
        return m_nCount;
    }
    BOOL IsEmpty() const
    {
        return m_nCount == 0;
    }

    // The list must not be empty.
    CString &GetHead();
    const CString &GetHead() const;
    CString &GetTail();
    const CString &GetTail() const;
    CString RemoveHead();
    CString RemoveTail();

    POSITION AddHead(const CString &str);
    POSITION AddTail(const CString &str);
    void AddTail(const CStringList &list);
    void RemoveAll();

    POSITION GetHeadPosition() const
    {
        return (POSITION)m_pHead;
    }
    POSITION GetTailPosition() const
    {
        return (POSITION)m_pTail;
    }
    // Return the element at pos and move pos on (NULL after the last).
    CString &GetNext(POSITION &pos);
    const CString &GetNext(POSITION &pos) const;
    CString &GetPrev(POSITION &pos);
    const CString &GetPrev(POSITION &pos) const;
    CString &GetAt(POSITION pos);
    const CString &GetAt(POSITION pos) const;
    void SetAt(POSITION pos, const CString &str);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, const CString &str);
    POSITION InsertAfter(POSITION pos, const CString &str);
    // The first exact match after startAfter (from the head when NULL).
    POSITION Find(LPCTSTR psz, POSITION startAfter = nullptr) const;
    POSITION FindIndex(INT_PTR nIndex) const;

private:
    struct CNode : __POSITION
    {
        CNode *pNext;
        CNode *pPrev;
        CString data;
    };
    static CNode *Node(POSITION pos)
    {
        return static_cast<CNode *>(pos);
    }

    CNode *m_pHead = nullptr;
    CNode *m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};
