// Mission recipes: reading the recipe file, its paths, the module mode, the
// story run one entry at a time, the level jump, and the recipe's place in
// saved games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/MainPresent.h"
#include "shell/Rcp.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"
#include "ui/IFaceHost.h"

using shelltest::printed;
using shelltest::WriteAll;

namespace {

// One player line of the log taken apart. `name` is the text between the first pair of angle
// brackets, and `what` is the kind plus whatever follows the closing bracket, so a text shown over
// a picture reads "text over <hintro.pcx>".
struct StoryCall {
    std::string what;
    std::string name;
};

// The story entries handed to the game's players (the movie, the intro text
// and the credits), read from the log from position `from` on.
std::vector<StoryCall> StoryCalls(size_t from = 0)
{
    // The prefixes end in the opening bracket, so the entry's name starts right behind a matching
    // prefix. No prefix begins another, so a log line gives at most one call.
    static const std::pair<std::string, std::string> kinds[] = {
        {"Rcp_RunNextStoryEntry: movie <", "movie"},
        {"Rcp_RunNextStoryEntry: text <", "text"},
        {"Rcp_RunNextStoryEntry: credits over <", "credits"},
    };
    std::vector<StoryCall> calls;
    const std::string& log = printed();
    // A position past the end of the log is clamped to it and gives an empty list.
    for (size_t at = std::min(from, log.size()); at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const auto& [prefix, what] : kinds)
            if (line.compare(0, prefix.size(), prefix) == 0 && line.find('>') != std::string::npos) {
                // The first closing bracket ends the name. For "text <story1.txt> over
                // <hintro.pcx>" the name is "story1.txt" and the rest, " over <hintro.pcx>", is
                // added to the kind.
                const size_t close = line.find('>');
                calls.push_back({what + line.substr(close + 1), line.substr(prefix.size(), close - prefix.size())});
            }
        // Where the last line has no newline, `end` is the log's size and this steps past it,
        // which ends the loop.
        at = end + 1;
    }
    return calls;
}
// The boxes the shell showed ("prompt/choice"), read from the log.
std::vector<std::string> StoryBoxes()
{
    static const std::string prefix = "Main_ShowMessage: ";
    std::vector<std::string> boxes;
    const std::string& log = printed();
    // The prompt runs up to the first " (" and the choice up to ")\n": "Main_ShowMessage: &6110
    // (&6111)" becomes "&6110/&6111". An entry without both marks in that order is left out.
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const size_t open = log.find(" (", at), close = log.find(")\n", at);
        if (open != std::string::npos && close != std::string::npos && open < close)
            boxes.push_back(log.substr(at + prefix.size(), open - at - prefix.size()) + "/" +
                            log.substr(open + 2, close - open - 2));
    }
    return boxes;
}

