// The host setup and multiplayer options dialogs driven by scripted keys:
// the mission list marks the classes its recipe offers, a start hands the
// mission, class and game name on, number edits clamp, the join password is
// kept only in memory and never reaches a log or the preferences.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/Rcp.h"
#include "tests/ui/UiTest.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceMulti.h"
#include "world/NetMsg.h"

using namespace ui_test;

namespace {

enum : uint32_t { ESC = 0x01, BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, UP = 0x48, DOWN = 0x50 };
// Scan codes of letters and digits the scripts type.
uint32_t scanOf(char c)
{
    static const std::map<char, uint32_t> codes = {
        {'0', 0x0B}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07}, {'7', 0x08},
        {'8', 0x09}, {'9', 0x0A}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {'l', 0x26}, {'r', 0x13}, {'s', 0x1F},
        {'t', 0x14}, {'u', 0x16}, {'x', 0x2D},
    };
    return codes.at(c);
}
std::vector<uint32_t> typed(const std::string& text)
{
    std::vector<uint32_t> keys;
    for (char c : text)
        keys.push_back(scanOf(c));
    return keys;
}
std::vector<uint32_t> operator+(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<uint32_t> repeat(uint32_t key, int n)
{
    return std::vector<uint32_t>(size_t(n), key);
}

// Recipes the test's 'RCPB' handler makes: display name and class bits.
std::map<std::string, std::pair<std::string, uint32_t>>& recipes()
{
    static std::map<std::string, std::pair<std::string, uint32_t>> r;
    return r;
}

int recipeHandler(ResRequest* request)
{
    ModuleServices* phs = &uiServices();
    if (request->op == RES_OP_LOAD) {
        auto it = recipes().find(request->name);
        if (it == recipes().end())
            return 0;
        MHANDLE h = phs->handleAlloc(sizeof(RcpRecord));
        auto* record = static_cast<RcpRecord*>(phs->handleLock(h));
        memset(record, 0, sizeof *record);
        snprintf(record->name, sizeof record->name, "%s", it->second.first.c_str());
        record->modes = it->second.second;
        phs->handleUnlock(h);
        const intptr_t data = reinterpret_cast<intptr_t>(h);
        Res_AddResource(request->type, request->name, data);
        Res_SetFreeOnRelease(data, 1);
        request->data = data;
        return 1;
    }
    if (request->op == RES_OP_FREE && request->data)
        phs->handleFree(reinterpret_cast<MHANDLE>(request->data));
    if (request->op == RES_OP_SIZE)
        request->result = sizeof(RcpRecord);
    return 0;
}

struct Team {
    int32_t team = 0;
    int32_t set = -1;
    int hostOption = 0;
};
Team& team()
{
    static Team t;
    return t;
}

class MultiDialog : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const char* picture : {"smd216.pcx", "mod216.pcx"})
            writePicture(picture, 1);
        startModules("5060 0: \"Duel\"\n5061 0: \"Teams\"\n5062 0: \"Hold\"\n5063 0: \"Tag\"\n"
                     "5064 0: \"Flag\"\n5065 0: \"Free\"\n7200 0: \"Host\"\n7204 0: \"Options\"\n"
                     "7205 0: \"Back\"\n7109 0: \"OK\"\n7110 0: \"Cancel\"\n");
        Res_RegisterType(ResType("RCPB"), recipeHandler);
        recipes() = {{"CANYON.RCM", {"Canyon Run", 0x3F}}, {"MESA.RCM", {"Mesa Top", 0x05}}};
        for (const char* m : {"canyon.rcm", "mesa.rcm", "plain.rcm"})
            put(m, "RCP 1.0\n");
        team() = Team{};
        IFace_multi = IFaceMultiHost{};
        IFace_multi.team = [] { return team().team; };
        IFace_multi.setTeam = [](int32_t t) { team().set = t; };
        IFace_multi.startedWithHostOption = [] { return team().hostOption; };
        IFace_SetJoinPassword(nullptr);
        IFace_SetChosenMission(nullptr);
        IFaceMultiplayer& m = IFace_state.multiplayer;
        m.timeLimitOn = m.killLimitOn = 0;
    }
    void TearDown() override
    {
        Res_UnregisterType(ResType("RCPB"));
        IFace_multi = IFaceMultiHost{};
        IFace_SetJoinPassword(nullptr);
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
};

}  // namespace

