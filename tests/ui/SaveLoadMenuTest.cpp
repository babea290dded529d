// The save and load menus: slots chosen and descriptions typed by key and
// pointer, the thumbnail handed out masked and shown unmasked from a slot
// file, descriptions listed upper case, and files that are not slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "tests/ui/UiTest.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceSaveLoad.h"

using namespace ui_test;

namespace {

enum : uint32_t {
    ESC = 0x01, BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, UP = 0x48, DOWN = 0x50,
    KEY_A = 0x1E, KEY_B = 0x30, KEY_C = 0x2E, KEY_Q = 0x10, KEY_X = 0x2D,
};

std::string saveDir;

// A slot file as the shell writes it: the header, the description, the
// thumbnail's size and pixels, then whatever the shell adds.
std::string slotFile(const std::string& description, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& pixels, const char* magic = "MRSB")
{
    std::string bytes(magic, 4);
    uint8_t word[4];
    for (uint32_t v : {1u, 2u}) {
        ByteOrder_PutU32(word, v);
        bytes.append(reinterpret_cast<char*>(word), 4);
    }
    std::string text = description;
    text.resize(IFACE_SAVE_DESCRIPTION, '\0');
    bytes += text;
    for (uint32_t v : {width, height}) {
        ByteOrder_PutU32(word, v);
        bytes.append(reinterpret_cast<char*>(word), 4);
    }
    bytes.append(pixels.begin(), pixels.end());
    bytes += "rest of the saved game";
    return bytes;
}

class SaveLoadTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        IFace_ResetGameHost();
        saveDir = dir;
        IFace_game.makeSaveDir = [](char* buffer, int32_t size) {
            snprintf(buffer, size_t(size), "%s", saveDir.c_str());
            return 0;
        };
        for (int slot = 0; slot < IFACE_SAVE_SLOTS; ++slot)
            std::remove(slotName(slot).c_str());   // the folder may hold an earlier run's
        writePicture(IFACE_SAVE_PICTURE, 3);
        startModules("5017 0: \"Load\"\n5018 0: \"Save\"\n5075 0: \"Empty\"\n7110 0: \"Cancel\"\n");
    }
    void TearDown() override
    {
        IFace_Popup(IFACE_POPUP_FORCECLOSE, 0, 0);
        IFace_ResetGameHost();
        UiTest::TearDown();
    }
    static void script(std::vector<std::pair<uint32_t, bool>> keys)
    {
        world().frame = 0;
        world().script = [keys](int frame) {
            if (frame >= 1 && size_t(frame - 1) < keys.size())
                typeKey(keys[size_t(frame - 1)].first, keys[size_t(frame - 1)].second);
        };
    }
    std::string slotName(int slot) const
    {
        char name[16];
        snprintf(name, sizeof name, "SAVE%03d.XSG", slot);
        return dir + name;
    }
    // Runs the save menu over an open popup layer; the name or "" and the outputs.
    std::string save(char* description, Bitmap* thumbnail)
    {
        IFace_Popup(IFACE_POPUP_OPEN, 0, 0);
        const char* name = IFace_SaveMenu(description, thumbnail);
        const std::string result = name ? name : "";
        if (!name)
            IFace_Popup(IFACE_POPUP_CLOSE, 0, 0);
        EXPECT_EQ(IFace_PopupCount(), 0);
        return result;
    }
};

TEST_F(SaveLoadTest, KeysChooseASlotAndTypeItsDescription)
{
    struct Case {
        std::vector<std::pair<uint32_t, bool>> keys;
        int slot;   // -1: left without saving
        const char* description;
    } cases[] = {
        {{{ENTER, false}, {KEY_A, false}, {KEY_B, false}, {KEY_C, false}, {ENTER, false}}, 0, "abc"},
        {{{DOWN, false}, {DOWN, false}, {KEY_X, false}, {ENTER, false}}, 2, "x"},   // typing starts editing
        {{{TAB, false}, {KEY_A, true}, {KEY_B, false}, {BACKSPACE, false}, {KEY_C, false}, {ENTER, false}}, 1, "Ac"},
        {{{ENTER, false}, {ENTER, false}}, -1, ""},            // an empty description saves nothing
        {{{UP, false}, {ENTER, false}}, -1, ""},               // up from slot 0 is the cancel box
        {{{UP, false}, {DOWN, false}, {KEY_Q, false}, {ENTER, false}}, 0, "q"},   // and down comes back
        {{{TAB, true}, {TAB, false}, {KEY_Q, false}, {ENTER, false}}, 0, "q"},
        {{{KEY_A, false}, {ESC, false}}, -1, ""},
    };
    for (const Case& c : cases) {
        script(c.keys);
        char description[IFACE_SAVE_DESCRIPTION];
        memset(description, 'Z', sizeof description);
        Bitmap thumbnail{};
        const std::string name = save(description, &thumbnail);
        if (c.slot < 0) {
            EXPECT_EQ(name, "") << c.keys.size();
            EXPECT_EQ(thumbnail.bits, nullptr);
            continue;
        }
        EXPECT_EQ(name, slotName(c.slot));
        EXPECT_STREQ(description, c.description);
        ASSERT_NE(thumbnail.bits, nullptr);
        EXPECT_EQ(thumbnail.width, IFACE_THUMB_WIDTH);
        EXPECT_EQ(thumbnail.height, IFACE_THUMB_HEIGHT);
        Graph_FreeBitmap(&thumbnail);
    }
    EXPECT_EQ(world().inputPauses, 0);
    EXPECT_EQ(world().registered, 0);
}

