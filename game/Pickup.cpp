// Ground pickups: the pickup table (read, saved, freed), granting it to the
// local player, the readiness of dropped pickups, and the ground logics of
// ordinary pickups, instant health, the star and the cloak, and the team
// objects (flags, bases, ball, document, safe).
#include "game/Pickup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Atx.h"
#include "content/Item.h"
#include "core/ByteOrder.h"
#include "core/ModuleLife.h"
#include "devices/Sound.h"
#include "game/Inv.h"
#include "game/InvLogic.h"
#include "game/Player.h"
#include "ui/Info.h"
#include "world/Actor.h"
#include "world/Sector.h"
#include "world/CmmEng.h"

namespace {

ModuleServices* pickup_Phs(void) { return Services_GetDefaults(); }

int32_t pickup_GameType(void) { return Pickup_hooks.gameType ? Pickup_hooks.gameType() : 1; }
int32_t pickup_GameClass(void) { return Pickup_hooks.gameClass ? Pickup_hooks.gameClass() : 0; }

void pickup_Stat(int32_t word, int32_t amount)
{
    if (Pickup_hooks.addLevelStat)
        Pickup_hooks.addLevelStat(word, amount);
    else if (Player_hooks.addLevelStat)
        Player_hooks.addLevelStat(word, amount);
}

void pickup_Show(int32_t id, int32_t arg, int hasArg)
{
    if (Pickup_hooks.showText) {
        Pickup_hooks.showText(id, arg, hasArg);
        return;
    }
    if (hasArg)
        Info_AddMessageArg(arg);
    Info_ShowMessage(id);
}

void* pickup_DefaultSound(void) { return reinterpret_cast<void*>(Atx_GetDefaultPickupSound()); }

PickupTable* pickup_Alloc(int32_t count)
{
    int32_t n = count < 1 ? 1 : count;
    size_t bytes = sizeof(PickupTable) + size_t(n - 1) * sizeof(PickupEntry);
    auto* table = static_cast<PickupTable*>(pickup_Phs()->memAlloc(bytes));
    if (table)
        memset(table, 0, bytes);
    return table;
}

PlayerRecord* pickup_Local(void) { return Player_GetCurrent(); }

// The toucher's record for codes 103 and 116 (argv[3]), else 0.
PlayerRecord* pickup_Toucher(int32_t argc, intptr_t* argv)
{
    return argc > 3 ? reinterpret_cast<PlayerRecord*>(argv[3]) : nullptr;
}

bool pickup_IsTouch(int32_t code) { return code == LOGIC_MSG_TOUCH || code == 103; }

// Frees the pickup: its table, its logic, the actor.
void pickup_FreeSelf(Actor* actor)
{
    intptr_t words[2] = {reinterpret_cast<intptr_t>(actor), LOGIC_MSG_FREE};
    CmmEng_CallFuncArgv(actor->logicFunc, 2, words);
}

// Create of the table-carrying members: costume, table, logic.
int32_t pickup_Create(Actor* actor, MHANDLE item, uint32_t extraFlags)
{
    if (inv_LoadCostume(actor, item) != 0)
        return 1;
    PickupTable* table = nullptr;
    if (inv_ReadPickupTable(item, actor, &table) != 0)
        return 1;
    char func[ITEM_NAME_MAX + 1];
    auto* block = static_cast<ItemBlock*>(pickup_Phs()->handleLock(item));
    snprintf(func, sizeof func, "%s", block->func);
    pickup_Phs()->handleUnlock(item);
    uint32_t on = actor->flags & ACTOR_LOGIC_ON;
    if (Actor_SetLogic(actor, func, table) != 0) {
        inv_FreePickupTable(table);
        return 1;
    }
    // The table decided whether the pickup ticks.
    if (!on)
        Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
    Actor_AddFlags(actor, ACTOR_AUTO_VELOCITY | extraFlags);
    return 0;
}

// Free, tick, save and restore of the table-carrying members; -1 for other codes.
int32_t pickup_Common(int32_t argc, intptr_t* argv, Actor* actor)
{
    auto* table = static_cast<PickupTable*>(actor->logicData);
    switch (argc > 1 ? argv[1] : 0) {
    case LOGIC_MSG_FREE:
        if (table)
            inv_FreePickupTable(table);
        Actor_ClearLogic(actor);
        Actor_Delete(actor);
        return 0;
    case LOGIC_MSG_TICK:
        return table ? inv_PickupTick(actor, table) : 0;
    case LOGIC_MSG_SAVE:
        if (argc > 3 && table)
            return inv_SavePickupTable(reinterpret_cast<SaveTransferFunc>(argv[3]), table);
        return 0;
    case LOGIC_MSG_RESTORE: {
        if (argc < 4)
            return 1;
        PickupTable* restored = nullptr;
        if (inv_RestorePickupTable(reinterpret_cast<SaveTransferFunc>(argv[3]), &restored) != 0)
            return 1;
        actor->logicData = restored;
        return 0;
    }
    default:
        return -1;
    }
}

// The touch of the star and the cloak.
void pickup_PowerUp(Actor* actor, PickupTable* table, PlayerRecord* toucher, bool star)
{
    if (!toucher || toucher != pickup_Local() || !table)
        return;
    for (int32_t i = 0; i < table->count; ++i)
        if (table->entries[i].item[0] && table->entries[i].message >= 0)
            pickup_Show(table->entries[i].message, 0, 0);
    pickup_Stat(6, 1);
    if (star)
        Player_StartStar();
    else
        Player_StartCloak();
    inv_PlayLocal(table->pickupSound ? table->pickupSound : pickup_DefaultSound());
    pickup_FreeSelf(actor);
}

// A team object: created only in its game class (single-player games never
// have one); a touch in a game of another class gives nothing.
int32_t pickup_Team(int32_t argc, intptr_t* argv, int32_t gameClass, uint32_t extraFlags)
{
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    int32_t code = int32_t(argv[1]);
    if (code == LOGIC_MSG_CREATE) {
        if (pickup_GameClass() != gameClass || argc < 3)
            return 1;
        return pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), extraFlags);
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

}  // namespace

