/*
 * Turns events on walls, sectors and other objects into messages to a list of clients, with
 * optional sounds, movies and level changes. Trigger_Create takes a record from `trg_list` and
 * registers Trigger_Fire as a logic node of the object; an event then reaches Trigger_Fire, which
 * tests the trigger, messages the matching clients and updates the object and the flags. Node and
 * trigger point at each other, so Trigger_Free removes both. Triggers can be made only between
 * Trigger_SysOpen and Trigger_SysClose. The save and restore functions are pairs that must move
 * the same words in the same order.
 */
#include "world/Trigger.h"

#include <cstring>
#include <initializer_list>

#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Level.h"
#include "world/MechHooks.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"
#include "world/WorldSave.h"

TriggerGeneratorHooks Trigger_generatorHooks;

static ModuleLife trg_life = {"Trigger", nullptr, false, false};
static bool trg_open;
// Null until the first Trigger_Create after an open, so users of the list have to allow for null
// even while the module is open.
static LIST trg_list;

static ModuleServices* trg_Services(void) { return ModuleLife_Services(&trg_life); }

// ---- Life cycle -------------------------------------------------------------------------------

int Trigger_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&trg_life, services, desc, Trigger_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Trigger_SysTerminate;
        desc->startup = Trigger_SysStartup;
        desc->shutdown = Trigger_SysShutdown;
        desc->save = Trigger_SysSave;
        desc->restore = Trigger_SysRestore;
        desc->pause = []() { return 0; };
        desc->resume = []() {};
    }
    return result;
}

void Trigger_SysTerminate(void) { ModuleLife_Terminate(&trg_life); }

static void trg_ActorGone(Actor* actor) { Trigger_OnObjectGone(actor); }

int Trigger_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&trg_life))
        return 1;
    trg_open = false;
    trg_list = nullptr;
    // The actor module drops its callbacks at its shutdown: start this
    // module after the world modules.
    Actor_AddDeleteCallback(trg_ActorGone);
    ModuleLife_Started(&trg_life);
    return 0;
}

void Trigger_SysShutdown(void)
{
    // Closing comes first, while the module still counts as running, because freeing the triggers
    // uses its services.
    if (trg_open)
        Trigger_SysClose();
    ModuleLife_Shutdown(&trg_life);
}

int Trigger_SysOpen(void)
{
    if (!trg_life.initialised || !trg_life.started)
        return 1;
    if (trg_open) {
        trg_Services()->errorPrint("Trigger_SysStartup: Attempt to reopen Trigger system\n");
        return 1;
    }
    trg_open = true;
    trg_list = nullptr;
    return 0;
}

int Trigger_SysClose(void)
{
    if (!trg_open)
        return 1;
    if (trg_list) {
        // Trigger_Free takes the record out of the list, so the first item is a new one on each
        // pass and no walk position has to survive a removal.
        while (auto* t = static_cast<Trigger*>(List_PeekFirst(trg_list)))
            Trigger_Free(t);
        List_Destroy(trg_list);
        trg_list = nullptr;
    }
    trg_open = false;
    return 0;
}

int Trigger_IsOpen(void) { return trg_open ? 1 : 0; }

int Trigger_SysSave(SaveTransferFunc transfer)
{
    return ModuleLife_SaveHeader(&trg_life, transfer, ModuleTag("TrgB"), "Saving: Trigger System");
}

int Trigger_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&trg_life, transfer, ModuleTag("TrgB")))
        return 1;
    ModuleLife_Success(&trg_life);
    return 0;
}

// ---- Records -------------------------------------------------------------------------------

