// The world with the level mechanics and a scratch folder of files, the item
// and sound modules, and the Shot and Weapon modules open for the level. A
// small player of the test's own (an actor, 25 inventory slots and a current
// weapon) stands behind the weapon hooks; the sounds, effects and objects the
// combat asks for are recorded.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/Math.h"
#include "core/Tokenize.h"
#include "devices/Sound.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "tests/core/TestHost.h"
#include "tests/world/MechFiles.h"

namespace combattest {

// One recorded hook call. The count is the hook's own number for dust, splash, blood and bubbles,
// 1 for a hole or a single bubble, and 0 for a stopped sound, which also has no sector and a zero
// position.
struct Effect {
    std::string what;
    Sector* sector;
    float pos[3];
    int count;
};
inline std::vector<Effect> effects;
inline std::vector<std::string> objects;      // createObject item names
// The list's length after each push also serves as the handle of that sound, so entry i belongs to
// handle i + 1.
inline std::vector<DigiSound*> sounds;        // played sounds
inline uint32_t stats[15];

// The match is on the whole name, so "bubble" and "bubbles" are counted apart.
inline int Count(const std::string& what)
{
    int n = 0;
    for (const Effect& e : effects)
        n += e.what == what;
    return n;
}

// The test's player: slot items are movable handles of WeaponItem records
// (weapons) or plain counted items (by name).
struct TestItem {
    std::string name;
    int32_t count;
};
struct TestPlayer {
    Actor* actor = nullptr;
    // Indexed by slot number; entry 0 stays empty because slot 0 means "not found". The handles
    // put here belong to the player until TearDown frees them.
    MHANDLE slots[26] = {};
    std::map<int, TestItem> items;   // non-weapon slots 11..25
    // 0 means no weapon in hand, and the currentWeapon hook then returns null.
    int current = 0;                 // current weapon slot
    int32_t body = 3;                // the actor's body chor
    uint32_t cheats = 0;
    float percentage = 100.0f;
    std::vector<int> selected;
    std::vector<std::string> removed;
};
inline TestPlayer player;
// The cast result is only a token to pass around: it points at a TestPlayer, so nothing may read
// it as a real PlayerRecord. The hooks ignore it and use the global player.
inline PlayerRecord* ThePlayer() { return reinterpret_cast<PlayerRecord*>(&player); }

// Finds a slot by name without regard to case. Plain items are searched before weapons, so an item
// wins over a weapon of the same name; 0 means neither has it.
inline int FindItem(PlayerRecord*, const char* name)
{
    for (auto& [slot, item] : player.items)
        if (strcasecmp(item.name.c_str(), name) == 0)
            return slot;
    for (int s = 1; s <= 9; ++s)
        if (player.slots[s]) {
            // The handle is dereferenced anew on each pass because the record behind it can move.
            auto* w = static_cast<WeaponItem*>(*player.slots[s]);
            if (strcasecmp(w->inv.name, name) == 0)
                return s;
        }
    return 0;
}

class CombatFixture : public mechtest::MechFilesFixture {
protected:
    void SetUp() override
    {
        mechtest::MechFilesFixture::SetUp();
        Math_BuildTables();
        // Restarting from a fixed seed keeps a test's random draws independent of the tests that
        // ran before it.
        Math_SetRandomState(MATH_RANDOM_SEED);
        effects.clear();
        objects.clear();
        sounds.clear();
        std::memset(stats, 0, sizeof stats);
        player = TestPlayer{};
        // A failed assertion here leaves SetUp at once, and the test body is then skipped, so no
        // test runs on half-started modules.
        ASSERT_EQ(Tokenize_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Item_SysInitialize(&services, nullptr), 0);
        // Give allocates its definitions under the ITEM type, so this loader has to be registered
        // before the first weapon is handed out.
        Res_RegisterType(ResType("ITEM"), Item_LoadItem);
        Res_RegisterType(ResType("WAXF"), Wax_ResourceHandler);
        ASSERT_EQ(Wax_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Wax_SysStartup(), 0);
        ASSERT_EQ(Shot_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Shot_SysStartup(), 0);
        ASSERT_EQ(Weapon_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Weapon_SysStartup(), 0);
        Shot_RegisterFuncs();
        Weapon_RegisterHandlers();
        // The hook lambdas capture nothing and work on the namespace's variables. They read
        // player.actor when called, which is why they can be installed before MakePlayer has run.
        ShotHooks sh{};
        sh.localPlayerActor = [] { return player.actor; };
        sh.localPlayer = [] { return ThePlayer(); };
        sh.levelStats = [] { return stats; };
        sh.playSoundAtActor = [](DigiSound* s, Actor*, int, int, int) -> void* {
            sounds.push_back(s);
            // The size is taken after the push, so the first sound returns 1 and the second 2,
            // never a null handle. Sounds at a position share the same numbering.
            return reinterpret_cast<void*>(intptr_t(sounds.size()));
        };
        sh.playSoundAtPosition = [](DigiSound* s, Sector*, const float*, int, int, int) -> void* {
            sounds.push_back(s);
            return reinterpret_cast<void*>(intptr_t(sounds.size()));
        };
        // Only the fact of a stop is recorded, not which handle; the sound stays in the list of
        // played sounds.
        sh.stopSound = [](void*) { effects.push_back({"stop", nullptr, {}, 0}); };
        sh.bulletImpact = [](Sector* s, const float* p, int n) { effects.push_back({"dust", s, {p[0], p[1], p[2]}, n}); };
        sh.bulletHole = [](Sector* s, const float* p) { effects.push_back({"hole", s, {p[0], p[1], p[2]}, 1}); };
        sh.smallSplash = [](Sector* s, const float* p, int n) { effects.push_back({"splash", s, {p[0], p[1], p[2]}, n}); };
        sh.blood = [](Sector* s, const float* p, int n) { effects.push_back({"blood", s, {p[0], p[1], p[2]}, n}); };
        sh.bubbles = [](Sector* s, const float* p, int n) { effects.push_back({"bubbles", s, {p[0], p[1], p[2]}, n}); };
        sh.spawnBubble = [](Sector* s, const float* p) { effects.push_back({"bubble", s, {p[0], p[1], p[2]}, 1}); };
        // Stands in a bare actor at the asked position. The name is recorded but no item file is
        // loaded for it, so a test needs none for the objects the combat drops.
        sh.createObject = [](const char* name, Sector* s, const float* p, int) -> Actor* {
            objects.push_back(name);
            Actor* a = Actor_NewWithNID(0);
            Actor_SetPosition(a, p[0], p[1], p[2], s);
            return a;
        };
        Shot_SetHooks(&sh);
        WeaponHooks wh{};
        wh.currentPlayer = [] { return ThePlayer(); };
        wh.playerActor = [](PlayerRecord*) { return player.actor; };
        wh.currentWeapon = [](PlayerRecord*) -> MHANDLE {
            return player.current >= 1 && player.current <= 9 ? player.slots[player.current] : nullptr;
        };
        // Plain items live in the map and not in the handle array, so their slots give null here
        // and show up only through itemCount.
        wh.slotItem = [](PlayerRecord*, int slot) -> MHANDLE { return slot >= 1 && slot <= 25 ? player.slots[slot] : nullptr; };
        wh.findItem = FindItem;
        // The null check matters because empty slots hold null: without it a null handle would
        // match the first empty slot.
        wh.findItemByHandle = [](PlayerRecord*, MHANDLE h) {
            for (int s = 1; s <= 25; ++s)
                if (h && player.slots[s] == h)
                    return s;
            return 0;
        };
        wh.itemCount = [](PlayerRecord*, int slot) -> int32_t {
            // A lookup with find leaves the map alone. Indexing would add an entry for an absent
            // slot, and giveItem numbers new slots by the map's size.
            auto it = player.items.find(slot);
            return it == player.items.end() ? 0 : it->second.count;
        };
        // A count of 0 keeps the entry, so FindItem still finds the item by name.
        wh.setItemCount = [](PlayerRecord*, int slot, int32_t n) { player.items[slot].count = n; };
        wh.removeItemByName = [](PlayerRecord* p, const char* name) {
            // Recorded before the lookup, so a request to remove something the player does not
            // hold is seen too.
            player.removed.push_back(name);
            int slot = FindItem(p, name);
            // For a weapon slot or 0 the map normally has no such key and this does nothing; the
            // weapon's handle is cleared below.
            player.items.erase(slot);
            if (slot >= 1 && slot <= 9)
                player.slots[slot] = nullptr;
        };
        wh.selectWeapon = [](PlayerRecord*, int slot) {
            player.selected.push_back(slot);
            player.current = slot;
            return 0;
        };
        wh.giveItem = [](PlayerRecord* p, const char* name, int32_t n) {
            int slot = FindItem(p, name);
            if (!slot) {
                // With an empty map the first new item gets slot 11 and the next one 12. The entry
                // starts at 0 because the amount is added below for new and known items alike.
                slot = 11 + int(player.items.size());
                player.items[slot] = {name, 0};
            }
            player.items[slot].count += n;
            return slot;
        };
        // The shoot, punch and default body chors are 7, 8 and 3, all different, so a test can
        // tell which one was used.
        wh.shootChor = [](PlayerRecord*) { return 7; };
        wh.punchChor = [](PlayerRecord*) { return 8; };
        wh.bodyChor = [](PlayerRecord*) { return player.body; };
        wh.percentage = [](PlayerRecord*) { return player.percentage; };
        wh.cheatFlags = [] { return player.cheats; };
        Weapon_SetHooks(&wh);
        Weapon_SetPanelHooks(nullptr);
        // The modules open only after both hook sets are in place, so whatever they ask for while
        // opening reaches the recorders.
        ASSERT_EQ(Shot_SysOpen(), 0);
        ASSERT_EQ(Weapon_SysOpen(), 0);
        frameTime = 1.0f / 30.0f;
    }