// ---- The table ---------------------------------------------------------------------------------------------

int inv_ReadPickupTable(MHANDLE item, Actor* actor, PickupTable** out)
{
    *out = nullptr;
    int32_t n = 0;
    char text[ITEM_LINE];
    if (Item_GetDataInt(item, "PICKUP_COUNT", &n) != 0)
        n = Item_GetDataStr(item, "PICKUP", text, sizeof text) == 0 ? 1 : 0;
    if (n < 0)
        n = 0;
    if (n > PICKUP_MAX_ENTRIES)
        n = PICKUP_MAX_ENTRIES;
    PickupTable* table = pickup_Alloc(n);
    if (!table)
        return 1;
    int32_t flags = 0;
    Item_GetDataInt(item, "FLAGS", &flags);
    table->flags = int16_t(flags);
    uint32_t difficulty = Pickup_hooks.difficulty ? Pickup_hooks.difficulty() : 0x200000;
    int32_t type = pickup_GameType();
    for (int32_t i = 0; i < n; ++i) {
        char key[4][24];
        if (i == 0) {
            snprintf(key[0], sizeof key[0], "PICKUP");
            snprintf(key[1], sizeof key[1], "COUNT");
            snprintf(key[2], sizeof key[2], "SLOT");
            snprintf(key[3], sizeof key[3], "PICKUP_MSG");
        } else {
            snprintf(key[0], sizeof key[0], "PICKUP%d", int(i));
            snprintf(key[1], sizeof key[1], "COUNT%d", int(i));
            snprintf(key[2], sizeof key[2], "SLOT%d", int(i));
            snprintf(key[3], sizeof key[3], "PICKUP_MSG%d", int(i));
        }
        PickupEntry& e = table->entries[i];
        e.message = -1;
        // An entry whose item key is missing stays empty: it gives nothing.
        if (Item_GetDataStr(item, key[0], text, sizeof text) != 0 || !text[0])
            continue;
        snprintf(e.item, sizeof e.item, "%.32s", text);
        int32_t v = 0;
        e.count = int16_t(Item_GetDataInt(item, key[1], &v) == 0 && v != 0 ? v : 1);
        if (type != 4 && type != 5 && type != 6 && difficulty == 0x200000 && strcasecmp(e.item, "icart") == 0)
            e.count = int16_t(e.count / 2 < 1 ? 1 : e.count / 2);
        v = 0;
        Item_GetDataInt(item, key[2], &v);
        e.slot = int16_t(v);
        e.message = int16_t(Item_GetDataInt(item, key[3], &v) == 0 ? v : -1);
    }
    table->count = int16_t(n);
    if (Item_GetDataStr(item, "PICKUP_SOUND", text, sizeof text) == 0 && text[0]) {
        char file[ITEM_LINE + 8];
        snprintf(file, sizeof file, "%.200s.wav", text);
        table->pickupSound = Sound_RegisterDigi(file, SOUND_RESOURCE_TYPE, 0);
        if (table->pickupSound)
            Sound_SetDigiFlags(table->pickupSound, 0x40);
    }
    Actor* local = Player_GetCurrent() ? Player_GetCurrent()->pActor : nullptr;
    table->ready = Inv_GetDropMode() && local ? 0 : 1;
    if (actor) {
        actor->logicClass |= LC_ITEM;
        if (table->ready)
            Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
        else
            Actor_AddFlags(actor, ACTOR_LOGIC_ON);
    }
    *out = table;
    return 0;
}

