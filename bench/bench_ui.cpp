// One more log line in a full list of 100, as the view takes it: the line
// inserted on top, the oldest deleted, then the view's own
// UpdateHorizontalExtent measuring every line of the list. Microseconds per
// line. Backend 0 is the headless one (fixed metrics), 1 GTK with Pango,
// which needs a display (DISPLAY, Xvfb in a bench run).
#include "app/plovanteview.h"
#include "platform/ui/backend.h"
#include "platform/ui/frame.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

BOOL AfxUseGtkBackend();

namespace
{

const int LIST_ID = 1006;

// The view's constructor is protected: only the framework makes views. The
// extent computation reads nothing of the view, so a bare one will do.
class CBenchView : public CPlovanteView
{
public:
    CBenchView() = default;
};

// A log line as the lists show them: the time stamp, five blanks, a tagged
// text with Japanese and a file path; every line differs.
CString LogLine(long lSerial)
{
    CString str;
    str.Format("2026/12/21 10:%02ld:%02ld.%03ld     [マイニングデータ] ファイル移動完了 "
               "/srv/plovante/in/mining-sub%ld/Quelt_%06ld.csv -> /srv/plovante/archive/mining/202612211000",
               lSerial / 60 % 60, lSerial % 60, lSerial % 1000, lSerial % 6, lSerial);
    return str;
}

struct FULL_LIST
{
    CFrameWnd *pFrame = new CFrameWnd; // a frame deletes itself at its end
    CListBox list;
    CFont font;
    long lSerial = 0;

    BOOL Create()
    {
        if (!pFrame->Create(NULL, "bench", WS_CAPTION | WS_SYSMENU, CRect(0, 0, 500, 300)))
            return FALSE;
        if (!list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT,
                         CRect(10, 30, 484, 135), pFrame, LIST_ID))
            return FALSE;
        // The form's font: its dialog's "ＭＳ ゴシック" 9 point.
        font.CreatePointFont(90, "ＭＳ ゴシック");
        list.SetFont(&font, FALSE);
        for (int i = 0; i < VIEW_LIST_MAX_LINES; ++i)
            list.InsertString(0, LogLine(++lSerial));
        return TRUE;
    }
    ~FULL_LIST()
    {
        if (pFrame->m_hWnd != NULL)
            pFrame->DestroyWindow();
        else
            delete pFrame;
    }
};

void BM_AddLineToFullList(benchmark::State &state)
{
    if (state.range(0) == 1)
    {
        if (getenv("DISPLAY") == NULL)
        {
            state.SkipWithError("no DISPLAY for the GTK backend");
            return;
        }
        AfxUseGtkBackend();
    }
    else
    {
        UiSetBackend(NULL);
    }
    FULL_LIST full;
    if (!full.Create())
    {
        state.SkipWithError("no window");
        return;
    }
    CBenchView view;
    view.UpdateHorizontalExtent(&full.list);
    for (auto _ : state)
    {
        // Formatting the line costs about a microsecond, the same before and after.
        full.list.InsertString(0, LogLine(++full.lSerial));
        if (full.list.GetCount() > VIEW_LIST_MAX_LINES)
            full.list.DeleteString(full.list.GetCount() - 1);
        view.UpdateHorizontalExtent(&full.list);
    }
    benchmark::DoNotOptimize(full.list.GetHorizontalExtent());
    state.counters["extent"] = full.list.GetHorizontalExtent();
    UiBackend()->Pump();
}

BENCHMARK(BM_AddLineToFullList)->ArgName("gtk")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
