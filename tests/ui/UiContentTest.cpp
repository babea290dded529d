// The interface's generated content: LOCAL.MSG from data/ui/local.txt, the
// menu fonts and the pictures.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/ui/UiTest.h"
#include "tools/UiContent.h"

using namespace ui_test;

namespace {

TEST(UiContent, TheTextSourceBecomesLinesTheReaderTakes)
{
    std::string out, error;
    ASSERT_TRUE(UiContent_BuildTexts("# comment\n\n12 Hello %d\n13\n", &out, &error)) << error;
    EXPECT_EQ(out, "12 0: \"Hello %d\"\n13 0: \"\"\n");
    const struct {
        std::string source;
        const char* reason;
    } bad[] = {
        {"12 a\n12 b\n", "again"},
        {"x text\n", "no text id"},
        {"12 say \"no\"\n", "double quote"},
        {"12 " + std::string(1100, 'a') + "\n", "too long"},
    };
    for (const auto& b : bad) {
        const std::string& source = b.source;
        EXPECT_FALSE(UiContent_BuildTexts(source, &out, &error)) << source.substr(0, 20);
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
}

TEST(UiContent, TheGameTextsHoldEveryIdTheInterfaceReads)
{
    std::string source = content_test::readFile(std::string(MR_SOURCE_DIR) + "/data/ui/local.txt");
    std::string out, error;
    ASSERT_TRUE(UiContent_BuildTexts(source, &out, &error)) << error;
    std::set<int32_t> ids;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int32_t id, value;
        const char* text;
        size_t length;
        ASSERT_TRUE(Info_ParseLine(line.c_str(), &id, &value, &text, &length)) << line;
        ids.insert(id);
    }
    std::vector<int32_t> wanted = {5114, 5115, 5124, 5900, 905, 908, 7008, 671, 672, 6131};
    for (int32_t i = 0; i < 10; ++i)
        wanted.push_back(IFACE_TEXT_TAUNT1 + i);
    for (int32_t i = 0; i < 6; ++i)
        wanted.push_back(IFACE_TEXT_CLASS1 + i);
    for (int32_t id : wanted)
        EXPECT_TRUE(ids.count(id)) << id;
}

TEST(UiContent, MenuFontsUseTheTextColourValuesOnly)
{
    std::vector<uint8_t> font = UiContent_BuildFont();
    MHANDLE handle = nullptr;
    ASSERT_EQ(Text_ParseNfnt(font.data(), font.size(), &handle), 0);
    Font* f = Text_LockFont(handle);
    std::set<uint8_t> values;
    for (int code = f->first; code <= f->last; ++code)
        if (const FontGlyph* g = Text_GetGlyph(f, code)) {
            const uint8_t* p = Text_GetGlyphPixels(f, g);
            for (int32_t i = 0; i < g->width * g->height; ++i)
                values.insert(p[i]);
        }
    Text_UnlockFont(handle);
    Text_FreeFont(handle);
    EXPECT_EQ(values, (std::set<uint8_t>{0, 1, 8}));
}

TEST(UiContent, ThePalettesFollowTheFrontEndLayout)
{
    Palette menu = UiContent_BuildPalette();
    EXPECT_EQ(menu.entries[219], 0xFFFFFFu);
    EXPECT_NE(menu.entries[220], menu.entries[228]);
    Palette popup = UiContent_BuildPopupPalette();
    EXPECT_EQ(popup.entries[49], 0xFFFFFFu);
    EXPECT_EQ(popup.entries[1] & 0xFF, 5u);
}

}  // namespace
