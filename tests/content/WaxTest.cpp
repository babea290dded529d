// Sprite costumes: the reader's checks, the chor interpreter against a fake
// clock, the frame for a view angle, and an instance's saved state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/Wax.h"
#include "content/WaxHooks.h"
#include "core/ByteOrder.h"
#include "tests/content/ContentTest.h"
#include "tools/WaxWriter.h"
#include "world/Actor.h"
#include "world/WorldHooks.h"

namespace {

using content_test::ContentTest;
using content_test::liveHandles;
using content_test::printed;

// The time the module sees, in milliseconds. It moves only when a test adds to it, so a tick takes
// exactly the steps the test worked out.
uint32_t g_now;
uint32_t FakeClock() { return g_now; }

// Events the logic received: the words after the owner.
std::vector<std::vector<intptr_t>> g_events;
// Runs inside the logic call, while the interpreter is still in the middle of an advance. That
// lets a test free an instance from within its own event; SetUp clears it so that no callback
// reaches the next test.
std::function<void(const std::vector<intptr_t>&)> g_onEvent;
// Stands in for the game logic. words[0] is the owner and count includes it, so a call with a
// count of 3 records two words. The event is stored before the callback runs, so the callback may
// already look at g_events.
int32_t RecordLogic(const char*, int32_t count, intptr_t* words)
{
    std::vector<intptr_t> e(words + 1, words + count);
    g_events.push_back(e);
    if (g_onEvent)
        g_onEvent(e);
    return 0;
}

// Rows top first, each pixel one more than the last: Picture(4, 3, 16) holds 16 to 27. With these
// bases no pixel is 0.
std::vector<uint8_t> Picture(int w, int h, uint8_t base)
{
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = uint8_t(base + y * w + x);
    return p;
}

// Two cells (column-coded and raw), three frames, two chors:
// chor 0: 2 directions [0, LOOP, 0] and [1, LOOP, 0];
// chor 1: 1 direction [0, GOTO, 1, 0, 2].
WaxDesc Tiny()
{
    // The damage cases and the size test depend on this exact layout, so a change to the cells,
    // frames or scripts here moves the offsets they patch. The script of a chor holds directions
    // times length words, row after row: chor 0 has 2 * 3 = 6. An opcode is followed by its
    // operand count and then the operands, so GOTO, 1, 0 jumps to word 0.
    WaxDesc d;
    const std::vector<uint8_t> p = Picture(4, 3, 16);
    d.cells.push_back(WaxWriter_SpriteCell(p.data(), 4, 3, true));
    d.cells.push_back(WaxWriter_SpriteCell(p.data(), 4, 3, false));
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -2, -3, 0}}});
    d.frames.push_back(WaxFrameDesc{1, 2, {WaxLayerDesc{1, 0, 0, LAYER_MIRROR}}});
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, 0, 0, 0}, WaxLayerDesc{1, 1, 1, 0}}});
    d.chors.push_back(WaxChorDesc{5, 2, 3, {0, CHOR_OP_LOOP, 0, 1, CHOR_OP_LOOP, 0}});
    d.chors.push_back(WaxChorDesc{5, 1, 5, {0, CHOR_OP_GOTO, 1, 0, 2}});
    return d;
}

// A costume of eight one-layer frames and the given chors.
WaxDesc WithChors(const std::vector<WaxChorDesc>& chors)
{
    // Frame i has x = i, so a test can tell from the x of a calculated frame which frame was
    // chosen. Scripts for this costume can name frames 0 to 7.
    WaxDesc d;
    const std::vector<uint8_t> p = Picture(2, 2, 20);
    d.cells.push_back(WaxWriter_SpriteCell(p.data(), 2, 2, true));
    for (int i = 0; i < 8; ++i)
        d.frames.push_back(WaxFrameDesc{i, 0, {WaxLayerDesc{0, 0, 0, 0}}});
    d.chors = chors;
    return d;
}

// Offsets count bytes from the start of the costume file. The words at 20, 24 and 28 hold the
// places of the cell, frame and chor tables, and the tests go through them to find the bytes to
// damage.
uint32_t U32(const std::vector<uint8_t>& f, size_t at) { return ByteOrder_GetU32(f.data() + at); }
void Set32(std::vector<uint8_t>& f, size_t at, uint32_t v) { ByteOrder_PutU32(f.data() + at, v); }
void Set16(std::vector<uint8_t>& f, size_t at, uint16_t v) { ByteOrder_PutU16(f.data() + at, v); }

