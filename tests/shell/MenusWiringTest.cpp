// The program's own wiring of the menus, in-process over the demo level:
// Escape in play opens the in-game menu over the frozen view, its save entry
// runs the save menu and the shell writes the slot, and the load entry lists
// the slot (upper case, with its thumbnail) and restores it. The screen and
// the typed keys are the test's; everything between them is the program's.
#include <gtest/gtest.h>

#include "game/Player.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content/Texture.h"
#include "core/GameClock.h"
#include "devices/Kbd.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "shell/MainDebug.h"
#include "tests/shell/ShellGameFixture.h"
#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceOptions.h"
#include "ui/IFacePopup.h"
#include "ui/IFaceSaveLoad.h"
#include "ui/Info.h"

namespace {

using shelltest::printed;

enum : uint32_t { ESC = 0x01, TAB = 0x0F, ENTER = 0x1C, SPACE = 0x39, DOWN = 0x50, KEY_A = 0x1E, KEY_B = 0x30 };

struct Screen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0);
    int frame = 0;
    std::function<void(int)> script;
};
Screen screen;

void typeKey(uint32_t scan)
{
    Kbd_KeyEvent(scan, GameClock_GetTime());
    Kbd_KeyEvent(scan | 0x80, GameClock_GetTime());
}

class MenusWiring : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = std::string(info->test_suite_name()) + "_" + info->name() + "_home";
        setenv("MR_HOME", home.c_str(), 1);   // the preferences of this test alone
        ShellGame::SetUp();
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        Main_status.gameFlags |= GAMEFLAG_LEVELLOADED;
        Main_status.gameType = GAMETYPE_LOCAL;
        Main_status.gameState = GAMESTATE_PLAY;
        // The interface's fonts, texts and pictures come from the demo archive.
        ASSERT_NE(res_FileOpen(MR_GAME_DIR "/mesarider.bmb"), nullptr);
        ASSERT_TRUE(Main_StartModule(Text_SysInitialize));
        Res_RegisterType(TEXT_TYPE_NFNT, text_FontHandler);
        for (uint32_t type : {ResType("PCXP"), ResType("PBMP")})
            Res_RegisterType(type, Texture_ResourceHandler);
        ASSERT_TRUE(Main_StartModule(Info_SysInitialize)) << printed();
        ASSERT_TRUE(Main_StartModule(IFace_SysInitialize)) << printed();

        Main_WireWorld();
        Main_WireMenus();
        // A cleared player record stands in (the weapons read its slots).
        alignas(16) static uint8_t player[sizeof(PlayerRecord)];
        Main_status.player = reinterpret_cast<PlayerRecord*>(player);

        // The screen and the keys are the test's.
        screen = Screen{};
        IFace_host.lockScreen = [](Bitmap* b) {
            b->bits = screen.pixels.data();
            b->width = 640;
            b->height = 480;
            b->bytesPerPixel = 1;
            return 0;
        };
        IFace_host.unlockScreen = [](Bitmap*) {};
        IFace_host.pageFlip = [] {};
        IFace_host.blankBuffers = [](int, int) { std::fill(screen.pixels.begin(), screen.pixels.end(), 0); };
        IFace_host.getScreenSize = [](int32_t* w, int32_t* h) {
            *w = 640;
            *h = 480;
        };
        IFace_host.getMouse = [](int* x, int* y, int* buttons) { *x = *y = *buttons = 0; };
        IFace_host.processMessages = [] {
            const int frame = screen.frame++;
            if (screen.script)
                screen.script(frame);
            if (screen.frame > 3000)
                Main_status.loopFlags |= LOOPFLAG_QUIT;   // a runaway menu ends the test
        };
        IFace_host.serviceFrame = [] {};
    }
    void TearDown() override
    {
        Main_status.player = nullptr;
        Main_UnwireMenus();
        Main_UnwireWorld();
        IFace_ResetHost();
        ShellGame::TearDown();
        unsetenv("MR_HOME");
    }
    // The last frame of play: a pattern the popup layer freezes.
    static void drawView()
    {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                screen.pixels[size_t(y * 640 + x)] = uint8_t(16 + (x / 40 + y / 40) % 8 * 20);
    }
    // Escape as a key of play: the shell's key handling asks for the menu.
    static void pressEscapeInPlay()
    {
        Kbd_ResetAll();
        typeKey(ESC);
        main_ProcessKeys();
    }
    std::string home;
};

