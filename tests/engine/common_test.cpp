/*
 * Checks the helpers the engine shares: paths built from the executable's folder, the search for a
 * base folder, and the calls that notify the active view and document. The path tests steer the
 * result by overriding the module file name, and the folder found is kept in a cache with a lock
 * and a filled flag. The two thread tests use a cache of their own, so they start unfilled
 * whatever ran before. View, document and posted messages are global state, which the message
 * tests clear before and after use.
 */
#include "engine/common.h"

#include "platform/files.h"
#include "platform/interlocked.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace
{

// Copies by length, so a zero byte inside the text would show as a difference instead of cutting
// the comparison short.
std::string Str(const CString &str)
{
    return std::string((LPCSTR)str, (size_t)str.GetLength());
}

} // namespace

class CommonTest : public TestFolderTest
{
};

TEST_F(CommonTest, AppFilePathIsTheFolderFollowedByTheName)
{
    std::string strFolder = Str(m_folder.GetPath()) + "/";
    EXPECT_EQ(Str(GetAppFilePath(NULL)), strFolder);
    EXPECT_EQ(Str(GetAppFilePath("")), strFolder);
    EXPECT_EQ(Str(GetAppFilePath("Log")), strFolder + "Log");
    EXPECT_EQ(Str(GetAppFilePath("Param/MiningData.ini")), strFolder + "Param/MiningData.ini");
    EXPECT_EQ(Str(GetAppFolder(FALSE)), strFolder);
    // TRUE adds one more separator to a folder that already ends in one, so the result ends in
    // "//".
    EXPECT_EQ(Str(GetAppFolder(TRUE)), strFolder + "/");
}

TEST_F(CommonTest, FolderCacheIsFilledOnce)
{
    // This call makes sure the cache is filled before the name changes; otherwise the call below
    // could be the one that fills it, from the new name.
    std::string strFolder = Str(GetAppFolder(FALSE));
    // The executable's folder is computed once: a later change of the
    // module name is not seen.
    SetModuleFileNameOverrideForTest(m_folder.Path("elsewhere/Plovante"));
    EXPECT_EQ(Str(GetAppFolder(FALSE)), strFolder);
    SetModuleFileNameOverrideForTest(m_folder.Path("Plovante"));
}

TEST_F(CommonTest, FolderExistsOnlyForDirectories)
{
    ASSERT_TRUE(m_folder.WriteFile("file.txt", "x"));
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("dir"), NULL));
    static const struct
    {
        const char *pszRelative;
        BOOL bExists;
    } s_aCases[] = {
        {"missing", FALSE}, {"missing/", FALSE}, {"file.txt", FALSE}, {"dir", TRUE}, {"dir/", TRUE},
    };
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(IsFolderExist(m_folder.Path(c.pszRelative)), c.bExists) << c.pszRelative;
    }
}

TEST_F(CommonTest, BaseFolderIsThePathUpToTheComponentThatBeginsWithTheName)
{
    // An application name that the test folder's own path will not hold.
    std::string strRoot = Str(m_folder.GetPath());
    // The search ignores case and takes the first match from the left, so a component of the test
    // folder's path beginning with the name would win over the ones in the table.
    CString strLower = m_folder.GetPath();
    strLower.MakeLower();
    ASSERT_EQ(Str(strLower).find("quokka"), std::string::npos) << strRoot;
    static const struct
    {
        const char *pszExe;
        const char *pszBase; // relative to the test folder; NULL: no match
    } s_aCases[] = {
        {"Tools/QuokkaSys/bin/x64/Quokka", "Tools/QuokkaSys"},
        {"Tools/quokkasys/bin/Quokka", "Tools/quokkasys"}, // case is ignored
        {"Tools/Quokka/Quokka/Quokka", "Tools/Quokka"},    // the first match counts
        {"Tools/Quok/bin/Quokka", NULL},                   // shorter than the name
        {"Tools/bin/Quokka", NULL},                        // the file name takes no part
    };
    for (const auto &c : s_aCases)
    {
        SetModuleFileNameOverrideForTest(m_folder.Path(c.pszExe));
        char szBase[MAX_PATH];
        // The filler makes a missing terminator or an untouched buffer visible, above all in the
        // rows without a match, where an empty string is expected.
        memset(szBase, 'Z', sizeof(szBase));
        GetExeBaseFolder("Quokka", szBase);
        std::string strExpected = c.pszBase != NULL ? strRoot + "/" + c.pszBase : "";
        EXPECT_EQ(std::string(szBase), strExpected) << c.pszExe;
    }
    // Starts non-empty to show that a NULL name clears the buffer rather than leaving it as it
    // was.
    char szBase[MAX_PATH] = "x";
    GetExeBaseFolder((LPCSTR)NULL, szBase);
    EXPECT_STREQ(szBase, "");
    SetModuleFileNameOverrideForTest(m_folder.Path("Plovante"));
}

