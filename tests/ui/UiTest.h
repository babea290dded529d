// The interface modules over a test's own resource folder: the Text, Kbd,
// Info and IFace modules on one services table whose clock the test drives,
// a 640 x 480 screen in memory, a pointer and keys the test scripts frame
// by frame, and counted click sounds.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/Pcx.h"
#include "devices/Text.h"
#include "tests/content/ContentTest.h"
#include "tools/MediaWriter.h"
#include "ui/IFace.h"
#include "ui/IFaceDialog.h"
#include "ui/IFaceHost.h"
#include "ui/IFacePopup.h"
#include "ui/Info.h"

namespace ui_test {

struct UiWorld {
    std::vector<uint8_t> screen = std::vector<uint8_t>(640 * 480, 0);
    int32_t width = 640, height = 480;
    int mouseX = 0, mouseY = 0, buttons = 0;
    int quit = 0;
    int flips = 0;
    int clicks[2] = {0, 0};
    int registered = 0;
    int inputPauses = 0;
    int frame = 0;                        // passes of the message pump
    std::function<void(int)> script;      // called by the pump with the frame number
    std::map<std::string, std::string> prefs;
    uint32_t now = 1000;                  // the game clock
};
UiWorld& world();

// The services table every ui module keeps (refreshed from the fixture's).
ModuleServices& uiServices();

// Presses and releases a key (with Shift held around it when shifted).
void typeKey(uint32_t scan, bool shifted = false);

// A palette with the colours the controls ask for among 1..219, the text
// colours at 220..227 and the highlight colours at 228..235.
Palette testPalette();

class UiTest : public content_test::ContentTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a 640 x 480 picture of one colour with testPalette.
    void writePicture(const std::string& name, uint8_t colour, int32_t w = 640, int32_t h = 480);
    // Starts the Info module (with INFO.BMF and the texts given) and the IFace module.
    void startModules(const std::string& localMsg);
    uint8_t pixel(int x, int y) const { return world().screen[size_t(y * 640 + x)]; }
    bool started = false;
};

}  // namespace ui_test
