/*
 * Checks the folder chooser and the helpers that work on groups of child windows. The chooser's
 * answer is set beforehand with SetHeadlessFolderChoice, where NULL stands for a cancelled dialog.
 * That setting outlives a test and CUiTest does not reset it, so each test that sets it ends by
 * putting NULL back.
 */
#include "library/system_ui.h"

#include "ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/shell.h"

#include <cstring>
#include <string>

namespace
{

TEST_F(CUiTest, SelectFolderEndsThePathWithOneSeparator)
{
    static const struct
    {
        const char *pszChosen; // UTF-8, as the chooser gives it
        const char *pszResult; // CP932
    } s_aCases[] = {
        {"/data", "/data/"}, {"/", "/"}, {u8"/データ", "/データ/"}, // chosen in UTF-8, given back in CP932
    };
    for (const auto &c : s_aCases)
    {
        SetHeadlessFolderChoice(c.pszChosen);
        char szFolder[MAX_PATH] = "";
        EXPECT_TRUE(SelectFolder(NULL, szFolder)) << c.pszChosen;
        EXPECT_STREQ(szFolder, c.pszResult);
    }
    SetHeadlessFolderChoice(NULL);
}

TEST_F(CUiTest, SelectFolderCancelledOrNullLeavesTheBufferAlone)
{
    char szFolder[MAX_PATH] = "keep";
    SetHeadlessFolderChoice(NULL);
    EXPECT_FALSE(SelectFolder(NULL, szFolder));
    EXPECT_STREQ(szFolder, "keep");
    SetHeadlessFolderChoice("/x");
    // A folder is chosen here, so the FALSE comes from the missing buffer and not from a cancel.
    EXPECT_FALSE(SelectFolder(NULL, NULL));
    SetHeadlessFolderChoice(NULL);
}

TEST_F(CUiTest, SelectFolderCutsALongPathToFitWithItsSeparator)
{
    char szFolder[MAX_PATH];
    std::string strLong = "/" + std::string(300, 'a');
    SetHeadlessFolderChoice(strLong.c_str());
    ASSERT_TRUE(SelectFolder(NULL, szFolder));
    // MAX_PATH is 260: 258 bytes of path, the separator and the terminating zero. The slash and
    // 257 letters are kept, and the separator lands at index 258.
    EXPECT_EQ(strlen(szFolder), 259u);
    EXPECT_EQ(szFolder[258], '/');
    // 257 single bytes then a double-byte character across the 258-byte cut:
    // the character goes whole, never half.
    std::string strMixed = "/" + std::string(256, 'b') + u8"デ" + std::string(10, 'c');
    SetHeadlessFolderChoice(strMixed.c_str());
    ASSERT_TRUE(SelectFolder(NULL, szFolder));
    // The slash and 256 letters fill 257 bytes. The two-byte character would need bytes 257 and
    // 258, so it is dropped and the separator takes index 257.
    EXPECT_EQ(strlen(szFolder), 258u);
    EXPECT_EQ(szFolder[256], 'b');
    EXPECT_EQ(szFolder[257], '/');
    SetHeadlessFolderChoice(NULL);
}

TEST_F(CUiTest, SetChildWindowsInRectChangesWhatLiesInsideEdgesIncluded)
{
    CLogWnd top("top");
    // The parent is created hidden, so IsWindowVisible would be FALSE for all its children. The
    // checks below therefore read each child's own WS_VISIBLE bit.
    ASSERT_TRUE(top.CreateTop(CRect(0, 0, 300, 300)));
    CStatic group, inside, edge, across, outside;
    ASSERT_TRUE(group.Create("g", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 100), &top, 1));
    ASSERT_TRUE(inside.Create("i", WS_CHILD | WS_VISIBLE, CRect(20, 20, 30, 30), &top, 2));
    ASSERT_TRUE(edge.Create("e", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 100), &top, 3));
    ASSERT_TRUE(across.Create("a", WS_CHILD | WS_VISIBLE, CRect(90, 90, 120, 120), &top, 4));
    ASSERT_TRUE(outside.Create("o", WS_CHILD | WS_VISIBLE, CRect(150, 150, 160, 160), &top, 5));

    // The group itself is changed too, as is a sibling with exactly its rectangle. The one from 90
    // to 120 crosses the group's edge at 100 and is left alone.
    EXPECT_TRUE(SetChildWindowsInRect(&group, 0, 0, NULL));
    EXPECT_FALSE(group.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(inside.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(edge.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(across.GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(outside.GetStyle() & WS_VISIBLE);

    EXPECT_TRUE(SetChildWindowsInRect(&group, 1, 0, &top));
    EXPECT_FALSE(inside.IsWindowEnabled());
    EXPECT_TRUE(across.IsWindowEnabled());
    EXPECT_TRUE(SetChildWindowsInRect(&group, 2, 1, NULL));
    EXPECT_TRUE(inside.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(SetChildWindowsInRect(NULL, 0, 0, NULL));
}

TEST_F(CUiTest, GetChildRectIsInTheParentsClientPixels)
{
    CLogWnd top("top");
    ASSERT_TRUE(top.CreateTop(CRect(40, 50, 340, 350)));
    CStatic child;
    ASSERT_TRUE(child.Create("c", WS_CHILD, CRect(5, 6, 25, 36), &top, 1));
    CRect rc;
    EXPECT_TRUE(GetChildRect(&child, &rc));
    // On the screen the child starts at 40 + 3 + 5 = 48 and 50 + 26 + 6 = 82, so getting 5 and 6
    // back shows the conversion to client pixels.
    EXPECT_EQ(rc, CRect(5, 6, 25, 36));
    // A top-level window has no parent to measure against.
    EXPECT_FALSE(GetChildRect(&top, &rc));
    EXPECT_FALSE(GetChildRect(&child, NULL));
    EXPECT_FALSE(GetChildRect(NULL, &rc));
}

} // namespace
