/*
 * Exercises the Windows-style file functions on real files in a temporary folder, and the path
 * functions on plain strings. Tests pass code page paths from m_folder.Path to the function under
 * test, then check the outcome through m_folder.Disk, which gives the UTF-8 name for direct POSIX
 * calls. Listings go through ListNames, so their expected vectors also fix the order. Failure
 * cases read GetLastError right after the failing call, before another call can change it.
 */
#include "platform/error.h"
#include "platform/files.h"
#include "platform/mbcs.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace
{
// Returns the names in finder order, or an empty vector if FindFile fails. FindNextFile loads an
// entry and returns whether more follow, so the name is stored after the call even when it
// returned FALSE. With entries a and b it returns TRUE for a and FALSE for b, and both are kept.
std::vector<std::string> ListNames(LPCSTR pszPattern)
{
    std::vector<std::string> vec;
    CFileFind find;
    BOOL bMore = find.FindFile(pszPattern);
    while (bMore)
    {
        bMore = find.FindNextFile();
        vec.push_back(find.GetFileName().GetString());
    }
    return vec;
}

// Uses lstat rather than stat, so a link counts as present even if its target is gone.
bool Exists(const CString &strPath)
{
    struct stat st;
    return lstat(CTestFolder::Disk(strPath).c_str(), &st) == 0;
}
} // namespace

class FilesTest : public TestFolderTest
{
};

TEST_F(FilesTest, CodePageNamesAreUtf8OnDiskAndListBackAsTheSameBytes)
{
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("表示データ"), NULL));
    // The plain literal holds code page bytes and the u8 literal UTF-8. Comparing both shows that
    // the name is converted on the way to disk and converted back when listed.
    std::string strUtf8 = m_folder.Disk(m_folder.GetPath()) + "/" + u8"表示データ";
    EXPECT_TRUE(std::filesystem::is_directory(strUtf8));
    EXPECT_EQ((std::vector<std::string>{".", "..", "表示データ"}), ListNames(m_folder.Path("*")));
}

TEST_F(FilesTest, NamesWithoutACodePageFormAreNotListed)
{
    ASSERT_TRUE(m_folder.WriteFile("a.txt", ""));
    std::string strDisk = m_folder.Disk(m_folder.GetPath()) + "/" + u8"é.txt"; // no CP932 form
    // Made directly with the UTF-8 name, because no code page path could express it.
    ASSERT_TRUE(std::filesystem::create_directory(strDisk));
    EXPECT_EQ((std::vector<std::string>{".", "..", "a.txt"}), ListNames(m_folder.Path("*")));
}

// Some names do have a CP932 form, but not their own: the converter takes
// U+301C, U+00A5, U+203E, U+2212 and U+2016 to the bytes of U+FF5E, '\\',
// '~', U+FF0D and U+2225. Such a name, listed, would be a path to another
// file or to none, and a walk that takes it would take it on every pass.
TEST_F(FilesTest, NamesWhoseCodePageFormNamesAnotherFileAreNotListed)
{
    const std::string strFolder = m_folder.Disk(m_folder.GetPath()) + "/";
    for (const char *pszUtf8 : {u8"\u301Cwave.csv", u8"\u00A5yen.csv", u8"\u203Eline.csv", u8"\u2212minus.csv",
                                u8"\u2016bar.csv", u8"\uFF5Etilde.csv", u8"\\back.csv"})
    {
        // Opened by the UTF-8 name, since five of these names have no code page path that leads
        // back to them.
        FILE *tp = fopen((strFolder + pszUtf8).c_str(), "wb");
        ASSERT_NE(nullptr, tp) << pszUtf8;
        fclose(tp);
    }
    // Only the two names that survive the round trip remain. The file starting with U+301C, for
    // example, would be listed with the bytes of U+FF5E and so point to a file that does not
    // exist.
    const std::vector<std::string> vecWant = {".", "..", "\\back.csv", "～tilde.csv"};
    EXPECT_EQ(vecWant, ListNames(m_folder.Path("*")));
    CString strName;
    EXPECT_FALSE(NameFromDisk(u8"\u301C", strName));
    EXPECT_TRUE(NameFromDisk(u8"\uFF5E", strName));
    EXPECT_STREQ("～", strName);
}

