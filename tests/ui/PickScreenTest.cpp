// The character pick screen driven by keys and the pointer: the choice it
// hands back, wrapping between the rows, Esc without a choice, and the first
// frame shown without the previous palette.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/Drivers.h"
#include "devices/Movie.h"
#include "platform/OsClock.h"
#include "tests/ui/UiTest.h"
#include "ui/IFacePick.h"

using namespace ui_test;

namespace {

enum : uint32_t { ESC = 0x01, ENTER = 0x1C, UP = 0x48, LEFT = 0x4B, RIGHT = 0x4D, DOWN = 0x50 };

class PickScreen : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        writePicture("pickscrn.pcx", 2);
        startModules("");
        IFace_pickMovieDriver = nullptr;   // no portrait movies here
    }
    void TearDown() override
    {
        IFace_pickMovieDriver = "brtflick.so";
        UiTest::TearDown();
    }
    // One key per frame, then frames until the screen ends (at most 10 more).
    static int pick(const std::vector<uint32_t>& keys, int32_t* highlight = nullptr)
    {
        IFacePickScreen* screen = IFace_OpenPickScreen();
        EXPECT_NE(screen, nullptr);
        int goesOn = 1;
        for (size_t i = 0; i < keys.size() + 10 && goesOn; ++i) {
            if (i < keys.size())
                typeKey(keys[i]);
            goesOn = IFace_ProcessPickScreen(screen);
        }
        if (highlight)
            *highlight = IFace_GetPickHighlight(screen);
        EXPECT_EQ(goesOn, 0);
        return IFace_ClosePickScreen(screen);
    }
};

}  // namespace

TEST_F(PickScreen, KeysMoveAlongAndBetweenTheRowsAndEnterChooses)
{
    const struct {
        std::vector<uint32_t> keys;
        int chosen;
    } cases[] = {
        {{RIGHT, ENTER}, 0},
        {{RIGHT, LEFT, ENTER}, 5},          // left from the first wraps to the last
        {{RIGHT, RIGHT, UP, ENTER}, 4},     // up from entry 1 is the other row
        {{RIGHT, DOWN, DOWN, ENTER}, 0},
        {{RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT, ENTER}, 0},
        {{ENTER, ESC}, -1},                 // Enter without a highlight does nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick(c.keys), c.chosen) << c.keys.size();
    EXPECT_EQ(world().inputPauses, 0);
    EXPECT_EQ(world().registered, 0);
}

TEST_F(PickScreen, AClickChoosesWhatThePointerHighlights)
{
    // The pointer moves over the lower middle portrait, then the button goes down.
    world().mouseX = 5;
    world().mouseY = 5;
    IFacePickScreen* screen = IFace_OpenPickScreen();
    world().mouseX = 300;
    world().mouseY = 300;
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 1);
    EXPECT_EQ(IFace_GetPickHighlight(screen), 4);
    world().buttons = 1;
    world().script = [](int) { world().buttons = 0; };
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 0);
    EXPECT_EQ(IFace_ClosePickScreen(screen), 4);

    // A click before anything is highlighted ends the screen without a choice.
    world().script = nullptr;
    screen = IFace_OpenPickScreen();
    world().buttons = 1;
    world().script = [](int) { world().buttons = 0; };
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 0);
    EXPECT_EQ(IFace_ClosePickScreen(screen), -1);
}

TEST_F(PickScreen, TheFirstFrameFlipsInBlackThenShowsThePicture)
{
    IFacePickScreen* screen = IFace_OpenPickScreen();
    const int flips = world().flips;
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 1);
    // The flip shows the black palette; the picture's comes after it.
    EXPECT_EQ(world().flips, flips + 1);
    EXPECT_EQ(pixel(320, 240), 2);
    Palette shown;
    Display_GetPaletteRange(&shown, 0, 256);
    EXPECT_EQ(shown.entries[2], testPalette().entries[2]);
    typeKey(ESC);
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 0);
    EXPECT_EQ(IFace_ClosePickScreen(screen), -1);
}

namespace {

const char* pick_ProgramPath()
{
    return MR_GAME_DIR "/mr";
}

std::string pick_Read(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

}  // namespace

// The game directory's movie driver plays the highlighted portrait's movie
// into its rectangle; the rest of the picture stays.
TEST_F(PickScreen, TheHighlightedPortraitPlaysItsMovie)
{
    const std::string movie = pick_Read(MR_GAME_DIR "/portrt1.flk");
    if (movie.empty() || pick_Read(MR_GAME_DIR "/drivers/brtflick.so").empty())
        GTEST_SKIP() << "the game directory has no portrait movie or movie driver";
    put("portrt1.flk", movie);
    ASSERT_EQ(Drivers_SysInitialize(&uiServices(), nullptr), 0);
    DriversHost host{};
    host.getProgramPath = pick_ProgramPath;
    Drivers_SetHost(&host);
    ModuleDesc desc{};
    ASSERT_EQ(Movie_SysInitialize(&uiServices(), &desc), 0);
    ASSERT_EQ(Movie_SysStartup(), 0);
    IFace_pickMovieDriver = "brtflick.so";

    IFacePickScreen* screen = IFace_OpenPickScreen();
    typeKey(RIGHT);
    typeKey(RIGHT);
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 1);
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 1);
    EXPECT_EQ(IFace_GetPickHighlight(screen), 1);
    // Portrait 1 lies at (240, 34)-(397, 192).
    auto portraitChanged = [this] {
        for (int y = 34; y <= 192; y += 4)
            for (int x = 240; x <= 397; x += 4)
                if (pixel(x, y) != 2)
                    return true;
        return false;
    };
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        world().now += 40;
        IFace_ProcessPickScreen(screen);
        shown = portraitChanged();
        if (!shown)
            OsClock_Sleep(10);
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(pixel(100, 300), 2);   // another portrait's place keeps the picture
    EXPECT_EQ(pixel(600, 470), 2);
    typeKey(ENTER);
    EXPECT_EQ(IFace_ProcessPickScreen(screen), 0);
    EXPECT_EQ(IFace_ClosePickScreen(screen), 1);
    EXPECT_EQ(Movie_IsDriverOpen(), 0);

    Movie_SysShutdown();
    Movie_SysTerminate();
    Drivers_SetHost(nullptr);
    Drivers_SysTerminate();
}
