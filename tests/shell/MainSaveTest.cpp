// Saved games over the demo level: a save and restore gives back the same
// world and clock, a save that breaks half-way keeps the slot's old file,
// and saves that name paths or carry bad counts are refused before the
// running game is touched.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>

#include "core/ByteOrder.h"
#include "devices/Graph.h"
#include "game/Inv.h"
#include "game/Player.h"
#include "tests/shell/ShellGameFixture.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/NetMsg.h"
#include "world/Sector.h"

namespace {

using shelltest::printed;

// The services' write entry, failing once a number of bytes went through.
int32_t (*realWrite)(MFILE, const void*, int32_t);
// A negative budget means no limit; 0 refuses the very first byte.
int64_t writeBudget = -1;
// Passes writes on until the budget is used up, cutting the one that crosses it: with 10 left, a
// write of 16 becomes a write of 10 and later ones become writes of 0. The budget stops at 0 and
// can't turn negative, which would lift the limit. realWrite must be set before this function goes
// into the services table.
int32_t BudgetWrite(MFILE file, const void* buffer, int32_t count)
{
    if (writeBudget >= 0) {
        if (writeBudget < count)
            count = int32_t(writeBudget);
        writeBudget -= count;
    }
    return realWrite(file, buffer, count);
}

// Starts with demo1 loaded, a small thumbnail and a slot file name in the fixture's directory, so
// a test can save at once. The raw level pointer belongs to the level loaded in SetUp; after a
// restore the tests fetch the record again through current().
class SaveGame : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_EQ(Main_LoadLevel("demo1", 1), 0) << printed();
        level = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
        Main_services.handleUnlock(Main_GetLevel());
        thumbnail.width = 8;
        thumbnail.height = 6;
        // 8 x 6 pixels of one byte fill the 48 bytes of pixels exactly. The bitmap only points at
        // that array, which lives as long as the fixture.
        thumbnail.bytesPerPixel = 1;
        for (size_t i = 0; i < sizeof pixels; ++i)
            pixels[i] = uint8_t(i);
        thumbnail.bits = pixels;
        slot = dir + "slot0.sav";
    }
    void TearDown() override
    {
        // Puts the real write back even when a test left early, before the base class shuts down.
        // realWrite is null until the first test with a budget has stored it.
        if (realWrite)
            Main_services.fileWrite = realWrite;
        writeBudget = -1;
        ShellGame::TearDown();
    }
    // The level's current record (a restore loads it again).
    Level* current()
    {
        auto* l = static_cast<Level*>(Main_services.handleLock(Main_GetLevel()));
        Main_services.handleUnlock(Main_GetLevel());
        return l;
    }
    int actorCount()
    {
        int n = 0;
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            ++n;
        return n;
    }
    // A save file made by hand: the head up to the level name, then the rest.
    std::string head(const std::string& levelName, uint32_t width = 0, uint32_t height = 0, uint32_t disc = 0)
    {
        // The layout is the magic, two numbers, 15 bytes of text at offset 12, width, height and
        // disc from 27, then the name after its length byte at 39. With demo1 the head is thus 45
        // bytes long. Callers add or cut bytes to make a bad file. The length has a single byte,
        // so names must stay below 256 characters.
        std::string bytes = "MRSB";
        auto u32 = [&](uint32_t v) {
            uint8_t b[4];
            ByteOrder_PutU32(b, v);
            bytes.append(reinterpret_cast<char*>(b), 4);
        };
        u32(1);
        u32(2);
        bytes.append(15, 'd');
        u32(width);
        u32(height);
        u32(disc);
        bytes += char(levelName.size());
        bytes += levelName;
        return bytes;
    }

    Level* level = nullptr;
    Bitmap thumbnail{};
    uint8_t pixels[48];
    std::string slot;
};

