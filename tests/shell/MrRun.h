// Runs the game program as the program-run tests do: headless (or on a
// display the test names), with a pass limit, a key script, a debug log file
// and a preference store (MR_HOME) of its own, since several of these runs
// go on at the same time. The files of
// a run (the script, the log, what the program printed, the default home)
// live in a folder of this test process's own under /tmp, removed when the
// process ends.
//
//     const mrrun::MrResult result = mrrun::Run(
//         {.args = "-level demo1", .frames = 300, .script = "step 20\n100 down 0x11\n118 up 0x11\n"});
//     ASSERT_EQ(result.status, 0) << result.log;
//     EXPECT_TRUE(mrrun::InOrder(result.log, {"(S) Loading level file <demo1.lvt>\n"}));
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/TempDir.h"

namespace mrrun {

// One run of the program.
struct MrRun {
    std::string args{};                 // the program's arguments ("-level demo1", "-rcp demo.rcs", ...)
    int frames = -1;                    // MR_RUN_FRAMES: the passes it runs; -1: not set (no pass limit)
    std::string script{};               // the key script's text (MR_INPUT_SCRIPT); empty: no script
    std::string env{};                  // more variables before the program, "NAME=value " each
    std::string home{};                 // MR_HOME; empty: a home of this test process's own
    std::string gameDir = MR_GAME_DIR;  // the folder of the program and its data (see GameCopy)
    std::string cwd{};                  // where it is started; empty: gameDir
    bool log = true;                    // "-df <log file>" before the arguments
    std::string platform = "headless";  // MR_PLATFORM ("sdl" on a display named in env)
};

// What a run left.
struct MrResult {
    int status = -1;     // the exit status; -1 when it did not exit
    std::string log;     // the debug log's text ("" without one)
    std::string output;  // what it printed on stdout and stderr
    std::string home;    // the MR_HOME it ran with (its preferences.txt stays there)
};

using testdir::ReadFile;

// This test process's folder for the files of its runs (with a trailing
// "/"), made afresh on first use and removed when the process ends.
inline const std::string& WorkDir()
{
    struct Dir {
        pid_t owner = getpid();   // forked children (death tests) leave the folder alone
        std::string path = "/tmp/mesarider-mrrun-" + std::to_string(owner) + "/";
        Dir()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
            std::filesystem::create_directories(path + "home", error);
        }
        ~Dir()
        {
            if (getpid() != owner)
                return;
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static const Dir dir;
    return dir.path;
}

// Runs the program once and waits for it to end.
inline MrResult Run(const MrRun& run)
{
    const std::string& work = WorkDir();
    const std::string script = work + "keys.txt", logFile = work + "run.log", outFile = work + "run.out";
    MrResult result;
    result.home = run.home.empty() ? work + "home" : run.home;
    std::error_code error;
    std::filesystem::create_directories(result.home, error);
    // The single-copy lock lives in the runtime folder: this process's own,
    // so that runs of other test processes on the machine do not stop this one.
    std::string variables = "XDG_RUNTIME_DIR='" + work + "' " + run.env + "MR_PLATFORM=" + run.platform +
                            " MR_HOME='" + result.home + "' ";
    if (run.frames >= 0)
        variables += "MR_RUN_FRAMES=" + std::to_string(run.frames) + " ";
    if (!run.script.empty()) {
        std::ofstream(script, std::ios::binary) << run.script;
        variables += "MR_INPUT_SCRIPT='" + script + "' ";
    }
    const std::string command = "cd '" + (run.cwd.empty() ? run.gameDir : run.cwd) + "' && " + variables + "'" +
                                run.gameDir + "/mr' " + (run.log ? "-df '" + logFile + "' " : "") + run.args +
                                " >'" + outFile + "' 2>&1";
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = ReadFile(logFile);
    result.output = ReadFile(outFile);
    for (const std::string& file : {script, logFile, outFile})
        std::filesystem::remove(file, error);
    return result;
}

// A game folder of a test's own at `dir` (made afresh), so that what the
// program writes beside itself (its SAVE folder, screen shots, its virtual
// heap file) is that test's: the program hard-linked (or copied) in, the rest
// of the game folder linked beside it. Give it as MrRun::gameDir.
inline ::testing::AssertionResult GameCopy(const std::string& dir)
{
    namespace fs = std::filesystem;
    const fs::path source = MR_GAME_DIR, game = dir;
    std::error_code error;
    fs::remove_all(game, error);
    fs::create_directories(game, error);
    fs::create_hard_link(source / "mr", game / "mr", error);
    if (error)
        fs::copy_file(source / "mr", game / "mr", error);
    if (error)
        return ::testing::AssertionFailure() << "the program is not linked in: " << error.message();
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (name == "mr" || name == "SAVE" || name == "VHEAP.DAT" || name.find(".log") != std::string::npos ||
            name.find(".out") != std::string::npos)
            continue;
        fs::create_symlink(entry.path(), game / name, error);
    }
    return ::testing::AssertionSuccess();
}

// A game folder of a test's own with a preference store beside it, both
// under one folder of the test's: `game` (folder + "program/", a GameCopy)
// and `home` (folder + "home"). Fixtures that have a folder of their own
// already take this beside their base; OwnGameTest gives one.
class OwnGame {
public:
    // Makes both afresh under `dir` (which ends in "/").
    ::testing::AssertionResult MakeGame(const std::string& dir)
    {
        game = dir + "program/";
        home = dir + "home";
        std::error_code error;
        std::filesystem::remove_all(home, error);
        std::filesystem::create_directories(home, error);
        if (error)
            return ::testing::AssertionFailure() << "no preference store at " << home << ": " << error.message();
        return GameCopy(game);
    }
    // Runs the program of this game folder with this preference store (a
    // home the run names stays its own).
    MrResult RunGame(MrRun run) const
    {
        run.gameDir = game;
        if (run.home.empty())
            run.home = home;
        return mrrun::Run(run);
    }

#ifdef MR_MKLEVEL
    // Compiles a level description with our level compiler into the game
    // folder's `<name>.bmb` (in place of what was there), the compiler's
    // files in game + "level/".
    ::testing::AssertionResult CompileLevel(const std::string& name, const std::string& text) const
    {
        const std::string desc = game + name + ".lvd", out = game + "level/", archive = game + name + ".bmb";
        std::error_code error;
        std::filesystem::create_directories(out, error);
        { std::ofstream(desc, std::ios::binary) << text; }
        std::filesystem::remove(archive, error);
        const std::string command = "'" MR_MKLEVEL "' '" + desc + "' '" + out + "' '" + archive + "' >'" + out +
                                    "mklevel.out' 2>&1";
        if (std::system(command.c_str()) != 0)
            return ::testing::AssertionFailure() << ReadFile(out + "mklevel.out");
        return ::testing::AssertionSuccess();
    }
#endif

    std::string game;   // the game folder, ending in "/"
    std::string home;   // MR_HOME of its runs
};

// A program-run test with a game folder and a preference store of its own
// (OwnGame) in a folder named after the test, removed when it ends.
class OwnGameTest : public ::testing::Test, public OwnGame {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = WorkDir() + info->name() + "/";
        ASSERT_TRUE(MakeGame(dir));
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    std::string dir;   // the test's folder
};

// Finds the lines in the text in this order (each after the end of the one
// before); the position after the last one, or npos with *missing set to the
// first line not found.
inline size_t FindInOrder(const std::string& text, const std::vector<std::string>& lines, std::string* missing)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos) {
            *missing = line;
            return std::string::npos;
        }
        at = found + line.size();
    }
    return at;
}

// The lines stand in the text in this order; the failure names the first
// one missing or out of order and shows the text.
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::string missing;
    if (FindInOrder(text, lines, &missing) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing or out of order: " << missing << "\n" << text;
}

// How many times `what` stands in the text from `from` on (without overlaps).
inline size_t CountOf(const std::string& text, const std::string& what, size_t from = 0)
{
    size_t n = 0;
    for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

}  // namespace mrrun