TEST_F(FilesTest, FinderOrderIsFixedAndTheLastEntryEndsTheWalk)
{
    for (const char *psz : {"b", "_x", "表", "C", "a", "B1", "Ab", "A"})
        ASSERT_TRUE(m_folder.WriteFile(psz, ""));
    // Letters compare as upper case, which puts "C" (0x43) before "_x" (0x5F); folded to lower
    // case, 0x63 would come after it. Names equal after folding fall back to byte order, so "A"
    // precedes "a".
    const std::vector<std::string> vecWant = {".", "..", "A", "a", "Ab", "b", "B1", "C", "_x", "表"};
    EXPECT_EQ(vecWant, ListNames(m_folder.Path("*")));
    // The pattern "*.*" must also take names without a dot, as none of these files has one.
    EXPECT_EQ(vecWant, ListNames(m_folder.Path("*.*")));

    CFileFind find;
    ASSERT_TRUE(find.FindFile(m_folder.Path("表")));
    EXPECT_FALSE(find.FindNextFile()); // the only entry is also the last
    EXPECT_STREQ("表", find.GetFileName());
    EXPECT_EQ(m_folder.Path("表"), find.GetFilePath());
    EXPECT_FALSE(find.IsDirectory());
    // Calling again past the last entry keeps returning FALSE.
    EXPECT_FALSE(find.FindNextFile());
}

// Only single-byte letters fold: the trail byte of "ヂ" is 'a' (0x83 0x61) and
// that of "ア" is 'A' (0x83 0x41), so folding trail bytes would list "ヂb"
// before "アc". Names of bytes below '.' still come after the dots.
TEST_F(FilesTest, FinderOrderFoldsOnlySingleByteLetters)
{
    for (const char *psz : {"ヂb", "アc", "ｱ", "表", "-a", " x", "!", "zz", "ZY", "z", "Z_", "Z"})
        ASSERT_TRUE(m_folder.WriteFile(psz, ""));
    // "ZY" precedes "zz" because Y sorts before Z once folded, and "Z_" follows both since '_'
    // (0x5F) is above 'Z' (0x5A). The single-byte "ｱ" (0xB1) comes after "表", whose lead byte is
    // 0x95.
    const std::vector<std::string> vecWant = {".",  "..", " x", "!",  "-a", "Z",  "z",
                                              "ZY", "zz", "Z_", "アc", "ヂb", "表", "ｱ"};
    EXPECT_EQ(vecWant, ListNames(m_folder.Path("*")));
}