TEST_F(SaveGame, RoundTripGivesBackTheWorldAndTheClock)
{
    ASSERT_GE(level->sectorCount, 2);
    Sector* room = &level->sectors[1];
    Actor* actor = Actor_NewWithNID(0);
    ASSERT_NE(actor, nullptr);
    Actor_SetPosition(actor, room->vertices[0] + 1.0f, room->floorHeight + 2.0f, room->vertices[1] + 1.5f, room);
    const float floorBefore = room->floorHeight;
    // Moves the floor away from the height in the level file. A restore that only loaded demo1
    // again would give floorBefore, so finding floorSaved proves that the save's own sections were
    // applied.
    Sector_AdjustHeights(room, 3.0f, 0.0f);
    const float floorSaved = room->floorHeight;
    ASSERT_NE(floorSaved, floorBefore);
    const int actorsSaved = actorCount();
    const float x = actor->pos[0], y = actor->pos[1], z = actor->pos[2];
    const uint32_t number = actor->number;
    Main_status.levelStats[STAT_KILLS] = 7;
    Main_status.levelStats[STAT_GOLD] = 13;
    Main_status.totals[STAT_BONUS] = 500;
    Main_status.badge = BADGE_DEPUTY;
    Main_status.gameState = 1;
    Main_status.scenarioState = 3;
    Main_status.prevGameState = 6;
    snprintf(Main_status.levelName, sizeof Main_status.levelName, "demo1");
    GameClock_Set(123456);

    ASSERT_EQ(Main_SaveGame(slot.c_str(), "first save", &thumbnail), 0) << printed();
    EXPECT_NE(printed().find("Save Game Succeded:"), std::string::npos);
    std::string file = shelltest::ReadAll(slot);
    ASSERT_GT(file.size(), 100u);
    EXPECT_EQ(file.substr(0, 4), "MRSB");
    EXPECT_EQ(file.substr(12, 10), std::string("first save"));
    EXPECT_EQ(file[22], 0);
    EXPECT_EQ(shelltest::ReadAll(slot + ".tmp"), "<none>");

    // The game goes on and changes.
    Actor_SetPosition(actor, x + 2.0f, y, z, room);
    Sector_AdjustHeights(room, -5.0f, 0.0f);
    // The values are moved away from the saved ones, so a restore that left them alone would fail
    // the checks below.
    Main_status.levelStats[STAT_KILLS] = 99;
    Main_status.totals[STAT_BONUS] = 0;
    Main_status.badge = 0;
    Main_status.gameState = 4;
    GameClock_Set(999999);

    printed().clear();
    ASSERT_EQ(Main_RestoreGame(slot.c_str()), 0) << printed();
    EXPECT_NE(printed().find("Restore/Pop Game Succeded:"), std::string::npos);
    // The level came back from its file, then the world's sections.
    EXPECT_NE(printed().find("Restoring: Level System Loading level file <"), std::string::npos) << printed();
    EXPECT_LT(printed().find("Restoring: Level System"), printed().find("Restoring: DB System"));
    Level* restored = current();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->sectors[1].floorHeight, floorSaved);
    EXPECT_EQ(actorCount(), actorsSaved);
    Actor* back = Actor_FindByNumber(number);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pos[0], x);
    EXPECT_EQ(back->pos[1], y);
    EXPECT_EQ(back->pos[2], z);
    // The actor must refer to the sector of the newly loaded level; a pointer kept from before the
    // restore would lead into the old one.
    EXPECT_EQ(back->pSector, &restored->sectors[1]);
    EXPECT_EQ(Main_status.levelStats[STAT_KILLS], 7);
    EXPECT_EQ(Main_status.levelStats[STAT_GOLD], 13);
    EXPECT_EQ(Main_status.totals[STAT_BONUS], 500);
    EXPECT_EQ(Main_status.badge, BADGE_DEPUTY);
    EXPECT_EQ(Main_status.gameState, 1);
    EXPECT_EQ(Main_status.scenarioState, 3);
    EXPECT_EQ(Main_status.prevGameState, 6);
    EXPECT_TRUE(Main_status.gameFlags & GAMEFLAG_LEVELLOADED);
    EXPECT_EQ(Main_LevelModulesOpen(), 1);
    // The clock runs on from the saved time.
    const uint32_t now = Main_services.getTime();
    // The clock was set to 999999 before the restore, so a value just past 123456 shows that it
    // was set back; the 2000 allows for time passed since.
    EXPECT_GE(now, 123456u);
    EXPECT_LT(now, 123456u + 2000u);
}