TEST_F(MultiDialog, TheMissionChosenOffersOnlyItsClassesAndTheStartHandsEverythingOn)
{
    // Mesa (classes 1 and 3), the class list's Down skips the greyed class 2,
    // the game name typed over the default, then Options and OK.
    script(std::vector<uint32_t>{DOWN, TAB, DOWN, TAB} + repeat(BACKSPACE, 9) + typed("duel") +
           std::vector<uint32_t>{TAB, TAB, ENTER} + repeat(TAB, 7) + std::vector<uint32_t>{ENTER});
    team().team = 2;
    EXPECT_EQ(IFace_HostSetupDialog(), 1);
    EXPECT_STREQ(IFace_GetChosenMission(), "MESA");
    EXPECT_STREQ(IFace_GetMissionDisplayName(), "Mesa Top");
    EXPECT_EQ(IFace_GetChosenClass(), 3);
    EXPECT_STREQ(IFace_GetGameName(), "duel");
    EXPECT_EQ(world().prefs["Multiplayer\\Default Game"], "duel");
    EXPECT_EQ(team().set, 2);
    EXPECT_EQ(IFace_state.szMasterTypeMenu[1][0], '~');
    EXPECT_EQ(IFace_state.szMasterTypeMenu[2][0], ')');

    // A mission without a recipe is listed under its file name and offers no class.
    char name[64];
    EXPECT_STREQ(IFace_MissionDisplayName("PLAIN", name, int32_t(sizeof name)), "PLAIN");
    EXPECT_STREQ(IFace_MissionDisplayName("CANYON", name, int32_t(sizeof name)), "Canyon Run");
}

// The class list is the class names and nothing after them: whatever the
// interface's state holds behind the names (here a word that reads as one
// more name) never becomes a row, and Down past the last offered class
// stays on it.
TEST_F(MultiDialog, TheClassListEndsAfterTheClasses)
{
    static const char notAClass[] = ")Not a class";
    IFace_state.popupPalette = reinterpret_cast<intptr_t>(notAClass);
    script(std::vector<uint32_t>{TAB} + repeat(DOWN, 14) + std::vector<uint32_t>{TAB, TAB, TAB, ENTER} +
           repeat(TAB, 7) + std::vector<uint32_t>{ENTER});
    const int result = IFace_HostSetupDialog();
    IFace_state.popupPalette = 0;
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(IFace_GetChosenMission(), "CANYON");
    EXPECT_EQ(IFace_GetChosenClass(), IFACE_CLASSES);   // the canyon offers every class: Down stops on the last
    EXPECT_EQ(IFace_state.szMasterTypeMenu[IFACE_CLASSES], nullptr);
}

TEST_F(MultiDialog, BackCancelAndEscLeaveWithoutStarting)
{
    const struct {
        std::vector<uint32_t> keys;
        int result;
    } cases[] = {
        {{ESC}, 0},
        {{TAB, TAB, TAB, ENTER}, 0},                      // "Back"
        {{TAB, TAB, TAB, TAB, ENTER, ESC, ESC}, 0},       // Options, Esc there, Esc here
        {std::vector<uint32_t>{TAB, TAB, TAB, TAB, ENTER} + repeat(TAB, 6) + std::vector<uint32_t>{ENTER, ESC}, 0},
    };
    for (const auto& c : cases) {
        script(c.keys);
        EXPECT_EQ(IFace_HostSetupDialog(), c.result) << c.keys.size();
        EXPECT_EQ(IFace_GetChosenMission()[0], 0);
    }
}

