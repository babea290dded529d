/*
 * Exercises the virtual heap, which hands out ranges of a heap file on disk: size limits, rounding
 * and best-fit reuse, merging, clipped reads and writes, reuse of an existing heap file, and
 * running low or out of space. The fixture starts the module on a freshly emptied directory for
 * each test, then destroys the heaps recorded in its list before it shuts the module down. A heap
 * that a test destroys itself must therefore not stay in that list. The expected figures follow
 * from ranges in multiples of eight bytes and a 16-byte trailer in the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/MemVirt.h"
#include "tests/core/ContentFixture.h"

using namespace content_test;

namespace {

class MemVirtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        phs = services();
        ASSERT_EQ(MemVirt_SysInitialize(&phs, nullptr), 0);
        // A heap file left by an earlier run would change what creation does.
        dir = scratch("vheap");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // Runs before the module terminates. An entry whose heap is already gone would be
        // destroyed a second time here.
        for (VirtHeap* h : heaps)
            MemVirt_DestroyHeap(h);
        MemVirt_SysTerminate();
    }
    VirtHeap* create(const std::string& name, uint32_t size, uint32_t items = 64)
    {
        // A failed creation returns null and records nothing, so teardown only sees heaps that
        // exist. The directory and name are joined as they are, so the directory has to end in a
        // separator.
        VirtHeap* h = MemVirt_CreateHeap((dir + name).c_str(), size, items);
        if (h) {
            heaps.push_back(h);
            // Small test heaps are always below the default 64K threshold.
            MemVirt_SetPurgeThreshold(h, 0);
        }
        return h;
    }
    ModuleServices phs;
    std::string dir;
    std::vector<VirtHeap*> heaps;
};

// Returning 0 says nothing was released. A request that does not fit then yields null instead of
// ending the process, which lets a test check the result.
int refuse(uint32_t)
{
    return 0;
}

}  // namespace

TEST_F(MemVirtTest, SizeLimits)
{
    VirtHeap* h = create("VHEAP.DAT", 4096);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(phs.fileSize((dir + "VHEAP.DAT").c_str()), 4096 + 16) << "the ranges and the trailer";
    EXPECT_EQ(MemVirt_GetFreeSpace(h), 4096u);
    // The bounds are 4096 and 0x00ffffff: 4095 is one below the lower one and 1 << 24 is one above
    // the upper one.
    EXPECT_DEATH(MemVirt_CreateHeap((dir + "a.dat").c_str(), 4095, 8), "size > 0x00000fff");
    EXPECT_DEATH(MemVirt_CreateHeap((dir + "a.dat").c_str(), 1u << 24, 8), "size <= 0x00ffffff");
    EXPECT_DEATH(MemVirt_CreateHeap((dir + "a.dat").c_str(), 8192, 1), "maxItems > 1");
}

TEST_F(MemVirtTest, RangesAreMultiplesOfEightAndReused)
{
    VirtHeap* h = create("VHEAP.DAT", 8192);
    ASSERT_NE(h, nullptr);
    VirtItem* a = MemVirt_Alloc(h, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MemVirt_GetSize(a), 8u);
    uint32_t offset = a->offset;
    MemVirt_Free(a);
    VirtItem* b = MemVirt_Alloc(h, 8);
    EXPECT_EQ(b->offset, offset);

    // Best fit: the smallest free range that holds the size.
    VirtItem* big = MemVirt_Alloc(h, 1000);
    // The two 8-byte items keep the freed ranges of 1000 and 104 bytes (100 rounded up) apart.
    // Without them the ranges would merge and best fit would have nothing to choose between.
    VirtItem* sep1 = MemVirt_Alloc(h, 8);
    VirtItem* small = MemVirt_Alloc(h, 100);
    MemVirt_Alloc(h, 8);
    MemVirt_Free(big);
    MemVirt_Free(small);
    VirtItem* fit = MemVirt_Alloc(h, 96);
    // The 96 bytes go into the 104-byte range, which starts right behind sep1, and not into the
    // 1000-byte one.
    EXPECT_EQ(fit->offset, sep1->offset + 8);
    MemVirt_CheckHeap(h);
    VirtHeapInfo info;
    MemVirt_GetHeapInfo(h, &info);
    // Still allocated are b, the two separators and fit. The peak of five was reached with b, big,
    // sep1, small and the last separator.
    EXPECT_EQ(info.totalItems, 4u);
    EXPECT_EQ(info.peakItems, 5u);
    EXPECT_EQ(info.vHeapSize, 8192u);
}

TEST_F(MemVirtTest, FreedNeighboursMergeInAnyOrder)
{
    VirtHeap* h = create("VHEAP.DAT", 4096);
    ASSERT_NE(h, nullptr);
    MemVirt_SetPurgeCallback(h, refuse);
    // Must start sorted, since next_permutation stops after the last ordering. From here the loop
    // covers all six orders of freeing.
    std::array<int, 3> order = {0, 1, 2};
    do {
        VirtItem* items[3];
        for (VirtItem*& item : items)
            item = MemVirt_Alloc(h, 1000);
        // Takes the rest, 4096 - 3 * 1000 = 1096, so the heap is full and the three freed items
        // can merge only with each other.
        VirtItem* tail = MemVirt_Alloc(h, 1096);
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(MemVirt_GetFreeSpace(h), 0u);
        for (int i : order)
            MemVirt_Free(items[i]);
        MemVirt_CheckHeap(h);
        ASSERT_NE(h->free, nullptr);
        EXPECT_EQ(h->free->next, nullptr);
        EXPECT_EQ(h->free->size, 3000u);
        // Gives back the whole heap as one range, so the next order starts from the same state.
        MemVirt_Free(tail);
        EXPECT_EQ(h->free->size, 4096u);
        EXPECT_EQ(h->free->next, nullptr);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(MemVirtTest, ReadsAndWritesStayInsideTheItem)
{
    VirtHeap* h = create("VHEAP.DAT", 4096);
    VirtItem* a = MemVirt_Alloc(h, 16);
    VirtItem* b = MemVirt_Alloc(h, 16);
    EXPECT_EQ(MemVirt_Write(b, "BBBBBBBBBBBBBBBB", 0, 16), 16);
    EXPECT_EQ(MemVirt_Write(a, "0123456789abcdefOVERFLOW", 0, 24), 16);
    char buffer[32] = {};
    // A count of 0 means up to the end of the item: 16 - 10 = 6 bytes.
    EXPECT_EQ(MemVirt_Read(a, buffer, 10, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    struct Case { int32_t offset, count, result; };
    for (Case c : {Case{16, 0, 0}, Case{100, 4, 0}, Case{15, 8, 1}, Case{0, 0, 16}}) {
        EXPECT_EQ(MemVirt_Read(a, buffer, c.offset, c.count), c.result) << c.offset;
        // Writes back the bytes just read, so the item keeps its contents while the write is
        // clipped by the same rule as the read.
        EXPECT_EQ(MemVirt_Write(a, buffer, c.offset, c.count), c.result) << c.offset;
    }
    EXPECT_EQ(MemVirt_Read(b, buffer, 0, 16), 16);
    EXPECT_EQ(std::string(buffer, 16), "BBBBBBBBBBBBBBBB");
    EXPECT_DEATH(MemVirt_Read(a, buffer, -1, 4), "offset >= 0");
    EXPECT_DEATH(MemVirt_Read(nullptr, buffer, 0, 4), "item");

    MemVirt_DumpHeap(h, 0, (dir + "dump.txt").c_str());
    std::string dump = readFile(dir + "dump.txt");
    EXPECT_NE(dump.find("BBBBBBBBBBBBBBBB                \n"), std::string::npos) << dump;
    // Two 16-byte items take the first 0x20 bytes, which leaves 4096 - 32 = 4064 free.
    EXPECT_NE(dump.find("  FREE    00000020      4064\n"), std::string::npos) << dump;
}

TEST_F(MemVirtTest, OnlyItsOwnHeapFilesAreEverRewritten)
{
    // A heap file of the right size is used again without rewriting.
    VirtHeap* first = MemVirt_CreateHeap((dir + "VHEAP.DAT").c_str(), 4096, 8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(phs.fileSize((dir + "VHEAP.DAT").c_str()), 4096 + 16);
    // Leaves a mark in the first range. The reopened heap gives its first item the same place, so
    // reading the mark back proves the file was not rewritten.
    EXPECT_EQ(MemVirt_Write(MemVirt_Alloc(first, 8), "kkkkkkkk", 0, 8), 8);
    MemVirt_DestroyHeap(first);
    VirtHeap* h = create("VHEAP.DAT", 4096);
    ASSERT_NE(h, nullptr);
    char buffer[8];
    EXPECT_EQ(MemVirt_Read(MemVirt_Alloc(h, 8), buffer, 0, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "kkkkkkkk");
    // One of another size is made anew at the new size.
    MemVirt_DestroyHeap(h);
    // The heap was destroyed by hand, so its pointer must leave the list before teardown.
    heaps.clear();
    ASSERT_NE(create("VHEAP.DAT", 8192), nullptr);
    EXPECT_EQ(phs.fileSize((dir + "VHEAP.DAT").c_str()), 8192 + 16);

    // Anyone else's file is left alone, whatever its name and size; the
    // configured file falls back to the default name.
    const std::string precious = "precious";
    struct Case { const char* name; std::string text; };
    // The second text has the heap size without a trailer. The third has the right name and the
    // full length of 8208 bytes, but its last 16 bytes are no trailer.
    for (const Case& c : {Case{"notes.txt", precious}, Case{"OTHER.DAT", std::string(8192, 'p')},
                          Case{"VHEAP.DAT", std::string(8192 + 16, 'p')}, Case{"EMPTY.DAT", ""}}) {
        std::string dirOf = dir + "foreign/";
        std::filesystem::create_directories(dirOf);
        writeFile(dirOf + c.name, c.text);
        EXPECT_EQ(MemVirt_CreateHeap((dirOf + c.name).c_str(), 8192, 8), nullptr) << c.name;
        EXPECT_EQ(readFile(dirOf + c.name), c.text) << c.name;
    }
    writeFile(dir + "notes.txt", precious);
    VirtHeap* fallback =
        MemVirt_CreateHeapOrDefault((dir + "notes.txt").c_str(), (dir + "FALLBACK.DAT").c_str(), 8192, 8);
    ASSERT_NE(fallback, nullptr);
    heaps.push_back(fallback);
    // The setter returns the old threshold, which shows the default of 64K on a heap made without
    // the fixture's helper.
    EXPECT_EQ(MemVirt_SetPurgeThreshold(fallback, 0), 0x10000u);
    EXPECT_EQ(phs.fileSize((dir + "FALLBACK.DAT").c_str()), 8192 + 16);
    EXPECT_EQ(readFile(dir + "notes.txt"), precious);
}

TEST_F(MemVirtTest, OutOfSpace)
{
    VirtHeap* h = create("VHEAP.DAT", 4096);
    MemVirt_SetPurgeCallback(h, refuse);
    EXPECT_EQ(MemVirt_Alloc(h, 5000), nullptr);
    // A null callback brings back the default behaviour, where the same request ends the process.
    MemVirt_SetPurgeCallback(h, nullptr);
    EXPECT_DEATH(MemVirt_Alloc(h, 5000), "Out of virtual heap space!");
}

namespace {
uint32_t lastShortfall;
// The callback receives nothing but the byte count, so the value is passed to the test through a
// variable at file level.
int remember(uint32_t bytes)
{
    lastShortfall = bytes;
    return 0;
}
}  // namespace

TEST_F(MemVirtTest, RunningLowWithTheDefaultCallbackIsNoFailure)
{
    // The default threshold (64K) is above this whole heap: every allocation
    // leaves less free, and each one that fits is served.
    VirtHeap* h = MemVirt_CreateHeap((dir + "VHEAP.DAT").c_str(), 8192, 8);
    ASSERT_NE(h, nullptr);
    heaps.push_back(h);
    VirtItem* a = MemVirt_Alloc(h, 4096);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(MemVirt_Alloc(h, 4096), nullptr);
    EXPECT_EQ(MemVirt_GetFreeSpace(h), 0u);
    MemVirt_Free(a);
    // What does not fit still ends the process.
    EXPECT_DEATH(MemVirt_Alloc(h, 4097), "Out of virtual heap space!");
}

TEST_F(MemVirtTest, ThresholdWarnsTheOwnerWithTheShortfall)
{
    VirtHeap* h = create("VHEAP.DAT", 8192);
    MemVirt_SetPurgeCallback(h, remember);
    MemVirt_SetPurgeThreshold(h, 1024);
    lastShortfall = 0;
    MemVirt_Alloc(h, 7000);
    // 8192 - 7000 = 1192, so the callback has not run yet.
    EXPECT_EQ(lastShortfall, 0u);  // 1192 bytes left: above the threshold
    MemVirt_Alloc(h, 400);
    // 792 bytes are left, 232 short of 1024. The unsigned subtraction wraps below zero and the
    // addition brings it back to 232.
    EXPECT_EQ(lastShortfall, 7400u - 8192u + 1024u);
}
