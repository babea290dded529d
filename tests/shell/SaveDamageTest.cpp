// Damaged saved games restored through the program's wiring with the player,
// its inventory and its weapons in play: the restore fails with its message
// and leaves nothing pointing into what it threw away (the player is off
// every freed actor, no short weapon record is kept), the game-flow words of
// the head must be ones the state machine runs, and the good save restores
// afterwards.
#include <gtest/gtest.h>

#include <string>

#include "game/Inv.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/SaveFile.h"
#include "tests/shell/ShellGameFixture.h"
#include "world/Actor.h"

namespace {

using shelltest::printed;

class SaveDamage : public shelltest::ShellGame {
protected:
    void SetUp() override
    {
        ShellGame::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartArmedPlay());
        Weapon_UsePanelStandIn();
        ASSERT_NO_FATAL_FAILURE(StartLevel(StartPosition{0x10, 8.0f, 0.0f, 8.0f, 0.0f, 45.0f, 0.0f}));
        // The six-shooter in the inventory: a weapon record among the player's items.
        ASSERT_GE(Player_PickupItem(Main_status.player, "ipistol", 0), 1) << printed();
        Pass(2);
        thumbnail.width = 8;
        thumbnail.height = 6;
        thumbnail.bytesPerPixel = 1;
        thumbnail.bits = pixels;
        slot = dir + "slot0.sav";
        ASSERT_EQ(Main_SaveGame(slot.c_str(), "good", &thumbnail), 0) << printed();
        good = shelltest::ReadAll(slot);
        ASSERT_TRUE(savefile::Split(good, &file));
    }
    // Restores a damaged file: it must fail with the restore's message.
    void RestoreDamaged(const savefile::SaveFile& damaged, const std::string& what)
    {
        shelltest::WriteAll(slot, damaged.Join());
        printed().clear();
        EXPECT_NE(Main_RestoreGame(slot.c_str()), 0) << what;
        EXPECT_NE(printed().find("Restore/Pop Game Failed:"), std::string::npos) << what << "\n" << printed();
    }
    // The program goes on: the good save restores, the player on its actor.
    void RestoreGood(const std::string& what)
    {
        shelltest::WriteAll(slot, good);
        const std::string failed = printed();
        printed().clear();
        EXPECT_EQ(Main_RestoreGame(slot.c_str()), 0) << what << "\n" << printed();
        ASSERT_NE(Main_status.player, nullptr);
        EXPECT_NE(Main_status.player->pActor, nullptr) << what;
        printed() = failed;
    }

    Bitmap thumbnail{};
    uint8_t pixels[48] = {};
    std::string slot, good;
    savefile::SaveFile file;
};

// The actor section fails after the player's record was read and put on its
// actor: the section's failure takes the player off that actor before the
// actors go, so nothing reads or writes the freed actor afterwards.
TEST_F(SaveDamage, AnActorSectionThatFailsAfterThePlayerLeavesThePlayerOffItsActor)
{
    const size_t actors = file.Find("ActB");
    ASSERT_NE(actors, std::string::npos);
    for (uint32_t count : {ByteOrder_GetU32(file.plain.data() + actors + 12) + 1, 0x10000u, 0xFFFFFFFFu}) {
        const std::string what = "actor count " + std::to_string(count);
        savefile::SaveFile damaged = file;
        damaged.PutWord(actors + 12, count);
        RestoreDamaged(damaged, what);
        EXPECT_TRUE(mrrun::InOrder(printed(), {"Restoring: Actor System ", "(Fail)\n", "Restore/Pop Game Failed:"}))
            << what;
        ASSERT_NE(Main_status.player, nullptr);
        EXPECT_EQ(Main_status.player->pActor, nullptr) << what;
        RestoreGood(what);
    }
}

// A weapon's record in the save with a size word below a weapon's record:
// the item is refused (its logic never takes the short record for a weapon)
// and the restore fails softly.
TEST_F(SaveDamage, AWeaponRecordShorterThanAWeaponIsRefused)
{
    const size_t weapon = file.FindWords(uint32_t(sizeof(WeaponItem)), INV_CLASS_WEAP);
    ASSERT_NE(weapon, std::string::npos);
    for (uint32_t size : {uint32_t(sizeof(InvItem)), uint32_t(sizeof(WeaponItem) - 1)}) {
        const std::string what = "a weapon record of " + std::to_string(size) + " bytes";
        savefile::SaveFile damaged = file;
        damaged.PutWord(weapon, size);
        RestoreDamaged(damaged, what);
        EXPECT_NE(printed().find("refused its record of " + std::to_string(size) + " bytes"), std::string::npos)
            << what << "\n" << printed();
        RestoreGood(what);
    }
}

// An item's costume name in the save is a member of the game's archives: a
// name with a path in it is refused with its message before anything is
// loaded by it, and the restore fails softly.
TEST_F(SaveDamage, AnItemsCostumeNameWithAPathIsRefused)
{
    const size_t weapon = file.FindWords(uint32_t(sizeof(WeaponItem)), INV_CLASS_WEAP);
    ASSERT_NE(weapon, std::string::npos);
    // The record: size and class words, the name, ground item and logic
    // (each a length byte and its characters), two flag bytes, the costume.
    size_t costume = weapon + 8;
    for (int name = 0; name < 3; ++name)
        costume += 1 + file.plain.at(costume);
    costume += 2;
    ASSERT_EQ(file.plain.at(costume), 0) << "the six-shooter's record has no costume of its own";
    for (const std::string path : {"../pistol.nwx", "sub/pistol.nwx", "C:pistol.nwx", "a\\pistol.nwx"}) {
        savefile::SaveFile damaged = file;
        damaged.plain[costume] = uint8_t(path.size());
        damaged.plain.insert(damaged.plain.begin() + long(costume) + 1, path.begin(), path.end());
        RestoreDamaged(damaged, path);
        EXPECT_NE(printed().find("Inv_RestoreItem: Costume name <" + path + "> refused."), std::string::npos)
            << path << "\n" << printed();
        RestoreGood(path);
    }
}

// The head's game type, game state and scenario state must be ones the
// state machine runs: anything else is refused before the running game
// changes.
TEST_F(SaveDamage, GameFlowWordsTheStateMachineCannotRunAreRefused)
{
    const struct {
        const char* what;
        int word;
        uint32_t value;
    } cases[] = {
        {"game type 7", 5, 7},         {"game type -1", 5, 0xFFFFFFFFu},
        {"game state 6", 6, 6},        {"game state 9", 6, 9},
        {"game state -1", 6, 0xFFFFFFFFu},
        {"scenario 11", 8, 11},        {"scenario -1", 8, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        savefile::SaveFile damaged = file;
        damaged.PutHeadWord(c.word, c.value);
        RestoreDamaged(damaged, c.what);
        EXPECT_NE(printed().find("Main_Restore: the game's type, state or scenario is not one the game can run"),
                  std::string::npos)
            << c.what << "\n" << printed();
        // Refused in the head: the running level and the player stay.
        EXPECT_NE(Main_GetLevel(), nullptr) << c.what;
        EXPECT_NE(Main_status.player->pActor, nullptr) << c.what;
    }
    // The edges the state machine does run.
    for (const auto& [word, value] : {std::pair{6, 8u}, {8, 10u}}) {
        savefile::SaveFile edge = file;
        edge.PutHeadWord(word, value);
        shelltest::WriteAll(slot, edge.Join());
        printed().clear();
        EXPECT_EQ(Main_RestoreGame(slot.c_str()), 0) << word << " " << value << "\n" << printed();
    }
}

}  // namespace
