// Pickups and item logics in a test level: instant health, ground pickups
// with their table, health items used from the inventory, dropped pickups
// that wait for the player to step away, and the table's save stream.
#include "tests/game/GameFixture.h"

#include "devices/Sound.h"

using namespace gametest;
using worldtest::gameTime;

namespace {

// Each test makes an actor from one of the item texts put here, sends it a touch or a use, and
// reads the outcome from the player record, the heard sounds, the shown lines and the counted
// stats. The item texts refer to each other by name, so a changed count or key here shifts the
// numbers expected in several tests.
class PickupTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // HEALTH_B is in tenths of a health point: 30 raises health from 5.0 to 8.0 in the first
        // test.
        PutItem("medikit", "Inv_InstantGroundObject", "thing.nwx",
                {"INT HEALTH_B 30", "STR PICKUP_SOUND medkit", "INT PICKUP_MSG 700"});
        PutItem("ikey", "Inv_GenericObject", "thing.nwx", {"STR ITEM_CLASS KEYS", "INT USE_ID 7"});
        // No COUNT is given, and the entry then counts as 1. The dropped-count test relies on this
        // when it adds 2 and expects 3.
        PutItem("key", "Inv_GroundObject", "thing.nwx",
                {"STR PICKUP ikey", "INT PICKUP_MSG 701", "STR PICKUP_SOUND keyget"});
        PutItem("iammo", "Inv_GenericObject", "thing.nwx", {"STR ITEM_CLASS AMMO", "INT MAX_COUNT 50"});
        PutItem("ihealth", "Inv_HealthObject", "thing.nwx",
                {"STR ITEM_CLASS HEAL", "INT MAX_COUNT 20", "STR SND_USE_S heal", "STR SND_USE_F noheal"});
        // PICKUP1 is left out on purpose, so that the table has a gap between two entries that do
        // give something. COUNT belongs to the first entry and COUNT2 to the third.
        PutItem("box", "Inv_GroundObject", "thing.nwx",
                {"INT PICKUP_COUNT 3", "STR PICKUP iammo", "INT COUNT 30", "STR PICKUP2 ihealth", "INT COUNT2 5"});
        PutItem("empty", "Inv_GroundObject", "thing.nwx", {});
        ASSERT_NO_FATAL_FAILURE(StartTexts("700 700: \"Medikit\"\n701 701: \"Key %d\"\n18 18: \"Nothing to pick up\"\n"));
        ASSERT_NO_FATAL_FAILURE(HearSounds({"medkit", "keyget", "heal", "noheal"}));
        MakePlayer(0, 5, 5);
    }

    // The player record travels as a plain integer argument of the logic message. A null `who`
    // stands for a toucher that is not a player.
    static int32_t Touch(Actor* pickup, PlayerRecord* who)
    {
        return Call(pickup, LOGIC_MSG_TOUCH, 0, reinterpret_cast<intptr_t>(who));
    }

    static bool PlayedNamed(const char* name)
    {
        for (const std::string& heard : Heard())
            if (strcasecmp(heard.c_str(), name) == 0)
                return true;
        return false;
    }

    // Slot 0 means not found, so -1 is returned for an item that is not held. That keeps it apart
    // from an item held with a count of 0.
    int32_t CountOf(const char* name)
    {
        int32_t slot = Player_FindItem(playerRecord, name);
        return slot ? Player_GetItemCount(playerRecord, slot) : -1;
    }
};

TEST_F(PickupTest, AMedikitRaisesHealthWithThePickupSoundAndText)
{
    playerRecord->health = 5.0f;
    Actor* medikit = Make("medikit", 0, 6, 5);
    ASSERT_NE(medikit, nullptr);
    EXPECT_FALSE(medikit->flags & ACTOR_LOGIC_ON) << "a placed pickup never ticks";
    Touch(medikit, playerRecord);
    EXPECT_FLOAT_EQ(playerRecord->health, 8.0f);
    EXPECT_TRUE(PlayedNamed("medkit.wav"));
    const std::vector<Shown> shown = ShownLines();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 700);
    EXPECT_EQ(shown[0].text, "Medikit");
    EXPECT_FALSE(Actor_IsValid(medikit)) << "taken, it goes";
}

