// The IFace module's settings, its shared helpers and the menu engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "content/Wax.h"
#include "core/Res.h"
#include "tests/ui/ScreenFixture.h"
#include "tests/ui/UiTest.h"

using namespace ui_test;

namespace {

// Exercises the interface code against a fake environment, reached through world(), that holds
// preferences, screen pixels, mouse and frame count. Tests put preferences and files in place
// before startModules, because start-up reads them, and then check IFace_state, return values or
// pixels. A menu call blocks until the menu closes, so its input comes from world().script, which
// is called with the frame number while the menu runs. The tree tests do without that environment:
// their handlers share a list of scripted results and a list of visited letters.
class IFaceTest : public UiTest {};

// Start-up reads a preference, corrects or defaults it, and stores the result both in IFace_state
// and back in the preferences. That is why several values are checked in both places.
TEST_F(IFaceTest, StartupWritesEveryPreferenceBackWithItsDefault)
{
    world().prefs["\\Saved Game Count"] = "10";
    world().prefs["Multiplayer\\Start Options"] = "XXXXXXX";
    world().prefs["Multiplayer\\End Game After N Kills"] = "yes";
    world().prefs["Multiplayer\\Kills To End Game"] = "25";
    world().prefs["Taunts\\Taunt 2"] = "Mine";
    // Texts 5000 and 5001 are the defaults of taunts 1 and 2. Text 5060 fills the first game type
    // entry and 5124 the lobby prefix.
    startModules("5000 0: \"First taunt\"\n5001 0: \"Second taunt\"\n5060 0: \"Free for all\"\n"
                 "5124 0: \"Lobby:\"\n");
    // A stored count of 10 comes back as 18, and the next test gets 9 from a missing one: both are
    // multiples of nine.
    EXPECT_EQ(world().prefs["\\Saved Game Count"], "18");
    EXPECT_EQ(IFace_state.savedGameCount, 18);
    EXPECT_STREQ(IFace_state.taunts[1], "First taunt");
    // A stored taunt wins over the text table: 5001 offers "Second taunt", but "Mine" stays. Taunt
    // 3 has neither a preference nor a text and is written back empty.
    EXPECT_STREQ(IFace_state.taunts[2], "Mine");
    EXPECT_EQ(world().prefs["Taunts\\Taunt 1"], "First taunt");
    EXPECT_EQ(world().prefs["Taunts\\Taunt 3"], "");
    EXPECT_EQ(world().prefs["SOUND\\Unscaled Music Volume"], "28");
    EXPECT_EQ(IFace_state.volumes.cutscene, 127);
    EXPECT_EQ(world().prefs["Cheats\\Invincibility"], "N");
    // The kill limit of 25 was stored together with its "yes". The time limit has no stored
    // preference at all and reads 0.
    EXPECT_EQ(IFace_state.multiplayer.killLimit, 25);
    EXPECT_EQ(IFace_state.multiplayer.timeLimit, 0);
    EXPECT_EQ(IFace_state.multiplayer.maxPlayers, 8);
    // The stored string marks all seven positions with X, yet option 0 stays 0 while options 1 to
    // 6 become 1.
    EXPECT_EQ(IFace_state.multiplayer.startOptions[0], 0);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(IFace_state.multiplayer.startOptions[i], 1) << i;
    // Start-up puts ")" in front of the game type texts and adds a blank to the lobby text, so the
    // table holds the bare words.
    EXPECT_STREQ(IFace_state.szMasterTypeMenu[0], ")Free for all");
    EXPECT_STREQ(IFace_state.szMasterTypeMenu[1], ")");   // a missing text is empty, never stale
    EXPECT_STREQ(IFace_state.lobbyPrefix, "Lobby: ");
    // Fonts missing from the folder fall back to the system font; info.bmf is there.
    EXPECT_EQ(IFace_GetFont(IFACE_FONT_FL3X), Text_GetSystemFont());
    EXPECT_NE(IFace_GetFont(IFACE_FONT_INFO), Text_GetSystemFont());
    EXPECT_EQ(IFace_GetFontHeight(IFACE_FONT_INFO), 13);
}

TEST_F(IFaceTest, ASmallOrMissingSavedGameCountBecomesNine)
{
    startModules("1 0: \"x\"\n");
    EXPECT_EQ(world().prefs["\\Saved Game Count"], "9");
}

// A save file in memory, shared by the two callbacks below. A test must clear section before
// saving and set position to 0 before each restore.
std::vector<uint8_t> section;
size_t position;
int putBytes(void* buffer, uint32_t count)
{
    auto* b = static_cast<uint8_t*>(buffer);
    section.insert(section.end(), b, b + count);
    return 0;
}
// Answers 1 on a short read, without copying or advancing, and 0 on success.
int get(void* buffer, uint32_t count)
{
    if (position + count > section.size())
        return 1;
    memcpy(buffer, section.data() + position, count);
    position += count;
    return 0;
}

TEST_F(IFaceTest, TheSavedSectionIsItsHeaderAndAnotherVersionFailsTheRestore)
{
    section.clear();
    EXPECT_EQ(IFace_Save(putBytes), 0);
    // The length 12 is given because the expected bytes contain zeros; without it the string would
    // end at the first one, after five characters.
    EXPECT_EQ(std::string(section.begin(), section.end()), std::string("IfcB\1\0\0\0\0\0\0\0", 12));
    position = 0;
    EXPECT_EQ(IFace_Restore(get), 0);
    // Byte 4 is the first one after the four-character tag, so the tag still matches and the
    // change of version alone causes the failure.
    section[4] = 2;
    // Without this rewind the callback would run out of data and the restore would fail for the
    // wrong reason.
    position = 0;
    EXPECT_EQ(IFace_Restore(get), 1);
}

TEST_F(IFaceTest, WrappingBreaksAtBlanksAndKeepsALongWordWhole)
{
    MHANDLE font = Text_GetSystemFont();
    TextContext context;
    Text_InitContext(&context, nullptr, nullptr);
    // The limits are built from measured widths, so the test does not depend on the pixel sizes of
    // the system font.
    const int32_t word = Text_GetStringWidth(&context, "abcd");
    char text[64] = "abcd efgh ijkl";
    // The limit is exactly two words and a blank, so a line that just fits is kept. The blank at
    // index 9 becomes the terminator of the first line, and the second line starts at index 10 of
    // the same buffer.
    EXPECT_EQ(iface_WrapText(text, word * 2 + Text_GetCharWidth(&context, ' '), font), 2);
    EXPECT_STREQ(text, "abcd efgh");
    EXPECT_STREQ(text + 10, "ijkl");
    char single[64] = "abcdefghijklmnop";
    // There is no blank to break at, so the text stays one line although it is four times as long
    // as the word that sets the limit.
    EXPECT_EQ(iface_WrapText(single, word, font), 1);
    EXPECT_STREQ(single, "abcdefghijklmnop");
    // A text longer than the work buffer is measured on its first 199 characters.
    std::string longText(300, 'x');
    longText[100] = ' ';
    std::vector<char> buffer(longText.begin(), longText.end());
    // The vector was filled from begin to end, which leaves out the terminator that the wrapping
    // and strlen need.
    buffer.push_back(0);
    EXPECT_EQ(iface_WrapText(buffer.data(), word * 30, font), 2);
    EXPECT_EQ(strlen(buffer.data()), 100u);
}

TEST_F(IFaceTest, FileListsAreSortedWithoutRegardToCase)
{
    // The files are created out of order and with mixed case, and the last one has its extension
    // in capitals. The list returns names in capitals, without the extension.
    put("beta.rcs", "x");
    put("Alpha.rcs", "x");
    put("gamma.RCS", "x");
    put("other.txt", "x");
    char** names = iface_ListFiles("*.rcs");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "ALPHA");
    EXPECT_STREQ(names[1], "BETA");
    EXPECT_STREQ(names[2], "GAMMA");
    EXPECT_EQ(names[3], nullptr);
    // The caller owns the list. The names must be freed before the array, since the loop reads
    // them from it up to the closing null.
    for (int i = 0; names[i]; ++i)
        uiServices().memFree(names[i]);
    uiServices().memFree(names);
}

