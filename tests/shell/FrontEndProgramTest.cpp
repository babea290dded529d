// The front end as the program's first screen, driven by scripted keys in a
// headless `mr`: the main menu starts a new game (difficulty, the demo
// mission, its first level), loads a saved game, and quits only when the
// quit box is answered "yes"; the options screen, from the main menu and from
// play, opens each input driver's own dialog.
//
// Each test runs the program from a game folder of its own (the program
// linked in, everything else of the game folder beside it), so that the
// saved games it writes into the program's SAVE folder are its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace fs = std::filesystem;

namespace {

// Keyboard scan codes of the scripts.
constexpr int KEY_ESC = 0x01, KEY_TAB = 0x0F, KEY_ENTER = 0x1C, KEY_A = 0x1E, KEY_RIGHT = 0x4D, KEY_DOWN = 0x50;

using mrrun::CountOf;
using mrrun::FindInOrder;
using mrrun::ReadFile;

class FrontEndProgramTest : public mrrun::OwnGameTest {
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(MR_GAME_DIR) / "mr"))
            GTEST_SKIP() << "the game program is not built";
        OwnGameTest::SetUp();
    }

    // Runs the program headless for a number of passes with the key events
    // "<pass> tap <scan code>" of the script; returns its exit status and
    // leaves its log in *log.
    int run(const std::string& arguments, const std::vector<std::pair<int, int>>& taps, int passes,
            std::string* log, const std::string& environment = "")
    {
        std::ostringstream script;
        for (const auto& [pass, key] : taps)
            script << pass << " tap 0x" << std::hex << key << std::dec << "\n";
        const mrrun::MrResult result =
            RunGame({.args = arguments, .frames = passes, .script = script.str(), .env = environment});
        *log = result.log;
        return result.status;
    }

    // The saved games in the program's SAVE folder.
    std::vector<fs::path> savedGames()
    {
        std::vector<fs::path> found;
        if (fs::exists(game + "SAVE"))
            for (const fs::directory_entry& entry : fs::directory_iterator(game + "SAVE"))
                found.push_back(entry.path());
        return found;
    }
};

// Enter on the main menu's first item (new game), Enter on the difficulty
// menu's first (Easy); the one mission of the folder is taken without a
// list; its story runs into the first level, which is played. Escape there
// and "leave to the menus" bring the main menu back.
TEST_F(FrontEndProgramTest, NewGameGoesThroughTheDifficultyToTheDemoMissionsFirstLevel)
{
    std::string log;
    ASSERT_EQ(run("", {{30, KEY_ENTER}, {60, KEY_ENTER}, {200, KEY_ESC}, {230, KEY_DOWN}, {240, KEY_DOWN},
                       {250, KEY_ENTER}},
                  400, &log),
              0)
        << log;
    EXPECT_TRUE(mrrun::InOrder(log, {
        "(S) Main_RunFrontEnd: the main menu\n",
        // The branch posts the local game and asks for it.
        "(S) Main: state 0-0 -> 0-3\n",
        "(S) Main_RunFrontEnd: a branch completed, state 0-3\n",
        // The server's answer starts the mission's recipe.
        "(S) Main: state 0-4 -> 0-1\n",
        "(S) Loading level file <demo1.lvt>\n",
        "(S) Main: state 0-1 -> 0-5\n",
        "(S) Main: state 0-6 -> 1-2\n",
        // Leaving the game returns to the front end.
        "(S) Main: state 1-2 -> 8-2\n",
        "(S) Main_RunFrontEnd: the main menu\n",
    }));
    EXPECT_EQ(log.find("IFACE: Unable to read Main Menu PCX!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Main_Restore"), std::string::npos) << log;
}

