// The presentation modules over a test's own resource folder: the Text,
// Kbd, Info, Movie and driver modules on one services table whose clock the
// test drives, a 640 x 480 screen in memory that keeps every picture shown,
// a message pump that runs the test's script pass by pass, and the user's
// preferences in a map.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "game/MiscModes.h"
#include "tests/content/ContentTest.h"

namespace present_test {

struct PresentWorld {
    std::vector<uint8_t> screen = std::vector<uint8_t>(640 * 480, 0);
    int shows = 0;                        // pictures made visible
    int clears = 0;
    int pass = 0;                         // passes of the message pump
    int quit = 0;
    uint32_t now = 1000;                  // the game clock
    uint32_t step = 20;                   // added by each pass of the pump
    std::function<void(int)> script;      // called by the pump with the pass number
    std::function<void()> onShow;         // called with each picture shown
    std::map<std::string, std::string> prefs;   // "section\name"; "" = top level
};
PresentWorld& world();

// Presses and releases a key, with Alt held around it when asked.
void typeKey(uint32_t scan, bool alt = false);

// A Flick movie of frames pictures (640 x 480 unless given): colour 20
// with a box that moves 8 pixels a frame, and text id textId on the frames
// from textFrom up to (not including) textTo. Written with our encoder;
// silent.
std::vector<uint8_t> buildMovie(int frames, int textId, int textFrom, int textTo, int width = 640,
                                int height = 480);

class PresentTest : public content_test::ContentTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the Info module with the texts given (LOCAL.MSG lines).
    void startTexts(const std::string& localMsg);
    uint8_t pixel(int x, int y) const { return world().screen[size_t(y * 640 + x)]; }
    // The services table the modules keep (the test's, with its clock).
    ModuleServices svc{};
    bool textsStarted = false;
};

}  // namespace present_test