TEST(IFaceBlend, BlendingClampsAndMayGoPastTheTarget)
{
    Palette a{}, b{}, out{};
    a.entries[5] = 0x00102030;
    b.entries[5] = 0x00F0E0D0;
    // Halfway between the two colours each channel meets at 0x80: 0x10 + 0xE0 / 2, 0x20 + 0xC0 / 2
    // and 0x30 + 0xA0 / 2.
    iface_BlendPalette(&a, &b, &out, 5, 5, 50);
    EXPECT_EQ(out.entries[5], 0x00808080u);
    // At 150 percent the first channel would be 16 + 336 = 352. The other two also pass 255, and
    // each is clamped by itself instead of spilling into its neighbour.
    iface_BlendPalette(&a, &b, &out, 5, 5, 150);
    EXPECT_EQ(out.entries[5], 0x00FFFFFFu);
    // The level falls from 100 to 80 over the first 100 units and climbs back over the next 100,
    // one step per 5 units: 95 gives 100 - 19 = 81, and 195 gives 80 + 19 = 99.
    EXPECT_EQ(iface_PulseLevel(0), 100);
    EXPECT_EQ(iface_PulseLevel(95), 81);
    EXPECT_EQ(iface_PulseLevel(100), 80);
    EXPECT_EQ(iface_PulseLevel(195), 99);
    EXPECT_EQ(iface_PulseLevel(200), 100);
}