Trigger* Trigger_Create(uint32_t kind, void* object)
{
    if (!trg_open)
        return nullptr;
    if (!trg_list && !(trg_list = List_Create(sizeof(Trigger), 100)))
        return nullptr;
    auto* t = static_cast<Trigger*>(List_AddItem(trg_list));
    if (!t)
        return nullptr;
    // The zeroes matter: Trigger_SetName frees whatever a name field holds, and Trigger_Free tests
    // `pNode`.
    std::memset(t, 0, sizeof *t);
    t->pObject = object;
    // A new trigger is enabled and carries all the difficulty bits, so it can fire before anything
    // else is set.
    t->flags = TRIGGER_ENABLED | TRIGGER_DIFFICULTY_BITS;
    t->message = int32_t(MECH_EVENT);
    t->reserved[0] = -1;
    t->pClients = List_Create(sizeof(TargetMessage), 2);
    t->flags |= kind;
    uint32_t classMask = 0, eventMask = 0;
    switch (kind) {
    case TRIGGER_KIND_STANDARD:
    case TRIGGER_KIND_SECTOR:
        // The two masks go to the logic node below. Standard and sector triggers take every event
        // bit, while the switch kinds and the shatter kind are limited to a few.
        classMask = 0x10;
        eventMask = 0xFFFFFFFFu;
        break;
    case TRIGGER_KIND_SWITCH1:
    case TRIGGER_KIND_TOGGLE:
    case TRIGGER_KIND_SINGLE:
        classMask = 0x30;
        eventMask = 0x30;
        break;
    case TRIGGER_KIND_SHATTER:
        classMask = 0x30;
        eventMask = 0x8100;
        break;
    default:
        // Any other kind is returned without a logic node, so Trigger_Fire is not registered for
        // it; Trigger_Free allows for the null `pNode`.
        return t;
    }
    // The trigger itself is the node's data: Trigger_Fire casts it back, and trg_FreeOn uses it to
    // get from a node to its trigger.
    t->pNode = DB_AddLogic(object, t, LOGIC_TYPE_TRIGGER, Trigger_Fire);
    if (t->pNode) {
        t->pNode->classMask = classMask;
        t->pNode->eventMask = eventMask;
    }
    return t;
}

TargetMessage* Trigger_AddClient(Trigger* trigger, void* target, int32_t filter)
{
    if (!trigger)
        return nullptr;
    auto* c = static_cast<TargetMessage*>(List_AddItem(trigger->pClients));
    if (!c)
        return nullptr;
    std::memset(c, 0, sizeof *c);
    c->pTarget = target;
    // Trigger_Fire tests this as a bit mask against the event: 0x30 lets event 0x10 through but
    // not 0x100, and 0 matches nothing.
    c->event = filter;
    return c;
}

void Trigger_SetName(char** field, const char* name)
{
    ModuleServices* phs = trg_Services();
    // The field owns its string. The old one is freed before the new one is copied, so `name` must
    // not point into it. An empty name or a failed allocation leaves the field null.
    if (*field) {
        phs->memFree(*field);
        *field = nullptr;
    }
    if (!name || !*name)
        return;
    // Longer names are cut at TRIGGER_NAME_MAX. The terminator is written separately because a cut
    // name has none at that place.
    size_t n = strnlen(name, TRIGGER_NAME_MAX);
    auto* copy = static_cast<char*>(phs->memAlloc(uint32_t(n + 1)));
    if (!copy)
        return;
    std::memcpy(copy, name, n);
    copy[n] = 0;
    *field = copy;
}

void Trigger_Free(Trigger* trigger)
{
    if (!trigger || !trg_list)
        return;
    Trigger_SetName(&trigger->movie, nullptr);
    Trigger_SetName(&trigger->spawnLevel, nullptr);
    // The node has to leave the object before the record goes back to the list, since its data
    // pointer leads to this trigger.
    if (trigger->pNode)
        DB_RemoveLogic(trigger->pObject, trigger->pNode);
    trigger->pNode = nullptr;
    // The clients are a list of their own and must be destroyed while the record that points at
    // them still exists.
    List_Destroy(trigger->pClients);
    trigger->pClients = nullptr;
    List_RemoveItem(trg_list, trigger);
}

// Frees every trigger whose node is in the object's list, from the head again after each.
static void trg_FreeOn(void* object, LogicNode* const* head)
{
    for (;;) {
        // Starting from the head avoids keeping a `next` pointer across a removal. The loop ends
        // because each pass takes the node it found out of the list.
        LogicNode* node = *head;
        while (node && node->logicType != LOGIC_TYPE_TRIGGER)
            node = node->next;
        if (!node)
            return;
        auto* t = static_cast<Trigger*>(node->data);
        // The trigger is freed only if it names this very node as its own. Otherwise just the node
        // is removed, which also keeps the loop moving on.
        if (t && t->pNode == node && trg_list)
            Trigger_Free(t);
        else
            DB_RemoveLogic(object, node);
    }
}

