// The pass every collector runs, shown on the setting 2 collector (one
// folder, ASCII digit in its tag) and on the shared search functions.
#include "engine/collectsetting2.h"
#include "engine/collectsetting3.h"
#include "engine/collectsetting4.h"
#include "tests/engine/collect_fixture.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using CSetting2 = TPassCollector<CCollectSETTING2>;

const char *const STAMP = "202612210930"; // the fixture's clock

std::string Text(const CString &str)
{
    return std::string((LPCSTR)str);
}

} // namespace

TEST(CollectFileNameTest, NeedsLowerCaseCsvEndingAndTheKeyword)
{
    static const struct
    {
        const char *pszName;
        const char *pszKeyword;
        BOOL bTaken;
    } s_aCases[] = {
        {"Score_01.csv", "Score", TRUE},
        {"Score_01.CSV", "Score", FALSE}, // the ending is case-sensitive
        {"Score_01.Csv", "Score", FALSE},
        {"score_01.csv", "Score", FALSE}, // so is the keyword
        {"Score.csv.bak", "Score", FALSE},
        {"Scorecsv", "Score", TRUE}, // the last three bytes only, no dot needed
        {"a.csv", "", TRUE},         // an empty keyword is in every name
        {"csv", "", TRUE},
        {"sv", "", FALSE},
        {"x設定.csv", "設定", TRUE},
        {"ソ.csv", "\\", FALSE}, // 0x83 0x5C: the second byte is no backslash
        {"ア.csv", "A", FALSE},  // 0x83 0x41: nor an 'A'
    };
    for (const auto &c : s_aCases)
    {
        EXPECT_EQ(CollectIsDataFileName(c.pszName, c.pszKeyword), c.bTaken) << c.pszName << " / " << c.pszKeyword;
    }
}

class CCollectPassTest : public CCollectTest
{
protected:
    void SetUp() override
    {
        CCollectTest::SetUp();
        m_pParam = Block(COLLECT_SETTING2);
        ASSERT_TRUE(m_queue.Create(sizeof(SETTING_DATA), 5, 0));
    }

    // The WorkId of each record queued, oldest first; empties the queue.
    std::vector<std::string> PopWorkIds()
    {
        std::vector<std::string> vecId;
        SETTING_DATA tData;
        while (m_queue.Peek(NULL) > 0)
        {
            m_queue.Pop(&tData, INFINITE);
            vecId.push_back(tData.WorkId);
        }
        return vecId;
    }

    std::string Detected(LPCSTR pszFile)
    {
        return "[設定2データ]データファイル検知： File = " + Text(Path(pszFile));
    }
    std::string Archived(const CString &strTarget)
    {
        return "[設定2データ]データファイル解析完了： MoveFile = " + Text(strTarget);
    }
    CString Target(LPCSTR pszStamp, LPCSTR pszName)
    {
        CString str;
        str.Format("%s/%s/%s", (LPCSTR)Path("out"), pszStamp, pszName);
        return str;
    }

    COLLECT_PARAM *m_pParam = NULL;
    CRingQueue m_queue;
};

TEST_F(CCollectPassTest, SearchIsDepthFirstInListingOrderAndPausesOnAMatch)
{
    WriteText("in/bScore.csv", "b\n");
    MakeFolder("in/aDir/x/y");
    WriteText("in/aDir/x/y/zScore.csv", "z\n");
    WriteText("in/aDir/x/y/Score.CSV", "upper\n");
    WriteText("in/Score.txt", "t\n");

    CString strFound = "keep";
    ASSERT_TRUE(CollectFindDataFile(Path("in"), "Score", strFound));
    // A sub-folder listed before a file of the folder is searched first,
    // however deep the match lies.
    EXPECT_EQ(Text(strFound), Text(Path("in/aDir/x/y/zScore.csv")));
    EXPECT_EQ(m_pClock->GetElapsed(), 100u);

    DeleteFileA(strFound);
    ASSERT_TRUE(CollectFindDataFile(Path("in"), "Score", strFound));
    EXPECT_EQ(Text(strFound), Text(Path("in/bScore.csv")));

    DeleteFileA(strFound);
    strFound = "keep";
    EXPECT_FALSE(CollectFindDataFile(Path("in"), "Score", strFound));
    EXPECT_EQ(Text(strFound), "keep");
    EXPECT_FALSE(CollectFindDataFile(Path("missing"), "Score", strFound));
    EXPECT_FALSE(CollectFindDataFile("", "", strFound));
    EXPECT_EQ(Text(strFound), "keep");
    EXPECT_EQ(m_pClock->GetElapsed(), 200u);
}