TEST_F(PickupTest, AMedikitAtFullHealthStaysInTheWorld)
{
    Actor* medikit = Make("medikit", 0, 6, 5);
    ASSERT_NE(medikit, nullptr);
    Touch(medikit, playerRecord);
    // Full health is 10.0. The medikit must not be used up for nothing, so it also stays silent
    // and shows no text.
    EXPECT_FLOAT_EQ(playerRecord->health, 10.0f);
    EXPECT_TRUE(Actor_IsValid(medikit));
    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(ShownLines().empty());
    // Another actor's touch gives nothing either.
    playerRecord->health = 4.0f;
    // Health is 4.0 by now, so full health can no longer be the reason why the touch gives
    // nothing.
    Touch(medikit, nullptr);
    EXPECT_TRUE(Actor_IsValid(medikit));
    EXPECT_FLOAT_EQ(playerRecord->health, 4.0f);
}

TEST_F(PickupTest, AKeyPickupPutsTheKeyItemIntoTheInventory)
{
    Actor* key = Make("key", 0, 6, 5);
    ASSERT_NE(key, nullptr);
    Touch(key, playerRecord);
    int32_t slot = Player_FindItem(playerRecord, "ikey");
    ASSERT_NE(slot, 0);
    // A slot holds a handle, not a pointer. The record is read only between the lock and the
    // matching unlock.
    InvItem* item = Inv_LockItem(playerRecord->slots[slot]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->useId, 7);
    EXPECT_EQ(item->count, 1);
    Inv_UnlockItem(playerRecord->slots[slot]);
    EXPECT_EQ(Player_FindItemByUseId(playerRecord, 7), slot);
    EXPECT_TRUE(PlayedNamed("keyget.wav"));
    const std::vector<Shown> shown = ShownLines();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 701);
    EXPECT_EQ(shown[0].text, "Key 1") << "with its argument";
    ASSERT_EQ(stats.size(), 1u);
    // Each stats pair is a word number and the amount added to it; word 6 counts the objects
    // found.
    EXPECT_EQ(stats[0], std::make_pair(6, 1)) << "one object found";
    EXPECT_FALSE(Actor_IsValid(key));
}

TEST_F(PickupTest, AnEntryWithoutItsKeyGivesNothingAndTheOthersAreGiven)
{
    Actor* box = Make("box", 0, 6, 5);
    ASSERT_NE(box, nullptr);
    // For Inv_GroundObject the logic data is a PickupTable. Inv_InstantGroundObject keeps an
    // InstantPickup there instead, so this cast depends on the item's function.
    auto* table = static_cast<PickupTable*>(box->logicData);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count, 3);
    EXPECT_STREQ(table->entries[1].item, "") << "the missing PICKUP1 stays empty";
    EXPECT_EQ(table->entries[1].count, 0);
    Touch(box, playerRecord);
    EXPECT_EQ(CountOf("iammo"), 30);
    EXPECT_EQ(CountOf("ihealth"), 5);
    EXPECT_FALSE(Actor_IsValid(box));
    // Ammunition already carried is topped up to its maximum; at the maximum nothing is taken.
    Actor* again = Make("box", 0, 6, 5);
    Touch(again, playerRecord);
    // 30 carried plus 30 from the box would be 60, which MAX_COUNT holds at 50. The health item
    // only goes from 5 to 10, below its maximum of 20.
    EXPECT_EQ(CountOf("iammo"), 50);
    EXPECT_EQ(CountOf("ihealth"), 10);
    Actor* third = Make("box", 0, 6, 5);
    Touch(third, playerRecord);
    // The ammunition is full at this point, yet the box's other entry is still given: 10 + 5 = 15.
    // One full item does not block the rest of the table.
    EXPECT_EQ(CountOf("ihealth"), 15);
    Actor* empty = Make("empty", 0, 6, 5);
    ASSERT_NE(empty, nullptr);
    // Earlier lines are dropped, so the single line expected below can only come from touching the
    // empty pickup.
    Info_ClearMessages();
    Touch(empty, playerRecord);
    const std::vector<Shown> shown = ShownLines();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, 18) << "nothing to pick up";
    EXPECT_TRUE(Actor_IsValid(empty));
}