TEST_F(MultiDialog, NumberEditsClampAndTheSettingsAreStored)
{
    IFaceMultiplayer& m = IFace_state.multiplayer;
    m.killLimitOn = 1;
    m.kills = 0;
    m.maxPlayers = 8;
    // From the time-limit button: kill button, kills, Start Options 1 and 2, players.
    const struct {
        std::vector<uint32_t> keys;
        int32_t kills, players;
        const char* options;
    } cases[] = {
        {std::vector<uint32_t>{TAB, TAB} + typed("500") + repeat(TAB, 6) + std::vector<uint32_t>{ENTER}, 100, 8,
         "     "},
        {std::vector<uint32_t>{TAB, TAB, TAB, ENTER, TAB, TAB, BACKSPACE} + typed("300") + repeat(TAB, 3) +
             std::vector<uint32_t>{ENTER},
         100, 254, " X     "},
    };
    for (const auto& c : cases) {
        world().prefs.erase("Multiplayer\\Start Options");
        script(c.keys);
        EXPECT_EQ(IFace_MultiplayerOptionsDialog(), 1);
        EXPECT_EQ(m.kills, c.kills);
        EXPECT_EQ(m.killLimit, c.kills);
        EXPECT_EQ(m.maxPlayers, c.players);
        EXPECT_EQ(world().prefs["Multiplayer\\Kills To End Game"], std::to_string(c.kills));
        EXPECT_EQ(world().prefs["Multiplayer\\Maximum Players"], std::to_string(c.players));
        EXPECT_EQ(world().prefs["Multiplayer\\End Game After N Kills"], "Y");
        EXPECT_EQ(world().prefs["Multiplayer\\Start Options"].substr(0, 2), std::string(c.options).substr(0, 2));
    }
}

TEST_F(MultiDialog, TheJoinPasswordIsKeptInMemoryOnly)
{
    // Time and kill limits off: from the time-limit button five Tabs reach the password.
    script(repeat(TAB, 5) + typed("s3cret") + std::vector<uint32_t>{TAB, TAB, ENTER});
    EXPECT_EQ(IFace_MultiplayerOptionsDialog(), 1);
    EXPECT_STREQ(IFace_GetJoinPassword(), "s3cret");
    EXPECT_TRUE(IFace_JoinPasswordSet());
    for (const auto& [key, value] : world().prefs)
        EXPECT_EQ(value.find("s3cret"), std::string::npos) << key;
    EXPECT_EQ(content_test::printed().find("s3cret"), std::string::npos);

    // Started with the host option the password fields are hidden: the same
    // Tabs land on Cancel.
    team().hostOption = 1;
    IFace_SetJoinPassword(nullptr);
    script(repeat(TAB, 5) + std::vector<uint32_t>{ENTER});
    EXPECT_EQ(IFace_MultiplayerOptionsDialog(), 0);
    EXPECT_FALSE(IFace_JoinPasswordSet());
}

TEST_F(MultiDialog, TheHostingBranchRunsTheHostSetupWhenNoSlotReplacesIt)
{
    struct Hosted {
        std::string session;
        GameInfo info{};
        std::vector<uint8_t> desc;
    };
    static Hosted hosted;
    hosted = Hosted{};
    IFace_frontEnd = IFaceFrontEndHost{};
    IFace_frontEnd.openNetwork = [] { return 0; };
    IFace_frontEnd.setConnectAddress = [](const char*, const char*) { return 1; };
    IFace_frontEnd.joinSession = [](int, const char* session) {
        hosted.session = session;
        return 1;
    };
    IFace_frontEnd.postSessionDesc = [](const uint8_t* d, int32_t n) { hosted.desc.assign(d, d + n); };
    IFace_frontEnd.postGameInfo = [](const GameInfo* info) { hosted.info = *info; };
    IFace_lobby = IFaceLobbyHost{};
    IFace_lobby.classFlags = [](int32_t cls) { return uint32_t(cls == 3 ? 2 : 0); };
    // Mesa, its third class, Options; there the password, then OK.
    script(std::vector<uint32_t>{DOWN, TAB, DOWN, TAB, TAB, TAB, ENTER} + repeat(TAB, 5) + typed("s3cret") +
           std::vector<uint32_t>{TAB, TAB, ENTER});
    EXPECT_EQ(IFace_HostGame("Rider"), 1);
    EXPECT_EQ(hosted.session, "*Mesarider");
    EXPECT_EQ(hosted.info.gameClass, 3u);
    EXPECT_STREQ(hosted.info.name, "MESA.RCM");
    EXPECT_EQ(hosted.info.flags, 0u);
    ASSERT_GE(hosted.desc.size(), 2u);
    EXPECT_EQ(hosted.desc[0], 3);
    EXPECT_NE(std::string(hosted.desc.begin(), hosted.desc.end()).find("Mesa Top"), std::string::npos);
    EXPECT_EQ(content_test::printed().find("s3cret"), std::string::npos);
    IFace_frontEnd = IFaceFrontEndHost{};
    IFace_lobby = IFaceLobbyHost{};
}
