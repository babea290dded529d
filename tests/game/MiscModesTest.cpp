// The presentation modes: preferences flipped and stored, each toggle
// confirmed by its message, and the music mode bound to an active driver.
#include <gtest/gtest.h>

#include "game/MiscModes.h"
#include "tests/game/PresentTest.h"
#include "ui/IFace.h"
#include "ui/IFaceInGame.h"
#include "ui/Info.h"

#include <vector>

namespace {

using present_test::world;

const char* kTexts =
    "10 0: \"Text on\"\n11 0: \"Text off\"\n12 0: \"Voice on\"\n13 0: \"Voice off\"\n"
    "14 0: \"Music on\"\n15 0: \"Music off\"\n16 0: \"Effects on\"\n17 0: \"Effects off\"\n"
    "20 0: \"No music\"\n";

// The newest message line shown.
std::string lastMessage()
{
    std::string last;
    for (int i = 0; i < INFO_LINES; ++i)
        if (const InfoLine* line = Info_GetLine(i); line && line->text[0])
            last = line->text;
    return last;
}

class MiscModesTest : public present_test::PresentTest {
protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        startTexts(kTexts);
    }
};

struct ModeCase {
    const char* name;
    int32_t (*toggle)(void);
    int32_t (*get)(void);
    const char* on;
    const char* off;
};

TEST_F(MiscModesTest, EachToggleFlipsItsOwnPreferenceAndSaysSo)
{
    const ModeCase cases[] = {
        {"TextMode", Misc_ToggleTextMode, Misc_GetTextMode, "Text on", "Text off"},
        {"VoiceMode", Misc_ToggleVoiceMode, Misc_GetVoiceMode, "Voice on", "Voice off"},
        {"SfxMode", Misc_ToggleSfxMode, Misc_GetSfxMode, "Effects on", "Effects off"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        world().prefs.clear();
        world().prefs["\\TextMode"] = "1";   // another mode's state does not matter
        const std::string key = std::string("\\") + c.name;
        if (key == "\\TextMode")
            world().prefs.erase(key);
        EXPECT_EQ(c.get(), 0);   // missing reads as off
        EXPECT_EQ(c.toggle(), 1);
        EXPECT_EQ(world().prefs[key], "1");
        EXPECT_EQ(lastMessage(), c.on);
        EXPECT_EQ(c.get(), 1);
        EXPECT_EQ(c.toggle(), 0);
        EXPECT_EQ(world().prefs[key], "0");
        EXPECT_EQ(lastMessage(), c.off);
        // Any non-zero number is on; toggling it stores 0.
        world().prefs[key] = "7";
        EXPECT_EQ(c.get(), 7);
        EXPECT_EQ(c.toggle(), 0);
        EXPECT_EQ(world().prefs[key], "0");
        Info_ClearMessages();
    }
}

TEST_F(MiscModesTest, TheFirstReadingOfTheMusicModeStoresItsDefaults)
{
    EXPECT_EQ(Misc_GetMusicMode(), 1);
    EXPECT_EQ(world().prefs["MUSIC\\Active"], "Y");
    EXPECT_EQ(world().prefs["\\MusicMode"], "1");
    world().prefs["MUSIC\\Active"] = "no";
    EXPECT_EQ(Misc_GetMusicMode(), -1);
    Misc_SetMusicMode(0);
    EXPECT_EQ(world().prefs["\\MusicMode"], "0");
}

std::vector<int32_t> musicVolumes;

TEST_F(MiscModesTest, TheMusicToggleNeedsAnActiveMusicDriver)
{
    // The interface's stored set: the music at 60 of a master of 127; what
    // reaches the music is recorded.
    const IFaceVolumes stored = IFace_state.volumes;
    IFace_state.volumes = IFaceVolumes{127, 58, 58, 127, 60};
    IFace_game.getMusicMode = Misc_GetMusicMode;
    IFace_game.setMusicVolume = [](int32_t volume) { musicVolumes.push_back(volume); };
    musicVolumes.clear();
    // No driver named active: message 20, nothing stored, the music untouched.
    EXPECT_EQ(Misc_ToggleMusicMode(), 0);
    EXPECT_EQ(lastMessage(), "No music");
    EXPECT_TRUE(world().prefs.empty());
    EXPECT_TRUE(musicVolumes.empty());
    // An active driver (the letter in either case): on and off, the music
    // following at once.
    world().prefs["MUSIC\\Active"] = "y";
    world().prefs["\\MusicMode"] = "0";
    EXPECT_EQ(Misc_ToggleMusicMode(), 1);
    EXPECT_EQ(world().prefs["\\MusicMode"], "1");
    EXPECT_EQ(lastMessage(), "Music on");
    EXPECT_EQ(Misc_ToggleMusicMode(), 0);
    EXPECT_EQ(world().prefs["\\MusicMode"], "0");
    EXPECT_EQ(lastMessage(), "Music off");
    EXPECT_EQ(musicVolumes, (std::vector<int32_t>{60, 0}));
    IFace_ResetGameHost();
    IFace_state.volumes = stored;
}

}  // namespace
