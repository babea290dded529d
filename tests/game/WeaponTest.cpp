// The weapon state machine, descriptors, firing, reload and the thrown weapons.
#include <cstdlib>

#include "tests/game/CombatFixture.h"
#include "tools/WaxWriter.h"

using namespace combattest;

namespace {

// Codes a spied handler received: code and fourth word.
std::vector<std::pair<int32_t, intptr_t>> calls;
std::string spied;

int32_t Spy(int32_t count, intptr_t* words)
{
    int32_t code = int32_t(words[1]);
    if (code != 101)
        calls.push_back({code, count > 3 ? words[3] : 0});
    return CmmEng_CallFuncArgv(spied.c_str(), count, words);
}

// The sprite's chors: 0 rest, 1 fire (action, end), 2 dry (end), 3 reload
// (action, loop), 4 wind-up (pause, action, end).
std::vector<uint8_t> Costume()
{
    WaxDesc d;
    uint8_t px = 5;
    d.cells.push_back(WaxWriter_CelCell(&px, 1, 1, 0));
    WaxFrameDesc f;
    f.layers.push_back({});
    d.frames.push_back(f);
    const uint16_t CALL = 0xFFFB, END = 0xFFFF, LOOP = 0xFFFE, PAUSE = 0xFFF9;
    std::vector<std::vector<uint16_t>> scripts = {
        {0, LOOP, 0},
        {0, CALL, 1, 1, 0, END, 0},
        {0, END, 0},
        {0, CALL, 1, 1, 0, LOOP, 0},
        {0, PAUSE, 0, 0, CALL, 1, 1, 0, END, 0},
    };
    for (auto& s : scripts) {
        WaxChorDesc c;
        c.rate = 30;
        c.dirs = 1;
        c.length = uint32_t(s.size());
        c.script = s;
        d.chors.push_back(c);
    }
    return WaxWriter_Build(d);
}

WaxInstance* sprite;
int SpriteRaised(void) { return sprite ? 1 : 0; }
WaxInstance* Sprite(void) { return sprite; }

}  // namespace

