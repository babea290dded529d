/*
 * Checks the service table filled by Services_FillDefaults and the game clock that runs on top of
 * the OS clock. The printer tests compare each return value with the lines the console kept since
 * SetUp set the mark, so a test has to choose Services_debugFlags before it prints. The file test
 * writes, measures and reads back through the table's own calls. The clock tests put the OS clock
 * in manual mode, where OsClock_Advance sets the pace and readings can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/GameClock.h"
#include "core/Services.h"
#include "core/Term.h"
#include "platform/OsClock.h"
#include "tests/core/TermLines.h"

namespace {

termlines::List lines;   // the console's lines since the mark

class ServicesTest : public ::testing::Test {
protected:
    ModuleServices services{};
    uint32_t savedFlags = 0;
    void SetUp() override
    {
        Services_FillDefaults(&services);
        // The flags are global to the process, so TearDown puts back the value found here and no
        // test passes its switches on to the next.
        savedFlags = Services_debugFlags;
        lines.clear();
    }
    void TearDown() override
    {
        Term_ClearMark();
        Services_debugFlags = savedFlags;
    }
};

TEST_F(ServicesTest, PrintersAreSilentWithBothSwitchesOff)
{
    Services_debugFlags = 0;
    PrintFunc printers[] = {services.statusPrint, services.messagePrint, services.warningPrint,
                            services.errorPrint, services.debugPrint};
    for (PrintFunc print : printers)
        EXPECT_EQ(print("hello %d\n", 1), 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ServicesTest, PrintersPrefixTheLineAndCountThePrefix)
{
    Services_debugFlags = DEBUGFLAG_LOG;
    int count = services.warningPrint("Memory_Alloc: attempting to alloc a pointer of size %ld\n", 2000000L);
    // The count takes in the prefix and the newline: 4 for "(W) " and 60 for the expanded text.
    EXPECT_EQ(count, 64);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "(W) Memory_Alloc: attempting to alloc a pointer of size 2000000\n");

    struct { PrintFunc print; const char* prefix; } table[] = {
        {services.statusPrint, "(S) "}, {services.messagePrint, "(M) "}, {services.errorPrint, "(E) "},
        {services.debugPrint, "(D) "}};
    for (auto& row : table) {
        lines.clear();
        row.print("100%% done\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string(row.prefix) + "100% done\n");   // not expanded twice
    }
}

TEST_F(ServicesTest, LongLinesAreCutToTheBuffer)
{
    Services_debugFlags = DEBUGFLAG_LOG;
    std::string longText(2000, 'x');
    int count = services.statusPrint("%s", longText.c_str());
    // The prefix counts towards the limit: 4 characters of it and 507 of the 2000 x.
    EXPECT_EQ(count, 511);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 511u);
}

TEST_F(ServicesTest, DebuggerSwitchAloneDoesNotReachTheLog)
{
    Services_debugFlags = DEBUGFLAG_DEBUGGER;
    // The printer still formats and counts, 4 for the prefix and 2 for the text, though no line
    // reaches the console.
    EXPECT_EQ(services.statusPrint("x\n"), 6);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ServicesTest, FileSizeAndPrintf)
{
    // Names of this process only: tests run in parallel in one folder.
    const std::string empty = "empty-" + std::to_string(getpid()) + ".bin";
    const std::string printed = "printed-" + std::to_string(getpid()) + ".txt";
    EXPECT_EQ(services.fileSize("no-such-file.bin"), -1);
    MFILE file = services.fileOpen(empty.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(services.fileClose(file), 0);
    EXPECT_EQ(services.fileSize(empty.c_str()), 0);

    file = services.fileOpen(printed.c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(services.filePrintf(file, "%s=%d\n", "value", 42), 9);
    std::string longText(3000, 'y');
    // The result is the count after the cut, not the 3000 asked for; the size check below confirms
    // it.
    EXPECT_EQ(services.filePrintf(file, "%s", longText.c_str()), 1023);
    services.fileClose(file);
    EXPECT_EQ(services.fileSize(printed.c_str()), 9 + 1023);

    file = services.fileOpen(printed.c_str(), "rt");
    ASSERT_NE(file, nullptr);
    char buffer[32];
    ASSERT_NE(services.fileGets(file, buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "value=42\n");
    EXPECT_EQ(services.fileTell(file), 9);
    // Origin 2 counts from the end of the file, so the read has nothing left and returns 0 before
    // fileEof is asked.
    EXPECT_EQ(services.fileSeek(file, 0, 2), 0);
    EXPECT_EQ(services.fileRead(file, buffer, 4), 0);
    EXPECT_NE(services.fileEof(file), 0);
    services.fileClose(file);
    std::remove(empty.c_str());
    std::remove(printed.c_str());
}

TEST_F(ServicesTest, AssertFailEndsTheProcessWithFailure)
{
    // EXPECT_EXIT runs the call in a child process, so the test program lives on; the pattern
    // wants expression, file and line in that order on stderr.
    EXPECT_EXIT(services.assertFail("size > 0", "Memory.cpp", 12), ::testing::ExitedWithCode(3),
                "size > 0.*Memory.cpp.*12");
}

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsClock_SetManual(1);
        OsClock_SetTime(10000);
        GameClock_Reset();
    }
    void TearDown() override
    {
        GameClock_Reset();
        OsClock_SetManual(0);
    }
};

TEST_F(GameClockTest, NestedPausesCountOnce)
{
    OsClock_Advance(100);
    EXPECT_EQ(GameClock_GetTime(), 10100u);
    GameClock_Pause(1);
    OsClock_Advance(50);
    GameClock_Pause(1);
    OsClock_Advance(50);
    GameClock_Pause(0);
    OsClock_Advance(50);
    EXPECT_EQ(GameClock_GetTime(), 10100u);   // still stopped after the first resume
    // This second resume matches the first pause. The OS clock is at 10250 by now, and the 150 ms
    // spent stopped are left out of game time.
    GameClock_Pause(0);
    OsClock_Advance(25);
    EXPECT_EQ(GameClock_GetTime(), 10125u);   // continues from the stop value
}

TEST_F(GameClockTest, SetWhileStoppedReadsExactlyAndContinues)
{
    GameClock_Pause(1);
    // Setting does not restart a stopped clock: the 300 ms pass unseen, and only the 40 after the
    // resume are added to 5000.
    GameClock_Set(5000);
    OsClock_Advance(300);
    EXPECT_EQ(GameClock_GetTime(), 5000u);
    GameClock_Pause(0);
    OsClock_Advance(40);
    EXPECT_EQ(GameClock_GetTime(), 5040u);
}

TEST_F(GameClockTest, UnmatchedResumeChangesNothing)
{
    GameClock_Pause(0);
    OsClock_Advance(10);
    EXPECT_EQ(GameClock_GetTime(), 10010u);
}

TEST_F(GameClockTest, WrapsAsUnsigned)
{
    GameClock_Set(0xFFFFFFF0u);
    OsClock_Advance(0x20);
    EXPECT_EQ(GameClock_GetTime(), 0x10u);
}

}  // namespace