// Sets up a shell game with the recipe module started, recipes registered as a resource type and
// the program's own players wired in. The tests write recipe files with Load, drive the Rcp calls
// directly, and look at the results through the locked handles and the log.
class Recipe : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        // A failure here is fatal: gtest then skips the test body but still calls TearDown.
        ASSERT_TRUE(Main_StartModule(Rcp_SysInitialize));
        Res_RegisterType(RCP_RESOURCE_TYPE, Rcp_ResourceHandler);
        // The story plays through the program's own players; the
        // interface's boxes are answered with Escape while they wait.
        Main_WirePresentation();
        // A key press and its release, the release code being the press code with 0x80 added. No
        // user sits at a headless run, so a box that waits for an answer gets it from this hook.
        IFace_host.processMessages = [] {
            Kbd_KeyEvent(0x01, GameClock_GetTime());
            Kbd_KeyEvent(0x81, GameClock_GetTime());
        };
        // Local game and mode 0 are the baseline in which movies, texts, levels and credits all
        // run; TheModeDecidesWhichEntriesRun shows what other values leave out.
        Main_status.gameType = GAMETYPE_LOCAL;
        Rcp_SetModuleMode(0);
        // Recipes are resources found by their bare names in the test's folder.
        res_FileOpen(dir.c_str());
    }
    void TearDown() override
    {
        // The recipes go first, while the resource system and the folder they came from are still
        // open; the rest undoes SetUp roughly backwards.
        for (intptr_t recipe : loaded)
            Res_Free(recipe);
        IFace_ResetHost();
        Main_UnwirePresentation();
        Main_CloseResources();
        res_FileClose(dir.c_str());
        ShellGame::TearDown();
    }

    // Writes a recipe file into the test's folder and loads it as a resource.
    MHANDLE Load(const std::string& name, const std::string& text)
    {
        // Nothing is put between folder and name, so `dir` has to end in a separator.
        WriteAll(dir + name, text);
        // A mounted folder lists its files when it is mounted: mount it again.
        res_FileClose(dir.c_str());
        res_FileOpen(dir.c_str());
        // A refused recipe comes back as 0. It is not kept for TearDown, and the test gets a null
        // handle to check.
        const intptr_t recipe = Res_Alloc(RCP_RESOURCE_TYPE, name.c_str());
        if (recipe)
            loaded.push_back(recipe);
        return reinterpret_cast<MHANDLE>(recipe);
    }
    // Copies the record out while its handle is locked. The copy is a snapshot: after a call that
    // moves the story on, `current` and `modes` must be fetched again. The recipe must not be
    // null.
    RcpRecord Record(MHANDLE recipe)
    {
        auto* record = static_cast<RcpRecord*>(Main_services.handleLock(recipe));
        RcpRecord copy = *record;
        Main_services.handleUnlock(recipe);
        return copy;
    }
    // The story as "kind name disc" words.
    std::vector<std::string> Story(MHANDLE recipe)
    {
        std::vector<std::string> out;
        // Entries are chained by handles, so each is locked in turn, and `next` is read before the
        // unlock because `e` is only to be used while the lock is held.
        for (MHANDLE at = Record(recipe).story; at;) {
            auto* e = static_cast<RcpStoryEntry*>(Main_services.handleLock(at));
            out.push_back(std::to_string(e->kind) + " " + e->name + " " + std::to_string(e->disc));
            MHANDLE next = e->next;
            Main_services.handleUnlock(at);
            at = next;
        }
        return out;
    }
    std::string CurrentName(MHANDLE recipe)
    {
        MHANDLE current = Record(recipe).current;
        if (!current)
            return "<none>";
        auto* e = static_cast<RcpStoryEntry*>(Main_services.handleLock(current));
        std::string name = e->name;
        Main_services.handleUnlock(current);
        return name;
    }
    std::vector<std::string> Paths(MHANDLE recipe)
    {
        std::vector<std::string> out;
        // Unlike the story, the path list is linked by plain pointers and needs no locking. New
        // paths go in at the head, so the result starts with the last one added.
        for (RcpPath* p = Rcp_GetPathList(recipe); p; p = p->next)
            out.push_back(p->path);
        return out;
    }

    std::vector<intptr_t> loaded;
};

// One entry of each kind. The movie and the level name disc 1, the other two name none. The level
// is the third entry, which the save test relies on for its position.
const char kMission[] =
    "# the demo mission\n"
    "RCP 1.0\n"
    "NAME: The Mesa Run\n"
    "STORY:\n"
    "BEGIN\n"
    "  MOVIE: intro.flk 1\n"
    "  TEXT: story1.txt\n"
    "  LEVEL: demo1 1\n"
    "  CREDITS: end.flk\n"
    "END\n";

}  // namespace