TEST_F(SaveGame, ASaveThatBreaksHalfWayKeepsTheOldSlot)
{
    ASSERT_EQ(Main_SaveGame(slot.c_str(), "good", &thumbnail), 0) << printed();
    const std::string good = shelltest::ReadAll(slot);
    // The write breaks at the first byte, inside the 12 bytes before the text, half-way through,
    // and one byte short of the good file's length.
    for (int64_t budget : {int64_t(0), int64_t(10), int64_t(good.size() / 2), int64_t(good.size()) - 1}) {
        // Taken anew each round, which works because the round before put the real entry back;
        // otherwise BudgetWrite would call itself without end.
        realWrite = Main_services.fileWrite;
        Main_services.fileWrite = BudgetWrite;
        writeBudget = budget;
        Main_status.levelStats[STAT_SHOTS] = int32_t(budget) + 1;   // a different save
        printed().clear();
        EXPECT_NE(Main_SaveGame(slot.c_str(), "broken", &thumbnail), 0) << budget;
        Main_services.fileWrite = realWrite;
        writeBudget = -1;
        EXPECT_NE(printed().find("Save Game Failed:"), std::string::npos) << budget;
        EXPECT_EQ(shelltest::ReadAll(slot), good) << budget;
        EXPECT_EQ(shelltest::ReadAll(slot + ".tmp"), "<none>") << budget;
    }
    // The kept slot still restores.
    EXPECT_EQ(Main_RestoreGame(slot.c_str()), 0) << printed();
}

TEST_F(SaveGame, ALevelNameWithAPathIsRefusedBeforeTheGameChanges)
{
    for (const char* name : {"../demo1", "SAVE/demo1", "..\\demo1", "/etc/passwd"}) {
        // The zeros keep the file from ending at the name, so it is the name check that refuses it
        // and not a short read. The names try slashes, a backslash and an absolute path.
        shelltest::WriteAll(slot, head(name) + std::string(64, '\0'));
        printed().clear();
        EXPECT_NE(Main_RestoreGame(slot.c_str()), 0) << name;
        EXPECT_NE(printed().find("is not a plain level name"), std::string::npos) << name << printed();
        EXPECT_NE(printed().find("Restore/Pop Game Failed:"), std::string::npos);
        // The running level is untouched.
        EXPECT_NE(Main_GetLevel(), nullptr) << name;
        EXPECT_TRUE(Main_status.gameFlags & GAMEFLAG_LEVELLOADED);
    }
}

TEST_F(SaveGame, BadCountsInTheHeadAreRefused)
{
    // The thumbnail's sides multiply to 2 to the power 32, which wraps to 0 in 32 bits, so a size
    // check on a wrapped product would let it pass. The cut at 40 bytes ends just after the length
    // byte, which promises five characters when none follow.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", "MRSX" + head("demo1").substr(4)},
        {"huge thumbnail", head("demo1", 0x10000, 0x10000)},
        {"disc out of range", head("demo1", 0, 0, 77)},
        {"cut in the level name", head("demo1").substr(0, 40)},
        {"cut after the name", head("demo1")},
    };
    for (const auto& c : cases) {
        shelltest::WriteAll(slot, c.bytes);
        printed().clear();
        EXPECT_NE(Main_RestoreGame(slot.c_str()), 0) << c.what;
        EXPECT_NE(Main_GetLevel(), nullptr) << c.what;
    }
}