TEST_F(PickupTest, AHealthItemHealsFromItsCountAndFailsAtFullHealth)
{
    ASSERT_NE(Inv_GiveItem(playerRecord, "ihealth", 0, 5), 0);
    int32_t slot = Player_FindItem(playerRecord, "ihealth");
    ASSERT_NE(slot, 0);
    EXPECT_EQ(Player_GetItemCount(playerRecord, slot), 5);
    // At full health the fail sound plays and the count stays.
    Player_SendItemMessage(playerRecord, playerRecord->slots[slot], INV_MSG_USE, 0);
    EXPECT_EQ(Player_GetItemCount(playerRecord, slot), 5);
    EXPECT_TRUE(PlayedNamed("noheal.wav"));
    // At 9.0 one point is added and the count drops by 1.0 + 0.5 rounded: 2.
    playerRecord->health = 9.0f;
    Player_SendItemMessage(playerRecord, playerRecord->slots[slot], INV_MSG_USE, 0);
    EXPECT_FLOAT_EQ(playerRecord->health, 10.0f);
    EXPECT_EQ(Player_GetItemCount(playerRecord, slot), 3);
    EXPECT_TRUE(PlayedNamed("heal.wav"));
    // Used up, the item leaves the inventory.
    playerRecord->health = 1.0f;
    Player_SendItemMessage(playerRecord, playerRecord->slots[slot], INV_MSG_USE, 0);
    // 9.0 points are missing but the count of 3 covers only 3.0, so health ends at 1.0 + 3.0 = 4.0
    // and the count reaches 0.
    EXPECT_FLOAT_EQ(playerRecord->health, 4.0f);
    EXPECT_EQ(Player_FindItem(playerRecord, "ihealth"), 0);
}

TEST_F(PickupTest, ADroppedPickupWaitsUntilThePlayerHasSteppedAway)
{
    // The drop mode is a global switch that takes effect while an object is being made. It is on
    // only around this one Make, because pickups made later would otherwise wait as well.
    inv_SetDropMode(1);
    Actor* key = Make("key", 0, 6, 5);
    inv_SetDropMode(0);
    ASSERT_NE(key, nullptr);
    auto* table = static_cast<PickupTable*>(key->logicData);
    EXPECT_EQ(table->ready, 0);
    EXPECT_TRUE(key->flags & ACTOR_LOGIC_ON) << "it ticks while it waits";
    Touch(key, playerRecord);
    // A touch during the wait gives nothing and must leave the key in place, since the same actor
    // is touched again at the end.
    EXPECT_EQ(Player_FindItem(playerRecord, "ikey"), 0);
    Tick(key);
    EXPECT_EQ(table->ready, 0) << "1 unit away";
    // The key lies at 6, 5 and the player moves to 12, 10. The distance is the sum along both
    // axes, 6 + 5 = 11, not the straight line.
    Actor_SetPosition(player, 12, 0, 10, S(0));
    Tick(key);
    EXPECT_EQ(table->ready, 1) << "6 + 5 units away";
    // The tick serves only the wait. Once the pickup is ready it is switched off, as for a placed
    // pickup.
    EXPECT_FALSE(key->flags & ACTOR_LOGIC_ON);
    Touch(key, playerRecord);
    EXPECT_NE(Player_FindItem(playerRecord, "ikey"), 0);
}

