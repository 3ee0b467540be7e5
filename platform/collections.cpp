/*
 * Keeps a doubly linked list of strings in heap nodes, where a POSITION is the address of the node
 * itself. Insertions and removals relink the two neighbours, or the head and tail pointers where a
 * neighbour is missing, and adjust the count, so both ends are null exactly when the count is
 * zero. A position is used without a check; only the insert functions and Find give null a
 * meaning.
 */
#include "platform/collections.h"

CStringList::CStringList(const CStringList &src)
{
    // The members already hold their in-class values (null, null, 0), so appending starts from a
    // valid empty list.
    AddTail(src);
}

CStringList &CStringList::operator=(const CStringList &src)
{
    if (this != &src)
    {
        // Without the test above, self-assignment would delete the very nodes that are about to be
        // copied.
        RemoveAll();
        AddTail(src);
    }
    return *this;
}

CStringList::~CStringList()
{
    RemoveAll();
}

CString &CStringList::GetHead()
{
    return m_pHead->data;
}

const CString &CStringList::GetHead() const
{
    return m_pHead->data;
}

CString &CStringList::GetTail()
{
    return m_pTail->data;
}

const CString &CStringList::GetTail() const
{
    return m_pTail->data;
}

CString CStringList::RemoveHead()
{
    // The text is copied out first because RemoveAt deletes the node that holds it.
    CString str = m_pHead->data;
    RemoveAt((POSITION)m_pHead);
    return str;
}

CString CStringList::RemoveTail()
{
    CString str = m_pTail->data;
    RemoveAt((POSITION)m_pTail);
    return str;
}

POSITION CStringList::AddHead(const CString &str)
{
    // An empty list must go to AddTail: InsertBefore sends a null position back here, and the two
    // would call each other without end.
    if (m_pHead == nullptr)
        return AddTail(str);
    return InsertBefore((POSITION)m_pHead, str);
}

POSITION CStringList::AddTail(const CString &str)
{
    CNode *pNode = new CNode{{}, nullptr, m_pTail, str};
    if (m_pTail != nullptr)
        m_pTail->pNext = pNode;
    else
        m_pHead = pNode;
    m_pTail = pNode;
    ++m_nCount;
    return (POSITION)pNode;
}

void CStringList::AddTail(const CStringList &list)
{
    // Count first: adding a list to itself must stop at its old end.
    INT_PTR n = list.m_nCount;
    for (CNode *p = list.m_pHead; n > 0; p = p->pNext, --n)
        AddTail(p->data);
}

void CStringList::RemoveAll()
{
    for (CNode *p = m_pHead; p != nullptr;)
    {
        // The link is read before the delete, since the node's memory is gone afterwards.
        CNode *pNext = p->pNext;
        delete p;
        p = pNext;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
}

CString &CStringList::GetNext(POSITION &pos)
{
    CNode *p = Node(pos);
    // pos moves on before the element is returned, so a caller that saved the old position may
    // remove that element and continue the loop.
    pos = (POSITION)p->pNext;
    return p->data;
}

const CString &CStringList::GetNext(POSITION &pos) const
{
    CNode *p = Node(pos);
    pos = (POSITION)p->pNext;
    return p->data;
}

CString &CStringList::GetPrev(POSITION &pos)
{
    CNode *p = Node(pos);
    pos = (POSITION)p->pPrev;
    return p->data;
}

const CString &CStringList::GetPrev(POSITION &pos) const
{
    CNode *p = Node(pos);
    pos = (POSITION)p->pPrev;
    return p->data;
}

CString &CStringList::GetAt(POSITION pos)
{
    return Node(pos)->data;
}

const CString &CStringList::GetAt(POSITION pos) const
{
    return Node(pos)->data;
}

void CStringList::SetAt(POSITION pos, const CString &str)
{
    Node(pos)->data = str;
}

void CStringList::RemoveAt(POSITION pos)
{
    // For the only node both conditions below are false, so head and tail both become null.
    CNode *p = Node(pos);
    (p->pPrev != nullptr ? p->pPrev->pNext : m_pHead) = p->pNext;
    (p->pNext != nullptr ? p->pNext->pPrev : m_pTail) = p->pPrev;
    delete p;
    --m_nCount;
}

POSITION CStringList::InsertBefore(POSITION pos, const CString &str)
{
    if (pos == nullptr)
        return AddHead(str);
    CNode *pAt = Node(pos);
    CNode *pNode = new CNode{{}, pAt, pAt->pPrev, str};
    (pAt->pPrev != nullptr ? pAt->pPrev->pNext : m_pHead) = pNode;
    pAt->pPrev = pNode;
    ++m_nCount;
    return (POSITION)pNode;
}

POSITION CStringList::InsertAfter(POSITION pos, const CString &str)
{
    if (pos == nullptr)
        return AddTail(str);
    CNode *pAt = Node(pos);
    CNode *pNode = new CNode{{}, pAt->pNext, pAt, str};
    (pAt->pNext != nullptr ? pAt->pNext->pPrev : m_pTail) = pNode;
    pAt->pNext = pNode;
    ++m_nCount;
    return (POSITION)pNode;
}

POSITION CStringList::Find(LPCTSTR psz, POSITION startAfter) const
{
    CNode *p = startAfter != nullptr ? Node(startAfter)->pNext : m_pHead;
    for (; p != nullptr; p = p->pNext)
        if (p->data == psz)
            return (POSITION)p;
    return nullptr;
}

POSITION CStringList::FindIndex(INT_PTR nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    // Walks from the head, so the cost grows with the index: index 2 follows pNext twice.
    CNode *p = m_pHead;
    while (nIndex-- > 0)
        p = p->pNext;
    return (POSITION)p;
}
