// The program's own wiring, run headless: the two module tables start in
// their order, the data mounts in its order, a level named on the command
// line is entered through the game states, the run ends with "SafeExit"
// "YUP", a second start raises the first and ends, and the tokenizing mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "shell/Platform.h"
#include "tests/TempDir.h"
#include "tests/shell/MrRun.h"

namespace fs = std::filesystem;

namespace {

// Runs the game program headless with a number of passes and the arguments
// alone (a log file only where they name one) with the preference store
// `home` ("": one of the test process's own); returns its exit status and
// adds everything it printed to *output.
int runProgram(const std::string& args, std::string* output, int passes = 0, const std::string& home = "")
{
    const mrrun::MrResult run = mrrun::Run({.args = args, .frames = passes, .home = home, .log = false});
    *output += run.output;
    return run.status;
}

// Each test has a folder of its own (its preference store, its logs).
class ProgramSpineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testdir::Make("spine");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testdir::Remove(dir.string()); }
    fs::path dir;
};

TEST_F(ProgramSpineTest, BothModuleTablesStartInTheirOrderAndTheDataMountsInItsOrder)
{
    // The start-up before the log file opens prints to the terminal; the
    // run's goes to the log.
    std::string output;
    ASSERT_EQ(runProgram("-df " + (dir / "mr.out").string(), &output, 0, dir), 0) << output;
    output += mrrun::ReadFile(dir / "mr.out");
    std::vector<std::string> initialize;
    for (const char* name : {"List", "FileUtil", "Resource", "Kbd", "Platform", "Text", "Term", "DLL", "Drivers",
                             "Display", "Sound", "Music", "Movie", "MemHeap", "Cmm", "Symbol", "Graph", "PCX",
                             "Wav", "Tarn", "Item", "Texture", "Physics", "Router", "Collide", "Control", "Server",
                             "Config", "NetMsg", "MuScript", "Tokenize", "Level", "Task", "Dbm", "DB"})
        initialize.push_back(std::string("(S) Initialize: ") + name + " System");
    EXPECT_TRUE(mrrun::InOrder(output, initialize));
    std::vector<std::string> startup;
    for (const char* name : {"List", "FileUtil", "Res", "Kbd", "Platform", "Text", "Term", "DLL"})
        startup.push_back(std::string("(S) Startup: ") + name + " System");
    EXPECT_TRUE(mrrun::InOrder(output, startup));
    // The game data: the program directory, the current directory, then the
    // archives that are there, in their order.
    const std::string game = fs::canonical(MR_GAME_DIR).string() + "/";
    EXPECT_TRUE(mrrun::InOrder(output, {"Main_OpenResources: mounted <" + game + ">",
                                        "Main_OpenResources: mounted <.\\>",
                                        "Main_OpenResources: mounted <" + game + "mesarider.bmb>"}));
    // The run's modules start after the first table.
    EXPECT_TRUE(mrrun::InOrder(output, {"(S) Startup: DLL System", "(S) Startup: Physics System",
                                        "(S) Startup: Router System", "(S) Startup: DB System"}));
    EXPECT_EQ(output.find("(E) "), std::string::npos) << output;
}

TEST_F(ProgramSpineTest, ALevelFromTheCommandLineIsEnteredAndTheRunEndsCleanly)
{
    const std::string log = (dir / "mr.out").string();
    std::string output;
    ASSERT_EQ(runProgram("-df " + log + " -dev 1 -level demo1", &output, 40, dir), 0) << output;
    const std::string text = mrrun::ReadFile(log);
    // Ask the server for a start, wait for it, play.
    EXPECT_TRUE(mrrun::InOrder(text, {"(S) Loading level file <demo1.lvt>", "(S) Main: state 0-0 -> 0-5",
                                      "(S) Main: state 0-5 -> 0-6", "(S) Main: state 0-6 -> 1-2",
                                      "(S) Shutdown: DB System"}));
    EXPECT_EQ(text.find("Falling Back"), std::string::npos) << text;
    const std::string prefs = mrrun::ReadFile(dir / "preferences.txt");
    EXPECT_NE(prefs.find("\"SafeExit\"=\"YUP\""), std::string::npos) << prefs;
}

TEST_F(ProgramSpineTest, ASecondStartRaisesTheFirstAndEnds)
{
    setenv("MR_HOME", dir.c_str(), 1);   // the store the preferences below are written to
    Platform_SetUserPreference(nullptr, nullptr, "Multiple Windows", "N");
    const std::string firstLog = (dir / "first.out").string();
    const std::string secondLog = (dir / "second.out").string();
    // The single-copy lock is taken where the runs of runProgram look for it.
    const std::string runtime = mrrun::WorkDir();
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        std::string command = std::string("cd ") + MR_GAME_DIR + " && XDG_RUNTIME_DIR='" + runtime +
                              "' MR_PLATFORM=headless MR_RUN_FRAMES=400 exec ./mr -df " + firstLog +
                              " >/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The first copy holds the lock once its log shows the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mrrun::ReadFile(firstLog).find("Main: window") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string output;
    EXPECT_EQ(runProgram("-df " + secondLog, &output, 5, dir), 0) << output;
    EXPECT_FALSE(fs::exists(secondLog)) << "the second copy started a run";
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(mrrun::ReadFile(firstLog).find("(S) Platform: another start asked for the window"), std::string::npos)
        << mrrun::ReadFile(firstLog);

    // With "Multiple Windows" "Y" a second copy runs beside the first.
    Platform_SetUserPreference(nullptr, nullptr, "Multiple Windows", "Y");
    output.clear();
    EXPECT_EQ(runProgram("-df " + secondLog, &output, 2, dir), 0) << output;
    EXPECT_TRUE(fs::exists(secondLog));
    Platform_SetUserPreference(nullptr, nullptr, "Multiple Windows", "N");
}

TEST_F(ProgramSpineTest, TokenizingChecksTheExtensionBeforeWritingAnything)
{
    const fs::path source = fs::path(MR_GAME_DIR) / ".." / "data" / "levels" / "demo1" / "demo1.lvt";
    ASSERT_TRUE(fs::exists(source)) << source;
    fs::copy_file(source, dir / "demo1.lvt");
    std::string output;
    EXPECT_EQ(runProgram("-tokenize " + (dir / "demo1.lvt").string(), &output), 0) << output;
    EXPECT_NE(output.find("Tokenizing: "), std::string::npos) << output;
    ASSERT_TRUE(fs::exists(dir / "demo1.lvb"));
    EXPECT_GT(fs::file_size(dir / "demo1.lvb"), 0u);

    // A token file named as input is refused and left as it was.
    const std::string before = mrrun::ReadFile(dir / "demo1.lvb");
    output.clear();
    EXPECT_NE(runProgram("-tokenize " + (dir / "demo1.lvb").string(), &output), 0);
    EXPECT_NE(output.find("Untokenizeable file type lvb"), std::string::npos) << output;
    EXPECT_EQ(mrrun::ReadFile(dir / "demo1.lvb"), before);

    // Another extension writes nothing.
    std::ofstream(dir / "notes.txt") << "text";
    output.clear();
    EXPECT_NE(runProgram("-tokenize " + (dir / "notes.txt").string(), &output), 0);
    EXPECT_NE(output.find("Untokenizeable file type txt"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir / "notes.txb"));
    EXPECT_EQ(mrrun::ReadFile(dir / "notes.txt"), "text");
}

}  // namespace
