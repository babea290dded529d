/*
 * Runs small texture programs on the floors of test sectors and checks what they show, where they
 * wait and how far they may run. The tests write a program as text, load it, then drive the
 * instance with Tick, which moves the shared gameTime, or with Message, which acts without a tick.
 * Results are read from the floor texture and from the instance's pc, frame, flags and lastTick;
 * pc and frame are instruction indexes counted from 0. The last tests pass that state through save
 * and restore, including restore streams built by hand.
 */
#include "tests/world/MechFiles.h"

using namespace mechtest;
using worldtest::gameTime;

namespace {

class AtxTest : public MechFilesFixture {
protected:
    intptr_t Texture(const char* name) { return Res_Get(ResType("TXTM"), name); }
    // Loads the text as a resource called name and attaches it to the floor of s, or of sector 0
    // when s is null, at 12 steps per second. A failed load is recorded as a test failure and
    // gives null instead of an instance.
    AtxInstance* Start(const std::string& program, Sector* s = nullptr, const char* name = "prog.atx")
    {
        intptr_t p = LoadAtx(name, program);
        EXPECT_NE(p, 0);
        return p ? Atx_AttachToSector(p, s ? s : S(0), SECTOR_TEX_FLOOR, 12) : nullptr;
    }
    // Looks at sector 0 only, so a program started on another sector has to be checked through its
    // instance.
    WorldTexture Shown() { return S(0)->textures[SECTOR_TEX_FLOOR]; }
    // The clock moves first, because an update sets gameTime against the instance's lastTick to
    // find the steps that are due.
    void Tick(uint32_t ms)
    {
        gameTime += ms;
        Atx_Tick();
    }
    static void Message(AtxInstance* a, uint32_t code, uint32_t stop = 0)
    {
        const uint32_t words[3] = {0x2000, stop, 0};
        atx_HandleMessage(a, code, words);
    }
};

// RATE is instruction 0, the textures are 1 and 2, and GOTO 1 is 3, so the loop leaves RATE out.
// At 10 steps a second each 100 ms tick is one step. RATE and GOTO use up no step: the first tick
// still shows a.pcx, and the tick after b.pcx is already back at a.pcx.
TEST_F(AtxTest, ProgramCyclesAtItsRate)
{
    AtxInstance* a = Start("ATX 1.0\nINST 4\nRATE 10\nTEXTURE a.pcx\nTEXTURE b.pcx\nGOTO 1\n");
    ASSERT_NE(a, nullptr);
    const intptr_t ta = Texture("a.pcx"), tb = Texture("b.pcx");
    EXPECT_EQ(Shown(), ta);   // the first texture at once
    const intptr_t expected[] = {ta, tb, ta, tb, ta};
    for (intptr_t t : expected) {
        Tick(100);
        EXPECT_EQ(Shown(), t);
    }
    EXPECT_EQ(a->rate, 10u);
}

// 50 ms is 0.6 of a step, so lastTick must stay where it is; if it moved on every tick, short
// ticks would lose their time and the program would never advance. 100 ms is 1.2 steps: one step
// runs, and it is instruction 0 that it shows.
TEST_F(AtxTest, TickWithoutAStepKeepsItsTime)
{
    AtxInstance* a = Start("ATX 1.0\nINST 2\nTEXTURE a.pcx\nTEXTURE b.pcx\nGOTO 0\n");
    const uint32_t start = a->lastTick;
    Tick(50);   // 50 ms at 12 per second: no step yet
    EXPECT_EQ(a->lastTick, start);
    Tick(50);   // 100 ms: one step, the remainder dropped
    EXPECT_EQ(a->lastTick, gameTime);
    EXPECT_EQ(a->frame, 0);
}

// The two textures use up INST 2, so GOTO 0 falls outside the table and is reported as an unknown
// directive. That leaves the program without a loop, and pc stays at 1 however many ticks follow.
TEST_F(AtxTest, InstCountEndsTheTableAtItsLastTexture)
{
    AtxInstance* a = Start("ATX 1.0\nINST 2\nTEXTURE a.pcx\nTEXTURE b.pcx\nGOTO 0\n");
    EXPECT_NE(worldtest::printed.find("Unknown directive"), std::string::npos);
    for (int i = 0; i < 5; ++i)
        Tick(100);
    EXPECT_EQ(Shown(), Texture("b.pcx"));   // keeps showing the last one
    EXPECT_EQ(a->pc, 1);
}

// Instructions 0 and 2 are textures, 1 and 3 are stops. The first tick runs off.pcx and the second
// reaches the stop at 1, which sets ATX_WAITING. A flip leaves the stop and clears the flag; the
// next flip counts only after a tick has reached the stop at 3.
TEST_F(AtxTest, SwitchProgramFlipsOnMessages)
{
    AtxInstance* a = Start("ATX 1.0\nINST 4\nTEXTURE off.pcx\nSTOP\nTEXTURE on.pcx\nSTOP\n");
    const intptr_t off = Texture("off.pcx"), on = Texture("on.pcx");
    Tick(100);
    Tick(100);
    EXPECT_TRUE(a->flags & ATX_WAITING);
    EXPECT_EQ(a->pc, 1);
    EXPECT_EQ(Shown(), off);
    Message(a, MECH_SWITCH_FLIP);
    EXPECT_EQ(Shown(), on);   // at once
    EXPECT_FALSE(a->flags & ATX_WAITING);
    Message(a, MECH_SWITCH_FLIP);   // not waiting: ignored
    EXPECT_EQ(Shown(), on);
    Tick(100);
    EXPECT_TRUE(a->flags & ATX_WAITING);
    Message(a, MECH_SWITCH_FLIP);   // wraps to the first instruction
    EXPECT_EQ(Shown(), off);
}

// Each program must attach, come back from every update and message, and keep pc inside its table.
// A jump to itself never reaches a texture that would end the step, so a missing bound would show
// here as a hang.
TEST_F(AtxTest, EveryProgramIsBounded)
{
    struct Case {
        const char* what;
        const char* program;
    } cases[] = {
        {"jump to itself", "ATX 1.0\nINST 1\nGOTO 0\n"},
        {"jump loop without texture", "ATX 1.0\nINST 1\nTEXTURE a.pcx\nGOTO 2\nSTART_SOUND 1 x\nGOTO 1\n"},
        {"rate 0", "ATX 1.0\nINST 1\nRATE 0\nTEXTURE a.pcx\nGOTO 0\n"},
        {"rates only", "ATX 1.0\nINST 1\nRATE 5\nRATE 0\nGOTO 0\n"},
        {"jump past the end", "ATX 1.0\nINST 2\nTEXTURE a.pcx\nGOTO 99\nTEXTURE b.pcx\n"},
        {"negative jump", "ATX 1.0\nINST 2\nTEXTURE a.pcx\nGOTO -7\nTEXTURE b.pcx\n"},
        {"no instructions", "ATX 1.0\nINST 0\n"},
        {"negative count", "ATX 1.0\nINST -3\nTEXTURE a.pcx\n"},
        {"huge count", "ATX 1.0\nINST 2000000000\nTEXTURE a.pcx\n"},
        {"more lines than room", "ATX 1.0\nINST 1\nRATE 1\nRATE 2\nRATE 3\nRATE 4\nTEXTURE a.pcx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtxInstance* a = Start(c.program, S(1));
        ASSERT_NE(a, nullptr);
        for (int i = 0; i < 20; ++i) {
            gameTime += 1000;
            Atx_Tick();
            Message(a, MECH_NEXT_STOP);
            Message(a, MECH_PREV_STOP);
            // As an unsigned word -5 is 4294967291, a stop number far outside these programs.
            Message(a, MECH_GOTO_STOP, uint32_t(-5));
        }
        AtxProgram* p = static_cast<AtxProgram*>(services.handleLock(reinterpret_cast<MHANDLE>(a->hProgram)));
        EXPECT_LE(p->count, p->capacity);
        // An empty program has no valid index, so pc is checked only when there are instructions.
        // The cast turns a negative pc into a huge number, so one comparison covers both ends.
        if (p->count) {
            EXPECT_LT(uint32_t(a->pc), p->count);
        }
        services.handleUnlock(reinterpret_cast<MHANDLE>(a->hProgram));
        Atx_Free(a);
        // The next case loads different text under the same name, so the old resource has to go
        // first.
        Res_FlushByName(ResType("ATXF"), "prog.atx", 1);
    }
}

// A rate of any size runs a bounded number of instructions per update: a
// sound in the loop is played at most ATX_MAX_RUN times in one tick, however
// many steps the rate asks for (two hundred million here), and the instance
// goes on at the next tick; a rate the frame rate can follow keeps every
// step.
TEST_F(AtxTest, AHugeRateRunsABoundedPartOfTheProgramPerTick)
{
    // Static, because the hooks are lambdas without captures and could not reach an ordinary
    // local.
    static uint64_t sounds;
    Level_hooks.registerDigi = [](const char*, int32_t) { return intptr_t(7); };
    Level_hooks.unregisterDigi = [](intptr_t) {};
    Mech_hooks.playSoundAtPosition = [](WorldSound, Sector*, float, float, float, int, int, int) {
        ++sounds;
        return intptr_t(1);
    };
    struct Case {
        const char* rate;
        uint64_t perTick;   // 0: at most ATX_MAX_RUN
    } cases[] = {
        {"2000000000", 0},
        {"1000", 100},      // a step a millisecond: each one runs
    };
    // At rate 1000 a 100 ms tick holds 100 steps. START_SOUND and TEXTURE run in the same step and
    // GOTO adds none, which gives 100 sounds. The second tick shows that the instance carries on
    // after a cut-off run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        AtxInstance* a =
            Start(std::string("ATX 1.0\nINST 4\nRATE ") + c.rate + "\nSTART_SOUND 1 tick\nTEXTURE a.pcx\nGOTO 1\n");
        ASSERT_NE(a, nullptr);
        for (int tick = 0; tick < 2; ++tick) {
            sounds = 0;
            Tick(100);
            if (c.perTick)
                EXPECT_EQ(sounds, c.perTick) << tick;
            else
                EXPECT_GT(sounds, 0u) << tick;
            EXPECT_LE(sounds, uint64_t(ATX_MAX_RUN)) << tick;
        }
        Atx_Free(a);
        Res_FlushByName(ResType("ATXF"), "prog.atx", 1);
    }
    Level_hooks.registerDigi = nullptr;
    Level_hooks.unregisterDigi = nullptr;
}

TEST_F(AtxTest, JumpsAndBackStepsStayInTheProgram)
{
    AtxInstance* a = Start("ATX 1.0\nINST 2\nSTOP\nTEXTURE a.pcx\nTEXTURE b.pcx\n");
    Tick(100);
    EXPECT_EQ(a->pc, 0);
    EXPECT_TRUE(a->flags & ATX_WAITING);
    Message(a, MECH_PREV_STOP);   // back from the first wraps to the last
    EXPECT_EQ(Shown(), Texture("b.pcx"));
    EXPECT_EQ(a->pc, 2);
    // The first instance is still alive, so this one gets its own sector and resource name. Its
    // result is read from frame, since Shown only sees sector 0.
    AtxInstance* b = Start("ATX 1.0\nINST 2\nTEXTURE a.pcx\nGOTO 99\nTEXTURE b.pcx\n", S(2), "jump.atx");
    gameTime += 100;
    Atx_Tick();
    gameTime += 100;
    Atx_Tick();
    EXPECT_EQ(b->frame, 2);   // the jump past the end ran the last instruction
}

TEST_F(AtxTest, BadFilesGiveNoProgram)
{
    EXPECT_EQ(LoadAtx("v2.atx", "ATX 2.0\nINST 1\nTEXTURE a.pcx\n"), 0);
    EXPECT_NE(worldtest::printed.find("Invalid version# <2,0>"), std::string::npos);
    EXPECT_EQ(LoadAtx("nohead.atx", "INST 1\nTEXTURE a.pcx\n"), 0);
    EXPECT_NE(worldtest::printed.find("Expecting 'ATX (major#).(minor#)'"), std::string::npos);
    EXPECT_EQ(LoadAtx("empty.atx", ""), 0);
    // A texture that does not load falls back to the default.
    intptr_t p = LoadAtx("fallback.atx", "ATX 1.0\nINST 1\nTEXTURE MISSING.pcx\n");
    ASSERT_NE(p, 0);
    EXPECT_NE(worldtest::printed.find("using system default"), std::string::npos);
    AtxInstance* a = Atx_AttachToSector(p, S(0), 0, 12);
    EXPECT_EQ(Shown(), Texture("DEFAULT.PCX"));
    Atx_Free(a);
}

// A stopped module makes no instance (a level loaded while it is stopped
// leaves nothing for a later run to tick); started again it does.
TEST_F(AtxTest, OnlyARunningModuleAttachesPrograms)
{
    const intptr_t p = LoadAtx("prog.atx", "ATX 1.0\nINST 4\nTEXTURE a.pcx\nSTOP\n");
    ASSERT_NE(p, 0);
    Atx_SysShutdown();
    EXPECT_EQ(Atx_AttachToSector(p, S(0), SECTOR_TEX_FLOOR, 12), nullptr);
    EXPECT_EQ(Atx_GetFirst(), nullptr);
    ASSERT_EQ(Atx_SysStartup(), 0);
    AtxInstance* a = Atx_AttachToSector(p, S(0), SECTOR_TEX_FLOOR, 12);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Atx_GetFirst(), a);
    Atx_Free(a);
}