TEST_F(PickupTest, ThePickupTableSurvivesASaveAndARestoreIsBounded)
{
    Actor* box = Make("box", 0, 6, 5);
    ASSERT_NE(box, nullptr);
    worldtest::BeginSave();
    // Saving goes through the object's own logic message, which receives the transfer function as
    // its argument, while the restore below is called directly.
    ASSERT_EQ(Call(box, LOGIC_MSG_SAVE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 0);
    // The undamaged stream is kept, because every damaged variant below starts from a fresh copy
    // of it.
    std::vector<uint8_t> whole = worldtest::stream;
    worldtest::BeginRestore();
    PickupTable* restored = nullptr;
    ASSERT_EQ(inv_RestorePickupTable(worldtest::Transfer, &restored), 0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->count, 3);
    EXPECT_EQ(restored->ready, 1);
    // The item text says iammo, but the table holds the name in upper case.
    EXPECT_STREQ(restored->entries[0].item, "IAMMO");
    EXPECT_EQ(restored->entries[0].count, 30);
    EXPECT_STREQ(restored->entries[2].item, "IHEALTH");
    // A successful restore hands the table over to the caller, who has to free it.
    inv_FreePickupTable(restored);
    // The stream opens with the entry count, low byte first, so 3 is stored as 03 00. Setting byte
    // 1 to 0x80 makes the count negative, and setting byte 0 to 0xFF makes it 255.
    struct Damage {
        size_t at;
        uint8_t value;
    } damages[] = {{1, 0x80}, {0, 0xFF}};   // a negative count, a count of 255 entries
    for (const Damage& d : damages) {
        worldtest::stream = whole;
        worldtest::stream[d.at] = d.value;
        worldtest::BeginRestore();
        // The pointer is cleared before each try; otherwise a table left from before could hide
        // that a refused restore hands nothing back.
        restored = nullptr;
        EXPECT_EQ(inv_RestorePickupTable(worldtest::Transfer, &restored), 1);
        EXPECT_EQ(restored, nullptr);
    }
    // The count is intact in this variant, so the refusal has to come from the stream ending
    // before the whole table has been read.
    worldtest::stream.assign(whole.begin(), whole.end() - 3);
    worldtest::BeginRestore();
    EXPECT_EQ(inv_RestorePickupTable(worldtest::Transfer, &restored), 1) << "a cut stream";
}

TEST_F(PickupTest, TeamObjectsAreNotMadeOutsideTheirGame)
{
    PutItem("redflag", "Inv_GRFlagObject", "thing.nwx", {"STR PICKUP irflag"});
    // Null is the wanted result here, whereas the other tests treat it as a failure.
    EXPECT_EQ(Make("redflag", 0, 6, 5), nullptr);
}

TEST_F(PickupTest, PlainObjectsTakeTheirClassFromTheirType)
{
    PutItem("barrel", "Inv_Object", "thing.nwx", {"STR TYPE SHOOT"});
    PutItem("sign", "Inv_Object", "thing.nwx", {"STR TYPE PUSH"});
    PutItem("lamp", "Inv_Object", "thing.nwx", {});
    // SHOOT gives LC_SHOOT and PUSH gives LC_NUDGE. An object without a TYPE key falls back to
    // LC_ITEM.
    struct Case {
        const char* item;
        uint32_t cls;
    } cases[] = {{"barrel", LC_SHOOT}, {"sign", LC_NUDGE}, {"lamp", LC_ITEM}};
    for (const Case& c : cases) {
        Actor* a = Make(c.item, 0, 6, 5);
        ASSERT_NE(a, nullptr) << c.item;
        EXPECT_EQ(a->logicClass, c.cls) << c.item;
        EXPECT_STREQ(a->logicFunc, "Inv_Object");
        EXPECT_EQ(a->repType, REP_WAX);
        Tick(a);
        EXPECT_EQ(a->timer, 0xFFFFFFFFu);
    }
}

}  // namespace

