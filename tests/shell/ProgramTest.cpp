// The game program as a user starts it, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/TempDir.h"
#include "tests/shell/MrRun.h"

namespace fs = std::filesystem;

namespace {

// Tests run in folders of their own; the program sits in the game folder.
const fs::path program = fs::path(MR_GAME_DIR) / "mr";

using mrrun::ReadFile;

// Runs the program from the tests folder (not its own) with a preference
// store of the test's own.
mrrun::MrResult runProgram(const fs::path& home, const std::string& arguments, int frames = -1)
{
    return mrrun::Run({.args = arguments,
                       .frames = frames,
                       .home = home.string(),
                       .gameDir = fs::absolute(program.parent_path()).string(),
                       .cwd = fs::current_path().string()});
}

TEST(ProgramTest, HeadlessRunWritesTheLogAndEndsCleanly)
{
    ASSERT_TRUE(fs::exists(program)) << program;
    const fs::path home = testdir::Make("program-test");
    ASSERT_FALSE(home.empty());

    mrrun::MrResult run = runProgram(home, "-level");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string text = run.log;
    EXPECT_EQ(text.rfind("Mesarider Log File\n" + std::string(77, '-') + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("(S) Main: window 640x480 on the headless back end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(S) Terminate: Term System.\n"), std::string::npos) << text;
    EXPECT_NE(run.output.find("running headless"), std::string::npos);

    // Given passes, the first screen is the front end's main menu with its
    // picture from the demo archive (a missing one ends the program with a
    // complaint); the title frame is not shown.
    run = runProgram(home, "", 10);
    ASSERT_EQ(run.status, 0) << run.output;
    text = run.log;
    EXPECT_NE(text.find("(S) Main_RunFrontEnd: the main menu\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(S) Main_RunFrontEnd: left, state 0-0, quit\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("IFACE: Unable to read Main Menu PCX!"), std::string::npos) << text;
    EXPECT_EQ(text.find("MainFrame_Open"), std::string::npos) << text;
    EXPECT_EQ(text.find("(E) "), std::string::npos) << text;

    std::string prefs = ReadFile(home / "preferences.txt");
    EXPECT_NE(prefs.find("[Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\v1.0]"),
              std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"SafeExit\"=\"YUP\""), std::string::npos) << prefs;
    fs::remove_all(home);
}

// The input drivers of the game folder are loaded at start: the joystick and
// the mouse write their settings back in their own sections of the current
// user, and the driver configuration module runs.
TEST(ProgramTest, HeadlessRunLoadsTheInputDriversAndTheirSettings)
{
    ASSERT_TRUE(fs::exists(program)) << program;
    const fs::path home = testdir::Make("program-drivers");
    ASSERT_FALSE(home.empty());
    const mrrun::MrResult run = runProgram(home, "-level");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.log.find("(S) Terminate: Config System.\n"), std::string::npos);
    std::string prefs = ReadFile(home / "preferences.txt");
    size_t joystick = prefs.find("\\Default User\\JOYSTICK]");
    size_t mouse = prefs.find("\\Default User\\MOUSE]");
    ASSERT_NE(joystick, std::string::npos) << prefs;
    ASSERT_NE(mouse, std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Fire\"=\"Button 1\"", joystick), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Turning\"=\"Sel: 0  Sens: 16\"", mouse), std::string::npos) << prefs;
    fs::remove_all(home);
}

}  // namespace
