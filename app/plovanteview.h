// The application's only view: the form of dialog 101 with the eight log
// lists (newest line on top, at most 100 lines) and the six collector lamps.
// GUI thread only; logs and collectors reach it by posting WM_LOG_NOTIFY and
// WM_LAMP_STATE.
#pragma once

#include "app/plovantedoc.h"
#include "app/resources.h"
#include "engine/dailylogmanagers.h"
#include "library/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/view.h"

// Posted by a log for each line queued for display (and once when its window
// is set): wParam the log's manager index.
#define WM_LOG_NOTIFY 0x4400

// The most lines a list keeps: the oldest goes when a newer one comes.
#define VIEW_LIST_MAX_LINES 100

#define VIEW_BACK_COLOR RGB(24, 27, 28)
#define VIEW_LIST_COLOR RGB(59, 62, 65)
#define LAMP_RED RGB(255, 0, 0)
#define LAMP_GREEN RGB(0, 255, 0)

class CPlovanteView : public CFormView
{
    DECLARE_DYNCREATE(CPlovanteView)
protected:
    CPlovanteView();

public:
    enum
    {
        IDD = IDD_PLOVANTE_FORM
    };

    // The lamps, then the lists go with the members; the brushes went in
    // OnDestroy.
    ~CPlovanteView() override;

    CPlovanteDoc *GetDocument() const;

    // The engine start; after a complete one the logs and lamps are set up,
    // after a failed one the failure box and a posted WM_INIT_ABORT.
    void OnInitialUpdate() override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    // Does nothing: nothing in the window depends on the document.
    virtual void OnUpdateView(CObject *pHint, LPARAM lHint);

    // Registers the window with the eight logs (their waiting lines arrive
    // at once) and gives each lamp its states: 0 red, 1 green; shows red.
    void InitLogDisplay();
    // On a screen of at least 500 x 1080 the form scrolls over its client
    // size only (no scroll bars); on a smaller one it keeps its dialog size.
    void AdjustScrollSizes();
    // The list's horizontal extent becomes its widest line plus one average
    // character (0 for an empty list).
    void UpdateHorizontalExtent(CListBox *pList);

    HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
    // Stops the engine while the view is still the frame's active view.
    void OnDestroy();
    // Moves every waiting display line of log wParam into its list. 1.
    LRESULT OnLogNotify(WPARAM wParam, LPARAM lParam);
    // Lamp wParam (2 to 7) shows state lParam; any other lamp index and a
    // state the lamp does not have change nothing. 1.
    LRESULT OnLampState(WPARAM wParam, LPARAM lParam);

    CListBox m_list[LOG_COUNT];
    CText m_lamp[LOG_COUNT]; // 0 and 1 are never bound
    HBRUSH m_hbrBack;
    HBRUSH m_hbrList;

protected:
    void DoDataExchange(CDataExchange *pDX) override;

    DECLARE_MESSAGE_MAP()
};

// Free-space tests of a folder's disk; each is TRUE when the query fails or
// the disk's total free bytes are below the limit.
BOOL IsDiskSpaceShort(LPCSTR pszFolder, ULONGLONG ullNeedBytes);
// The limit is total size x percent / 100 + 1; a negative or NaN percent
// counts as 0, and the limit stays within an unsigned 64-bit count.
BOOL IsDiskSpaceShortRate(LPCSTR pszFolder, double dPercent);
BOOL IsDiskSpaceShortEx(LPCSTR pszFolder, ULONGLONG ullNeedBytes, double dPercent);
