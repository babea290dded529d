#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/shell/MrRun.h"

namespace {

// Runs the game program with arguments (without a log file) and returns its
// exit status and everything it printed.
int runProgram(const std::string& args, std::string* output)
{
    const mrrun::MrResult run = mrrun::Run({.args = args, .log = false});
    *output += run.output;
    return run.status;
}

TEST(ProgramRunTest, LifeCycleLinesInOrderWithTheLogSwitch)
{
    std::string output;
    ASSERT_EQ(runProgram("-ds", &output), 0) << output;
    ASSERT_TRUE(mrrun::InOrder(output, {
        "(S) Initialize: Module System (S) (Success)\n",
        "(S) Initialize: Memory System (S) (Success)\n",
        "(S) Startup: Memory System (S) (Success)\n",
        "(S) Initialize: List System (S) (Success)\n",
        "(S) Startup: Term System (S) (Success)\n",
        "(S) Shutdown: Term System.\n",
        "(S) Shutdown: List System.\n",
        "(S) Shutdown: Memory System.\n",
        "(S) Terminate: Term System.\n",
        "(S) Terminate: List System.\n",
        "(S) Terminate: Memory System.\n",
    }));
    EXPECT_EQ(output.find("(E) "), std::string::npos) << output;
}

// Without any driver in the drivers folder the start-up box says in one
// plain sentence which step failed, and the run ends with status 1.
TEST(ProgramRunTest, WithoutADisplayDriverTheStartUpBoxSaysWhichStepFailed)
{
    namespace fs = std::filesystem;
    const std::string program = mrrun::WorkDir() + "nodrivers/";
    ASSERT_TRUE(mrrun::GameCopy(program));
    fs::remove(program + "drivers");
    fs::create_directory(program + "drivers");
    const mrrun::MrResult run = mrrun::Run({.frames = 3, .gameDir = program});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("[Mesarider] Unable to start up Mesarider!\n\n"
                              "No display driver in the drivers folder could be started.\n[answered"),
              std::string::npos)
        << run.output;
    for (const char* foreign : {"DirectX", "http", "www"})
        EXPECT_EQ(run.output.find(foreign), std::string::npos) << foreign << "\n" << run.output;
}

// Headless there is no audio device: the sound and music drivers open all
// the same, the level's own music script plays into the clock-driven mix,
// and nothing complains.
TEST(ProgramRunTest, SoundAndMusicStartSilentlyWithoutAnAudioDevice)
{
    mrrun::MrResult run = mrrun::Run({.frames = 10});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string log = run.log;
    EXPECT_NE(log.find("(S) MainSound: sound driver open, music open\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(S) Shutdown: Sound System.\n"), std::string::npos);
    EXPECT_EQ(log.find("(W) MainSound"), std::string::npos) << log;
    EXPECT_EQ(log.find("(E) "), std::string::npos) << log;
    // With "nosound" the modules run and no driver is opened.
    run = mrrun::Run({.args = "-nosound", .frames = 3});
    ASSERT_EQ(run.status, 0) << run.output;
    log = run.log;
    EXPECT_NE(log.find("MainSound: sound is off (nosound)"), std::string::npos) << log;
}

// The music is the level's own script, named in its level file: loaded and
// started with the level.
TEST(ProgramRunTest, TheLevelsOwnMusicScriptStartsWithTheLevel)
{
    const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 10});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) Loading level file <demo1.lvt>\n",
                                         "(S) Main_LoadLevel: music script <demo.msc> started\n"}))
        << run.log;
    EXPECT_EQ(run.log.find("No music file specified"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("music script <demo.msc> not loaded"), std::string::npos) << run.log;
}

// Alt+P shows the pause notice over the game, which stands still until
// Space takes the notice away.
TEST(ProgramRunTest, AltPPausesTheGameUntilTheNoticeIsClosed)
{
    struct Case {
        const char* what;
        const char* script;
        bool paused;
    };
    for (const Case& c : {Case{"Alt+P, Space", "step 40\n40 down 56\n41 tap 25\n43 up 56\n60 tap 57\n", true},
                          Case{"P alone", "step 40\n41 tap 25\n60 tap 57\n", false}}) {
        const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 80, .script = c.script});
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(bool(mrrun::InOrder(run.log, {"(S) Main: state 0-6 -> 1-2\n", "(S) Pause Game Succeded",
                                                "(S) Resume Game Succeded", "(S) Movie_Play: playing <end.flk>"})),
                  c.paused)
            << c.what << "\n" << run.log;
    }
}