// ---------------------------------------------------------------- menus

IFACE_HOTSPOT menuItems[] = {
    {"&700", 270, 100, 370, 130, 3, 0, 0},
    {"~Label", 270, 150, 370, 180, 3, 0, 0},
    {"Options", 270, 200, 370, 230, 3, 0, 0},
    {"Quit", 270, 250, 370, 280, 3, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0},
};

// Runs one column of four items closed by a null text. Item 1 is a label, so the selectable
// indexes are 0, 2 and 3. The pointer tests rely on the items' y ranges, for example 200 to 230
// for "Options".
class MenuTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        writePicture("menu.pcx", 1);
        startModules("700 0: \"New game\"\n");
        menu = IFACE_MENU{0, nullptr, "menu.pcx", menuItems};
        // With mainMenu at 0, Esc closes the menu; the tests that expect -1 from it depend on
        // this.
        IFace_state.mainMenu = 0;
    }
    // Keys typed one per frame from frame 1.
    int runKeys(std::vector<std::pair<uint32_t, bool>> keys)
    {
        // The script outlives this function, so it holds its own copy of the keys. Frame 1 types
        // keys[0]. Once the keys are used up it does nothing more, so the list has to include a
        // key that closes the menu.
        world().script = [keys](int frame) {
            if (frame >= 1 && size_t(frame - 1) < keys.size())
                typeKey(keys[size_t(frame - 1)].first, keys[size_t(frame - 1)].second);
        };
        return IFace_RunMenu(&menu);
    }
    IFACE_MENU menu{};
};

enum : uint32_t { ESC = 0x01, TAB = 0x0F, ENTER = 0x1C, UP = 0x48, DOWN = 0x50, LEFT = 0x4B };