void inv_FreePickupTable(PickupTable* table)
{
    if (!table)
        return;
    if (table->pickupSound)
        Sound_UnregisterDigi(table->pickupSound);
    pickup_Phs()->memFree(table);
}

int32_t inv_PickupTick(Actor* actor, PickupTable* table)
{
    Actor* local = Player_GetCurrent() ? Player_GetCurrent()->pActor : nullptr;
    if (!table->ready && local)
        table->ready = std::fabs(local->pos[0] - actor->pos[0]) + std::fabs(local->pos[2] - actor->pos[2]) > 10.0f;
    if (table->ready)
        Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
    return 0;
}

int inv_GrantPickup(PlayerRecord* toucher, PickupTable* table, int)
{
    if (!toucher || toucher != pickup_Local() || !table || !table->ready)
        return 0;
    bool anything = false;
    int32_t type = pickup_GameType();
    for (int32_t i = 0; i < table->count; ++i) {
        const PickupEntry& e = table->entries[i];
        if (!e.item[0] || e.count <= 0)
            continue;
        bool taken = false;
        bool reloadSlot = false;
        int32_t slot = Player_FindItem(toucher, e.item);
        uint32_t itemClass = 0;
        if (!slot) {
            slot = Player_PickupItem(toucher, e.item, e.slot);
            if (slot) {
                MHANDLE h = toucher->slots[slot];
                if (InvItem* item = Inv_LockItem(h)) {
                    item->count = e.count < item->maxCount ? e.count : item->maxCount;
                    itemClass = item->itemClass;
                    Inv_UnlockItem(h);
                }
                taken = true;
                reloadSlot = slot < 10;
            }
        } else {
            MHANDLE h = toucher->slots[slot];
            if (InvItem* item = Inv_LockItem(h)) {
                itemClass = item->itemClass;
                if (item->itemClass == INV_CLASS_ARMR) {
                    if (e.count > item->count) {
                        item->count = e.count < item->maxCount ? e.count : item->maxCount;
                        taken = true;
                    }
                } else if (item->count < item->maxCount) {
                    int32_t c = item->count + e.count;
                    item->count = c < item->maxCount ? c : item->maxCount;
                    taken = true;
                }
                Inv_UnlockItem(h);
            }
            if ((type == 4 || type == 5) && slot < 10)
                taken = true;
        }
        if (taken && slot) {
            if (!(table->flags & 1) && itemClass != InvClass("DOCU") && itemClass != InvClass("BALL") &&
                itemClass != InvClass("FLAG")) {
                pickup_Stat(6, 1);
                if (itemClass == InvClass("GBAR"))
                    pickup_Stat(12, 1);
                else if (itemClass == InvClass("GSAK"))
                    pickup_Stat(12, 5);
            }
            if (e.message >= 0)
                pickup_Show(e.message, e.count, 1);
        }
        if (reloadSlot && Player_hooks.weaponReload)
            Player_hooks.weaponReload(toucher->slots[slot], 0);
        anything = anything || taken;
    }
    if (anything)
        inv_PlayLocal(table->pickupSound ? table->pickupSound : pickup_DefaultSound());
    if (table->count == 0)
        pickup_Show(18, 0, 0);
    return anything ? 1 : 0;
}

// ---- Save stream -------------------------------------------------------------------------------------------

