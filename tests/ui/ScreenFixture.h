// The status display over the interface fixture: the Wax and Task modules,
// the status-display costumes made by our art generator, the Screen module
// opened for a level, and a fake player (with its items and weapon) behind
// the display's reading hooks.
#pragma once

#include <map>
#include <string>

#include "content/Wax.h"
#include "core/Res.h"
#include "core/Task.h"
#include "engine/View.h"
#include "tests/ui/UiTest.h"
#include "tools/HudArt.h"
#include "ui/Map.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"

namespace ui_test {

struct FakeItem {
    std::string name, kind;
    ScreenItem item{};
};

struct FakePlayer {
    ScreenPlayer p{};
    std::map<int32_t, FakeItem> items;
    std::map<int32_t, ScreenWeapon> weapons;
    int mapMode = 0;
    uint32_t mapFlags = 0;
    int scope = 0, reloading = 0;
    uint32_t gameFlags = 0;
    int gameType = 1, gameClass = 0;
    uint32_t cheats = 0;
    int32_t border = 0;
    int32_t scopeX = -1, scopeY = -1;
};
FakePlayer& fake();

// Costume bytes of a status-display art kind.
std::vector<uint8_t> hudCostume(const std::string& kind);

class ScreenTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts the costumes, starts Info (with the texts), Screen and opens the level.
    void openScreen(const std::string& localMsg = "");
    // One frame of the display's logic at the fixture's clock, after ms more.
    void frame(uint32_t ms = 0);
    // The status areas drawn into a buffer of the screen's size.
    void draw(std::vector<uint8_t>& buffer);
    Actor actor{};
    View view{};
    ClipRect screen{0, 0, 640, 480};
    ClipRect viewBox{0, 0, 640, 440};
    bool screenOpen = false;
    intptr_t itemCostume = 0;
};

}  // namespace ui_test