// The order of many names built from characters at the edges of the rule
// (letters both cases, the bytes between 'Z' and 'a', trail bytes that are
// letters, single-byte katakana, prefixes of one another) is that of the
// plain definition: the dots, then _mbsicmp, then the bytes.
TEST_F(FilesTest, FinderOrderIsThatOfTheFoldingCompare)
{
    static const char *const s_apszPieces[] = {"a", "A", "z", "Z", "_", "[", "`", "~", "0", "-", ".",
                                               "ヂ", "ア", "ｱ", "ﾟ", "表", "ソ"};
    const size_t nPieces = sizeof(s_apszPieces) / sizeof(s_apszPieces[0]);
    std::set<std::string> setNames;
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    unsigned int uSeed = 12345;
    // The set drops duplicates, so the loop runs until 300 distinct names exist instead of
    // counting rounds.
    while (setNames.size() < 300)
    {
        uSeed = uSeed * 1103515245u + 12345u;
        std::string strName;
        // Builds one to four pieces per name. Each piece reads the seed from a different shift
        // (12, 16, 20, 24), and even the last leaves 8 bits, enough to reach all 17 pieces.
        for (unsigned int nPiece = 0; nPiece < 1 + (uSeed >> 8) % 4; nPiece++)
            strName += s_apszPieces[(uSeed >> (12 + 4 * nPiece)) % nPieces];
        // Pieces can add up to "." or "..", which already exist in the folder and cannot be
        // written as files.
        if (strName != "." && strName != "..")
            setNames.insert(strName);
    }
    for (const std::string &str : setNames)
        ASSERT_TRUE(m_folder.WriteFile(str.c_str(), "")) << str;
    std::vector<std::string> vecWant(setNames.begin(), setNames.end());
    vecWant.push_back(".");
    vecWant.push_back("..");
    // Puts the dots ahead of the rest explicitly, because names starting with '-' would otherwise
    // sort before them.
    auto Rank = [](const std::string &str) { return str == "." ? 0 : (str == ".." ? 1 : 2); };
    std::sort(vecWant.begin(), vecWant.end(), [&](const std::string &a, const std::string &b) {
        if (Rank(a) != Rank(b))
            return Rank(a) < Rank(b);
        int n = _mbsicmp((const unsigned char *)a.c_str(), (const unsigned char *)b.c_str());
        // Names such as "a" and "A" compare equal in _mbsicmp. The byte comparison decides between
        // them, which leaves exactly one valid order for the sort.
        return n != 0 ? n < 0 : strcmp(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(vecWant, ListNames(m_folder.Path("*")));
}

// What the finder tells of each kind of entry in a listing. A link is never a
// folder, so no walk follows one.
TEST_F(FilesTest, FinderTellsEachKindOfEntry)
{
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("dir"), NULL));
    ASSERT_TRUE(m_folder.WriteFile("file", "abc"));
    ASSERT_TRUE(m_folder.WriteFile("ro", "x"));
    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("ro"), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(0, mkfifo(m_folder.Disk(m_folder.Path("fifo")).c_str(), 0644));
    // The link targets are relative, so they resolve against the folder that holds the links.
    ASSERT_EQ(0, symlink("dir", m_folder.Disk(m_folder.Path("dlink")).c_str()));
    ASSERT_EQ(0, symlink("file", m_folder.Disk(m_folder.Path("flink")).c_str()));
    // The fields are access time, then modification time. They differ so that a mix-up of the two
    // getters would show.
    struct utimbuf tTimes = {1600000000, 1500000000};
    ASSERT_EQ(0, utime(m_folder.Disk(m_folder.Path("file")).c_str(), &tTimes));

    // The rows must stay in finder order, because the loop below steps the finder once per row and
    // compares the names. Only regular files are expected to report a length; folders, links and
    // the pipe give 0.
    static const struct
    {
        const char *pszName;
        bool bDirectory, bLink, bDevice, bReadOnly, bNormal;
        ULONGLONG ullLength;
    } s_aCases[] = {
        {"dir", true, false, false, false, false, 0},   {"dlink", false, true, false, false, false, 0},
        {"fifo", false, false, true, false, false, 0},  {"file", false, false, false, false, true, 3},
        {"flink", false, true, false, false, false, 0}, {"ro", false, false, false, true, false, 1},
    };
    CFileFind find;
    ASSERT_TRUE(find.FindFile(m_folder.Path("*")));
    // The two dot entries come first and have to be stepped over before the table starts.
    find.FindNextFile();
    EXPECT_TRUE(find.IsDots());
    EXPECT_TRUE(find.IsDirectory());
    find.FindNextFile();
    EXPECT_TRUE(find.IsDots());
    for (const auto &c : s_aCases)
    {
        find.FindNextFile();
        ASSERT_STREQ(c.pszName, find.GetFileName());
        EXPECT_FALSE(find.IsDots()) << c.pszName;
        EXPECT_EQ(c.bDirectory, find.IsDirectory() != FALSE) << c.pszName;
        EXPECT_EQ(c.bLink, find.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT) != FALSE) << c.pszName;
        EXPECT_EQ(c.bDevice, find.MatchesMask(FILE_ATTRIBUTE_DEVICE) != FALSE) << c.pszName;
        // A mask with several bits matches if at least one of them is set: the links and the pipe
        // each carry just one of the two.
        EXPECT_EQ(c.bLink || c.bDevice, find.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE) != FALSE)
            << c.pszName;
        EXPECT_EQ(c.bReadOnly, find.IsReadOnly() != FALSE) << c.pszName;
        EXPECT_EQ(c.bNormal, find.IsNormal() != FALSE) << c.pszName;
        EXPECT_EQ(c.ullLength, find.GetLength()) << c.pszName;
        CTime tWrite;
        EXPECT_TRUE(find.GetLastWriteTime(tWrite)) << c.pszName;
        EXPECT_EQ(m_folder.Path(c.pszName), find.GetFilePath());
    }
    ASSERT_TRUE(find.FindFile(m_folder.Path("file")));
    find.FindNextFile();
    CTime tWrite;
    ASSERT_TRUE(find.GetLastWriteTime(tWrite));
    EXPECT_EQ((time_t)1500000000, tWrite.GetTime());
    // The same file is now reached through a wildcard, as the second of "fifo", "file" and
    // "flink". Its times must equal those found through the exact path.
    ASSERT_TRUE(find.FindFile(m_folder.Path("f*")));
    find.FindNextFile(); // "fifo"
    find.FindNextFile();
    ASSERT_TRUE(find.GetLastWriteTime(tWrite));
    EXPECT_EQ((time_t)1500000000, tWrite.GetTime());
    CTime tAccess;
    ASSERT_TRUE(find.GetLastAccessTime(tAccess));
    EXPECT_EQ((time_t)1600000000, tAccess.GetTime());
}