void Trigger_OnSectorFree(Sector* sector)
{
    if (sector)
        trg_FreeOn(sector, &sector->logics);
}

void Trigger_OnWallFree(Wall* wall)
{
    if (wall)
        trg_FreeOn(wall, &wall->logics);
}

void Trigger_OnObjectGone(void* object)
{
    if (!trg_list || !object)
        return;
    for (auto* t = static_cast<Trigger*>(List_GetFirst(trg_list)); t; t = static_cast<Trigger*>(List_GetNext(trg_list))) {
        // An object can be a trigger's owner, its spawn client or a target. Losing the owner ends
        // the whole trigger, and `continue` keeps the freed record from being read below.
        if (t->pObject == object) {
            Trigger_Free(t);
            continue;
        }
        if (t->pSpawnClient == object)
            t->pSpawnClient = nullptr;
        for (auto* c = static_cast<TargetMessage*>(List_GetFirst(t->pClients)); c;
             c = static_cast<TargetMessage*>(List_GetNext(t->pClients)))
            if (c->pTarget == object)
                List_RemoveItem(t->pClients, c);
    }
}

// ---- Firing ----------------------------------------------------------------------------------

void Trigger_Broadcast(int32_t code, int32_t data1, int32_t data2)
{
    // The object argument is 0, as a broadcast has no single receiver. When no message can be made
    // the broadcast is dropped silently.
    NetMessage* m = NetMsg_MakeRouterMessage(uint32_t(code), 0, uint32_t(data1), uint32_t(data2));
    if (!m)
        return;
    uint8_t* r = m->bytes;
    const uint32_t own = uint32_t(Router_GetOwnClientID()) & 255;
    NetMsg_SetTarget(r, 0x100800);
    // The low eight bits of the client number are joined with 0x100 and shifted into the address
    // field: client 1 gives 0x101 << 11 = 0x80800.
    NetMsg_SetSource(r, (own | 0x100) << 11);
    NetMsg_PostToSelfAndAll(0x100800, 0, m);
}

void Trigger_SendMessage(const TargetMessage* message)
{
    // A post to an object carries the event word as well; a broadcast has only the code and the
    // two data words.
    if (message->pTarget)
        DB_PostEvent(message->pTarget, nullptr, uint32_t(message->code), uint32_t(message->event),
                     uint32_t(message->data1), uint32_t(message->data2));
    else
        Trigger_Broadcast(message->code, message->data1, message->data2);
}

// The key and exclude tests shared with the elevators: 1 when refused.
static int trg_Refused(uint32_t flags, int32_t keyId, int32_t excludeId, uint32_t used)
{
    // Id 0 means no key test. With keyId 7 and KEY_REQUIRED, `used` 7 passes and `used` 0 is
    // refused, unless AUTO_KEY is set and the player carries item 7. Without KEY_REQUIRED the key
    // never refuses.
    if (keyId) {
        int32_t carried = (flags & TRIGGER_AUTO_KEY) && Mech_hooks.playerHasItem && Mech_hooks.playerHasItem(keyId)
                              ? keyId
                              : 0;
        if ((flags & TRIGGER_KEY_REQUIRED) && int32_t(used) != keyId && carried != keyId)
            return 1;
    }
    // Tested even after the key has passed. Using the excluded item refuses whatever the flags
    // say; merely carrying it refuses only with AUTO_EXCLUDE.
    if (excludeId) {
        int32_t carried = (flags & TRIGGER_AUTO_EXCLUDE) && Mech_hooks.playerHasItem &&
                                  Mech_hooks.playerHasItem(excludeId)
                              ? excludeId
                              : 0;
        if (int32_t(used) == excludeId || carried == excludeId)
            return 1;
    }
    return 0;
}

