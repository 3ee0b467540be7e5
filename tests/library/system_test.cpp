/*
 * Exercises folder creation, disk space, deletion by age, privileges and physical memory against
 * the real system, checking both the returned values and what is left behind. The file tests build
 * their trees inside the folder held by the TestFolderTest base and inspect them with plain system
 * calls, independently of the library. Files get their age by rewriting time stamps, which has to
 * come after the last change to a folder's contents. The privilege tests touch process-wide state,
 * so one drops its capability in a forked child and the other installs a shutdown hook and removes
 * it at the end.
 */
#include "library/system.h"

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace
{

// Uses lstat, so a symbolic link counts as existing by itself, even when its target is gone. The
// link tests depend on this to see whether the link was removed.
bool Exists(const std::string &strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0;
}

// Follows links, unlike Exists. The mode is read only after stat succeeded, because st is
// uninitialised otherwise.
bool IsDir(const std::string &strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ASSERT_GE needs a function returning void. On failure it leaves this helper, not the calling
// test, which runs on with the failure recorded.
void Touch(const std::string &strPath)
{
    int fd = open(strPath.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << strPath;
    close(fd);
}

// Sets both access and modification time to nDays before now. lutimes changes a link itself
// instead of its target, so a link can be old while its target keeps its own times. For a folder,
// call this after filling it: creating an entry renews the folder's modification time.
void SetAgeDays(const std::string &strPath, int nDays)
{
    struct timeval atv[2];
    gettimeofday(&atv[0], NULL);
    // The cast comes before the product, so the multiplication is done in time_t. 31 days become
    // 2678400 seconds.
    atv[0].tv_sec -= (time_t)nDays * 86400;
    atv[1] = atv[0];
    ASSERT_EQ(lutimes(strPath.c_str(), atv), 0) << strPath;
}

// Runs fnChild in a forked process and returns its exit status, so that a
// dropped capability never reaches the other tests.
template <typename F> int RunInChild(F fnChild)
{
    pid_t pid = fork();
    // _exit ends the child without running exit handlers or flushing stdio buffers inherited from
    // the parent, which would print pending test output twice. Only the low 8 bits of the result
    // reach the parent, so fnChild should return small non-negative codes.
    if (pid == 0)
        _exit(fnChild());
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    // A child killed by a signal has no exit code and yields -1, which no exit status can equal.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// Version 3 of the interface spreads the capability sets over two 32-bit words. Capability n is
// bit n % 32 of word n / 32: CAP_SYS_BOOT, number 22, is bit 22 of word 0. Process id 0 means the
// caller, and a failed read is reported as not effective.
bool IsCapabilityEffective(int nCap)
{
    __user_cap_header_struct tHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct atData[2];
    return syscall(SYS_capget, &tHeader, atData) == 0 && (atData[nCap / 32].effective & (1u << (nCap % 32))) != 0;
}

// Reads the current sets first, because capset replaces all of them at once and the other
// capabilities must go back unchanged. Clearing a bit that is already clear also succeeds, so this
// works without root.
bool DropCapability(int nCap)
{
    __user_cap_header_struct tHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct atData[2];
    if (syscall(SYS_capget, &tHeader, atData) != 0)
        return false;
    atData[nCap / 32].effective &= ~(1u << (nCap % 32));
    // With the permitted bit gone the process cannot make the capability effective again, so code
    // that tries to raise it is bound to fail.
    atData[nCap / 32].permitted &= ~(1u << (nCap % 32));
    atData[nCap / 32].inheritable &= ~(1u << (nCap % 32));
    return syscall(SYS_capset, &tHeader, atData) == 0;
}

} // namespace

class SystemTest : public TestFolderTest
{
protected:
    // The path has no trailing slash: Path puts one in, and the tests append their own where they
    // expect it.
    std::string FolderPath() const
    {
        return (const char *)m_folder.GetPath();
    }
    std::string Path(const std::string &strName)
    {
        return FolderPath() + "/" + strName;
    }
};

// Mode 0 is expected to give the test folder and mode 1 the current directory, both with a
// trailing slash. Another mode is refused and leaves the buffer alone, whereas a folder that is
// too long empties it.
TEST_F(SystemTest, GetAppDirectoryModes)
{
    char szPath[MAX_PATH];
    ASSERT_TRUE(GetAppDirectory(szPath, 0));
    EXPECT_EQ(std::string(szPath), FolderPath() + "/");

    char szCwd[MAX_PATH];
    ASSERT_NE(getcwd(szCwd, sizeof(szCwd)), nullptr);
    ASSERT_TRUE(GetAppDirectory(szPath, 1));
    EXPECT_EQ(std::string(szPath), std::string(szCwd) + "/");

    strcpy(szPath, "untouched");
    EXPECT_FALSE(GetAppDirectory(szPath, 2));
    EXPECT_STREQ(szPath, "untouched");

    // GetCurrentDir gives the same directory as mode 1 but without the trailing slash.
    CString strDir;
    EXPECT_FALSE(GetCurrentDir(NULL));
    ASSERT_TRUE(GetCurrentDir(&strDir));
    EXPECT_STREQ(strDir, szCwd);
}

// A folder of 256 bytes or more does not fit the split buffer: the result is
// an empty text, never a folder cut short (files would land elsewhere).
TEST_F(SystemTest, GetAppDirectoryRefusesAFolderBeyondTheBuffer)
{
    // 266 bytes: the module name itself is too long; 256 and 258: the name
    // fits its buffer but the folder does not fit its own.
    for (size_t nFolder : {266, 256, 258})
    {
        // The two slashes count towards the length: for 256 there are 254 letters between them,
        // and the file name "P" makes the whole module name 257 bytes.
        std::string strFolder = "/" + std::string(nFolder - 2, 'd') + "/";
        SetModuleFileNameOverrideForTest((strFolder + "P").c_str());
        // The old content tells an emptied buffer from one that was merely left alone.
        char szPath[MAX_PATH] = "stale";
        EXPECT_FALSE(GetAppDirectory(szPath, 0)) << nFolder;
        EXPECT_STREQ(szPath, "") << nFolder;
    }
}

TEST_F(SystemTest, CreateDirectoriesMakesEveryMissingLevel)
{
    // ソ is 83 5C: its second byte is the Windows separator.
    static const struct
    {
        // This name goes to the library in its own text encoding. The second one goes straight to
        // stat, as the UTF-8 name expected on disk.
        const char *pszRelative;
        const char *pszUtf8Check;
    } s_aCases[] = {
        {"Data/Log/Sys/", "Data/Log/Sys"},
        {"Data/Log/Two", "Data/Log/Two"},
        {"ソフト/表示", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8\xE7\xA4\xBA"},
        {"a//b", "a/b"},
    };
    // The rows share one folder, so "Data/Log/Two" starts with two levels already there. A
    // trailing slash is optional and a doubled one adds no level.
    for (const auto &c : s_aCases)
    {
        EXPECT_TRUE(CreateDirectories(Path(c.pszRelative).c_str())) << c.pszRelative;
        EXPECT_TRUE(IsDir(Path(c.pszUtf8Check))) << c.pszRelative;
        EXPECT_TRUE(CreateDirectories(Path(c.pszRelative).c_str())) << c.pszRelative; // all present
    }
}

TEST_F(SystemTest, CreateDirectoriesBelowAFileFails)
{
    Touch(Path("file"));
    EXPECT_FALSE(CreateDirectories(Path("file/sub/deeper").c_str()));
    EXPECT_FALSE(Exists(Path("file/sub")));

    // Grows by five bytes a turn until the path is at least MAX_PATH long. Its first new level
    // could be created without trouble, so the check for "long" shows that the length is refused
    // before anything is made.
    std::string strLong = FolderPath();
    while (strLong.size() < MAX_PATH)
        strLong += "/long";
    EXPECT_FALSE(CreateDirectories(strLong.c_str()));
    EXPECT_FALSE(Exists(Path("long")));
    EXPECT_FALSE(CreateDirectories(NULL));
}

// TRUE asks about exactly the given path, which must exist. FALSE also accepts a path that is
// still missing.
TEST_F(SystemTest, GetDiskSpaceOfAPathAndOfItsDrive)
{
    DISK_SPACE tSpace = {1, 2, 3};
    ASSERT_TRUE(GetDiskSpace(FolderPath().c_str(), &tSpace, TRUE));
    EXPECT_GT(tSpace.nTotal, 0u);
    EXPECT_GE(tSpace.nTotal, tSpace.nFree);
    // The two differ where a file system reserves blocks for root, so equality cannot be expected.
    EXPECT_GE(tSpace.nFree, tSpace.nAvailable);

    // The "drive" of a path that does not exist yet is the file system that
    // would hold it.
    DISK_SPACE tDrive = {0, 0, 0};
    ASSERT_TRUE(GetDiskSpace(Path("Logs/System").c_str(), &tDrive, FALSE));
    EXPECT_EQ(tDrive.nTotal, tSpace.nTotal);

    // A missing path clears all three fields, while a null path further down leaves the structure
    // as it was. The start values 1, 2, 3 make the two cases distinguishable.
    tSpace = {1, 2, 3};
    EXPECT_FALSE(GetDiskSpace(Path("Logs/System").c_str(), &tSpace, TRUE));
    EXPECT_EQ(tSpace.nTotal, 0u);
    EXPECT_EQ(tSpace.nFree, 0u);
    EXPECT_EQ(tSpace.nAvailable, 0u);

    tSpace = {1, 2, 3};
    EXPECT_FALSE(GetDiskSpace(NULL, &tSpace, TRUE));
    EXPECT_EQ(tSpace.nTotal, 1u);
    EXPECT_FALSE(GetDiskSpace(FolderPath().c_str(), NULL, FALSE));
}

// The ages lie one day to either side of the 30-day limit. A folder is judged by its own age: an
// old one goes with its new content, a young one stays with its old content.
TEST_F(SystemTest, DeleteOldFilesByAge)
{
    ASSERT_EQ(mkdir(Path("logs").c_str(), 0755), 0);
    Touch(Path("logs/old.log"));
    SetAgeDays(Path("logs/old.log"), 31);
    Touch(Path("logs/young.log"));
    SetAgeDays(Path("logs/young.log"), 29);
    Touch(Path("logs/readonly.log"));
    chmod(Path("logs/readonly.log").c_str(), 0444);
    SetAgeDays(Path("logs/readonly.log"), 40);
    ASSERT_EQ(mkdir(Path("logs/oldsub").c_str(), 0755), 0);
    Touch(Path("logs/oldsub/new.log"));
    // Has to follow the Touch inside the folder, which would otherwise make it new again and keep
    // it from the purge.
    SetAgeDays(Path("logs/oldsub"), 31);
    ASSERT_EQ(mkdir(Path("logs/youngsub").c_str(), 0755), 0);
    Touch(Path("logs/youngsub/old.log"));
    SetAgeDays(Path("logs/youngsub/old.log"), 100);
    SetAgeDays(Path("logs/youngsub"), 29);

    // A limit of zero or less is refused; taken literally it would cover every file.
    EXPECT_FALSE(DeleteOldFiles(Path("logs").c_str(), 0));
    EXPECT_FALSE(DeleteOldFiles(Path("logs").c_str(), -1));
    EXPECT_TRUE(Exists(Path("logs/old.log")));

    EXPECT_TRUE(DeleteOldFiles((Path("logs") + "//").c_str(), 30));
    EXPECT_FALSE(Exists(Path("logs/old.log")));
    EXPECT_FALSE(Exists(Path("logs/readonly.log")));
    EXPECT_FALSE(Exists(Path("logs/oldsub")));
    EXPECT_TRUE(Exists(Path("logs/young.log")));
    EXPECT_TRUE(Exists(Path("logs/youngsub/old.log"))); // younger folders are not visited
    // A folder that does not exist has nothing to purge and counts as success.
    EXPECT_TRUE(DeleteOldFiles(Path("missing").c_str(), 30));
}

// The purge removes an old link as the link: the folder it points to
// belongs to someone else.
TEST_F(SystemTest, DeletionsNeverFollowALink)
{
    ASSERT_EQ(mkdir(Path("outside").c_str(), 0755), 0);
    Touch(Path("outside/keep.txt"));
    // Old enough to be purged, so it survives only if the deletion does not go through the links.
    SetAgeDays(Path("outside/keep.txt"), 100);
    ASSERT_EQ(mkdir(Path("logs").c_str(), 0755), 0);
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("logs/link").c_str()), 0);
    SetAgeDays(Path("logs/link"), 100);
    // The second link sits inside an old folder, so it is met while a whole tree is being removed
    // rather than by the age check at the top.
    ASSERT_EQ(mkdir(Path("logs/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("logs/sub/link").c_str()), 0);
    SetAgeDays(Path("logs/sub"), 100);

    EXPECT_TRUE(DeleteOldFiles(Path("logs").c_str(), 30));
    EXPECT_FALSE(Exists(Path("logs/link")));
    EXPECT_FALSE(Exists(Path("logs/sub")));
    EXPECT_TRUE(Exists(Path("outside/keep.txt")));

    ASSERT_EQ(symlink(Path("outside").c_str(), Path("dirlink").c_str()), 0);
    // The result is not checked here, only that the link is gone and its target is intact.
    DeleteDirectory(Path("dirlink").c_str());
    EXPECT_FALSE(Exists(Path("dirlink")));
    EXPECT_TRUE(Exists(Path("outside/keep.txt")));
}

// Read-only files do not stop the removal, and a trailing slash is accepted. Deleting a missing
// tree fails, unlike DeleteOldFiles on a missing folder.
TEST_F(SystemTest, DeleteDirectoryRemovesTheWholeTree)
{
    ASSERT_TRUE(CreateDirectories(Path("tree/a/b").c_str()));
    Touch(Path("tree/a/b/f"));
    Touch(Path("tree/ro"));
    chmod(Path("tree/ro").c_str(), 0444);
    chmod(Path("tree/a/b/f").c_str(), 0444);
    EXPECT_TRUE(DeleteDirectory((Path("tree") + "/").c_str()));
    EXPECT_FALSE(Exists(Path("tree")));
    EXPECT_FALSE(DeleteDirectory(Path("tree").c_str()));
}

TEST_F(SystemTest, TraceSysErrorShowsTheLastErrorText)
{
    CTraceCapture capture;
    SetLastError(ERROR_FILE_NOT_FOUND);
    TraceSysError();
    std::string strText = capture.GetText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(strText.rfind("SysErr(", 0), 0u) << strText;
    // The bare frame is 9 characters long. Anything longer proves that some message stands between
    // the brackets, without fixing its wording.
    EXPECT_GT(strText.size(), strlen("SysErr()\n")) << strText;
    EXPECT_EQ(strText.substr(strText.size() - 2), ")\n");
}

TEST(SystemPrivilegeTest, PrivilegesFollowTheProcessCapabilities)
{
    EXPECT_FALSE(SetPrivilege("SeNoSuchPrivilege", TRUE));
    // The child answers 0 when the privilege is refused as expected, 1 when it was granted, and 2
    // when the capability could not be dropped.
    int nResult = RunInChild(
        []
        {
            if (!DropCapability(CAP_IPC_LOCK))
                return 2;
            return SetPrivilege("SeLockMemoryPrivilege", TRUE) ? 1 : 0;
        });
    EXPECT_EQ(nResult, 0);
}

TEST(SystemPrivilegeTest, ShutdownGoesThroughTheHook)
{
    // Static because the hook is a lambda without captures and can reach nothing local. The hook
    // stands in for the real shutdown and must be set before ShutdownSystem is called.
    static UINT s_uFlags = 0;
    static BOOL s_bResult = TRUE;
    SetExitWindowsHook(
        [](UINT uFlags, DWORD) -> BOOL
        {
            s_uFlags = uFlags;
            return s_bResult;
        });
    EXPECT_TRUE(ShutdownSystem(5));
    EXPECT_EQ(s_uFlags, 5u);
    EXPECT_FALSE(IsCapabilityEffective(CAP_SYS_BOOT)); // left disabled
    s_bResult = FALSE;
    EXPECT_FALSE(ShutdownSystem(8));
    EXPECT_EQ(s_uFlags, 8u);
    // The hook outlives the test unless it is taken out here.
    SetExitWindowsHook(NULL);
}

TEST(SystemMemoryTest, WorkingSetSizesAreRestoredFromTheFirstCall)
{
    SIZE_T nMin = 0, nMax = 0;
    ASSERT_TRUE(GetProcessWorkingSetSize(GetCurrentProcess(), &nMin, &nMax));
    // A changed minimum that is easy to recognise: 204800 would become 106496. The later call with
    // two zeros has to bring back the sizes read at the start.
    ASSERT_TRUE(SetWorkingSetSize(nMin / 2 + 4096, nMax));
    SIZE_T nNewMin = 0, nNewMax = 0;
    ASSERT_TRUE(GetProcessWorkingSetSize(GetCurrentProcess(), &nNewMin, &nNewMax));
    EXPECT_EQ(nNewMin, nMin / 2 + 4096);
    ASSERT_TRUE(SetWorkingSetSize(0, 0));
    ASSERT_TRUE(GetProcessWorkingSetSize(GetCurrentProcess(), &nNewMin, &nNewMax));
    EXPECT_EQ(nNewMin, nMin);
    EXPECT_EQ(nNewMax, nMax);
}

TEST(SystemMemoryTest, PhysicalPagesAreMappedAndGivenBack)
{
    SYSTEM_INFO tInfo;
    GetSystemInfo(&tInfo);
    PHYSICAL_PAGES tPages = {};
    // Not a multiple of the page size, so the count has to be rounded up. With 4096-byte pages
    // this is 10000 bytes, hence 3 pages and an array of 3 entries of 8 bytes, 24 in all.
    tPages.nSize = 2 * tInfo.dwPageSize + 1808;
    ASSERT_TRUE(AllocPhysicalPages(&tPages));
    EXPECT_EQ(tPages.nPages, 3u);
    EXPECT_EQ(tPages.nArraySize, 24u);
    ASSERT_NE(tPages.pAddress, nullptr);
    ASSERT_NE(tPages.pPageArray, nullptr);
    // Writing the full size would crash if fewer bytes were mapped than asked for.
    memset(tPages.pAddress, 0x7F, tPages.nSize);

    ASSERT_TRUE(FreePhysicalPages(&tPages));
    // The requested size survives the release while the other fields are cleared, which is why a
    // second release is refused.
    EXPECT_EQ(tPages.nSize, 2 * tInfo.dwPageSize + 1808);
    EXPECT_EQ(tPages.nPages, 0u);
    EXPECT_EQ(tPages.nArraySize, 0u);
    EXPECT_EQ(tPages.pPageArray, nullptr);
    EXPECT_EQ(tPages.pAddress, nullptr);
    EXPECT_FALSE(FreePhysicalPages(&tPages));

    PHYSICAL_PAGES tEmpty = {};
    EXPECT_FALSE(AllocPhysicalPages(&tEmpty));
    EXPECT_FALSE(AllocPhysicalPages(NULL));
    EXPECT_FALSE(FreePhysicalPages(NULL));
}
