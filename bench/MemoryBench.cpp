// Handle heap throughput against the system allocator: the same pattern of
// allocations, uses and frees on both, timed in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/Memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kBlocks = 1000;
// 4 MiB; a thousand blocks of at most 512 bytes ask for no more than 512,000 bytes, so the heap
// has ample room.
constexpr uint32_t kHeapSize = 0x400000;

struct Pattern {
    std::vector<uint32_t> sizes;     // one size per block
    std::vector<uint32_t> freeOrder; // a shuffled order for the frees
};

Pattern makePattern()
{
    Pattern pattern;
    // The fixed seed gives the same sizes on every run, and both allocators get the one pattern.
    std::mt19937 rng(99);
    for (uint32_t i = 0; i < kBlocks; i++) {
        // Sizes run from 16 to 512 bytes (the remainder is 0 to 496), so the 8-byte write in each
        // round always fits its block.
        pattern.sizes.push_back(16 + rng() % 497);
        pattern.freeOrder.push_back(i);
    }
    std::shuffle(pattern.freeOrder.begin(), pattern.freeOrder.end(), rng);
    return pattern;
}

// Allocate every block, use each once (lock, write, unlock), free half in a
// shuffled order, allocate those again, then free all. Returns operations done.
uint64_t handleRound(HandleHeap* heap, const Pattern& pattern, std::vector<MHANDLE>& handles)
{
    for (uint32_t i = 0; i < kBlocks; i++)
        handles[i] = Memory_AllocHandle(heap, pattern.sizes[i]);
    for (uint32_t i = 0; i < kBlocks; i++) {
        std::memset(Memory_LockHandle(handles[i]), int(i), 8);
        Memory_UnlockHandle(handles[i]);
    }
    // The first 500 entries of the shuffled order are freed while the other 500 blocks stay
    // allocated, which scatters the gaps through the heap.
    for (uint32_t i = 0; i < kBlocks / 2; i++)
        Memory_FreeHandle(handles[pattern.freeOrder[i]]);
    // Each new handle goes back into the slot just freed, with the same size, so all slots are
    // live again and the last loop frees each handle exactly once.
    for (uint32_t i = 0; i < kBlocks / 2; i++) {
        uint32_t index = pattern.freeOrder[i];
        handles[index] = Memory_AllocHandle(heap, pattern.sizes[index]);
    }
    for (uint32_t i = 0; i < kBlocks; i++)
        Memory_FreeHandle(handles[pattern.freeOrder[i]]);
    // 5000 for 1000 blocks: 1000 allocations, 1000 locks, 1000 unlocks, 500 frees, 500 allocations
    // again and 1000 final frees.
    return uint64_t(kBlocks) * 4 + kBlocks;
}

uint64_t mallocRound(const Pattern& pattern, std::vector<void*>& blocks)
{
    for (uint32_t i = 0; i < kBlocks; i++)
        blocks[i] = std::malloc(pattern.sizes[i]);
    for (uint32_t i = 0; i < kBlocks; i++) {
        std::memset(blocks[i], int(i), 8);
        // Makes the block's address count as used, since a compiler may otherwise remove a malloc
        // and free pair along with the write between them.
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (uint32_t i = 0; i < kBlocks / 2; i++)
        std::free(blocks[pattern.freeOrder[i]]);
    for (uint32_t i = 0; i < kBlocks / 2; i++) {
        uint32_t index = pattern.freeOrder[i];
        blocks[index] = std::malloc(pattern.sizes[index]);
    }
    for (uint32_t i = 0; i < kBlocks; i++)
        std::free(blocks[pattern.freeOrder[i]]);
    return uint64_t(kBlocks) * 4 + kBlocks;
}

void BM_HandleHeapVsMalloc(benchmark::State& state)
{
    Pattern pattern = makePattern();
    void* area = std::aligned_alloc(16, kHeapSize);
    // At most 1000 handles are live at once, below the 1016 passed here.
    HandleHeap* heap = Memory_CreateHeap(area, kHeapSize, kBlocks + 16);
    std::vector<MHANDLE> handles(kBlocks);
    std::vector<void*> blocks(kBlocks);
    double heapSeconds = 0, mallocSeconds = 0;
    uint64_t ops = 0;
    // Without manual timing, the benchmark's own time covers both rounds together; the counters
    // below tell them apart.
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        ops += handleRound(heap, pattern, handles);
        Clock::time_point middle = Clock::now();
        mallocRound(pattern, blocks);
        Clock::time_point end = Clock::now();
        heapSeconds += std::chrono::duration<double>(middle - start).count();
        mallocSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["heap_ns_per_op"] = heapSeconds * 1e9 / double(ops);
    // Divided by the handle round's count, so both figures share one divisor and their quotient
    // equals the ratio below.
    state.counters["malloc_ns_per_op"] = mallocSeconds * 1e9 / double(ops);
    state.counters["ratio_vs_malloc"] = heapSeconds / mallocSeconds;
    // The heap lies inside the area, so it is destroyed before the area is freed.
    Memory_DestroyHeap(heap);
    std::free(area);
}
BENCHMARK(BM_HandleHeapVsMalloc)->Unit(benchmark::kMicrosecond);

}  // namespace