void Trigger_Fire(void* data, uint32_t code, const uint32_t* words)
{
    auto* t = static_cast<Trigger*>(data);
    // The master codes come before the enabled test; behind it, a trigger that was switched off
    // could not be switched on again.
    if (code == MECH_MASTER_ON) {
        t->flags |= TRIGGER_ENABLED;
        return;
    }
    if (code == MECH_MASTER_OFF) {
        t->flags &= ~TRIGGER_ENABLED;
        return;
    }
    if (code != MECH_EVENT || !(t->flags & TRIGGER_ENABLED))
        return;
    // Without the hook all difficulty bits count as current, so a trigger with at least one of
    // them passes.
    const uint32_t difficulty = Mech_hooks.difficulty ? Mech_hooks.difficulty() : TRIGGER_DIFFICULTY_BITS;
    if (!(difficulty & t->flags & TRIGGER_DIFFICULTY_BITS))
        return;
    // words[2] is the item in use, compared with the key and exclude ids; words[0] is the event
    // mask that the clients are filtered by.
    if (trg_Refused(t->flags, t->keyId, t->excludeId, words[2]))
        return;
    if (Mech_hooks.trace) {
        // The trace needs a sector and, for a wall, its number, which is the wall's distance from
        // the start of the sector's wall array. Objects of other classes are traced as sector -1.
        const bool onWall = World_ClassOf(t->pObject) == WORLD_TAG_WALL;
        const Wall* wall = onWall ? static_cast<const Wall*>(t->pObject) : nullptr;
        const Sector* sector = wall ? wall->pSectorOwner
                               : World_ClassOf(t->pObject) == WORLD_TAG_SECTOR ? static_cast<const Sector*>(t->pObject)
                                                                                : nullptr;
        if (wall && sector)
            Mech_hooks.trace("Mech: trigger of sector %d wall %d fires on event 0x%x\n", sector->index,
                             int(wall - sector->walls), words[0]);
        else
            Mech_hooks.trace("Mech: trigger of sector %d fires on event 0x%x\n", sector ? sector->index : -1,
                             words[0]);
    }
    if (t->sound && Mech_hooks.playSoundAtActor)
        Mech_hooks.playSoundAtActor(t->sound, nullptr, 64, 127, 0);
    // The client list is walked by peeking, so that a post that frees
    // clients (it cannot: posts are queued) would not disturb the walk.
    for (auto* c = static_cast<TargetMessage*>(List_GetFirst(t->pClients)); c;
         c = static_cast<TargetMessage*>(List_GetNext(t->pClients))) {
        // Each client has its own filter, so one event may reach some clients and pass others by.
        // The sound, the movie and the steps after this loop do not depend on a match.
        if (!(uint32_t(c->event) & words[0]))
            continue;
        // The client supplies only the target here; code, event and data are the trigger's own, so
        // clients that match get the same message.
        TargetMessage m = {c->pTarget, t->message, t->event, t->data1, t->data2};
        Trigger_SendMessage(&m);
    }
    if (t->movie && Mech_hooks.playMovie)
        Mech_hooks.playMovie(t->movie);
    if (t->spawnLevel && Mech_hooks.pushLevel)
        Mech_hooks.pushLevel(t->spawnLevel, t->pSpawnClient);
    // The switch kinds post a flip or toggle back to their own object. SWITCH1 and SINGLE then
    // disable themselves, so they fire once until MECH_MASTER_ON enables them again; TOGGLE stays
    // armed.
    switch (t->flags & TRIGGER_KIND_BITS) {
    case TRIGGER_KIND_TOGGLE:
        DB_PostEvent(t->pObject, nullptr, MECH_SWITCH_TOGGLE, 0x2000, 0, 0);
        break;
    case TRIGGER_KIND_SWITCH1:
        DB_PostEvent(t->pObject, nullptr, MECH_SWITCH_FLIP, 0x2000, 0, 0);
        t->flags &= ~TRIGGER_ENABLED;
        break;
    case TRIGGER_KIND_SINGLE:
        DB_PostEvent(t->pObject, nullptr, MECH_SWITCH_TOGGLE, 0x2000, 0, 0);
        t->flags &= ~TRIGGER_ENABLED;
        break;
    case TRIGGER_KIND_SHATTER:
        // The object is checked because Wall_Shatter needs a wall, while Trigger_Create accepts
        // any object for this kind.
        if (World_ClassOf(t->pObject) == WORLD_TAG_WALL)
            Wall_Shatter(static_cast<Wall*>(t->pObject), 1);
        if (t->pNode)
            t->pNode->classMask = 0;
        break;
    default:
        break;
    }
    // Only the item in use counts here; a key accepted because the player merely carries it
    // neither toggles the lock nor is consumed.
    if (t->keyId && t->keyId == int32_t(words[2])) {
        // The exclusive-or flips KEY_REQUIRED and the mask drops the once bit in the same step. A
        // locked trigger thus stays unlocked after the first use of its key, since the next use
        // finds no once bit.
        if (t->flags & TRIGGER_KEY_TOGGLE_ONCE)
            t->flags = (t->flags ^ TRIGGER_KEY_REQUIRED) & ~TRIGGER_KEY_TOGGLE_ONCE;
        // This variant keeps its bit, so each use of the key changes the lock: required, not
        // required, required again.
        if (t->flags & TRIGGER_KEY_TOGGLE)
            t->flags ^= TRIGGER_KEY_REQUIRED;
        if ((t->flags & TRIGGER_KEY_CONSUME) && Mech_hooks.removeSelectedItem)
            Mech_hooks.removeSelectedItem();
    }
    if ((t->flags & TRIGGER_END_LEVEL) && Mech_hooks.requestEndLevel)
        Mech_hooks.requestEndLevel();
}

