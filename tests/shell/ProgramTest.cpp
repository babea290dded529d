// The game program as a user starts it, headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tests run in the build's tests folder; the program sits in the game folder.
const fs::path program = fs::path("..") / "game" / "mr";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int runProgram(const fs::path& home, const std::string& arguments, const std::string& environment = "")
{
    std::string command = environment + "MR_PLATFORM=headless MR_HOME='" + home.string() + "' '" +
                          fs::absolute(program).string() + "' " + arguments + " >'" + (home / "stderr.txt").string() +
                          "' 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramTest, HeadlessRunWritesTheLogAndEndsCleanly)
{
    if (!fs::exists(program))
        GTEST_SKIP() << "the game program is not built";
    fs::path home = fs::temp_directory_path() / ("mr-program-test-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    fs::path log = home / "run.log";

    ASSERT_EQ(runProgram(home, "-df '" + log.string() + "' -level"), 0) << readFile(home / "stderr.txt");
    std::string text = readFile(log);
    EXPECT_EQ(text.rfind("Mesarider Log File\n" + std::string(77, '-') + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("(S) Main: window 640x480 on the headless back end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(S) Terminate: Term System.\n"), std::string::npos) << text;
    EXPECT_NE(readFile(home / "stderr.txt").find("running headless"), std::string::npos);

    // Given passes, the first screen is the front end's main menu with its
    // picture from the demo archive (a missing one ends the program with a
    // complaint); the title frame is not shown.
    ASSERT_EQ(runProgram(home, "-df '" + log.string() + "'", "MR_RUN_FRAMES=10 "), 0)
        << readFile(home / "stderr.txt");
    text = readFile(log);
    EXPECT_NE(text.find("(S) Main_RunFrontEnd: the main menu\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(S) Main_RunFrontEnd: left, state 0-0, quit\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("IFACE: Unable to read Main Menu PCX!"), std::string::npos) << text;
    EXPECT_EQ(text.find("MainFrame_Open"), std::string::npos) << text;
    EXPECT_EQ(text.find("(E) "), std::string::npos) << text;

    std::string prefs = readFile(home / "preferences.txt");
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
    if (!fs::exists(program))
        GTEST_SKIP() << "the game program is not built";
    fs::path home = fs::temp_directory_path() / ("mr-program-drivers-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    fs::path log = home / "run.log";
    ASSERT_EQ(runProgram(home, "-df '" + log.string() + "' -level"), 0) << readFile(home / "stderr.txt");
    EXPECT_NE(readFile(log).find("(S) Terminate: Config System.\n"), std::string::npos);
    std::string prefs = readFile(home / "preferences.txt");
    size_t joystick = prefs.find("\\Default User\\JOYSTICK]");
    size_t mouse = prefs.find("\\Default User\\MOUSE]");
    ASSERT_NE(joystick, std::string::npos) << prefs;
    ASSERT_NE(mouse, std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Fire\"=\"Button 1\"", joystick), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Turning\"=\"Sel: 0  Sens: 16\"", mouse), std::string::npos) << prefs;
    fs::remove_all(home);
}

}  // namespace
