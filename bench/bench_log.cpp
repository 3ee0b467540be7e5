// Queuing and flushing log lines: 100 000 lines through one daily log, a
// flush after every 200 lines (the file queue's bound: one open, one write
// and one close per flush), beside spdlog's single-threaded file sink
// writing the same texts with the same stamp layout and CR LF, flushed
// after every 200 lines as well. Reported as lines per CPU second
// (items_per_second; the wall time is shown beside it), and file_bytes shows
// that both sides wrote the same amount.
#include "bench/log_peer.h"
#include "library/dailylog.h"
#include "library/dailylogmanager.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int LINES_PER_RUN = 100000;
const int LINES_PER_FLUSH = 200;

// Texts shaped like the collectors' and the writer's lines, CP932 bytes;
// 100 000 of them stay below the 10 MiB limit, so no run moves its file aside.
std::vector<CString> MakeTexts()
{
    std::vector<CString> vecTexts;
    for (int i = 0; i < LINES_PER_FLUSH; i++)
    {
        CString strText;
        strText.Format("[マイニングデータ] DB登録 Ret = 1 in%d/MC%03d_20230322_0905%02d.csv", i % 6, i, i % 60);
        vecTexts.push_back(strText);
    }
    return vecTexts;
}

std::string MakeFolder()
{
    char szTemplate[] = "/tmp/plovante-bench-log-XXXXXX";
    const char *pszFolder = mkdtemp(szTemplate);
    if (pszFolder == NULL)
    {
        perror("mkdtemp");
        exit(1);
    }
    return pszFolder;
}

// Bytes of the files in the folder: the same texts, stamp layout and line
// ends give the same size on both sides.
double FolderBytes(const std::string &strFolder)
{
    std::error_code ec;
    double dBytes = 0;
    for (const auto &entry : std::filesystem::directory_iterator(strFolder, ec))
        dBytes += static_cast<double>(entry.file_size(ec));
    return dBytes;
}

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void RemoveFolder(const std::string &strFolder)
{
    std::error_code ec;
    std::filesystem::remove_all(strFolder, ec);
}

void BM_DailyLogQueueAndFlush(benchmark::State &state)
{
    std::vector<CString> vecTexts = MakeTexts();
    std::string strFolder = MakeFolder();
    DAILYLOG_SETTING tSetting;
    memset(&tSetting, 0, sizeof(tSetting));
    tSetting.bEnable = TRUE;
    snprintf(tSetting.szDir, sizeof(tSetting.szDir), "%s", strFolder.c_str());
    snprintf(tSetting.szName, sizeof(tSetting.szName), "BenchLog");
    tSetting.nRestSize = 0;
    tSetting.nDaysOfDeadLine = 30;

    for (auto _ : state)
    {
        state.PauseTiming();
        // A fresh day's file per run keeps it under the 10 MiB limit.
        RemoveFolder(strFolder);
        state.ResumeTiming();

        CDailyLog log;
        log.Init(&tSetting);
        for (int i = 0; i < LINES_PER_RUN; i++)
        {
            log.Write(vecTexts[i % LINES_PER_FLUSH]);
            if ((i + 1) % LINES_PER_FLUSH == 0)
                log.Flush();
        }
    }
    state.SetItemsProcessed(state.iterations() * LINES_PER_RUN);
    state.counters["file_bytes"] = FolderBytes(strFolder);
    RemoveFolder(strFolder);
}
BENCHMARK(BM_DailyLogQueueAndFlush)->Unit(benchmark::kMillisecond);

void BM_SpdlogBasicFileSink(benchmark::State &state)
{
    std::vector<CString> vecTexts = MakeTexts();
    std::string strFolder = MakeFolder();
    std::string strPath = strFolder + "/BenchLog.log";

    for (auto _ : state)
    {
        void *pPeer = LogPeerOpen(strPath.c_str());
        for (int i = 0; i < LINES_PER_RUN; i++)
        {
            const CString &strText = vecTexts[i % LINES_PER_FLUSH];
            LogPeerWrite(pPeer, strText, strText.GetLength());
            if ((i + 1) % LINES_PER_FLUSH == 0)
                LogPeerFlush(pPeer);
        }
        LogPeerClose(pPeer);
    }
    state.SetItemsProcessed(state.iterations() * LINES_PER_RUN);
    state.counters["file_bytes"] = FolderBytes(strFolder);
    RemoveFolder(strFolder);
}
BENCHMARK(BM_SpdlogBasicFileSink)->Unit(benchmark::kMillisecond);

// The log thread with nothing to write: 51 passes of 100 ms (the flush
// period) over eight enabled logs, one flush included, on a fake clock so
// that no pass sleeps. cpu_percent is the work of those 5.1 s of passes as a
// share of one core, the sleeps' own wake-ups not counted.
void BM_LogThreadIdlePasses(benchmark::State &state)
{
    std::string strFolder = MakeFolder();
    CFakeClock clock(CFakeClock::AUTO_ADVANCE);
    CDailyLogManager manager;
    for (int i = 0; i < 8; i++)
    {
        DAILYLOG_SETTING tSetting;
        memset(&tSetting, 0, sizeof(tSetting));
        tSetting.bEnable = TRUE;
        snprintf(tSetting.szDir, sizeof(tSetting.szDir), "%s/Log%d", strFolder.c_str(), i);
        snprintf(tSetting.szName, sizeof(tSetting.szName), "Log%d", i);
        tSetting.nDaysOfDeadLine = 30;
        manager.Add(&tSetting);
    }
    manager.Disable(); // the passes are driven here
    manager.StartLog(5000, 100000);
    double dCpu = 0;
    for (auto _ : state)
    {
        double dStart = ThreadCpuSeconds();
        for (int i = 0; i < 51; i++)
            manager.Run();
        dCpu += ThreadCpuSeconds() - dStart;
    }
    state.counters["cpu_percent"] = dCpu / (static_cast<double>(state.iterations()) * 5.1) * 100.0;
    RemoveFolder(strFolder);
}
BENCHMARK(BM_LogThreadIdlePasses)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
