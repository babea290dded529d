// Generators in a test level: an item that comes back after its delay, the
// terminate count, the switch messages, the key conversions and the "GenB"
// section.
#include "tests/game/GameFixture.h"

#include <strings.h>

using namespace gametest;
using worldtest::gameTime;

namespace {

class GenTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        PutItem("medikit", "Inv_InstantGroundObject", "thing.nwx", {"INT HEALTH_B 30"});
        PutItem("genmed", "Gen_New", "NULL", {"STR GENERATE medikit", "FLOAT FREQ -5", "INT MAX_GENERATEES 1"});
    }

    // The generator task's pass after ms more of game time.
    static uint32_t Pass(uint32_t ms)
    {
        gameTime += ms;
        return gen_Tick();
    }

    static std::vector<Actor*> Made(const char* item)
    {
        std::vector<Actor*> out;
        for (const Created& c : created)
            if (strcasecmp(c.item.c_str(), item) == 0 && c.actor)
                out.push_back(c.actor);
        return out;
    }
};

TEST_F(GenTest, AnItemComesBackOneFrequencyAfterItWasTaken)
{
    Actor* marker = Make("genmed", 0, 5, 5);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->flags & ACTOR_IS_DUMMY);
    ASSERT_EQ(Gen_Count(), 1u);
    Generator* g = Gen_GetFirst();
    EXPECT_EQ(g->frequency, 5000u);
    Gen_RestartTimers();
    Pass(1);
    ASSERT_EQ(Made("medikit").size(), 1u);
    EXPECT_TRUE(played.empty()) << "the first item makes no sound";
    // While it lies there, nothing more comes.
    Pass(6000);
    Pass(6000);
    ASSERT_EQ(Made("medikit").size(), 1u);
    // Taken: it comes back one frequency later, not sooner.
    actor_Destroy(Made("medikit")[0]);
    EXPECT_EQ(g->live, 0);
    Pass(4900);
    EXPECT_EQ(Made("medikit").size(), 1u);
    Pass(200);
    EXPECT_EQ(Made("medikit").size(), 2u);
    EXPECT_EQ(played.size(), 1u) << "the get sound for a returning item";
}

TEST_F(GenTest, TerminateCountAndSwitchMessages)
{
    PutItem("gen3", "Gen_New", "NULL",
            {"STR GENERATE medikit", "FLOAT FREQ -1", "INT MAX_GENERATEES 5", "INT NUM_TERMINATE 3", "STR MASTER OFF"});
    Actor* marker = Make("gen3", 0, 5, 5);
    marker->acadId = 0;
    Generator* g = Gen_GetFirst();
    ASSERT_NE(g, nullptr);
    Gen_RestartTimers();
    Pass(2000);
    EXPECT_TRUE(Made("medikit").empty()) << "switched off by MASTER";
    Gen_HandleMessage(g, 2013);
    for (int i = 0; i < 6; ++i)
        Pass(1100);
    EXPECT_EQ(Made("medikit").size(), 3u);
    EXPECT_FALSE(g->flags & GEN_ON);
    Gen_HandleMessage(g, 2006);   // an event generates at once, on or off
    EXPECT_EQ(Made("medikit").size(), 4u);
}

TEST_F(GenTest, TimesAreMinutesOrSecondsAndAMissingGenerateeMakesNoGenerator)
{
    struct Case {
        const char* freq;
        uint32_t ms;
    } cases[] = {{"FLOAT FREQ 2", 120000}, {"FLOAT FREQ -30", 30000}, {"FLOAT FREQ 100000000", 2147483647}};
    for (const Case& c : cases) {
        PutItem("g", "Gen_New", "NULL", {"STR GENERATE medikit", c.freq});
        ASSERT_NE(Make("g", 0, 5, 5), nullptr);
        Generator* g = Gen_GetFirst();
        while (g->next)
            g = g->next;
        EXPECT_EQ(g->frequency, c.ms) << c.freq;
    }
    uint32_t before = Gen_Count();
    PutItem("nothing", "Gen_New", "NULL", {"FLOAT FREQ 1"});
    Make("nothing", 0, 5, 5);
    EXPECT_EQ(Gen_Count(), before);
}

