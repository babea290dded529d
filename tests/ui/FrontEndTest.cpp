// The front end driven by scripted keys: main menu -> new game -> difficulty
// -> mission -> the game is set up; loading, quitting and the mission list's
// pages; hosting and joining from the command line against a recording host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UiTest.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceMulti.h"
#include "world/NetMsg.h"

using namespace ui_test;

namespace {

enum : uint32_t { ESC = 0x01, ENTER = 0x1C, UP = 0x48, DOWN = 0x50 };

struct FrontEndLog {
    std::vector<std::string> calls;
    uint32_t difficulty = 0;
    int32_t gameType = 0;
    GameInfo info{};
    int quitAnswer = -1;
    const char* loadChoice = nullptr;
    int openNetwork = 0;
    int joinResult = 1;
    int setAddress = 1;
    std::string session;
    std::vector<uint8_t> desc;
};
FrontEndLog& log()
{
    static FrontEndLog l;
    return l;
}

class FrontEnd : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const char* picture : {"nmm.pcx", "md220c.pcx", "mc220.pcx"})
            writePicture(picture, 1);
        startModules("6000 0: \"New game\"\n6003 0: \"Load\"\n6005 0: \"Quit\"\n6010 0: \"Easy\"\n"
                     "6011 0: \"Normal\"\n6012 0: \"Hard\"\n6013 0: \"Back\"\n6080 0: \"More\"\n");
        log() = FrontEndLog{};
        IFace_frontEnd = IFaceFrontEndHost{};
        IFaceFrontEndHost& h = IFace_frontEnd;
        h.resetGame = [] { log().calls.push_back("reset"); };
        h.setDifficulty = [](uint32_t d) { log().difficulty = d; };
        h.freeRecipe = [] { log().calls.push_back("free recipe"); };
        h.activateServer = [](const char* name) { log().calls.push_back(std::string("server ") + name); };
        h.postGameInfo = [](const GameInfo* info) { log().info = *info; };
        h.startGame = [](int32_t type, int cheats) {
            log().gameType = type;
            log().calls.push_back("start " + std::to_string(type) + " cheats " + std::to_string(cheats));
        };
        h.requestRestore = [](const char* file) { log().calls.push_back(std::string("restore ") + file); };
        h.confirmQuit = [] {
            log().calls.push_back("confirm quit");
            return log().quitAnswer;
        };
        h.loadMenu = [] { return log().loadChoice; };
        h.messageBox = [](const char* const* items) {
            log().calls.push_back(std::string("box ") + items[0]);
            return 0;
        };
        h.openNetwork = [] { return log().openNetwork; };
        h.closeNetwork = [] { log().calls.push_back("close network"); };
        h.setConnectAddress = [](const char* address, const char*) {
            log().calls.push_back(std::string("address ") + address);
            return log().setAddress;
        };
        h.joinSession = [](int isHost, const char* session) {
            log().session = session;
            log().calls.push_back("join " + std::to_string(isHost));
            return log().joinResult;
        };
        h.postSessionDesc = [](const uint8_t* desc, int32_t length) { log().desc.assign(desc, desc + length); };
        h.hostSetupDialog = [] { return 1; };
        h.chosenClass = [] { return int32_t(2); };
        // The hosted game's name is the interface's own setting.
        IFace_ResetMultiplayer();
        world().prefs["Multiplayer\\Default Game"] = "Mesa Run";
        h.ownName = [] { return "Rider"; };
    }
    void TearDown() override
    {
        IFace_frontEnd = IFaceFrontEndHost{};
        UiTest::TearDown();
    }
    // Keys typed one per frame from frame 2.
    void script(std::vector<uint32_t> keys)
    {
        world().frame = 0;
        world().script = [keys](int frame) {
            if (frame >= 2 && size_t(frame - 2) < keys.size())
                typeKey(keys[size_t(frame - 2)]);
        };
    }
    void missions(int count)
    {
        for (int i = 0; i < count; ++i)
            put("mission" + std::string(1, char('a' + i)) + ".rcs", "RCP 1.0\n");
    }
};

}  // namespace

TEST_F(FrontEnd, NewGameThroughDifficultyAndMissionSetsTheGameUp)
{
    missions(1);   // one mission: no list is shown
    script({ENTER, DOWN, ENTER});   // new game; difficulty "Normal"
    EXPECT_EQ(IFace_RunFrontEnd(), 1);
    EXPECT_EQ(log().difficulty, uint32_t(IFACE_DIFFICULTY_NORMAL));
    EXPECT_STREQ(IFace_GetChosenMission(), "MISSIONA");
    EXPECT_STREQ(log().info.name, "MISSIONA.rcs");
    EXPECT_EQ(log().info.gameType, 1u);
    const std::vector<std::string> expected = {"reset", "server LOCAL", "free recipe", "start 1 cheats 1"};
    EXPECT_EQ(log().calls, expected);
    EXPECT_EQ(world().inputPauses, 0);
}

TEST_F(FrontEnd, EscInTheDifficultyMenuGoesBackToTheMainMenu)
{
    missions(1);
    IFace_mainMenu.iSelected = 0;
    // New game, Esc back to the main menu, new game again, "Hard".
    script({ENTER, ESC, ENTER, DOWN, DOWN, ENTER});
    EXPECT_EQ(IFace_RunFrontEnd(), 1);
    EXPECT_EQ(log().difficulty, uint32_t(IFACE_DIFFICULTY_HARD));
    EXPECT_EQ(log().gameType, 1);
}