// A game saved from the in-game menu (slot 0, described "a"), then a second
// run: Load on the main menu, Enter on the slot: the level is restored and
// played.
TEST_F(FrontEndProgramTest, LoadOnTheMainMenuRestoresAGameSavedBefore)
{
    std::string log;
    ASSERT_EQ(run("-level demo1",
                  {{60, KEY_ESC}, {80, KEY_DOWN}, {85, KEY_DOWN}, {90, KEY_DOWN}, {95, KEY_DOWN}, {100, KEY_ENTER},
                   {120, KEY_ENTER}, {125, KEY_A}, {130, KEY_ENTER}},
                  180, &log),
              0)
        << log;
    const std::vector<fs::path> saved = savedGames();
    ASSERT_EQ(saved.size(), 1u) << log;
    EXPECT_EQ(saved[0].filename().string(), "SAVE000.XSG");

    log.clear();
    ASSERT_EQ(run("", {{30, KEY_TAB}, {35, KEY_TAB}, {40, KEY_TAB}, {45, KEY_ENTER}, {70, KEY_ENTER}}, 250, &log),
              0)
        << log;
    std::string missing;
    const size_t restored = FindInOrder(log,
                                        {
                                            "(S) Main_RunFrontEnd: the main menu\n",
                                            // The load menu's choice asks for a restore.
                                            "(S) Main: state 0-0 -> 7-0\n",
                                            "(S) Main_RunFrontEnd: left, state 7-0\n",
                                            // The saved game names its level as it was stored.
                                            "Restoring: Level System (S) Loading level file <DEMO1.lvt>\n",
                                            "Restore/Pop Game Succeded:",
                                        },
                                        &missing);
    ASSERT_NE(restored, std::string::npos) << "missing or out of order: " << missing << "\n" << log;
    // The restored game goes on: it neither fails nor falls back to the menus.
    EXPECT_EQ(log.find("Restore/Pop Game Failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Main: state 1-2 -> 8", restored), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "Main_RunFrontEnd: the main menu"), 1u) << log;
}

