/*
 * Exercises the memory module: handle heaps with movable blocks, item pools, the tracked malloc
 * heap, fatal checks, text dumps and the module life cycle. The fixture fills a services table,
 * replaces its print and allocation entries with functions that record or refuse, and starts the
 * module on it for each test. What those functions see ends up in variables at file level, which
 * tests read and clear between steps. Expected sizes rest on 16-byte headers and 16-byte rounding,
 * with blocks carved from the high end of a free block. Death tests run their statement in a child
 * process, so the heap in the test itself stays as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Memory.h"
#include "core/Module.h"
#include "core/Services.h"
#include "platform/OsFile.h"

namespace {

// Filled by the print hooks, one entry per call. One printed line of output can therefore take up
// two entries, such as a title and its result.
std::vector<std::string> statusLines, warningLines;
std::vector<uint32_t> purgeCalls;
// What the purge callback does when called. Left empty, the callback only records the request and
// reports that nothing was released.
std::function<int(uint32_t)> purgeAction;
bool failLargeAllocs;

std::string formatLine(const char* format, va_list args)
{
    // Text beyond 511 characters is cut off by vsnprintf, which still terminates the line.
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    return line;
}

int captureStatus(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    statusLines.push_back(formatLine(format, args));
    va_end(args);
    return 1;
}

int captureWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    warningLines.push_back(formatLine(format, args));
    va_end(args);
    return 1;
}

int recordPurge(uint32_t bytes)
{
    // The size is recorded before the action runs, so a call shows up even if the action changes
    // the heap. A result of 0 makes a failing allocation give up; a result of 1 makes it try
    // again.
    purgeCalls.push_back(bytes);
    return purgeAction ? purgeAction(bytes) : 0;
}

// A memAlloc that refuses blocks above 256 bytes while failLargeAllocs is set.
void* failingAlloc(size_t size)
{
    // Small requests still pass, so a pool's own record can be made while its item block is
    // refused: 100 items of 64 bytes ask for well over 256.
    return failLargeAllocs && size > 256 ? nullptr : Memory_Alloc(size);
}

// A literal text as a death-test pattern.
std::string literal(const std::string& text)
{
    // EXPECT_DEATH matches a regular expression, so a condition such as ((pItem)->...) would be
    // read as groups. Each special character gets a backslash in front of it.
    std::string out;
    for (char c : text) {
        if (std::strchr("()[]{}*+?.^$|\\", c))
            out += '\\';
        out += c;
    }
    return out;
}

std::string readFile(const std::string& path)
{
    // Opened in binary mode so that lengths and line ends compare exactly. A file that cannot be
    // opened gives the same empty text as an empty file.
    OsFile* file = OsFile_Open(path.c_str(), "rb");
    if (!file)
        return "";
    std::string text;
    char buffer[4096];
    int32_t count;
    while ((count = OsFile_Read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    OsFile_Close(file);
    return text;
}

std::string hex8(const void* address)
{
    char text[16];
    // Keeps the low 32 bits only, as the dumps and status messages do. On a 64-bit system the
    // upper half of the address is dropped.
    snprintf(text, sizeof text, "%08X", unsigned(uint32_t(uintptr_t(address))));
    return text;
}

class MemoryTest : public ::testing::Test {
protected:
    ModuleServices services{};
    // Memory handed to the heaps, one entry per newHeap call in the same order, so an index here
    // also finds the heap made with it. The fixture frees it; destroying a heap does not.
    std::vector<void*> areas;
    std::vector<HandleHeap*> heaps;

    void SetUp() override
    {
        // The defaults go in first and the hooks replace some of them before the module is started
        // with the table.
        Services_FillDefaults(&services);
        services.statusPrint = captureStatus;
        services.warningPrint = captureWarning;
        services.memAlloc = failingAlloc;
        ASSERT_EQ(Memory_SysInitialize(&services, nullptr), 0);
        // Cleared after initialisation because that prints status lines of its own.
        statusLines.clear();
        warningLines.clear();
        purgeCalls.clear();
        purgeAction = nullptr;
        failLargeAllocs = false;
    }

    void TearDown() override
    {
        // Heaps go before the areas they manage, and both before the module is terminated.
        for (HandleHeap* heap : heaps)
            Memory_DestroyHeap(heap);
        for (void* area : areas)
            std::free(area);
        Memory_SysTerminate();
    }

    HandleHeap* newHeap(uint32_t size, uint32_t handles)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up.
        // The 16-byte alignment of the area carries over to the blocks in it.
        void* area = std::aligned_alloc(16, (size + 15) & ~15u);
        areas.push_back(area);
        HandleHeap* heap = Memory_CreateHeap(area, size, handles);
        heaps.push_back(heap);
        return heap;
    }

    uint8_t* areaOf(size_t index) { return static_cast<uint8_t*>(areas[index]); }

    static std::vector<uint32_t> freeBlocks(HandleHeap* heap)
    {
        // Returns payload sizes without headers, in address order and not in free-list order. Room
        // for 64 is enough for these tests: neighbouring free blocks merge, so 48 live handles can
        // separate at most 49 of them.
        std::vector<uint32_t> sizes(64);
        uint32_t count = Memory_GetFreeBlocks(heap, sizes.data(), uint32_t(sizes.size()));
        sizes.resize(count);
        return sizes;
    }

    static HeapStats stats(HandleHeap* heap)
    {
        HeapStats out;
        Memory_GetHeapStats(heap, &out);
        return out;
    }
};

using Sizes = std::vector<uint32_t>;

// ---------------------------------------------------------------------------
// Handle heaps

TEST_F(MemoryTest, NewHeapIsOneFreeBlockWithTheEndHeader)
{
    HandleHeap* heap = newHeap(0x10000, 64);
    // The area loses 16 bytes to the free block's header and 16 to the end header: 0x10000 - 0x20
    // = 0xFFE0.
    EXPECT_EQ(freeBlocks(heap), Sizes{0xFFE0});
    // The free counter does not take headers off, so an empty heap reports its full size.
    EXPECT_EQ(Memory_GetHeapFree(heap), 0x10000u);
    HeapStats s = stats(heap);
    EXPECT_EQ(s.heapSize, 0x10000u);
    EXPECT_EQ(s.heapHandles, 64u);
    EXPECT_EQ(s.purgeThreshold, 0x10000u);
    EXPECT_EQ(s.totalHandles, 0u);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, HandleSizesRoundUpToSixteen)
{
    struct Case { uint32_t request, size; };
    const Case cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {1000, 1008}};
    HandleHeap* heap = newHeap(0x10000, 16);
    uint32_t used = 0;
    for (const Case& c : cases) {
        MHANDLE h = Memory_AllocHandle(heap, c.request);
        ASSERT_NE(h, nullptr) << c.request;
        EXPECT_EQ(Memory_GetHandleSize(h), c.size) << c.request;
        EXPECT_EQ(uintptr_t(MEMREF(h)) % 16, 0u) << c.request;
        used += c.size;
        // Only the rounded payload is subtracted. After all five cases that is 16 + 16 + 16 + 32 +
        // 1008 = 1088 bytes, although five headers are in use too.
        EXPECT_EQ(Memory_GetHeapFree(heap), 0x10000u - used);
    }
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, CarvingSplitsOnlyWhenThirtyTwoBytesAreLeft)
{
    // A 0x1000 heap starts with one free block of 0xFE0 bytes.
    struct Case { uint32_t request, blockSize; Sizes freeAfter; };
    // A remainder needs 16 bytes for a header and at least 16 for data. With 0x800 taken, 0xFE0 -
    // 0x800 - 0x10 = 0x7D0 stays free in front.
    const Case cases[] = {
        {0xFD0, 0xFE0, {}},        // 16 bytes over: the whole block
        {0xFC1, 0xFE0, {}},        // rounds to 0xFD0: the whole block
        {0xFC0, 0xFC0, {16}},      // 32 bytes over: front of 16 stays free
        {0x800, 0x800, {0x7D0}},
    };
    for (const Case& c : cases) {
        HandleHeap* heap = newHeap(0x1000, 8);
        // Each case makes a new heap, so its area is the last one in the list.
        uint8_t* area = areaOf(areas.size() - 1);
        MHANDLE h = Memory_AllocHandle(heap, c.request);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Memory_GetHandleSize(h), c.blockSize) << std::hex << c.request;
        EXPECT_EQ(freeBlocks(heap), c.freeAfter) << std::hex << c.request;
        // The new block is the tail of the free block: it ends at the end header.
        EXPECT_EQ(static_cast<uint8_t*>(MEMREF(h)) + c.blockSize, area + 0x1000 - 16);
        Memory_CheckHeap(heap);
    }
}

TEST_F(MemoryTest, BestFitPrefersTheSmallestAndTheFirstOfEqualSizes)
{
    HandleHeap* heap = newHeap(0x1000, 16);
    // From the top down: a(0x100) s1(16) b(0x40) s2(16) c(0x40) s3(16) d(0x80) s4(16), then the front free block.
    MHANDLE a = Memory_AllocHandle(heap, 0x100);
    // The small blocks s1 to s4 stay allocated and keep the four freed blocks from merging with
    // each other or with the front.
    MHANDLE s1 = Memory_AllocHandle(heap, 16);
    MHANDLE b = Memory_AllocHandle(heap, 0x40);
    MHANDLE s2 = Memory_AllocHandle(heap, 16);
    MHANDLE c = Memory_AllocHandle(heap, 0x40);
    MHANDLE s3 = Memory_AllocHandle(heap, 16);
    MHANDLE d = Memory_AllocHandle(heap, 0x80);
    MHANDLE s4 = Memory_AllocHandle(heap, 16);
    ASSERT_TRUE(a && s1 && b && s2 && c && s3 && d && s4);
    void* bAddress = MEMREF(b);
    void* cAddress = MEMREF(c);
    Memory_FreeHandle(a);
    Memory_FreeHandle(b);   // free list now: b, a, front
    Memory_FreeHandle(d);   // d, b, a, front
    Memory_FreeHandle(c);   // c, d, b, a, front
    // 0x40 fits c and b exactly; c comes first in the list.
    MHANDLE e = Memory_AllocHandle(heap, 0x31);
    EXPECT_EQ(MEMREF(e), cAddress);
    MHANDLE f = Memory_AllocHandle(heap, 0x40);
    EXPECT_EQ(MEMREF(f), bAddress);
    Memory_CheckHeap(heap);
    // Both requests fitted an existing free block, so nothing had to be moved.
    EXPECT_EQ(stats(heap).compactCount, 0u);
}

TEST_F(MemoryTest, FreeingBetweenTwoFreeBlocksMergesAllThree)
{
    HandleHeap* heap = newHeap(0x1000, 8);
    // Carved from the top down: a at the end, then b, c, d in front of it.
    MHANDLE a = Memory_AllocHandle(heap, 0x100);
    MHANDLE b = Memory_AllocHandle(heap, 0x80);
    MHANDLE c = Memory_AllocHandle(heap, 0x40);
    MHANDLE d = Memory_AllocHandle(heap, 0x100);
    ASSERT_TRUE(a && b && c && d);
    // 0xFE0 less the four payloads and their four headers is 0xCE0.
    uint32_t front = 0xFE0 - (0x100 + 0x80 + 0x40 + 0x100 + 4 * 16);
    EXPECT_EQ(freeBlocks(heap), Sizes{front});
    Memory_FreeHandle(a);
    Memory_FreeHandle(c);
    EXPECT_EQ(freeBlocks(heap), (Sizes{front, 0x40, 0x100}));
    Memory_FreeHandle(b);
    // Freeing clears the master pointer, so a stale handle can be told from a live one.
    EXPECT_EQ(*b, nullptr);
    // Merging also wins back the headers of b and a, the 32 in the sum: 0x40 + 0x80 + 0x100 + 0x20
    // = 0x1E0.
    EXPECT_EQ(freeBlocks(heap), (Sizes{front, 0x40 + 0x80 + 0x100 + 32}));
    Memory_CheckHeap(heap);
    Memory_FreeHandle(d);
    EXPECT_EQ(freeBlocks(heap), Sizes{0xFE0});
    EXPECT_EQ(Memory_GetHeapFree(heap), 0x1000u);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, CompactionSlidesAnUnlockedBlockAndMovesItsMasterPointer)
{
    HandleHeap* heap = newHeap(0x1000, 8);
    MHANDLE top = Memory_AllocHandle(heap, 0x700);
    MHANDLE u = Memory_AllocHandle(heap, 0x100);
    Memory_FreeHandle(top);
    // The heap is split by u: 0xFE0 - 0x710 - 0x110 = 0x7C0 in front and 0x700 behind. Neither
    // part holds 0x800, but together they do.
    ASSERT_EQ(freeBlocks(heap), (Sizes{0x7C0, 0x700}));
    std::memset(MEMREF(u), 0x5A, 0x100);
    void* before = MEMREF(u);
    // Drops the start-up output so that the compaction message can be counted below.
    statusLines.clear();

    MHANDLE big = Memory_AllocHandle(heap, 0x800);
    ASSERT_NE(big, nullptr);
    // The handle stays valid while the address behind it changes. A raw pointer taken before an
    // allocation must not be used after it unless the block is locked.
    EXPECT_NE(MEMREF(u), before);
    EXPECT_EQ(MEMREF(u), areaOf(0) + 16);   // slid down to the start
    for (int i = 0; i < 0x100; i++)
        ASSERT_EQ(static_cast<uint8_t*>(MEMREF(u))[i], 0x5A);
    EXPECT_EQ(stats(heap).compactCount, 1u);
    ASSERT_EQ(statusLines.size(), 1u);
    EXPECT_EQ(statusLines[0], "Compacting heap (" + hex8(heap) + ") for 2048 bytes....\n");
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, LockedBlockBetweenFreeBlocksAsksThePurgeCallback)
{
    HandleHeap* heap = newHeap(0x1000, 8);
    MHANDLE top = Memory_AllocHandle(heap, 0x700);
    MHANDLE u = Memory_AllocHandle(heap, 0x100);
    Memory_FreeHandle(top);
    // A locked block cannot slide, so the free space on both sides of it cannot be joined.
    void* pinned = Memory_LockHandle(u);

    // No callback: the allocation simply fails.
    EXPECT_EQ(Memory_AllocHandle(heap, 0x800), nullptr);
    EXPECT_EQ(MEMREF(u), pinned);

    // The free space is large enough but split: the shortfall wraps around.
    Memory_SetPurgeCallback(heap, recordPurge);
    EXPECT_EQ(Memory_AllocHandle(heap, 0x800), nullptr);
    // 0x800 - 0xEC0 is negative and arrives as 0xFFFFF940. A callback must therefore not take the
    // number as an amount it can always release.
    EXPECT_EQ(purgeCalls, Sizes{uint32_t(0x800 - (0x7C0 + 0x700))});
    EXPECT_EQ(MEMREF(u), pinned);
    EXPECT_EQ(stats(heap).compactCount, 0u);

    // A callback that releases the pin lets the retry compact and succeed.
    purgeCalls.clear();
    // Captures the handle and not the address, which may change as soon as the lock is gone.
    purgeAction = [u](uint32_t) {
        Memory_UnlockHandle(u);
        return 1;
    };
    // Switches off the low-space warning, which would otherwise add a second call once the
    // allocation succeeds.
    Memory_SetPurgeThreshold(heap, 0);
    MHANDLE big = Memory_AllocHandle(heap, 0x800);
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(purgeCalls.size(), 1u);
    EXPECT_NE(MEMREF(u), pinned);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, PurgeThresholdWarnsTheOwnerWithTheShortfall)
{
    HandleHeap* heap = newHeap(0x1000, 8);
    Memory_SetPurgeCallback(heap, recordPurge);
    // The default threshold of 0x10000 is above anything this heap holds.
    ASSERT_NE(Memory_AllocHandle(heap, 16), nullptr);
    // 0xFF0 bytes are free after the allocation, so the shortfall is 0x10000 - 0xFF0 = 0xF010. The
    // allocation succeeds although the callback released nothing.
    EXPECT_EQ(purgeCalls, Sizes{0x10000 - (0x1000 - 16)});

    purgeCalls.clear();
    Memory_SetPurgeThreshold(heap, 0x800);
    ASSERT_NE(Memory_AllocHandle(heap, 0x6F0), nullptr);   // free 0x900
    ASSERT_NE(Memory_AllocHandle(heap, 0x100), nullptr);   // free 0x800: not below
    EXPECT_TRUE(purgeCalls.empty());
    ASSERT_NE(Memory_AllocHandle(heap, 1), nullptr);       // free 0x7F0
    // The single byte takes 16, which leaves 0x7F0 and a shortfall of 0x800 - 0x7F0 = 16.
    EXPECT_EQ(purgeCalls, Sizes{16});
}

TEST_F(MemoryTest, MasterPointersAreSearchedFromTheLastOneUsed)
{
    HandleHeap* heap = newHeap(0x1000, 3);
    MHANDLE a = Memory_AllocHandle(heap, 16);
    MHANDLE b = Memory_AllocHandle(heap, 16);
    EXPECT_EQ(b, a + 1);
    Memory_FreeHandle(a);
    MHANDLE c = Memory_AllocHandle(heap, 16);
    // The first entry is free again, but the search goes on from b and finds the third one before
    // it wraps.
    EXPECT_EQ(c, a + 2);
    MHANDLE d = Memory_AllocHandle(heap, 16);   // wraps to the first entry
    EXPECT_EQ(d, a);

    // Every entry in use: without a callback the allocation fails...
    EXPECT_EQ(Memory_AllocHandle(heap, 16), nullptr);
    // ...with one, it is asked for one handle until it frees one.
    Memory_SetPurgeCallback(heap, recordPurge);
    // Keeps the low-space warning out of the record, so the only call left is the one asking for a
    // handle.
    Memory_SetPurgeThreshold(heap, 0);
    purgeAction = [b](uint32_t) {
        Memory_FreeHandle(b);
        return 1;
    };
    EXPECT_EQ(Memory_AllocHandle(heap, 16), b);
    EXPECT_EQ(purgeCalls, Sizes{1});
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, RequestsTheHeapCannotHoldFailWithoutPurging)
{
    HandleHeap* heap = newHeap(0x1000, 4);
    Memory_SetPurgeCallback(heap, recordPurge);
    Memory_SetPurgeThreshold(heap, 0);
    // 0xFE1 rounds to 0xFF0, just above the largest block of 0xFE0. Rounding 0xFFFFFFF8 up in 32
    // bits would wrap to 0, so a request like that has to be refused and not served as a tiny one.
    for (uint32_t size : {0xFE1u, 0x200000u, 0xFFFFFFF8u})
        EXPECT_EQ(Memory_AllocHandle(heap, size), nullptr) << std::hex << size;
    EXPECT_TRUE(purgeCalls.empty());
    // The two larger sizes produce a warning; 0xFE1 fails without one.
    EXPECT_EQ(warningLines.size(), 2u);
    EXPECT_EQ(warningLines[0], "Memory_AllocHandle: attempting to alloc a handle of size 2097152\n");
    // The largest block this heap can hold still succeeds after the refusals.
    ASSERT_NE(Memory_AllocHandle(heap, 0xFE0), nullptr);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, LocksCountUpToTwoHundredFiftyFour)
{
    HandleHeap* heap = newHeap(0x1000, 4);
    MHANDLE h = Memory_AllocHandle(heap, 32);
    // Locks nest: each call returns the same address and adds one to a count kept in the top byte
    // of sizeLock.
    for (int i = 0; i < 254; i++)
        ASSERT_EQ(Memory_LockHandle(h), MEMREF(h));
    EXPECT_EQ(stats(heap).totalLock, 254u);
    EXPECT_EQ(stats(heap).peakLock, 254u);
    Memory_CheckHeap(heap);
    // The extra lock is tried in the child process, so the count here is still 254 and the loop
    // below brings it to exactly 0.
    EXPECT_DEATH(Memory_LockHandle(h), literal("((pItem)->header.alloc.sizeLock >> 24) != 254"));
    for (int i = 0; i < 254; i++)
        Memory_UnlockHandle(h);
    EXPECT_EQ(stats(heap).totalLock, 0u);
    EXPECT_DEATH(Memory_UnlockHandle(h), literal("((pItem)->header.alloc.sizeLock >> 24) != 0"));
    // Freeing a locked block takes its locks off the total.
    Memory_LockHandle(h);
    Memory_LockHandle(h);
    Memory_FreeHandle(h);
    EXPECT_EQ(stats(heap).totalLock, 0u);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, ReallocGivesANewHandleWithTheOldContents)
{
    HandleHeap* heap = newHeap(0x1000, 8);
    MHANDLE h = Memory_AllocHandle(heap, 40);
    // Fills all 48 bytes the block really has, not just the 40 asked for, because the copy below
    // is checked over the full block.
    for (int i = 0; i < 48; i++)
        static_cast<uint8_t*>(MEMREF(h))[i] = uint8_t(i + 1);

    MHANDLE bigger = Memory_ReallocHandle(h, 200);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger, h);
    // The old handle dies on success. Callers must store the returned handle and forget the one
    // they passed in.
    EXPECT_EQ(*h, nullptr);
    EXPECT_EQ(Memory_GetHandleSize(bigger), 208u);
    for (int i = 0; i < 48; i++)
        ASSERT_EQ(static_cast<uint8_t*>(MEMREF(bigger))[i], uint8_t(i + 1));

    MHANDLE smaller = Memory_ReallocHandle(bigger, 5);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(Memory_GetHandleSize(smaller), 16u);
    // Shrinking keeps the front of the contents, here the five bytes asked for.
    EXPECT_EQ(std::memcmp(MEMREF(smaller), "\x01\x02\x03\x04\x05", 5), 0);

    // A failed realloc leaves the old handle as it was.
    EXPECT_EQ(Memory_ReallocHandle(smaller, 0x2000), nullptr);
    EXPECT_EQ(Memory_GetHandleSize(smaller), 16u);
    EXPECT_EQ(stats(heap).totalHandles, 1u);
    // Neither the two successful calls nor the failed one leave a lock behind.
    EXPECT_EQ(stats(heap).totalLock, 0u);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, CompactHeapGathersTheFreeSpaceAroundLockedBlocks)
{
    HandleHeap* heap = newHeap(0x2000, 32);
    std::vector<MHANDLE> handles;
    for (int i = 0; i < 12; i++) {
        // Sizes grow by 16 per block, so moved blocks differ in length. The fill covers 0x80
        // bytes, the size of the smallest block, and so stays inside each of them.
        handles.push_back(Memory_AllocHandle(heap, 0x80 + 16 * i));
        std::memset(MEMREF(handles.back()), 'a' + i, 0x80);
    }
    for (int i = 0; i < 12; i += 2)
        Memory_FreeHandle(handles[i]);
    void* pinned = Memory_LockHandle(handles[5]);
    // Six freed blocks, each cut off by a live neighbour, plus the free block in front.
    ASSERT_EQ(freeBlocks(heap).size(), 7u);

    EXPECT_EQ(Memory_CompactHeap(heap), 0);
    // Blocks behind the pinned one slide down to it; the rest to the start.
    EXPECT_EQ(freeBlocks(heap).size(), 2u);
    EXPECT_EQ(MEMREF(handles[5]), pinned);
    for (int i = 1; i < 12; i += 2)
        for (int j = 0; j < 0x80; j++)
            ASSERT_EQ(static_cast<char*>(MEMREF(handles[i]))[j], 'a' + i);
    Memory_CheckHeap(heap);

    Memory_UnlockHandle(handles[5]);
    Memory_CompactHeap(heap);
    // With the lock gone nothing divides the heap any more, so all free space ends up in one
    // block.
    EXPECT_EQ(freeBlocks(heap).size(), 1u);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, HeapCheckCatchesAnOverrunIntoTheNextHeader)
{
    HandleHeap* heap = newHeap(0x1000, 4);
    MHANDLE a = Memory_AllocHandle(heap, 32);
    MHANDLE b = Memory_AllocHandle(heap, 32);   // in front of a
    Memory_CheckHeap(heap);
    // Blocks are carved from the top down, so the header of a directly follows the 32 bytes of b.
    // Writing past b is what would damage it.
    uint8_t* header = static_cast<uint8_t*>(MEMREF(b)) + 32;   // a's header
    ASSERT_EQ(header + 16, MEMREF(a));
    uint8_t saved[8];
    std::memcpy(saved, header, 8);
    std::memset(header, 0x11, 8);   // a's size and prevSize words
    EXPECT_DEATH(Memory_CheckHeap(heap), "Assertion failed");
    // The damage was done in this process, so the header must be put back before teardown destroys
    // the heap.
    std::memcpy(header, saved, 8);
    Memory_CheckHeap(heap);
}

TEST_F(MemoryTest, GlobalHeapServesTheServicesTableEntries)
{
    // The table's handle functions take no heap argument and work on the global one, so using them
    // before it is set is fatal.
    EXPECT_DEATH(services.handleAlloc(16), "Assertion failed: pHeap,");
    HandleHeap* heap = newHeap(0x4000, 16);
    Memory_SetGlobalHeap(heap);
    EXPECT_EQ(Memory_GetGlobalHeap(), heap);
    MHANDLE h = services.handleAlloc(100);
    ASSERT_NE(h, nullptr);
    std::memcpy(services.handleLock(h), "global", 7);
    services.handleUnlock(h);
    MHANDLE moved = services.handleRealloc(h, 300);
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(static_cast<char*>(MEMREF(moved)), "global");
    services.handleFree(moved);
    EXPECT_EQ(stats(heap).totalHandles, 0u);
    // Only one handle was live before and after the resize. The peak of two shows that the old and
    // new blocks exist side by side during it, so a resize needs a spare handle.
    EXPECT_EQ(stats(heap).peakHandles, 2u);
    Memory_DestroyHeap(heap);
    // Destroying the heap also reset the global pointer. The list is emptied so that teardown does
    // not destroy the heap again; its area is still freed there.
    heaps.clear();
    EXPECT_EQ(Memory_GetGlobalHeap(), nullptr);
}

// A randomised run against a model of the live blocks: contents survive
// every move, locked blocks never move, the counters match, the heap checks
// pass after every step, and an allocation that compaction must be able to
// serve never fails.
TEST_F(MemoryTest, RandomOperationsKeepTheHeapConsistent)
{
    // The model of one live block. Its contents are predictable: byte i holds seed + i, cut to
    // eight bits.
    struct Live {
        MHANDLE h;
        uint32_t size;
        uint8_t seed;
        uint32_t locks;
        // Address returned by the first lock, kept until the count is back at 0. While it is set
        // the block may not move.
        void* pinned;
    };
    const uint32_t heapSize = 0x4000, heapHandles = 48;
    HandleHeap* heap = newHeap(heapSize, heapHandles);
    // A fixed seed makes the generator repeat the same numbers on each run, so a failing step can
    // be reproduced.
    std::mt19937 rng(12345);
    std::vector<Live> live;
    uint32_t allocFailures = 0, compactions = 0;
    statusLines.clear();

    auto fill = [](Live& block) {
        uint8_t* data = static_cast<uint8_t*>(MEMREF(block.h));
        for (uint32_t i = 0; i < block.size; i++)
            data[i] = uint8_t(block.seed + i);
    };
    auto pick = [&]() -> Live& { return live[rng() % live.size()]; };

    for (int step = 0; step < 4000; step++) {
        // Out of 100 draws, 40 allocate, 22 free, 15 lock, 13 unlock, 6 resize and 4 compact.
        // Locks outnumber unlocks, so pinned blocks build up and stand in the way of compaction.
        unsigned op = rng() % 100;
        // An empty model forces an allocation, because the other branches pick from the list and
        // would divide by zero.
        if (op < 40 || live.empty()) {
            uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 3000 : 600);
            uint32_t want = (size + 15) & ~15u;
            bool anyLock = false;
            for (const Live& block : live)
                anyLock |= block.locks > 0;
            // Measured before the call, since the allocation itself may rearrange the free blocks.
            uint32_t total = 0, largest = 0;
            for (uint32_t free : freeBlocks(heap)) {
                total += free;
                largest = std::max(largest, free);
            }
            MHANDLE h = Memory_AllocHandle(heap, size);
            if (!h) {
                allocFailures++;
                // Failure is accepted if a lock could block compaction or no handle is left.
                // Otherwise summed free payloads above the rounded size must be enough, because
                // joining n free blocks also gives back n - 1 headers.
                bool mustFit = !anyLock && live.size() < heapHandles && (total > want || largest >= want);
                ASSERT_FALSE(mustFit) << "step " << step << " size " << size;
            } else {
                uint32_t blockSize = Memory_GetHandleSize(h);
                ASSERT_GE(blockSize, want);
                // The block is either exact or 16 bytes larger, because a remainder of 32 bytes or
                // more is split off.
                ASSERT_LT(blockSize, want + 32);
                live.push_back({h, size, uint8_t(rng()), 0, nullptr});
                fill(live.back());
            }
        } else if (op < 62) {
            size_t index = rng() % live.size();
            // The block may be locked. Its locks leave the model with it, and the heap has to take
            // them off its total as well.
            Memory_FreeHandle(live[index].h);
            live.erase(live.begin() + long(index));
        } else if (op < 77) {
            Live& block = pick();
            if (block.locks < 254) {
                void* address = Memory_LockHandle(block.h);
                // Only the first of several nested locks sets the pinned address; later ones must
                // return the same one.
                if (block.locks++ == 0)
                    block.pinned = address;
                ASSERT_EQ(address, block.pinned);
            }
        } else if (op < 90) {
            Live& block = pick();
            if (block.locks > 0) {
                Memory_UnlockHandle(block.h);
                if (--block.locks == 0)
                    block.pinned = nullptr;
            }
        } else if (op < 96) {
            Live& block = pick();
            uint32_t size = 1 + rng() % 800;
            MHANDLE h = Memory_ReallocHandle(block.h, size);
            if (h) {
                // Only the bytes common to both sizes are defined to survive, so the comparison
                // stops at the smaller one.
                uint32_t kept = std::min(block.size, size);
                uint8_t* data = static_cast<uint8_t*>(MEMREF(h));
                for (uint32_t i = 0; i < kept; i++)
                    ASSERT_EQ(data[i], uint8_t(block.seed + i)) << "step " << step;
                // The old handle is gone together with its locks, so the entry starts again with
                // none. A failed resize skips this and leaves the entry describing the old block.
                block = {h, size, block.seed, 0, nullptr};
                fill(block);
            }
        } else {
            Memory_CompactHeap(heap);
            compactions++;
        }

        // From here on the checks run after each step, whichever branch was taken, so a fault
        // shows up at the step that caused it.
        Memory_CheckHeap(heap);
        HeapStats s = stats(heap);
        ASSERT_EQ(s.totalHandles, live.size());
        uint32_t locks = 0;
        for (const Live& block : live) {
            locks += block.locks;
            if (block.locks) {
                ASSERT_EQ(MEMREF(block.h), block.pinned) << "step " << step;
            }
            const uint8_t* data = static_cast<const uint8_t*>(MEMREF(block.h));
            for (uint32_t i = 0; i < block.size; i++)
                ASSERT_EQ(data[i], uint8_t(block.seed + i)) << "step " << step;
        }
        ASSERT_EQ(s.totalLock, locks);
    }
    // The run must have reached the interesting paths.
    EXPECT_GT(allocFailures, 0u);
    // The direct calls are counted apart from the messages. More messages than calls is taken as
    // the sign that allocations compacted the heap on their own.
    EXPECT_GT(statusLines.size(), compactions);
}

// ---------------------------------------------------------------------------
// Item pools

TEST_F(MemoryTest, PoolWithNoFirstItemsGrowsOnFirstAlloc)
{
    MemPool* pool = Memory_CreatePool(5, 0, 4);
    PoolStats s;
    Memory_GetPoolStats(pool, &s);
    // Item sizes round up to a multiple of eight, so 5 becomes 8 and the fill below may use all
    // eight bytes.
    EXPECT_EQ(s.itemSize, 8u);
    EXPECT_EQ(s.poolItems, 0u);
    std::vector<uint8_t*> items;
    for (int i = 0; i < 5; i++) {
        items.push_back(static_cast<uint8_t*>(Memory_PoolAlloc(pool)));
        ASSERT_NE(items.back(), nullptr);
        std::memset(items.back(), i, 8);
        Memory_GetPoolStats(pool, &s);
        // The first item brings in a block of four and the fifth brings in another four.
        EXPECT_EQ(s.poolItems, i < 4 ? 4u : 8u);
        EXPECT_EQ(s.totalItems, uint32_t(i + 1));
        Memory_CheckPool(pool);
    }
    // A block's items come out in address order.
    for (int i = 1; i < 4; i++)
        EXPECT_LT(items[i - 1], items[i]);
    // The last byte of each item is checked after the pool has grown, so overlapping items or a
    // lost first block would show.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(items[i][7], i);
    // A freed item is the next one handed out.
    Memory_PoolFree(items[2]);
    EXPECT_EQ(Memory_PoolAlloc(pool), items[2]);
    Memory_GetPoolStats(pool, &s);
    // Freeing and taking one item again never raised the count above five.
    EXPECT_EQ(s.peakItems, 5u);
    Memory_CheckPool(pool);
    Memory_DestroyPool(pool);
}

TEST_F(MemoryTest, PoolThatCannotGrowReturnsZeroAndChangesNothing)
{
    MemPool* pool = Memory_CreatePool(100, 2, 4);
    ASSERT_NE(Memory_PoolAlloc(pool), nullptr);
    ASSERT_NE(Memory_PoolAlloc(pool), nullptr);
    // The next growth needs 4 * 104 = 416 bytes, which the hook now refuses.
    failLargeAllocs = true;
    EXPECT_EQ(Memory_PoolAlloc(pool), nullptr);
    PoolStats s;
    Memory_GetPoolStats(pool, &s);
    EXPECT_EQ(s.itemSize, 104u);
    EXPECT_EQ(s.poolItems, 2u);
    EXPECT_EQ(s.totalItems, 2u);
    Memory_CheckPool(pool);
    failLargeAllocs = false;
    // The same request works once memory is available, so the refused growth left the pool usable.
    EXPECT_NE(Memory_PoolAlloc(pool), nullptr);
    Memory_CheckPool(pool);
    Memory_DestroyPool(pool);
}

TEST_F(MemoryTest, PoolCheckHoldsThroughRandomUse)
{
    MemPool* pool = Memory_CreatePool(24, 3, 5);
    std::mt19937 rng(7);
    std::vector<void*> items;
    for (int step = 0; step < 600; step++) {
        // Two of three draws allocate, so the pool keeps growing over the run while frees still
        // mix up the order of its free list.
        if (items.empty() || rng() % 3 != 0) {
            items.push_back(Memory_PoolAlloc(pool));
            ASSERT_NE(items.back(), nullptr);
        } else {
            size_t index = rng() % items.size();
            Memory_PoolFree(items[index]);
            items.erase(items.begin() + long(index));
        }
        Memory_CheckPool(pool);
        PoolStats s;
        Memory_GetPoolStats(pool, &s);
        ASSERT_EQ(s.totalItems, items.size());
    }
    // Runs the module-wide check while the pool is still alive and has items out.
    Memory_CheckAll();
    Memory_DestroyPool(pool);
}

// ---------------------------------------------------------------------------
// Tracked heap

TEST_F(MemoryTest, TrackedBlocksAreCountedAndKeepTheirPlaceWhenResized)
{
    MallocStats before, after;
    // The module may hold tracked blocks of its own, so the tests compare differences and not
    // totals.
    Memory_GetMallocStats(&before);
    void* a = Memory_Alloc(10);
    void* b = Memory_Alloc(20);
    void* c = Memory_Alloc(30);
    // Tracked blocks report the size asked for; unlike handles and pool items they are not
    // rounded.
    EXPECT_EQ(Memory_GetSize(b), 20u);
    Memory_GetMallocStats(&after);
    EXPECT_EQ(after.totalAlloc - before.totalAlloc, 60u);
    EXPECT_EQ(after.totalMallocs - before.totalMallocs, 3u);

    std::memcpy(b, "keep", 5);
    // The middle one of the three new blocks. If it moves, the links of both neighbours must
    // follow, which the heap check below goes through.
    b = Memory_Realloc(b, 5000);   // large enough to move in practice
    EXPECT_STREQ(static_cast<char*>(b), "keep");
    EXPECT_EQ(Memory_GetSize(b), 5000u);
    Memory_CheckMallocHeap();
    c = Memory_Realloc(c, 4000);   // the newest block: the list head follows it
    Memory_CheckMallocHeap();
    Memory_GetMallocStats(&after);
    // 10 + 5000 + 4000: a resize replaces the old size in the total.
    EXPECT_EQ(after.totalAlloc - before.totalAlloc, 9010u);
    EXPECT_GE(after.peakAlloc, after.totalAlloc);

    Memory_Free(b);
    Memory_Free(a);
    Memory_Free(c);
    Memory_GetMallocStats(&after);
    EXPECT_EQ(after.totalAlloc, before.totalAlloc);
    EXPECT_EQ(after.totalMallocs, before.totalMallocs);
    Memory_CheckMallocHeap();
    EXPECT_TRUE(warningLines.empty());
}

TEST_F(MemoryTest, LargeTrackedRequestsWarnAndAreServed)
{
    // Tracked requests above 0x100000, which is 1048576, only cause a warning. The resize to
    // 0x100001 is the smallest size that does.
    void* block = Memory_Alloc(2000000);
    ASSERT_NE(block, nullptr);
    block = Memory_Realloc(block, 0x100001);
    ASSERT_NE(block, nullptr);
    Memory_Free(block);
    EXPECT_EQ(warningLines, (std::vector<std::string>{
                                "Memory_Alloc: attempting to alloc a pointer of size 2000000\n",
                                "Memory_Realloc: attempting to realloc a pointer of size 1048577\n"}));
    // At the limit itself: no warning.
    Memory_Free(Memory_Alloc(0x100000));
    EXPECT_EQ(warningLines.size(), 2u);
}

// ---------------------------------------------------------------------------
// Fatal checks

TEST_F(MemoryTest, MisuseIsFatal)
{
    HandleHeap* heap = newHeap(0x1000, 4);
    MHANDLE freed = Memory_AllocHandle(heap, 16);
    Memory_FreeHandle(freed);
    // Static storage lets the lambdas without captures name these objects. It also starts them as
    // zeros, so none carries the mark of a real heap.
    static void* strayMaster;
    static uint8_t notTracked[64];
    static void* fakeHeap[32];
    MemPool* pool = Memory_CreatePool(8, 1, 1);
    void* item = Memory_PoolAlloc(pool);
    // The pool now has no items out, so a second free is caught by the count alone.
    Memory_PoolFree(item);
    // A second free while other items are out: the counts alone cannot tell.
    MemPool* busy = Memory_CreatePool(8, 4, 2);
    // With three items taken and two given back, one is still out. The count check passes for a
    // repeated free, and the item's own link has to reveal it.
    void* first = Memory_PoolAlloc(busy);
    void* second = Memory_PoolAlloc(busy);
    void* third = Memory_PoolAlloc(busy);
    Memory_PoolFree(second);
    Memory_PoolFree(first);

    // The text is the condition as the assertion prints it, so renaming a variable in a checked
    // condition means changing this table too.
    struct Case { const char* name; std::function<void()> action; const char* text; };
    const Case cases[] = {
        {"zero-size handle", [&] { Memory_AllocHandle(heap, 0); }, "size > 0"},
        {"no heap", [] { Memory_AllocHandle(nullptr, 16); }, "pHeap"},
        {"bad heap mark", [] { Memory_GetHeapFree(reinterpret_cast<HandleHeap*>(fakeHeap)); },
         "pHeap->pHeap == pHeap"},
        {"no handle", [] { Memory_LockHandle(nullptr); }, "hData"},
        {"freed handle", [&] { Memory_LockHandle(freed); }, "pData"},
        {"handle of no heap", [] { Memory_FreeHandle(&strayMaster); }, "pHeap"},
        {"zero-size block", [] { Memory_Alloc(0); }, "size > 0"},
        {"free of no block", [] { Memory_Free(nullptr); }, "pData"},
        {"untracked block", [] { Memory_Free(notTracked + 32); }, "((pMalloc)->pHeap) == pMallocHeap"},
        {"no pool", [] { Memory_PoolAlloc(nullptr); }, "pool"},
        {"zero item size", [] { Memory_CreatePool(0, 1, 1); }, "itemSize > 0"},
        {"zero growth", [] { Memory_CreatePool(8, 1, 0); }, "itemGrowBy > 0"},
        {"pool item freed twice", [&] { Memory_PoolFree(item); }, "pPool->totalItems > 0"},
        {"last free item freed again, another out", [&] { Memory_PoolFree(second); }, "!item->pNextFree"},
        {"first free item freed again, another out", [&] { Memory_PoolFree(first); }, "!item->pNextFree"},
        {"small heap", [] { Memory_CreateHeap(notTracked, 0xffe, 4); }, "size >= 0xfff && size < 0xffffff"},
        {"one handle", [] { Memory_CreateHeap(notTracked, 0x1000, 1); }, "heapHandles >= 2"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.action(), "Assertion failed: " + literal(c.text) + ", file") << c.name;
    // The repeated frees happened in child processes, so the pool here is intact and its last item
    // can be returned normally.
    Memory_CheckPool(busy);
    Memory_PoolFree(third);
    Memory_CheckPool(busy);
    Memory_DestroyPool(busy);
    Memory_DestroyPool(pool);
}

TEST_F(MemoryTest, PoolWhoseFirstBlockCannotBeAllocatedIsFatal)
{
    failLargeAllocs = true;
    // The block of 6400 bytes is refused. A pool that cannot get its first items ends the process,
    // whereas one that cannot grow later returns null.
    EXPECT_DEATH(Memory_CreatePool(64, 100, 4), literal("pPool->poolItems == itemCount"));
}

// ---------------------------------------------------------------------------
// Dumps

TEST_F(MemoryTest, MallocDumpShowsAtMostTheBlocksOwnBytes)
{
    // Under the address sanitizer a dump that read 32 bytes of these
    // blocks would stop the test.
    char* one = static_cast<char*>(Memory_Alloc(1));
    char* five = static_cast<char*>(Memory_Alloc(5));
    uint8_t* wide = static_cast<uint8_t*>(Memory_Alloc(40));
    one[0] = 'Z';
    std::memcpy(five, "hello", 5);
    // Gives 32 different printable characters from A to the backquote, so a shifted or shortened
    // value column is noticed. The last eight bytes are beyond what the dump shows.
    for (int i = 0; i < 40; i++)
        wide[i] = uint8_t('A' + i);
    // Values outside the printable range must come out as dots.
    wide[1] = 0x01;
    wide[2] = 0xFF;
    // The process id keeps runs at the same time from writing to the same file.
    std::string path = ::testing::TempDir() + "malloc-dump-" + std::to_string(getpid()) + ".txt";
    Memory_DumpMallocHeap(0, path.c_str());
    std::string text = readFile(path);

    const std::string head = "===================\nDump of Malloc heap\n===================\n\n"
                             "Address     Size      Mark      Pass        Whodunnit       Value\n"
                             "--------  --------  --------  --------  ------------------  "
                             "--------------------------------\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
    char line[256];
    // The newest block comes first.
    snprintf(line, sizeof line, "%s  %8d                                          %-32s\n", hex8(wide).c_str(), 40,
             "A..DEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`");
    std::string wideLine = line;
    snprintf(line, sizeof line, "%s  %8d                                          %-32s\n", hex8(five).c_str(), 5,
             "hello");
    std::string fiveLine = line;
    snprintf(line, sizeof line, "%s  %8d                                          %-32s\n", hex8(one).c_str(), 1, "Z");
    std::string oneLine = line;
    // Matching from position 0 proves that the three lines follow the heading directly, with no
    // other block before or between them.
    size_t at = text.find(head + wideLine + fiveLine + oneLine);
    EXPECT_EQ(at, 0u) << text.substr(0, 600);
    Memory_Free(one);
    Memory_Free(five);
    Memory_Free(wide);
}

TEST_F(MemoryTest, HandleDumpListsBlocksInAddressOrder)
{
    HandleHeap* heap = newHeap(0x1000, 8);
    MHANDLE a = Memory_AllocHandle(heap, 16);
    MHANDLE b = Memory_AllocHandle(heap, 100);
    // The literal has ten written zeros and its own terminator, which makes exactly 16 bytes with
    // the five letters.
    std::memcpy(MEMREF(a), "first\0\0\0\0\0\0\0\0\0\0", 16);
    std::memset(MEMREF(b), 'b', 100);
    std::string path = ::testing::TempDir() + "handle-dump-" + std::to_string(getpid()) + ".txt";

    char line[256];
    std::string expected = "===================\nDump of Handle heap\n===================\n\n"
                           " Handle   Address     Size      Mark      Pass        Whodunnit       Value\n"
                           "--------  --------  --------  --------  --------  ------------------  "
                           "--------------------------------\n";
    std::string withFree = expected;
    uint8_t* front = areaOf(0) + 16;
    // 0xFE0 less the payloads of 16 and 112 and their two headers leaves 3904 bytes.
    snprintf(line, sizeof line, "  FREE    %s  %8d\n", hex8(front).c_str(), 0xFE0 - 16 - 112 - 32);
    withFree += line;
    // The newer block comes first here because it lies below the older one. Its size is 112, as
    // 100 rounds up, and only the first 32 bytes are shown.
    snprintf(line, sizeof line, "%s  %s  %8d                                         %-32s\n", hex8(b).c_str(),
             hex8(MEMREF(b)).c_str(), 112, std::string(32, 'b').c_str());
    withFree += line;
    expected += line;
    snprintf(line, sizeof line, "%s  %s  %8d                                         %-32s\n", hex8(a).c_str(),
             hex8(MEMREF(a)).c_str(), 16, ("first" + std::string(11, '.')).c_str());
    withFree += line;
    expected += line;
    withFree += "\n\n\n";
    expected += "\n\n\n";

    Memory_DumpHeap(heap, 0, path.c_str());
    EXPECT_EQ(readFile(path), withFree);
    // The second argument of 1 leaves out the free blocks; the rest of the dump is the same.
    Memory_DumpHeap(heap, 1, path.c_str());
    EXPECT_EQ(readFile(path), expected);
}

// ---------------------------------------------------------------------------
// Life cycle

TEST_F(MemoryTest, LifeCycleFollowsTheModuleTemplate)
{
    ModuleDesc desc{};
    // A second start returns 1 and leaves the module running, so it has to be terminated before
    // the successful start below.
    EXPECT_EQ(Memory_SysInitialize(&services, &desc), 1);   // already initialised
    Memory_SysTerminate();
    statusLines.clear();
    ASSERT_EQ(Memory_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(desc.initialize, Memory_SysInitialize);
    EXPECT_EQ(desc.startup, Memory_SysStartup);
    EXPECT_EQ(desc.save, nullptr);
    EXPECT_EQ(desc.pause, nullptr);
    EXPECT_EQ(Memory_SysStartup(), 0);
    // Shutdown ends what startup began, not the module itself; termination follows in the
    // fixture's teardown.
    Memory_SysShutdown();
    EXPECT_EQ(statusLines, (std::vector<std::string>{"Initialize: Memory System ", "(Success)\n",
                                                     "Startup: Memory System ", "(Success)\n",
                                                     "Shutdown: Memory System.\n"}));
}

}  // namespace
