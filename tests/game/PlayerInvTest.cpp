// The player's inventory, saved games, hits, the use reach and the options:
// items picked up by name land in their slots and survive a save and a
// restore; bad SLOT keys and damaged saves are refused; shots meet armour,
// hit zones and the star; a client's use reaches no further than the
// controls send; the "Options" preferences read as written.
#include <cstring>

#include "tests/game/PlayerFixture.h"
#include "world/NetMsg.h"

using namespace playertest;

namespace {

// The fixture adds item files to the loaded demo level; a test spawns the player, fills slots by
// item name and then checks slots, counts and health. Slots hold handles, so names are read
// through a lock. The tests share the fixture's `player` pointer, which TearDown detaches and
// frees, so a test that replaces the record must keep that pointer up to date.
class PlayerInvTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        PutItem("ikey", "KEY", {"INT USE_ID 7", "INT NO_SHOW 0"});
        PutItem("iammo", "AMMO", {"INT NO_SHOW 0", "INT COUNT 5", "INT MAX_COUNT 50", "STR GROUND_ITEM gammo"});
        // The pistol and the rifle both ask for slot 2, which sets up the clash tested below.
        PutItem("ipistol", "WEAP", {"INT SLOT 2", "INT NO_SHOW 1"});
        PutItem("irifle", "WEAP", {"INT SLOT 2"});
        // Slots run from 1 to 25, so 30 lies above the range and the 0 of the next item lies below
        // it.
        PutItem("ibadslot", "GOLD", {"INT SLOT 30"});
        PutItem("izeroslot", "GOLD", {"INT SLOT 0"});
        PutItem("ifuel", "FUEL", {"INT COUNT 10", "INT MAX_COUNT 500"});
        PutItem("iarmor", "ARMR", {"INT COUNT 50", "INT MAX_COUNT 200"});
    }
    // The name is copied before the unlock, because the record is used only while it is locked. A
    // slot whose handle cannot be locked gives an empty string.
    std::string NameIn(int32_t slot)
    {
        std::string name;
        if (InvItem* item = Inv_LockItem(player->slots[slot])) {
            name = item->name;
            Inv_UnlockItem(player->slots[slot]);
        }
        return name;
    }
};

TEST_F(PlayerInvTest, ItemsPickedUpByNameLandInTheirSlots)
{
    Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    // Items without a SLOT key take the first free slot from 11 upwards, so the key gets 11 and
    // the ammunition 12.
    EXPECT_EQ(Player_PickupItem(player, "ikey", 0), 11);
    EXPECT_EQ(Player_PickupItem(player, "iammo", 0), 12);
    EXPECT_EQ(Player_PickupItem(player, "ipistol", 0), 2);   // its SLOT key
    EXPECT_EQ(NameIn(11), "IKEY");
    EXPECT_EQ(player->currentItem, 11);                       // the first shown item
    // Held already: the same slot, nothing new.
    MHANDLE key = player->slots[11];
    // The name is matched without regard to case. The unchanged handle below shows that no second
    // record was made.
    EXPECT_EQ(Player_PickupItem(player, "IKEY", 0), 11);
    EXPECT_EQ(player->slots[11], key);
    EXPECT_EQ(Player_FindItemByUseId(player, 7), 11);
    EXPECT_EQ(Player_FindItemOfClass(player, INV_CLASS_AMMO, 1), 12);
    EXPECT_EQ(Player_GetItemCount(player, 12), 5);
    // 5 + 100 would be 105. The call still returns the item's slot although only part of the
    // amount fits.
    EXPECT_EQ(Inv_GiveItem(player, "iammo", 0, 100), 12);
    EXPECT_EQ(Player_GetItemCount(player, 12), 50);            // capped at MAX_COUNT
    // Three items are held, but the pistol in slot 2 is not counted. The search for the next item
    // also passes over it and goes from 0 straight to 11.
    EXPECT_EQ(Player_CountItems(player), 2);
    EXPECT_EQ(Player_NextItemSlot(player, 0), 11);
    EXPECT_EQ(Player_NextItemSlot(player, 12), -1);
    // A slot number beyond the last slot gives a count of 0.
    EXPECT_EQ(Player_GetItemCount(player, 30), 0);
    EXPECT_EQ(Player_SelectWeapon(player, 2), 0);
    EXPECT_EQ(player->currentWeapon, 2);
    EXPECT_EQ(Player_RemoveItemByName(player, "ipistol"), 0);
    EXPECT_EQ(player->currentWeapon, 0);                       // removing it holsters
    // The result 1 says that no such item was held; 0 above meant it was removed.
    EXPECT_EQ(Player_RemoveItemByName(player, "ipistol"), 1);
}