// A saved game restores its generators before its actors: a generatee not
// there yet still counts as live and is found by its number once the game
// runs, so the generator does not make another; one that never comes back
// leaves the count, and the generator makes its replacement.
TEST_F(GenTest, AGeneratorRestoredBeforeItsActorsKeepsThemAndItsLimit)
{
    Make("genmed", 0, 5, 5);
    Gen_RestartTimers();
    Pass(1);
    ASSERT_EQ(Made("medikit").size(), 1u);
    Actor* medikit = Made("medikit")[0];
    const uint32_t number = medikit->number;
    // Saves the generators and restores them while the medikit is not
    // findable by its number; true: it is back before the game runs.
    auto saveAndRestore = [&](bool comesBack) {
        worldtest::BeginSave();
        ASSERT_EQ(Gen_SysSave(worldtest::Transfer), 0);
        Gen_SysClose();
        ASSERT_EQ(Gen_SysOpen(), 0);
        medikit->number = 0xFFFF;
        worldtest::BeginRestore();
        ASSERT_EQ(Gen_SysRestore(worldtest::Transfer), 0);
        ASSERT_NE(Gen_GetFirst(), nullptr);
        EXPECT_EQ(Gen_GetFirst()->live, 1);
        if (comesBack)
            medikit->number = number;
        Gen_RestartTimers();
        Pass(6000);
        Pass(6000);
    };
    ASSERT_NO_FATAL_FAILURE(saveAndRestore(true));
    EXPECT_EQ(Made("medikit").size(), 1u) << "the restored medikit still counts";
    EXPECT_EQ(Gen_GetFirst()->live, 1);
    ASSERT_NO_FATAL_FAILURE(saveAndRestore(false));
    EXPECT_EQ(Made("medikit").size(), 2u) << "a medikit that never came back is replaced";
    EXPECT_EQ(Gen_GetFirst()->live, 1);
    medikit->number = number;
}

TEST_F(GenTest, TheSectionRoundTripsAndABadOneFails)
{
    Make("genmed", 0, 5, 5);
    Gen_RestartTimers();
    Pass(1);
    ASSERT_EQ(Made("medikit").size(), 1u);
    worldtest::BeginSave();
    ASSERT_EQ(Gen_SysSave(worldtest::Transfer), 0);
    std::vector<uint8_t> whole = worldtest::stream;
    Gen_SysClose();
    ASSERT_EQ(Gen_SysOpen(), 0);
    worldtest::BeginRestore();
    ASSERT_EQ(Gen_SysRestore(worldtest::Transfer), 0);
    ASSERT_EQ(Gen_Count(), 1u);
    Generator* g = Gen_GetFirst();
    EXPECT_STREQ(g->generatee, "MEDIKIT");
    EXPECT_EQ(g->live, 1) << "the medikit is attached again";
    EXPECT_EQ(g->frequency, 5000u);
    // A sector index outside the level, a count no game has, a cut stream.
    const size_t sectorAt = 12 + 4 + 4 + 4 + 1 + 7 + 12;
    struct Damage {
        size_t at;
        uint8_t value;
    } damages[] = {{sectorAt, 0x40}, {12, 0xFF}, {15, 0x7F}};
    for (const Damage& d : damages) {
        worldtest::stream = whole;
        worldtest::stream[d.at] = d.value;
        Gen_SysClose();
        ASSERT_EQ(Gen_SysOpen(), 0);
        worldtest::BeginRestore();
        EXPECT_EQ(Gen_SysRestore(worldtest::Transfer), 1) << d.at;
    }
    worldtest::stream.assign(whole.begin(), whole.end() - 2);
    Gen_SysClose();
    ASSERT_EQ(Gen_SysOpen(), 0);
    worldtest::BeginRestore();
    EXPECT_EQ(Gen_SysRestore(worldtest::Transfer), 1);
}

}  // namespace
