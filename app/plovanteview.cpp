/*
 * Shows the engine's logs and collector states in one form and ties the engine's life to the
 * window. OnInitialUpdate starts the engine through the document and registers the window with the
 * logs only after a complete start. From then on posted messages drive the display: OnLogNotify
 * pulls waiting lines into a list, and OnLampState switches a lamp. The log index is the shared
 * key that selects list and lamp alike. OnDestroy stops the engine before the window goes; the
 * disk space tests at the end use nothing of the view.
 */
#include "app/plovanteview.h"

#include "app/mainfrm.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/ui/frame.h"
#include "platform/ui/metrics.h"
#include "platform/ui/winapp.h"

#include <cmath>

namespace
{

// The list box and the lamp of each log index; 0 for none.
const int s_anListId[LOG_COUNT] = {IDC_LIST_SYSTEMLOG,   IDC_LIST_ERRORLOG,      IDC_LIST_MININGLOG,
                                   IDC_LIST_SETTING1LOG, IDC_LIST_SETTING2LOG,   IDC_LIST_SETTING3LOG,
                                   IDC_LIST_SETTING4LOG, IDC_LIST_PRODUCTINFOLOG};
// Slots 0 and 1, the system and error logs, have no lamp and are skipped when the controls are
// bound. The rest must follow the LAMP_ order, because OnLampState indexes m_lamp with the number
// it receives.
const int s_anLampId[LOG_COUNT] = {0,
                                   0,
                                   IDC_LAMP_MINING,
                                   IDC_LAMP_SETTING1,
                                   IDC_LAMP_SETTING2,
                                   IDC_LAMP_SETTING3,
                                   IDC_LAMP_SETTING4,
                                   IDC_LAMP_PRODUCTINFO};

#define WHITE RGB(255, 255, 255)

// Reports the disk's total free bytes, not the share available to the caller, which uAvailable
// takes and which is ignored. On failure the outputs are left untouched.
BOOL QueryDiskSpace(LPCSTR pszFolder, ULONGLONG *pullTotal, ULONGLONG *pullFree)
{
    ULARGE_INTEGER uAvailable, uTotal, uFree;
    if (!GetDiskFreeSpaceExA(pszFolder, &uAvailable, &uTotal, &uFree))
        return FALSE;
    *pullTotal = uTotal.QuadPart;
    *pullFree = uFree.QuadPart;
    return TRUE;
}

// Gives the byte count below which free space is short. For 1000 bytes at 10 percent it is 1000 *
// 10 / 100 + 1 = 101, so 100 free bytes are short and 101 are enough. At 0 percent the limit is 1,
// and only a completely full disk is short.
ULONGLONG RateLimit(ULONGLONG ullTotal, double dPercent)
{
    if (!(dPercent > 0.0))
        dPercent = 0.0; // negative and NaN alike
    double dLimit = (double)ullTotal * dPercent / 100.0 + 1.0;
    // 2^64: the first double an unsigned 64-bit count cannot take.
    if (dLimit >= 18446744073709551616.0)
        return ~0ULL;
    // The fraction is dropped: 999 bytes at 10 percent give 100.9, hence 100.
    return (ULONGLONG)dLimit;
}

} // namespace

IMPLEMENT_DYNCREATE(CPlovanteView, CFormView)

BEGIN_MESSAGE_MAP(CPlovanteView, CFormView)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_MESSAGE(WM_LOG_NOTIFY, &CPlovanteView::OnLogNotify)
ON_MESSAGE(WM_LAMP_STATE, &CPlovanteView::OnLampState)
END_MESSAGE_MAP()

CPlovanteView::CPlovanteView() : CFormView(CPlovanteView::IDD)
{
    // Made once and handed out by OnCtlColor for each repaint, so both must live until OnDestroy.
    m_hbrBack = CreateSolidBrush(VIEW_BACK_COLOR);
    m_hbrList = CreateSolidBrush(VIEW_LIST_COLOR);
}

CPlovanteView::~CPlovanteView()
{
}

CPlovanteDoc *CPlovanteView::GetDocument() const
{
    ASSERT(m_pDocument == NULL || m_pDocument->IsKindOf(RUNTIME_CLASS(CPlovanteDoc)));
    return static_cast<CPlovanteDoc *>(m_pDocument);
}