// Folder paths about the limit of a configured path and beyond it: each is
// searched, from above and as the folder itself.
TEST_F(CCollectPassTest, SearchReachesFoldersOfAnyPathLength)
{
    static const int s_anLength[] = {MAX_PATH - 3, MAX_PATH - 2, MAX_PATH - 1, MAX_PATH, 600};
    for (int nLength : s_anLength)
    {
        // Names of at most 100 bytes, each after its '/', the last one at
        // least one byte long.
        CString strDeep = Path("in");
        int nLeft = nLength - strDeep.GetLength();
        ASSERT_GE(nLeft, 2);
        while (nLeft > 0)
        {
            int nPart = nLeft <= 101 ? nLeft - 1 : (nLeft == 102 ? 99 : 100);
            strDeep += "/" + CString('d', nPart);
            nLeft -= nPart + 1;
        }
        ASSERT_EQ(strDeep.GetLength(), nLength);
        std::error_code ec;
        std::filesystem::create_directories(CTestFolder::Disk(strDeep), ec);
        ASSERT_FALSE(ec) << nLength;
        WriteText(strDeep.Mid(m_folder.GetPath().GetLength() + 1) + "/x.csv", "X\n");

        CString strFound;
        ASSERT_TRUE(CollectFindDataFile(Path("in"), "", strFound)) << nLength;
        EXPECT_EQ(Text(strFound), Text(strDeep + "/x.csv")) << nLength;
        strFound.Empty();
        ASSERT_TRUE(CollectFindDataFile(strDeep, "", strFound)) << nLength;
        EXPECT_EQ(Text(strFound), Text(strDeep + "/x.csv")) << nLength;
        std::filesystem::remove_all(CTestFolder::Disk(Path("in")), ec);
        MakeFolder("in");
    }
}

// A folder named like a data file must not be moved away as one; a link
// inside the tree could loop the search or reach any file on the machine;
// a pipe or device is no data file.
TEST_F(CCollectPassTest, SearchTakesOnlyFilesAndFollowsNoLinkInsideTheTree)
{
    MakeFolder("in/aScore.csv");
    MakeFolder("elsewhere");
    WriteText("elsewhere/Score.csv", "secret\n");
    ASSERT_EQ(symlink(Path("elsewhere"), Path("in/bLink")), 0);
    ASSERT_EQ(symlink(Path("elsewhere/Score.csv"), Path("in/cScore.csv")), 0);
    // A pipe would block the collector's read for ever.
    ASSERT_EQ(mkfifo(Path("in/cScorePipe.csv"), 0600), 0);
    WriteText("in/dScore.csv", "d\n");

    CString strFound;
    ASSERT_TRUE(CollectFindDataFile(Path("in"), "Score", strFound));
    EXPECT_EQ(Text(strFound), Text(Path("in/dScore.csv")));
    DeleteFileA(strFound);
    EXPECT_FALSE(CollectFindDataFile(Path("in"), "Score", strFound));

    // The configured folder itself may be a link.
    ASSERT_EQ(symlink(Path("elsewhere"), Path("inlink")), 0);
    ASSERT_TRUE(CollectFindDataFile(Path("inlink"), "Score", strFound));
    EXPECT_EQ(Text(strFound), Text(Path("inlink/Score.csv")));
}

