// The idle cost of the six collectors: 1 000 passes over empty input
// folders, one benchmark per collector kind, without the pass's closing
// sleep. Setting 1 passes every 10 ms, so its empty pass is most of what the
// idle program spends. Beside the CPU time each pass reports its heap
// allocations (operator new and malloc, counted by this program), and
// FolderFloor shows what the platform alone spends to test and list one
// empty folder, and StopTestFloor what its stop tests cost, the parts of a
// pass that lie in the platform.
#include "engine/collectmining.h"
#include "engine/collectproductinfo.h"
#include "engine/collectsetting1.h"
#include "engine/collectsetting2.h"
#include "engine/collectsetting3.h"
#include "engine/collectsetting4.h"
#include "engine/parameter.h"
#include "engine/ringqueue.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/path.h"

#include "bench/malloc_count.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>


namespace
{

std::atomic<long> g_nNew{0};

const int PASSES = 1000;

// The benchmark's own folder beside nothing: Param/ and the executable's
// folder point into it, and the input folders live in it.
std::string &Root()
{
    static std::string s_str;
    if (s_str.empty())
    {
        char szTemplate[] = "/tmp/bench_collect_XXXXXX";
        s_str = mkdtemp(szTemplate);
        SetModuleFileNameOverrideForTest((s_str + "/Plovante").c_str());
    }
    return s_str;
}

std::string MakeFolder(const char *pszName)
{
    std::string str = Root() + "/" + pszName;
    mkdir(str.c_str(), 0700);
    return str;
}

void SetBlock(int nKind, const char *pszKeyword)
{
    COLLECT_PARAM *pParam = &GetParameter()->CollectParam[nKind];
    std::string strIn = MakeFolder(("in" + std::to_string(nKind)).c_str());
    strcpy(pParam->DataPath, strIn.c_str());
    strcpy(pParam->MovePath, MakeFolder("out").c_str());
    strcpy(pParam->FileName, pszKeyword);
    pParam->FileMove = TRUE;
    pParam->FilesInFolder = 2000;
    if (nKind == COLLECT_MINING)
    {
        char *apszSub[] = {pParam->DataPathSub1, pParam->DataPathSub2, pParam->DataPathSub3, pParam->DataPathSub4,
                           pParam->DataPathSub5};
        for (int i = 0; i < 5; i++)
        {
            strcpy(apszSub[i], MakeFolder(("sub" + std::to_string(i + 1)).c_str()).c_str());
        }
    }
}

// A collector driven one pass at a time: its thread is never started and
// its stop event is one of ours that nobody sets.
template <class T> class TBenchCollector : public T
{
public:
    explicit TBenchCollector(CRingQueue *pQueue)
    {
        this->Disable();
        this->Init(pQueue);
        m_hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        this->m_hStopEvent = m_hEvent;
    }
    ~TBenchCollector() override
    {
        this->m_hStopEvent = INVALID_HANDLE_VALUE;
        CloseHandle(m_hEvent);
    }

private:
    HANDLE m_hEvent;
};

// Runs fnPass PASSES times per iteration and reports the heap calls per pass.
template <class F> void MeterPasses(benchmark::State &state, F fnPass)
{
    long nNew = 0;
    long nMalloc = 0;
    long nPasses = 0;
    for (auto _ : state)
    {
        long nNew0 = g_nNew.load();
        long nMalloc0 = MallocCount();
        for (int i = 0; i < PASSES; i++)
        {
            fnPass();
        }
        nNew += g_nNew.load() - nNew0;
        nMalloc += MallocCount() - nMalloc0;
        nPasses += PASSES;
    }
    state.counters["new_per_pass"] = benchmark::Counter((double)nNew / (double)nPasses);
    state.counters["malloc_per_pass"] = benchmark::Counter((double)nMalloc / (double)nPasses);
}

template <class T> void EmptyPasses(benchmark::State &state, int nKind, UINT nElementSize, const char *pszKeyword)
{
    SetBlock(nKind, pszKeyword);
    CRingQueue queue(nElementSize, 5, 0);
    TBenchCollector<T> collector(&queue);
    collector.RunPass(); // the first pass may post the lamp or warm caches
    MeterPasses(state, [&] { collector.RunPass(); });
}

void BM_Mining(benchmark::State &state)
{
    EmptyPasses<CCollectMining>(state, COLLECT_MINING, sizeof(MINING_DATA), "Quelt");
}
void BM_Setting1(benchmark::State &state)
{
    EmptyPasses<CCollectSETTING1>(state, COLLECT_SETTING1, sizeof(SETTING_DATA), "Score");
}
void BM_Setting2(benchmark::State &state)
{
    EmptyPasses<CCollectSETTING2>(state, COLLECT_SETTING2, sizeof(SETTING_DATA), "Score");
}
void BM_Setting3(benchmark::State &state)
{
    EmptyPasses<CCollectSETTING3>(state, COLLECT_SETTING3, sizeof(SETTING_DATA), "Score");
}
void BM_Setting4(benchmark::State &state)
{
    EmptyPasses<CCollectSETTING4>(state, COLLECT_SETTING4, sizeof(SETTING_DATA), "Score");
}
void BM_ProductInfo(benchmark::State &state)
{
    EmptyPasses<CCollectProductInfo>(state, COLLECT_PRODUCTINFO, sizeof(PRODUCTS_INFO_DATA), "ProductInfo");
}

// The platform's part of one one-folder pass: the existence test and one
// listing of the empty folder.
void BM_FolderFloor(benchmark::State &state)
{
    std::string strIn = MakeFolder("floor");
    std::string strPattern = strIn + "/*";
    MeterPasses(state, [&] {
        BOOL bExists = PathFileExistsA(strIn.c_str()) && PathIsDirectoryA(strIn.c_str());
        benchmark::DoNotOptimize(bExists);
        CFileFind finder;
        BOOL bWorking = finder.FindFile(strPattern.c_str());
        while (bWorking)
        {
            bWorking = finder.FindNextFile();
            benchmark::DoNotOptimize(finder.IsDots());
        }
    });
}

// The stop test each pass makes (Run's loop test and the one after the
// folder): 1 000 waits with time-out 0 on an event nobody sets.
void BM_StopTestFloor(benchmark::State &state)
{
    HANDLE hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (auto _ : state)
    {
        for (int i = 0; i < PASSES; i++)
        {
            benchmark::DoNotOptimize(WaitForSingleObject(hEvent, 0));
        }
    }
    CloseHandle(hEvent);
}

// A collector on its own thread, as the program runs it.
template <class T> class TThreadBenchCollector : public T
{
};

double ProcessCpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_utime.tv_sec + (double)ru.ru_stime.tv_sec +
           ((double)ru.ru_utime.tv_usec + (double)ru.ru_stime.tv_usec) / 1e6;
}

