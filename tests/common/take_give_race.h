// Threads that take an item from a shared pool and give it back, as fast as
// they can, all released together so they contend from the first round.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Each of nThreads threads runs nRounds rounds: fnTake() (NULL: pool empty
// this round), marks the item held through fnHolders(p), a std::atomic<int>,
// then fnGive(p). Returns how often an item was found held by another thread
// already: a pool that hands one item to two holders makes it non-zero.
template <class TAKE, class HOLDERS, class GIVE>
int CountDoubleHolds(int nThreads, int nRounds, TAKE fnTake, HOLDERS fnHolders, GIVE fnGive)
{
    std::atomic<bool> bGo{false};
    std::atomic<int> nDoubleHolds{0};
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < nThreads; ++t)
        vecThreads.emplace_back(
            [&]
            {
                while (!bGo.load())
                    std::this_thread::yield();
                for (int r = 0; r < nRounds; ++r)
                {
                    auto *p = fnTake();
                    if (p == nullptr)
                        continue;
                    std::atomic<int> &nHolders = fnHolders(p);
                    if (nHolders.fetch_add(1) != 0)
                        nDoubleHolds.fetch_add(1);
                    nHolders.fetch_sub(1);
                    fnGive(p);
                }
            });
    bGo.store(true);
    for (auto &t : vecThreads)
        t.join();
    return nDoubleHolds.load();
}