TEST_F(CCollectPassTest, PassTakesOneFileParsesQueuesAndArchivesIt)
{
    WriteText("in/a.csv", "head\nA,1\n");
    WriteText("in/b.csv", "B,2\n");
    CSetting2 collector;
    ASSERT_EQ(collector.Bind(&m_queue), 1);
    EXPECT_EQ(TakeLog(LOG_SETTING2), Texts{"[設定2データ]データ収集開始：Path = " + Text(Path("in"))});
    EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{LAMP_SETTING2, 1}}));

    EXPECT_EQ(collector.RunPass(), 0);
    EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{Detected("in/a.csv"), Archived(Target(STAMP, "a.csv"))}));
    EXPECT_TRUE(Exists("out/202612210930/a.csv"));
    EXPECT_FALSE(Exists("in/a.csv"));
    EXPECT_TRUE(Exists("in/b.csv"));
    EXPECT_EQ(PopWorkIds(), std::vector<std::string>{"A"});

    collector.RunPass();
    EXPECT_EQ(PopWorkIds(), std::vector<std::string>{"B"});
    EXPECT_TRUE(Exists("out/202612210930/b.csv"));
    EXPECT_EQ(collector.FileCount(), 2);
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
    EXPECT_TRUE(TakeLamps().empty());
}

TEST_F(CCollectPassTest, FileWithoutLinesIsArchivedWithoutRecordOrDetectionLine)
{
    WriteText("in/empty.csv", "");
    CSetting2 collector;
    collector.Bind(&m_queue);
    TakeLog(LOG_SETTING2);

    collector.RunPass();
    EXPECT_EQ(TakeLog(LOG_SETTING2), Texts{Archived(Target(STAMP, "empty.csv"))});
    EXPECT_TRUE(Exists("out/202612210930/empty.csv"));
    EXPECT_TRUE(PopWorkIds().empty());
}

// The names repeated under MovePath are those next to the file, outermost
// first; more levels than the path has take the names there are.
TEST_F(CCollectPassTest, ArchivePathRepeatsTheLastUpFolderCopyNames)
{
    MakeFolder("in/A/B");
    CSetting2 collector;
    collector.Bind(&m_queue);
    static const struct
    {
        int nUp;
        const char *pszMiddle; // between MovePath and the stamp folder; NULL: the file's whole folder path
    } s_aCases[] = {{0, ""}, {1, "/B"}, {2, "/A/B"}, {999, NULL}};
    for (const auto &c : s_aCases)
    {
        m_pParam->UpFolderCopy = c.nUp;
        WriteText("in/A/B/x.csv", "X\n");
        collector.RunPass();
        CString strExpected = Path("out");
        strExpected += c.pszMiddle != NULL ? CString(c.pszMiddle) : Path("in/A/B");
        strExpected += "/202612210930/x.csv";
        EXPECT_NE(GetFileAttributesA(strExpected), INVALID_FILE_ATTRIBUTES) << c.nUp << ": " << Text(strExpected);
        EXPECT_FALSE(Exists("in/A/B/x.csv")) << c.nUp;
    }
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}