// ---- Saved games --------------------------------------------------------------------------------

static int trg_Word(SaveTransferFunc transfer, int32_t* value) { return WorldSave_I32(transfer, value); }

// Writes an object as its kind and then the numbers that find it again: sector and wall index for
// a wall, one number for the others. Trigger_RestoreObjectRef reads as many words for each kind,
// so the two must change together.
int Trigger_SaveObjectRef(SaveTransferFunc transfer, void* object, int withGenerator)
{
    uint32_t kind = World_ClassOf(object);
    uint32_t a = 0, b = 0;
    switch (kind) {
    case WORLD_TAG_WALL: {
        auto* w = static_cast<Wall*>(object);
        a = w->pSectorOwner ? uint32_t(w->pSectorOwner->index) : 0;
        b = uint32_t(w->wallIndex);
        if (WorldSave_U32(transfer, &kind) || WorldSave_U32(transfer, &a) || WorldSave_U32(transfer, &b))
            return 1;
        return 0;
    }
    case WORLD_TAG_SECTOR:
        a = uint32_t(static_cast<Sector*>(object)->index);
        return WorldSave_U32(transfer, &kind) || WorldSave_U32(transfer, &a);
    case WORLD_TAG_ACTOR:
        a = static_cast<Actor*>(object)->number;
        return WorldSave_U32(transfer, &kind) || WorldSave_U32(transfer, &a);
    case WORLD_TAG_GENERATOR:
        // Generators are accepted only for clients. As a spawn client, or without the hook, a
        // generator ends in the error path below.
        if (withGenerator && Trigger_generatorHooks.acadId) {
            a = Trigger_generatorHooks.acadId(object);
            return WorldSave_U32(transfer, &kind) || WorldSave_U32(transfer, &a);
        }
        break;
    default:
        // A null reference is a normal value, written as kind 0 with no message.
        if (!object) {
            kind = 0;
            return WorldSave_U32(transfer, &kind);
        }
        break;
    }
    // An object that cannot be saved is reported and written as kind 0, so the stream keeps its
    // shape and the restore reads a null reference. The save itself goes on.
    kind = 0;
    trg_Services()->errorPrint(withGenerator ? "Trigger_SaveClient: Unknow client type in save.\n"
                                             : "Trigger_Save: Unknow spawnclient type in save.\n");
    return WorldSave_U32(transfer, &kind);
}