TEST_F(Recipe, VersionLinesOtherThanOneZeroAreRefused)
{
    // Blank and comment lines may come before the version. In the last case the first line with
    // content is therefore "NAME: x", which tests a missing version rather than an empty file.
    const struct {
        const char* first;
        bool loads;
    } cases[] = {{"RCP 1.0", true}, {"  # comment\n\nRCP 1.0", true}, {"RCP 1.1", false},
                 {"RCP 2.0", false}, {"RECIPE 1.0", false},             {"", false}};
    int n = 0;
    for (const auto& c : cases) {
        // The log is emptied for each case, so a complaint found below belongs to this recipe and
        // not to an earlier one.
        printed().clear();
        MHANDLE recipe = Load("v" + std::to_string(n++) + ".rcp", std::string(c.first) + "\nNAME: x\n");
        EXPECT_EQ(recipe != nullptr, c.loads) << c.first << "\n" << printed();
        if (!c.loads) {
            EXPECT_NE(printed().find("rcp_LoadRcpFile"), std::string::npos) << printed();
        }
    }
}

TEST_F(Recipe, NameModesAndStoryAreReadAsWritten)
{
    // Indented and unindented directives are mixed on purpose. The unknown line inside the block
    // is skipped, and the second STORY block adds to the first instead of replacing it.
    MHANDLE recipe = Load("m.rcp",
                          "RCP 1.0\n"
                          "NAME:    Two Words\n"
                          "MODES: ck\n"
                          "STORY:\n"
                          "BEGIN\n"
                          "   LEVEL: first\n"
                          "MOVIE: between.flk 2\n"
                          "   nonsense line\n"
                          "END\n"
                          "STORY:\n"
                          "  BEGIN\n"
                          "  CREDITS: c.flk 3\n"
                          "  TEXT: t1\n");   // no END: entries to the end of the file
    ASSERT_NE(recipe, nullptr) << printed();
    RcpRecord record = Record(recipe);
    EXPECT_STREQ(record.name, "Two Words");
    EXPECT_EQ(record.modes, RCP_MODE_C | RCP_MODE_K);
    EXPECT_EQ(record.current, nullptr);
    // The kinds are 1 for a level, 2 for a movie, 3 for credits and 4 for a text. An entry written
    // without a disc number gets 0.
    const std::vector<std::string> story = {"1 first 0", "2 between.flk 2", "3 c.flk 3", "4 t1 0"};
    EXPECT_EQ(Story(recipe), story);

    // A long name keeps 32 characters; a MODES word of other letters sets nothing.
    recipe = Load("n.rcp", "RCP 1.0\nNAME: " + std::string(40, 'n') + "\nMODES: xyz\n");
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(std::string(Record(recipe).name), std::string(32, 'n'));
    EXPECT_EQ(Record(recipe).modes, 0u);
}

// A recipe is a user's file: a story of many thousand entries keeps the
// first RCP_MAX_STORY_ENTRIES (each a handle of the global heap) and says
// once that it left the rest out; a path list keeps RCP_MAX_PATHS paths.
TEST_F(Recipe, AHugeStoryOrPathListIsCutAtItsBoundWithOneMessage)
{
    // The counts must not be lower than the bounds: 9000 movies against RCP_MAX_STORY_ENTRIES and
    // 400 paths against RCP_MAX_PATHS. The level comes after the movies and is cut off with the
    // surplus, while the PATHS block behind END must still be read.
    std::string text = "RCP 1.0\nSTORY:\nBEGIN\n";
    for (int i = 0; i < 9000; ++i)
        text += " MOVIE: m" + std::to_string(i) + ".flk\n";
    text += " LEVEL: demo1\nEND\nPATHS: 400\n";
    for (int i = 0; i < 400; ++i)
        text += " PATH: p" + std::to_string(i) + "\n";
    MHANDLE recipe = Load("huge.rcp", text);
    ASSERT_NE(recipe, nullptr) << printed();
    const std::vector<std::string> story = Story(recipe);
    ASSERT_EQ(story.size(), size_t(RCP_MAX_STORY_ENTRIES));
    EXPECT_EQ(story.front(), "2 m0.flk 0");
    EXPECT_EQ(story.back(), "2 m" + std::to_string(RCP_MAX_STORY_ENTRIES - 1) + ".flk 0");
    EXPECT_EQ(mrrun::CountOf(printed(), "rcp_LoadRcpFile: Memory alloc failed in build story game\n"), 1u)
        << printed();
    const std::vector<std::string> paths = Paths(recipe);
    ASSERT_EQ(paths.size(), size_t(RCP_MAX_PATHS));
    EXPECT_EQ(paths.front(), "p" + std::to_string(RCP_MAX_PATHS - 1));   // the list holds them in reverse
    // Paths differ from story entries here: each path over the bound logs its own line, so the
    // count is the surplus and not one.
    EXPECT_EQ(mrrun::CountOf(printed(), "rcp_LoadRcpFile: a path list holds at most"), 400u - RCP_MAX_PATHS);
}