    void TearDown() override
    {
        Weapon_SysClose();
        Shot_SysClose();
        WeaponPanel_Free();
        // The handles must be freed before the player is reset below, since the reset forgets
        // them.
        for (MHANDLE h : player.slots)
            if (h)
                services.handleFree(h);
        player = TestPlayer{};
        Weapon_SetPanelHooks(nullptr);
        Weapon_SysShutdown();
        Weapon_SysTerminate();
        Shot_SysShutdown();
        Shot_SysTerminate();
        Shot_SetHooks(nullptr);
        Weapon_SetHooks(nullptr);
        Wax_SysShutdown();
        Wax_SysTerminate();
        Res_PurgeAll();
        Item_SysTerminate();
        Tokenize_SysTerminate();
        // The base fixture goes last because the modules above were started on its services.
        mechtest::MechFilesFixture::TearDown();
    }

    // An item file in the scratch folder.
    void Item(const std::string& name, const std::string& func, const std::string& anim,
              const std::vector<std::string>& data)
    {
        Put(name + ".itm", testhost::ItemFileText(name, func, anim, data));
    }

    // A weapon built by its handler from an item file, put in a slot.
    MHANDLE Give(int slot, const std::string& file, const char* handler)
    {
        // The slot should be empty, since its handle is overwritten. Giving a weapon does not
        // select it; a test sets player.current or goes through selectWeapon.
        MHANDLE d = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("ITEM"), (file + ".itm").c_str()));
        EXPECT_NE(d, nullptr);
        // Takes away any item left pending by the load, so that the second take returns what the
        // handler made.
        Inv_TakeCreatedItem();
        // The 4 is the number of arguments that follow it and must change with them.
        CmmEng_CallFunc(handler, 4, reinterpret_cast<intptr_t>(ThePlayer()), intptr_t(101),
                        reinterpret_cast<intptr_t>(d), reinterpret_cast<intptr_t>(file.c_str()));
        MHANDLE h = Inv_TakeCreatedItem();
        Res_Free(reinterpret_cast<intptr_t>(d));
        player.slots[slot] = h;
        return h;
    }
    // The pointer holds only while the record stays put, so fetch it again after calls that may
    // move memory.
    WeaponItem* W(MHANDLE h) { return static_cast<WeaponItem*>(*h); }

    // The player: an actor in room A looking along +z.
    Actor* MakePlayer(float x = 5.0f, float z = 2.0f)
    {
        // Request and Throw read player.actor directly, so this must run before either of them.
        player.actor = Place(0, x, 0.0f, z);
        player.actor->height = 5.0f;
        player.actor->radius = 1.0f;
        player.actor->logicClass = LC_PLAYER;
        return player.actor;
    }
    Actor* MakeEnemy(int sector, float x, float z, uint32_t cls = LC_BADGUY | LC_LOGIC)
    {
        Actor* e = Place(sector, x, 0.0f, z);
        e->height = 5.0f;
        e->radius = 1.0f;
        e->logicClass = cls;
        return e;
    }

    // The hit messages posted to this machine: (target, request). Other
    // messages are handed to the logic nodes of their targets.
    struct Hit {
        uint32_t target;
        uint32_t attacker;
        ShotRequest shot;
    };
    // Empties the queue: every waiting message is consumed, so a second call returns only hits
    // posted since. A test that wants events delivered to the logics must call this even if it
    // ignores the hits.
    std::vector<Hit> TakeHits()
    {
        std::vector<Hit> hits;
        while (MHANDLE h = Router_GetMessage(MSG_CLASS_DBM)) {
            uint32_t length = Router_GetMessageLength(h);
            auto* r = static_cast<const uint8_t*>(Memory_LockHandle(h));
            Hit hit{NetMsg_GetTarget(r), 0, {}};
            uint32_t type = NetMsg_GetType(r);
            // The type word also carries flag bits such as MSG_IN_DISPATCH, so it is masked before
            // comparing.
            if ((type & MSG_TYPE_MASK) == MSG_DbmShot) {
                if (Shot_ReadHitMessage(r, length, &hit.shot, &hit.attacker) == 0)
                    hits.push_back(hit);
            } else if (void* target = Dbm_ResolveNID(NetMsg_GetTarget(r))) {
                // Events go to the logic nodes of their target, as the object database does.
                uint32_t words[3] = {0, 0, 0};
                if (NetMsg_BreakDbmMessage(r, length, &words[0], &words[1], &words[2]) == 0) {
                    // The message's own dispatch state holds only while its target handles it; the
                    // previous state is put back afterwards.
                    int previous = DB_SetInDispatch((type & MSG_IN_DISPATCH) != 0);
                    DB_SendToLogics(target, type & MSG_TYPE_MASK, words, words[0], 0xFFFFFFFFu);
                    DB_SetInDispatch(previous);
                }
            }
            // The raw pointer reaches into the locked block, so the unlock waits until the message
            // has been read and delivered.
            Memory_UnlockHandle(h);
            Router_FreeMessage(h);
        }
        return hits;
    }

    // One request straight from the player's eye.
    ShotRequest Request(int32_t kind, float damage, uint16_t pitch, uint16_t yaw, float range = 30.0f)
    {
        ShotRequest r{};
        r.kind = kind;
        r.effects = 1;
        r.damage = damage;
        r.mass = 1.0f;
        r.rate = 10.0f;
        r.range = range;
        r.origin[0] = player.actor->pos[0];
        // Half of the height of 5 given to players and enemies, so a level shot on a flat floor at
        // 0 meets an enemy in the middle.
        r.origin[1] = 2.5f;
        r.origin[2] = player.actor->pos[2];
        r.pitch = pitch;
        r.yaw = yaw;
        r.sector = player.actor->pSector;
        r.shooter = player.actor;
        return r;
    }

    // Throws a request with the player out of its own way, as the weapons do.
    int32_t Throw(ShotRequest* r, int first = 0)
    {
        uint32_t saved = player.actor->flags;
        // The shot starts at the player's own position, so the player must not collide while it is
        // thrown.
        player.actor->flags |= ACTOR_NO_COLLIDE;
        int32_t result = Shot_ThrowProjectile(r, nullptr, first);
        // The whole flag word is put back, which also undoes any other change the throw made to
        // the player's flags.
        player.actor->flags = saved;
        return result;
    }

    // Runs the world's actors for n ticks of frameTime.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The clock counts whole milliseconds, 33 for a frameTime of a thirtieth of a second,
            // so 30 ticks add 990 ms to the clock against one second of frame time.
            worldtest::gameTime += 33;
            Actor_ProcessAll();
        }
    }
};

}  // namespace combattest
