/*
 * Connects the collectors to the database writer through six ring queues and runs their start and
 * stop. The view's first update calls InitCollection, which lets InitEngine run once; its stages
 * build on each other, so it leaves at the first failure with that stage's flag set.
 * StopCollection, called while the view is being destroyed, goes the other way: collectors,
 * writer, then storage. The outcome is kept twice, in m_bInitOK for the view and in a static flag
 * for the exit code.
 */
#include "app/plovantedoc.h"

#include "app/resources.h"
#include "engine/collectmining.h"
#include "engine/collectproductinfo.h"
#include "engine/collectsetting1.h"
#include "engine/collectsetting2.h"
#include "engine/collectsetting3.h"
#include "engine/collectsetting4.h"
#include "engine/dailylogmanagers.h"
#include "engine/datatodb.h"
#include "engine/datatypes.h"
#include "platform/ui/view.h"

#define MINING_QUEUE_COUNT 20
#define SETTING_QUEUE_COUNT 5
#define PRODUCTINFO_QUEUE_COUNT 10

namespace
{

// Static rather than members: the once-per-process rule must hold for a second document too, and
// the exit code is read when the document may be gone.
BOOL s_bEngineStartRun = FALSE;
BOOL s_bEngineStartFailed = FALSE;

} // namespace

IMPLEMENT_DYNCREATE(CPlovanteDoc, CDocument)

BEGIN_MESSAGE_MAP(CPlovanteDoc, CDocument)
END_MESSAGE_MAP()

CPlovanteDoc::CPlovanteDoc() : m_bInitOK(FALSE)
{
    // InitEngine binds the collectors through these slots but hands the writer the members
    // directly. Both must name the same queues, or a collector would fill a queue that the writer
    // takes for another's.
    m_pCollectQueue[COLLECT_MINING] = &m_queMining;
    m_pCollectQueue[COLLECT_SETTING1] = &m_queSetting1;
    m_pCollectQueue[COLLECT_SETTING2] = &m_queSetting2;
    m_pCollectQueue[COLLECT_SETTING3] = &m_queSetting3;
    m_pCollectQueue[COLLECT_SETTING4] = &m_queSetting4;
    m_pCollectQueue[COLLECT_PRODUCTINFO] = &m_queProductInfo;
}

CPlovanteDoc::~CPlovanteDoc()
{
    CDailyLogManagerS::GetInstance()->WriteLog(LOG_SYSTEM, "%s 終了 Ver %s", PLOVANTE_PRODUCT_NAME, PLOVANTE_VERSION);
}

void CPlovanteDoc::Serialize(CArchive &ar)
{
    (void)ar;
}

BOOL CPlovanteDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // Written before the view starts the engine, so the line appears even when that start fails.
    CDailyLogManagerS::GetInstance()->WriteLog(LOG_SYSTEM, "%s 起動 Ver %s", PLOVANTE_PRODUCT_NAME, PLOVANTE_VERSION);
    return TRUE;
}

void CPlovanteDoc::OnCloseDocument()
{
    CDocument::OnCloseDocument();
}

void CPlovanteDoc::InitCollection(CView *pView)
{
    // NULL needs its own test, since GetFirstView also returns NULL for a document without views.
    if (pView == NULL || pView != GetFirstView() || s_bEngineStartRun)
        return;
    // Set before the attempt, so a failed start is not tried again.
    s_bEngineStartRun = TRUE;
    InitEngine();
}

