/*
 * Runs argument lists through main_ProcessCommandLine and checks what they leave behind: the
 * option flags, the fields of Main_args and Main_status, the debug flags and the printed lines.
 * These results are globals that build up from one parse to the next, so table loops call SetUp
 * again before each row. The tables pin down how names are abbreviated, which options take
 * arguments, how bare file names are sorted by extension, and what happens when a value is
 * missing, out of range or too long.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Term.h"
#include "shell/Main.h"
#include "tests/core/TermLines.h"

namespace {

termlines::List printed;   // the console's lines since the mark

class CmdLineTest : public ::testing::Test {
protected:
    // Also called by hand between rows, where no TearDown runs, so it has to bring every compared
    // value back to its start by itself. It leaves Main_hooks alone; only TearDown empties those.
    void SetUp() override
    {
        Services_FillDefaults(&Main_services);
        Main_ResetCommandLine();
        // The base value of the debug flags: every expected value in the option table contains
        // this bit.
        Services_debugFlags = DEBUGFLAG_LOG;
        // Comes last so that lines printed by the steps above don't count towards the test.
        printed.clear();
    }
    void TearDown() override
    {
        Term_ClearMark();
        Services_debugFlags = 0;
        // The hooks are global, and VolumeGoesToTheSoundModule relies on finding none installed.
        Main_hooks = MainHooks{};
        Main_ResetCommandLine();
    }
    // Puts a program name in front, since parsing starts at the second entry. The list is taken by
    // value, which gives the parser writable text that lives until the call returns.
    void run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "mr");
        std::vector<char*> argv;
        // Pointers are taken only after the insertion above, because inserting moves the strings
        // and would leave earlier pointers dangling.
        for (std::string& a : args)
            argv.push_back(a.data());
        // The closing null follows the convention for argv and isn't counted in the argument count
        // passed below.
        argv.push_back(nullptr);
        main_ProcessCommandLine(int(args.size()), argv.data(), nullptr);
    }
    // Gives the set options in ascending number, not in the order typed, so expected lists must be
    // written that way. An empty list doesn't mean nothing was applied: -ds, -df, -diff and -user,
    // for example, set no flag.
    std::vector<int> flagsSet()
    {
        std::vector<int> out;
        for (int i = 0; i < OPTION_COUNT; ++i)
            if (Main_optionFlags[i])
                out.push_back(i);
        return out;
    }
};

// One command line and the whole state expected after it. An empty name means none was stored, and
// the debug flags are compared as a whole word, not bit by bit.
struct Case {
    std::vector<std::string> args;
    std::vector<int> flags;
    const char* levelName;
    const char* logFileName;
    uint32_t debugFlags;
    std::vector<std::string> printed;
};

TEST_F(CmdLineTest, OptionsAndFileArguments)
{
    const uint32_t LOG = DEBUGFLAG_LOG;
    const std::string unknown = "(W) main_ProcessCommandLine: Unknown option <";
    const std::string missing = "(W) main_ProcessCommandLine: Missing argument for option <";
    // A shortened name selects an option, but a longer one doesn't: "-lev" works and "-levels" is
    // unknown. The argument of -df is optional: with "-df -ds" the log name stays mr.out and -ds
    // is still applied, whereas -level takes "-ds" as its level name. A file's extension runs from
    // the first dot of its base name, so "e1.old.lvt" has ".old.lvt" and is ignored. An option
    // lacking any of its arguments sets nothing, as with -join, which needs a name and an address.
    const Case cases[] = {
        {{"-lev", "e1"}, {OPTION_LEVEL}, "e1", "", LOG, {}},
        {{"/level", "e2"}, {OPTION_LEVEL}, "e2", "", LOG, {}},
        {{"-LEVEL", "e1"}, {}, "", "", LOG, {unknown + "-LEVEL>\n"}},   // case counts
        {{"-levels"}, {}, "", "", LOG, {unknown + "-levels>\n"}},
        {{"-l", "-ds"}, {OPTION_LEVEL}, "-ds", "", LOG, {}},            // arguments are taken as they come
        {{"-d"}, {}, "", "", LOG | DEBUGFLAG_CONSOLE, {}},              // "d" selects "ds"
        {{"/"}, {}, "", "", LOG | DEBUGFLAG_CONSOLE, {}},
        {{"-df"}, {}, "", "mr.out", LOG | DEBUGFLAG_LOGFILE, {}},
        {{"-df", "-ds"}, {}, "", "mr.out", LOG | DEBUGFLAG_LOGFILE | DEBUGFLAG_CONSOLE, {}},
        {{"-df", "/ds"}, {}, "", "mr.out", LOG | DEBUGFLAG_LOGFILE | DEBUGFLAG_CONSOLE, {}},
        {{"-df", "run.log"}, {}, "", "run.log", LOG | DEBUGFLAG_LOGFILE, {}},
        {{"-df", "/tmp/mr.log"}, {}, "", "/tmp/mr.log", LOG | DEBUGFLAG_LOGFILE, {}},   // a path, not an option
        {{"-dd"}, {}, "", "", LOG | DEBUGFLAG_DEBUGGER, {}},
        {{"-w", "-fs", "-nosound", "-disext", "-soundlist", "-safe", "-nocheck"},
         {OPTION_W, OPTION_FS, OPTION_NOSOUND, OPTION_DISEXT, OPTION_SOUNDLIST, OPTION_SAFE, OPTION_NOCHECK},
         "", "", LOG,
         {"(S) \tOption 4 selected \n", "(S) \tOption 14 selected \n", "(S) \tOption 15 selected \n",
          "(S) \tOption 16 selected \n", "(S) \tOption 20 selected \n", "(S) \tOption 21 selected \n",
          "(S) \tOption 27 selected \n"}},
        {{"-track", "-?"}, {OPTION_TRACK}, "", "", LOG, {}},
        {{"-dev", "1", "-memsafety", "2", "-film", "3"}, {OPTION_DEV}, "", "", LOG, {}},
        {{"-cmm", "ed1"}, {OPTION_CMM}, "ed1", "", LOG, {}},
        {{"e1.lvt"}, {OPTION_LEVEL}, "e1", "", LOG, {}},
        {{"maps/E1.LVT"}, {OPTION_LEVEL}, "E1", "", LOG, {}},
        {{"/data/e1.lvt"}, {OPTION_LEVEL}, "e1", "", LOG, {}},
        {{"../data\\e3.lvt"}, {OPTION_LEVEL}, "e3", "", LOG, {}},
        {{"e1.old.lvt"}, {}, "", "", LOG,
         {"(S) main_ProcessCommandLine: Unknown extension <.old.lvt> argument ignored\n"}},
        {{"save1.SAV", "readme"}, {}, "", "", LOG, {}},
        // Arguments missing at the end: the option is not applied.
        {{"-level"}, {}, "", "", LOG, {missing + "-level>\n"}},
        {{"-e1.lvt", "-join", "bob"}, {}, "", "", LOG, {unknown + "-e1.lvt>\n", missing + "-join>\n"}},
        {{"-dev"}, {}, "", "", LOG, {missing + "-dev>\n"}},
    };
    for (const Case& c : cases) {
        SetUp();
        run(c.args);
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(flagsSet(), c.flags) << label;
        EXPECT_STREQ(Main_status.levelName, c.levelName) << label;
        EXPECT_STREQ(Main_args.logFileName, c.logFileName) << label;
        EXPECT_EQ(Services_debugFlags, c.debugFlags) << label;
        EXPECT_EQ(printed, c.printed) << label;
    }
}

TEST_F(CmdLineTest, MovieRecipeAndNetworkNames)
{
    run({"intro.FLK", "-rcp", "m1.rcp", "-tok", "e1.lvt", "-host", "ann", "-user", "Bea"});
    // The "e1.lvt" after -tok is used up as its argument, so OPTION_LEVEL isn't set and the level
    // name stays empty.
    EXPECT_EQ(flagsSet(), (std::vector<int>{OPTION_VIDEO, OPTION_RCP, OPTION_TOKENIZE, OPTION_HOST}));
    EXPECT_STREQ(Main_args.movieName, "intro.FLK");
    EXPECT_STREQ(Main_args.recipeName, "m1.rcp");
    EXPECT_STREQ(Main_args.tokenizeName, "e1.lvt");
    EXPECT_STREQ(Main_args.playerName, "ann");
    EXPECT_STREQ(Main_args.userName, "Bea");
    EXPECT_STREQ(Main_status.levelName, "");

    SetUp();
    run({"-batch", "auto.txt", "-join", "cid", "10.0.0.7", "-video", "x.flk"});
    // -video was typed last but comes first here, because the list follows the option numbers.
    EXPECT_EQ(flagsSet(), (std::vector<int>{OPTION_VIDEO, OPTION_BATCH, OPTION_JOIN}));
    EXPECT_STREQ(Main_args.recipeName, "auto.txt");
    EXPECT_STREQ(Main_args.playerName, "cid");
    EXPECT_STREQ(Main_args.hostAddress, "10.0.0.7");
    EXPECT_STREQ(Main_args.movieName, "x.flk");
}

TEST_F(CmdLineTest, DisplaySizeDifficultyAndTeam)
{
    // The number is matched as a whole: "22" isn't read as 2. An unknown number still sets
    // OPTION_VM but leaves both sizes 0, so the flag alone doesn't prove that a size was chosen.
    struct SizeCase {
        const char* text;
        int32_t width, height;
    } sizes[] = {{"0", 320, 200}, {"1", 320, 240}, {"2", 640, 480}, {"3", 800, 600},
                 {"4", 1024, 768}, {"5", 1280, 1024}, {"6", 0, 0}, {"22", 0, 0}};
    for (const SizeCase& c : sizes) {
        SetUp();
        run({"-vm", c.text});
        EXPECT_EQ(Main_optionFlags[OPTION_VM], 1u) << c.text;
        EXPECT_EQ(Main_args.displayWidth, c.width) << c.text;
        EXPECT_EQ(Main_args.displayHeight, c.height) << c.text;
    }

    // Values outside 1 to 4 print the error and leave normal difficulty.
    struct DiffCase {
        const char* text;
        uint32_t difficulty;
        bool illegal;
    } diffs[] = {{"1", DIFFICULTY_NOVICE, false}, {"2", DIFFICULTY_NORMAL, false},
                 {"3", DIFFICULTY_ADVANCED, false}, {"4", DIFFICULTY_EXPERT, false},
                 {"0", DIFFICULTY_NORMAL, true}, {"5", DIFFICULTY_NORMAL, true}};
    for (const DiffCase& c : diffs) {
        SetUp();
        run({"-diff", c.text});
        EXPECT_EQ(Main_status.difficulty, c.difficulty) << c.text;
        EXPECT_TRUE(flagsSet().empty());
        std::vector<std::string> expected;
        if (c.illegal)
            expected.push_back(std::string("(E) Main_ProcessCommmandLine: Illegal difficulty level ") + c.text + "\n");
        EXPECT_EQ(printed, expected) << c.text;
    }

    // The first letter decides, in either case, so "Rose" counts as red; empty text gives blue.
    struct TeamCase {
        const char* text;
        int32_t team;
    } teams[] = {{"red", TEAM_RED}, {"Rose", TEAM_RED}, {"Green", TEAM_GREEN}, {"g", TEAM_GREEN},
                 {"x", TEAM_BLACK}, {"X", TEAM_BLACK}, {"blue", TEAM_BLUE}, {"", TEAM_BLUE}};
    for (const TeamCase& c : teams) {
        SetUp();
        run({"-team", c.text});
        EXPECT_EQ(Main_status.team, c.team) << c.text;
    }
}

TEST_F(CmdLineTest, VolumeGoesToTheSoundModule)
{
    // Static, so that the lambda below can write to it without a capture. The initial value is
    // assigned separately because a static is initialised only once, even if the test is repeated.
    static int32_t volume;
    volume = -1;
    run({"-volume", "40"});   // no sound module yet: nothing happens
    EXPECT_EQ(volume, -1);
    Main_hooks.setMasterVolume = [](int32_t v) { volume = v; };
    run({"-vol", "75"});
    EXPECT_EQ(volume, 75);
}

TEST_F(CmdLineTest, LongArgumentsAreCutToTheirBuffers)
{
    // The length must exceed each buffer, or the cut wouldn't be exercised. The expected text is
    // one character shorter than the buffer, which leaves room for the terminating zero.
    std::string longName(700, 'n');
    run({"-level", longName, "-host", longName, "-df", longName});
    EXPECT_EQ(std::string(Main_status.levelName), longName.substr(0, sizeof Main_status.levelName - 1));
    EXPECT_EQ(std::string(Main_args.playerName), longName.substr(0, sizeof Main_args.playerName - 1));
    EXPECT_EQ(std::string(Main_args.logFileName), longName.substr(0, sizeof Main_args.logFileName - 1));
}

TEST_F(CmdLineTest, ProgramPathIsNotExamined)
{
    // With "-level" as the program path and a count of 1, a parser that looked at the first entry
    // would print the missing argument warning.
    std::vector<char*> argv = {const_cast<char*>("-level"), nullptr};
    main_ProcessCommandLine(1, argv.data(), nullptr);
    EXPECT_TRUE(flagsSet().empty());
    EXPECT_TRUE(printed.empty());
}

}  // namespace