TEST_F(Recipe, AStoryWithoutBeginReadsNothingAndItsLineGoesOnToPaths)
{
    // The parser meets "PATHS: 1" where it wants BEGIN. It logs the line and then handles it as a
    // directive of its own; had it been swallowed, extra.bmb would not be listed. The LEVEL line
    // after the one path stands in no story block and adds nothing.
    MHANDLE recipe = Load("b.rcp",
                          "RCP 1.0\n"
                          "STORY:\n"
                          "PATHS: 1\n"
                          "  PATH: extra.bmb\n"
                          "  LEVEL: never\n");
    ASSERT_NE(recipe, nullptr);
    EXPECT_NE(printed().find("rcp_LoadRcpFile: Expecting BEGIN, got <PATHS: 1>\n"), std::string::npos) << printed();
    EXPECT_TRUE(Story(recipe).empty());
    EXPECT_EQ(Paths(recipe), std::vector<std::string>{"extra.bmb"});
}

TEST_F(Recipe, PathsAreCutAtSemicolonsBoundedAndListedInReverse)
{
    const std::string p63(63, 'd');
    const std::string p64(64, 'e');
    // The first PATH line holds three paths, "a\", "b.bmb" and "c\", yet uses up only one of the
    // three announced, since the 63-character path further down is still taken. "late" falls
    // outside the count. A path of 63 characters is the longest accepted; one of 64 is logged and
    // dropped.
    MHANDLE recipe = Load("p.rcp",
                          "RCP 1.0\n"
                          "PATHS: 3\n"
                          "  PATH: a\\;b.bmb;c\\\n"
                          "  WHAT: x\n"
                          "  PATH: " + p64 + "\n"
                          "  PATH: " + p63 + "\n"
                          "  PATH: late\n");
    ASSERT_NE(recipe, nullptr);
    const std::vector<std::string> paths = {p63, "c\\", "b.bmb", "a\\"};
    EXPECT_EQ(Paths(recipe), paths);
    EXPECT_NE(printed().find("rcp_LoadRcpFile: Unknow directive in PATHS block <  WHAT: x>\n"), std::string::npos);
    EXPECT_NE(printed().find("rcp_LoadRcpFile: max path exceeded by path: <" + p64 + ">\n"), std::string::npos);
    EXPECT_NE(printed().find("Adding <b.bmb> to RCP path\n"), std::string::npos);
}

TEST_F(Recipe, TheMachinePathsComeFirstInMountingOrder)
{
    Platform_SetMachinePreference("MrPath", "one\\;two\\");
    MHANDLE recipe = Load("r.rcp", "RCP 1.0\nPATHS: 1\n PATH: own\\\n");
    ASSERT_NE(recipe, nullptr);
    // The machine's paths are pushed onto the head one by one, "one\" and then "two\", in front of
    // the recipe's own path, which gives two, one, own.
    Rcp_AddRegistryPaths(recipe);
    const std::vector<std::string> paths = {"two\\", "one\\", "own\\"};
    EXPECT_EQ(Paths(recipe), paths);
    EXPECT_NE(printed().find("Adding <one\\> to MESARIDER path\n"), std::string::npos) << printed();
    Platform_SetMachinePreference("MrPath", nullptr);
}

