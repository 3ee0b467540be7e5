/*
 * Checks that files opened through fopen_s and _fsopen behave as on Windows: mode "t" turns LF
 * into CRLF on writing and back on reading, and failures give the matching errno values. Expected
 * disk content is compared through the test folder's own reader, apart from the streams under
 * test.
 */
#include "platform/files.h"
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <string>

class TextStreamTest : public TestFolderTest
{
protected:
    std::string ReadAll(LPCSTR pszMode, size_t nBuffer)
    {
        FILE *tp = nullptr;
        // The ASSERT macros return without a value, so a function that returns a string has to use
        // EXPECT and test the pointer itself.
        EXPECT_EQ(0, fopen_s(&tp, m_folder.Path("f.txt"), pszMode));
        if (tp == nullptr)
            return "";
        // setvbuf must come before the first read; 0 keeps the default buffer.
        if (nBuffer != 0)
            setvbuf(tp, NULL, _IOFBF, nBuffer);
        std::string str;
        // Holds four characters per fgets call, so longer lines arrive in pieces.
        char sz[5];
        while (fgets(sz, sizeof(sz), tp) != nullptr)
            str += sz;
        fclose(tp);
        return str;
    }
};

TEST_F(TextStreamTest, TextModeWritesCrLf)
{
    FILE *tp = nullptr;
    ASSERT_EQ(0, fopen_s(&tp, m_folder.Path("f.txt"), "wt"));
    fprintf(tp, "ログ\n%d\n", 7);
    fputs("a\rb", tp);
    ASSERT_EQ(0, fclose(tp));
    EXPECT_EQ("ログ\r\n7\r\na\rb", m_folder.ReadFile("f.txt"));

    // Appending translates only what is newly written; the earlier CRLF pairs stay as they are.
    tp = _fsopen(m_folder.Path("f.txt"), "at", _SH_DENYNO);
    ASSERT_NE(nullptr, tp);
    fputs("\n", tp);
    fclose(tp);
    EXPECT_EQ("ログ\r\n7\r\na\rb\r\n", m_folder.ReadFile("f.txt"));

    ASSERT_EQ(0, fopen_s(&tp, m_folder.Path("f.txt"), "wb"));
    fputs("x\n", tp);
    fclose(tp);
    EXPECT_EQ("x\n", m_folder.ReadFile("f.txt"));
}

// The CR and LF of a pair may arrive in two reads of the underlying file.
TEST_F(TextStreamTest, TextModeReadsCrLfAsLfAcrossBufferBoundaries)
{
    std::string strDisk;
    std::string strWant;
    for (int i = 0; i < 300; ++i)
    {
        // Lengths from 0 to 10 shift each line end against the buffer edge. Every seventh line has
        // an extra CR, which must survive because only the CR right before the LF is dropped.
        std::string strLine(i % 11, 'x');
        strDisk += strLine + (i % 7 == 0 ? "\r" : "") + "\r\n";
        strWant += strLine + (i % 7 == 0 ? "\r" : "") + "\n";
    }
    // A CR at the end of the file has no LF to pair with and is kept.
    strDisk += "end\r";
    strWant += "end\r";
    ASSERT_TRUE(m_folder.WriteFile("f.txt", strDisk));
    for (size_t nBuffer : {1, 2, 3, 7, 64, 0})
        EXPECT_EQ(strWant, ReadAll("rt", nBuffer)) << nBuffer;
    // Without a "t" the bytes come through unchanged, as with "rb".
    EXPECT_EQ(strDisk, ReadAll("r", 0));
    EXPECT_EQ(strDisk, ReadAll("rb", 0));
}

TEST_F(TextStreamTest, MissingFileGivesNoSuchFile)
{
    // A non-null start value shows that a failed open stores null.
    FILE *tp = reinterpret_cast<FILE *>(1);
    EXPECT_EQ(ENOENT, fopen_s(&tp, m_folder.Path("none.txt"), "rt"));
    EXPECT_EQ(nullptr, tp);
    EXPECT_EQ(nullptr, _fsopen(m_folder.Path("no/none.txt"), "wt", _SH_DENYWR));
    EXPECT_EQ(EINVAL, fopen_s(&tp, m_folder.Path("f.txt"), "q"));
}

TEST_F(TextStreamTest, FoldersAndReadOnlyFilesAreRefusedAsOnWindows)
{
    FILE *tp = nullptr;
    EXPECT_EQ(EACCES, fopen_s(&tp, m_folder.GetPath(), "rt"));
    ASSERT_TRUE(m_folder.WriteFile("ro.txt", "x"));
    ASSERT_TRUE(SetFileAttributesA(m_folder.Path("ro.txt"), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EACCES, fopen_s(&tp, m_folder.Path("ro.txt"), "at"));
    ASSERT_EQ(0, fopen_s(&tp, m_folder.Path("ro.txt"), "rt"));
    fclose(tp);
    EXPECT_EQ("x", m_folder.ReadFile("ro.txt"));
}
