// Message boxes and the in-game menus: answers by key and by pointer, the
// busy box, the click sounds, the game types' lists and their actions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/UiTest.h"
#include "ui/IFaceInGame.h"

using namespace ui_test;

namespace {

// Runs message boxes and in-game menus that block until they are answered, feeding them keys,
// mouse moves and clicks from a script called once per frame. Results are checked by return value
// and by the traces left in world(): screen pixels, page flips and click counts. The game's side
// is a set of hooks in IFace_game that tests replace with small lambdas, so the fixture resets
// them before and after each test. A script has to be installed before a box is opened, and it
// must also bring about the box's end.
enum : uint32_t { ESC = 0x01, TAB = 0x0F, ENTER = 0x1C, UP = 0x48, DOWN = 0x50 };

class MessageBoxTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Hooks are global. Resetting them here and again in TearDown keeps one test's lambdas out
        // of the next.
        IFace_ResetGameHost();
        startModules(
            "6030 0: \"Really quit?\"\n6031 0: \"Yes\"\n6032 0: \"No\"\n"
            "6050 0: \"Resume\"\n6051 0: \"Restart\"\n6052 0: \"Leave\"\n6053 0: \"Options\"\n"
            "6054 0: \"Save\"\n6055 0: \"Load\"\n6056 0: \"Quit\"\n6057 0: \"Leave game\"\n6063 0: \"OK\"\n");
    }
    void TearDown() override
    {
        IFace_ResetGameHost();
        UiTest::TearDown();
    }
    // Keys typed one per frame from frame 1.
    static void script(std::vector<std::pair<uint32_t, bool>> keys)
    {
        world().frame = 0;
        world().script = [keys](int frame) {
            if (frame >= 1 && size_t(frame - 1) < keys.size())
                typeKey(keys[size_t(frame - 1)].first, keys[size_t(frame - 1)].second);
        };
    }
    // Rows of the screen that hold any pixel other than the background's.
    std::vector<int> inkedRows() const
    {
        // Rows are added from top to bottom, once each, so front and back are the upper and lower
        // edge of the drawing. The background member must be set first.
        std::vector<int> rows;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (pixel(x, y) != background) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
    uint8_t background = 0;
};

// The first entry is the prompt and is not counted, so "One" answers 0. A null ends the list, and
// the leading "|" marks a choice with the other click sound.
const char* const threeChoices[] = {"Question", "One", "Two", "|Three", nullptr};

TEST_F(MessageBoxTest, KeysMoveOverTheChoicesWrapAndAnswer)
{
    struct Case {
        std::vector<std::pair<uint32_t, bool>> keys;
        int result;
    } cases[] = {
        {{{ENTER, false}}, 0},
        {{{DOWN, false}, {ENTER, false}}, 1},
        {{{DOWN, false}, {DOWN, false}, {DOWN, false}, {ENTER, false}}, 0},   // wraps at the bottom
        {{{UP, false}, {ENTER, false}}, 2},                                   // and at the top
        {{{TAB, false}, {TAB, false}, {ENTER, false}}, 2},
        {{{TAB, true}, {ENTER, false}}, 2},
        {{{0x1E, false}, {ENTER, false}}, 0},   // other keys are ignored
        {{{ESC, false}}, -1},
    };
    for (const Case& c : cases) {
        script(c.keys);
        EXPECT_EQ(IFace_MessageBox(threeChoices), c.result) << "keys: " << c.keys.size();
        // The popup and the busy flag must be gone after each answer; a flag left set would make
        // the next box refuse to open.
        EXPECT_EQ(IFace_PopupCount(), 0);
        EXPECT_EQ(IFace_state.messageBoxBusy, 0);
    }
    EXPECT_EQ(world().inputPauses, 0);
}