TEST_F(CCollectPassTest, StampFolderOpensAnewEveryFilesInFolderFiles)
{
    static const struct
    {
        DWORD dwFilesInFolder;
        const char *apszStamp[3]; // of files 1 to 3, taken at 09:30, 09:31, 09:32
    } s_aCases[] = {
        {2, {"202612210930", "202612210930", "202612210932"}},
        {1, {"202612210930", "202612210931", "202612210932"}},
        {0, {"202612210930", "202612210931", "202612210932"}},
        // The first file opens a folder also where FilesInFolder + 1 does
        // not fit the count.
        {(DWORD)INT_MAX, {"202612210930", "202612210930", "202612210930"}},
        {0xFFFFFFFFu, {"202612210930", "202612210931", "202612210932"}},
    };
    int nCase = 0;
    for (const auto &c : s_aCases)
    {
        m_pParam->FilesInFolder = c.dwFilesInFolder;
        CString strOut;
        strOut.Format("out%d", nCase++);
        MakeFolder(strOut);
        strcpy(m_pParam->MovePath, Path(strOut));
        CSetting2 collector;
        collector.Bind(&m_queue);
        for (int i = 0; i < 3; i++)
        {
            m_pClock->SetLocalTime(2026, 12, 21, 9, 30 + i, 0);
            CString strName;
            strName.Format("f%d.csv", i);
            WriteText(CString("in/") + strName, "F\n");
            collector.RunPass();
            CString strTarget;
            strTarget.Format("%s/%s/%s", (LPCSTR)strOut, c.apszStamp[i], (LPCSTR)strName);
            EXPECT_TRUE(Exists(strTarget)) << c.dwFilesInFolder << ": " << Text(strTarget);
        }
        PopWorkIds();
    }
}

TEST_F(CCollectPassTest, RenameModeAppendsAnUnderscoreInPlace)
{
    m_pParam->FileMove = FALSE;
    WriteText("in/a.csv", "A\n");
    WriteText("in/a.csv_", "older\n");
    CSetting2 collector;
    collector.Bind(&m_queue);
    TakeLog(LOG_SETTING2);

    collector.RunPass();
    EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{Detected("in/a.csv"), Archived(Path("in/a.csv_"))}));
    EXPECT_FALSE(Exists("in/a.csv"));
    EXPECT_EQ(PopWorkIds(), std::vector<std::string>{"A"});
    EXPECT_EQ(collector.FileCount(), 2002);

    // Its name no longer ends in "csv": it is never taken again.
    collector.RunPass();
    EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
    EXPECT_TRUE(PopWorkIds().empty());
    FILE *tpFile = NULL;
    ASSERT_EQ(fopen_s(&tpFile, Path("in/a.csv_"), "rb"), 0);
    char sz[8] = {};
    fread(sz, 1, sizeof(sz) - 1, tpFile);
    fclose(tpFile);
    EXPECT_STREQ(sz, "A\n"); // the older file was replaced
}

// In rename mode no stamp folder resets the count: where FilesInFolder + 1
// does not fit it, it must stay at the top instead of turning negative.
TEST_F(CCollectPassTest, FileCountSaturatesInRenameMode)
{
    m_pParam->FileMove = FALSE;
    static const DWORD s_adwFilesInFolder[] = {(DWORD)INT_MAX - 1, (DWORD)INT_MAX, 0xFFFFFFFFu};
    for (DWORD dwFilesInFolder : s_adwFilesInFolder)
    {
        m_pParam->FilesInFolder = dwFilesInFolder;
        CSetting2 collector;
        collector.Bind(&m_queue);
        EXPECT_EQ(collector.FileCount(), INT_MAX) << dwFilesInFolder;
        for (int i = 0; i < 2; i++)
        {
            WriteText("in/a.csv", "A\n");
            collector.RunPass();
            EXPECT_EQ(collector.FileCount(), INT_MAX) << dwFilesInFolder << " after file " << i + 1;
        }
        EXPECT_EQ(PopWorkIds(), (std::vector<std::string>{"A", "A"})) << dwFilesInFolder;
    }
}

TEST_F(CCollectPassTest, LampFollowsTheFolderWithoutLogLines)
{
    CSetting2 collector;
    collector.Bind(&m_queue);
    EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{LAMP_SETTING2, 1}}));
    TakeLog(LOG_SETTING2);

    collector.RunPass();
    EXPECT_TRUE(TakeLamps().empty());
    ASSERT_TRUE(RemoveDirectoryA(Path("in")));
    collector.RunPass();
    EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{LAMP_SETTING2, 0}}));
    collector.RunPass();
    EXPECT_TRUE(TakeLamps().empty());
    MakeFolder("in");
    collector.RunPass();
    EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{LAMP_SETTING2, 1}}));
    EXPECT_EQ(collector.PathOK(), 1);
    EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}