TEST_F(MenusWiring, EscapeOpensTheMenuOverTheFrozenViewAndASavedSlotLoadsBack)
{
    char name[600];
    ASSERT_TRUE(iface_SaveSlotName(2, name, sizeof name));
    OsFile_Remove(name);   // an earlier run's slot
    drawView();
    pressEscapeInPlay();
    ASSERT_TRUE(Main_status.loopFlags & LOOPFLAG_INGAMEMENU);

    // The menu: down to "Save game" (the fifth choice), Enter; then the save
    // menu: slot 2, "ab", Enter.
    int distinctColours = 0;
    const std::vector<uint32_t> keys = {DOWN, DOWN, DOWN, DOWN, ENTER, 0, 0, DOWN, DOWN, KEY_A, KEY_B, ENTER};
    screen.frame = 0;
    screen.script = [&](int frame) {
        if (frame == 1) {
            // The frozen view shows behind the menu's lines: far from the
            // centre the pattern's squares are still told apart.
            std::vector<bool> seen(256);
            for (int x = 0; x < 640; x += 7)
                seen[screen.pixels[size_t(20 * 640 + x)]] = true;
            for (bool s : seen)
                distinctColours += s;
        }
        if (frame >= 2 && size_t(frame - 2) < keys.size() && keys[size_t(frame - 2)])
            typeKey(keys[size_t(frame - 2)]);
    };
    main_InGameMenu();
    EXPECT_GE(distinctColours, 2);
    EXPECT_FALSE(Main_status.loopFlags & LOOPFLAG_INGAMEMENU);
    EXPECT_EQ(IFace_PopupCount(), 0);

    std::string bytes = shelltest::ReadAll(name);
    ASSERT_NE(bytes, "<none>") << printed();
    ASSERT_GT(bytes.size(), 12u + 15u + 8u + 276u * 208u);
    EXPECT_EQ(bytes.substr(0, 4), "MRSB");
    EXPECT_EQ(bytes.substr(12, 3), std::string("ab", 3));   // the description as typed
    char** list = iface_ListSavedGames(IFACE_SAVE_SLOTS);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[2], "AB");            // listed upper case
    iface_FreeSavedGames(list);

    // Escape again, "Load game" (the sixth choice), slot 2; the thumbnail
    // read from the file is on the screen, and the shell restores the slot.
    drawView();
    pressEscapeInPlay();
    ASSERT_TRUE(Main_status.loopFlags & LOOPFLAG_INGAMEMENU);
    std::vector<uint8_t> thumbnail(size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT);
    iface_ReadThumbnail(name, thumbnail.data());
    bool thumbnailShown = true;
    const std::vector<uint32_t> loadKeys = {DOWN, DOWN, DOWN, DOWN, DOWN, ENTER, 0, 0, DOWN, DOWN, 0, 0, ENTER};
    screen.frame = 0;
    screen.script = [&](int frame) {
        if (frame == 14) {
            for (int y = 0; y < IFACE_THUMB_HEIGHT; y += 13)
                for (int x = 0; x < IFACE_THUMB_WIDTH; x += 11)
                    thumbnailShown = thumbnailShown && screen.pixels[size_t((207 + y) * 640 + 58 + x)] ==
                                                           thumbnail[size_t(y * IFACE_THUMB_WIDTH + x)];
        }
        if (size_t(frame - 2) < loadKeys.size() && frame >= 2 && loadKeys[size_t(frame - 2)])
            typeKey(loadKeys[size_t(frame - 2)]);
    };
    main_InGameMenu();
    EXPECT_TRUE(thumbnailShown);
    EXPECT_EQ(Main_status.gameState, GAMESTATE_RESTORE);
    EXPECT_STREQ(Main_status.restoreFileName, name);
    EXPECT_EQ(Main_RestoreGame(Main_status.restoreFileName), 0) << printed();
}