class WeaponTest : public CombatFixture {
protected:
    MHANDLE costume = nullptr;
    void SetUp() override
    {
        CombatFixture::SetUp();
        calls.clear();
        std::vector<uint8_t> bytes = Costume();
        costume = Wax_LoadCostumeFromMemory(bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(costume, nullptr);
        sprite = Wax_CreateInstance(reinterpret_cast<intptr_t>(costume));
        WeaponPanelHooks p{};
        p.weaponInstance = Sprite;
        p.isWeaponRaised = SpriteRaised;
        Weapon_SetPanelHooks(&p);
        MakePlayer();
        const std::vector<std::string> gun = {"INT REST_CHOR 0", "INT FIRE_CHOR_1 1", "INT FIRE_CHOR_2 1",
                                              "INT NO_AMMO_CHOR_1 2", "INT NO_AMMO_CHOR_2 2", "INT RELOAD_CHOR 3",
                                              "INT SHOT_CAPACITY 6", "INT SHOT_MULTIPLES 1", "STR AMMO ammo",
                                              "FLOAT RANGE_1 40", "FLOAT EFFRANGE_1 30", "FLOAT DAMAGE_1 2",
                                              "FLOAT RANGE_2 40", "FLOAT EFFRANGE_2 30", "FLOAT DAMAGE_2 2",
                                              "INT FLASH_INTENSITY 9"};
        Item("ipistol", "Weapon_PistolHandler", "pistol.nwx", gun);
        Item("idbsg", "Weapon_DBShotgunHandler", "dbsg.nwx", gun);
        Item("pknife", "NULL", "NULL",
             {"FLOAT COLLIDE_RADIUS 0.3", "INT ALLOW_BOUNCE 1", "STR DEAD_ITEM iknife", "FLOAT THROW_PITCH 0"});
        Item("iknife", "Weapon_KnifeHandler", "knife.nwx",
             {"INT REST_CHOR 0", "INT FIRE_CHOR_1 4", "INT FIRE_CHOR_2 1", "STR PROJECTILE pknife",
              "INT MAX_COUNT 10", "FLOAT RATE_1 40", "FLOAT DAMAGE_1 5", "FLOAT MASS_1 1", "FLOAT RANGE_2 5",
              "FLOAT EFFRANGE_2 4", "FLOAT SPREAD_2 10"});
    }
    void TearDown() override
    {
        if (sprite)
            Wax_FreeInstance(sprite);
        sprite = nullptr;
        Weapon_SetPanelHooks(nullptr);
        Wax_FreeCostume(costume);
        CombatFixture::TearDown();
    }
    // A weapon in a slot made current, with its handler spied on.
    MHANDLE Arm(int slot, const std::string& file, const char* handler)
    {
        MHANDLE h = Give(slot, file, handler);
        EXPECT_NE(h, nullptr);
        spied = handler;
        CmmEng_AddFunc("Spy", Spy, 0);
        std::strcpy(W(h)->handlerName, "Spy");
        std::strcpy(W(h)->inv.logic, "Spy");
        player.current = slot;
        Weapon_Process();
        calls.clear();
        return h;
    }
    void Send(MHANDLE h, int32_t code)
    {
        worldtest::gameTime += 300;   // presses are spaced 250 ms at least
        CmmEng_CallFunc("Spy", 4, reinterpret_cast<intptr_t>(ThePlayer()), intptr_t(code),
                        reinterpret_cast<intptr_t>(h), intptr_t(0));
    }
    void Event(const char* logic, MHANDLE h, int32_t event)
    {
        CmmEng_CallFunc(logic, 2, reinterpret_cast<intptr_t>(h), intptr_t(event));
    }
    using Calls = std::vector<std::pair<int32_t, intptr_t>>;
};

// Holding button 1 fires again at every end of the firing sequence; letting
// go ends the mode at the next sequence end and the sprite goes to rest.
TEST_F(WeaponTest, HoldingFireRepeatsAndReleaseEndsTheMode)
{
    MHANDLE h = Arm(2, "ipistol", "Weapon_PistolHandler");
    W(h)->loadedShots = 6;
    Send(h, WEAPON_MSG_FIRE1);
    Weapon_Process();
    EXPECT_EQ(Weapon_GetMachine()->state, 0);
    EXPECT_EQ(Wax_GetChor(sprite), 1);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_ACTION);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_END);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_ACTION);
    EXPECT_EQ(W(h)->loadedShots, 4);
    Send(h, WEAPON_MSG_FIRE1_UP);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_END);
    Weapon_Process();
    EXPECT_EQ(calls, (Calls{{105, 0}, {-99, 0}, {-98, 0}, {106, 0}, {-97, 0}}));
    EXPECT_EQ(Weapon_GetMachine()->state, -1);
    EXPECT_EQ(Wax_GetChor(sprite), 0);
    EXPECT_EQ(player.actor->pSector ? stats[0] : 0u, 2u);   // two requests built
}

// Button 2 during mode 0 ends it and starts mode 1: a pistol (end rule 1) as
// soon as the action frame was seen, a double-barrelled shotgun (end rule 2)
// only after the sequence ended.
TEST_F(WeaponTest, SwitchingModesFollowsTheEndRule)
{
    struct Case {
        const char* file;
        const char* handler;
        const char* logic;
        bool needsSequenceEnd;
    } cases[] = {{"ipistol", "Weapon_PistolHandler", "Weapon_PistolWaxLogic", false},
                 {"idbsg", "Weapon_DBShotgunHandler", "Weapon_DBShotgunWaxLogic", true}};
    int slot = 2;
    for (const Case& c : cases) {
        MHANDLE h = Arm(slot++, c.file, c.handler);
        W(h)->loadedShots = 6;
        Send(h, WEAPON_MSG_FIRE1);
        Weapon_Process();
        Event(c.logic, h, WEAPON_EVENT_ACTION);
        Send(h, WEAPON_MSG_FIRE2);
        Weapon_Process();
        if (c.needsSequenceEnd) {
            EXPECT_EQ(calls, (Calls{{105, 0}, {-99, 0}, {107, 0}})) << c.file;
            Event(c.logic, h, WEAPON_EVENT_END);
            Weapon_Process();
        }
        EXPECT_EQ(calls, (Calls{{105, 0}, {-99, 0}, {107, 0}, {-97, 0}, {-99, 1}})) << c.file;
        EXPECT_EQ(Weapon_GetMachine()->state, 1) << c.file;
        Weapon_Reset();
        calls.clear();
    }
}

