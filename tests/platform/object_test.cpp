/*
 * Checks run-time class records, archive direction and the thrown memory exception through two
 * small classes: CBase, whose record can create instances, and CDerived, whose record only
 * identifies its type.
 */
#include "platform/object.h"

#include <gtest/gtest.h>

namespace
{
class CBase : public CObject
{
    DECLARE_DYNCREATE(CBase)
};
IMPLEMENT_DYNCREATE(CBase, CObject)

class CDerived : public CBase
{
    DECLARE_DYNAMIC(CDerived)
};
IMPLEMENT_DYNAMIC(CDerived, CBase)
} // namespace

TEST(CObjectTest, RunTimeClassesKnowTheirBases)
{
    CDerived derived;
    const CObject &obj = derived;
    EXPECT_STREQ("CDerived", obj.GetRuntimeClass()->m_lpszClassName);
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CBase)));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CObject)));
    CBase base;
    // IsKindOf searches from the object's own class towards its bases, so a base object never
    // matches a derived class.
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CDerived)));
    CObject *pCreated = RUNTIME_CLASS(CBase)->CreateObject();
    ASSERT_NE(nullptr, pCreated);
    EXPECT_TRUE(pCreated->IsKindOf(RUNTIME_CLASS(CBase)));
    delete pCreated;
    // The DYNAMIC macros supply no factory, unlike DYNCREATE, so this record has nothing to
    // construct and yields null.
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CDerived)->CreateObject());
}

TEST(CObjectTest, ArchiveCarriesOnlyItsDirection)
{
    CArchive arStore(CArchive::store);
    CArchive arLoad(CArchive::load);
    EXPECT_TRUE(arStore.IsStoring());
    EXPECT_TRUE(arLoad.IsLoading());
    CBase obj;
    obj.Serialize(arStore);
}

TEST(CObjectTest, MemoryExceptionIsThrownAsAPointer)
{
    try
    {
        AfxThrowMemoryException();
        FAIL() << "nothing thrown";
    }
    catch (CMemoryException *pException)
    {
        // An exception caught by pointer is released through its own Delete.
        pException->Delete();
    }
}