// Gives each test a running sprite module with a fake clock and a recording logic. Load and Play
// build a costume in memory; TearDown frees the costumes listed in the vector, so a test that
// loads one without Load has to add the handle itself. Tests step an instance either directly with
// wax_NextFrame, which takes a number of steps, or by moving g_now and calling Wax_Tick.
class WaxTest : public ContentTest {
protected:
    void SetUp() override
    {
        ContentTest::SetUp();
        g_now = 1000;
        // The clock is set before the module is initialized with this table, so the module has the
        // fake time from its start.
        phs.getTime = FakeClock;
        ASSERT_EQ(Wax_SysInitialize(&phs, nullptr), 0);
        Wax_SetLogicCaller(RecordLogic);
        g_events.clear();
        g_onEvent = nullptr;
    }
    void TearDown() override
    {
        // The order matters. Many tests leave their instances behind, so the module is shut down
        // before the costumes those instances use are freed, and it is terminated only after the
        // purge, whose resource handler still needs it.
        Wax_SysShutdown();
        for (MHANDLE c : costumes)
            Wax_FreeCostume(c);
        Wax_SetLogicCaller(nullptr);
        Res_PurgeAll();   // the costumes still cached go while the module has this table
        Wax_SysTerminate();
        ContentTest::TearDown();
    }
    MHANDLE Load(const WaxDesc& d)
    {
        const std::vector<uint8_t> f = WaxWriter_Build(d);
        MHANDLE c = Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size()));
        if (c)
            costumes.push_back(c);
        return c;
    }
    // Makes an instance on chor 0 that stands before the first script word: nothing is shown until
    // the first step. Setting a logic name gives the events somewhere to go; the owner stays null.
    WaxInstance* Play(const std::vector<WaxChorDesc>& chors)
    {
        MHANDLE c = Load(WithChors(chors));
        EXPECT_NE(c, nullptr);
        WaxInstance* inst = Wax_CreateInstance(intptr_t(c));
        Wax_SetLogic(inst, nullptr, "logic");
        return inst;
    }
    // The frame index shown from the front (row 0 for one-direction chors).
    static int Shown(const WaxInstance* inst)
    {
        const CostumeData* d = Wax_LockCostume(inst->costume);
        const CostumeChor& c = Wax_Chors(d)[inst->chor];
        // The script is a flat array of rows, so the word is at modDir * length + currentFrame;
        // direction 1 of a chor of length 3 starts at word 3. The result is a frame index only
        // once the instance has reached a frame.
        const int word = Wax_Script(d, &c)[size_t(inst->modDir) * c.length + inst->currentFrame];
        Wax_UnlockCostume(inst->costume);
        return word;
    }
    std::vector<MHANDLE> costumes;
};

TEST_F(WaxTest, LoadsCellsFramesAndChorsWithDerivedSizes)
{
    WaxDesc d = Tiny();
    // A scale other than 1 shows which values are scaled. The cell size is: 4 * 2 / 14 for the
    // width. The raw y is not: top is (-3 + 6) / 14, where scaling both parts would give 0. The
    // frame's own x stays 1 as well.
    d.scale = 2.0f;
    MHANDLE c = Load(d);
    ASSERT_NE(c, nullptr);
    const CostumeData* data = Wax_LockCostume(c);
    EXPECT_EQ(data->cellCount, 2u);
    EXPECT_EQ(data->frameCount, 3u);
    EXPECT_EQ(data->chorCount, 2u);
    const CostumeFrame& f0 = Wax_Frames(data)[0];
    EXPECT_EQ(f0.layerCount, 1u);
    EXPECT_FLOAT_EQ(f0.layers[0].worldWidth, 4.0f * 2.0f / 14.0f);
    EXPECT_FLOAT_EQ(f0.layers[0].worldHeight, 3.0f * 2.0f / 14.0f);
    EXPECT_FLOAT_EQ(f0.layers[0].offsetX, 2.0f * 2.0f / 14.0f);
    EXPECT_FLOAT_EQ(f0.layers[0].top, (-3.0f + 3.0f * 2.0f) / 14.0f);   // the raw y is not scaled
    EXPECT_EQ(Wax_Frames(data)[1].layers[0].flags, uint32_t(LAYER_MIRROR));
    EXPECT_FLOAT_EQ(Wax_Frames(data)[1].x, 1.0f);
    EXPECT_EQ(Wax_Frames(data)[2].layerCount, 2u);
    const CostumeCell* cell = Wax_LockCell(f0.layers[0].cell);
    EXPECT_EQ(cell->flags, uint32_t(CELL_RLE));
    EXPECT_EQ(cell->width, 4u);
    Wax_UnlockCell(f0.layers[0].cell);
    const CostumeChor& chor = Wax_Chors(data)[1];
    EXPECT_EQ(chor.length, 5u);
    EXPECT_EQ(Wax_Script(data, &chor)[4], 2);
    Wax_UnlockCostume(c);
    // The last argument counts the frame words of the chor and is not a frame index. Chor 1 has
    // frame words at 0 and 4, the others being the goto and its operands, so number 1 is at word 4
    // and there is no number 2. A chor that does not exist gives -1 too.
    EXPECT_EQ(Wax_FindFramePos(intptr_t(c), 1, 1), 4);
    EXPECT_EQ(Wax_FindFramePos(intptr_t(c), 1, 2), -1);
    EXPECT_EQ(Wax_FindFramePos(intptr_t(c), 5, 0), -1);
    EXPECT_EQ(printed().find("(E)"), std::string::npos) << printed();
}

