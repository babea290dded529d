// The inventory item logics: generic items and their team twins, health
// items, plain world objects, and the registration of the item and pickup
// logics by name.
#include "game/InvLogic.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "engine/Obj3DO.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/Pickup.h"
#include "game/Player.h"
#include "world/Actor.h"
#include "game/FX.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/NetMsg.h"
#include "world/Sector.h"

// Answers the message codes sent to carried items and to plain world objects, and registers these
// handlers, with the ground pickups' ones, in the named-function registry. Item handlers get the
// player in word 0 and an item handle in word 2; the world-object handler gets an actor in word 0
// instead. Creation goes through one shared helper, which leaves the new handle in the
// created-item hand-over and returns just a status. Health items extend the common record with a
// tail that their free, save and restore codes must find present. Key lookups read the current
// player's slots directly, without going through a handler.
PickupHooks Pickup_hooks;

namespace {

ModuleServices* inv_Phs(void) { return Services_GetDefaults(); }

// A call with fewer than two words yields 0, which matches none of the INV_MSG_* codes, so the
// item logics fall to their default and return 1.
int32_t inv_Code(int32_t argc, intptr_t* argv) { return argc > 1 ? int32_t(argv[1]) : 0; }

// 101 of the generic items: a cleared record filled from the descriptor.
int32_t inv_CreateItem(int32_t argc, intptr_t* argv, uint32_t extra)
{
    auto descriptor = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
    MHANDLE h = Inv_NewItem(descriptor, extra);
    if (!h)
        return 1;
    Inv_SetCreatedItem(h);
    return 0;
}

// Create, tick, save and restore are the codes answered with 0; free, use and the fire codes fall
// to the default and return 1, so a caller can tell them from handled ones.
int32_t inv_Generic(int32_t argc, intptr_t* argv)
{
    switch (inv_Code(argc, argv)) {
    case INV_MSG_CREATE:
        return inv_CreateItem(argc, argv, 0);
    case INV_MSG_TICK:
    case INV_MSG_SAVE:      // nothing beyond the inventory's own fields
    case INV_MSG_RESTORE:
        return 0;
    default:
        return 1;
    }
}

// The health item's extra word: its health sound.
struct HealthTail {
    DigiSound* healthSound;
};

// Does no size check of its own: the caller must hold the lock and know that the record was made
// with the tail. The address is aligned for a pointer because InvItem itself contains pointers, so
// its size is a multiple of their alignment.
HealthTail* inv_HealthTail(InvItem* item)
{
    return reinterpret_cast<HealthTail*>(reinterpret_cast<uint8_t*>(item) + sizeof(InvItem));
}

}  // namespace

void inv_PlayLocal(void* sound)
{
    if (!sound)
        return;
    Misc_PlaySoundAtActor(static_cast<DigiSound*>(sound), nullptr, 127, 64, MISC_SOUND_LOCAL);
}

// This and the four functions below differ in registered name alone. A change in inv_Generic
// reaches all five; one that needs its own behaviour has to stop forwarding.
int32_t Inv_GenericObject(int32_t argc, intptr_t* argv) { return inv_Generic(argc, argv); }
int32_t Inv_IRFlagObject(int32_t argc, intptr_t* argv) { return inv_Generic(argc, argv); }
int32_t Inv_IBFlagObject(int32_t argc, intptr_t* argv) { return inv_Generic(argc, argv); }
int32_t Inv_IBallObject(int32_t argc, intptr_t* argv) { return inv_Generic(argc, argv); }
int32_t Inv_IDocObject(int32_t argc, intptr_t* argv) { return inv_Generic(argc, argv); }