void CPlovanteView::DoDataExchange(CDataExchange *pDX)
{
    CFormView::DoDataExchange(pDX);
    // The base OnInitialUpdate triggers this exchange, so the lists and lamps are bound before
    // InitLogDisplay uses them.
    for (int i = 0; i < LOG_COUNT; i++)
    {
        DDX_Control(pDX, s_anListId[i], m_list[i]);
        if (s_anLampId[i] != 0)
            DDX_Control(pDX, s_anLampId[i], m_lamp[i]);
    }
}

void CPlovanteView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    GetParentFrame()->RecalcLayout(TRUE);

    CPlovanteDoc *pDoc = GetDocument();
    // Returns nothing, so the outcome is read from IsInitOK. If the process has already had its
    // one start, a new document's flag stays FALSE and the failure path is taken.
    pDoc->InitCollection(this);
    if (!pDoc->IsInitOK())
    {
        AfxMessageBox("初期化異常のため、ソフトを起動出来ません", MB_OK);
        // Posted, not sent: the frame is still being created and shown, and
        // closes from the message loop once that is done.
        CWnd *pMainWnd = AfxGetMainWnd();
        if (pMainWnd != NULL)
            pMainWnd->PostMessage(WM_INIT_ABORT, 0, 0);
        return;
    }
    InitLogDisplay();
    AdjustScrollSizes();
}

void CPlovanteView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint)
{
    (void)pSender;
    OnUpdateView(pHint, lHint);
}

void CPlovanteView::OnUpdateView(CObject *pHint, LPARAM lHint)
{
    (void)pHint;
    (void)lHint;
}

void CPlovanteView::InitLogDisplay()
{
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    for (int i = 0; i < LOG_COUNT; i++)
        pLog->SetNotifyWindow(i, m_hWnd, WM_LOG_NOTIFY);

    // States are defined before one is chosen, as a lamp ignores a state it does not have. Lamp
    // messages posted during the engine start are handled after this, so the initial red does not
    // overwrite them.
    for (int i = LAMP_MINING; i <= LAMP_PRODUCTINFO; i++)
    {
        m_lamp[i].SetState(0, "", LAMP_RED, (COLORREF)-1, FALSE);
        m_lamp[i].SetState(1, "", LAMP_GREEN, (COLORREF)-1, FALSE);
        m_lamp[i].ChangeState(0);
    }
}

void CPlovanteView::AdjustScrollSizes()
{
    CSize sizeScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // Both sides must fit: 1920 x 1080 passes, 1366 x 768 fails on its height.
    if (sizeScreen.cx >= 500 && sizeScreen.cy >= 1080)
    {
        CRect rectClient;
        GetClientRect(&rectClient);
        SetScrollSizes(MM_TEXT, rectClient.Size());
    }
}

HBRUSH CPlovanteView::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor)
{
    // The base handler reflects the request, which is how a lamp colours itself.
    HBRUSH hbr = CFormView::OnCtlColor(pDC, pWnd, nCtlColor);
    if (nCtlColor == CTLCOLOR_DLG)
        return m_hbrBack;
    if (nCtlColor == CTLCOLOR_LISTBOX)
    {
        pDC->SetTextColor(WHITE);
        pDC->SetBkMode(TRANSPARENT);
        return m_hbrList;
    }
    // The captions share IDC_STATIC. Lamps are static controls too, but have ids of their own, so
    // they fall through to the brush from the base handler.
    if (nCtlColor == CTLCOLOR_STATIC && pWnd != NULL && pWnd->GetDlgCtrlID() == IDC_STATIC)
    {
        pDC->SetTextColor(WHITE);
        pDC->SetBkMode(TRANSPARENT);
        return m_hbrBack;
    }
    return hbr;
}

void CPlovanteView::OnDestroy()
{
    // Blocks until the engine's threads have ended. They must post to this window rather than
    // send: a send would wait for this thread while it waits for them.
    GetDocument()->StopCollection();
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_hbrBack));
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_hbrList));
    m_hbrBack = NULL;
    m_hbrList = NULL;
    CFormView::OnDestroy();
}