TEST_F(SaveGame, ATruncatedSaveFailsSoftly)
{
    ASSERT_EQ(Main_SaveGame(slot.c_str(), "whole", &thumbnail), 0) << printed();
    const std::string whole = shelltest::ReadAll(slot);
    // The cuts range from losing the last byte to keeping only the first 140. Unlike a bad head, a
    // late cut may be noticed when the old level is already gone, so the check below accepts a
    // level with its modules open or neither, but no mixture.
    for (size_t cut : {whole.size() - 1, whole.size() - 40, whole.size() * 2 / 3, size_t(140)}) {
        shelltest::WriteAll(slot, whole.substr(0, cut));
        printed().clear();
        EXPECT_NE(Main_RestoreGame(slot.c_str()), 0) << cut;
        EXPECT_NE(printed().find("Restore/Pop Game Failed:"), std::string::npos) << cut;
        // What was half restored is gone again; a whole save restores.
        EXPECT_EQ(Main_LevelModulesOpen(), Main_GetLevel() ? 1 : 0);
    }
    shelltest::WriteAll(slot, whole);
    EXPECT_EQ(Main_RestoreGame(slot.c_str()), 0) << printed();
}

TEST_F(SaveGame, PushAndPopKeepTheTotalsAndHandOutBadges)
{
    Main_status.totals[STAT_GOLD_FOUND] = 1000;   // ((0 + 4000) * 5) * 5 = 100000: marshal
    Main_status.levelStats[STAT_SHOTS] = 5;
    // This machine hosts a session (object ids need an own client).
    static RouterNetDriver driver{};
    driver.openSession = [](void*, int, const char*, const char*, uint8_t address[16]) {
        for (int i = 0; i < 16; ++i)
            address[i] = uint8_t(i + 1);
        return 0;
    };
    driver.send = [](void*, const uint8_t*, uint32_t, const uint8_t*, int) {};
    Router_SetNetDriver(&driver);
    ASSERT_EQ(Router_JoinSession(1, "save"), 1);
    // A sector of the level asked for the push: it is told how the pushed level ended.
    Sector* origin = &level->sectors[1];
    Main_status.pushOrigin = MainSave_ObjectNID(origin);
    ASSERT_NE(Main_status.pushOrigin, 0u);
    ASSERT_EQ(main_PushGame(), 0) << printed();
    EXPECT_TRUE(Main_status.gameFlags & GAMEFLAG_PUSHED);
    // A second push while one exists is refused and keeps the first.
    char path[600];
    ASSERT_TRUE(MainSave_PushPath(path, sizeof path));
    const std::string pushed = shelltest::ReadAll(path);
    EXPECT_EQ(main_PushGame(), 1);
    EXPECT_EQ(shelltest::ReadAll(path), pushed);

    // The pushed level is played; then the pop.
    Main_status.levelStats[STAT_SHOTS] = 50;
    Main_status.totals[STAT_GOLD_FOUND] = 1001;
    Main_status.levelOutcome = 1;
    // Empties the queue of earlier messages, so that those counted after the pop come from the
    // pop.
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM))
        Router_FreeMessage(h);
    // Here 1 is success, unlike main_PushGame, where it means a refusal.
    EXPECT_EQ(main_PopGame(), 1);
    ASSERT_NE(Main_status.pushOrigin, 0u);
    EXPECT_EQ(Dbm_ResolveNID(Main_status.pushOrigin), &current()->sectors[1]);
    int events = 0;
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM)) {
        ++events;
        Router_FreeMessage(h);
    }
    EXPECT_GT(events, 0);
    Router_SetNetDriver(nullptr);
    EXPECT_NE(printed().find("Restore/Pop Game Succeded:"), std::string::npos) << printed();
    EXPECT_FALSE(Main_status.gameFlags & GAMEFLAG_PUSHED);
    EXPECT_EQ(Main_status.levelStats[STAT_SHOTS], 5);
    // A push file carries no totals: they stay as the pushed level left them.
    EXPECT_EQ(Main_status.totals[STAT_GOLD_FOUND], 1001);
    // 1001 gold is worth 1001 * 4 * 5 * 5 = 100100 points, far past the 15600 that already earns
    // the marshal badge.
    EXPECT_EQ(Main_status.badge, BADGE_MARSHAL);
}

