// The autoplay file of batch games: each of the eleven lines reaches its
// field of the settings record, malformed lines give their defaults, and a
// file that does not open is reported as such.
#include <gtest/gtest.h>

#include <cstring>

#include "game/MiscAutoplay.h"
#include "tests/game/PresentTest.h"

namespace {

class MiscAutoplayTest : public present_test::PresentTest {
protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        memset(&Misc_autoplay, 0, sizeof Misc_autoplay);
    }
    int load(const std::string& text)
    {
        put("game.aut", text);
        return Misc_LoadAutoplayFile("game.aut");
    }
};

TEST_F(MiscAutoplayTest, EveryLineReachesItsField)
{
    Misc_autoplay.host = 0x100;       // bits beside the host flag are kept
    Misc_autoplay.options = 0x400;    // and beside the six option bits
    ASSERT_EQ(load("HOST: 1\n"
                   "GAME_CLASS: deathmatch\n"
                   "GAME_NAME: Friday night\n"
                   "LEVEL_NAME: levels/secbase.lvt\n"
                   "PLAYER_NAME: Kestrel\r\n"
                   "ALLOW_CHEATS: 1\n"
                   "ALLOW_CHEATS_MSG: 0\n"
                   "ALLOW_CHEATS_ALL: 2\n"
                   "KILL_LIMIT: 25\n"
                   "TIME_LIMIT: 600d\n"
                   "FRIENDLY_FIRE: 1\n"),
              1);
    const MiscAutoplaySettings& s = Misc_autoplay;
    EXPECT_EQ(s.host, 0x101u);
    EXPECT_EQ(s.gameClass, 6u);
    EXPECT_STREQ(s.gameName, "Friday night");
    EXPECT_STREQ(s.missionName, "secbase.RCM");
    EXPECT_STREQ(s.playerName, "Kestrel");
    EXPECT_EQ(s.killLimit, 25u);
    EXPECT_EQ(s.timeLimit, 600u);
    EXPECT_EQ(s.options, 0x400u | MISC_AUTOPLAY_CHEATS | MISC_AUTOPLAY_CHEATS_ALL | MISC_AUTOPLAY_KILL_LIMIT |
                             MISC_AUTOPLAY_TIME_LIMIT | MISC_AUTOPLAY_FRIENDLY_FIRE);
}

TEST_F(MiscAutoplayTest, GameClassesComeFromTheWordsFirstLetter)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"Capture", 1}, {"team", 2}, {"KING", 3}, {"s", 4}, {"Mixed", 5}, {"DEATH", 6}, {"9lives", 0}, {"xyz", 0},
    };
    for (const auto& [word, expected] : cases) {
        ASSERT_EQ(load(std::string("HOST: 0\nGAME_CLASS: ") + word + "\n"), 1);
        EXPECT_EQ(Misc_autoplay.gameClass, expected) << word;
    }
}

TEST_F(MiscAutoplayTest, AShortFileLeavesTheRestAtTheirDefaults)
{
    Misc_autoplay.options = MISC_AUTOPLAY_CHEATS | MISC_AUTOPLAY_KILL_LIMIT | MISC_AUTOPLAY_FRIENDLY_FIRE;
    Misc_autoplay.killLimit = 9;
    ASSERT_EQ(load("HOST: 1\nGAME_CLASS: team\nGAME_NAME: Short\n"), 1);
    const MiscAutoplaySettings& s = Misc_autoplay;
    EXPECT_STREQ(s.gameName, "Short");
    EXPECT_STREQ(s.missionName, ".RCM");
    EXPECT_STREQ(s.playerName, "PLAYER");
    EXPECT_EQ(s.killLimit, 0u);
    EXPECT_EQ(s.timeLimit, 0u);
    EXPECT_EQ(s.options, 0u);
    // A file whose lines match nothing: every default.
    ASSERT_EQ(load("HOSTED 1\nrubbish\n\nLEVEL_NAME:\n"), 1);
    EXPECT_EQ(s.host & 1u, 0u);
    EXPECT_EQ(s.gameClass, 0u);
    EXPECT_STREQ(s.gameName, "MESARIDER GAME");
    EXPECT_STREQ(s.missionName, ".RCM");
}

TEST_F(MiscAutoplayTest, LongNamesAndWordsAreCutToTheirFields)
{
    const std::string longName(200, 'n');
    const std::string longWord(300, 'w');
    ASSERT_EQ(load("HOST: 0\nGAME_CLASS: " + longWord + "\nGAME_NAME: " + longName + "\nLEVEL_NAME: " + longWord +
                   ".lvt\nPLAYER_NAME: " + longName + "\n"),
              1);
    EXPECT_EQ(strlen(Misc_autoplay.gameName), 64u);
    EXPECT_EQ(strlen(Misc_autoplay.playerName), 64u);
    EXPECT_EQ(std::string(Misc_autoplay.missionName), std::string(128, 'w') + ".RCM");
    // A line longer than one read is split, and its rest is read as the next line.
    const std::string split = "HOST: 1" + std::string(600, ' ') + "\nGAME_CLASS: king\n";
    ASSERT_EQ(load(split), 1);
    EXPECT_EQ(Misc_autoplay.host & 1u, 1u);
    EXPECT_EQ(Misc_autoplay.gameClass, 0u);   // line 2 was the rest of line 1
}

TEST_F(MiscAutoplayTest, AFileThatDoesNotOpenIsReportedAndChangesNothing)
{
    Misc_autoplay.killLimit = 7;
    content_test::printed().clear();
    EXPECT_EQ(Misc_LoadAutoplayFile("missing.aut"), 0);
    EXPECT_NE(content_test::printed().find("Misc_LoadAutoplayFile: Unable to open <missing.aut> for reading\n"),
              std::string::npos)
        << content_test::printed();
    EXPECT_EQ(Misc_autoplay.killLimit, 7u);
}

}  // namespace