LRESULT CPlovanteView::OnLogNotify(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    CDailyLogManagerS *pLog = CDailyLogManagerS::GetInstance();
    CListBox *pList = NULL;
    // Translates the manager index in wParam to a list position. A negative id is skipped before
    // the cast, which would turn it into a huge unsigned value.
    for (int i = 0; i < LOG_COUNT && pList == NULL; i++)
    {
        int nId = pLog->GetLogId(i);
        if (nId >= 0 && (WPARAM)nId == wParam)
            pList = &m_list[i];
    }
    if (pList == NULL)
        return 1;

    // One message empties the log's display queue; later ones for lines
    // already taken find nothing.
    for (;;)
    {
        CString strDsp = pLog->GetDispLine((UINT)wParam);
        if (strDsp.IsEmpty())
            break;
        pList->InsertString(0, strDsp);
        // The newest line is at 0, so the last one is the oldest: at 101 lines, index 100 goes.
        if (pList->GetCount() > VIEW_LIST_MAX_LINES)
            pList->DeleteString(pList->GetCount() - 1);
        UpdateHorizontalExtent(pList);
    }
    return 1;
}

// Measures all lines again instead of keeping a running maximum, because the line just deleted may
// have been the widest.
void CPlovanteView::UpdateHorizontalExtent(CListBox *pList)
{
    CDC *pDC = pList->GetDC();
    if (pDC == NULL)
        return;
    // Text must be measured in the list's own font, since a fresh DC holds another; the old font
    // goes back before the DC is released. A widest line of 412 pixels with an average character
    // of 6 gives 418.
    CFont *pOldFont = pDC->SelectObject(pList->GetFont());
    TEXTMETRIC tTextMatric;
    pDC->GetTextMetrics(&tTextMatric);

    int nMaxWidth = 0;
    for (int i = 0; i < pList->GetCount(); i++)
    {
        CString strTmp;
        pList->GetText(i, strTmp);
        CSize size = pDC->GetTextExtent(strTmp);
        int nWidth = size.cx + tTextMatric.tmAveCharWidth;
        if (nWidth > nMaxWidth)
            nMaxWidth = nWidth;
    }

    pDC->SelectObject(pOldFont);
    pList->ReleaseDC(pDC);
    pList->SetHorizontalExtent(nMaxWidth);
}

LRESULT CPlovanteView::OnLampState(WPARAM wParam, LPARAM lParam)
{
    // Keeps a stray index from reaching outside the bound lamps: 1 and 8 are ignored, while 2 with
    // state 1 turns the mining lamp green.
    if (wParam >= (WPARAM)LAMP_MINING && wParam <= (WPARAM)LAMP_PRODUCTINFO)
        m_lamp[wParam].ChangeState((int)lParam);
    return 1;
}

BOOL IsDiskSpaceShort(LPCSTR pszFolder, ULONGLONG ullNeedBytes)
{
    ULONGLONG ullTotal = 0, ullFree = 0;
    // An unreadable folder counts as a full disk.
    if (!QueryDiskSpace(pszFolder, &ullTotal, &ullFree))
        return TRUE;
    return ullFree < ullNeedBytes;
}

BOOL IsDiskSpaceShortRate(LPCSTR pszFolder, double dPercent)
{
    ULONGLONG ullTotal = 0, ullFree = 0;
    if (!QueryDiskSpace(pszFolder, &ullTotal, &ullFree))
        return TRUE;
    return ullFree < RateLimit(ullTotal, dPercent);
}

BOOL IsDiskSpaceShortEx(LPCSTR pszFolder, ULONGLONG ullNeedBytes, double dPercent)
{
    ULONGLONG ullTotal = 0, ullFree = 0;
    if (!QueryDiskSpace(pszFolder, &ullTotal, &ullFree))
        return TRUE;
    // Either limit is enough. With 600 bytes free of 10000, a need of 500 is met, but 10 percent
    // sets the limit at 1001, so the result is TRUE.
    return ullFree < ullNeedBytes || ullFree < RateLimit(ullTotal, dPercent);
}
