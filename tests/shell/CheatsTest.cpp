// Cheat codes: the code table, capture of typed and fed text, the three
// permission groups, and a few actions that the shell carries out itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/Cheats.h"
#include "tests/shell/ShellGameFixture.h"

using shelltest::printed;

namespace {

class Cheats : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        Services_debugFlags = 0;
        Main_status.gameType = GAMETYPE_LOCAL;
        Main_status.gameOptions[2] = 1;
    }
    void TearDown() override
    {
        Cheats_StopCapture();
        Services_debugFlags = 0;
        ShellGame::TearDown();
    }
    // Types a word as key presses and releases, upper case with Shift held.
    static void Type(const std::string& word, bool upper = false)
    {
        if (upper)
            Kbd_KeyEvent(0x2A, 0);
        for (char c : word) {
            const uint32_t key = Kbd_AsciiToScan(c);
            ASSERT_NE(key, 0u) << c;
            Kbd_KeyEvent(key, 0);
            Kbd_KeyEvent(key | KBD_KEY_RELEASE, 0);
        }
        if (upper)
            Kbd_KeyEvent(0x2A | KBD_KEY_RELEASE, 0);
    }
    static std::string Word(int n)
    {
        char word[CHEATS_TEXT_SIZE];
        Cheats_GetCodeWord(n, word, sizeof word);
        return word;
    }
    // Starts the capture, types the code of number n and matches it.
    static void Enter(int n, bool upper = false)
    {
        Cheats_StartCapture();
        Type(Word(n), upper);
        Cheats_ProcessCode();
    }
};

}  // namespace

TEST_F(Cheats, TheTableHoldsSixtyFiveWordsNoneAPrefixOfAnother)
{
    for (int n = 1; n <= CHEATS_CODE_COUNT; ++n) {
        const std::string word = Word(n);
        ASSERT_FALSE(word.empty()) << n;
        EXPECT_LT(word.size(), size_t(CHEATS_TEXT_SIZE));
        EXPECT_EQ(Cheats_FindCode(word.c_str()), n) << word;
        for (char c : word)
            EXPECT_TRUE(islower(static_cast<unsigned char>(c)) || isdigit(static_cast<unsigned char>(c))) << word;
        for (int m = 1; m <= CHEATS_CODE_COUNT; ++m) {
            if (m == n)
                continue;
            EXPECT_NE(Word(m).rfind(word, 0), 0u) << word << " is a prefix of " << Word(m);
        }
    }
    EXPECT_EQ(Word(10), "demo1");
    EXPECT_EQ(Word(0), "");
    EXPECT_EQ(Word(66), "");
    EXPECT_EQ(Cheats_FindCode("nothing"), 0);
}

TEST_F(Cheats, ATypedCodeRunsInEitherCaseAndNoKeyReachesTheGame)
{
    Enter(3);   // group 1: toggles debug flag 0x4
    EXPECT_FALSE(Cheats_IsCapturing());
    EXPECT_EQ(Services_debugFlags & 0x4, 0x4u);
    EXPECT_EQ(std::string(Cheats_GetLastCode()), Word(3));
    Enter(3, true);
    EXPECT_EQ(Services_debugFlags & 0x4, 0u);
    EXPECT_EQ(Kbd_GetTypedKey(Kbd_GetDefaultContext()), 0u);
}

TEST_F(Cheats, ALetterNoCodeContinuesEndsTheCaptureAndIsLost)
{
    Cheats_StartCapture();
    Type("mrq");
    Cheats_ProcessCode();
    EXPECT_FALSE(Cheats_IsCapturing());
    EXPECT_EQ(Kbd_GetTypedKey(Kbd_GetDefaultContext()), 0u);
    // The capture is gone: keys reach the game again.
    Type("x");
    EXPECT_EQ(Kbd_GetTypedKey(Kbd_GetDefaultContext()), Kbd_AsciiToScan('x'));
}