// A second press within 250 ms of the last accepted one is dropped; a press
// released before the mode could start leaves no request.
TEST_F(WeaponTest, PressSpacingAndCancelledRequests)
{
    MHANDLE h = Arm(2, "ipistol", "Weapon_PistolHandler");
    W(h)->loadedShots = 6;
    Send(h, WEAPON_MSG_FIRE1);
    CmmEng_CallFunc("Spy", 4, reinterpret_cast<intptr_t>(ThePlayer()), intptr_t(WEAPON_MSG_FIRE2),
                    reinterpret_cast<intptr_t>(h), intptr_t(0));
    EXPECT_EQ(Weapon_GetMachine()->request, 0);   // the second press was dropped
    Weapon_Process();
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_ACTION);
    Send(h, WEAPON_MSG_FIRE2);
    EXPECT_EQ(Weapon_GetMachine()->request, 1);
    Send(h, WEAPON_MSG_FIRE2_UP);
    EXPECT_EQ(Weapon_GetMachine()->request, -1);
}

// A held reload button loads one shot per action frame of the looping reload
// sequence until the ammunition item is used up.
TEST_F(WeaponTest, ReloadLoadsOneShotPerActionFrame)
{
    MHANDLE h = Arm(2, "ipistol", "Weapon_PistolHandler");
    W(h)->loadedShots = 1;
    player.items[11] = {"AMMO", 2};
    Send(h, WEAPON_MSG_RELOAD);
    Weapon_Process();
    EXPECT_TRUE(Weapon_IsReloading());
    EXPECT_EQ(Wax_GetChor(sprite), 3);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_ACTION);
    EXPECT_EQ(W(h)->loadedShots, 2);
    EXPECT_EQ(player.items[11].count, 1);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_GOTO);
    EXPECT_EQ(calls.back(), (std::pair<int32_t, intptr_t>{-98, 3}));
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_ACTION);
    EXPECT_EQ(W(h)->loadedShots, 3);
    EXPECT_EQ(player.removed, std::vector<std::string>{"AMMO"});
    EXPECT_FALSE(Weapon_IsReloading());
    EXPECT_EQ(Wax_GetChor(sprite), 0);
}

// Reload does nothing on a full weapon or without ammunition; the knife does
// not take the reload button at all.
TEST_F(WeaponTest, ReloadRefusals)
{
    MHANDLE h = Arm(2, "ipistol", "Weapon_PistolHandler");
    W(h)->loadedShots = 6;
    player.items[11] = {"AMMO", 5};
    Send(h, WEAPON_MSG_RELOAD);
    Weapon_Process();
    EXPECT_FALSE(Weapon_IsReloading());
    W(h)->loadedShots = 2;
    player.items.clear();
    Send(h, WEAPON_MSG_RELOAD);
    Weapon_Process();
    EXPECT_FALSE(Weapon_IsReloading());
    MHANDLE k = Arm(3, "iknife", "Weapon_KnifeHandler");
    Send(k, WEAPON_MSG_RELOAD);
    EXPECT_EQ(Weapon_GetMachine()->request, -1);
}

// Firing with nothing loaded shows the dry chor and clicks.
TEST_F(WeaponTest, DryFire)
{
    MHANDLE h = Arm(2, "ipistol", "Weapon_PistolHandler");
    Send(h, WEAPON_MSG_FIRE1);
    Weapon_Process();
    EXPECT_EQ(Wax_GetChor(sprite), 2);
    Event("Weapon_PistolWaxLogic", h, WEAPON_EVENT_ACTION);
    EXPECT_EQ(W(h)->loadedShots, 0);
}