TEST(CommonMessageTest, PostViewMessageReachesOnlyTheActiveView)
{
    DiscardPostedMessages();
    SetActiveView(NULL);
    PostViewMessage(WM_LAMP_STATE, LAMP_MINING, 1);
    EXPECT_TRUE(PeekPostedMessages().empty()) << "posted without a view";

    HWND hView = RegisterWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    SetActiveView(hView);
    PostViewMessage(WM_LAMP_STATE, LAMP_PRODUCTINFO, 0);
    std::vector<MSG> vecMsg = PeekPostedMessages();
    ASSERT_EQ(vecMsg.size(), 1u);
    EXPECT_EQ(vecMsg[0].hwnd, hView);
    EXPECT_EQ(vecMsg[0].message, (UINT)WM_LAMP_STATE);
    EXPECT_EQ(vecMsg[0].wParam, (WPARAM)LAMP_PRODUCTINFO);
    EXPECT_EQ(vecMsg[0].lParam, 0);
    // Removes the message just checked, so that the last check sees only what is posted once the
    // view is gone.
    DiscardPostedMessages();

    // The view gone: nothing is posted and nothing fails.
    SetActiveView(NULL);
    // The active view is cleared first, so it never refers to a handle that is no longer
    // registered.
    UnregisterWindowHandle(hView);
    PostViewMessage(WM_LAMP_STATE, LAMP_MINING, 1);
    EXPECT_TRUE(PeekPostedMessages().empty());
}

TEST(CommonMessageTest, UpdateDocViewsAsksTheActiveDocument)
{
    SetActiveDocument(NULL, NULL);
    // Having no document still counts as success.
    EXPECT_TRUE(UpdateDocViews(5));

    // Static, because the callback captures nothing and can reach these variables only if they do
    // not live on the stack.
    static void *s_pDocSeen = NULL;
    static LPARAM s_lHintSeen = 0;
    int nDocument = 0;
    SetActiveDocument(&nDocument,
                      [](void *pDocument, LPARAM lHint)
                      {
                          s_pDocSeen = pDocument;
                          s_lHintSeen = lHint;
                      });
    EXPECT_TRUE(UpdateDocViews(7));
    EXPECT_EQ(s_pDocSeen, &nDocument);
    EXPECT_EQ(s_lHintSeen, 7);
    // nDocument is a local variable, so its address must not stay registered after the test
    // returns.
    SetActiveDocument(NULL, NULL);
}

// Two first callers at once on a fresh cache: both get the same text and
// the lock is free afterwards.
TEST_F(CommonTest, ThreadsFillingTheFolderCacheAtOnceAgree)
{
    APP_FOLDER_CACHE tCache = {};
    std::string strA, strB;
    std::thread tA([&] { strA = Str(GetAppFolder(&tCache, FALSE)); });
    std::thread tB([&] { strB = Str(GetAppFolder(&tCache, FALSE)); });
    tA.join();
    tB.join();
    EXPECT_EQ(strA, Str(m_folder.GetPath()) + "/");
    EXPECT_EQ(strB, strA);
    // Exchanging 0 for 0 never changes the lock; it is an atomic read of its current value.
    EXPECT_EQ(InterlockedCompareExchange(&tCache.nLock, 0, 0), 0);
}

// A caller that finds the lock taken waits, then takes the text the holder
// filled instead of filling it again.
TEST_F(CommonTest, ThreadWaitingForTheFolderLockTakesTheFilledText)
{
    APP_FOLDER_CACHE tCache = {};
    // Taken before the thread starts, so the thread cannot get the lock first and fill the cache
    // from the module name.
    tCache.nLock = 1;
    std::string strSeen;
    std::thread t([&] { strSeen = Str(GetAppFilePath(&tCache, "Tmp")); });
    // Gives the thread time to reach the lock. Should it arrive later, it finds the cache filled
    // and the result is the same.
    Sleep(30);
    // The order matters: text, then flag, then lock. With the flag set first the waiter could read
    // a half-written folder, and with the lock freed first it could fill the cache itself.
    strcpy(tCache.szFolder, "/filled/by/holder/");
    InterlockedExchange(&tCache.nFilled, TRUE);
    InterlockedExchange(&tCache.nLock, 0);
    t.join();
    // This folder exists only in the cache, so the text cannot have been computed from the module
    // name.
    EXPECT_EQ(strSeen, "/filled/by/holder/Tmp");
    EXPECT_EQ(InterlockedCompareExchange(&tCache.nLock, 0, 0), 0);
}