TEST_F(AtxTest, SaveAndRestoreShowTheSavedFrameAndKeepWaiting)
{
    AtxInstance* a = Start("ATX 1.0\nINST 4\nTEXTURE off.pcx\nSTOP\nTEXTURE on.pcx\nSTOP\n");
    Tick(100);
    Tick(100);
    Message(a, MECH_SWITCH_FLIP);
    Tick(100);   // waits at the second STOP showing on
    ASSERT_TRUE(a->flags & ATX_WAITING);
    worldtest::BeginSave();
    ASSERT_EQ(DB_SysSave(worldtest::Transfer), 0);
    // With the floor cleared, on.pcx can only come back through the restore.
    S(0)->textures[SECTOR_TEX_FLOOR] = 0;
    worldtest::BeginRestore();
    ASSERT_EQ(DB_SysRestore(worldtest::Transfer), 0);
    // The instance is taken from the list again, because the pointer from before the restore need
    // not be valid any more.
    AtxInstance* r = Atx_GetFirst();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Shown(), Texture("on.pcx"));
    EXPECT_TRUE(r->flags & ATX_WAITING);
    EXPECT_EQ(r->pc, 3);
    Message(r, MECH_SWITCH_FLIP);
    EXPECT_EQ(Shown(), Texture("off.pcx"));
}