// Reads a kind and its indexes; every index is checked against the level.
// 1 on an unknown kind, a failed read or an index outside the level.
int Trigger_RestoreObjectRef(SaveTransferFunc transfer, void** object, Level* level, int withGenerator)
{
    *object = nullptr;
    uint32_t kind = 0, a = 0, b = 0;
    if (WorldSave_U32(transfer, &kind))
        return 1;
    switch (kind) {
    case 0:
        return 0;
    case WORLD_TAG_WALL: {
        if (WorldSave_U32(transfer, &a) || WorldSave_U32(transfer, &b))
            return 1;
        Sector* s = Level_SectorAt(level, a);
        // The wall index is compared as unsigned, and one equal to the wall count is already
        // outside: with 4 walls, 3 is the last accepted.
        if (!s || b >= uint32_t(s->wallCount) || !s->walls)
            return 1;
        *object = &s->walls[b];
        return 0;
    }
    case WORLD_TAG_SECTOR:
        if (WorldSave_U32(transfer, &a))
            return 1;
        *object = Level_SectorAt(level, a);
        return *object ? 0 : 1;
    // The result of the lookup is taken as it is, so unlike a sector an actor cannot fail the
    // restore once its number has been read.
    case WORLD_TAG_ACTOR:
        if (WorldSave_U32(transfer, &a))
            return 1;
        *object = Actor_FindByNumber(a);
        return 0;
    case WORLD_TAG_GENERATOR:
        if (!withGenerator)
            break;
        // The id is read even when there is no hook to look it up, otherwise the next field would
        // start in the wrong place.
        if (WorldSave_U32(transfer, &a))
            return 1;
        *object = Trigger_generatorHooks.findByAcadId ? Trigger_generatorHooks.findByAcadId(a) : nullptr;
        return 0;
    default:
        break;
    }
    trg_Services()->errorPrint(withGenerator ? "Trigger_RestoreClient: Unknow client type in restore.\n"
                                             : "Trigger_RestoreTrigger: Unknown SpawnClient type in restore.\n");
    return 1;
}

int Trigger_SaveClient(SaveTransferFunc transfer, const TargetMessage* client)
{
    // Saving and restoring share the same word functions, which take writable pointers, so a const
    // client is copied first.
    TargetMessage c = *client;
    return Trigger_SaveObjectRef(transfer, c.pTarget, 1) || trg_Word(transfer, &c.code) ||
           trg_Word(transfer, &c.event) || trg_Word(transfer, &c.data1) || trg_Word(transfer, &c.data2);
}

int Trigger_RestoreClient(SaveTransferFunc transfer, TargetMessage* client, Level* level)
{
    if (Trigger_RestoreObjectRef(transfer, &client->pTarget, level, 1))
        return 1;
    return trg_Word(transfer, &client->code) || trg_Word(transfer, &client->event) ||
           trg_Word(transfer, &client->data1) || trg_Word(transfer, &client->data2);
}

static int trg_SaveDigi(SaveTransferFunc transfer, WorldSound sound)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (hooks->saveDigiRef)
        return hooks->saveDigiRef(transfer, sound);
    // Without the hook a string is still written, because trg_RestoreDigi reads one at this place.
    char name[1] = "";
    return WorldSave_String(transfer, name, sizeof name);
}

static int trg_RestoreDigi(SaveTransferFunc transfer, WorldSound* sound)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (hooks->restoreDigiRef)
        return hooks->restoreDigiRef(transfer, sound);
    // Without the hook the stored name is read only to get past it, and the sound stays null.
    char name[256] = "";
    *sound = nullptr;
    return WorldSave_String(transfer, name, sizeof name);
}

int Trigger_SaveDigiRef(SaveTransferFunc transfer, WorldSound sound) { return trg_SaveDigi(transfer, sound); }
int Trigger_RestoreDigiRef(SaveTransferFunc transfer, WorldSound* sound) { return trg_RestoreDigi(transfer, sound); }

// A name as u32 length L, then (L > 0) one byte L and L characters. Names are
// never longer than 255, so the byte and the word always agree.
static int trg_SaveName(SaveTransferFunc transfer, const char* name)
{
    // A null name counts as length 0 and takes just the length word. "demo" takes the word 4, the
    // byte 4 and four characters, nine bytes in all, with no terminator.
    uint32_t length = name ? uint32_t(strnlen(name, TRIGGER_NAME_MAX)) : 0;
    if (WorldSave_U32(transfer, &length))
        return 1;
    if (!length)
        return 0;
    uint8_t byte = uint8_t(length);
    char buffer[TRIGGER_NAME_MAX + 1];
    std::memcpy(buffer, name, length);
    return WorldSave_U8(transfer, &byte) || transfer(buffer, length);
}

static int trg_RestoreName(SaveTransferFunc transfer, char** field)
{
    uint32_t length = 0;
    if (WorldSave_U32(transfer, &length))
        return 1;
    // The field is left alone, which gives null for a trigger fresh from Trigger_Create.
    if (!length)
        return 0;
    uint8_t byte = 0;
    // The length is checked before the read that fills the buffer, which has room for
    // TRIGGER_NAME_MAX characters and a terminator. A byte that differs from the word marks a
    // damaged record.
    if (length > TRIGGER_NAME_MAX || WorldSave_U8(transfer, &byte) || byte != length)
        return 1;
    char buffer[TRIGGER_NAME_MAX + 1];
    if (transfer(buffer, length))
        return 1;
    buffer[length] = 0;
    Trigger_SetName(field, buffer);
    return 0;
}

