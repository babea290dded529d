// The control gallery on a real X server (Xvfb) in a window of the display
// driver brtgdi.so, drawn through the interface's default host (the display
// module's buffers and flips) with the demo archive's pictures, fonts and
// texts. The screenshot must hold the presented frame, and the frame shows
// the controls in their colours. Skipped when Xvfb or the X library is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "devices/Display.h"
#include "devices/Kbd.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/Platform.h"
#include "ui/IFace.h"
#include "ui/IFaceDialog.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/IFacePopup.h"
#include "ui/IFaceSaveLoad.h"
#include "ui/Info.h"

#include "tests/shell/XServer.h"
#include "tests/ui/screen/ScreenFixture.h"

namespace {

#ifdef MR_HAVE_X11

char galleryEdit[16] = "Typed";
const char* galleryItems[] = {"First", ")Second", "~Hidden", ")~Grey", nullptr};

uintptr_t galleryProc(IFACE_DIALOG dialog, int message, uintptr_t, uintptr_t)
{
    if (message != IFACE_DM_CREATE)
        return 0;
    IFace_SendMessage(dialog, 1, IFACE_CM_SET, reinterpret_cast<uintptr_t>("Check box"), 1);
    IFace_SendMessage(dialog, 2, IFACE_CM_SET, reinterpret_cast<uintptr_t>("Music"), 1);
    IFace_SendMessage(dialog, 3, IFACE_CM_SET, 0 | 10 << 16, 7);
    IFace_SendMessage(dialog, 4, IFACE_CM_SET, reinterpret_cast<uintptr_t>(galleryEdit), sizeof galleryEdit);
    IFace_SendMessage(dialog, 5, IFACE_CM_SET, reinterpret_cast<uintptr_t>(galleryItems),
                      reinterpret_cast<uintptr_t>("Players"));
    IFace_SendMessage(dialog, 6, IFACE_CM_SET, reinterpret_cast<uintptr_t>("&5114"), uintptr_t(-1));
    IFace_SendMessage(dialog, 7, IFACE_CM_SET, 0xFF0000, 0xFFFFFF);   // blue inside, white border
    IFACE_TEXTLINE* lines = nullptr;
    for (const char* text : {"GGreen line", "RRed line that is long enough to wrap", "WWhite"}) {
        auto* line = static_cast<IFACE_TEXTLINE*>(Main_services.memAlloc(sizeof(IFACE_TEXTLINE)));
        line->szText = static_cast<char*>(Main_services.memAlloc(strlen(text) + 1));
        strcpy(line->szText, text);
        line->pNext = lines;
        lines = line;
    }
    IFace_SendMessage(dialog, 8, IFACE_CM_SET, reinterpret_cast<uintptr_t>(lines), 0);
    return 0;
}

IFACE_CONTROLS galleryControls[] = {
    {IFACE_CT_BUTTON, 1, {80, 90, 24, 180}, {76, 86, 32, 188}, nullptr},
    {IFACE_CT_CHOICE, 2, {120, 90, 24, 180}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_SLIDER, 3, {160, 90, 20, 216}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_EDITBOX, 4, {200, 90, 28, 180}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_LIST, 5, {80, 340, 110, 200}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_TEXT, 6, {250, 90, 24, 180}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_FRAME, 7, {300, 90, 60, 120}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_TEXTLIST, 8, {220, 340, 120, 200}, {0, 0, 0, 0}, nullptr},
    {IFACE_CT_BUTTON, IFACE_ID_OK, {390, 260, 28, 120}, {0, 0, 0, 0}, nullptr},
    {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr},
};

void gallery_Pump(void)
{
    Platform_ProcessMessages();
}

class GalleryScreenTest : public UiScreenFixture {};

TEST_F(GalleryScreenTest, TheGalleryIsOnTheScreenInItsColours)
{
    OpenDisplay(true);
    OsWindow window = Platform_GetMainWindow();

    IFace_ResetHost();
    IFace_host.processMessages = gallery_Pump;
    Info_SysInitialize(&Main_services, nullptr);
    IFace_SysInitialize(&Main_services, nullptr);
    ASSERT_EQ(Info_SysStartup(), 0);
    ASSERT_EQ(IFace_SysStartup(), 0);
    IFACE_DIALOG dialog = IFace_CreateDialog(galleryProc, galleryControls, "dialog.pcx", "dialogl.pcx");
    ASSERT_NE(dialog, nullptr);

    std::vector<uint32_t> frame;
    bool found = false;
    auto draw = [dialog] { return IFace_ProcessDialog(dialog) == 1; };
    ASSERT_NO_FATAL_FAILURE(xtest::ShowFrame(server, window, draw, &frame, false, &found));
    EXPECT_TRUE(found) << "the presented frame is not in the screenshot";
    xtest::WritePng("gallery.png", frame, 640, 480);

    auto at = [&](int x, int y) { return frame[size_t(y) * 640 + size_t(x)]; };
    auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    auto green = [](uint32_t c) { return int((c >> 8) & 0xFF); };
    auto blue = [](uint32_t c) { return int(c & 0xFF); };
    // The frame: a white border, blue inside.
    uint32_t border = at(91, 301), inside = at(150, 330);
    EXPECT_GT(red(border), 200);
    EXPECT_GT(green(border), 200);
    EXPECT_GT(blue(border), 200);
    EXPECT_GT(blue(inside), 150);
    EXPECT_LT(red(inside), 100);
    // Without the focus the list's title bar is grey.
    uint32_t title = at(345, 83);
    EXPECT_NEAR(red(title), green(title), 8);
    // The edit box's face: (64, 64, 64) rim, black inside.
    uint32_t rim = at(91, 201), well = at(95, 205);
    EXPECT_NEAR(red(rim), 64, 12);
    EXPECT_LT(red(well) + green(well) + blue(well), 40);
    // The text list shows green letters somewhere in its area.
    int greenPixels = 0;
    for (int y = 224; y < 336; ++y)
        for (int x = 344; x < 536; ++x) {
            uint32_t c = at(x, y);
            greenPixels += green(c) > 150 && green(c) > red(c) + 80 && green(c) > blue(c) + 80;
        }
    EXPECT_GT(greenPixels, 20);
    IFace_CloseDialog(dialog);
}

// The save menu on the screen: the frozen game screen's thumbnail, the slot
// read from its file (upper case), the selected slot in its colour.
std::function<void(int)> saveMenuScript;
int saveMenuFrame;

void saveMenu_Pump(void)
{
    Platform_ProcessMessages();
    if (saveMenuScript)
        saveMenuScript(saveMenuFrame);
    ++saveMenuFrame;
}

TEST_F(GalleryScreenTest, TheSaveMenuIsOnTheScreenWithItsSlotsAndThumbnail)
{
    OpenDisplay(true);
    OsWindow window = Platform_GetMainWindow();
    IFace_ResetHost();
    IFace_host.processMessages = saveMenu_Pump;
    Info_SysInitialize(&Main_services, nullptr);
    IFace_SysInitialize(&Main_services, nullptr);
    ASSERT_EQ(Info_SysStartup(), 0);
    ASSERT_EQ(IFace_SysStartup(), 0);

    // A slot file as the shell writes it, in a folder of the test's own.
    static std::string folder = std::string(::testing::TempDir()) + "savemenu-" + std::to_string(getpid()) + "/";
    OsDir_Make(folder.c_str());
    {
        std::string bytes = "MRSB";
        uint8_t word[4];
        for (uint32_t v : {1u, 2u}) {
            ByteOrder_PutU32(word, v);
            bytes.append(reinterpret_cast<char*>(word), 4);
        }
        std::string text = "High noon";
        text.resize(IFACE_SAVE_DESCRIPTION, '\0');
        bytes += text;
        for (uint32_t v : {276u, 208u}) {
            ByteOrder_PutU32(word, v);
            bytes.append(reinterpret_cast<char*>(word), 4);
        }
        bytes.append(size_t(276 * 208), char(170 + IFACE_THUMB_MASK));
        OsFile* f = OsFile_Open((folder + "SAVE001.XSG").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        OsFile_Write(f, bytes.data(), int32_t(bytes.size()));
        OsFile_Close(f);
    }
    IFace_ResetGameHost();
    IFace_game.makeSaveDir = [](char* buffer, int32_t size) {
        snprintf(buffer, size_t(size), "%s", folder.c_str());
        return 0;
    };

    // The game screen to freeze: bands of a grey ramp.
    Palette ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.entries[i] = i | i << 8 | i << 16;
    Display_ClearPaletteProtection();
    Display_SetPaletteRange(&ramp, 0, 256);
    Bitmap back{};
    ASSERT_EQ(IFace_host.lockScreen(&back), 0);
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            back.bits[size_t(y) * size_t(back.width) + size_t(x)] = uint8_t(16 + (x / 64) * 20);
    IFace_host.unlockScreen(&back);
    ASSERT_EQ(IFace_Popup(IFACE_POPUP_OPEN, 0, 0), 0);   // freezes the back buffer

    std::vector<uint32_t> frame;
    bool found = false;
    saveMenuFrame = 0;
    saveMenuScript = [&](int n) {
        if (n == 1) {
            Kbd_KeyEvent(0x50, 0);   // Down: slot 1
            Kbd_KeyEvent(0xD0, 0);
        }
        if (n < 4 || found || n > 60)
            return;
        xtest::LookForFrame(server, window, &frame, false, &found);
        if (found) {
            Kbd_KeyEvent(0x01, 0);   // Esc: leave without saving
            Kbd_KeyEvent(0x81, 0);
        }
    };
    char description[IFACE_SAVE_DESCRIPTION];
    Bitmap thumbnail{};
    EXPECT_EQ(IFace_SaveMenu(description, &thumbnail), nullptr);
    saveMenuScript = nullptr;
    IFace_Popup(IFACE_POPUP_FORCECLOSE, 0, 0);
    ASSERT_TRUE(found) << "the presented frame is not in the screenshot";
    xtest::WritePng("savemenu.png", frame, 640, 480);

    auto at = [&](int x, int y) { return frame[size_t(y) * 640 + size_t(x)]; };
    auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    auto green = [](uint32_t c) { return int((c >> 8) & 0xFF); };
    auto blue = [](uint32_t c) { return int(c & 0xFF); };
    // The slot panel's wood, the thumbnail's greys (the frozen bands, in steps).
    EXPECT_NEAR(red(at(398, 390)), 104, 12);
    EXPECT_NEAR(green(at(398, 390)), 76, 12);
    std::vector<int> greys;
    for (int x = 60; x < 330; x += 4) {
        const uint32_t c = at(x, 300);
        EXPECT_NEAR(red(c), green(c), 3) << x;
        EXPECT_NEAR(green(c), blue(c), 3) << x;
        if (greys.empty() || greys.back() != red(c))
            greys.push_back(red(c));
    }
    EXPECT_GE(greys.size(), 3u);
    // Slot 1 is selected: "HIGH NOON" in bright yellow inside its black frame;
    // the cancel text below is in the normal tan.
    int selected = 0, cancel = 0;
    for (int y = 83; y < 110; ++y)
        for (int x = 410; x < 600; ++x)
            selected += red(at(x, y)) > 240 && green(at(x, y)) > 240 && blue(at(x, y)) < 150;
    for (int y = 409; y < 432; ++y)
        for (int x = 500; x < 600; ++x)
            cancel += red(at(x, y)) > 215 && green(at(x, y)) > 195 && blue(at(x, y)) > 130 && blue(at(x, y)) < 170;
    EXPECT_GT(selected, 20);
    EXPECT_GT(cancel, 10);
    EXPECT_LT(red(at(399, 100)) + green(at(399, 100)) + blue(at(399, 100)), 40);
    IFace_ResetGameHost();
}

#else

XTEST_NEEDS_THE_X_LIBRARY(GalleryScreenTest)

#endif

}  // namespace

XTEST_NO_LEAK_CHECK_AFTER_X()