// The knife flies at the power of its wind-up and, once it lies still,
// becomes its pickup item.
TEST_F(WeaponTest, KnifeFliesAtTheWindUpsPowerAndBecomesAPickup)
{
    struct Case {
        uint32_t heldMs;
        float power;
    } cases[] = {{200, 0.5f}, {700, 0.7f}, {3000, 1.0f}};
    MHANDLE h = Arm(3, "iknife", "Weapon_KnifeHandler");
    W(h)->inv.count = 5;
    for (const Case& c : cases) {
        Send(h, WEAPON_MSG_FIRE1);
        Weapon_Process();
        ASSERT_EQ(Weapon_GetMachine()->state, WEAPON_STATE_KNIFE_WOUND);
        worldtest::gameTime += c.heldMs - 300;
        Send(h, WEAPON_MSG_FIRE1_UP);
        EXPECT_NEAR(Weapon_GetMachine()->throwPower, c.power, 0.01f);
        EXPECT_EQ(Weapon_GetMachine()->state, 0);
        EXPECT_FALSE(Wax_IsPaused(sprite));
        uint32_t before = Actor_GetCounter();
        Event("Weapon_KnifeWaxLogic", h, WEAPON_EVENT_ACTION);
        Actor* knife = Actor_FindByNumber(before + 1);
        ASSERT_NE(knife, nullptr);
        float v = std::sqrt(knife->vel[0] * knife->vel[0] + knife->vel[1] * knife->vel[1] +
                            knife->vel[2] * knife->vel[2]);
        EXPECT_NEAR(v, 40.0f * c.power, 0.01f);
        EXPECT_TRUE(knife->flags & ACTOR_VISIBLE);
        Event("Weapon_KnifeWaxLogic", h, WEAPON_EVENT_END);
        Weapon_Process();
        EXPECT_EQ(Weapon_GetMachine()->state, -1);
        // Let it fly, bounce and settle.
        for (int i = 0; i < 400 && Actor_IsValid(knife) && knife->number == before + 1; ++i)
            Tick(1);
        EXPECT_FALSE(Actor_IsValid(knife) && knife->number == before + 1);
        ASSERT_FALSE(objects.empty());
        EXPECT_EQ(objects.back(), "IKNIFE");
    }
    EXPECT_EQ(W(h)->inv.count, 2);
}

// The last knife thrown selects slot 1 and removes the knife item.
TEST_F(WeaponTest, LastKnifeSelectsSlotOneAndGoesAway)
{
    MHANDLE h = Arm(3, "iknife", "Weapon_KnifeHandler");
    W(h)->inv.count = 1;
    Send(h, WEAPON_MSG_FIRE1);
    Weapon_Process();
    Send(h, WEAPON_MSG_FIRE1_UP);
    Event("Weapon_KnifeWaxLogic", h, WEAPON_EVENT_ACTION);
    EXPECT_EQ(W(h)->inv.count, 0);
    Event("Weapon_KnifeWaxLogic", h, WEAPON_EVENT_END);
    EXPECT_EQ(player.selected, std::vector<int>{1});
    ASSERT_EQ(player.removed.size(), 1u);
    EXPECT_EQ(player.removed[0], "IKNIFE");
    services.handleFree(h);
}

// Descriptor defaults and the per-character variant.
TEST_F(WeaponTest, DescriptorDefaultsAndCharacterVariant)
{
    Item("iplain", "Weapon_PistolHandler", "plain.nwx", {});
    MHANDLE h = Give(4, "iplain", "Weapon_PistolHandler");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(W(h)->inv.maxCount, 1);
    EXPECT_FLOAT_EQ(W(h)->kickAmount, 0.2f);
    EXPECT_EQ(W(h)->inv.itemClass, uint32_t(WEAPON_CLASS));
    EXPECT_STREQ(W(h)->spriteCostume, "PLAIN.nwx");
    EXPECT_STREQ(W(h)->handlerName, "Weapon_PistolHandler");
    EXPECT_FALSE(W(h)->hasScope);
    // Character 'B' has its own variant "IBPLAIN": its FUNC and keys, the base NAME.
    Item("ibplain", "Weapon_RifleHandler", "plain.nwx", {"INT MAX_COUNT 3", "INT SCOPE_REST_CHOR 4"});
    WeaponHooks wh = *Weapon_GetHooks();
    wh.characterLetter = [](PlayerRecord*) { return 'B'; };
    Weapon_SetHooks(&wh);
    MHANDLE v = Give(5, "iplain", "Weapon_PistolHandler");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(W(v)->inv.name, "IPLAIN");
    EXPECT_STREQ(W(v)->inv.logic, "Weapon_RifleHandler");
    EXPECT_EQ(W(v)->inv.maxCount, 3);
    EXPECT_EQ(W(v)->scopeRestChor, 0);   // SCOPE_* keys need SCOPE_ITEM
}