TEST_F(PickupTest, ADroppedItemsCountGoesToItsGroundPickupWhichNoLongerCountsAsFound)
{
    struct Case {
        const char* object;
        int32_t added;
        int16_t firstCount;   // -1: the object keeps no pickup table
        int16_t flags;
    };
    // The count is added to the first entry: 30 + 7 = 37 for the box and 1 + 2 = 3 for the key.
    // The medikit has no table and must come through unchanged.
    for (const Case& c : {Case{"box", 7, 37, 1}, Case{"key", 2, 3, 1}, Case{"medikit", 7, -1, 0}}) {
        Actor* object = Make(c.object, 0, 6, 5);
        ASSERT_NE(object, nullptr) << c.object;
        if (c.firstCount < 0) {
            ASSERT_NE(object->logicData, nullptr) << c.object;
            // The record is copied by value, since a second pointer to it would show the same
            // memory after the call and the comparison would prove nothing.
            const InstantPickup before = *static_cast<const InstantPickup*>(object->logicData);
            Inv_AddToDroppedPickup(object, c.added);
            const auto* after = static_cast<const InstantPickup*>(object->logicData);
            EXPECT_EQ(after->health, before.health) << c.object << ": its own record, left alone";
            EXPECT_EQ(after->message, before.message) << c.object;
            continue;
        }
        Inv_AddToDroppedPickup(object, c.added);
        const auto* table = static_cast<const PickupTable*>(object->logicData);
        EXPECT_EQ(table->entries[0].count, c.firstCount) << c.object;
        // Bit 0 takes the pickup out of the found statistics. The item "dropped" in the next test
        // sets the same bit with its FLAGS key and counts 0.
        EXPECT_EQ(table->flags & 1, c.flags) << c.object;
    }
}

// What a placed object adds to the level's objects is what the player's taking
// it adds to the objects found: the two statistics stay comparable.
TEST_F(PickupTest, APlacedObjectCountsAmongTheLevelsObjectsWhatTakingItCountsAsFound)
{
    PutItem("idocs", "Inv_GenericObject", "thing.nwx", {"STR ITEM_CLASS DOCU"});
    PutItem("papers", "Inv_GroundObject", "thing.nwx",
            {"INT PICKUP_COUNT 2", "STR PICKUP idocs", "STR PICKUP1 ikey"});
    PutItem("dropped", "Inv_GroundObject", "thing.nwx", {"STR PICKUP ikey", "INT FLAGS 1"});
    struct Case {
        const char* object;
        int32_t counted;   // into the level's objects (word 7) and, when taken, the objects found (word 6)
    };
    // The box counts 2 because its empty entry is skipped. The papers count 1 because the document
    // is left out and only the key counts.
    for (const Case& c : {Case{"key", 1}, Case{"box", 2}, Case{"papers", 1}, Case{"dropped", 0},
                          Case{"empty", 0}, Case{"medikit", 0}}) {
        // Items kept from an earlier case, such as a key already held, could change what the next
        // object gives. Health is lowered as well, so that the medikit is really taken.
        Player_ClearInventory(playerRecord, 0);
        playerRecord->health = 5.0f;
        stats.clear();
        Actor* object = Make(c.object, 0, 6, 5);
        ASSERT_NE(object, nullptr) << c.object;
        Inv_CountLevelObject(object);
        int32_t inLevel = 0, found = 0;
        for (const auto& [word, amount] : stats)
            inLevel += word == 7 ? amount : 0;
        EXPECT_EQ(inLevel, c.counted) << c.object << ": among the level's objects";
        // Cleared again between placing and taking, so that the second sum holds only what the
        // touch reported.
        stats.clear();
        Touch(object, playerRecord);
        for (const auto& [word, amount] : stats)
            found += word == 6 ? amount : 0;
        EXPECT_EQ(found, c.counted) << c.object << ": found when taken";
    }
    // A null object is allowed and counts as nothing.
    EXPECT_EQ(Inv_FindableCount(nullptr), 0);
}