TEST_F(MessageBoxTest, ThePointerChoosesAcrossTheWholeWidthAndNotAboveOrBelow)
{
    // Find the line bands from the drawn text: prompt, then three choices.
    script({{ENTER, false}});
    IFace_MessageBox(threeChoices);
    // The pitch is 7/6 of the choice font's height; the list is centred.
    int32_t promptHeight, promptAscent, choiceHeight, choiceAscent;
    IFace_FontMetrics(IFace_GetFont(IFACE_FONT_MF3X), &promptHeight, &promptAscent);
    IFace_FontMetrics(IFace_GetFont(IFACE_FONT_SF3), &choiceHeight, &choiceAscent);
    const int pitch = choiceHeight * 7 / 6;
    // The last choice takes its bare height, and the lines above it take 7/6 of theirs. With a
    // choice height of 12 and a prompt height of 18, the pitch is 14 and the total 12 + 28 + 21 =
    // 61, so top is 209 and firstChoice is 209 + 14 + 18 - 12 = 229.
    const int total = choiceHeight + pitch * 2 + promptHeight * 7 / 6;
    const int top = (480 - total) / 2;
    const int firstChoice = top + pitch + promptHeight - choiceHeight;

    // The bands of the choices are one pitch high and touch each other. The cases probe the last
    // row of the third band and the row just after it, which belongs to no choice.
    struct Case {
        int x, y;
        int result;   // -1: nothing chosen, Esc ends the box
    } cases[] = {
        {320, firstChoice + 1, 0},
        {5, firstChoice + pitch + 1, 1},             // anywhere across the screen
        {635, firstChoice + 2 * pitch + pitch - 1, 2},
        {320, firstChoice - 1, -1},                  // the prompt's line is not a choice
        {320, firstChoice + 3 * pitch, -1},          // below the list
    };
    for (const Case& c : cases) {
        world().frame = 0;
        // The pointer goes back to a corner so that every case makes a real move at frame 1.
        world().mouseX = 1;
        world().mouseY = 1;
        world().buttons = 0;
        world().script = [c](int frame) {
            if (frame == 1) {
                world().mouseX = c.x;
                world().mouseY = c.y;
            }
            if (frame == 3)
                world().buttons = 1;
            if (frame == 5)
                world().buttons = 0;
            // Where the click chose nothing, this Esc ends the box with -1. Where it did choose,
            // the box has already returned.
            if (frame == 6)
                typeKey(ESC);
        };
        EXPECT_EQ(IFace_MessageBox(threeChoices), c.result) << c.x << "," << c.y;
    }
}

TEST_F(MessageBoxTest, AnEmptyPromptCentresTheChoicesAlone)
{
    const char* const noPrompt[] = {"", "One", "Two", nullptr};
    std::vector<int> rows;
    world().frame = 0;
    // The rows have to be collected from inside the script, while the box is on screen, because
    // the call below returns after it has closed.
    world().script = [&](int frame) {
        if (frame == 1) {
            background = pixel(639, 0);   // the frozen screen as the popup layer shows it
            rows = inkedRows();
        }
        if (frame == 2)
            typeKey(ESC);
    };
    EXPECT_EQ(IFace_MessageBox(noPrompt), -1);
    // Stops the test here, since front and back on an empty list are undefined.
    ASSERT_FALSE(rows.empty());
    int32_t height, ascent;
    IFace_FontMetrics(IFace_GetFont(IFACE_FONT_SF3), &height, &ascent);
    // Two choices and no prompt line: with a height of 12 this gives 12 + 14 = 26, so top is 227
    // and the rows must lie within 227 to 252.
    const int total = height + height * 7 / 6;
    const int top = (480 - total) / 2;
    EXPECT_GE(rows.front(), top);
    EXPECT_LT(rows.back(), top + total);
    // Centred: as much room above as below, within a line's slack.
    EXPECT_NEAR(rows.front(), 480 - 1 - rows.back(), height);
}

TEST_F(MessageBoxTest, TheMarkedChoicePlaysTheSecondClickAndTheFirstSoundsOnOpening)
{
    // Opening and the first Down make the two plain clicks, and the second Down reaches the marked
    // choice. Esc adds no click.
    script({{DOWN, false}, {DOWN, false}, {ESC, false}});
    EXPECT_EQ(IFace_MessageBox(threeChoices), -1);
    EXPECT_EQ(world().clicks[0], 2);   // "One" on opening, then "Two"
    EXPECT_EQ(world().clicks[1], 1);   // "|Three"
}