TEST_F(SaveLoadTest, ADescriptionStopsGrowingAtFourteenCharacters)
{
    std::vector<std::pair<uint32_t, bool>> keys{{ENTER, false}};
    for (int i = 0; i < 20; ++i)
        keys.push_back({KEY_A, false});
    keys.push_back({ENTER, false});
    script(keys);
    char description[IFACE_SAVE_DESCRIPTION];
    Bitmap thumbnail{};
    EXPECT_EQ(save(description, &thumbnail), slotName(0));
    EXPECT_STREQ(description, "aaaaaaaaaaaaaa");
    Graph_FreeBitmap(&thumbnail);
}

TEST_F(SaveLoadTest, ThePointerPicksASlotAndTheRightButtonLeaves)
{
    // A press in slot 4's band starts editing it; typed keys go there.
    world().frame = 0;
    world().script = [](int frame) {
        if (frame == 1) {
            world().mouseX = 500;
            world().mouseY = 40 + 40 * 4 + 10;
        }
        if (frame == 2)
            world().buttons = 1;
        if (frame == 3)
            world().buttons = 0;
        if (frame == 4)
            typeKey(KEY_B);
        if (frame == 5)
            typeKey(ENTER);
    };
    char description[IFACE_SAVE_DESCRIPTION];
    Bitmap thumbnail{};
    EXPECT_EQ(save(description, &thumbnail), slotName(4));
    EXPECT_STREQ(description, "b");
    Graph_FreeBitmap(&thumbnail);

    // A press on the cancel box leaves without saving, so does the right button.
    for (int button : {1, 4}) {
        world().frame = 0;
        world().buttons = 0;
        world().script = [button](int frame) {
            if (frame == 1) {
                world().mouseX = 500;
                world().mouseY = 420;
            }
            if (frame == 2) {
                if (button == 4)
                    world().mouseY = 100;
                world().buttons = button;
            }
            if (frame == 6)
                world().buttons = 0;
        };
        Bitmap none{};
        EXPECT_EQ(save(description, &none), "") << button;
        EXPECT_EQ(none.bits, nullptr);
    }
}

TEST_F(SaveLoadTest, ASavedSlotIsListedUpperCaseAndLoadsWithItsThumbnail)
{
    // Save into slot 3 and write the file as the shell does.
    script({{DOWN, false}, {DOWN, false}, {DOWN, false}, {KEY_A, true}, {KEY_B, false}, {KEY_C, false},
            {ENTER, false}});
    char description[IFACE_SAVE_DESCRIPTION];
    Bitmap thumbnail{};
    const std::string name = save(description, &thumbnail);
    ASSERT_EQ(name, slotName(3));
    ASSERT_NE(thumbnail.bits, nullptr);
    // The thumbnail's colours are the picture's 158..206, handed out masked.
    for (int i = 0; i < IFACE_THUMB_WIDTH * IFACE_THUMB_HEIGHT; i += 997) {
        const uint8_t shown = uint8_t(thumbnail.bits[i] - IFACE_THUMB_MASK);
        EXPECT_GE(shown, IFACE_THUMB_FIRST);
        EXPECT_LE(shown, IFACE_THUMB_LAST);
    }
    Graph_FreeBitmap(&thumbnail);
    // A pattern of our own in the file shows which pixels the load menu draws.
    std::vector<uint8_t> pixels(size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT);
    for (int y = 0; y < IFACE_THUMB_HEIGHT; ++y)
        for (int x = 0; x < IFACE_THUMB_WIDTH; ++x)
            pixels[size_t(y * IFACE_THUMB_WIDTH + x)] = uint8_t(158 + (x + 3 * y) % 49 + IFACE_THUMB_MASK);
    put("SAVE003.XSG", slotFile(description, IFACE_THUMB_WIDTH, IFACE_THUMB_HEIGHT, pixels));

    char** list = iface_ListSavedGames(IFACE_SAVE_SLOTS);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[3], "ABC");
    EXPECT_STREQ(list[0], "");
    EXPECT_EQ(list[IFACE_SAVE_SLOTS], nullptr);
    iface_FreeSavedGames(list);

    // The load menu: down to slot 3, look at the screen, then Enter.
    bool thumbnailShown = true;
    uint8_t emptySlotInk = 0;
    world().frame = 0;
    world().script = [&](int frame) {
        if (frame >= 1 && frame <= 3)
            typeKey(DOWN);
        if (frame == 5) {
            for (int y = 0; y < IFACE_THUMB_HEIGHT; y += 7)
                for (int x = 0; x < IFACE_THUMB_WIDTH; x += 5)
                    if (pixel(58 + x, 207 + y) != uint8_t(158 + (x + 3 * y) % 49))
                        thumbnailShown = false;
            // Slot 0 is empty: its line shows the "Empty" text in the normal colour.
            for (int y = 43; y < 43 + 30; ++y)
                for (int x = 410; x < 600; ++x)
                    if (pixel(x, y) == 156)
                        emptySlotInk = 156;
        }
        if (frame == 6)
            typeKey(ENTER);
    };
    IFace_Popup(IFACE_POPUP_OPEN, 0, 0);
    const char* loaded = IFace_LoadMenu();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(loaded), slotName(3));
    EXPECT_EQ(IFace_PopupCount(), 0);   // closed for good, keeping the screen
    EXPECT_TRUE(thumbnailShown);
    EXPECT_EQ(emptySlotInk, 156);
}

