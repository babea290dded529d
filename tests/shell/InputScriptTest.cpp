// Scripted key events played pass by pass into the keyboard path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/OsBackend.h"
#include "platform/OsKeyboard.h"
#include "shell/Platform.h"

namespace {

// Puts the script into the current directory under a name holding the process id, so that test
// processes running side by side do not share a file. The caller removes it.
std::string WriteScript(const std::string& text)
{
    const std::string path = "input_script_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

}  // namespace

TEST(InputScript, EventsArePlayedAtTheirPassesAndBadLinesAreSkipped)
{
    ASSERT_TRUE(OsBackend_IsHeadless());
    // Keys left down by an earlier test would spoil the expected zeros.
    OsKeyboard_ResetState();
    const std::string path = WriteScript(
        "# walk forward, then jump\n"
        "2 down 0x48\n"
        "\n"
        "5 up 72\n"
        "3 tap 57\n"
        "4 down 200\n"       // not a scan code
        "-1 down 30\n"       // no such pass
        "6 jump 30\n"        // no such event
        "x down 30\n"
        "7 down\n");
    ASSERT_EQ(Platform_LoadInputScript(path.c_str()), 0);
    remove(path.c_str());
    // 72 is 0x48, so "2 down 0x48" and "5 up 72" move the same key. The tap of 57 (0x39) in pass 3
    // is down for that pass and up again in pass 4.
    const struct {
        long pass;
        int up, space;
    } expected[] = {{0, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 1, 0}, {5, 0, 0}};
    for (const auto& e : expected) {
        Platform_PlayInputScript(e.pass);
        EXPECT_EQ(OsKeyboard_IsDown(0x48), e.up) << e.pass;
        EXPECT_EQ(OsKeyboard_IsDown(0x39), e.space) << e.pass;
    }
    EXPECT_EQ(Platform_InputScriptDone(), 1);
    // A failed load returns 1 and leaves nothing to wait for.
    EXPECT_EQ(Platform_LoadInputScript("/nonexistent/script.txt"), 1);
    EXPECT_EQ(Platform_InputScriptDone(), 1);
}