// A chor with neither directions nor script words is harmless and loads:
// nothing to play, nothing drawn, and an instance may be set to it, saved and
// restored. Directions 0 with a script length stay refused (see the damaged
// files below).
TEST_F(WaxTest, AChorOfNoDirectionsAndNoLengthLoads)
{
    WaxDesc d = Tiny();
    d.chors.push_back(WaxChorDesc{5, 0, 0, {}});
    MHANDLE c = Load(d);
    ASSERT_NE(c, nullptr) << printed();
    const CostumeData* data = Wax_LockCostume(c);
    ASSERT_EQ(data->chorCount, 3u);
    EXPECT_EQ(Wax_Chors(data)[2].dirCount, 0u);
    EXPECT_EQ(Wax_Chors(data)[2].length, 0u);
    Wax_UnlockCostume(c);
    WaxInstance* inst = Wax_CreateInstance(intptr_t(c));
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(Wax_SetChor(inst, 2), 0);
    // With no directions there is no row to choose, so modDir has to stay 0 whatever the angle; an
    // index into the empty script would be out of range.
    EXPECT_EQ(inst->modDir, 0);
    Wax_SetAngle(inst, 5000);
    EXPECT_EQ(inst->modDir, 0);
    CostumeFrame f;
    EXPECT_EQ(Wax_CalcFrame(inst, 0, &f), 1) << "nothing to show";
    Wax_FreeInstance(inst);
}

// The size a costume reports counts its three tables and every cell with its
// data; the costume record and the chor scripts are left out.
TEST_F(WaxTest, SizeCountsTablesAndCellsButNotTheRecordOrTheScripts)
{
    MHANDLE c = Load(Tiny());
    ASSERT_NE(c, nullptr);
    const CostumeData* data = Wax_LockCostume(c);
    // Two cells, three frames and two chors, as Tiny builds them. The cell table itself holds only
    // handles, so the cell records and their data are added one by one in the loop.
    uint32_t want = 2 * uint32_t(sizeof(MHANDLE)) + 3 * uint32_t(sizeof(CostumeFrame)) + 2 * uint32_t(sizeof(CostumeChor));
    for (uint32_t i = 0; i < data->cellCount; ++i) {
        const CostumeCell* cell = Wax_LockCell(Wax_Cells(data)[i]);
        want += uint32_t(sizeof(CostumeCell)) + cell->dataSize;
        Wax_UnlockCell(Wax_Cells(data)[i]);
    }
    Wax_UnlockCostume(c);
    EXPECT_EQ(Wax_CostumeSize(c), want);
    // The result starts at 7 to show that the handler adds to it rather than replacing it, so
    // sizes can be summed over several requests.
    ResRequest size = {RES_OP_SIZE, "tiny.nwx", ResType("WAXF"), intptr_t(c), 7};
    EXPECT_EQ(Wax_ResourceHandler(&size), 1);
    EXPECT_EQ(size.result, intptr_t(7 + want));
}

TEST_F(WaxTest, ThirdLayerIsConsumedAndCountKept)
{
    WaxDesc d = Tiny();
    // Frame 0 now has three layers in the file. The third must be read past even though it is one
    // too many to keep, or frame 1 would be read from the wrong bytes; its y of 2 shows that the
    // reader is in step.
    d.frames[0].layers.push_back(WaxLayerDesc{1, 0, 0, 0});
    d.frames[0].layers.push_back(WaxLayerDesc{1, 5, 5, 0});
    MHANDLE c = Load(d);
    ASSERT_NE(c, nullptr);
    CostumeFrame f;
    ASSERT_EQ(Wax_GetFrame(c, 0, &f), 0);
    EXPECT_EQ(f.layerCount, 3u);
    ASSERT_EQ(Wax_GetFrame(c, 1, &f), 0);   // the next frame is read from the right place
    EXPECT_FLOAT_EQ(f.y, 2.0f);
    // The costume has frames 0 to 2, so 3 is the first index out of range.
    EXPECT_EQ(Wax_GetFrame(c, 3, &f), 1);
}

TEST_F(WaxTest, SynchErrorIsReportedAndLoads)
{
    std::vector<uint8_t> f = WaxWriter_Build(Tiny());
    // The records of a table start 12 bytes after the table, and the first word of a cell record
    // is its own number. A wrong number alone is only reported: the costume still loads.
    Set32(f, U32(f, 20) + 12, 7);   // cell 0 says it is cell 7
    MHANDLE c = Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size()));
    ASSERT_NE(c, nullptr);
    // This load does not go through Load, so the handle is handed to TearDown by hand.
    costumes.push_back(c);
    EXPECT_NE(printed().find("wax_LoadCells: Synch error in the cell table"), std::string::npos);
}