// A level named on the command line that cannot be loaded: the interface's
// box says so (the log keeps what it said), Escape answers it, and the
// program falls back to its menus.
TEST(ProgramRunTest, ALevelThatCannotBeLoadedIsReportedInABoxAndTheMenusFollow)
{
    const mrrun::MrResult run =
        mrrun::Run({.args = "-level nosuchlevel", .frames = 40, .script = "step 33\n10 tap 1\n"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(mrrun::CountOf(run.log, "Main_ShowMessage: "), 1u) << run.log;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) Main_ShowMessage: &6110 (&6111)\n", "(S) Main_RunFrontEnd: the main menu\n"}))
        << run.log;
}

TEST(ProgramRunTest, SilentWithoutDebugSwitches)
{
    std::string output;
    ASSERT_EQ(runProgram("", &output), 0) << output;
    EXPECT_EQ(output.find("(S) "), std::string::npos) << output;
}

}  // namespace

namespace {

TEST(ProgramRunTest, LevelFromTheCommandLineLoadsWithItsPalette)
{
    for (const char* args : {"-level demo1", "demo1.lvt"}) {
        SCOPED_TRACE(args);
        const mrrun::MrResult run = mrrun::Run({.args = args});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string& output = run.log;
        ASSERT_TRUE(mrrun::InOrder(output, {
            "(S) Main_OpenLoadScreen: mm220.pcx 640x480, font sf3.bmf\n",
            "(S) Loading level file <demo1.lvt>\n",
            "(S) LOADING LEVEL: demo1.lvB\n",
            "(S) Level_Load: Loading .lvt file...\n",
            "(S) Tokenize_EndParsing: Checksum = 4D455341\n",
            "(S) Main_LoadLevel: level palette <demo1pal.pcx> set\n",
            "(S) Loading object file <demo1.obt>\n",
            "(S) LOADING OBJECTS: demo1.obB\n",
            // The level's objects come alive from their item files: the lamp,
            // the crates of the gallery (their 3D model), the barrel, the rider
            // of the hall (his costume) and the mine car, all from the demo archive.
            "(S) Main_CreateObject: <lamp> is actor",
            "(S) Main_CreateObject: <crate> is actor",
            "(S) Main_CreateObject: <crate> is actor",
            "(S) Main_CreateObject: <barrel> is actor",
            "(S) Main_CreateObject: <rider> is actor",
            "(S) Main_CreateObject: <minecar> is actor",
            // The level mechanics run: the level's INF file (doors, lift, plate) loads.
            "(S) Loading inf file <demo1.inf>\n",
            "(S) Inf_Load: Loading .inf file...\n",
        }));
        EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
        EXPECT_EQ(output.find("Actor Not Created"), std::string::npos) << output;
        EXPECT_EQ(output.find("Error loading resource <INFO"), std::string::npos) << output;
        EXPECT_EQ(output.find("the level mechanics did not start"), std::string::npos) << output;
        // The player is the single-player character, from its descriptor in the demo archive.
        EXPECT_NE(output.find("(S) item_LoadItemFile: Loading <char2.itm>"), std::string::npos) << output;
        EXPECT_EQ(output.find("character descripter"), std::string::npos) << output;
    }
}

// Runs the program headless for a number of passes with a log file; returns
// the exit status and the log.
int runWithLog(const std::string& args, int passes, std::string* log)
{
    const mrrun::MrResult run = mrrun::Run({.args = args, .frames = passes});
    *log += run.log;
    return run.status;
}

TEST(ProgramRunTest, TheMovieNamedOnTheCommandLinePlaysToItsEndAndIsTheWholeRun)
{
    std::string log;
    // 4 seconds of movie; passes of about 10 ms leave time to spare.
    ASSERT_EQ(runWithLog("intro.flk", 450, &log), 0) << log;
    size_t playing = log.find("Movie_Play: playing <intro.flk>");
    ASSERT_NE(playing, std::string::npos) << log;
    EXPECT_NE(log.find("Movie_Play: <intro.flk> ended", playing), std::string::npos) << log;
    EXPECT_EQ(log.find("stopped by the user"), std::string::npos) << log;
    EXPECT_EQ(log.find("(E) "), std::string::npos) << log;
}

TEST(ProgramRunTest, AMovieThatCannotBeOpenedIsSkipped)
{
    std::string log;
    ASSERT_EQ(runWithLog("nosuchmovie.flk", 5, &log), 0) << log;
    EXPECT_NE(log.find("Movie_Play: Error playing <nosuchmovie.flk>"), std::string::npos) << log;
    EXPECT_EQ(log.find("Movie_Play: playing"), std::string::npos) << log;
}

// A run without a level opens with the game's movie (named in its item
// file); the demo mission named on the command line then runs its story:
// its movie, the mission intro over its picture, and the first level. A run
// of a level goes straight to it.
TEST(ProgramRunTest, TheOpeningMovieThenTheDemoMissionsMovieAndIntroBeforeItsLevel)
{
    std::string log;
    ASSERT_EQ(runWithLog("-rcp demo.rcs", 150, &log), 0) << log;
    ASSERT_TRUE(mrrun::InOrder(log, {
        "(S) Movie_Play: playing <OPEN.FLK>\n",                       // the game's opening movie
        "(S) Movie_Play: playing <intro.flk>\n",                      // the mission's movie
        "(S) Misc_PlayIntroText: <intro.txt> over <hintro.pcx>\n",    // its story page
        "(S) Loading level file <demo1.lvt>\n",
    }));
    EXPECT_EQ(log.find("Movie_Play: Error"), std::string::npos) << log;
    log.clear();
    ASSERT_EQ(runWithLog("-level demo1", 5, &log), 0) << log;
    // Only the end movie plays, after the main loop.
    const size_t end = log.find("Movie_Play: playing <end.flk>\n");
    EXPECT_EQ(log.find("Movie_Play"), end) << log;
    EXPECT_EQ(log.find("Misc_PlayIntroText"), std::string::npos) << log;
}

// When the main loop ends, the game's end movie plays in full, whatever
// ended the loop: the pass limit here asks the program to quit first.
TEST(ProgramRunTest, TheEndMoviePlaysAfterTheMainLoop)
{
    std::string log;
    ASSERT_EQ(runWithLog("-level demo1", 20, &log), 0) << log;
    ASSERT_TRUE(mrrun::InOrder(log, {
        "(S) Loading level file <demo1.lvt>\n",
        "(S) Movie_Play: playing <end.flk>\n",
        "(S) Movie_Play: <end.flk> ended\n",
        "(S) Shutdown: Misc System",
    })) << log;
    EXPECT_EQ(log.find("stopped by the user"), std::string::npos) << log;
    EXPECT_EQ(log.find("(E) Movie_Play"), std::string::npos) << log;
}

}  // namespace

