/*
 * Runs the document's engine start with one stage made to fail at a time, and once complete, then
 * checks what is left running. The start goes from parameters to queues, then the database writer,
 * then the collectors, and InitEngine's result tells which stage failed. The tests compare that
 * result with the log texts, with the number of running collector threads and with whether the
 * queues hold storage. StopCollection follows each InitEngine call, because the threads belong to
 * shared instances that outlive the document and would still be running in the next test.
 */
#include "app_fixture.h"

#include "engine/collectmining.h"
#include "engine/collectproductinfo.h"
#include "engine/collectsetting1.h"
#include "engine/collectsetting2.h"
#include "engine/collectsetting3.h"
#include "engine/collectsetting4.h"
#include "engine/datatodb.h"

#include <algorithm>
#include <filesystem>

namespace
{

// The document with its start stages and queues within a test's reach.
class CTestDoc : public CPlovanteDoc
{
public:
    using CPlovanteDoc::InitEngine;
    using CPlovanteDoc::m_pCollectQueue;
    using CPlovanteDoc::m_queMining;
    using CPlovanteDoc::m_queProductInfo;
    using CPlovanteDoc::m_queSetting1;
    using CPlovanteDoc::m_queSetting2;
    using CPlovanteDoc::m_queSetting3;
    using CPlovanteDoc::m_queSetting4;

    // The pointers lead into this document's own members, so the list must not be used after the
    // document is gone.
    std::vector<CRingQueue *> Queues()
    {
        return {&m_queMining, &m_queSetting1, &m_queSetting2, &m_queSetting3, &m_queSetting4, &m_queProductInfo};
    }
};

std::vector<CThread *> Collectors()
{
    return {CCollectMining::GetInstance(),   CCollectSETTING1::GetInstance(), CCollectSETTING2::GetInstance(),
            CCollectSETTING3::GetInstance(), CCollectSETTING4::GetInstance(), CCollectProductInfo::GetInstance()};
}

// The count is a snapshot. It is exact here because the tests take it only after InitEngine or
// StopCollection has returned.
int CountRunning(const std::vector<CThread *> &vecThreads)
{
    int n = 0;
    for (CThread *pThread : vecThreads)
        n += pThread->IsRunning() ? 1 : 0;
    return n;
}

// A queue holds storage when it takes an element.
bool HasStorage(CRingQueue *pQueue)
{
    char ch = 'x';
    // The probe is not read-only: a queue with storage keeps the pushed element. It is therefore
    // used only where the writer and the collectors are not running and could not pick the stray
    // byte up.
    return pQueue->Push(&ch, 1) != FALSE;
}

int Count(const std::vector<std::string> &vec, const std::string &str)
{
    // Whole texts are compared, so a line with anything added before or after the expected words
    // is not counted.
    return (int)std::count(vec.begin(), vec.end(), str);
}

class CPlovanteDocTest : public CAppTest
{
protected:
    void SetUp() override
    {
        CAppTest::SetUp();
        LoadLogs();
    }
};

} // namespace

TEST_F(CPlovanteDocTest, ParameterFailureSetsOnlyItsFlagAndCreatesNoQueue)
{
    // A folder where Plovante.ini must be: the file cannot be read.
    std::filesystem::remove(CTestFolder::Disk(m_folder.Path("Plovante.ini")));
    // A folder of the same name makes reading fail even though the path exists, which a missing
    // file would not show.
    std::filesystem::create_directory(CTestFolder::Disk(m_folder.Path("Plovante.ini")));
    CTestDoc doc;

    EXPECT_EQ(doc.InitEngine(), INIT_FAIL_PARAMETER);
    EXPECT_FALSE(doc.IsInitOK());
    std::vector<std::string> vecErrors = TakeLogTexts(LOG_ERROR);
    // One line for the failed stage and none for the database stage show that the start ended here
    // instead of trying the later stages.
    EXPECT_EQ(Count(vecErrors, "初期化パラメータ設定異常"), 1);
    EXPECT_EQ(Count(vecErrors, "データ格納初期化失敗"), 0);
    // Comparing the whole list also proves that nothing else went to the system log, in particular
    // no second closing line.
    EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), std::vector<std::string>{"初期化異常のため終了"});
    for (CRingQueue *pQueue : doc.Queues())
        EXPECT_FALSE(HasStorage(pQueue));
    // Stopping threads that never started and queues without storage is harmless.
    doc.StopCollection();
    EXPECT_EQ(CountRunning(Collectors()), 0);
}

TEST_F(CPlovanteDocTest, QueueFailureStillCreatesTheOthersAndTheStopReleasesThem)
{
    CTestDoc doc;
    // This must come before InitEngine, which then meets a queue that already exists. ASSERT is
    // used because without this storage the later start would succeed at this stage and the test
    // would prove nothing.
    ASSERT_TRUE(doc.m_queSetting2.Create(16, 1, 0)); // creating an existing queue fails

    EXPECT_EQ(doc.InitEngine(), INIT_FAIL_QUEUE);
    std::vector<std::string> vecErrors = TakeLogTexts(LOG_ERROR);
    EXPECT_EQ(Count(vecErrors, "データ格納キューメモリ確保失敗"), 1);
    EXPECT_EQ(Count(vecErrors, "初期化パラメータ設定異常"), 0);
    // Setting 2's queue is left out because its storage comes from the test's own Create and says
    // nothing about InitEngine. The other five must take an element, including those that come
    // after the failed one.
    for (CRingQueue *pQueue : doc.Queues())
        EXPECT_TRUE(pQueue == &doc.m_queSetting2 || HasStorage(pQueue));
    EXPECT_FALSE(CDataToDB::GetInstance()->IsRunning());
    EXPECT_EQ(CountRunning(Collectors()), 0);

    doc.StopCollection();
    // Here setting 2 is included: the stop releases a queue's storage no matter who created it.
    for (CRingQueue *pQueue : doc.Queues())
        EXPECT_FALSE(HasStorage(pQueue));
}

