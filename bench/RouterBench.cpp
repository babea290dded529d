// Messages through the router against a plain queue of the same bytes.
//
// One message is: build an FXSpawn record, post it to the own object-database
// queue (a copy in the router's handle heap), take it, read it back and free
// it. The baseline does the same with a std::deque of byte vectors. Both run
// in batches of 64 so that records really wait in the queue. Reported:
// router messages per second and the ratio router / deque (1.0 = as fast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <vector>

#include "core/Memory.h"
#include "core/Services.h"
#include "world/NetMsg.h"
#include "world/Router.h"

namespace {

constexpr int kBatch = 64;

int Quiet(const char*, ...) { return 0; }

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void RouterBatch(float& sink)
{
    const float pos[3] = {1.0f, 2.0f, 3.0f};
    for (int i = 0; i < kBatch; ++i)
        NetMsg_Post(0x800, 0, NetMsg_MakeDbmFXSpawn(uint32_t(i), 7, 3, pos));
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM)) {
        uint32_t length = Router_GetMessageLength(h);
        auto* record = static_cast<const uint8_t*>(Memory_LockHandle(h));
        uint32_t kind, sector, parameter;
        float p[3];
        NetMsg_BreakDbmFXSpawn(record, length, &kind, &sector, &parameter, p);
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
        sink += p[0] + float(kind);
    }
}

void DequeBatch(std::deque<std::vector<uint8_t>>& queue, float& sink)
{
    const float pos[3] = {1.0f, 2.0f, 3.0f};
    for (int i = 0; i < kBatch; ++i) {
        NetMessage* m = NetMsg_MakeDbmFXSpawn(uint32_t(i), 7, 3, pos);
        queue.emplace_back(m->bytes, m->bytes + m->size);
    }
    while (!queue.empty()) {
        const std::vector<uint8_t>& record = queue.front();
        uint32_t kind, sector, parameter;
        float p[3];
        NetMsg_BreakDbmFXSpawn(record.data(), uint32_t(record.size()), &kind, &sector, &parameter, p);
        sink += p[0] + float(kind);
        queue.pop_front();
    }
}

void BM_RouterPostAndConsume(benchmark::State& state)
{
    static ModuleServices services;
    Services_FillDefaults(&services);
    services.statusPrint = services.errorPrint = services.warningPrint = Quiet;
    Router_SysInitialize(&services, nullptr);
    Router_SysStartup();

    float sink = 0;
    std::deque<std::vector<uint8_t>> queue;
    double routerTime = 0, dequeTime = 0;
    int64_t batches = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        RouterBatch(sink);
        routerTime += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        DequeBatch(queue, sink);
        dequeTime += Seconds(t0);
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    double messages = double(batches) * kBatch;
    state.counters["router_msgs_per_s"] = messages / routerTime;
    state.counters["deque_msgs_per_s"] = messages / dequeTime;
    state.counters["router_vs_deque"] = dequeTime / routerTime;

    Router_SysShutdown();
    Router_SysTerminate();
}
BENCHMARK(BM_RouterPostAndConsume)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