TEST_F(CCollectPassTest, InitReportsMissingFoldersAndRefusesANullQueue)
{
    static const struct
    {
        const char *pszIn; // NULL: an empty setting
    } s_aCases[] = {{"missing"}, {NULL}};
    for (const auto &c : s_aCases)
    {
        Block(COLLECT_SETTING2, c.pszIn);
        CSetting2 collector;
        EXPECT_EQ(collector.Bind(&m_queue), 1);
        std::string strPath = c.pszIn == NULL ? "" : Text(Path(c.pszIn));
        EXPECT_EQ(TakeLog(LOG_ERROR), Texts{"[設定2データ]データ入力パス異常：Path = " + strPath});
        EXPECT_EQ(TakeLamps(), (std::vector<std::pair<int, int>>{{LAMP_SETTING2, 0}}));
        EXPECT_EQ(TakeLog(LOG_SETTING2), Texts{"[設定2データ]データ収集開始：Path = " + strPath});
    }

    Block(COLLECT_SETTING2);
    CSetting2 collector;
    EXPECT_EQ(collector.Bind(NULL), 0);
    EXPECT_EQ(TakeLog(LOG_ERROR), Texts{"[設定2データ]データ格納キュー異常"});
    EXPECT_TRUE(TakeLamps().empty());
    EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
}

// A parse that runs out of memory must not end the program, nor leave the
// file to be met again at the next start: it is handled as a file that
// cannot be read, with one error line that says where it went.
TEST_F(CCollectPassTest, ParseOutOfMemoryArchivesTheFileWithoutRecord)
{
    WriteText("in/a.csv", "A\n");
    WriteText("in/b.csv", "B\n");
    CSetting2 collector;
    collector.Bind(&m_queue);
    TakeLog(LOG_SETTING2);

    collector.SetBeforeParse([] { throw std::bad_alloc(); });
    collector.RunPass();
    EXPECT_FALSE(Exists("in/a.csv"));
    EXPECT_TRUE(Exists("out/202612210930/a.csv"));
    EXPECT_TRUE(PopWorkIds().empty());
    EXPECT_EQ(TakeLog(LOG_SETTING2), Texts{Archived(Target(STAMP, "a.csv"))});
    EXPECT_EQ(TakeLog(LOG_ERROR), Texts{"[設定2データ]データファイル読込失敗（メモリ不足）：File = " +
                                        Text(Path("in/a.csv")) + ", MoveFile = " + Text(Target(STAMP, "a.csv"))});
    EXPECT_EQ(collector.FileCount(), 1);

    // The next file is read as usual.
    collector.SetBeforeParse(NULL);
    collector.RunPass();
    EXPECT_EQ(PopWorkIds(), std::vector<std::string>{"B"});
    EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{Detected("in/b.csv"), Archived(Target(STAMP, "b.csv"))}));
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}

// A record pushed into a full queue would be lost: the files wait instead.
TEST_F(CCollectPassTest, FullQueueLeavesFilesInPlaceUntilRoomReturns)
{
    CRingQueue queue;
    ASSERT_TRUE(queue.Create(sizeof(SETTING_DATA), 1, 0));
    WriteText("in/a.csv", "A\n");
    WriteText("in/b.csv", "B\n");
    CSetting2 collector;
    collector.Bind(&queue);
    TakeLog(LOG_SETTING2);

    collector.RunPass();
    EXPECT_FALSE(Exists("in/a.csv"));
    TakeLog(LOG_SETTING2);
    for (int i = 0; i < 3; i++)
    {
        collector.RunPass();
    }
    EXPECT_TRUE(Exists("in/b.csv"));
    EXPECT_EQ(TakeLog(LOG_ERROR), Texts{"[設定2データ]データ格納キュー満杯のため収集を保留します"});
    EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());

    SETTING_DATA tData;
    ASSERT_GT(queue.Pop(&tData, INFINITE), 0);
    EXPECT_STREQ(tData.WorkId, "A");
    collector.RunPass();
    EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{"[設定2データ]データ格納キューに空きができたため収集を再開します",
                                            Detected("in/b.csv"), Archived(Target(STAMP, "b.csv"))}));
    ASSERT_GT(queue.Pop(&tData, INFINITE), 0);
    EXPECT_STREQ(tData.WorkId, "B");
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}