TEST_F(Recipe, StartupStoresTheModeAndReadsAStoredOne)
{
    // SetUp has already started the module and set mode 0, so it is shut down first; the stored
    // "2" is then picked up by the fresh start.
    Module_Shutdown(nullptr);
    Platform_SetUserPreference(nullptr, "RCP", "Module Mode", "2");
    ASSERT_EQ(Module_Startup(Module_FindByInit(Rcp_SysInitialize)), 0);
    EXPECT_EQ(Rcp_GetModuleMode(), 2);
    // Setting the mode also writes it to the preference at once, without a shutdown in between.
    Rcp_SetModuleMode(0);
    char value[10] = "";
    Platform_GetUserPreference(nullptr, "RCP", "Module Mode", value, sizeof value);
    EXPECT_STREQ(value, "0");
}

TEST_F(Recipe, TheStoryRunsOneEntryPerCallAndFallsBackAtItsEnd)
{
    MHANDLE recipe = Load("mission.rcp", kMission);
    ASSERT_NE(recipe, nullptr);
    Rcp_RunNextStoryEntry(recipe);   // movie
    // The game's own movie player takes it (the test's folder holds no movie).
    EXPECT_NE(printed().find("Movie_Play: Error playing <intro.flk>"), std::string::npos) << printed();
    Rcp_RunNextStoryEntry(recipe);   // text
    // A level is not handed to a player, so StoryCalls counts just movie, text and credits: two
    // here, three once the credits have run.
    std::vector<StoryCall> story_calls = StoryCalls();
    ASSERT_EQ(story_calls.size(), 2u);
    EXPECT_EQ(story_calls[0].what, "movie");
    EXPECT_EQ(story_calls[0].name, "intro.flk");
    EXPECT_STREQ(Main_args.movieName, "intro.flk");
    EXPECT_EQ(story_calls[1].what, "text over <hintro.pcx>");
    EXPECT_EQ(story_calls[1].name, "story1.txt");
    EXPECT_STREQ(Rcp_GetIntroTextName(), "story1.txt");
    EXPECT_EQ(Rcp_GetCurrentDisc(), 0u);

    Rcp_RunNextStoryEntry(recipe);   // the level
    EXPECT_EQ(Main_GetLevel() != nullptr, true) << printed();
    EXPECT_STREQ(Main_status.levelName, "demo1");
    EXPECT_EQ(Main_status.scenarioState, SCENARIO_ASKSTART);
    EXPECT_EQ(Rcp_GetCurrentDisc(), 1u);
    // No game loop runs here to end the level, so the test unloads it before it asks for the next
    // entry.
    Main_UnloadLevel();

    Rcp_RunNextStoryEntry(recipe);   // credits
    story_calls = StoryCalls();
    ASSERT_EQ(story_calls.size(), 3u);
    EXPECT_EQ(story_calls[2].what, "credits");
    EXPECT_EQ(story_calls[2].name, "end.flk");

    // Set to play so that the change to GAMESTATE_LEAVE can be seen when the story runs out; the
    // same is done before the repeated call.
    Main_status.gameState = GAMESTATE_PLAY;
    Rcp_RunNextStoryEntry(recipe);   // nothing left
    EXPECT_TRUE(Record(recipe).modes & RCP_STORY_FINISHED);
    EXPECT_EQ(Main_status.gameState, GAMESTATE_LEAVE);
    // Again: back to the menu, the story does not start over.
    Main_status.gameState = GAMESTATE_PLAY;
    Rcp_RunNextStoryEntry(recipe);
    EXPECT_EQ(Main_status.gameState, GAMESTATE_LEAVE);
    EXPECT_EQ(StoryCalls().size(), 3u);
    EXPECT_EQ(CurrentName(recipe), "<none>");
}