int32_t Inv_HealthObject(int32_t argc, intptr_t* argv)
{
    auto* player = argc > 0 ? reinterpret_cast<PlayerRecord*>(argv[0]) : nullptr;
    auto h = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
    switch (inv_Code(argc, argv)) {
    case INV_MSG_CREATE: {
        auto descriptor = h;
        if (inv_CreateItem(argc, argv, sizeof(HealthTail)) != 0)
            return 1;
        // Taking the handle empties the hand-over, so it has to be set again below once the tail
        // is filled; otherwise the pickup would find no item.
        MHANDLE item = Inv_TakeCreatedItem();
        char name[ITEM_LINE];
        // SOUND_0 is optional: without it the tail keeps the null of the cleared record. A value
        // of "gulp" registers "gulp.wav".
        if (descriptor && Item_GetDataStr(descriptor, "SOUND_0", name, sizeof name) == 0 && name[0]) {
            char file[ITEM_LINE + 8];
            snprintf(file, sizeof file, "%.200s.wav", name);
            InvItem* record = Inv_LockItem(item);
            inv_HealthTail(record)->healthSound = Sound_RegisterDigi(file, SOUND_RESOURCE_TYPE, 0);
            Inv_UnlockItem(item);
        }
        Inv_SetCreatedItem(item);
        return 0;
    }
    case INV_MSG_FREE:
        if (InvItem* record = Inv_LockItem(h)) {
            // A record of plain InvItem size, or with recordBytes 0, has no tail, and reading one
            // would run past the allocation.
            if (record->recordBytes >= sizeof(InvItem) + sizeof(HealthTail)) {
                if (DigiSound* s = inv_HealthTail(record)->healthSound)
                    Sound_UnregisterDigi(s);
                inv_HealthTail(record)->healthSound = nullptr;
            }
            Inv_UnlockItem(h);
        }
        return 1;
    case INV_MSG_USE: {
        inv_Phs()->debugPrint("Use health object!!!\n");
        if (!player || !h)
            return 0;
        InvItem* record = Inv_LockItem(h);
        if (!record)
            return 0;
        // At 10 or more health nothing is consumed: the fail sound plays and the count stays.
        if (player->health < 10.0f) {
            float added = player->pActor ? Player_AddHealth(player->pActor, float(record->count)) : 0.0f;
            // A fractional gain costs a whole unit: with count 5 and 2.25 added, 2.75 rounds to 3
            // and 2 remain. With no actor, added is 0, 0.5 rounds to 0, and the count is
            // unchanged.
            record->count -= int32_t(std::nearbyint(added + 0.5f));
            void* sound = record->useStartSound;
            bool empty = record->count <= 0;
            // Name, sound and the empty test are copied out under the lock, because the record
            // pointer must not be used once the movable handle is unlocked, and the removal below
            // needs the name.
            char name[INV_NAME_SIZE];
            snprintf(name, sizeof name, "%s", record->name);
            Inv_UnlockItem(h);
            inv_PlayLocal(sound);
            if (empty)
                Player_RemoveItemByName(player, name);
        } else {
            void* sound = record->useFailSound;
            Inv_UnlockItem(h);
            inv_PlayLocal(sound);
        }
        return 0;
    }
    case INV_MSG_TICK:
        return 0;
    case INV_MSG_SAVE:
    case INV_MSG_RESTORE: {
        auto transfer = argc > 3 ? reinterpret_cast<SaveTransferFunc>(argv[3]) : nullptr;
        InvItem* record = Inv_LockItem(h);
        if (!record || !transfer || record->recordBytes < sizeof(InvItem) + sizeof(HealthTail)) {
            if (record)
                Inv_UnlockItem(h);
            return 1;
        }
        DigiSound** sound = &inv_HealthTail(record)->healthSound;
        // Save passes the pointer itself, restore its address, so that the restored sound is
        // written straight into the tail while the record is still locked.
        int r = inv_Code(argc, argv) == INV_MSG_SAVE ? Sound_SaveDigiRef(transfer, *sound)
                                                    : Sound_RestoreDigiRef(transfer, sound);
        Inv_UnlockItem(h);
        return r ? 1 : 0;
    }
    default:
        return 1;
    }
}

// ---- Plain world objects ---------------------------------------------------------------------------

int inv_LoadCostume(Actor* actor, MHANDLE item)
{
    if (!actor || !item)
        return 1;
    ModuleServices* phs = inv_Phs();
    char anim[ITEM_NAME_MAX + 1];
    auto* block = static_cast<ItemBlock*>(phs->handleLock(item));
    snprintf(anim, sizeof anim, "%s", block->anim);
    phs->handleUnlock(item);
    if (!anim[0] || strcasecmp(anim, "NULL") == 0)
        return 1;
    size_t n = strlen(anim);
    // The last three characters pick the kind, without regard to case: "crate.3do" attaches a
    // model, while "crate" becomes the sprite "crate.nwx" and "crate.wax" is used as it stands.
    if (n >= 3 && strcasecmp(anim + n - 3, "3do") == 0) {
        if (Obj3DO_AttachModel(actor, anim) != 0) {
            phs->errorPrint("Logic: unable to load costume: <%s>\n", anim);
            return 1;
        }
    } else {
        char name[ITEM_NAME_MAX + 8];
        snprintf(name, sizeof name, "%s", anim);
        if (!strchr(name, '.'))
            strcat(name, ".nwx");
        if (Logic_AttachSpriteCostume(actor, name, phs) != 0)
            return 1;
    }
    actor->logicClass = LC_ITEM;
    return 0;
}

