// Lists against std::list: append N items, walk them summing, then remove
// every item during a walk. Both run in every iteration; the iteration time
// is the list's, and "ratio" is list time / std::list time over the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <list>

#include "core/List.h"
#include "core/Services.h"

namespace {

using BenchClock = std::chrono::steady_clock;

// Google Benchmark may enter the benchmark function several times, for each argument and while it
// settles the iteration count, so the flag lets the list module start just once in the process.
// The service table is static so that the address given to the module stays valid after this
// returns.
void list_Ready(void)
{
    static ModuleServices services;
    static bool ready;
    if (!ready) {
        Services_FillDefaults(&services);
        List_SysInitialize(&services, nullptr);
        List_SysStartup();
        ready = true;
    }
}

// Leaves the list empty again, so one list serves every iteration and each starts from the same
// state. For a count of 16 the sum is 120.
int64_t RunList(LIST list, int count)
{
    for (int i = 0; i < count; i++)
        *static_cast<int*>(List_AddItem(list)) = i;
    int64_t sum = 0;
    for (void* p = List_GetFirst(list); p; p = List_GetNext(list))
        sum += *static_cast<int*>(p);
    // The step to the next item comes after the current one is removed and is given only the list,
    // so the walk relies on the list keeping its place across a removal.
    for (void* p = List_GetFirst(list); p; p = List_GetNext(list))
        List_RemoveItem(list, p);
    return sum;
}

int64_t RunStdList(std::list<int>& list, int count)
{
    for (int i = 0; i < count; i++)
        list.push_back(i);
    int64_t sum = 0;
    for (int v : list)
        sum += v;
    // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
    for (auto it = list.begin(); it != list.end();)
        it = list.erase(it);
    return sum;
}

void BM_ListInsertWalkRemove(benchmark::State& state)
{
    list_Ready();
    const int count = int(state.range(0));
    LIST list = List_Create(sizeof(int), 256);
    std::list<int> stdList;
    double listSeconds = 0, stdSeconds = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        // Using the returned sum keeps the compiler from dropping the summing walk.
        benchmark::DoNotOptimize(RunList(list, count));
        auto t1 = BenchClock::now();
        benchmark::DoNotOptimize(RunStdList(stdList, count));
        auto t2 = BenchClock::now();
        double listTime = std::chrono::duration<double>(t1 - t0).count();
        listSeconds += listTime;
        stdSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(listTime);
    }
    List_Destroy(list);
    // One operation is an item's whole trip: append, visit and removal.
    const double ops = double(state.iterations()) * count;
    state.counters["list_ns_per_item"] = listSeconds * 1e9 / ops;
    state.counters["std_ns_per_item"] = stdSeconds * 1e9 / ops;
    state.counters["ratio"] = stdSeconds > 0 ? listSeconds / stdSeconds : 0;
}

}  // namespace

BENCHMARK(BM_ListInsertWalkRemove)->Arg(16)->Arg(1000)->Arg(100000)->UseManualTime();
