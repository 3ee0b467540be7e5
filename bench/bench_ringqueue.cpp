// The ring queue beside boost::lockfree::spsc_queue: records of 608 bytes
// (the mining record) through 20 slots, nanoseconds per element.
// PingPong is the system's own pattern (the writer takes one record per
// kind every 100 ms, so producer and consumer never contend); Stream runs a
// producer and a consumer thread flat out.
#include "engine/ringqueue.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstring>
#include <thread>

namespace
{
struct Record
{
    BYTE ab[608];
};

const UINT SLOTS = 20;
const int STREAMED = 200000;

typedef boost::lockfree::spsc_queue<Record, boost::lockfree::capacity<SLOTS>> BoostQueue;

struct OurSide
{
    CRingQueue queue{sizeof(Record), SLOTS, 0};
    bool Push(const Record &t)
    {
        return queue.Push(&t, 0) != FALSE;
    }
    bool Pop(Record &t)
    {
        return queue.Pop(&t, 0) > 0;
    }
};

struct BoostSide
{
    BoostQueue queue;
    bool Push(const Record &t)
    {
        return queue.push(t);
    }
    bool Pop(Record &t)
    {
        return queue.pop(t);
    }
};

void PerElement(benchmark::State &state, int64_t nElements)
{
    state.SetItemsProcessed(nElements);
    // Seconds per element, shown with an SI prefix ("53.7n" is 53.7 ns).
    state.counters["per_element"] =
        benchmark::Counter(static_cast<double>(nElements), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Side> void PingPong(benchmark::State &state)
{
    Side side;
    Record tIn, tOut;
    memset(&tIn, 0x5A, sizeof(tIn));
    int64_t nElements = 0;
    for (auto _ : state)
    {
        tIn.ab[0] = static_cast<BYTE>(nElements);
        if (!side.Push(tIn) || !side.Pop(tOut))
            state.SkipWithError("queue refused");
        benchmark::DoNotOptimize(tOut);
        ++nElements;
    }
    PerElement(state, nElements);
}

template <class Side> void Stream(benchmark::State &state)
{
    Side side;
    int64_t nElements = 0;
    for (auto _ : state)
    {
        std::thread consumer(
            [&]
            {
                Record t;
                for (int n = 0; n < STREAMED;)
                {
                    if (side.Pop(t))
                        ++n;
                    benchmark::DoNotOptimize(t);
                }
            });
        Record t;
        memset(&t, 0x33, sizeof(t));
        for (int n = 0; n < STREAMED;)
        {
            if (side.Push(t))
                ++n;
        }
        consumer.join();
        nElements += STREAMED;
    }
    PerElement(state, nElements);
}
} // namespace

BENCHMARK_TEMPLATE(PingPong, OurSide)->Name("PingPong/CRingQueue");
BENCHMARK_TEMPLATE(PingPong, BoostSide)->Name("PingPong/boost_spsc_queue");
BENCHMARK_TEMPLATE(Stream, OurSide)->Name("Stream/CRingQueue")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Stream, BoostSide)->Name("Stream/boost_spsc_queue")->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