// The writer's stage runs before the collectors': with no database no
// collector starts, so no file is archived while its record could not be stored.
TEST_F(CPlovanteDocTest, DatabaseFailureStartsNoCollectorAndLeavesFilesInPlace)
{
    // The mining collector gets a real input folder with a file waiting in it. If it were started
    // by mistake, it would have something to move, so the checks at the end can fail.
    m_folder.WriteFile("Param/MiningData.ini", "[CollectData]\r\nDataPath=" + std::string(m_folder.Path("in")) +
                                                   "\r\nMovePath=" + std::string(m_folder.Path("archive")) + "\r\n");
    m_folder.WriteFile("in/Quelt_1.csv", "a,b,c\r\n");
    CTestDoc doc;

    EXPECT_EQ(doc.InitEngine(), INIT_FAIL_DATABASE);
    std::vector<std::string> vecErrors = TakeLogTexts(LOG_ERROR);
    EXPECT_EQ(Count(vecErrors, "データ格納初期化失敗"), 1);
    EXPECT_EQ(Count(vecErrors, "データ収集初期化失敗"), 0);
    EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), std::vector<std::string>{"初期化異常のため終了"});
    EXPECT_EQ(CountRunning(Collectors()), 0);
    // A collector reports its lamp when it is initialised, so no lamp message means that none got
    // even that far.
    EXPECT_EQ(CountMessages(WM_LAMP_STATE), 0);

    doc.StopCollection();
    EXPECT_FALSE(m_folder.ReadFile("in/Quelt_1.csv").empty());
    // The archive folder was never created by the test, so its absence shows that no move was
    // begun.
    EXPECT_FALSE(std::filesystem::exists(CTestFolder::Disk(m_folder.Path("archive"))));
}

TEST_F(CPlovanteDocTest, DbCollectorFailureSetsOnlyItsFlagAndTheOthersRun)
{
    // The skip has to stand in the test body itself, since it works by returning from the function
    // it is written in.
    SKIP_WITHOUT_TEST_DB();
    UseAutoAdvanceClock();
    CTestDoc doc;
    // The entry is cleared after the constructor and before InitEngine, which hands these pointers
    // to the collectors.
    doc.m_pCollectQueue[COLLECT_SETTING3] = NULL; // the one way a collector refuses to start

    EXPECT_EQ(doc.InitEngine(), INIT_FAIL_COLLECT);
    std::vector<std::string> vecErrors = TakeLogTexts(LOG_ERROR);
    EXPECT_EQ(Count(vecErrors, "データ収集初期化失敗"), 1);
    EXPECT_EQ(Count(vecErrors, "データ格納初期化失敗"), 0);
    EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), std::vector<std::string>{"初期化異常のため終了"});
    EXPECT_TRUE(CDataToDB::GetInstance()->IsRunning());
    // Six collectors less the refused one. A failure in this stage does not undo the others, so
    // the writer and five collectors keep running until StopCollection.
    EXPECT_EQ(CountRunning(Collectors()), 5);
    EXPECT_FALSE(CCollectSETTING3::GetInstance()->IsRunning());

    doc.StopCollection();
    EXPECT_FALSE(CDataToDB::GetInstance()->IsRunning());
    EXPECT_EQ(CountRunning(Collectors()), 0);
}

TEST_F(CPlovanteDocTest, DbCompleteStartRunsEveryThreadUntilTheStop)
{
    SKIP_WITHOUT_TEST_DB();
    UseAutoAdvanceClock();
    CTestDoc doc;

    // Zero means that no failure flag is set. The individual texts are checked as well, so a stage
    // that logs an error but reports success is noticed.
    EXPECT_EQ(doc.InitEngine(), 0);
    EXPECT_TRUE(doc.IsInitOK());
    std::vector<std::string> vecErrors = TakeLogTexts(LOG_ERROR);
    for (const char *pszLine :
         {"初期化パラメータ設定異常", "データ格納キューメモリ確保失敗", "データ収集初期化失敗", "データ格納初期化失敗"})
        EXPECT_EQ(Count(vecErrors, pszLine), 0) << pszLine;
    EXPECT_EQ(Count(TakeLogTexts(LOG_SYSTEM), "初期化異常のため終了"), 0);
    EXPECT_TRUE(CDataToDB::GetInstance()->IsRunning());
    EXPECT_EQ(CountRunning(Collectors()), 6);

    doc.StopCollection();
    EXPECT_FALSE(CDataToDB::GetInstance()->IsRunning());
    EXPECT_EQ(CountRunning(Collectors()), 0);
    // Probing is possible again only now, after the threads that would have consumed the probe
    // have ended.
    for (CRingQueue *pQueue : doc.Queues())
        EXPECT_FALSE(HasStorage(pQueue));
}

TEST_F(CPlovanteDocTest, StartAndEndLinesFrameTheDocument)
{
    {
        // The inner block ends the document's life before the last check, because the end line is
        // written by its destructor. Taking the start line inside the block empties the log, so
        // the second comparison sees the end line alone.
        CTestDoc doc;
        EXPECT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), std::vector<std::string>{"Plovante 起動 Ver 2.16.00"});
    }
    EXPECT_EQ(TakeLogTexts(LOG_SYSTEM), std::vector<std::string>{"Plovante 終了 Ver 2.16.00"});
}