// The game-option dialog over the program's wiring (the player module's
// preferences included): its buttons start from
// the player module's stored options, and OK stores the changes there, where
// the game reads them and the next start finds them.
TEST_F(MenusWiring, TheGameOptionsReachThePlayerModuleAndAreKept)
{
    Main_status.gameFlags2 |= GAMEFLAG2_GORESWITCH;   // every button offered
    // Each option slot reaches its own option of the player module.
    const struct {
        int32_t option;
        int (*get)(void);
        int (*load)(void);
    } options[] = {
        {IFACE_OPTION_HEADWAVE, Player_GetHeadWave, Player_LoadHeadWave},
        {IFACE_OPTION_AUTOAIM, Player_GetAutoAim, Player_LoadAutoAim},
        {IFACE_OPTION_AUTOPITCH, Player_GetAutoPitch, Player_LoadAutoPitch},
        {IFACE_OPTION_CROSSHAIR, Player_GetCrosshair, Player_LoadCrosshair},
        {IFACE_OPTION_PITCHRETURN, Player_GetMovePitchReturn, Player_LoadMovePitchReturn},
    };
    for (const auto& o : options)
        IFace_game.saveOption(o.option, 0);
    for (int on : {1, 0})
        for (const auto& o : options) {
            IFace_game.saveOption(o.option, on);
            for (const auto& other : options)
                EXPECT_EQ(other.get(), other.option <= o.option ? on : !on) << o.option << " " << other.option;
            EXPECT_EQ(IFace_game.loadOption(o.option), on) << o.option;
            EXPECT_EQ(o.load(), on) << o.option;
        }
    for (const auto& o : options)
        IFace_game.saveOption(o.option, o.option == IFACE_OPTION_HEADWAVE || o.option == IFACE_OPTION_AUTOAIM);
    Player_SaveMapPreference(2);   // overlay, aligned

    // Head wave off, auto-aim off, the map turns, the crosshair on; OK.
    const std::vector<uint32_t> keys = {SPACE, TAB, TAB, SPACE, TAB, TAB, SPACE, TAB, TAB, SPACE,
                                        TAB, TAB, TAB, TAB, TAB, TAB, ENTER};
    screen.frame = 0;
    screen.script = [&](int frame) {
        if (frame >= 2 && size_t(frame - 2) < keys.size())
            typeKey(keys[size_t(frame - 2)]);
    };
    IFace_GameOptionsDialog();
    EXPECT_EQ(Player_GetHeadWave(), 0);
    EXPECT_EQ(Player_GetAutoAim(), 0);
    EXPECT_EQ(Player_GetCrosshair(), 1);
    EXPECT_EQ(Player_GetAutoPitch(), 0);
    EXPECT_EQ(Player_GetMovePitchReturn(), 0);
    EXPECT_EQ(Player_GetMapPreference(), 3);   // overlay, turning
    // Kept in the user's preferences: read back as the next start reads them.
    EXPECT_EQ(Player_LoadHeadWave(), 0);
    EXPECT_EQ(Player_LoadAutoAim(), 0);
    EXPECT_EQ(Player_LoadCrosshair(), 1);
    EXPECT_EQ(Player_LoadMapPreference(), 3);
    char text[64] = "";
    ASSERT_EQ(Platform_GetUserPreference("", "Options", "Crosshair", text, sizeof text), 0);
    EXPECT_STREQ(text, "TRUE");
}

// The lobby of a network game as the state machine runs it: the lobby
// scenario passes the typed keys to the interface's lobby dialog, and its
// Leave button closes it and goes back to the menu.
TEST_F(MenusWiring, TheLobbysLeaveButtonClosesItAndGoesBackToTheMenu)
{
    Main_WireFrontEnd();
    Main_status.gameType = GAMETYPE_NETCLIENT;
    Main_status.gameClass = 0;
    Main_status.lobby = IFace_OpenLobby();
    ASSERT_NE(Main_status.lobby, nullptr);
    Main_status.gameState = GAMESTATE_PLAY;
    Main_status.scenarioState = SCENARIO_LOBBY;
    // A member before the host plays: Tab twice reaches Leave.
    const std::vector<uint32_t> keys = {TAB, TAB, ENTER};
    for (size_t pass = 0; pass < keys.size() + 5 && Main_status.scenarioState == SCENARIO_LOBBY; ++pass) {
        if (pass < keys.size())
            typeKey(keys[pass]);
        main_DispatchState();
    }
    EXPECT_EQ(Main_status.lobby, nullptr);
    EXPECT_EQ(IFace_GetLobby(), nullptr);
    EXPECT_EQ(Main_status.scenarioState, SCENARIO_PLAYING);
    EXPECT_EQ(Main_status.gameState, GAMESTATE_LEAVE);
    Main_UnwireFrontEnd();
}

}  // namespace