// The interface shut down and started again (as a new program would) opens
// every menu on its first item and reads the game name afresh.
TEST_F(FrontEnd, ARestartedInterfaceForgetsTheMenusPlacesAndTheGameName)
{
    missions(1);
    world().prefs["Multiplayer\\Default Game"] = "duel";
    script({ENTER, DOWN, DOWN, ENTER});   // new game; "Hard"
    EXPECT_EQ(IFace_RunFrontEnd(), 1);
    EXPECT_STREQ(IFace_GetGameName(), "duel");
    EXPECT_EQ(IFace_difficultyMenu.iSelected, 2);
    IFace_SysShutdown();
    ASSERT_EQ(IFace_SysStartup(), 0);
    world().prefs["Multiplayer\\Default Game"] = "posse";
    EXPECT_EQ(IFace_mainMenu.iSelected, 0);
    EXPECT_EQ(IFace_difficultyMenu.iSelected, 0);
    EXPECT_STREQ(IFace_GetChosenMission(), "");
    EXPECT_STREQ(IFace_GetGameName(), "posse");
}

TEST_F(FrontEnd, ConfirmingQuitEndsTheFrontEndWithTheQuitBit)
{
    IFace_frontEnd.confirmQuit = [] {
        log().calls.push_back("confirm quit");
        world().quit = 1;
        return 0;
    };
    IFace_mainMenu.iSelected = 5;
    script({ENTER});
    EXPECT_EQ(IFace_RunFrontEnd(), 0);
    EXPECT_EQ(log().calls.back(), "confirm quit");
    EXPECT_EQ(log().gameType, 0);
}

TEST_F(FrontEnd, LoadingLeavesARestoreRequest)
{
    log().loadChoice = "SAVE000.XSG";
    IFace_mainMenu.iSelected = 3;
    script({ENTER});
    EXPECT_EQ(IFace_RunFrontEnd(), 0);   // -3 leaves the tree without completing it
    EXPECT_EQ(log().calls.back(), "restore SAVE000.XSG");
}

TEST_F(FrontEnd, TheMissionListPagesSixAtATimeAndWraps)
{
    missions(9);
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", nullptr};
    // More than eight: six a page; "More" is the seventh selectable item.
    struct Case {
        std::vector<uint32_t> keys;
        int result;
    } cases[] = {
        {{ENTER}, 0},
        {{DOWN, ENTER}, 1},
        {{UP, ENTER, DOWN, ENTER}, 6},           // next page (the highlight stays on "More"), its first row
        {{UP, ENTER, ENTER, DOWN, ENTER}, 0},    // past the last page: back to the first
        {{ESC}, -1},
    };
    for (const Case& c : cases) {
        IFace_listMenu.iSelected = 0;
        script(c.keys);
        EXPECT_EQ(IFace_ChooseFromList(&IFace_listMenu, names), c.result) << c.keys.size();
    }
    const char* one[] = {"ONLY", nullptr};
    EXPECT_EQ(IFace_ChooseFromList(&IFace_listMenu, one), 0);
    const char* none[] = {nullptr};
    EXPECT_EQ(IFace_ChooseFromList(&IFace_listMenu, none), -1);
}

TEST_F(FrontEnd, HostingFromTheCommandLinePublishesTheSession)
{
    put("canyon.rcm", "RCP 1.0\n");
    EXPECT_EQ(IFace_HostGame("Rider"), 1);
    EXPECT_EQ(log().session, " Mesa Run");
    ASSERT_GE(log().desc.size(), 2u);
    EXPECT_EQ(log().desc[0], 2);
    EXPECT_EQ(log().desc.back(), 0);
    EXPECT_NE(std::string(log().desc.begin() + 1, log().desc.end()).find("Rider"), std::string::npos);
    EXPECT_EQ(log().info.gameType, 5u);
    EXPECT_EQ(log().info.gameClass, 2u);
    EXPECT_EQ(log().gameType, 5);
    EXPECT_NE(std::find(log().calls.begin(), log().calls.end(), "address TCP"), log().calls.end());

    // Without a multiplayer mission the host setup says so and goes back.
    log() = FrontEndLog{};
    res_FileClose(dir.c_str());
    remove((dir + "canyon.rcm").c_str());
    remount();
    EXPECT_EQ(IFace_HostGame("Rider"), 0);
    EXPECT_EQ(log().calls.back(), "box &6090");
}

TEST_F(FrontEnd, JoiningFromTheCommandLineFailsCleanlyAtEveryStep)
{
    const struct {
        int openNetwork, setAddress, join;
        int result;
        const char* last;
    } cases[] = {
        {1, 1, 1, 0, "reset"},               // the driver does not open
        {0, 0, 1, 0, "close network"},       // the address is refused
        {0, 1, 0, 0, "close network"},       // the join fails
        {0, 1, 2, 1, "start -1 cheats 0"},   // joined at once
        {0, 1, 1, 1, "start -1 cheats 0"},
    };
    for (const auto& c : cases) {
        log() = FrontEndLog{};
        log().openNetwork = c.openNetwork;
        log().setAddress = c.setAddress;
        log().joinResult = c.join;
        EXPECT_EQ(IFace_JoinGame("127.0.0.1", "Rider"), c.result);
        EXPECT_EQ(log().calls.back(), c.last);
    }
    log() = FrontEndLog{};
    IFace_JoinGame("127.0.0.1", "Rider");
    EXPECT_NE(std::find(log().calls.begin(), log().calls.end(), "address TCP:127.0.0.1"), log().calls.end());
}