// An entry removed after the listing was made is still listed, but tells no
// kind, size or time.
TEST_F(FilesTest, FinderEntryGoneBeforeItIsReached)
{
    ASSERT_TRUE(m_folder.WriteFile("a1", "x"));
    ASSERT_TRUE(m_folder.WriteFile("b1", "xyz"));
    CFileFind find;
    ASSERT_TRUE(find.FindFile(m_folder.Path("?1")));
    ASSERT_EQ(0, unlink(m_folder.Disk(m_folder.Path("b1")).c_str()));
    // TRUE although "b1" is already deleted: the finder still holds its name from FindFile.
    EXPECT_TRUE(find.FindNextFile());
    EXPECT_EQ(1u, find.GetLength());
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_STREQ("b1", find.GetFileName());
    EXPECT_FALSE(find.IsNormal());
    EXPECT_EQ(0u, find.GetLength());
    CTime tWrite;
    EXPECT_FALSE(find.GetLastWriteTime(tWrite));
}

TEST_F(FilesTest, PatternsMatchAsOnWindows)
{
    for (const char *psz : {"x.CSV", "y.csv", "z.csvx", "noext", "表.txt", "ab.txt"})
        ASSERT_TRUE(m_folder.WriteFile(psz, ""));
    // Matching ignores case and covers the whole name, so "*.csv" takes "x.CSV" but not "z.csvx".
    // A '?' stands for one character, not one byte: it takes the two-byte "表" and leaves "ab.txt".
    // A '*' may run across the dot, as "*t" shows.
    static const struct
    {
        const char *pszPattern;
        std::vector<std::string> vecWant;
    } s_aCases[] = {
        {"*.csv", {"x.CSV", "y.csv"}},
        {"?.txt", {"表.txt"}},
        {"*t", {"ab.txt", "noext", "表.txt"}},
        {"Y*", {"y.csv"}},
        {"q*", {}},
    };
    for (const auto &c : s_aCases)
        EXPECT_EQ(c.vecWant, ListNames(m_folder.Path(c.pszPattern))) << c.pszPattern;
    EXPECT_EQ(8u, ListNames(m_folder.Path("*.*")).size()); // "noext" too, and the dots
}