// Reload from a short ammunition item; freeing gives loaded shots back.
TEST_F(WeaponTest, ReloadAndFreeMoveShotsBetweenWeaponAndAmmunition)
{
    MHANDLE h = Give(2, "ipistol", "Weapon_PistolHandler");
    W(h)->loadedShots = 1;
    player.items[11] = {"AMMO", 3};
    Weapon_Reload(W(h), 0);
    EXPECT_EQ(W(h)->loadedShots, 4);
    EXPECT_EQ(player.removed, std::vector<std::string>{"AMMO"});
    CmmEng_CallFunc("Weapon_PistolHandler", 4, reinterpret_cast<intptr_t>(ThePlayer()), intptr_t(102),
                    reinterpret_cast<intptr_t>(h), intptr_t(0));
    ASSERT_EQ(FindItem(ThePlayer(), "AMMO"), 11);
    EXPECT_EQ(player.items[11].count, 4);
}

// The saved form of a weapon reads back; a name that is no weapon logic, or a
// cut stream, is refused.
TEST_F(WeaponTest, WeaponItemSaveAndRestore)
{
    MHANDLE h = Give(2, "ipistol", "Weapon_PistolHandler");
    W(h)->loadedShots = 5;
    worldtest::BeginSave();
    CmmEng_CallFunc("Weapon_PistolHandler", 4, reinterpret_cast<intptr_t>(ThePlayer()), intptr_t(123),
                    reinterpret_cast<intptr_t>(h), reinterpret_cast<intptr_t>(worldtest::Transfer));
    std::vector<uint8_t> saved = worldtest::stream;
    // The record as the inventory's restore hands it over: its size read first.
    MHANDLE r = services.handleAlloc(sizeof(WeaponItem));
    std::memset(*r, 0, sizeof(WeaponItem));
    W(r)->inv.recordBytes = sizeof(WeaponItem);
    worldtest::BeginRestore();
    EXPECT_EQ(weapon_RestoreItem(worldtest::Transfer, r), 0);
    EXPECT_EQ(W(r)->loadedShots, 5);
    EXPECT_EQ(W(r)->shotCapacity, 6);
    EXPECT_STREQ(W(r)->ammo, "AMMO");
    EXPECT_STREQ(W(r)->animLogic, "Weapon_PistolWaxLogic");
    EXPECT_FLOAT_EQ(W(r)->mode[0].damage, 2.0f);
    EXPECT_EQ(W(r)->self, r);
    // A handler name that is not one of ours.
    worldtest::stream = saved;
    worldtest::stream[1] = 'X';
    worldtest::BeginRestore();
    EXPECT_EQ(weapon_RestoreItem(worldtest::Transfer, r), 1);
    worldtest::stream.resize(saved.size() / 2);
    worldtest::BeginRestore();
    EXPECT_EQ(weapon_RestoreItem(worldtest::Transfer, r), 1);
    services.handleFree(r);
    // A record shorter than a weapon's (a damaged save's size word): the
    // handler refuses it through the restore code, reading nothing past it.
    for (uint32_t size : {uint32_t(sizeof(InvItem)), uint32_t(sizeof(WeaponItem) - 16)}) {
        MHANDLE shortRecord = services.handleAlloc(size);
        std::memset(*shortRecord, 0, size);
        static_cast<InvItem*>(*shortRecord)->recordBytes = size;
        worldtest::stream = saved;
        worldtest::BeginRestore();
        EXPECT_EQ(CmmEng_CallFunc("Weapon_PistolHandler", 4, intptr_t(0), intptr_t(124),
                                  reinterpret_cast<intptr_t>(shortRecord),
                                  reinterpret_cast<intptr_t>(worldtest::Transfer)),
                  1)
            << size;
        services.handleFree(shortRecord);
    }
}