WORD CPlovanteDoc::InitEngine()
{
    WORD wFlags = 0;
    do
    {
        // Here 1 means failure, while the Init calls further down report failure as 0.
        if (GetParameter()->LoadParameter() == 1)
        {
            wFlags |= INIT_FAIL_PARAMETER;
            break;
        }

        // Every queue is tried even after one failed, so the stop releases
        // whatever was obtained.
        BOOL bQueues = TRUE;
        // The & does not short-circuit: after one FALSE the result stays 0, yet the remaining
        // calls still run.
        bQueues &= m_queMining.Create(sizeof(MINING_DATA), MINING_QUEUE_COUNT, 0);
        bQueues &= m_queSetting1.Create(sizeof(SETTING_DATA), SETTING_QUEUE_COUNT, 0);
        bQueues &= m_queSetting2.Create(sizeof(SETTING_DATA), SETTING_QUEUE_COUNT, 0);
        bQueues &= m_queSetting3.Create(sizeof(SETTING_DATA), SETTING_QUEUE_COUNT, 0);
        bQueues &= m_queSetting4.Create(sizeof(SETTING_DATA), SETTING_QUEUE_COUNT, 0);
        bQueues &= m_queProductInfo.Create(sizeof(PRODUCTS_INFO_DATA), PRODUCTINFO_QUEUE_COUNT, 0);
        if (!bQueues)
        {
            wFlags |= INIT_FAIL_QUEUE;
            break;
        }

        // The writer connects before any collector runs: a collector archives
        // the files it takes, and their records would be lost with no writer.
        if (!CDataToDB::GetInstance()->Init(&m_queMining, &m_queSetting1, &m_queSetting2, &m_queSetting3,
                                            &m_queSetting4, &m_queProductInfo))
        {
            wFlags |= INIT_FAIL_DATABASE;
            break;
        }

        BOOL bCollectors = TRUE;
        // Each result is compared with 0 first because & works on bits: 1 & 2 would give 0 and
        // turn a success into a failure. Collectors that did start keep running until
        // StopCollection, even when another one failed.
        bCollectors &= CCollectMining::GetInstance()->Init(m_pCollectQueue[COLLECT_MINING]) != 0;
        bCollectors &= CCollectSETTING1::GetInstance()->Init(m_pCollectQueue[COLLECT_SETTING1]) != 0;
        bCollectors &= CCollectSETTING2::GetInstance()->Init(m_pCollectQueue[COLLECT_SETTING2]) != 0;
        bCollectors &= CCollectSETTING3::GetInstance()->Init(m_pCollectQueue[COLLECT_SETTING3]) != 0;
        bCollectors &= CCollectSETTING4::GetInstance()->Init(m_pCollectQueue[COLLECT_SETTING4]) != 0;
        bCollectors &= CCollectProductInfo::GetInstance()->Init(m_pCollectQueue[COLLECT_PRODUCTINFO]) != 0;
        if (!bCollectors)
            wFlags |= INIT_FAIL_COLLECT;
    } while (FALSE);

    // The stages that break out arrive here too. If the writer fails, wFlags is 0x0008: m_bInitOK
    // becomes FALSE, one error line is written, and the system log gets the closing line.
    m_bInitOK = wFlags == 0;
    LogInitErrors(wFlags);
    if (!m_bInitOK)
    {
        s_bEngineStartFailed = TRUE;
        CDailyLogManagerS::GetInstance()->WriteLog(LOG_SYSTEM, "初期化異常のため終了");
    }
    return wFlags;
}

void CPlovanteDoc::LogInitErrors(WORD wFlags)
{
    static const struct
    {
        WORD wFlag;
        LPCSTR pszText;
    } s_aLines[] = {
        {INIT_FAIL_PARAMETER, "初期化パラメータ設定異常"},
        {INIT_FAIL_QUEUE, "データ格納キューメモリ確保失敗"},
        {INIT_FAIL_COLLECT, "データ収集初期化失敗"},
        {INIT_FAIL_DATABASE, "データ格納初期化失敗"},
    };
    for (const auto &line : s_aLines)
    {
        // A bit test, so a combined value such as 0x0005 would write two lines, in table order.
        if (wFlags & line.wFlag)
            CDailyLogManagerS::GetInstance()->WriteLog(LOG_ERROR, "%s", line.pszText);
    }
}

// Also runs after a start that broke off early, so each Stop and Destroy here must cope with an
// object that was never set up. It does not reset s_bEngineStartRun, so the engine cannot be
// started again afterwards.
void CPlovanteDoc::StopCollection()
{
    // Producers and the consumer are joined before any queue loses its
    // storage; the reserve queue never had any.
    CCollectMining::GetInstance()->Stop();
    CCollectSETTING1::GetInstance()->Stop();
    CCollectSETTING2::GetInstance()->Stop();
    CCollectSETTING3::GetInstance()->Stop();
    CCollectSETTING4::GetInstance()->Stop();
    CCollectProductInfo::GetInstance()->Stop();
    CDataToDB::GetInstance()->Stop();

    m_queMining.Destroy();
    m_queSetting1.Destroy();
    m_queSetting2.Destroy();
    m_queSetting3.Destroy();
    m_queSetting4.Destroy();
    m_queProductInfo.Destroy();
}

void CPlovanteDoc::PrepareClose()
{
}

CView *CPlovanteDoc::GetFirstView()
{
    POSITION pos = GetFirstViewPosition();
    // GetNextView advances pos, which is a local copy and is dropped.
    return pos == NULL ? NULL : GetNextView(pos);
}

void CPlovanteDoc::NotifyViews(CObject *pHint, LPARAM lHint)
{
    UpdateAllViews(NULL, lHint, pHint);
}

BOOL CPlovanteDoc::HasStartFailed()
{
    return s_bEngineStartFailed;
}