TEST_F(Recipe, TheModeDecidesWhichEntriesRun)
{
    // Mode 1 leaves out the level in a local game but not for a network host. Mode 2 still loads
    // the level but lets only one of the three media entries through. Mode 7 shows both effects
    // together in a local game.
    const struct {
        int mode;
        int32_t gameType;
        bool levelLoads;
        size_t mediaCalls;   // movie, text, credits
    } cases[] = {
        {0, GAMETYPE_LOCAL, true, 3},       {1, GAMETYPE_LOCAL, false, 3},     {2, GAMETYPE_LOCAL, true, 1},
        {1, GAMETYPE_NETHOST, true, 3},     {7, GAMETYPE_LOCAL, false, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        Rcp_SetModuleMode(c.mode);
        Main_status.gameType = c.gameType;
        // The log is not cleared between cases; the mark makes StoryCalls count only the lines
        // this case adds.
        const size_t mark = printed().size();
        MHANDLE recipe = Load("mode" + std::to_string(n++) + ".rcp", kMission);
        ASSERT_NE(recipe, nullptr);
        bool levelLoaded = false;
        // Four calls cover the four entries of kMission, whether or not a skipped entry takes up a
        // call, and a call after the end plays nothing.
        for (int step = 0; step < 4; ++step) {
            Rcp_RunNextStoryEntry(recipe);
            if (Main_GetLevel()) {
                levelLoaded = true;
                // Without the unload, the next step or the next case would still find this level
                // and report it as loaded.
                Main_UnloadLevel();
            }
        }
        EXPECT_EQ(levelLoaded, c.levelLoads);
        EXPECT_EQ(StoryCalls(mark).size(), c.mediaCalls);
    }
}

TEST_F(Recipe, ALevelThatDoesNotLoadEndsTheStoryWithItsBox)
{
    MHANDLE recipe = Load("bad.rcp", "RCP 1.0\nSTORY:\nBEGIN\nLEVEL: nolevel\nMOVIE: after.flk\nEND\n");
    ASSERT_NE(recipe, nullptr);
    Main_status.gameState = GAMESTATE_PLAY;
    // One call does it all: the load fails, the box is shown and answered by the hook from SetUp,
    // and the story is marked finished although a movie entry still follows.
    Rcp_RunNextStoryEntry(recipe);
    EXPECT_EQ(StoryBoxes(), std::vector<std::string>{"&6110/&6111"});
    EXPECT_TRUE(Record(recipe).modes & RCP_STORY_FINISHED);
    EXPECT_EQ(Main_status.gameState, GAMESTATE_LEAVE);
}

TEST_F(Recipe, TheLevelJumpFindsOnlyLevelEntries)
{
    // The movie carries the level's name and stands before it, so a search by name alone would
    // stop at the wrong entry.
    MHANDLE recipe = Load("jump.rcp", "RCP 1.0\nSTORY:\nBEGIN\nMOVIE: demo1\nTEXT: t\nLEVEL: demo1 1\nEND\n");
    ASSERT_NE(recipe, nullptr);
    // A return of 1 means no level entry has that name. Nothing is loaded in that case, so there
    // is no box either, unlike a level entry whose load fails.
    EXPECT_EQ(Rcp_GotoStoryLevel(recipe, "nolevel"), 1);
    EXPECT_EQ(CurrentName(recipe), "demo1");   // the first entry became current
    EXPECT_TRUE(StoryBoxes().empty());
    EXPECT_EQ(Rcp_GotoStoryLevel(recipe, "demo1"), 0) << printed();
    EXPECT_NE(Main_GetLevel(), nullptr);
    EXPECT_EQ(Main_status.scenarioState, SCENARIO_ASKSTART);
    MHANDLE current = Record(recipe).current;
    auto* entry = static_cast<RcpStoryEntry*>(Main_services.handleLock(current));
    // The name cannot tell the movie from the level, as both are "demo1"; only the kind shows that
    // the jump passed over the movie.
    EXPECT_EQ(entry->kind, RCP_ENTRY_LEVEL);
    Main_services.handleUnlock(current);
    EXPECT_EQ(Rcp_GotoStoryLevel(nullptr, "demo1"), 1);
}

namespace {

// Stands in for the saved game's file. The callbacks are plain functions and take no context, so
// the bytes and the read position live here, and a test has to reset both itself.
std::string save_bytes;
size_t save_at;
int save_Write(void* buffer, uint32_t count)
{
    save_bytes.append(static_cast<const char*>(buffer), count);
    return 0;
}
int save_Read(void* buffer, uint32_t count)
{
    // Asking for more than is left fails with 1 and leaves buffer and position untouched, as a
    // file cut short would.
    if (save_at + count > save_bytes.size())
        return 1;
    memcpy(buffer, save_bytes.data() + save_at, count);
    save_at += count;
    return 0;
}

}  // namespace

TEST_F(Recipe, ASaveKeepsTheCurrentEntryAndRestoresByItsName)
{
    MHANDLE recipe = Load("mission.rcp", kMission);
    ASSERT_NE(recipe, nullptr);
    for (int i = 0; i < 3; ++i)   // movie, text, level: the third entry is current
        Rcp_RunNextStoryEntry(recipe);
    Main_UnloadLevel();
    save_bytes.clear();
    // The section is 20 bytes: the disc (1) in four bytes, lowest first, the name's length 0x0b
    // (11), the eleven characters, and the position in four bytes. Positions count from 1, so the
    // level is 3. The expected string is given its length because it contains zero bytes.
    ASSERT_EQ(Rcp_SaveFile(save_Write, recipe), 0);
    // disc, the name as the resource system keeps it, the position
    EXPECT_EQ(save_bytes, std::string("\1\0\0\0\x0bMISSION.RCP\3\0\0\0", 20));
    EXPECT_NE(printed().find("Saving: Rcp file MISSION.RCP (Success)\n"), std::string::npos) << printed();

    // Restored: the same recipe, the third entry current, the disc back.
    Rcp_GetCurrentDisc();
    save_at = 0;
    intptr_t restored = 0;
    ASSERT_EQ(Rcp_RestoreFile(save_Read, &restored), 0);
    ASSERT_NE(restored, 0);
    // The restored handle is a recipe of its own to be freed, so it joins the list TearDown goes
    // through.
    loaded.push_back(restored);
    EXPECT_EQ(CurrentName(reinterpret_cast<MHANDLE>(restored)), "demo1");
    EXPECT_EQ(Rcp_GetCurrentDisc(), 1u);
    // A position past the end leaves no current entry.
    save_bytes[16] = 9;
    save_at = 0;
    ASSERT_EQ(Rcp_RestoreFile(save_Read, &restored), 0);
    loaded.push_back(restored);
    EXPECT_EQ(CurrentName(reinterpret_cast<MHANDLE>(restored)), "<none>");
}

TEST_F(Recipe, AnOverlongOrSteeringNameInASaveRestoresWithoutARecipe)
{
    const char* names[] = {"../mission.rcp", "/etc/passwd", "c:mission.rcp", "a\\b.rcp"};
    for (const char* bad : names) {
        // Builds a section by hand in the layout Rcp_SaveFile writes: disc 0, length byte, name,
        // position 0. Only the name is out of order.
        save_bytes.assign(4, '\0');
        save_bytes.push_back(char(strlen(bad)));
        save_bytes += bad;
        save_bytes.append(4, '\0');
        save_at = 0;
        // Starts at 1 so that the 0 checked below must have been written by the call.
        intptr_t restored = 1;
        EXPECT_EQ(Rcp_RestoreFile(save_Read, &restored), 0);
        EXPECT_EQ(restored, 0) << bad;
        // The whole section has to be consumed even though its name is refused, or whatever
        // follows in a saved game would be read from the wrong place.
        EXPECT_EQ(save_at, save_bytes.size()) << bad;
    }
    // A section cut short restores with no recipe as well.
    save_bytes = std::string("\0\0\0\0\x20short", 10);
    save_at = 0;
    intptr_t restored = 1;
    EXPECT_EQ(Rcp_RestoreFile(save_Read, &restored), 0);
    EXPECT_EQ(restored, 0);
}