// The program has instructions 0 to 3 with textures at 0 and 2, so pc 9 and frame 77 lie outside
// it and frame 1 is a STOP. Each row spoils one field and keeps the others valid, so that the
// refusal, a result of 1, can be traced to that field.
TEST_F(AtxTest, RestoreRefusesStateOutsideTheProgram)
{
    Start("ATX 1.0\nINST 4\nTEXTURE off.pcx\nSTOP\nTEXTURE on.pcx\nSTOP\n");
    const std::string name = "prog.atx";
    struct Case {
        const char* what;
        uint16_t flags;
        uint32_t pc, frame;
    } cases[] = {
        {"pc past the end", ATX_ON_SECTOR, 9, ATX_NO_FRAME},
        {"frame not a texture", ATX_ON_SECTOR, 0, 1},
        {"frame past the end", ATX_ON_SECTOR, 0, 77},
        {"no target kind", 0, 0, ATX_NO_FRAME},
        {"wall flag on a sector", ATX_ON_WALL, 0, ATX_NO_FRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        worldtest::stream.clear();
        auto u32 = [](uint32_t v) {
            for (int b = 0; b < 4; ++b)
                worldtest::stream.push_back(uint8_t(v >> (8 * b)));
        };
        // The record is written by hand in the order the restore reads it: two bytes of flags, a
        // 32-bit word, the name as a length byte and its characters without a terminator, then
        // four more words, low byte first. A change to the saved layout must be repeated here, or
        // the rows are refused for the wrong reason.
        worldtest::stream.push_back(uint8_t(c.flags));
        worldtest::stream.push_back(uint8_t(c.flags >> 8));
        u32(0);
        worldtest::stream.push_back(uint8_t(name.size()));
        worldtest::stream.insert(worldtest::stream.end(), name.begin(), name.end());
        u32(12);
        u32(c.pc);
        u32(c.frame);
        u32(gameTime);
        worldtest::BeginRestore();
        EXPECT_EQ(Atx_RestoreAtx(worldtest::Transfer, S(1)), 1);
    }
}

}  // namespace
