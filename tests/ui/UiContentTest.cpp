// The interface's generated content: LOCAL.MSG from data/ui/local.txt, the
// menu fonts and the pictures.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/ui/UiTest.h"
#include "tools/UiContent.h"
#include "ui/IFaceOptions.h"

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

// The option dialogs' pictures as the demo archive ships them: every control
// lies on the panel, each slider has a track along its knob's travel and each
// button a face of its own.
class ShippedDialogArt : public UiTest {};

TEST_F(ShippedDialogArt, EveryControlHasItsPlaceOnThePanel)
{
    ASSERT_NE(res_FileOpen(MR_GAME_DIR "/mesarider.bmb"), nullptr);
    const std::vector<uint8_t> mesas = MediaWriter_DrawPicture(640, 480);
    const struct {
        const char* picture;   // as the dialogs name it
        const IFACE_CONTROLS* controls;
    } dialogs[] = {{"NC1.PCX", iface_optionsControls},
                   {"VOLUMES.PCX", iface_volumeControls},
                   {"nc2.PCX", iface_gameOptionControls}};
    for (const auto& dialog : dialogs) {
        IFaceHeldPicture held;
        ASSERT_EQ(iface_HoldPicture(dialog.picture, &held), 0) << dialog.picture;
        ASSERT_EQ(held.locked.width, 640);
        ASSERT_EQ(held.locked.height, 480);
        const uint8_t* px = static_cast<const uint8_t*>(held.locked.bits);
        auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 640 + size_t(x)]; };
        for (const IFACE_CONTROLS* c = dialog.controls; c->ictType; ++c) {
            const std::string name = std::string(dialog.picture) + " control " + std::to_string(c->iControlID);
            // Nothing of the control or of its highlight border shows the
            // mesas behind the panel (a few pixels may match them by chance).
            for (const IFACE_RECT& r : {c->irRect, c->irBorderRect}) {
                if (c->iControlID == 0 || r.dwWidth <= 0 || r.dwHeight <= 0)
                    continue;
                int onMesas = 0;
                for (int32_t y = r.dwTop; y < r.dwTop + r.dwHeight; ++y)
                    for (int32_t x = r.dwLeft; x < r.dwLeft + r.dwWidth; ++x)
                        onMesas += at(x, y) == mesas[size_t(y) * 640 + size_t(x)];
                EXPECT_LT(onMesas, r.dwWidth * r.dwHeight / 50) << name;
            }
            const IFACE_RECT& r = c->irRect;
            const int32_t middle = r.dwTop + r.dwHeight / 2;
            if (c->ictType == IFACE_CT_SLIDER) {
                // The knob's middle row differs from the panel a few rows above it.
                int track = 0;
                for (int32_t x = r.dwLeft + 8; x < r.dwLeft + r.dwWidth - 8; ++x)
                    track += at(x, middle) != at(x, r.dwTop + 2);
                EXPECT_EQ(track, r.dwWidth - 16) << name;
            }
            if (c->ictType == IFACE_CT_BUTTON) {
                // The face differs from the panel beside it.
                EXPECT_NE(at(r.dwLeft + r.dwWidth / 2, middle), at(r.dwLeft - 3, middle)) << name;
                EXPECT_EQ(at(r.dwLeft + 4, middle), at(r.dwLeft + r.dwWidth - 4, middle)) << name;
            }
        }
        iface_ReleasePicture(&held);
    }
}

}  // namespace
