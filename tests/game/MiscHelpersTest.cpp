// The Misc module's display, inventory and resource helpers.
#include "tests/game/FurnishFixture.h"

#include "core/MemVirt.h"
#include "devices/DisplayPalette.h"

using namespace furnish;

namespace {

// Red lies in the low byte, green in the next and blue above it, so Rgb(170, 85, 0) is 0x0055AA,
// the layout the palette entries are compared in.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16;
}

// The first half starts with no protection at all, so entry 255 is free to become white. The
// second half gives 255 another colour and protects it before the same call, which then has to
// leave it alone.
TEST(MiscColors, FixedColoursAreSetAndProtectedButAProtectedWhiteIsKept)
{
    Display_SetPaletteLink(nullptr);
    Display_ClearPaletteProtection();
    Display_StartupPalette();
    Misc_SetFixedColors();
    Palette p{};
    Display_GetPaletteRange(&p, 0, 256);
    EXPECT_EQ(p.entries[0], Rgb(0, 0, 0));
    EXPECT_EQ(p.entries[1], Rgb(0, 0, 170));
    EXPECT_EQ(p.entries[6], Rgb(170, 85, 0)) << "brown";
    EXPECT_EQ(p.entries[8], Rgb(85, 85, 85));
    EXPECT_EQ(p.entries[15], Rgb(255, 255, 255));
    EXPECT_EQ(p.entries[255], Rgb(255, 255, 255));
    uint8_t protection[256];
    Display_GetPaletteProtection(protection);
    EXPECT_NE(protection[0], 0);
    EXPECT_NE(protection[15], 0);
    EXPECT_EQ(protection[16], 0);

    // A level picture cannot change them; a protected entry 255 keeps its colour.
    Palette red{};
    for (uint32_t& e : red.entries)
        e = Rgb(200, 0, 0);
    // The red is written before entry 255 is protected, because a protected entry would not take
    // it. Entry 16 lies outside the fixed colours and so shows that the write itself went through.
    Display_SetPaletteRange(&red, 0, 256);
    Display_ProtectPaletteRange(255, 1);
    Misc_SetFixedColors();
    Display_GetPaletteRange(&p, 0, 256);
    EXPECT_EQ(p.entries[4], Rgb(170, 0, 0));
    EXPECT_EQ(p.entries[16], Rgb(200, 0, 0));
    EXPECT_EQ(p.entries[255], Rgb(200, 0, 0));
    // Protection is kept by the display and not by this test, so it is lifted again for whatever
    // runs next.
    Display_ClearPaletteProtection();
}

// A player record of the tests: the lamp oil's slot, count and maximum.
struct Inventory {
    // A slot other than 0 means that the oil was taken into the inventory; 0 stands for no room.
    int slot = 4;
    uint32_t count = 0, maxCount = 100;
    std::string picked;
} inventory;
Inventory dummy;

// The inventory is reached only through hooks, which get the record as an untyped pointer and cast
// it back to Inventory. The record sits at namespace scope, so the lambdas can use it without
// capturing anything.
TEST(MiscLampFuel, FuelIsAddedUpToTheMaximum)
{
    Misc_hooks = MiscHooks{};
    Misc_AddLampFuel(10);   // no player: nothing happens
    Misc_hooks.localPlayerRecord = [] { return static_cast<void*>(&inventory); };
    Misc_hooks.pickupItem = [](void* record, const char* name) {
        static_cast<Inventory*>(record)->picked = name;
        return static_cast<Inventory*>(record)->slot;
    };
    Misc_hooks.getItemCount = [](void* record, int, uint32_t* count, uint32_t* maxCount) {
        *count = static_cast<Inventory*>(record)->count;
        *maxCount = static_cast<Inventory*>(record)->maxCount;
        return 0;
    };
    Misc_hooks.setItemCount = [](void* record, int, uint32_t count) { static_cast<Inventory*>(record)->count = count; };
    struct Case {
        uint32_t before;
        int32_t amount;
        uint32_t after;
    };
    // The sum is cut at maxCount: 90 + 30 would be 120 and ends at 100, while a full store of 100
    // stays as it is.
    for (const Case& c : {Case{10, 30, 40}, Case{90, 30, 100}, Case{100, 5, 100}}) {
        inventory.count = c.before;
        Misc_AddLampFuel(c.amount);
        EXPECT_EQ(inventory.count, c.after) << c.before << " + " << c.amount;
    }
    EXPECT_EQ(inventory.picked, "ioil");
    // With slot 0 the call must stop after the pickup. Had it gone on, the count would be 7 + 5 =
    // 12.
    inventory.slot = 0;   // no room for the oil: nothing changes
    inventory.count = 7;
    Misc_AddLampFuel(5);
    EXPECT_EQ(inventory.count, 7u);
    Misc_hooks = MiscHooks{};
}

