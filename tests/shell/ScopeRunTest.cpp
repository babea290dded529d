// The rifle's scope in the program itself: headless `mr -level demo1` with a
// key script on the fixed game clock. The scripted player strafes over the
// rifle lying in the hall, gets the scope with the code that hands out the
// weapons, chooses the rifle and chooses it again: the weapon's scope goes
// up and the game frame draws the scope view (the engine logs each scope it
// draws) where the status display puts the rifle's sight; choosing the rifle
// once more takes the scope down. Without the scope the rifle has none, and
// Z is only the big fire key: holding it shows nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"

namespace {

enum : int { KEY_4 = 0x05, KEY_D = 0x20, KEY_Z = 0x2C };

const char kScopeLine[] = "(S) ScopeSize = 106, scopeScaledSquareSize = 106\n";

TEST(ScopeRunTest, TheRiflesScopeIsDrawnWhileItIsUp)
{
    struct Case {
        const char* what;
        bool scopeItem;   // the code hands out the scope
        bool holdZ;       // Z held instead of choosing the rifle again
        int scopes;       // scope views drawn
    };
    for (const Case& c : {Case{"scope up, then down", true, false, 30}, Case{"no scope item", false, false, 0},
                          Case{"Z held", true, true, 0}}) {
        mrrun::KeyScript s(40);
        s.At(30).Hold({KEY_D}, 10);   // over the rifle, 16 units east of the start and 4 north
        if (c.scopeItem)
            s.At(50).Code("mrarsenal");
        s.At(80).Tap(KEY_4);          // the rifle
        if (c.holdZ) {
            s.At(100).Hold({KEY_Z}, 30);
        } else {
            s.At(100).Tap(KEY_4);     // the scope goes up
            s.At(130).Tap(KEY_4);     // and down
        }
        const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 160, .script = s.Text()});
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.output;
        EXPECT_NE(run.log.find("Loading <IRIFLE.itm>"), std::string::npos) << c.what << "\n" << run.log;
        EXPECT_EQ(run.log.find("Loading <iscope.itm>") != std::string::npos, c.scopeItem) << c.what;
        EXPECT_EQ(mrrun::CountOf(run.log, kScopeLine), size_t(c.scopes)) << c.what << "\n" << run.log;
    }
}

}  // namespace