// The result is the index of the chosen item, or -1. A Tab with its flag set steps backwards, so
// from item 0 it wraps to item 3 just as Up does.
TEST_F(MenuTest, KeysMoveTheHighlightOverSelectableItemsAndChoose)
{
    struct Case {
        std::vector<std::pair<uint32_t, bool>> keys;
        int32_t start;
        int result;
    } cases[] = {
        {{{ENTER, false}}, 0, 0},
        {{{DOWN, false}, {ENTER, false}}, 0, 2},                  // the label is skipped
        {{{DOWN, false}, {DOWN, false}, {ENTER, false}}, 0, 3},
        {{{DOWN, false}, {DOWN, false}, {DOWN, false}, {ENTER, false}}, 0, 0},   // wraps from the bottom
        {{{UP, false}, {ENTER, false}}, 0, 3},                    // wraps from the top
        {{{TAB, false}, {TAB, false}, {ENTER, false}}, 0, 3},
        {{{TAB, true}, {ENTER, false}}, 0, 3},
        {{{ENTER, false}}, 3, 3},                                 // opens on the item last highlighted
        {{{ESC, false}}, 0, -1},
        {{{ENTER, false}}, -1, -1},                               // nothing highlighted
    };
    for (const Case& c : cases) {
        // A run leaves its last highlight in iSelected, so both this and the frame counter are set
        // again, or a case would depend on the one before it.
        menu.iSelected = c.start;
        world().frame = 0;
        EXPECT_EQ(runKeys(c.keys), c.result) << "case starting at " << c.start << " with " << c.keys.size();
    }
    // The loop does not reset these counters, so a pause or registration left behind by one of the
    // ten runs would show here.
    EXPECT_EQ(world().inputPauses, 0);
    EXPECT_EQ(world().registered, 0);
    EXPECT_GT(world().clicks[0], 0);
}

TEST_F(MenuTest, EscIsIgnoredInTheMainMenu)
{
    IFace_state.mainMenu = 1;
    EXPECT_EQ(runKeys({{ESC, false}, {DOWN, false}, {ENTER, false}}), 2);
    // IFace_state is global and would carry the flag into later tests.
    IFace_state.mainMenu = 0;
}

TEST_F(MenuTest, ThePointerChoosesOnlyAfterItMoved)
{
    // The pointer rests on "Quit" when the menu opens: Enter still takes item 0.
    world().mouseX = 320;
    world().mouseY = 265;
    // The two zero keys let frames pass with the pointer at rest on "Quit", so the menu has time
    // to notice it before Enter arrives.
    EXPECT_EQ(runKeys({{0, false}, {0, false}, {ENTER, false}}), 0);

    // Moving onto "Options" highlights it, a press chooses it.
    world().frame = 0;
    menu.iSelected = 0;
    // The pointer moves into "Options" at frame 2, the button goes down at frame 4 and comes up at
    // frame 7.
    world().script = [](int frame) {
        if (frame == 2) {
            world().mouseX = 320;
            world().mouseY = 215;
        }
        if (frame == 4)
            world().buttons = 1;
        if (frame > 6)
            world().buttons = 0;
    };
    EXPECT_EQ(IFace_RunMenu(&menu), 2);
    EXPECT_EQ(menu.iSelected, 2);
    EXPECT_EQ(world().buttons, 0);   // the menu waited for the release

    // The label cannot be hovered.
    world().frame = 0;
    world().script = [](int frame) {
        if (frame == 2) {
            world().mouseX = 320;
            world().mouseY = 165;
        }
        if (frame == 4)
            typeKey(ENTER);
    };
    // The previous run left "Options" highlighted. Moving onto the label takes that highlight
    // away, so Enter answers -1 and not 2.
    EXPECT_EQ(IFace_RunMenu(&menu), -1);
}

TEST_F(MenuTest, AMissingPictureAnswersWithTheFallbackOrMinusOne)
{
    menu.szPicture = "none.pcx";
    EXPECT_EQ(IFace_RunMenu(&menu), -1);
    EXPECT_NE(content_test::printed().find("IFACE: Unable to read Main Menu PCX!\n"), std::string::npos);
    // The fallback's return value becomes the menu's result; without a fallback the result is -1.
    menu.pfnNoPicture = [] { return 7; };
    EXPECT_EQ(IFace_RunMenu(&menu), 7);
    EXPECT_EQ(world().inputPauses, 0);
}