TEST_F(PlayerInvTest, BadSlotKeysAreRefusedAndNoItemIsLost)
{
    Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    struct Case {
        const char* name;
        int32_t slot;
    };
    // Slot 0 means refused. The order matters: the pistol has to be in slot 2 before the rifle
    // asks for it.
    const Case cases[] = {{"ibadslot", 0}, {"izeroslot", 0}, {"ipistol", 2}, {"irifle", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Player_PickupItem(player, c.name, 0), c.slot) << c.name;
    // The rifle asked for the pistol's slot: the pistol stays.
    EXPECT_EQ(NameIn(2), "IPISTOL");
    EXPECT_EQ(Player_FindItem(player, "irifle"), 0);
    EXPECT_NE(worldtest::printed.find("outside 1..25"), std::string::npos);
    // Slots 11..25 full: no room without a slot of its own.
    for (int32_t s = 11; s <= 25; ++s) {
        PutItem("filler" + std::to_string(s), "JUNK", {});
        ASSERT_EQ(Player_PickupItem(player, ("filler" + std::to_string(s)).c_str(), 0), s);
    }
    // Slots such as 1 and 3 are still empty, but an item without a SLOT key is never placed below
    // 11.
    EXPECT_EQ(Player_PickupItem(player, "ikey", 0), 0);
}

TEST_F(PlayerInvTest, ASaveAndRestoreKeepsTheInventory)
{
    Actor* a = Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    ASSERT_EQ(Player_PickupItem(player, "ikey", 0), 11);
    ASSERT_EQ(Player_PickupItem(player, "iammo", 0), 12);
    ASSERT_EQ(Player_PickupItem(player, "ipistol", 0), 2);
    // 33 differs from the 5 in the item file, so the count checked after the restore can only come
    // from the saved stream. The health of 7.5 serves the same purpose.
    Player_SetItemCount(player, 12, 33);
    Player_SelectWeapon(player, 2);
    player->health = 7.5f;
    worldtest::BeginSave();
    ASSERT_EQ(Player_SaveActorData(worldtest::Transfer, demo, player), 0);

    // A new actor as the actor module's restore makes it.
    Actor* b = Actor_NewWithNID(0);
    Actor_SetPosition(b, 8.0f, 0.0f, 8.0f, Named(HALL));
    b->flags |= ACTOR_ISEYE;
    worldtest::BeginRestore();
    void* data = nullptr;
    player->pActor = nullptr;   // the old record goes with the restore
    // Cleared before the ASSERT below, so that TearDown does not touch the old record if the
    // restore fails.
    player = nullptr;
    ASSERT_EQ(Player_RestoreActorData(worldtest::Transfer, demo, b, &data), 0);
    player = static_cast<PlayerRecord*>(data);
    ASSERT_NE(player, nullptr);
    // The restore makes the new record the current player by itself; the test never calls
    // Player_SetCurrent for it.
    EXPECT_EQ(Player_GetCurrent(), player);
    EXPECT_EQ(player->pActor, b);
    // The restore has to read exactly as many bytes as the save wrote. A field added to only one
    // side would show up here.
    EXPECT_EQ(worldtest::readAt, worldtest::stream.size());
    EXPECT_EQ(NameIn(11), "IKEY");
    EXPECT_EQ(NameIn(12), "IAMMO");
    EXPECT_EQ(NameIn(2), "IPISTOL");
    EXPECT_EQ(Player_GetItemCount(player, 12), 33);
    EXPECT_EQ(Player_FindItemByUseId(player, 7), 11);
    EXPECT_EQ(player->currentItem, 11);
    EXPECT_EQ(player->currentWeapon, 2);
    EXPECT_FLOAT_EQ(player->health, 7.5f);
    EXPECT_EQ(std::string(player->descriptorName), "char2.itm");
    Actor_ClearLogic(a);
    actor_Destroy(a);
}

TEST_F(PlayerInvTest, DamagedSavesAreRefusedWithoutOverrunningTheRecord)
{
    Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    ASSERT_EQ(Player_PickupItem(player, "ikey", 0), 11);
    worldtest::BeginSave();
    ASSERT_EQ(Player_SaveActorData(worldtest::Transfer, demo, player), 0);
    const std::vector<uint8_t> good = worldtest::stream;
    // The descriptor name's length byte (after the identity byte): a name
    // longer than the field is refused.
    std::vector<uint8_t> longName = good;
    longName[1] = 200;
    // The item's name length inside slot 11's record.
    std::vector<uint8_t> longItem = good;
    size_t at = 0;
    // The name is stored as a length byte followed by its letters, so the search looks for a 4 in
    // front of IKEY. The bound i + 4 keeps the compared bytes inside the stream.
    for (size_t i = 0; i + 4 < longItem.size(); ++i)
        if (std::memcmp(&longItem[i + 1], "IKEY", 4) == 0 && longItem[i] == 4)
            at = i;
    // Index 0 can stand for not found, because the stream begins with the identity byte and no
    // item name can start there.
    ASSERT_NE(at, 0u);
    longItem[at] = 100;
    for (const auto& bad : {longName, longItem}) {
        worldtest::stream = bad;
        worldtest::BeginRestore();
        Actor* b = Actor_NewWithNID(0);
        Actor_SetPosition(b, 8.0f, 0.0f, 8.0f, Named(HALL));
        void* data = nullptr;
        // The record from the round before is taken off its actor before another restore is tried.
        if (player && player->pActor) {
            Player_DetachActor(player);
        }
        Player_SetCurrent(player);
        EXPECT_EQ(Player_RestoreActorData(worldtest::Transfer, demo, b, &data), 1);
        // A refused restore can still hand back a record. The fixture then adopts it, so that the
        // next round and TearDown work on that one.
        if (data) {
            player = static_cast<PlayerRecord*>(data);
            Player_SetCurrent(player);
        }
    }
}

// A DbmShot record from a shooter of client 3.
std::vector<uint8_t> Shot(uint32_t kind, float damage, uint16_t direction, float offset, float height)
{
    NetMsgShotHit hit{};
    hit.word0 = kind;
    // The message fields are integers that carry the bits of a float. A plain assignment would
    // convert the value, turning 2.5 into 2.
    std::memcpy(&hit.word2, &damage, 4);
    hit.half38 = direction;
    const float point[3] = {0, 0, 0};
    uint32_t a, b;
    std::memcpy(&a, &offset, 4);
    std::memcpy(&b, &height, 4);
    NetMessage* m = NetMsg_MakeDbmShot(&hit, point, a, b);
    NetMsg_SetSource(m->bytes, NetMsg_MakeAddress(0, 3, 5));
    // The result is a copy of the message bytes, so it stays valid independently of the message it
    // was made from.
    return std::vector<uint8_t>(m->bytes, m->bytes + m->size);
}

TEST_F(PlayerInvTest, ShotsMeetArmourHitZonesAndTheStar)
{
    Actor* a = Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    Frame(2);
    struct Case {
        bool star;
        int32_t armour;       // COUNT of the armour item, 0 none
        float damage;
        uint16_t direction;   // the shot's direction (the player faces yaw 0)
        float offset, height;
        float lost;
        int32_t armourAfter;  // -1: the armour item is gone
    };
    // Armour is counted in tenths of a damage point. Damage of 3.0 costs 30, leaving 50 - 30 = 20,
    // while a count of 20 stops only 2.0 and lets 1.0 through.
    const Case cases[] = {
        {true, 0, 2.0f, 0x2000, 0.0f, 5.0f, 0.75f, 0},     // centre, high: x 1.5, star x 0.25
        {false, 0, 2.0f, 0x2000, 1.2f, 1.0f, 1.0f, 0},     // outer third: x 0.5
        {false, 50, 3.0f, 0x2000, 0.6f, 1.0f, 0.0f, 20},   // the armour takes it all
        {false, 50, 3.0f, 0x0800, 0.6f, 1.0f, 3.0f, 50},   // from behind the armour: none
        {false, 20, 3.0f, 0x2000, 0.6f, 1.0f, 1.0f, -1},   // the armour is used up
    };
    for (const Case& c : cases) {
        player->health = 10.0f;
        player->starOn = c.star;
        a->yaw = 0;
        // Armour left from the case before must go first, or a case without armour would still be
        // protected. The result is ignored because there may be none to remove.
        Player_RemoveItemByName(player, "iarmor");
        if (c.armour) {
            ASSERT_GT(Player_PickupItem(player, "iarmor", 0), 0);
            // A fresh pickup starts with the COUNT of 50 from its file, so the case with 20 needs
            // the count set explicitly.
            Player_SetItemCount(player, Player_FindItem(player, "iarmor"), c.armour);
        }
        const std::vector<uint8_t> shot = Shot(0, c.damage, c.direction, c.offset, c.height);
        PlayerHit hit{};
        // The hit only points into the vector, so `shot` has to live until Player_TakeDamage
        // returns.
        hit.shot = shot.data();
        const float health = Player_TakeDamage(a, &hit);
        EXPECT_NEAR(10.0f - health, c.lost, 1e-4f) << c.damage << " " << c.offset;
        const int32_t slot = Player_FindItem(player, "iarmor");
        if (c.armourAfter < 0) {
            EXPECT_EQ(slot, 0);
        } else if (c.armour) {
            EXPECT_EQ(Player_GetItemCount(player, slot), c.armourAfter);
        }
    }
}

TEST_F(PlayerInvTest, TheHostClampsAClientsUseReach)
{
    Actor* a = Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);   // facing +z
    Frame(2);
    // The logic function is a lambda without captures, so it can reach the counter only if that is
    // static. It is set to 0 separately, as a static keeps its value when the test runs again.
    static int nudges;
    nudges = 0;
    CmmEng_AddFunc("Test_Nudged", [](int32_t argc, intptr_t* argv) -> int32_t {
        if (argc >= 3 && argv[1] == LOGIC_MSG_NETWORK && argv[2] &&
            NetMsg_GetType(reinterpret_cast<const uint8_t*>(argv[2])) == 2003)
            ++nudges;
        return 0;
    }, 0);
    Actor* far = Actor_NewWithNID(0);
    Actor_SetPosition(far, 8.0f, 0.0f, 20.0f, Named(HALL));   // 12 units ahead
    far->radius = 1.0f;
    far->height = 6.0f;
    far->logicClass = LC_NUDGE;
    Actor_SetLogic(far, "Test_Nudged", nullptr);
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // The client claims a reach of 1000 units, passed as float bits. The object 12 units ahead
    // must still not be nudged.
    Player_HostUseObject(a, 0, bits(1000.0f));
    // The nudge is checked only after frames have run, since they process the queued requests.
    Frame(2);
    EXPECT_EQ(nudges, 0);
    Actor_SetPosition(far, 8.0f, 0.0f, 12.0f, Named(HALL));   // 4 units ahead
    Player_HostUseObject(a, 0, bits(1000.0f));
    Frame(2);
    EXPECT_EQ(nudges, 1);
    // Every comparison with NaN is false, so a simple test for too large a reach would not catch
    // it. The object 4 units ahead is still reached, which brings the count to 2.
    Player_HostUseObject(a, 0, bits(std::nanf("")));
    Frame(2);
    EXPECT_EQ(nudges, 2);
}