TEST_F(MessageBoxTest, ASecondBoxWhileOneIsOpenShowsNothingAndIsNotAYes)
{
    // 99 is not an answer a box here can give, so it would show that the inner calls did not run.
    int inner = 99, innerQuit = 99, flipsInside = 0;
    int quits = 0;
    IFace_game.requestQuit = [] { ++world().quit; };
    world().frame = 0;
    world().script = [&](int frame) {
        if (frame == 1) {
            const int before = world().flips;
            // The inner calls run from within the outer box's own frame. The refused box answers
            // 0, which is also the index of the first choice, so IFace_ConfirmQuit must tell this
            // case apart; it answers -1 and requests no quit.
            inner = IFace_MessageBox(threeChoices);
            innerQuit = IFace_ConfirmQuit();
            flipsInside = world().flips - before;
            quits = world().quit;
        }
        if (frame == 2)
            typeKey(ESC);
    };
    EXPECT_EQ(IFace_MessageBox(threeChoices), -1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(innerQuit, -1);
    EXPECT_EQ(flipsInside, 0);
    EXPECT_EQ(quits, 0);
}

TEST_F(MessageBoxTest, OnlyTheFirstChoiceOfTheQuitBoxQuits)
{
    IFace_game.requestQuit = [] { world().prefs["quit"] = "yes"; };
    script({{ESC, false}});
    EXPECT_EQ(IFace_ConfirmQuit(), -1);
    script({{DOWN, false}, {ENTER, false}});
    EXPECT_EQ(IFace_ConfirmQuit(), -1);
    // Uses count because indexing the map would create the entry it is looking for.
    EXPECT_EQ(world().prefs.count("quit"), 0u);
    script({{ENTER, false}});
    EXPECT_EQ(IFace_ConfirmQuit(), 0);
    EXPECT_EQ(world().prefs["quit"], "yes");
}

TEST_F(MessageBoxTest, TheInGameMenuOfEachGameTypeGivesItsActions)
{
    // The hooks are lambdas without captures, so what they read and count is kept in static
    // variables.
    static int32_t type;
    IFace_game.gameType = [] { return type; };
    static int invalidated;
    IFace_game.invalidateScreen = [] { ++invalidated; };
    // Types 1 to 3 show seven entries, with save at 4, load at 5 and quit at 6. Types 4 and 5 show
    // four, with leave at 1 and quit at 3. Esc counts as resume.
    struct Case {
        int32_t type;
        int downs;   // Down presses before Enter; -1: Esc
        int action;
    } cases[] = {
        {1, 0, IFACE_ACTION_RESUME}, {1, 1, IFACE_ACTION_RESTART}, {2, 4, IFACE_ACTION_SAVE},
        {3, 5, IFACE_ACTION_LOAD},   {1, 6, IFACE_ACTION_QUIT},    {1, -1, IFACE_ACTION_RESUME},
        {5, 1, IFACE_ACTION_LEAVE},  {5, 2, IFACE_ACTION_OPTIONS}, {5, 3, IFACE_ACTION_QUIT},
        {4, 1, IFACE_ACTION_LEAVE},  {4, 3, IFACE_ACTION_QUIT},    {4, -1, IFACE_ACTION_RESUME},
        {6, 0, IFACE_ACTION_RESUME},   // no menu for this type
    };
    for (const Case& c : cases) {
        type = c.type;
        std::vector<std::pair<uint32_t, bool>> keys;
        // With downs at -1 the loop adds nothing and the single key is Esc.
        for (int i = 0; i < c.downs; ++i)
            keys.push_back({DOWN, false});
        keys.push_back({c.downs < 0 ? ESC : ENTER, false});
        script(keys);
        invalidated = 0;
        const int flips = world().flips;
        EXPECT_EQ(IFace_InGameMenu(), c.action) << "type " << c.type << " downs " << c.downs;
        // The screen is invalidated exactly once in each case, even for type 6, which opens no
        // menu and flips no page.
        EXPECT_EQ(invalidated, 1);
        if (c.type == 6) {
            EXPECT_EQ(world().flips, flips);
        }
    }
}

TEST_F(MessageBoxTest, ANetworkTextIsDrawnAsItStands)
{
    // Conversions in a received text are characters, not a format.
    script({{ENTER, false}});
    // Used as a format, this text would read arguments that were not passed, and %n would write
    // through one of them.
    EXPECT_EQ(IFace_ShowNetMessage("%s%s%n%s 100%"), 0);
    script({{ENTER, false}});
    EXPECT_EQ(IFace_ShowNetMessage(nullptr), 0);
}

TEST_F(MessageBoxTest, ThePauseNoticePausesAndResumesAroundTheBox)
{
    static std::string order;
    // The string is static and would keep the letters of an earlier run in the same process.
    order.clear();
    IFace_game.pauseGame = [] { order += "p"; };
    IFace_game.resumeGame = [] { order += "r"; };
    IFace_game.invalidateScreen = [] { order += "i"; };
    script({{ENTER, false}});
    IFace_ShowPaused(0);
    EXPECT_EQ(order, "pir");
    const int flips = world().flips;
    // With 1 the three hooks run in the same order but no page is flipped, so no box waits for an
    // answer and no script is needed.
    IFace_ShowPaused(1);
    EXPECT_EQ(order, "pirpir");
    EXPECT_EQ(world().flips, flips);
}

}  // namespace