TEST_F(SaveLoadTest, SlotFilesThatAreNotSavedGamesOrHaveAnotherThumbnailSize)
{
    const std::vector<uint8_t> bright(size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT, 200);
    put("SAVE000.XSG", slotFile("small", 100, 100, std::vector<uint8_t>(10000, 200)));
    put("SAVE001.XSG", slotFile("other", IFACE_THUMB_WIDTH, IFACE_THUMB_HEIGHT, bright, "XXXX"));
    std::string cut = slotFile("cut", IFACE_THUMB_WIDTH, IFACE_THUMB_HEIGHT, bright);
    cut.resize(12 + 15 + 8 + 1000);
    put("SAVE002.XSG", cut);
    put("SAVE004.XSG", slotFile("lower\x01hidden", IFACE_THUMB_WIDTH, IFACE_THUMB_HEIGHT, bright));

    char** list = iface_ListSavedGames(IFACE_SAVE_SLOTS);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "SMALL");
    EXPECT_STREQ(list[1], "");          // not a saved game: empty
    EXPECT_STREQ(list[2], "CUT");
    EXPECT_STREQ(list[4], "LOWER");     // cut at the first control character
    iface_FreeSavedGames(list);

    std::vector<uint8_t> pixels(size_t(IFACE_THUMB_WIDTH) * IFACE_THUMB_HEIGHT, 7);
    for (int slot : {0, 1, 2, 5}) {
        std::fill(pixels.begin(), pixels.end(), 7);
        iface_ReadThumbnail(slotName(slot).c_str(), pixels.data());
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), IFACE_THUMB_WIDTH * IFACE_THUMB_HEIGHT) << slot;
    }
    iface_ReadThumbnail(slotName(4).c_str(), pixels.data());
    EXPECT_EQ(pixels[0], uint8_t(200 - IFACE_THUMB_MASK));

    // A slot with another thumbnail size still loads; an empty slot does not.
    script({{ENTER, false}});
    const char* name = IFace_LoadMenu();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), slotName(0));
    script({{DOWN, false}, {ENTER, false}});
    EXPECT_EQ(IFace_LoadMenu(), nullptr);
    script({{UP, false}, {ENTER, false}});
    EXPECT_EQ(IFace_LoadMenu(), nullptr);
}

TEST_F(SaveLoadTest, ANameThatDoesNotFitIsNoSave)
{
    saveDir = std::string(700, 'd') + "/";
    script({{KEY_A, false}, {ENTER, false}});
    char description[IFACE_SAVE_DESCRIPTION];
    Bitmap thumbnail{};
    EXPECT_EQ(save(description, &thumbnail), "");
    EXPECT_EQ(thumbnail.bits, nullptr);
    char name[32];
    EXPECT_FALSE(iface_SaveSlotName(0, name, sizeof name));
    EXPECT_STREQ(name, "");
}

TEST_F(SaveLoadTest, WithoutAFrozenScreenTheThumbnailIsBlank)
{
    script({{KEY_A, false}, {ENTER, false}});
    char description[IFACE_SAVE_DESCRIPTION];
    Bitmap thumbnail{};
    const char* name = IFace_SaveMenu(description, &thumbnail);   // no popup layer open
    ASSERT_NE(name, nullptr);
    ASSERT_NE(thumbnail.bits, nullptr);
    const uint8_t first = thumbnail.bits[0];
    for (int i = 0; i < IFACE_THUMB_WIDTH * IFACE_THUMB_HEIGHT; ++i)
        ASSERT_EQ(thumbnail.bits[i], first);
    Graph_FreeBitmap(&thumbnail);
}

}  // namespace
