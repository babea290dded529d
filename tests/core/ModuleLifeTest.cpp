/*
 * Drives one ModuleLife record through initialise, start, shutdown, terminate and the save-header
 * calls, in right and wrong order, and checks return codes, stored pointers and exact log text.
 * The fixture supplies a new record and a filled service table for each test, while the log text,
 * the byte stream and its read position are file-level and are reset in SetUp. Where a test looks
 * at a refused call, it clears the log just before it, so the compared text holds that call's
 * lines alone. Headers go out through writeBytes into the stream and come back through readBytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ModuleLife.h"
#include "core/Services.h"
#include "core/Term.h"
#include "tests/core/TermLines.h"

namespace {

termlines::Text logText;   // the console's lines since the mark

std::vector<uint8_t> stream;
size_t readPos;
// Appends at the end whatever readPos is, so saving and restoring can share one stream; it reports
// success (0) for any count.
int writeBytes(void* buffer, uint32_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    stream.insert(stream.end(), bytes, bytes + count);
    return 0;
}
int readBytes(void* buffer, uint32_t count)
{
    // A read that would pass the end copies nothing and leaves readPos where it was. Reading
    // exactly to the end is allowed: with 12 bytes stored, readPos 8 and count 4 pass because 12
    // is not greater than 12.
    if (readPos + count > stream.size())
        return 1;
    std::memcpy(buffer, stream.data() + readPos, count);
    readPos += count;
    return 0;
}

// Its address is what counts: FullCycleLines checks that this pointer lands in the descriptor.
int dummyInit(ModuleServices*, ModuleDesc*) { return 0; }

class ModuleLifeTest : public ::testing::Test {
protected:
    ModuleServices services{};
    ModuleLife life{"Wax", nullptr, false, false};
    uint32_t savedFlags = 0;
    void SetUp() override
    {
        Services_FillDefaults(&services);
        // The flags are global to the process, so the old value is kept for TearDown; otherwise
        // the log setting would leak into later tests.
        savedFlags = Services_debugFlags;
        Services_debugFlags = DEBUGFLAG_LOG;
        logText.clear();
        stream.clear();
        readPos = 0;
    }
    void TearDown() override
    {
        Term_ClearMark();
        Services_debugFlags = savedFlags;
    }
};

TEST_F(ModuleLifeTest, FullCycleLines)
{
    ModuleDesc desc;
    EXPECT_EQ(ModuleLife_Initialize(&life, &services, &desc, dummyInit), 0);
    EXPECT_EQ(desc.initialize, dummyInit);
    // Starting takes two calls: BeginStartup asks whether the module may start, and Started
    // follows once the start has succeeded.
    ASSERT_EQ(ModuleLife_BeginStartup(&life), 0);
    ModuleLife_Started(&life);
    ModuleLife_Shutdown(&life);
    ModuleLife_Terminate(&life);
    EXPECT_EQ(logText,
              "(S) Initialize: Wax System (S) (Success)\n"
              "(S) Startup: Wax System (S) (Success)\n"
              "(S) Shutdown: Wax System.\n"
              "(S) Terminate: Wax System.\n");
}

TEST_F(ModuleLifeTest, MisuseIsLoggedAndReportsOne)
{
    // Null is passed for the descriptor here, so initialising has to work without one to fill.
    ModuleLife_Initialize(&life, &services, nullptr, dummyInit);
    logText.clear();
    EXPECT_EQ(ModuleLife_Initialize(&life, &services, nullptr, dummyInit), 1);
    EXPECT_EQ(logText, "(S) Initialize: Wax System (S) (Fail)\n"
                       "(E) Wax_SysInitialize: Attempt to reinitialize Wax system\n");
    ASSERT_EQ(ModuleLife_BeginStartup(&life), 0);
    ModuleLife_Started(&life);
    logText.clear();
    EXPECT_EQ(ModuleLife_BeginStartup(&life), 1);
    EXPECT_EQ(logText, "(S) Startup: Wax System (S) (Fail)\n(E) Wax_SysStartup: Attempt to restart Wax system\n");
    ModuleLife_Shutdown(&life);
    logText.clear();
    // Shutdown's result is not looked at, so the error line is the evidence of misuse. The
    // ordinary shutdown line still comes first.
    ModuleLife_Shutdown(&life);
    EXPECT_EQ(logText, "(S) Shutdown: Wax System.\n(E) Wax_SysShutdown: Attempt to shutdown stopped Wax module\n");
    ModuleLife_Terminate(&life);
    logText.clear();
    ModuleLife_Terminate(&life);
    EXPECT_EQ(logText, "(S) Terminate: Wax System.\n"
                       "(E) Wax_SysTerminate: Attempt to terminate non-initialized Wax module\n");
    logText.clear();
    // After termination the refusal must name the uninitialized state, not a restart, although
    // this module had been started earlier.
    EXPECT_EQ(ModuleLife_BeginStartup(&life), 1);
    EXPECT_EQ(logText, "(S) Startup: Wax System (S) (Fail)\n"
                       "(E) Wax_SysStartup: Attempt to Start uninitialized Wax system\n");
}

// A module is terminated and its table freed (a level ends, a test's fixture
// goes); a later start of the module must not reach the freed table.
TEST_F(ModuleLifeTest, ATerminatedModuleKeepsNoPointerToItsTable)
{
    auto table = std::make_unique<ModuleServices>(services);
    // Keeps the address for the comparison below, since table itself is null after reset.
    const ModuleServices* given = table.get();
    ASSERT_EQ(ModuleLife_Initialize(&life, table.get(), nullptr, dummyInit), 0);
    ModuleLife_Terminate(&life);
    table.reset();
    EXPECT_NE(life.phs, given);
    logText.clear();
    // The refusal must still reach the log even though the module's former table has been freed.
    EXPECT_EQ(ModuleLife_BeginStartup(&life), 1);
    EXPECT_EQ(logText, "(S) Startup: Wax System (S) (Fail)\n"
                       "(E) Wax_SysStartup: Attempt to Start uninitialized Wax system\n");
    // Started again, it takes the new table.
    ModuleServices fresh = services;
    ASSERT_EQ(ModuleLife_Initialize(&life, &fresh, nullptr, dummyInit), 0);
    EXPECT_EQ(life.phs, &fresh);
    ModuleLife_Terminate(&life);
}

// A second initialisation is refused and says so through the caller's
// table; the running module keeps the table it was started with (the
// caller's may be gone before the module ends).
TEST_F(ModuleLifeTest, ARefusedSecondInitialisationKeepsTheRunningTable)
{
    ASSERT_EQ(ModuleLife_Initialize(&life, &services, nullptr, dummyInit), 0);
    // The copy has the same contents as services, so only the addresses checked below can tell
    // which table the module kept.
    ModuleServices other = services;
    logText.clear();
    EXPECT_EQ(ModuleLife_Initialize(&life, &other, nullptr, dummyInit), 1);
    EXPECT_EQ(logText, "(S) Initialize: Wax System (S) (Fail)\n"
                       "(E) Wax_SysInitialize: Attempt to reinitialize Wax system\n");
    EXPECT_EQ(life.phs, &services);
    EXPECT_EQ(ModuleLife_Services(&life), &services);
    ModuleLife_Terminate(&life);
}

// Terminated while still started (its shutdown skipped), a module starts
// again after its next initialisation instead of refusing a "restart".
TEST_F(ModuleLifeTest, ATerminatedModuleIsNoLongerStarted)
{
    ASSERT_EQ(ModuleLife_Initialize(&life, &services, nullptr, dummyInit), 0);
    ASSERT_EQ(ModuleLife_BeginStartup(&life), 0);
    ModuleLife_Started(&life);
    ModuleLife_Terminate(&life);
    EXPECT_FALSE(life.started);
    ASSERT_EQ(ModuleLife_Initialize(&life, &services, nullptr, dummyInit), 0);
    // Started is not called after this, so the last Terminate acts on a module that was
    // initialised but not marked as started.
    EXPECT_EQ(ModuleLife_BeginStartup(&life), 0);
    ModuleLife_Terminate(&life);
}

TEST_F(ModuleLifeTest, SaveHeaderBytesAndRestoreMismatch)
{
    ModuleLife_Initialize(&life, &services, nullptr, dummyInit);
    EXPECT_EQ(ModuleLife_SaveHeader(&life, writeBytes, ModuleTag("LstB"), "Saving: List System"), 0);
    // Pins the layout byte by byte: the four tag characters in reading order, then eight more
    // bytes, 12 in all. The title passed to SaveHeader leaves no trace in the stream.
    const std::vector<uint8_t> expected = {'L', 's', 't', 'B', 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(ModuleLife_RestoreHeader(&life, readBytes, ModuleTag("LstB")), 0);
    EXPECT_EQ(readPos, 12u);

    // A wrong tag stops after reading only the tag.
    readPos = 0;
    logText.clear();
    EXPECT_EQ(ModuleLife_RestoreHeader(&life, readBytes, ModuleTag("TskB")), 1);
    EXPECT_EQ(readPos, 4u);
    // The message carries the record's own name, Wax, not the tag that was asked for.
    EXPECT_EQ(logText, "(S) Restoring: Wax System (S) (Fail)\n");
}

}  // namespace