TEST_F(MenuTest, AQuitRequestLeavesTheMenu)
{
    world().script = [](int frame) {
        if (frame == 3)
            world().quit = 1;
    };
    // A quit request ends the loop with the same answer as Esc, and the pause and registration are
    // undone on this way out too.
    EXPECT_EQ(IFace_RunMenu(&menu), -1);
    EXPECT_EQ(world().inputPauses, 0);
    EXPECT_EQ(world().registered, 0);
}

TEST_F(MenuTest, TheNeighbourSearchWantsTheDirectionAndTakesTheNearest)
{
    // Two rows of two: a and b above c and d. The search is called directly here, so the grid sets
    // its own selectable flag, the second last field.
    IFACE_HOTSPOT grid[] = {
        {"a", 0, 0, 100, 20, 3, 1, 0},   {"b", 200, 0, 300, 20, 3, 1, 0}, {"c", 0, 100, 100, 120, 3, 1, 0},
        {"d", 200, 100, 300, 120, 3, 0, 0}, {nullptr, 0, 0, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(iface_FindNeighbourHotSpot(grid, 2, 0, 0, 0), 1);
    EXPECT_EQ(iface_FindNeighbourHotSpot(grid, 4, 0, 0, 0), 2);
    EXPECT_EQ(iface_FindNeighbourHotSpot(grid, 4, 1, 0, 0), 2);   // d is not selectable
    EXPECT_EQ(iface_FindNeighbourHotSpot(grid, 1, 0, 0, 0), -1);
    // Index -1 starts the search from the given point instead of an item. From (1000, 10) both a
    // and b lie to the left, and b is nearer.
    EXPECT_EQ(iface_FindNeighbourHotSpot(grid, 8, -1, 1000, 10), 1);
}

// ---------------------------------------------------------------- trees

std::vector<int> results;
std::vector<char> visited;
// Each handler notes its letter and takes the next scripted result. Calling front on an empty list
// is undefined, so a test must supply a result for every visit.
int handlerA() { visited.push_back('A'); int r = results.front(); results.erase(results.begin()); return r; }
int handlerB() { visited.push_back('B'); int r = results.front(); results.erase(results.begin()); return r; }
int handlerC() { visited.push_back('C'); int r = results.front(); results.erase(results.begin()); return r; }

TEST(MenuTree, ResultsMoveForwardBackAndOut)
{
    // The nodes are built from the last to the first because each holds the address of the next. A
    // result of 0 or more picks that entry of next, and reaching IFACE_TREE_END there gives
    // outcome 1.
    IFACE_MENU_NODE c{handlerC, 1, {IFACE_TREE_END}};
    IFACE_MENU_NODE b{handlerB, 2, {&c, IFACE_TREE_END}};
    IFACE_MENU_NODE a{handlerA, 1, {&b}};
    struct Case {
        std::vector<int> results;
        int outcome;
        std::string path;
    } cases[] = {
        {{0, 0, 0}, 1, "ABC"},
        {{0, 1}, 1, "AB"},
        {{0, -1, 0, 1}, 1, "ABAB"},
        {{-1}, 0, "A"},
        {{0, -3}, 0, "AB"},
        {{0, 0, -1, -2}, 0, "ABCBA"},         // -2 after a back move goes back again
        {{-2, -2, 0}, 1, "ABC"},              // -2 after a forward move goes through next[0]
        {{0, 5}, 0, "AB"},                    // a result the node has no way for leaves the tree
    };
    for (const Case& k : cases) {
        results = k.results;
        // The extra -3 leaves the tree when a case's own results run out. In "ABCBA" the -2 takes
        // B back to A, and A then uses this value.
        results.push_back(-3);
        visited.clear();
        EXPECT_EQ(iface_RunMenuTree(&a), k.outcome) << k.path;
        EXPECT_EQ(std::string(visited.begin(), visited.end()), k.path);
    }
}

TEST(MenuTree, ADeeperTreeThanTheStackEndsWithoutSuccess)
{
    // The vector has its full size before addresses are taken, so the links between nodes stay
    // valid.
    std::vector<IFACE_MENU_NODE> chain(40);
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = IFACE_MENU_NODE{[] { return 0; }, 1, {i + 1 < chain.size() ? &chain[i + 1] : IFACE_TREE_END}};
    // Each handler answers 0, so a walk through all 40 nodes would reach the end mark and give 1.
    // The 0 shows that the depth limit stopped it first.
    EXPECT_EQ(iface_RunMenuTree(&chain[0]), 0);
}

// The pointer: cel 0 of the costume "CURSOR.NWX", drawn in full screen only.
class PointerTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The costume type must be registered before startModules, which is where the pointer is
        // loaded.
        Wax_SysInitialize(&uiServices(), nullptr);
        Wax_SysStartup();
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
        // The flag is static and keeps its value between tests, so it is set again here.
        exclusive = 1;
        IFace_host.isExclusiveDisplay = [] { return exclusive; };
    }
    void TearDown() override
    {
        UiTest::TearDown();
        Wax_SysShutdown();
    }
    // The pointer drawn at (x, y) into a cleared screen; the drawn pixels'
    // bounding box (x0, y0, x1, y1, edges exclusive) and their count.
    int Draw(int x, int y, int box[4])
    {
        // Draw counts non-zero pixels, so anything left from an earlier call would be taken for
        // the pointer.
        std::fill(world().screen.begin(), world().screen.end(), 0);
        Bitmap screen{};
        screen.bits = world().screen.data();
        screen.width = 640;
        screen.height = 480;
        screen.bytesPerPixel = 1;
        iface_DrawCursor(&screen, &x, &y, nullptr);
        int n = 0;
        // The start values lie outside the screen on the wrong side, so the first pixel found
        // replaces all four. If nothing is drawn they stay as they are.
        box[0] = box[1] = 1 << 20;
        box[2] = box[3] = -1;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px)
                if (pixel(px, py)) {
                    ++n;
                    box[0] = std::min(box[0], px);
                    box[1] = std::min(box[1], py);
                    box[2] = std::max(box[2], px + 1);
                    box[3] = std::max(box[3], py + 1);
                }
        return n;
    }
    static int exclusive;
};
int PointerTest::exclusive;