int32_t Inv_Object(int32_t argc, intptr_t* argv)
{
    auto* actor = argc > 0 ? reinterpret_cast<Actor*>(argv[0]) : nullptr;
    // Checked before the code is looked at, so every case below may use the actor freely.
    if (!Actor_IsValid(actor))
        return 1;
    switch (inv_Code(argc, argv)) {
    case LOGIC_MSG_CREATE: {
        auto item = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
        if (inv_LoadCostume(actor, item) != 0)
            return 1;
        char type[ITEM_LINE];
        // Must follow inv_LoadCostume, which sets LC_ITEM and would overwrite this. Any TYPE other
        // than SHOOT gives LC_NUDGE; with no TYPE, LC_ITEM stays.
        if (Item_GetDataStr(item, "TYPE", type, sizeof type) == 0)
            actor->logicClass = strcasecmp(type, "SHOOT") == 0 ? LC_SHOOT : LC_NUDGE;
        Actor_ClearLogic(actor);
        // The name has to match the entry in Inv_RegisterLogics, since logics are found by name.
        Actor_SetLogic(actor, "Inv_Object", nullptr);
        if (actor->repType == REP_WAX && actor->pRepInstance)
            Wax_SetLogic(static_cast<WaxInstance*>(actor->pRepInstance), actor, "Inv_Object");
        return 0;
    }
    case 2:
        if (Pickup_hooks.playListedSound && argc > 2)
            Pickup_hooks.playListedSound(int32_t(argv[2]), actor);
        return 0;
    case 3:
        if (actor->pSector)
            Sector_PostTriggerEvent(actor->pSector, actor, 0x4000, 0);
        return 0;
    case 4:
        Actor_AddFlags(actor, ACTOR_NO_COLLIDE);
        return 0;
    case 5:
        // Posts the same sector event as code 3, after throwing the fragments; an actor outside
        // any sector gets neither.
        if (actor->pSector)
            FX_ExplosionFragments(actor->pSector, actor->pos);
        if (actor->pSector)
            Sector_PostTriggerEvent(actor->pSector, actor, 0x4000, 0);
        return 0;
    case LOGIC_MSG_DELETE:
    case LOGIC_MSG_FREE:
        Actor_Delete(actor);
        return 0;
    case LOGIC_MSG_TICK:
        actor->timer = 0xFFFFFFFFu;
        return 0;
    case LOGIC_MSG_NETWORK: {
        const auto* record = argc > 2 ? reinterpret_cast<const uint8_t*>(argv[2]) : nullptr;
        if (!record || actor->repType != REP_WAX || !actor->pRepInstance)
            return 0;
        uint32_t type = NetMsg_GetType(record) & MSG_TYPE_MASK;
        // A message moves the sprite to its next choreography only if its type fits the class
        // chosen at creation: shots for LC_SHOOT, type 2003 for LC_NUDGE. Models were already
        // turned away above.
        if ((type == MSG_DbmShot && (actor->logicClass & LC_SHOOT)) ||
            (type == 2003 && (actor->logicClass & LC_NUDGE))) {
            auto* inst = static_cast<WaxInstance*>(actor->pRepInstance);
            Wax_SetChor(inst, uint32_t(Wax_GetChor(inst) + 1));
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---- Key items ---------------------------------------------------------------------------------------------

int Inv_PlayerHasKey(int32_t useId)
{
    PlayerRecord* player = Player_GetCurrent();
    // USE_ID defaults to 0, so 0 is refused rather than matched against items that are not keys.
    // Slot 0 likewise means nothing found.
    return player && useId && Player_FindItemByUseId(player, useId) ? 1 : 0;
}

// Nonzero `which` picks the start sound, 0 the fail sound. The result is null when the player does
// not hold the key. The sound still belongs to the item, and Inv_FreeItem releases it, so don't
// keep the pointer beyond the item's life.
void* Inv_KeyUseSound(int32_t useId, int which)
{
    PlayerRecord* player = Player_GetCurrent();
    int32_t slot = player && useId ? Player_FindItemByUseId(player, useId) : 0;
    if (!slot)
        return nullptr;
    void* sound = nullptr;
    if (InvItem* item = Inv_LockItem(player->slots[slot])) {
        sound = which ? item->useStartSound : item->useFailSound;
        Inv_UnlockItem(player->slots[slot]);
    }
    return sound;
}

// ---- Names ------------------------------------------------------------------------------------------------

void Inv_RegisterLogics(void)
{
    // The strings are what item descriptors and Actor_SetLogic refer to, so renaming a function is
    // harmless but changing its string breaks the lookup.
    const struct {
        const char* name;
        LogicFunc fn;
    } logics[] = {
        {"Inv_GroundObject", Inv_GroundObject},         {"Inv_InstantGroundObject", Inv_InstantGroundObject},
        {"Inv_GenericObject", Inv_GenericObject},       {"Inv_HealthObject", Inv_HealthObject},
        {"Inv_Object", Inv_Object},                     {"Inv_GRFlagObject", Inv_GRFlagObject},
        {"Inv_IRFlagObject", Inv_IRFlagObject},         {"Inv_GBFlagObject", Inv_GBFlagObject},
        {"Inv_IBFlagObject", Inv_IBFlagObject},         {"Inv_GBallObject", Inv_GBallObject},
        {"Inv_IBallObject", Inv_IBallObject},           {"Inv_GDocObject", Inv_GDocObject},
        {"Inv_IDocObject", Inv_IDocObject},             {"Inv_GRFlagBaseObject", Inv_GRFlagBaseObject},
        {"Inv_GBFlagBaseObject", Inv_GBFlagBaseObject}, {"Inv_GSafeObject", Inv_GSafeObject},
        {"Inv_GSheriffStar", Inv_GSheriffStar},         {"Inv_GVanishingCream", Inv_GVanishingCream},
    };
    for (const auto& l : logics)
        CmmEng_AddFunc(l.name, l.fn, 0);
}