class MiscWaves : public FurnishFixture {};

// The handler is called directly with hand-made requests, so each operation is seen alone. A
// request's data field goes both ways: it brings the block in and carries the replacement out.
TEST_F(MiscWaves, AWaveIsPurgedToTheVirtualHeapAndComesBackTheSame)
{
    ASSERT_EQ(MemVirt_SysInitialize(&phs, nullptr), 0);
    VirtHeap* heap = MemVirt_CreateHeap("waves.dat", 1 << 20, 64);
    ASSERT_NE(heap, nullptr);
    // The purge request names no heap, so the default one has to be set before it.
    MemVirt_SetDefaultHeap(heap);
    WriteFile("tick.wav", WavFile(22050, 500, 1234));

    ResRequest load{RES_OP_LOAD, "tick.wav", SOUND_RESOURCE_TYPE, 0, 0};
    ASSERT_EQ(Misc_WaveResourceHandler(&load), 1);
    const intptr_t data = Res_Alloc(SOUND_RESOURCE_TYPE, "tick.wav");
    ASSERT_NE(data, 0);
    auto handle = reinterpret_cast<MHANDLE>(data);
    // The size is asked of the handle and not worked out from the wave file, so the test assumes
    // nothing about the loaded layout.
    const uint32_t size = Memory_GetHandleSize(handle);
    std::vector<uint8_t> before(size);
    std::memcpy(before.data(), phs.handleLock(handle), size);
    phs.handleUnlock(handle);

    Res_Free(data);

    // Purge and reload move a block of its size through the virtual heap.
    MHANDLE block = phs.handleAlloc(size);
    ASSERT_NE(block, nullptr);
    std::memcpy(phs.handleLock(block), before.data(), size);
    phs.handleUnlock(block);
    ResRequest purge{RES_OP_PURGE, "tick.wav", SOUND_RESOURCE_TYPE, reinterpret_cast<intptr_t>(block), 0};
    ASSERT_EQ(Misc_WaveResourceHandler(&purge), 1);
    // A changed value shows that the purge replaced the block. From here on the test uses
    // purge.data and no longer touches block.
    ASSERT_NE(purge.data, reinterpret_cast<intptr_t>(block));
    ResRequest reload{RES_OP_RELOAD, "tick.wav", SOUND_RESOURCE_TYPE, purge.data, 0};
    ASSERT_EQ(Misc_WaveResourceHandler(&reload), 1);
    auto back = reinterpret_cast<MHANDLE>(reload.data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(before.data(), phs.handleLock(back), size), 0);
    phs.handleUnlock(back);
    // The reloaded block belongs to the test, since no resource entry refers to it.
    phs.handleFree(back);

    ResRequest other{RES_OP_SIZE, "x", ResType("WAXF"), 0, 0};
    EXPECT_EQ(Misc_WaveResourceHandler(&other), 0) << "another type is not ours";
    ResRequest missing{RES_OP_LOAD, "gone.wav", SOUND_RESOURCE_TYPE, 0, 0};
    EXPECT_EQ(Misc_WaveResourceHandler(&missing), 0);
    // The default is withdrawn before its heap is destroyed, so it never points at a dead heap.
    MemVirt_SetDefaultHeap(nullptr);
    MemVirt_DestroyHeap(heap);
    MemVirt_SysTerminate();
}

}  // namespace