// Quit on the main menu asks first: "No" keeps the menu (a new game then
// starts from it); "Yes" ends the program at once, cleanly.
TEST_F(FrontEndProgramTest, QuitAsksFirstNoStaysYesEnds)
{
    // Tab five times reaches Quit.
    const std::vector<std::pair<int, int>> toQuit = {
        {30, KEY_TAB}, {35, KEY_TAB}, {40, KEY_TAB}, {45, KEY_TAB}, {50, KEY_TAB}, {55, KEY_ENTER}};
    struct Case {
        const char* name;
        bool yes;
    } cases[] = {{"no", false}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> taps = toQuit;
        if (!c.yes)
            taps.push_back({70, KEY_DOWN});   // "No, keep playing"
        taps.push_back({80, KEY_ENTER});
        // Then, from Quit, Tab to the first item: a new game, Easy.
        taps.push_back({100, KEY_TAB});
        taps.push_back({130, KEY_ENTER});
        taps.push_back({160, KEY_ENTER});
        std::string log;
        ASSERT_EQ(run("", taps, 400, &log), 0) << log;
        if (c.yes) {
            EXPECT_NE(log.find("(S) Main_RunFrontEnd: left, state 0-0, quit\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("Main: state 0-0 -> 0-3"), std::string::npos) << log;
            EXPECT_EQ(log.find("Loading level file"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("(S) Main_RunFrontEnd: a branch completed, state 0-3\n"), std::string::npos) << log;
            EXPECT_NE(log.find("(S) Loading level file <demo1.lvt>\n"), std::string::npos) << log;
        }
        EXPECT_NE(log.find("(S) Terminate: Term System.\n"), std::string::npos) << log;
    }
}

// Hosting from the command line runs the front end's hosting branch (the
// host setup: Options, then OK); the hosted level loads and the state
// machine opens the lobby. Its character button opens the pick screen (Right
// highlights the first portrait, Enter takes it), which returns to the lobby;
// the lobby's start button then leaves it to ask for a start position.
TEST_F(FrontEndProgramTest, HostingOpensTheLobbyAndItsPickScreen)
{
    std::vector<std::pair<int, int>> taps = {{30, KEY_TAB}, {35, KEY_TAB}, {40, KEY_TAB}, {45, KEY_TAB},
                                             {50, KEY_ENTER}};
    for (int i = 0; i < 6; ++i)
        taps.push_back({70 + 5 * i, KEY_TAB});
    taps.push_back({110, KEY_ENTER});   // OK: the game is hosted
    // The lobby: the character button, then the pick screen.
    taps.insert(taps.end(), {{250, KEY_TAB}, {260, KEY_ENTER}, {280, KEY_RIGHT}, {290, KEY_ENTER}});
    // Back in the lobby: on to the start button.
    taps.insert(taps.end(), {{320, KEY_TAB}, {325, KEY_TAB}, {340, KEY_ENTER}});
    const std::string port = std::to_string(20000 + getpid() % 20000);
    std::string log;
    ASSERT_EQ(run("-host alice", taps, 450, &log, "MR_NET_PORT=" + port + " "), 0) << log;
    EXPECT_TRUE(mrrun::InOrder(log, {
        "(S) Main: state 0-0 -> 0-3\n",
        "(S) Loading level file <demo1.lvt>\n",
        // The lobby opens over the placeholder player.
        "(S) Main: state 1-2 -> 1-8\n",
        "(S) Main: state 1-8 -> 1-9\n",
        "(S) Main: state 1-9 -> 1-10\n",
        // The new character's player takes the placeholder's place.
        "(S) Main: state 1-10 -> 1-2\n",
        "(S) Main: state 1-2 -> 1-8\n",
        // Started from the lobby: a start position is asked for.
        "(S) Main: state 1-8 -> 1-6\n",
    }));
    // The highlighted portrait's movie plays within the pick screen's movie budget.
    EXPECT_EQ(log.find("Invalid frame size"), std::string::npos) << log;
    // The lobby's player is character 2's network one; the first portrait's is character 1's.
    const size_t placeholder = log.find("(S) item_LoadItemFile: Loading <char2net.itm>");
    EXPECT_NE(placeholder, std::string::npos) << log;
    EXPECT_NE(log.find("(S) item_LoadItemFile: Loading <char1.itm>", placeholder), std::string::npos) << log;
    EXPECT_EQ(log.find("character descripter"), std::string::npos) << log;
    // The first portrait is character 1, kept for the next game.
    const std::string prefs = ReadFile(home + "/preferences.txt");
    const size_t section = prefs.find("\\Multiplayer]");
    ASSERT_NE(section, std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Character\"=\"1\"", section), std::string::npos) << prefs;

    // A run that ends while the pick screen is open closes it (and the movie
    // driver its portraits play through): the program ends cleanly.
    taps.resize(taps.size() - 5);
    log.clear();
    ASSERT_EQ(run("-host alice", taps, 275, &log, "MR_NET_PORT=" + port + " "), 0) << log;
    EXPECT_NE(log.find("(S) Main: state 1-9 -> 1-10\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("(S) Main: state 1-10 ->"), std::string::npos) << log;
}

// The input drivers' dialogs open from the options screen: Options on the
// main menu (the fifth item), or Escape in play and Options (the fourth);
// there Joystick, Mouse and Keyboard are the buttons after the view-size
// slider. A driver that is not installed has its button greyed: Tab passes
// over it.
TEST_F(FrontEndProgramTest, TheOptionsScreenOpensEachInputDriversOwnDialog)
{
    const struct {
        bool inPlay;
        int tabs;              // from the options screen's first control
        const char* driver;    // whose dialog opens
        bool withoutJoystick;  // the joystick driver is taken out of the drivers folder
    } cases[] = {
        {false, 1, "Joystick", false}, {false, 2, "Mouse", false}, {false, 3, "Keyboard", false},
        {true, 1, "Joystick", false},  {true, 2, "Mouse", false},  {true, 3, "Keyboard", false},
        {false, 1, "Mouse", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inPlay ? "in play: " : "main menu: ") + c.driver);
        if (c.withoutJoystick) {
            // The game folder's drivers: all but the joystick's.
            const fs::path drivers = game + "drivers";
            const fs::path source = fs::read_symlink(drivers);
            fs::remove(drivers);
            fs::create_directory(drivers);
            for (const fs::directory_entry& entry : fs::directory_iterator(source))
                if (entry.path().filename() != "mrjstick.so")
                    fs::create_symlink(entry.path(), drivers / entry.path().filename());
        }
        mrrun::KeyScript script(33);
        if (c.inPlay) {
            script.At(20).Tap(KEY_ESC).At(24).Tap(KEY_DOWN).Tap(KEY_DOWN).Tap(KEY_DOWN).Tap(KEY_ENTER).At(40);
        } else {
            script.At(30).Tap(KEY_TAB).At(35).Tap(KEY_TAB).At(40).Tap(KEY_TAB).At(45).Tap(KEY_TAB);
            script.At(50).Tap(KEY_ENTER).At(70);
        }
        for (int i = 0; i < c.tabs; ++i)
            script.Tap(KEY_TAB);
        script.Tap(KEY_ENTER);
        const int end = c.inPlay ? 70 : 100;
        script.At(end).Tap(KEY_ESC).At(end + 10).Tap(KEY_ESC);
        const mrrun::MrResult result =
            RunGame({.args = c.inPlay ? "-level demo1" : "", .frames = end + 40, .script = script.Text()});
        ASSERT_EQ(result.status, 0) << result.log << result.output;
        const std::string shown = "(S) Config_ConfigureDriver: the " + std::string(c.driver) +
                                  " driver's dialog was shown\n";
        EXPECT_EQ(CountOf(result.log, shown), 1u) << result.log;
        EXPECT_EQ(CountOf(result.log, "Config_ConfigureDriver:"), 1u) << result.log;
    }
}

}  // namespace