// A file that stays in the input folder is found again on every pass: were
// its record queued before the move, each pass would queue it once more.
TEST_F(CCollectPassTest, UnmovableFileQueuesNothingAndLogsOnce)
{
    static const struct
    {
        BOOL bFileMove;
        const char *pszBlocker; // a folder standing where the target file goes
    } s_aCases[] = {{TRUE, "out/202612210930/a.csv"}, {FALSE, "in/a.csv_"}};
    for (const auto &c : s_aCases)
    {
        m_pParam->FileMove = c.bFileMove;
        MakeFolder(c.pszBlocker);
        WriteText("in/a.csv", "A\n");
        CSetting2 collector;
        collector.Bind(&m_queue);
        TakeLog(LOG_SETTING2);

        collector.RunPass();
        int nCount = collector.FileCount();
        // Nothing is read before the move: no detection line yet.
        EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
        EXPECT_EQ(TakeLog(LOG_ERROR), Texts{"[設定2データ]データファイル移動失敗：File = " + Text(Path("in/a.csv")) +
                                            ", MoveFile = " + Text(Path(c.pszBlocker))});
        collector.RunPass();
        EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
        EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
        EXPECT_TRUE(PopWorkIds().empty());
        EXPECT_TRUE(Exists("in/a.csv"));
        EXPECT_EQ(collector.FileCount(), nCount);

        // A file that went and came back is a new file: it is reported again.
        DeleteFileA(Path("in/a.csv"));
        collector.RunPass();
        WriteText("in/a.csv", "A\n");
        collector.RunPass();
        EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
        EXPECT_EQ(TakeLog(LOG_ERROR).size(), 1u);

        ASSERT_TRUE(RemoveDirectoryA(Path(c.pszBlocker)));
        collector.RunPass();
        EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{Detected("in/a.csv"), Archived(Path(c.pszBlocker))}));
        EXPECT_EQ(PopWorkIds(), std::vector<std::string>{"A"});
        EXPECT_EQ(collector.FileCount(), nCount + 1);
        if (!c.bFileMove)
        {
            DeleteFileA(Path("in/a.csv_"));
        }
    }
}

// A half-written file never becomes a record: it is taken once its writer
// has closed it.
TEST_F(CCollectPassTest, FileOpenForWritingWaitsUntilClosed)
{
    FILE *tpWriter = NULL;
    ASSERT_EQ(fopen_s(&tpWriter, Path("in/a.csv"), "wb"), 0);
    fputs("A,par", tpWriter);
    fflush(tpWriter);
    CSetting2 collector;
    collector.Bind(&m_queue);
    TakeLog(LOG_SETTING2);

    collector.RunPass();
    if (!Exists("in/a.csv"))
    {
        fclose(tpWriter);
        GTEST_SKIP() << "this process may not take file leases: a file open for writing is moved";
    }
    EXPECT_TRUE(PopWorkIds().empty());
    EXPECT_TRUE(TakeLog(LOG_SETTING2).empty());
    EXPECT_EQ(TakeLog(LOG_ERROR).size(), 1u);
    fputs("t\n", tpWriter);
    fclose(tpWriter);

    collector.RunPass();
    SETTING_DATA tData;
    ASSERT_GT(m_queue.Pop(&tData, INFINITE), 0);
    EXPECT_STREQ(tData.WorkId, "A");
    EXPECT_EQ(m_queue.Peek(NULL), 0);
    EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{Detected("in/a.csv"), Archived(Target(STAMP, "a.csv"))}));
}