int Trigger_Save(SaveTransferFunc transfer, void* data)
{
    auto* t = static_cast<Trigger*>(data);
    uint32_t flags = t->flags;
    if (WorldSave_U32(transfer, &flags))
        return 1;
    // Counted in a walk of its own, because the restore has to know the number before it reads the
    // first client.
    uint32_t count = 0;
    for (auto* c = static_cast<TargetMessage*>(List_GetFirst(t->pClients)); c;
         c = static_cast<TargetMessage*>(List_GetNext(t->pClients)))
        ++count;
    if (WorldSave_U32(transfer, &count))
        return 1;
    for (auto* c = static_cast<TargetMessage*>(List_GetFirst(t->pClients)); c;
         c = static_cast<TargetMessage*>(List_GetNext(t->pClients)))
        if (Trigger_SaveClient(transfer, c))
            return 1;
    // The order of these eight words is the file format; Trigger_RestoreTrigger lists the same
    // fields in the same order.
    int32_t words[8] = {t->message, t->event, t->data1, t->data2, t->reserved[0], t->reserved[1], t->keyId,
                        t->excludeId};
    for (int32_t& w : words)
        if (trg_Word(transfer, &w))
            return 1;
    if (trg_SaveDigi(transfer, t->sound) || trg_SaveName(transfer, t->movie) ||
        trg_SaveName(transfer, t->spawnLevel))
        return 1;
    return Trigger_SaveObjectRef(transfer, t->pSpawnClient, 0);
}

int Trigger_RestoreTrigger(SaveTransferFunc transfer, void* object, Level* level)
{
    uint32_t flags = 0;
    if (WorldSave_U32(transfer, &flags))
        return 1;
    uint32_t kind = 0;
    // The kind has to be known before the trigger exists, since Trigger_Create picks the masks and
    // the node from it. The first kind bit found in this order wins.
    for (uint32_t k : {TRIGGER_KIND_STANDARD, TRIGGER_KIND_SECTOR, TRIGGER_KIND_SWITCH1, TRIGGER_KIND_TOGGLE,
                       TRIGGER_KIND_SINGLE, TRIGGER_KIND_SHATTER})
        if (flags & k) {
            kind = k;
            break;
        }
    if (!kind) {
        trg_Services()->errorPrint("Trigger_RestoreTrigger: Unknown type flag!\n");
        return 1;
    }
    Trigger* t = Trigger_Create(kind, object);
    // From here on the trigger belongs to `trg_list`. A later failed read returns 1 without
    // freeing it, and Trigger_SysClose does so at the latest.
    if (!t)
        return 1;
    // Replaces the defaults of Trigger_Create as a whole, so a trigger saved while disabled comes
    // back disabled.
    t->flags = flags;
    uint32_t count = 0;
    if (WorldSave_U32(transfer, &count))
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        TargetMessage read{};
        // A failed read ends the clients; the stream cannot run on past its end.
        if (Trigger_RestoreClient(transfer, &read, level))
            return 1;
        // The client was read into a local first, so when no list item can be had it is skipped
        // and the stream still stands at the next client.
        if (TargetMessage* c = Trigger_AddClient(t, read.pTarget, 0))
            *c = read;
    }
    int32_t* words[8] = {&t->message, &t->event, &t->data1, &t->data2, &t->reserved[0], &t->reserved[1],
                         &t->keyId, &t->excludeId};
    for (int32_t* w : words)
        if (trg_Word(transfer, w))
            return 1;
    if (trg_RestoreDigi(transfer, &t->sound) || trg_RestoreName(transfer, &t->movie) ||
        trg_RestoreName(transfer, &t->spawnLevel))
        return 1;
    // Comes last, as in Trigger_Save, and with the generator argument 0 on both sides, so a
    // generator is refused here as well.
    return Trigger_RestoreObjectRef(transfer, &t->pSpawnClient, level, 0);
}