TEST_F(Cheats, EachGroupRunsOnlyUnderItsPermission)
{
    // 3: group 1 (debug 0x4); 9: group 2 (debug 0x40); 50: group 3 (debug 0x20).
    const struct {
        int32_t gameType;
        int32_t option2;
        uint32_t cheatFlags;
        uint32_t expected;   // debug flags after the three codes
    } cases[] = {
        {GAMETYPE_LOCAL, 1, 0, 0x4 | 0x40 | 0x20},
        {GAMETYPE_LOCAL, 0, 0, 0x40 | 0x20},
        {GAMETYPE_NETHOST, 0, 0, 0x20},
        {GAMETYPE_NETCLIENT, 0, CHEATS_FLAG_OPEN, 0x4 | 0x40 | 0x20},
    };
    for (const auto& c : cases) {
        Services_debugFlags = 0;
        Main_status.gameType = c.gameType;
        Main_status.gameOptions[2] = c.option2;
        Main_status.cheatFlags = c.cheatFlags;
        for (int code : {3, 9, 50})
            Enter(code);
        EXPECT_EQ(Services_debugFlags & 0x64, c.expected) << c.gameType << " " << c.option2;
    }
}

TEST_F(Cheats, TheOpeningCodeRespectsTheHostsLock)
{
    Enter(45);
    EXPECT_TRUE(Main_status.cheatFlags & CHEATS_FLAG_OPEN);
    Enter(45);
    EXPECT_FALSE(Main_status.cheatFlags & CHEATS_FLAG_OPEN);
    Enter(61);   // the lock
    EXPECT_TRUE(Main_status.cheatFlags & CHEATS_FLAG_LOCK);
    Enter(45);
    EXPECT_FALSE(Main_status.cheatFlags & CHEATS_FLAG_OPEN);
    // Only the host lifts the lock.
    Enter(61);
    EXPECT_TRUE(Main_status.cheatFlags & CHEATS_FLAG_LOCK);
    Main_status.gameType = GAMETYPE_NETHOST;
    Enter(61);
    EXPECT_FALSE(Main_status.cheatFlags & CHEATS_FLAG_LOCK);
}

TEST_F(Cheats, FedTextOfAnyLengthIsBounded)
{
    std::string longText(5000, 'm');
    Cheats_FeedText(longText.c_str());
    Cheats_ProcessCode();
    EXPECT_FALSE(Cheats_IsCapturing());
    // Fed words run like typed ones.
    Cheats_FeedText(Word(50).c_str());
    Cheats_ProcessCode();
    EXPECT_EQ(Services_debugFlags & 0x20, 0x20u);
    // A fed prefix that goes on past every code ends the capture.
    Cheats_FeedText((Word(50) + "zzzz").c_str());
    Cheats_ProcessCode();
    EXPECT_FALSE(Cheats_IsCapturing());
}

TEST_F(Cheats, ALevelJumpWithoutThatLevelInTheStoryDoesNothing)
{
    Main_status.recipe = 0;
    Enter(10);
    EXPECT_EQ(Main_GetLevel(), nullptr);
    EXPECT_EQ(std::string(Cheats_GetLastCode()), "demo1");
}

TEST_F(Cheats, TheAwardRaisesTheBadgeByTheScoreOfTheTotals)
{
    // score = ((w2 + 4 w12) 5 - w4) 5 + w14; 200 added to w2 by the code.
    Main_status.badge = 1;
    Main_status.totals[2] = 372 - 200;   // (372 * 5) * 5 = 9300
    Enter(62);
    EXPECT_EQ(Main_status.badge, 2);
    EXPECT_EQ(Main_status.totals[2], 372);
    Enter(62);   // 572 * 25 = 14300: rank 3
    EXPECT_EQ(Main_status.badge, 3);
}

TEST_F(Cheats, TheChecksumFileNamesTheLevelsWordsAndTheHosts)
{
    ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
    remove("checksum.err");
    Enter(65);
    FILE* f = fopen("checksum.err", "r");
    ASSERT_NE(f, nullptr);
    char line[128] = "";
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    remove("checksum.err");
    unsigned level = 0, data = 0, final = 0, server = 0;
    ASSERT_EQ(sscanf(line, "Level=%08X / Data=%08X / Final=%08X / Server=%08X", &level, &data, &final, &server), 4)
        << line;
    EXPECT_EQ(final, level ^ data);
}