// The badges a finished pushed game's score reaches give the player their
// rank items from the demo archive, each once.
class RankItems : public shelltest::ShellGame {};

TEST_F(RankItems, EachBadgeReachedGivesItsItemOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
    ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 45.0f, 0.0f}));
    PlayerRecord* player = Main_status.player;
    struct Case {
        int32_t score;
        int32_t badge;
        std::vector<const char*> carried;   // after the call
    };
    // The player is kept from round to round, so the carried items add up, while the badge is set
    // back to 1. The third round jumps past the sheriff's score and must still give isher. The
    // fourth repeats a score whose items are already held.
    for (const Case& c : {Case{SCORE_DEPUTY - 1, 1, {}}, Case{SCORE_DEPUTY, BADGE_DEPUTY, {"idep"}},
                          Case{SCORE_MARSHAL, BADGE_MARSHAL, {"idep", "isher", "imarsh"}},
                          Case{SCORE_MARSHAL, BADGE_MARSHAL, {"idep", "isher", "imarsh"}}}) {
        Main_status.badge = 1;
        Main_GiveRankItems(player, c.score);
        EXPECT_EQ(Main_status.badge, c.badge) << c.score;
        for (const char* item : {"idep", "isher", "imarsh"}) {
            // Compares as strings, since two equal literals may have different addresses.
            const bool wanted = std::find_if(c.carried.begin(), c.carried.end(), [&](const char* n) {
                                    return std::string(n) == item;
                                }) != c.carried.end();
            EXPECT_EQ(Player_FindItem(player, item) != 0, wanted) << c.score << " " << item;
        }
    }
}

TEST_F(SaveGame, ASavedGameCarriesThePushedGame)
{
    ASSERT_EQ(main_PushGame(), 0) << printed();
    char path[600];
    ASSERT_TRUE(MainSave_PushPath(path, sizeof path));
    const std::string pushed = shelltest::ReadAll(path);
    ASSERT_EQ(pushed.substr(0, 4), "MRSB");
    ASSERT_EQ(Main_SaveGame(slot.c_str(), "with push", &thumbnail), 0) << printed();
    // With the file and the flag gone, both can come back only from the slot.
    ASSERT_EQ(OsFile_Remove(path), 0);
    Main_status.gameFlags &= ~GAMEFLAG_PUSHED;
    ASSERT_EQ(Main_RestoreGame(slot.c_str()), 0) << printed();
    EXPECT_TRUE(Main_status.gameFlags & GAMEFLAG_PUSHED);
    EXPECT_EQ(shelltest::ReadAll(path), pushed);

    // A saved game without a pushed game clears the flag of the game before.
    ASSERT_EQ(OsFile_Remove(path), 0);
    // The restore has set the flag again but the file is now missing: the save still succeeds,
    // prints a message and leaves the pushed game out.
    ASSERT_EQ(Main_SaveGame(slot.c_str(), "push gone", &thumbnail), 0) << printed();
    EXPECT_NE(printed().find("saved without it"), std::string::npos);
    Main_status.gameFlags |= GAMEFLAG_PUSHED;
    ASSERT_EQ(Main_RestoreGame(slot.c_str()), 0) << printed();
    EXPECT_FALSE(Main_status.gameFlags & GAMEFLAG_PUSHED);
}

TEST_F(SaveGame, ARestoreWithNoLevelLoadedBefore)
{
    ASSERT_EQ(Main_SaveGame(slot.c_str(), "from the menus", &thumbnail), 0) << printed();
    Main_UnloadLevel();
    // As at program start: nothing links the level module to the shell yet.
    Level_restoreHooks = LevelRestoreHooks{};
    ASSERT_EQ(Main_RestoreGame(slot.c_str()), 0) << printed();
    EXPECT_NE(Main_GetLevel(), nullptr);
}

}  // namespace
