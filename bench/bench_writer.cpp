// The database writer at rest: six empty queues, as most of the day goes.
// StorePasses runs 1 000 passes over the six queues (StorePass alone, without
// the loop's wait on the stop event) and reports their CPU time, with the
// heap allocations per pass beside it. IdleThread runs the real thread on
// the real clock for five seconds (fifty passes with everything around them)
// and reports the process's CPU time as a share of one core (cpu_share:
// 0.005 is 0.5 %) and per 1 000 passes (cpu_ms_per_1000_passes).
//
// An empty pass never reaches the database: no connection is made, so the
// benchmark needs no PLOVANTE_TEST_DB_* settings. System calls are not
// counted here; run it under `strace -f -c` for those.
#include "engine/datatodb.h"
#include "engine/ringqueue.h"
#include "platform/kernel.h"

#include "bench/malloc_count.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace
{
const int PASSES = 1000;

// The writer over six empty queues of the engine's sizes, without a
// connection.
class CIdleWriter : public CDataToDB
{
public:
    CIdleWriter()
    {
        m_pQueMining = &m_aQueue[0];
        m_pQueSetting1 = &m_aQueue[1];
        m_pQueSetting2 = &m_aQueue[2];
        m_pQueSetting3 = &m_aQueue[3];
        m_pQueSetting4 = &m_aQueue[4];
        m_pQueProductInfo = &m_aQueue[5];
    }

    void Passes(int nPasses)
    {
        for (int i = 0; i < nPasses; i++)
            benchmark::DoNotOptimize(StorePass());
    }

private:
    CRingQueue m_aQueue[6] = {{sizeof(MINING_DATA), 20, 0}, {sizeof(SETTING_DATA), 5, 0},
                              {sizeof(SETTING_DATA), 5, 0}, {sizeof(SETTING_DATA), 5, 0},
                              {sizeof(SETTING_DATA), 5, 0}, {sizeof(PRODUCTS_INFO_DATA), 10, 0}};
};

double ProcessCpuSeconds()
{
    struct rusage tUsage;
    getrusage(RUSAGE_SELF, &tUsage);
    return (double)tUsage.ru_utime.tv_sec + (double)tUsage.ru_stime.tv_sec +
           ((double)tUsage.ru_utime.tv_usec + (double)tUsage.ru_stime.tv_usec) / 1e6;
}

void StorePasses(benchmark::State &state)
{
    CIdleWriter writer;
    writer.Passes(10);
    long nAllocs = 0;
    for (auto _ : state)
    {
        long nBefore = MallocCount();
        writer.Passes(PASSES);
        nAllocs += MallocCount() - nBefore;
    }
    state.counters["allocs_per_pass"] = (double)nAllocs / (double)(state.iterations() * PASSES);
}

void IdleThread(benchmark::State &state)
{
    for (auto _ : state)
    {
        CIdleWriter writer;
        double dStart = ProcessCpuSeconds();
        auto tStart = std::chrono::steady_clock::now();
        writer.Start(-1, 0);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        writer.Stop();
        double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        double dCpu = ProcessCpuSeconds() - dStart;
        state.SetIterationTime(dWall);
        state.counters["cpu_share"] = dCpu / dWall;
        // The thread sleeps 100 ms after each pass.
        state.counters["cpu_ms_per_1000_passes"] = dCpu * 1000.0 / (dWall / 0.1) * 1000.0;
    }
}
} // namespace

BENCHMARK(StorePasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleThread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