TEST_F(FilesTest, FinderOnOneExactPath)
{
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("sub"), NULL));
    CFileFind find;
    ASSERT_TRUE(find.FindFile(m_folder.Path("sub")));
    find.FindNextFile();
    EXPECT_TRUE(find.IsDirectory());
    EXPECT_FALSE(find.IsDots());
    EXPECT_FALSE(find.FindFile(m_folder.Path("missing")));
    // A path ending in a slash names no entry, even though the folder exists.
    EXPECT_FALSE(find.FindFile(m_folder.Path("sub/")));
    EXPECT_FALSE(find.FindFile(m_folder.Path("missing/*")));
    // A missing parent folder is reported as a path error, not as a missing file.
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST_F(FilesTest, MoveNeverReplacesWithoutTheFlag)
{
    ASSERT_TRUE(m_folder.WriteFile("from", "new"));
    ASSERT_TRUE(m_folder.WriteFile("to", "old"));
    // Permission to copy does not imply permission to replace.
    EXPECT_FALSE(MoveFileExA(m_folder.Path("from"), m_folder.Path("to"), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_FALSE(CFile::Rename(m_folder.Path("from"), m_folder.Path("to")));
    EXPECT_EQ("old", m_folder.ReadFile("to"));

    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("to"), FILE_ATTRIBUTE_READONLY));
    // The replace flag does not override a read-only target. The attribute has to be cleared
    // first, as done below.
    EXPECT_FALSE(MoveFileExA(m_folder.Path("from"), m_folder.Path("to"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("to"), FILE_ATTRIBUTE_NORMAL));

    EXPECT_TRUE(MoveFileExA(m_folder.Path("from"), m_folder.Path("to"),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ("new", m_folder.ReadFile("to"));
    EXPECT_FALSE(Exists(m_folder.Path("from")));

    // The source was moved away above, so this fails on the missing source. The next call has a
    // source but no target folder, which gives the other error code.
    EXPECT_FALSE(MoveFileExA(m_folder.Path("from"), m_folder.Path("x"), 0));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_FALSE(MoveFileExA(m_folder.Path("to"), m_folder.Path("no/x"), 0));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_TRUE(CFile::Rename(m_folder.Path("to"), m_folder.Path("表")));
    EXPECT_EQ("new", m_folder.ReadFile("表"));
}

// A collector must leave a file alone while its producer still writes it.
TEST_F(FilesTest, FileOpenForWritingElsewhereIsNotMovedUntilClosed)
{
    // Any open that permits writing blocks the move, while a reader does not.
    static const struct
    {
        int nFlags;
        bool bMovedWhileOpen;
    } s_aCases[] = {{O_WRONLY | O_APPEND, false}, {O_RDWR, false}, {O_RDONLY, true}};
    for (const auto &c : s_aCases)
    {
        ASSERT_TRUE(m_folder.WriteFile("data.csv", "1,2\n"));
        // The child reports through fdReady that its open is done, then waits on fdDone. This
        // keeps the file open for the whole move attempt without relying on sleeps.
        int fdReady[2];
        int fdDone[2];
        ASSERT_EQ(0, pipe(fdReady));
        ASSERT_EQ(0, pipe(fdDone));
        std::string strDisk = m_folder.Disk(m_folder.Path("data.csv"));
        // The file is held by a separate process, so the move has to notice a descriptor that is
        // not its own.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            int fd = open(strDisk.c_str(), c.nFlags);
            char ch = fd >= 0 ? 'y' : 'n';
            (void)!write(fdReady[1], &ch, 1);
            (void)!read(fdDone[0], &ch, 1);
            // _exit ends the child without running exit handlers or flushing stdio buffers copied
            // from the test process.
            _exit(0);
        }
        char ch = 0;
        // Blocks until the child has tried its open; moving earlier would race with it.
        ASSERT_EQ(1, read(fdReady[0], &ch, 1));
        ASSERT_EQ('y', ch);
        // Replacement is allowed because an earlier round leaves its own moved.csv behind.
        BOOL bMoved = MoveFileExA(m_folder.Path("data.csv"), m_folder.Path("moved.csv"), MOVEFILE_REPLACE_EXISTING);
        EXPECT_EQ(c.bMovedWhileOpen, bMoved != FALSE) << c.nFlags;
        if (!bMoved)
        {
            EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
            EXPECT_TRUE(Exists(m_folder.Path("data.csv")));
        }
        ASSERT_EQ(1, write(fdDone[1], "x", 1));
        int nStatus = 0;
        // Once the child is reaped its descriptor is closed, so the retry below can no longer meet
        // an open writer.
        waitpid(pid, &nStatus, 0);
        for (int fd : {fdReady[0], fdReady[1], fdDone[0], fdDone[1]})
            close(fd);
        if (!bMoved)
        {
            EXPECT_TRUE(MoveFileExA(m_folder.Path("data.csv"), m_folder.Path("moved.csv"), MOVEFILE_REPLACE_EXISTING));
        }
        EXPECT_EQ("1,2\n", m_folder.ReadFile("moved.csv"));
    }
}

TEST_F(FilesTest, MoveAcrossFileSystemsCopiesOnlyWhenAllowed)
{
    struct stat stHere;
    struct stat stShm;
    // Two paths with the same device number share a file system, where a plain rename would work
    // and the copy branch would not run.
    if (stat(m_folder.Disk(m_folder.GetPath()).c_str(), &stHere) != 0 || stat("/dev/shm", &stShm) != 0 ||
        stHere.st_dev == stShm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    CString strOther;
    // The process id keeps test runs going on at the same time from using the same file.
    strOther.Format("/dev/shm/plovante-move-%d", (int)getpid());
    ASSERT_TRUE(m_folder.WriteFile("f", "payload"));
    // Without the copy flag the move must fail and leave the source in place, since a rename
    // cannot cross devices.
    EXPECT_FALSE(MoveFileExA(m_folder.Path("f"), strOther, 0));
    EXPECT_EQ(ERROR_NOT_SAME_DEVICE, GetLastError());
    EXPECT_TRUE(Exists(m_folder.Path("f")));
    EXPECT_TRUE(MoveFileExA(m_folder.Path("f"), strOther, MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(Exists(m_folder.Path("f")));
    // Moving back tests the other direction and also clears the file out of /dev/shm.
    EXPECT_TRUE(MoveFileExA(strOther, m_folder.Path("back"), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ("payload", m_folder.ReadFile("back"));
    EXPECT_FALSE(Exists(strOther));
}

TEST_F(FilesTest, FoldersDeletesAndAttributes)
{
    EXPECT_TRUE(CreateDirectoryA(m_folder.Path("d"), NULL));
    EXPECT_FALSE(CreateDirectoryA(m_folder.Path("d"), NULL));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_FALSE(CreateDirectoryA(m_folder.Path("x/y"), NULL));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    // The comparison is exact, so no other attribute bit may be set along with the folder bit.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(m_folder.Path("d")));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.Path("none")));

    ASSERT_TRUE(m_folder.WriteFile("d/f", "x"));
    // The folder still holds "f", so it must be refused; the removal at the end succeeds after "f"
    // is gone.
    EXPECT_FALSE(RemoveDirectoryA(m_folder.Path("d")));
    EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
    EXPECT_FALSE(RemoveDirectoryA(m_folder.Path("d/f")));
    EXPECT_EQ(ERROR_DIRECTORY, GetLastError());

    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("d/f"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA(m_folder.Path("d/f")));
    // On POSIX the right to unlink normally comes from the folder, not from the file's own mode,
    // so this refusal has to come from the function itself.
    EXPECT_FALSE(DeleteFileA(m_folder.Path("d/f")));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("d/f"), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA(m_folder.Path("d/f")));
    EXPECT_TRUE(DeleteFileA(m_folder.Path("d/f")));
    EXPECT_FALSE(DeleteFileA(m_folder.Path("d/f")));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // DeleteFileA refuses a folder even when it is empty, which is why RemoveDirectoryA can still
    // remove it next.
    EXPECT_FALSE(DeleteFileA(m_folder.Path("d")));
    EXPECT_TRUE(RemoveDirectoryA(m_folder.Path("d")));
}

TEST_F(FilesTest, DeletingALinkLeavesItsTarget)
{
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("keep"), NULL));
    ASSERT_TRUE(m_folder.WriteFile("keep/f", "x"));
    ASSERT_EQ(0, symlink(m_folder.Disk(m_folder.Path("keep")).c_str(), m_folder.Disk(m_folder.Path("link")).c_str()));
    CFileFind find;
    ASSERT_TRUE(find.FindFile(m_folder.Path("link")));
    find.FindNextFile();
    EXPECT_FALSE(find.IsDirectory()); // a walk never descends through a link
    EXPECT_TRUE(DeleteFileA(m_folder.Path("link")));
    EXPECT_EQ("x", m_folder.ReadFile("keep/f"));

    // Clearing read-only on a link leaves a read-only target as it is.
    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("keep/f"), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(0,
              symlink(m_folder.Disk(m_folder.Path("keep/f")).c_str(), m_folder.Disk(m_folder.Path("flink")).c_str()));
    EXPECT_TRUE(SetFileAttributesA(m_folder.Path("flink"), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA(m_folder.Path("keep/f")));
    // The read-only state of the target does not stop the link itself from being deleted.
    EXPECT_TRUE(DeleteFileA(m_folder.Path("flink")));
    EXPECT_TRUE(PathFileExistsA(m_folder.Path("keep/f")));
}

TEST_F(FilesTest, FreeSpaceIsThatOfTheNearestExistingFolder)
{
    ULARGE_INTEGER uFree, uTotal, uTotalFree, uFree2, uTotal2, uTotalFree2;
    ASSERT_TRUE(GetDiskFreeSpaceExA(m_folder.GetPath(), &uFree, &uTotal, &uTotalFree));
    // None of the last three folders exists, so the answer must come from the test folder above
    // them. Total size is compared because free space may change between the two calls.
    ASSERT_TRUE(GetDiskFreeSpaceExA(m_folder.Path("no/such/folder/"), &uFree2, &uTotal2, &uTotalFree2));
    EXPECT_GT(uTotal.QuadPart, 0u);
    EXPECT_EQ(uTotal.QuadPart, uTotal2.QuadPart);
    EXPECT_GE(uTotalFree.QuadPart, uFree.QuadPart);
    // A null path is accepted, and so are null pointers for the values the caller does not want.
    EXPECT_TRUE(GetDiskFreeSpaceExA(NULL, NULL, &uTotal2, NULL));
}

TEST_F(FilesTest, ModuleFileNameFollowsTheTestOverride)
{
    char sz[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, sz, sizeof(sz));
    EXPECT_EQ(m_folder.Path("Plovante"), sz);
    EXPECT_EQ((DWORD)strlen(sz), n);
    char szSmall[5];
    // When the name does not fit, the result is the buffer size, 5, and the buffer holds four
    // characters plus the terminating NUL.
    EXPECT_EQ(5u, GetModuleFileNameA(NULL, szSmall, sizeof(szSmall)));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(4u, strlen(szSmall));
    // Only a null name yields a handle here; the program's own name does not.
    EXPECT_EQ(nullptr, GetModuleHandleA("Plovante"));
    EXPECT_NE(nullptr, GetModuleHandleA(NULL));
}

TEST_F(FilesTest, CurrentDirectory)
{
    char szOld[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(szOld), szOld), 0u);
    ASSERT_TRUE(CreateDirectoryA(m_folder.Path("表"), NULL));
    ASSERT_TRUE(SetCurrentDirectoryA(m_folder.Path("表")));
    char sz[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof(sz), sz);
    EXPECT_EQ(m_folder.Path("表"), sz);
    // With too small a buffer the result is the size needed including the NUL, one more than the
    // length n returned on success.
    EXPECT_EQ(n + 1, GetCurrentDirectoryA(3, sz));
    char szFull[MAX_PATH];
    // A relative path is resolved against the current folder. "a" does not exist there, so "a/.."
    // is removed as text, without looking at the disk.
    ASSERT_NE(nullptr, _fullpath(szFull, "a/../b", sizeof(szFull)));
    EXPECT_EQ(m_folder.Path("表/b"), szFull);
    // The current folder belongs to the whole process, so it is restored for the tests that
    // follow.
    ASSERT_TRUE(SetCurrentDirectoryA(szOld));
}

TEST(PathTest, SplitPath)
{
    // The extension starts at the last dot of the file name, so "x.tar.gz" gives ".gz" and the dot
    // in "/a.b/c" is ignored. The trail byte of "表" is 0x5C, the backslash, and must not be taken
    // for a separator.
    static const struct
    {
        const char *pszPath;
        const char *pszDir;
        const char *pszName;
        const char *pszExt;
    } s_aCases[] = {
        {"/log/System/SystemLog_2023.log", "/log/System/", "SystemLog_2023", ".log"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"x.tar.gz", "", "x.tar", ".gz"},
        {"/dir/", "/dir/", "", ""},
        {"/表/表.csv", "/表/", "表", ".csv"},
    };
    for (const auto &c : s_aCases)
    {
        // Starts as "?" to prove that the drive part is actually written as empty.
        char szDrive[_MAX_DRIVE] = "?";
        char szDir[_MAX_DIR], szName[_MAX_FNAME], szExt[_MAX_EXT];
        _splitpath(c.pszPath, szDrive, szDir, szName, szExt);
        EXPECT_STREQ("", szDrive);
        EXPECT_STREQ(c.pszDir, szDir) << c.pszPath;
        EXPECT_STREQ(c.pszName, szName) << c.pszPath;
        EXPECT_STREQ(c.pszExt, szExt) << c.pszPath;
    }
    // A folder part beyond its buffer empties every part, never cuts one.
    std::string strLong = "/" + std::string(300, 'd') + "/f.txt";
    // The buffers start non-empty, so a call that left them alone would fail the checks. "f" and
    // ".txt" would fit, yet they are emptied too.
    char szDir[_MAX_DIR] = "x", szName[_MAX_FNAME] = "x", szExt[_MAX_EXT] = "x";
    _splitpath(strLong.c_str(), NULL, szDir, szName, szExt);
    EXPECT_STREQ("", szDir);
    EXPECT_STREQ("", szName);
    EXPECT_STREQ("", szExt);
}

TEST(PathTest, FullPathAndRemoveFileSpec)
{
    static const struct
    {
        const char *pszIn;
        const char *pszWant;
    } s_aFull[] = {{"/a/./b/../c", "/a/c"}, {"/a//b/", "/a/b/"}, {"/..", "/"}, {"/a/b/..", "/a"}};
    for (const auto &c : s_aFull)
    {
        char sz[MAX_PATH];
        ASSERT_NE(nullptr, _fullpath(sz, c.pszIn, sizeof(sz))) << c.pszIn;
        EXPECT_STREQ(c.pszWant, sz) << c.pszIn;
    }
    char szSmall[4];
    // "/abcd" needs six bytes with its NUL, so a buffer of four yields null instead of a cut path.
    EXPECT_EQ(nullptr, _fullpath(szSmall, "/abcd", sizeof(szSmall)));
    // With a null buffer the function allocates the result, which the caller must free.
    char *pAlloc = _fullpath(NULL, "/x/y", 0);
    ASSERT_NE(nullptr, pAlloc);
    EXPECT_STREQ("/x/y", pAlloc);
    free(pAlloc);

    static const struct
    {
        const char *pszIn;
        const char *pszWant;
        BOOL bRemoved;
    } s_aSpec[] = {{"/a/b.txt", "/a", TRUE}, {"/a/", "/a", TRUE}, {"/a", "/", TRUE},
                   {"/", "/", FALSE},        {"a", "", TRUE},     {"/表/表", "/表", TRUE}};
    for (const auto &c : s_aSpec)
    {
        char sz[MAX_PATH];
        // Copied first because the function shortens the string in place and literals must not be
        // written to.
        strcpy(sz, c.pszIn);
        EXPECT_EQ(c.bRemoved, PathRemoveFileSpecA(sz)) << c.pszIn;
        EXPECT_STREQ(c.pszWant, sz) << c.pszIn;
    }
}

TEST_F(FilesTest, ShellPathTests)
{
    ASSERT_TRUE(m_folder.WriteFile("f", ""));
    EXPECT_TRUE(PathFileExistsA(m_folder.Path("f")));
    EXPECT_FALSE(PathIsDirectoryA(m_folder.Path("f")));
    // Success is the folder attribute value, not TRUE, so callers should test for non-zero.
    EXPECT_EQ((BOOL)FILE_ATTRIBUTE_DIRECTORY, PathIsDirectoryA(m_folder.GetPath()));
    EXPECT_FALSE(PathFileExistsA(m_folder.Path("g")));
}

TEST(FormatMessageTest, SystemTextOfTheLastError)
{
    char *psz = nullptr;
    // With the allocate flag the buffer argument is really the address of a pointer that receives
    // the text, hence the cast. The caller releases that text with LocalFree.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_FILE_NOT_FOUND,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&psz, 0, NULL);
    ASSERT_NE(nullptr, psz);
    EXPECT_EQ(std::string(strerror(ENOENT)) + "\r\n", psz);
    EXPECT_EQ(strlen(psz), n);
    LocalFree(psz);
    char sz[4];
    // A message that does not fit gives 0 instead of a shortened text.
    EXPECT_EQ(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_FILE_NOT_FOUND, 0, sz, sizeof(sz), NULL));
}
