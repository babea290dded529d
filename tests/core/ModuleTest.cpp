/*
 * Registers small recording functions as modules and checks which of them the registry calls, in
 * what order, and how results and flags come out. The entry functions append their names to a
 * shared list, which the tests compare with the expected sequence. A null handle runs a pass over
 * the registered modules, while a real handle addresses just that one. The registry's state
 * outlives a single test, so it must be initialised before modules are registered and terminated
 * at the end, or the next initialisation is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Module.h"
#include "core/Services.h"

namespace {

std::vector<std::string> calls;
// Lets a test choose whether the second module's start succeeds (0) or fails (1); SetUp puts it
// back to 0.
int secondStartupResult;

int firstStartup() { calls.push_back("start1"); return 0; }
int secondStartup() { calls.push_back("start2"); return secondStartupResult; }
int thirdStartup() { calls.push_back("start3"); return 0; }
void firstShutdown() { calls.push_back("stop1"); }
void secondShutdown() { calls.push_back("stop2"); }
void thirdShutdown() { calls.push_back("stop3"); }
int firstSave(SaveTransferFunc) { calls.push_back("save1"); return 0; }
// Returns 1 where firstSave returns 0, so the test can tell which result a whole save pass hands
// back.
int thirdSave(SaveTransferFunc) { calls.push_back("save3"); return 1; }
int thirdRestore(SaveTransferFunc) { calls.push_back("restore3"); return 0; }
// The init functions do nothing here; their addresses are the keys that Module_FindByInit looks
// up.
int initA(ModuleServices*, ModuleDesc*) { return 0; }
int initB(ModuleServices*, ModuleDesc*) { return 0; }
int initC(ModuleServices*, ModuleDesc*) { return 0; }
int initUnused(ModuleServices*, ModuleDesc*) { return 0; }
int transferNothing(void*, uint32_t) { return 0; }

class ModuleRegistryTest : public ::testing::Test {
protected:
    ModuleServices services{};
    MODULE first = nullptr, second = nullptr, third = nullptr;

    void SetUp() override
    {
        Services_FillDefaults(&services);
        // Has to come before the registrations.
        ASSERT_EQ(Module_SysInitialize(&services), 0);
        calls.clear();
        secondStartupResult = 0;
        ModuleDesc desc;
        Module_ClearDesc(&desc);
        desc.initialize = initA;
        desc.startup = firstStartup;
        desc.shutdown = firstShutdown;
        desc.save = firstSave;
        first = Module_Register(&desc);
        // Clearing between registrations keeps entries from carrying over. Without it the second
        // module would inherit firstSave, and "save1" would be recorded twice. The same desc is
        // reused and ends with SetUp, so the tests count on the registry not needing it
        // afterwards.
        Module_ClearDesc(&desc);
        desc.initialize = initB;
        desc.startup = secondStartup;
        desc.shutdown = secondShutdown;
        second = Module_Register(&desc);
        Module_ClearDesc(&desc);
        desc.initialize = initC;
        desc.startup = thirdStartup;
        desc.shutdown = thirdShutdown;
        desc.save = thirdSave;
        desc.restore = thirdRestore;
        third = Module_Register(&desc);
    }
    // Without this the next SetUp would fail, because initialising a running registry returns 1.
    void TearDown() override { Module_SysTerminate(); }
};

TEST_F(ModuleRegistryTest, PassesRunInRegistrationOrderAndReverse)
{
    EXPECT_EQ(Module_Startup(nullptr), 0);
    EXPECT_EQ(Module_Shutdown(nullptr), 0);
    // Saving works after shutdown, so it does not depend on the started flag. The second module
    // has no save entry and is passed over.
    EXPECT_EQ(Module_Save(nullptr, transferNothing), 1);   // the last save's result
    EXPECT_EQ(calls, (std::vector<std::string>{"start1", "start2", "start3", "stop3", "stop2", "stop1",
                                               "save1", "save3"}));
}

TEST_F(ModuleRegistryTest, FailedStartupIsHiddenByLaterSuccessAndNotShutDown)
{
    secondStartupResult = 1;
    // The starts return 0, 1, 0 and the pass reports the last one, 0, so a caller has to look at
    // MODULE_STARTED to notice the failure.
    EXPECT_EQ(Module_Startup(nullptr), 0);
    EXPECT_EQ(Module_GetFlags(second, MODULE_STARTED), 0u);
    EXPECT_EQ(Module_GetFlags(third, MODULE_STARTED), uint32_t(MODULE_STARTED));
    calls.clear();
    // A second pass retries only the module that did not start.
    secondStartupResult = 0;
    EXPECT_EQ(Module_Startup(nullptr), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"start2"}));
    // With all three started, a further pass calls nothing and still returns 0.
    EXPECT_EQ(Module_Startup(nullptr), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"start2"}));
}

TEST_F(ModuleRegistryTest, ShutdownOfNeverStartedModuleReportsOne)
{
    // The flag is checked before the entry is called, so firstShutdown is not recorded.
    EXPECT_EQ(Module_Shutdown(first), 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ModuleRegistryTest, RestoreSkipsModulesWithoutRestoreEntry)
{
    EXPECT_EQ(Module_Restore(nullptr, transferNothing), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"restore3"}));
}

TEST_F(ModuleRegistryTest, FindByInitAndUnregister)
{
    EXPECT_EQ(Module_FindByInit(initB), second);
    EXPECT_EQ(Module_FindByInit(initUnused), nullptr);
    EXPECT_EQ(Module_Unregister(second), 0);
    EXPECT_EQ(Module_Unregister(second), 1);
    // The handle is stale by now. Asking with all mask bits set shows that no flag at all is
    // reported for it.
    EXPECT_EQ(Module_GetFlags(second, ~0u), 0u);
    EXPECT_EQ(Module_FindByInit(initB), nullptr);
}

}  // namespace

namespace {

std::vector<std::string> pauseCalls;
int pauseA() { pauseCalls.push_back("pauseA"); return 0; }
// The nonzero result means that this module is not marked as paused, which is why resumeB does not
// appear in the expected calls.
int pauseB() { pauseCalls.push_back("pauseB"); return 2; }
void resumeA() { pauseCalls.push_back("resumeA"); }
void resumeB() { pauseCalls.push_back("resumeB"); }
void terminateA() { pauseCalls.push_back("terminateA"); }
int initP(ModuleServices*, ModuleDesc*) { return 0; }
int initQ(ModuleServices*, ModuleDesc*) { return 0; }

// A second initialisation of the registry is refused; the registry keeps
// the table it was started with.
TEST_F(ModuleRegistryTest, ARefusedSecondInitialisationKeepsTheRunningTable)
{
    ModuleServices other = services;
    EXPECT_EQ(Module_SysInitialize(&other), 1);
    EXPECT_EQ(Module_GetServices(), &services);
}

// Uses no fixture, so that only the two modules registered here take part; it therefore
// initialises and terminates the registry itself.
TEST(ModulePauseTest, PauseResumeAndTerminateFollowTheirFlags)
{
    ModuleServices services{};
    Services_FillDefaults(&services);
    ASSERT_EQ(Module_SysInitialize(&services), 0);
    ModuleDesc desc;
    Module_ClearDesc(&desc);
    desc.initialize = initP;
    desc.pause = pauseA;
    desc.resume = resumeA;
    desc.terminate = terminateA;
    MODULE a = Module_Register(&desc);
    // Also drops terminateA, leaving the second module without a terminate entry. The last check,
    // that nothing more is recorded, relies on this.
    Module_ClearDesc(&desc);
    desc.initialize = initQ;
    desc.pause = pauseB;
    desc.resume = resumeB;
    MODULE b = Module_Register(&desc);

    EXPECT_EQ(Module_Pause(nullptr), 2);        // the last pause's result
    EXPECT_EQ(Module_GetFlags(a, MODULE_PAUSED), uint32_t(MODULE_PAUSED));
    EXPECT_EQ(Module_GetFlags(b, MODULE_PAUSED), 0u);
    EXPECT_EQ(Module_Resume(b), 1);             // never paused: nothing called
    // The pass skips the module that is not paused instead of counting it as a failure: asked for
    // alone it gave 1, yet the pass gives 0.
    EXPECT_EQ(Module_Resume(nullptr), 0);
    EXPECT_EQ(Module_Resume(a), 1);             // already resumed
    EXPECT_EQ(Module_Terminate(a), 0);
    EXPECT_EQ(Module_Terminate(a), 1);
    EXPECT_EQ(pauseCalls, (std::vector<std::string>{"pauseA", "pauseB", "resumeA", "terminateA"}));
    pauseCalls.clear();
    Module_SysTerminate();                      // a is no longer initialised: not terminated again
    EXPECT_TRUE(pauseCalls.empty());
}

}  // namespace