namespace
{

// Equipment that finishes its file the moment it sees the collector has
// read it: it watches the file, and once a read of it has closed it appends
// the rest and closes. Reads close synchronously, so by the time the
// collector takes its next step the event is there to see: React() is
// called from the collector's last step before the move, and after a pass.
class CReactingWriter
{
public:
    ~CReactingWriter()
    {
        Finish();
        if (m_fd >= 0)
        {
            close(m_fd);
        }
    }
    BOOL Open(const CString &strPath)
    {
        if (fopen_s(&m_tpFile, strPath, "wb") != 0)
        {
            return FALSE;
        }
        fputs("PARTIAL\n", m_tpFile);
        fflush(m_tpFile);
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        return m_fd >= 0 && inotify_add_watch(m_fd, CTestFolder::Disk(strPath).c_str(), IN_CLOSE_NOWRITE) >= 0;
    }
    void React()
    {
        alignas(struct inotify_event) char ab[4096];
        BOOL bRead = FALSE;
        while (m_fd >= 0 && read(m_fd, ab, sizeof(ab)) > 0)
        {
            bRead = TRUE;
        }
        if (bRead)
        {
            Finish();
        }
    }
    void Finish()
    {
        if (m_tpFile != NULL)
        {
            fputs("COMPLETE\n", m_tpFile);
            fclose(m_tpFile);
            m_tpFile = NULL;
        }
    }

private:
    FILE *m_tpFile = NULL;
    int m_fd = -1;
};

class CReactedSetting2 : public CSetting2
{
public:
    int IsFolderFull() override
    {
        m_pWriter->React();
        return CSetting2::IsFolderFull();
    }
    CReactingWriter *m_pWriter = NULL;
};

} // namespace

// A record must come from the bytes that were archived. Read before the
// move, a file finished between the read and the move gives the record of
// its unfinished text while its finished text is archived.
TEST_F(CCollectPassTest, RecordComesFromTheBytesThatWereMoved)
{
    {
        FILE *tpProbe = NULL;
        ASSERT_EQ(fopen_s(&tpProbe, Path("probe"), "wb"), 0);
        BOOL bMoved = MoveFileExA(Path("probe"), Path("probe_"), COLLECT_MOVE_FLAGS);
        fclose(tpProbe);
        if (bMoved)
        {
            GTEST_SKIP() << "this process may not take file leases: a file open for writing is moved";
        }
    }
    CReactedSetting2 collector;
    collector.Bind(&m_queue);
    TakeLog(LOG_SETTING2);
    const int ROUNDS = 40;
    int nPartial = 0;
    for (int nRound = 0; nRound < ROUNDS; nRound++)
    {
        CReactingWriter writer;
        ASSERT_TRUE(writer.Open(Path("in/a.csv")));
        collector.m_pWriter = &writer;
        collector.RunPass();
        writer.React();
        writer.Finish();
        collector.RunPass();
        collector.m_pWriter = NULL;

        std::vector<std::string> vecId = PopWorkIds();
        if (vecId != std::vector<std::string>{"COMPLETE"})
        {
            nPartial++;
        }
        EXPECT_EQ(vecId, std::vector<std::string>{"COMPLETE"}) << "round " << nRound;
        EXPECT_EQ(m_folder.ReadFile("out/202612210930/a.csv"), "PARTIAL\nCOMPLETE\n") << "round " << nRound;
        EXPECT_FALSE(Exists("in/a.csv")) << "round " << nRound;
        // The detection line names the file where it was found, just before
        // the line that says where it went.
        EXPECT_EQ(TakeLog(LOG_SETTING2), (Texts{Detected("in/a.csv"), Archived(Target(STAMP, "a.csv"))}))
            << "round " << nRound;
    }
    EXPECT_EQ(nPartial, 0) << nPartial << " of " << ROUNDS << " rounds gave the partial record";
}