// The six collector threads over empty folders for three seconds of real
// time: the process's CPU time (all threads, user and system) as a share of
// one core. The idle program's target for the whole of it is 0.5 %.
void BM_IdleThreads(benchmark::State &state)
{
    static const char *const s_apszKeyword[] = {"Quelt", "Score", "Score", "Score", "Score", "ProductInfo"};
    for (int i = 0; i < COLLECT_COUNT; i++)
    {
        SetBlock(i, s_apszKeyword[i]);
    }
    CRingQueue aQueue[] = {{sizeof(MINING_DATA), 20, 0}, {sizeof(SETTING_DATA), 5, 0},
                           {sizeof(SETTING_DATA), 5, 0}, {sizeof(SETTING_DATA), 5, 0},
                           {sizeof(SETTING_DATA), 5, 0}, {sizeof(PRODUCTS_INFO_DATA), 10, 0}};
    for (auto _ : state)
    {
        TThreadBenchCollector<CCollectMining> mining;
        TThreadBenchCollector<CCollectSETTING1> setting1;
        TThreadBenchCollector<CCollectSETTING2> setting2;
        TThreadBenchCollector<CCollectSETTING3> setting3;
        TThreadBenchCollector<CCollectSETTING4> setting4;
        TThreadBenchCollector<CCollectProductInfo> productInfo;
        mining.Init(&aQueue[COLLECT_MINING]);
        setting1.Init(&aQueue[COLLECT_SETTING1]);
        setting2.Init(&aQueue[COLLECT_SETTING2]);
        setting3.Init(&aQueue[COLLECT_SETTING3]);
        setting4.Init(&aQueue[COLLECT_SETTING4]);
        productInfo.Init(&aQueue[COLLECT_PRODUCTINFO]);
        double dStart = ProcessCpuSeconds();
        Sleep(3000);
        double dCpu = ProcessCpuSeconds() - dStart;
        state.counters["cpu_percent_of_one_core"] = benchmark::Counter(dCpu / 3.0 * 100.0);
        mining.Stop();
        setting1.Stop();
        setting2.Stop();
        setting3.Stop();
        setting4.Stop();
        productInfo.Stop();
    }
}

} // namespace

BENCHMARK(BM_Mining)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Setting1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Setting2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Setting3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Setting4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopTestFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleThreads)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Root();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string strCommand = "rm -rf '" + Root() + "'";
    return system(strCommand.c_str()) == 0 ? 0 : 1;
}

// Every heap allocation of the program passes through these counters.
// operator new takes its memory from malloc, so delete gives it back there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t n)
{
    g_nNew.fetch_add(1, std::memory_order_relaxed);
    void *p = malloc(n == 0 ? 1 : n);
    if (p == NULL)
    {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](size_t n)
{
    return operator new(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
    g_nNew.fetch_add(1, std::memory_order_relaxed);
    return malloc(n == 0 ? 1 : n);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept
{
    return operator new(n, std::nothrow);
}
void operator delete(void *p) noexcept
{
    free(p);
}
void operator delete[](void *p) noexcept
{
    free(p);
}
void operator delete(void *p, size_t) noexcept
{
    free(p);
}
void operator delete[](void *p, size_t) noexcept
{
    free(p);
}