TEST_F(PlayerInvTest, MissingTuningsGiveTheBuiltInOne)
{
    Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    PhysicsParams t{};
    // Handle 0 stands for a tuning that was not loaded. A null player, tried further down, gets
    // the same built-in values.
    player->hAirPhysics = 0;
    player->hWaterPhysics = 0;
    Player_GetTuning(player, 0, &t);
    EXPECT_EQ(std::memcmp(&t, &PHYSICS_DEFAULT_PARAMS, sizeof t), 0);
    Player_GetTuning(nullptr, 1, &t);
    EXPECT_EQ(std::memcmp(&t, &PHYSICS_DEFAULT_PARAMS, sizeof t), 0);
    Hold(KEY_UP);
    // Ten frames are 500 ms. The player starts at z 8.0 and has to cover more than 2 units in that
    // time.
    Frame(10);
    EXPECT_GT(actor->pos[2], 10.0f);   // it walks on the built-in tuning
}

TEST_F(PlayerInvTest, OptionsReadAsWrittenAndInvalidTextsAreRewritten)
{
    struct Case {
        const char* key;
        const char* stored;   // 0: missing
        int (*load)(void);
        int want;
        const char* after;
    };
    // A valid text is kept exactly as stored, even in mixed case such as TrUe. A missing or
    // unknown one is replaced by a valid text, so "maybe" reads as 0 and becomes FALSE.
    const Case cases[] = {
        {"AutoAim", "yes", Player_LoadAutoAim, 1, "TRUE"},
        {"AutoAim", "false", Player_LoadAutoAim, 0, "false"},
        {"Crosshair", nullptr, Player_LoadCrosshair, 0, "FALSE"},
        {"HeadWave", "TrUe", Player_LoadHeadWave, 1, "TrUe"},
        {"MovePitchReturn", "maybe", Player_LoadMovePitchReturn, 0, "FALSE"},
        {"MapPreference", "MAPOFFSCREEN", Player_LoadMapPreference, 3, "MAPOFFSCREEN"},
        {"MapPreference", "mapoffscreen mapaligned", Player_LoadMapPreference, 4, "mapoffscreen mapaligned"},
        {"MapPreference", nullptr, Player_LoadMapPreference, 3, "mapoverlay maporiented"},
    };
    for (const Case& c : cases) {
        prefs.clear();
        // A missing preference must stay out of the map, because the fixture's hook reports it as
        // missing only when the key is not found.
        if (c.stored)
            prefs[c.key] = c.stored;
        EXPECT_EQ(c.load(), c.want) << c.key << " " << (c.stored ? c.stored : "(missing)");
        EXPECT_EQ(prefs[c.key], c.after) << c.key;
    }
    // Infinite fuel on by toggle adds 100 twice, set on adds 100 once.
    Spawn(HALL, 8.0f, 0.0f, 8.0f, 0);
    const int32_t fuel = Player_PickupItem(player, "ifuel", 0);
    ASSERT_GT(fuel, 0);
    // The switch is turned off first, so that the toggle below is sure to turn it on.
    Player_SetInfiniteFuel(0);
    Player_ToggleInfiniteFuel();
    // The item starts with 10, and switching on by toggle adds 2 x 100, giving 210. Toggling off
    // takes nothing away, so setting it on afterwards gives 310, still below the maximum of 500.
    EXPECT_EQ(Player_GetItemCount(player, fuel), 210);
    Player_ToggleInfiniteFuel();
    Player_SetInfiniteFuel(1);
    EXPECT_EQ(Player_GetItemCount(player, fuel), 310);
    // Turned off again so that the setting does not carry over into a later test.
    Player_SetInfiniteFuel(0);
}

}  // namespace