namespace {

int pickup_T16(SaveTransferFunc t, int16_t* v)
{
    uint8_t b[2];
    ByteOrder_PutU16(b, uint16_t(*v));
    int r = t(b, 2);
    *v = int16_t(ByteOrder_GetU16(b));
    return r;
}

}  // namespace

int inv_SavePickupTable(SaveTransferFunc transfer, PickupTable* table)
{
    int r = pickup_T16(transfer, &table->count);
    r |= Sound_SaveDigiRef(transfer, table->pickupSound);
    r |= pickup_T16(transfer, &table->flags);
    for (int32_t i = 0; i < table->count; ++i) {
        PickupEntry& e = table->entries[i];
        uint8_t length = uint8_t(strnlen(e.item, PICKUP_ITEM_NAME - 1));
        r |= transfer(&length, 1);
        r |= transfer(e.item, length);
        r |= pickup_T16(transfer, &e.count);
        r |= pickup_T16(transfer, &e.message);
        r |= pickup_T16(transfer, &e.slot);
    }
    return r ? 1 : 0;
}

int inv_RestorePickupTable(SaveTransferFunc transfer, PickupTable** out)
{
    *out = nullptr;
    int16_t count = 0;
    if (pickup_T16(transfer, &count) || count < 0 || count > PICKUP_MAX_ENTRIES)
        return 1;
    PickupTable* table = pickup_Alloc(count);
    if (!table)
        return 1;
    table->count = count;
    table->ready = 1;
    int r = Sound_RestoreDigiRef(transfer, &table->pickupSound);
    r |= pickup_T16(transfer, &table->flags);
    for (int32_t i = 0; i < count && !r; ++i) {
        PickupEntry& e = table->entries[i];
        uint8_t length = 0;
        r |= transfer(&length, 1);
        char buffer[256];
        r |= transfer(buffer, length);
        buffer[length] = 0;
        snprintf(e.item, sizeof e.item, "%.32s", buffer);
        r |= pickup_T16(transfer, &e.count);
        r |= pickup_T16(transfer, &e.message);
        r |= pickup_T16(transfer, &e.slot);
        if (e.count < 0)
            r = 1;
    }
    if (r) {
        inv_FreePickupTable(table);
        return 1;
    }
    *out = table;
    return 0;
}

// ---- The ground logics -------------------------------------------------------------------------------------