namespace
{

using CSetting3 = TPassCollector<CCollectSETTING3>;
using CSetting4 = TPassCollector<CCollectSETTING4>;

// The other collector of the shared-archive test, whose pass runs on a
// thread of its own while this collector's pass stands between its move and
// its read. A parse hook is a plain function, so the hooks find it here.
struct OTHER_PASS
{
    CSetting4 *pCollector = NULL;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cvMoved;
    bool bMoved = false;
};
OTHER_PASS *g_pOther = NULL;

// The other collector reaches its parse only after its own move.
void OtherMoved()
{
    std::lock_guard<std::mutex> lock(g_pOther->mutex);
    g_pOther->bMoved = true;
    g_pOther->cvMoved.notify_all();
}

// Starts the other pass once and gives its move the time to land before
// this collector reads. Where the two are kept apart the move cannot land,
// and the wait ends at its bound.
void RunOtherPassBeforeParse()
{
    if (g_pOther->thread.joinable())
    {
        return;
    }
    g_pOther->thread = std::thread([] { g_pOther->pCollector->RunPass(); });
    std::unique_lock<std::mutex> lock(g_pOther->mutex);
    g_pOther->cvMoved.wait_for(lock, std::chrono::milliseconds(500), [] { return g_pOther->bMoved; });
}

} // namespace

// Two collectors archive files of one name into one folder, as the default
// archive folder has it. The other's archived copy may replace this one's,
// but each record must come from its own collector's file.
TEST_F(CCollectPassTest, CollectorsSharingAnArchiveFolderEachQueueTheirOwnFile)
{
    Block(COLLECT_SETTING3, "in3", "out");
    Block(COLLECT_SETTING4, "in4", "out");
    MakeFolder("in3");
    MakeFolder("in4");
    WriteText("in3/Score.csv", "THREE\n");
    WriteText("in4/Score.csv", "FOUR\n");
    CRingQueue queue3;
    CRingQueue queue4;
    ASSERT_TRUE(queue3.Create(sizeof(SETTING_DATA), 5, 0));
    ASSERT_TRUE(queue4.Create(sizeof(SETTING_DATA), 5, 0));
    CSetting3 collector3;
    CSetting4 collector4;
    collector3.Bind(&queue3);
    collector4.Bind(&queue4);
    TakeLog(LOG_SETTING3);
    TakeLog(LOG_SETTING4);

    OTHER_PASS other;
    other.pCollector = &collector4;
    g_pOther = &other;
    collector4.SetBeforeParse(OtherMoved);
    collector3.SetBeforeParse(RunOtherPassBeforeParse);
    collector3.RunPass();
    ASSERT_TRUE(other.thread.joinable());
    other.thread.join();
    g_pOther = NULL;

    SETTING_DATA tData;
    ASSERT_GT(queue3.Pop(&tData, INFINITE), 0);
    EXPECT_STREQ(tData.WorkId, "THREE");
    ASSERT_GT(queue4.Pop(&tData, INFINITE), 0);
    EXPECT_STREQ(tData.WorkId, "FOUR");
    EXPECT_EQ(queue3.Peek(NULL), 0);
    EXPECT_EQ(queue4.Peek(NULL), 0);
    // The later move replaced the earlier copy.
    EXPECT_EQ(m_folder.ReadFile("out/202612210930/Score.csv"), "FOUR\n");
    EXPECT_EQ(TakeLog(LOG_SETTING3), (Texts{"[設定3データ]データファイル検知： File = " + Text(Path("in3/Score.csv")),
                                            "[設定3データ]データファイル解析完了： MoveFile = " +
                                                Text(Target(STAMP, "Score.csv"))}));
    EXPECT_EQ(TakeLog(LOG_SETTING4), (Texts{"[設定4データ]データファイル検知： File = " + Text(Path("in4/Score.csv")),
                                            "[設定4データ]データファイル解析完了： MoveFile = " +
                                                Text(Target(STAMP, "Score.csv"))}));
    EXPECT_TRUE(TakeLog(LOG_ERROR).empty());
}