// SHOT_MULTIPLES is bounded as the enemies' is: at most 16 pellets a round
// (each a trace), none below 0, from the descriptor and from a saved game.
TEST_F(WeaponTest, ShotMultiplesAreBounded)
{
    const struct {
        const char* value;
        int32_t kept;
    } cases[] = {{"2000000000", 16}, {"17", 16}, {"16", 16}, {"7", 7}, {"0", 0}, {"-5", 0}, {"-2147483648", 0}};
    for (const auto& c : cases) {
        Item("imulti", "Weapon_ShotgunHandler", "multi.nwx",
             {"INT SHOT_CAPACITY 6", std::string("INT SHOT_MULTIPLES ") + c.value, "STR AMMO ammo"});
        Res_FlushByName(ResType("ITEM"), "imulti.itm", 1);
        MHANDLE h = Give(3, "imulti", "Weapon_ShotgunHandler");
        ASSERT_NE(h, nullptr) << c.value;
        EXPECT_EQ(W(h)->shotMultiples, c.kept) << c.value;
        // Saved with a value no descriptor gives, restored within the bound.
        W(h)->shotMultiples = std::atoi(c.value);
        worldtest::BeginSave();
        ASSERT_EQ(weapon_SaveItem(worldtest::Transfer, W(h)), 0);
        worldtest::BeginRestore();
        ASSERT_EQ(weapon_RestoreItem(worldtest::Transfer, h), 0) << c.value;
        EXPECT_EQ(W(h)->shotMultiples, c.kept) << c.value;
        player.slots[3] = nullptr;
        services.handleFree(h);
    }
}

// The enemies' weapon records: each a copy of the pistol unless its own file exists.
TEST_F(WeaponTest, EnemyWeaponSlots)
{
    Item("bgsgun", "NULL", "NULL", {"FLOAT DAMAGE_1 7", "FLOAT SPREAD_1 4"});
    Weapon_ForgetEnemyWeapons();
    Weapon_LoadEnemyWeapons();
    EXPECT_FLOAT_EQ(Weapon_GetEnemyWeapon(WEAPON_ENEMY_PISTOL)->damage, 2.0f);
    EXPECT_FLOAT_EQ(Weapon_GetEnemyWeapon(WEAPON_ENEMY_FIST)->damage, 2.0f);
    EXPECT_FLOAT_EQ(Weapon_GetEnemyWeapon(WEAPON_ENEMY_SHOTGUN)->damage, 7.0f);
    EXPECT_EQ(Weapon_FindEnemyWeapon("shotgun"), WEAPON_ENEMY_SHOTGUN);
    EXPECT_EQ(Weapon_FindEnemyWeapon("weapon9"), WEAPON_ENEMY_WEAPON0 + 9);
    EXPECT_EQ(Weapon_FindEnemyWeapon("bazooka"), -1);
    EXPECT_EQ(Weapon_GetEnemyWeapon(15), nullptr);
    ShotRequest r;
    Weapon_FillShot(&r, player.actor, Weapon_GetEnemyWeapon(WEAPON_ENEMY_SHOTGUN), SHOT_BULLET, 0);
    EXPECT_GE(r.damage, 7.0f * 0.9f);
    EXPECT_LT(r.damage, 7.0f * 1.1f);
    EXPECT_EQ(r.shooter, player.actor);
    EXPECT_FLOAT_EQ(r.origin[1], 0.92f * 5.0f);
    Weapon_ForgetEnemyWeapons();
}

// The world's modules start again at every level, and their delete-callback
// lists with them: the weapon module started again must give its callback
// again, or a lit stick held by the rider is left pointing at an actor the
// next level freed.
TEST_F(WeaponTest, AfterTheWorldStartsAgainAHeldProjectileThatIsDeletedIsLetGo)
{
    for (int level = 0; level < 2; ++level) {
        Weapon_SysShutdown();
        DB_SysShutdown();
        ASSERT_EQ(DB_SysStartup(), 0);
        ASSERT_EQ(Weapon_SysStartup(), 0);
        Actor* stick = Actor_NewWithNID(0);
        ASSERT_NE(stick, nullptr);
        Weapon_GetMachine()->heldProjectile = stick;
        Actor_Delete(stick);
        EXPECT_EQ(Weapon_GetMachine()->heldProjectile, nullptr) << "level " << level;
    }
}