int32_t Inv_GroundObject(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 1;
    int32_t code = int32_t(argv[1]);
    if (code == LOGIC_MSG_CREATE)
        return argc > 2 ? pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), 0) : 1;
    if (pickup_IsTouch(code)) {
        auto* table = static_cast<PickupTable*>(actor->logicData);
        if (inv_GrantPickup(pickup_Toucher(argc, argv), table, 1))
            pickup_FreeSelf(actor);
        return 0;
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

int32_t Inv_InstantGroundObject(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 1;
    auto* record = static_cast<InstantPickup*>(actor->logicData);
    switch (argv[1]) {
    case LOGIC_MSG_CREATE: {
        auto item = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
        if (inv_LoadCostume(actor, item) != 0)
            return 1;
        auto* r = static_cast<InstantPickup*>(pickup_Phs()->memAlloc(sizeof(InstantPickup)));
        if (!r)
            return 1;
        memset(r, 0, sizeof *r);
        char text[ITEM_LINE];
        if (Item_GetDataStr(item, "PICKUP_SOUND", text, sizeof text) == 0 && text[0]) {
            char file[ITEM_LINE + 8];
            snprintf(file, sizeof file, "%.200s.wav", text);
            r->sound = Sound_RegisterDigi(file, SOUND_RESOURCE_TYPE, 0);
            if (r->sound)
                Sound_SetDigiFlags(r->sound, 0x40);
        }
        int32_t v = 0;
        if (Item_GetDataInt(item, "HEALTH_B", &v) != 0)
            Item_GetDataInt(item, "FLAGS", &v);
        r->health = uint8_t(v);
        r->message = Item_GetDataInt(item, "PICKUP_MSG", &v) == 0 ? v : -1;
        char func[ITEM_NAME_MAX + 1];
        auto* block = static_cast<ItemBlock*>(pickup_Phs()->handleLock(item));
        snprintf(func, sizeof func, "%s", block->func);
        pickup_Phs()->handleUnlock(item);
        if (Actor_SetLogic(actor, func, r) != 0) {
            pickup_Phs()->memFree(r);
            return 1;
        }
        Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
        actor->logicClass = LC_ITEM;
        Actor_AddFlags(actor, ACTOR_AUTO_VELOCITY);
        return 0;
    }
    case LOGIC_MSG_TOUCH:
    case 103: {
        PlayerRecord* toucher = pickup_Toucher(argc, argv);
        if (!record || !toucher || toucher != pickup_Local())
            return 0;
        // Not taken at full health: it stays in the world.
        if (toucher->health >= 10.0f)
            return 0;
        if (toucher->pActor)
            Player_AddHealth(toucher->pActor, float(record->health) * 0.1f);
        inv_PlayLocal(record->sound ? record->sound : pickup_DefaultSound());
        if (record->message >= 0)
            pickup_Show(record->message, 0, 0);
        pickup_FreeSelf(actor);
        return 0;
    }
    case LOGIC_MSG_FREE:
        if (record) {
            if (record->sound)
                Sound_UnregisterDigi(record->sound);
            pickup_Phs()->memFree(record);
        }
        Actor_ClearLogic(actor);
        Actor_Delete(actor);
        return 0;
    case LOGIC_MSG_SAVE:
    case LOGIC_MSG_RESTORE: {
        if (argc < 4)
            return 1;
        auto transfer = reinterpret_cast<SaveTransferFunc>(argv[3]);
        if (argv[1] == LOGIC_MSG_SAVE) {
            if (!record)
                return 1;
            uint32_t message = uint32_t(record->message);
            int r = Sound_SaveDigiRef(transfer, record->sound) | transfer(&record->health, 1) |
                    ModuleLife_TransferDword(transfer, &message);
            return r ? 1 : 0;
        }
        auto* r = static_cast<InstantPickup*>(pickup_Phs()->memAlloc(sizeof(InstantPickup)));
        if (!r)
            return 1;
        memset(r, 0, sizeof *r);
        uint32_t message = 0;
        if (Sound_RestoreDigiRef(transfer, &r->sound) | transfer(&r->health, 1) |
            ModuleLife_TransferDword(transfer, &message)) {
            pickup_Phs()->memFree(r);
            return 1;
        }
        r->message = int32_t(message);
        actor->logicData = r;
        return 0;
    }
    default:
        return 0;
    }
}

int32_t Inv_GSheriffStar(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (argv[1] == LOGIC_MSG_CREATE)
        return argc > 2 ? pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), 0) : 1;
    if (pickup_IsTouch(int32_t(argv[1]))) {
        pickup_PowerUp(actor, static_cast<PickupTable*>(actor->logicData), pickup_Toucher(argc, argv), true);
        return 0;
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

int32_t Inv_GVanishingCream(int32_t argc, intptr_t* argv)
{
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (argv[1] == LOGIC_MSG_CREATE)
        return argc > 2 ? pickup_Create(actor, reinterpret_cast<MHANDLE>(argv[2]), 0) : 1;
    if (pickup_IsTouch(int32_t(argv[1]))) {
        pickup_PowerUp(actor, static_cast<PickupTable*>(actor->logicData), pickup_Toucher(argc, argv), false);
        return 0;
    }
    int32_t r = pickup_Common(argc, argv, actor);
    return r < 0 ? 0 : r;
}

// Team objects: they exist only in the team games of their class, whose
// network rules belong to the network play; in every other game their
// create fails and the object is not made.
int32_t Inv_GRFlagObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, 1, ACTOR_CRITICAL_ITEM); }
int32_t Inv_GBFlagObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, 1, ACTOR_CRITICAL_ITEM); }
int32_t Inv_GBallObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, 3, ACTOR_CRITICAL_ITEM); }
int32_t Inv_GDocObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, 4, ACTOR_CRITICAL_ITEM); }
int32_t Inv_GRFlagBaseObject(int32_t argc, intptr_t* argv)
{
    return pickup_Team(argc, argv, 1, ACTOR_CRITICAL_ITEM);
}
int32_t Inv_GBFlagBaseObject(int32_t argc, intptr_t* argv)
{
    return pickup_Team(argc, argv, 1, ACTOR_CRITICAL_ITEM);
}
int32_t Inv_GSafeObject(int32_t argc, intptr_t* argv) { return pickup_Team(argc, argv, 4, ACTOR_CRITICAL_ITEM); }