TEST_F(PointerTest, TheCostumesFirstCelIsDrawnWithItsTipAtThePointer)
{
    put("CURSOR.NWX", hudCostume("cursor"));
    startModules("1 0: \"x\"\n");
    ASSERT_EQ(IFace_state.hasPointer, 1);
    int box[4];
    const int whole = Draw(100, 50, box);
    EXPECT_GT(whole, 40);
    EXPECT_EQ(box[0], 100);
    EXPECT_EQ(box[1], 50);
    EXPECT_EQ(box[2], 111);
    EXPECT_EQ(box[3], 66);
    EXPECT_EQ(pixel(100, 50), 1);     // the rim at the tip
    EXPECT_EQ(pixel(101, 52), 255);   // the white inside
    // Not drawn on the left or top edge, nor in a window; cut at the screen's
    // right and bottom edges.
    const struct {
        int x, y, exclusive;
        bool drawn;
    } cases[] = {{0, 50, 1, false}, {100, 0, 1, false}, {100, 50, 0, false}, {635, 470, 1, true}};
    // At (635, 470) only 5 of the pointer's 11 columns and 10 of its 16 rows can be on the screen,
    // so some pixels appear, but fewer than for the whole shape.
    for (const auto& c : cases) {
        exclusive = c.exclusive;
        const int n = Draw(c.x, c.y, box);
        EXPECT_EQ(n > 0, c.drawn) << c.x << "," << c.y << " " << c.exclusive;
        if (n) {
            EXPECT_LT(n, whole);
        }
    }
}

TEST_F(PointerTest, WithoutItsCostumeThePointerIsNotDrawn)
{
    startModules("1 0: \"x\"\n");
    EXPECT_EQ(IFace_state.hasPointer, 0);
    int box[4];
    // The display is full screen here, so the missing costume is the sole reason that nothing
    // appears.
    EXPECT_EQ(Draw(100, 50, box), 0);
}

}  // namespace