TEST(ProgramRunTest, TheDemoMissionNamedOnTheCommandLineRunsItsStoryIntoTheFirstLevel)
{
    std::string log;
    ASSERT_EQ(runWithLog("-rcp demo.rcs", 200, &log), 0) << log;
    ASSERT_TRUE(mrrun::InOrder(log, {
        "(S) Startup: Rcp System (S) (Success)\n",
        "(S) Main: state 0-0 -> 0-1\n",             // the recipe's first step
        "(S) Loading level file <demo1.lvt>\n",     // after its movie and its story page
        "(S) Main: state 0-1 -> 0-5\n",             // the level asks for its start
        "(S) Main: state 0-6 -> 1-2\n",             // and is played
    }));
}

// A fatal error names the file and line of the start-up step that failed
// (here the virtual heap's, whose file cannot be made), not those of the
// function that makes the report, and the run ends with the fatal status.
TEST(ProgramRunTest, AFatalErrorNamesTheFileAndLineOfTheStepThatFailed)
{
    const std::string home = mrrun::WorkDir() + "fatalhome/";
    std::filesystem::create_directories(home);
    std::ofstream(home + "preferences.txt")
        << "[Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\v1.0]\n"
        << "\"Virtual Heap File\"=\"" << home << "no-such-folder/VHEAP.DAT\"\n";
    const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 2, .home = home, .log = false});
    EXPECT_EQ(run.status, 3) << run.output;
    // The line of that step in the program's source.
    const std::string source = mrrun::ReadFile(std::string(MR_SOURCE_DIR) + "/shell/MainApp.cpp");
    const size_t call = source.find("main_Fatal(\"Not enough free disk space to allocate the virtual heap!\")");
    ASSERT_NE(call, std::string::npos);
    const auto line = 1 + std::count(source.begin(), source.begin() + long(call), '\n');
    EXPECT_NE(run.output.find("Assertion failed: Not enough free disk space to allocate the virtual heap!, file "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("shell/MainApp.cpp, line " + std::to_string(line) + "\n"), std::string::npos)
        << run.output;
}