// Damaged files are refused with a message, and nothing stays allocated.
TEST_F(WaxTest, DamagedFilesAreRefused)
{
    // damage changes one value in a fresh file; message is a part of the text that must be printed
    // for it.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    auto cell0 = [](const std::vector<uint8_t>& f) { return size_t(U32(f, 20)) + 12; };
    auto frame0 = [](const std::vector<uint8_t>& f) { return size_t(U32(f, 24)) + 12; };
    auto chor0 = [](const std::vector<uint8_t>& f) { return size_t(U32(f, 28)) + 12; };
    // Chor 1 follows the record of chor 0, which is a 32 byte head and six script words of 2
    // bytes, so it starts 32 + 12 = 44 bytes after chor 0.
    auto chor1 = [](const std::vector<uint8_t>& f) { return size_t(U32(f, 28)) + 12 + 32 + 2 * 6; };
    // The huge counts and sizes would wrap if multiplied or added in 32 bits, so they have to be
    // refused as too long for the file. The script cases break one rule each. Frame word 3 is one
    // beyond frames 0 to 2. A loop count of 1 in the last word of a row of 3 has its operand
    // outside the row. A frame word in place of the second row's loop makes the two rows differ. A
    // goto to word 2 of chor 1 would land on the goto's own operand count.
    const Case cases[] = {
        {"magic", [](auto& f) { f[3] = 'G'; }, "wax_LoadCostume: Invalid costume header."},
        {"version 2.0", [](auto& f) { Set32(f, 8, 0); }, "Invalid version number (2.0), supported: (2.1)"},
        {"version 2.2", [](auto& f) { Set32(f, 8, 2); }, "Invalid version number (2.2), supported: (2.1)"},
        {"scale 0", [](auto& f) { Set32(f, 12, 0); }, "Invalid costume scale"},
        {"scale NaN", [](auto& f) { Set32(f, 12, 0x7FC00000u); }, "Invalid costume scale"},
        {"cell table beyond the file", [](auto& f) { Set32(f, 20, uint32_t(f.size()) + 10); }, "Missing cell table"},
        {"frame tag", [](auto& f) { f[U32(f, 24)] = 'X'; }, "Missing frame table"},
        {"chor table offset", [](auto& f) { Set32(f, 28, 0xFFFFFFF0u); }, "Missing chor table"},
        {"cell count", [&](auto& f) { Set32(f, cell0(f) - 8, 0xFFFFFFFFu); }, "wax_LoadCells: Premature end"},
        {"frame count", [&](auto& f) { Set32(f, frame0(f) - 8, 0x10000000u); }, "wax_LoadFrames: Premature end"},
        {"chor count", [&](auto& f) { Set32(f, chor0(f) - 8, 0x7FFFFFFFu); }, "wax_LoadChors: Premature end"},
        {"cell data size", [&](auto& f) { Set32(f, cell0(f) + 4, 0xFFFFFFF0u); }, "wax_LoadCells: Premature end"},
        {"column offset outside the data", [&](auto& f) { Set32(f, cell0(f) + 20 + 4, 5000); },
         "data does not match"},
        {"offset table longer than the data", [&](auto& f) { Set32(f, cell0(f) + 8, 200); },
         "data does not match"},
        {"cell taller than 1024", [&](auto& f) { Set32(f, cell0(f) + 12, 1025); }, "larger than 1024"},
        {"cell wider than 1024", [&](auto& f) { Set32(f, cell0(f) + 8, 4096); }, "larger than 1024"},
        {"layer cell index", [&](auto& f) { Set32(f, frame0(f) + 24, 99); }, "names cell 99 of 2"},
        {"layer count", [&](auto& f) { Set32(f, frame0(f) + 20, 0x40000000u); }, "wax_LoadFrames: Premature end"},
        {"direction count 0", [&](auto& f) { Set32(f, chor0(f) + 24, 0); }, "Invalid direction count"},
        {"script beyond the file", [&](auto& f) { Set32(f, chor0(f) + 28, 0x7000); }, "wax_LoadChors: Premature end"},
        {"frame word beyond the frames", [&](auto& f) { Set16(f, chor0(f) + 32, 3); }, "Bad script in chor 0"},
        {"operands past the row end", [&](auto& f) { Set16(f, chor0(f) + 32 + 4, 1); }, "Bad script in chor 0"},
        {"rows of different layouts", [&](auto& f) { Set16(f, chor0(f) + 32 + 8, 0); }, "Bad script in chor 0"},
        {"goto into operands", [&](auto& f) { Set16(f, chor1(f) + 32 + 6, 2); }, "Bad script in chor 1"},
        {"goto beyond the row", [&](auto& f) { Set16(f, chor1(f) + 32 + 6, 60); }, "Bad script in chor 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case so that damage does not add up, and the printed text is cleared
        // so that a message can only come from this load.
        std::vector<uint8_t> f = WaxWriter_Build(Tiny());
        c.damage(f);
        printed().clear();
        EXPECT_EQ(Wax_LoadCostumeFromMemory(f.data(), uint32_t(f.size())), nullptr);
        EXPECT_NE(printed().find(c.message), std::string::npos) << printed();
        EXPECT_EQ(liveHandles(), 0);
    }
}

TEST_F(WaxTest, EveryTruncationIsRefused)
{
    const std::vector<uint8_t> f = WaxWriter_Build(Tiny());
    // Each length from 0 to one byte short of the whole file is tried, so the cut falls inside
    // every header, record and script once. The full length is left out because that file loads.
    for (size_t n = 0; n < f.size(); ++n) {
        EXPECT_EQ(Wax_LoadCostumeFromMemory(f.data(), uint32_t(n)), nullptr) << n;
        EXPECT_EQ(liveHandles(), 0) << n;
    }
}

TEST_F(WaxTest, ResourceHandlerLoadsSharesAndFrees)
{
    put("tiny.nwx", WaxWriter_Build(Tiny()));
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    const intptr_t a = Res_Alloc(ResType("WAXF"), "tiny.nwx");
    const intptr_t b = Res_Alloc(ResType("WAXF"), "tiny.nwx");
    ASSERT_NE(a, 0);
    EXPECT_EQ(a, b);
    // The instance is made before both references are given back, so the costume must outlive the
    // two frees for as long as the instance uses it. Only after the instance is gone can the purge
    // leave no live handles.
    WaxInstance* inst = Wax_CreateInstance(a);
    Res_Free(a);
    Res_Free(b);
    Wax_FreeInstance(inst);
    Res_PurgeAll();
    EXPECT_EQ(liveHandles(), 0);
    // The length is given because the text contains zero bytes, which would otherwise end the
    // string after the fifth character.
    put("bad.nwx", std::string("WAXF\2\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(Res_Alloc(ResType("WAXF"), "bad.nwx"), 0);
}

// ---- The chor interpreter ----------------------------------------------------------

TEST_F(WaxTest, NewInstancePlaysChorZeroWithoutStartEvent)
{
    // Rate 10 is one step in 100 ms. The first step reaches word 0 and the second word 1, which
    // shows that a new instance starts before its script and not on it.
    WaxInstance* inst = Play({WaxChorDesc{10, 1, 3, {0, 1, 2}}});
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(Wax_IsPlaying(inst));
    g_now += 100;
    Wax_Tick();
    EXPECT_EQ(Shown(inst), 0);
    g_now += 100;
    Wax_Tick();
    EXPECT_EQ(Shown(inst), 1);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(WaxTest, WholeStepsOnlyAndRemainderAccumulates)
{
    // Rate 10, a tick every 30 ms: the fourth tick (120 ms) takes one step.
    WaxInstance* inst = Play({WaxChorDesc{10, 1, 3, {0, 1, 2}}});
    // Moves onto word 0 first, so that the ticks below measure the way from one frame to the next.
    wax_NextFrame(inst, 1, g_now);
    ASSERT_EQ(inst->currentFrame, 0u);
    // lastTime stays put while no whole step has passed, and that is what lets 30, 60 and 90 ms
    // add up. At 120 ms one step is taken and lastTime becomes the current time, so the 20 ms left
    // over are not carried into the next step.
    const uint32_t start = inst->lastTime;
    for (int tick = 1; tick <= 3; ++tick) {
        g_now += 30;
        Wax_Tick();
        EXPECT_EQ(inst->currentFrame, 0u) << tick;
        EXPECT_EQ(inst->lastTime, start) << tick;
    }
    g_now += 30;
    Wax_Tick();
    EXPECT_EQ(inst->currentFrame, 1u);
    EXPECT_EQ(inst->lastTime, g_now);
}

TEST_F(WaxTest, ScriptWithoutEndKeepsItsLastFrame)
{
    // At rate 1000 one millisecond is one step, so each tick asks for seven steps. The first
    // already runs past both words; without an end opcode the instance stays on the last word
    // instead of reading beyond the row.
    WaxInstance* inst = Play({WaxChorDesc{1000, 1, 2, {0, 1}}});
    for (int i = 0; i < 5; ++i) {
        g_now += 7;
        Wax_Tick();
        EXPECT_EQ(Shown(inst), i == 0 ? 1 : 1);
    }
    EXPECT_EQ(inst->currentFrame, 1u);
}

TEST_F(WaxTest, GotoAndLoopSendEventsAndRepeat)
{
    struct Case {
        std::vector<uint16_t> script;
        std::vector<intptr_t> event;
    };
    const Case cases[] = {
        {{0, CHOR_OP_GOTO, 1, 0}, {98, 0}},
        {{0, CHOR_OP_LOOP, 0}, {98}},
    };
    for (const Case& c : cases) {
        g_events.clear();
        WaxInstance* inst = Play({WaxChorDesc{1000, 1, uint32_t(c.script.size()), c.script}});
        // Step 1 shows word 0. Steps 2 and 3 each run the jump, send its event and land on word 0
        // again, so three steps give two events. The goto event carries the target, the loop event
        // has no operand.
        wax_NextFrame(inst, 3, g_now);
        EXPECT_EQ(Shown(inst), 0);
        ASSERT_EQ(g_events.size(), 2u);
        EXPECT_EQ(g_events[0], c.event);
        EXPECT_EQ(g_events[1], c.event);
        Wax_FreeInstance(inst);
    }
}

TEST_F(WaxTest, UnusedOperandsAreSkippedAndCallPassesFive)
{
    // Signal with count 3 uses one operand; call with count 7 passes five.
    WaxInstance* inst = Play({WaxChorDesc{
        1000, 1, 17, {CHOR_OP_SIGNAL, 3, 9, 0x1111, 0x2222, CHOR_OP_CALL, 7, 1, 2, 3, 4, 5, 6, 7, 4, CHOR_OP_END, 0}}});
    // Opcodes take no step of their own: one step runs both and stops at the frame word. The count
    // decides how far to skip, 2 + 3 words for the signal and 2 + 7 for the call, which leads to
    // word 14, frame 4. A reader that skipped only the operands it used would take 0x1111 for a
    // frame.
    wax_NextFrame(inst, 1, g_now);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0], (std::vector<intptr_t>{2, 9}));
    EXPECT_EQ(g_events[1], (std::vector<intptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Shown(inst), 4);
    // The end opcode stops the playing and sends 99, but the last frame stays on show.
    wax_NextFrame(inst, 1, g_now);
    EXPECT_FALSE(Wax_IsPlaying(inst));
    EXPECT_EQ(g_events.back(), (std::vector<intptr_t>{99}));
    EXPECT_EQ(Shown(inst), 4);
}

TEST_F(WaxTest, NegativeOperandCountSkipsNothingBackward)
{
    // 0xFFFE is -2 as a signed 16 bit count. Added to the position after the count, word 3, it
    // would lead back to word 1, the opcode itself, and never end. It is taken as no operands, so
    // the next word is frame 2.
    WaxInstance* inst = Play({WaxChorDesc{1000, 1, 4, {0, CHOR_OP_SHADE_ON, 0xFFFE, 2}}});
    Actor owner{};
    Wax_SetOwner(inst, &owner);
    wax_NextFrame(inst, 2, g_now);
    EXPECT_EQ(Shown(inst), 2);
    EXPECT_EQ(owner.flags, uint32_t(ACTOR_SHADE | ACTOR_FLAGS_DIRTY));
}

TEST_F(WaxTest, PauseAndResume)
{
    WaxInstance* inst = Play({WaxChorDesc{1000, 1, 4, {0, CHOR_OP_PAUSE, 0, 1}}});
    // Step 1 shows frame 0 and step 2 meets the pause, which drops the remaining three steps. If
    // they went on, frame 1 would be shown already.
    wax_NextFrame(inst, 5, g_now);
    EXPECT_TRUE(Wax_IsPaused(inst));
    EXPECT_EQ(Shown(inst), 0);
    EXPECT_EQ(g_events.back(), (std::vector<intptr_t>{97}));
    g_now += 500;
    Wax_Tick();
    EXPECT_EQ(Shown(inst), 0);
    EXPECT_EQ(Wax_Resume(inst), 0);
    // A second resume finds nothing paused and says so with 1.
    EXPECT_EQ(Wax_Resume(inst), 1);
    g_now += 1;
    Wax_Tick();
    EXPECT_EQ(Shown(inst), 1);
}

TEST_F(WaxTest, DeleteWhoseLogicFreesIsDeferredToTheTick)
{
    WaxInstance* inst = Play({WaxChorDesc{1000, 1, 3, {0, CHOR_OP_DELETE, 0}}});
    wax_NextFrame(inst, 1, g_now);
    // Event 94 is sent from inside the advance, which goes on using the instance when the logic
    // returns. A free at this point therefore only marks it: the instance is still listed during
    // the event and gone once the tick is over.
    g_onEvent = [&](const std::vector<intptr_t>& e) {
        if (e[0] == 94) {
            Wax_FreeInstance(inst);
            EXPECT_EQ(Wax_GetFirstInstance(), inst);   // not yet
        }
    };
    printed().clear();
    g_now += 10;
    Wax_Tick();
    EXPECT_EQ(Wax_GetFirstInstance(), nullptr);
    EXPECT_EQ(printed().find("did not free"), std::string::npos);
}

TEST_F(WaxTest, DeleteWhoseLogicKeepsTheInstanceWarns)
{
    WaxInstance* inst = Play({WaxChorDesc{1000, 1, 3, {0, CHOR_OP_DELETE, 0}}});
    printed().clear();
    // Nothing frees the instance on its event here, so the module warns and leaves it in the list
    // instead of freeing what the logic still owns.
    wax_NextFrame(inst, 2, g_now);
    EXPECT_NE(printed().find("Wax terminated but logic did not free the instance!"), std::string::npos);
    EXPECT_EQ(Wax_GetFirstInstance(), inst);
}

TEST_F(WaxTest, SetChorRunsToTheFirstFrameAndRefusesOutOfRange)
{
    WaxInstance* inst = Play({WaxChorDesc{1, 1, 1, {0}}, WaxChorDesc{1, 1, 4, {CHOR_OP_SIGNAL, 1, 5, 3}}});
    EXPECT_EQ(Wax_SetChor(inst, 2), 1);
    // Setting a chor sends 95 with its number and then runs the script at once up to the first
    // frame, without waiting for a tick. Two events in all also show that the refused call before
    // it sent none.
    EXPECT_EQ(Wax_SetChor(inst, 1), 0);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0], (std::vector<intptr_t>{95, 1}));
    EXPECT_EQ(g_events[1], (std::vector<intptr_t>{2, 5}));
    EXPECT_EQ(Shown(inst), 3);
    EXPECT_EQ(Wax_GetChor(inst), 1);
    EXPECT_EQ(Wax_GetChor(nullptr), -1);
}

TEST_F(WaxTest, SetChorOpcodeEndsTheOuterAdvance)
{
    WaxInstance* inst =
        Play({WaxChorDesc{1000, 1, 4, {0, CHOR_OP_SETCHOR, 1, 1}}, WaxChorDesc{1000, 1, 2, {2, 3}}});
    // Step 1 shows frame 0, step 2 starts chor 1, and the other eight steps are dropped. Spent on
    // the new chor they would move it on to frame 3.
    wax_NextFrame(inst, 10, g_now);
    EXPECT_EQ(Wax_GetChor(inst), 1);
    EXPECT_EQ(Shown(inst), 2);   // the new chor's first frame; the old chor's frame 1 is never reached
}

TEST_F(WaxTest, ScriptsThatShowNoFrameDoNotHang)
{
    // A row of opcodes only, and chors that start each other at once.
    WaxInstance* inst = Play({WaxChorDesc{1000, 1, 2, {CHOR_OP_LOOP, 0}}});
    printed().clear();
    wax_NextFrame(inst, 3, g_now);
    EXPECT_NE(printed().find("Script runs no frame"), std::string::npos);
    CostumeFrame f;
    EXPECT_EQ(Wax_CalcFrame(inst, 0, &f), 1);

    // Here each chor is valid by itself, but setting one runs the other at once and so on without
    // end. The chain is cut with a message, and the outer call still returns 0.
    WaxInstance* ping = Play({WaxChorDesc{1, 1, 3, {CHOR_OP_SETCHOR, 1, 1}}, WaxChorDesc{1, 1, 3, {CHOR_OP_SETCHOR, 1, 0}}});
    printed().clear();
    EXPECT_EQ(Wax_SetChor(ping, 0), 0);
    EXPECT_NE(printed().find("Chors start each other without end"), std::string::npos);
}

TEST_F(WaxTest, LogicNameLongerThanTheFieldIsRefused)
{
    WaxInstance* inst = Play({WaxChorDesc{1, 1, 1, {0}}});
    // 31 characters and the closing zero are the most the field holds. A longer name is refused
    // whole, so the name set before it stays and is not cut or overwritten.
    EXPECT_EQ(Wax_SetLogic(inst, nullptr, std::string(31, 'a').c_str()), 0);
    EXPECT_EQ(Wax_SetLogic(inst, nullptr, std::string(32, 'b').c_str()), 1);
    EXPECT_EQ(std::string(inst->logic), std::string(31, 'a'));
}

// ---- Frames for view angles ---------------------------------------------------------

TEST_F(WaxTest, CalcFrameChoosesTheRowOfEachOfEightDirections)
{
    std::vector<uint16_t> script;
    for (uint16_t row = 0; row < 8; ++row)
        script.push_back(row);
    WaxInstance* inst = Play({WaxChorDesc{1, 8, 1, script}});
    // Each row is one word long, and row i shows frame i. The row is 7 - angle / 2048 in whole
    // numbers: 10240 / 2048 = 5 gives row 2, and 16383 / 2048 = 7 gives row 0.
    struct Case {
        int32_t angle;
        uint16_t row;
    };
    // Angle 0 is the front (row 7); every 2048 units one row less.
    const Case cases[] = {{0, 7},     {2047, 7},  {2048, 6},  {4096, 5},   {6144, 4},  {8192, 3},
                          {10240, 2}, {12288, 1}, {14336, 0}, {16383, 0}, {1000, 7}, {15000, 0}};
    for (const Case& c : cases) {
        // Row i names frame i, whose x is i.
        CostumeFrame f;
        ASSERT_EQ(Wax_CalcFrame(inst, c.angle, &f), 0);
        EXPECT_EQ(f.x, float(c.row)) << c.angle;
    }
    // A negative difference (angle beyond the instance's) is reported and clamped.
    Wax_SetAngle(inst, 4000);
    printed().clear();
    // By the same rule -4000 / 2048 is -1 and leads to row 8, one beyond the last, so the result
    // is held at row 7.
    CostumeFrame f;
    EXPECT_EQ(Wax_CalcFrame(inst, 0, &f), 0);
    EXPECT_EQ(f.x, 7.0f);
    EXPECT_NE(printed().find("Wax_CalcFrame: error in calculation, value exceeds ndirs"), std::string::npos);
}

TEST_F(WaxTest, ExtentIsFrameZeroFirstLayer)
{
    MHANDLE c = Load(Tiny());
    WaxInstance* inst = Wax_CreateInstance(intptr_t(c));
    Wax_SetChor(inst, 1);
    float half = 0, height = 0;
    // The extent is half the width and the full height of cell 0, which is 4 x 3, at a scale of 1.
    ASSERT_EQ(Wax_GetExtent(inst, &half, &height), 0);
    EXPECT_FLOAT_EQ(half, 4.0f / 14.0f * 0.5f);
    EXPECT_FLOAT_EQ(height, 3.0f / 14.0f);
}

// ---- Saved state --------------------------------------------------------------------

std::vector<uint8_t> g_stream;
// Place of the next byte to read in g_stream. It has to be set to 0 before each new pass over the
// stream.
size_t g_read;
bool g_reading;
// One function serves both saving and restoring, as g_reading says. A read beyond the end returns
// 1, copies nothing and leaves g_read where it was.
int Transfer(void* buffer, uint32_t count)
{
    auto* b = static_cast<uint8_t*>(buffer);
    if (!g_reading) {
        g_stream.insert(g_stream.end(), b, b + count);
        return 0;
    }
    if (g_read + count > g_stream.size())
        return 1;
    std::memcpy(b, g_stream.data() + g_read, count);
    g_read += count;
    return 0;
}

TEST_F(WaxTest, SaveAndRestoreRoundTripAndRefusals)
{
    // The costume must be a registered resource with a file, because the saved state names it and
    // the restore loads it by that name.
    put("tiny.nwx", WaxWriter_Build(Tiny()));
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    const intptr_t costume = Res_Alloc(ResType("WAXF"), "tiny.nwx");
    WaxInstance* inst = Wax_CreateInstance(costume);
    Res_Free(costume);
    Wax_SetLogic(inst, nullptr, "Guard_Logic");
    Wax_SetChor(inst, 1);
    wax_NextFrame(inst, 2, g_now);
    g_stream.clear();
    g_reading = false;
    ASSERT_EQ(Wax_SaveInstance(Transfer, inst), 0);
    // A missing instance is saved as well, so that a restore can tell that there was none and the
    // stream stays in step.
    ASSERT_EQ(Wax_SaveInstance(Transfer, nullptr), 0);
    const std::vector<uint8_t> saved = g_stream;

    g_reading = true;
    g_read = 0;
    WaxInstance* back = nullptr;
    ASSERT_EQ(Wax_RestoreInstance(Transfer, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->chor, inst->chor);
    EXPECT_EQ(back->position, inst->position);
    EXPECT_EQ(back->currentFrame, inst->currentFrame);
    EXPECT_EQ(std::string(back->logic), "Guard_Logic");
    EXPECT_EQ(back->costume, inst->costume);
    // Starts out as a valid pointer, so the null below can only have been written by the restore.
    WaxInstance* none = back;
    ASSERT_EQ(Wax_RestoreInstance(Transfer, &none), 0);
    EXPECT_EQ(none, nullptr);
    Wax_FreeInstance(back);
    Wax_FreeInstance(inst);

    // A position beyond the chor is refused: no instance, a message.
    g_stream = saved;
    // Byte 1 of the stream is the length of the costume name and the name begins at byte 2. The
    // fields behind it move with that length, so the place of the position is worked out from it.
    const size_t nameLength = g_stream[1];
    Set32(g_stream, 2 + nameLength + 4 + 2 + 8, 99);   // position
    g_read = 0;
    printed().clear();
    // Returns 0 although no instance is made: a state that cannot be used is not a stream error,
    // and whoever reads on may continue. Only a stream that ends early or a refused name gives 1.
    ASSERT_EQ(Wax_RestoreInstance(Transfer, &back), 0);
    EXPECT_EQ(back, nullptr);
    EXPECT_NE(printed().find("refused"), std::string::npos);

    // A costume that cannot be loaded leaves no instance and a log line.
    g_stream = saved;
    g_stream[2] = 'x';
    g_read = 0;
    printed().clear();
    ASSERT_EQ(Wax_RestoreInstance(Transfer, &back), 0);
    EXPECT_EQ(back, nullptr);
    EXPECT_NE(printed().find("Can't load costume"), std::string::npos);

    // A costume name that is a path is refused before any lookup, as the
    // model restore refuses one: the restore fails.
    for (const char* name : {"../tiny.nwx", "sub/tiny.nwx", "C:tiny.nwx", "a\\tiny.nwx"}) {
        g_stream = saved;
        // The length byte is changed together with the name, so the rest of the record still lines
        // up and the refusal can only be due to the name.
        g_stream[1] = uint8_t(std::strlen(name));
        g_stream.erase(g_stream.begin() + 2, g_stream.begin() + 2 + long(nameLength));
        g_stream.insert(g_stream.begin() + 2, name, name + std::strlen(name));
        g_read = 0;
        printed().clear();
        EXPECT_EQ(Wax_RestoreInstance(Transfer, &back), 1) << name;
        EXPECT_EQ(back, nullptr) << name;
        EXPECT_NE(printed().find("Wax_RestoreInstance: Costume name <" + std::string(name) + "> refused."),
                  std::string::npos)
            << printed();
    }

    // A stream that ends early fails.
    g_stream = saved;
    g_stream.resize(saved.size() / 2);
    g_read = 0;
    EXPECT_EQ(Wax_RestoreInstance(Transfer, &back), 1);
    EXPECT_EQ(back, nullptr);
}

}  // namespace

namespace {

TEST_F(WaxTest, WorldHooksSaveAndRestoreIntoTheActorsInstance)
{
    WorldHooks hooks{};
    Wax_FillWorldHooks(&hooks);
    put("tiny.nwx", WaxWriter_Build(Tiny()));
    Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
    const intptr_t costume = Res_Alloc(ResType("WAXF"), "tiny.nwx");
    auto* inst = static_cast<WaxInstance*>(hooks.waxCreateInstance(costume));
    ASSERT_NE(inst, nullptr);
    Wax_SetChor(inst, 1);
    g_stream.clear();
    g_reading = false;
    ASSERT_EQ(hooks.waxSaveInstance(Transfer, inst), 0);
    // The actor restore makes the instance from the costume it names, then
    // reads the state into it.
    auto* back = static_cast<WaxInstance*>(hooks.waxCreateInstance(costume));
    g_reading = true;
    g_read = 0;
    ASSERT_EQ(hooks.waxRestoreInstance(Transfer, back), 0);
    EXPECT_EQ(back->chor, 1u);
    EXPECT_EQ(back->currentFrame, inst->currentFrame);
    // Without an instance (its costume did not load) the state is read and dropped.
    g_read = 0;
    // The whole state has to be consumed even with nowhere to put it, or whatever is read next
    // from the same stream would start in the middle of it.
    EXPECT_EQ(hooks.waxRestoreInstance(Transfer, nullptr), 0);
    EXPECT_EQ(g_read, g_stream.size());
    hooks.waxFreeInstance(inst);
    hooks.waxFreeInstance(back);
    Res_Free(costume);
}

}  // namespace
