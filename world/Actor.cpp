/*
 * Keeps the level's actors: they live in one memory pool, hang in a world list in the order they
 * were made, and also in the list of the sector they stand in. Actor_SysOpen must come before
 * Actor_New. Actor_ProcessAll then runs a frame: it sets frameTime, calls the logic of actors that
 * are due and destroys those whose logic answers 1. Destruction ends in actor_Destroy, which tells
 * the callbacks and the logic before it unlinks and frees. Actor_SysSave and Actor_SysRestore
 * write and read the same fields in the same order.
 */
#include "world/Actor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/List.h"
#include "core/Math.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "platform/OsClock.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/WorldHooks.h"
#include "world/WorldSave.h"

// ACTOR_LINK_DEPTH bounds pLinked in both saving and restoring: an actor at depth 0 may carry a
// linked one, and that one may not carry another.
enum { ACTOR_MAX_CALLBACKS = 16, ACTOR_LINK_DEPTH = 1 };

// Seconds since the previous Actor_ProcessAll, at most 0.25.
float frameTime;

static ModuleLife actor_life = {"Actor", nullptr, false, false};
static bool actor_open;
static MemPool* actor_pool;
static Actor* actor_head;
static Actor* actor_tail;
// The walk of Actor_ProcessAll: the actor it visits next. A destroy of that
// actor moves it on, so foreign code run by a tick can destroy any actor.
static Actor* actor_walkNext;
static LIST actor_players;
static ActorDeleteFunc actor_callbacks[ACTOR_MAX_CALLBACKS];
static int actor_callbackCount;
// The last number given out. Numbers start at 1, as 0 marks an actor whose destruction has begun.
static uint32_t actor_counter;
// The scale given to actors made from now on; Actor_SetWorldScale brings the existing ones along.
static float actor_worldScale = 1.0f;
static uint32_t actor_previousTime;

static ModuleServices* actor_Services(void) { return ModuleLife_Services(&actor_life); }

// Reports a bad actor but does not leave the method itself: what follows runs if assertFail
// returns.
#define ACTOR_CHECK(a)                                                                        \
    do {                                                                                      \
        if (!Actor_IsValid(a))                                                                \
            actor_Services()->assertFail("Bad Actor", "actor", __LINE__);                     \
    } while (0)

// The tag is made from the actor's address and actor_Destroy sets it to 0, so a pointer kept
// across a logic call can be tested again. Null gives false.
int Actor_IsValid(const Actor* actor)
{
    return actor && actor->id == World_MakeTag(actor, WORLD_TAG_ACTOR);
}

// Kinds 4 and 5 are played over the network; without the hook the kind is 0 and the game counts as
// local.
static bool actor_IsNetworkGame(void)
{
    const WorldHooks* hooks = WorldHooks_Get();
    int kind = hooks->gameKind ? hooks->gameKind() : 0;
    return kind == 4 || kind == 5;
}

static uint32_t actor_OwnClient(void) { return uint32_t(Router_GetOwnClientID()) & 255; }

// Calls the actor's logic with count words: the actor, the code, then extra.
static int32_t actor_CallLogic(Actor* actor, int32_t code, int32_t count, intptr_t w2, intptr_t w3)
{
    // The name is copied because the logic may destroy the actor or clear its logicFunc while the
    // call is still running. words holds 4, so count must not pass 4; codes that take no fourth
    // word are sent with 3.
    intptr_t words[4] = {reinterpret_cast<intptr_t>(actor), code, w2, w3};
    char name[ACTOR_LOGIC_NAME];
    std::memcpy(name, actor->logicFunc, sizeof name);
    name[ACTOR_LOGIC_NAME - 1] = 0;
    return CmmEng_CallFuncArgv(name, count, words);
}

// ---- Life cycle ---------------------------------------------------------------------------

int Actor_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    return ModuleLife_Initialize(&actor_life, services, desc, Actor_SysInitialize);
}

void Actor_SysTerminate(void) { ModuleLife_Terminate(&actor_life); }

int Actor_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&actor_life))
        return 1;
    // Registered by name, so a message to "Actor_Dispatch" can delete an actor; the sector
    // callback clears a sector's actors when the sector goes.
    CmmEng_AddFunc("Actor_Dispatch", Actor_Dispatch, 0);
    Sector_AddDeleteCallback(actor_FreeSectorActors);
    actor_worldScale = 1.0f;
    // A world started again measures its first frame afresh, not from the
    // last frame of the run before.
    actor_previousTime = 0;
    frameTime = 0.0f;
    ModuleLife_Started(&actor_life);
    return 0;
}

void Actor_SysShutdown(void)
{
    ModuleLife_Shutdown(&actor_life);
    // The registered callbacks are forgotten, so their owners must add them again after the next
    // start-up.
    actor_callbackCount = 0;
}

int Actor_Pause(void) { return 0; }
void Actor_Resume(void) {}

int Actor_SysOpen(void)
{
    ModuleServices* phs = actor_Services();
    phs->statusPrint("Open: Actor System ");
    if (actor_open) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("Actor_SysOpen: Attempt to reopen Actor module\n");
        return 1;
    }
    actor_players = List_Create(sizeof(Actor*), 8);
    actor_pool = Memory_CreatePool(sizeof(Actor), 256, 64);
    // Either both stores exist or neither does: the one that was made is released again, and
    // Actor_New then still finds no pool.
    if (!actor_players || !actor_pool) {
        if (actor_players)
            List_Destroy(actor_players);
        if (actor_pool)
            Memory_DestroyPool(actor_pool);
        actor_players = nullptr;
        actor_pool = nullptr;
        phs->statusPrint("(Fail)\n");
        return 1;
    }
    actor_head = actor_tail = actor_walkNext = nullptr;
    actor_counter = 0;
    actor_open = true;
    phs->statusPrint("(Success)\n");
    return 0;
}

int Actor_SysClose(void)
{
    if (!actor_open) {
        actor_Services()->errorPrint("Actor_SysClose: Attempt to close non-opened Actor module\n");
        return 1;
    }
    // Takes the head afresh each round, since a callback or a logic may destroy further actors.
    // The net id is released first: actor_Destroy then finds 0 and posts no delete message.
    while (actor_head) {
        Actor* actor = actor_head;
        if (actor->netId) {
            Dbm_FreeNID(actor->netId);
            actor->netId = 0;
        }
        actor_Destroy(actor);
    }
    // Pool and player list outlast the loop, because actor_Destroy frees into the one and removes
    // players from the other.
    Memory_DestroyPool(actor_pool);
    List_Destroy(actor_players);
    actor_pool = nullptr;
    actor_players = nullptr;
    actor_open = false;
    return 0;
}

// ---- Creation and destruction -----------------------------------------------------------------

Actor* Actor_New(void)
{
    if (!actor_pool)
        return nullptr;
    auto* actor = static_cast<Actor*>(Memory_PoolAlloc(actor_pool));
    if (!actor)
        return nullptr;
    // Pool memory is cleared first, so links, net id, logic and sector start as none.
    std::memset(actor, 0, sizeof *actor);
    actor->id = World_MakeTag(actor, WORLD_TAG_ACTOR);
    actor->number = ++actor_counter;
    actor->flags = ACTOR_MASTER | ACTOR_MOBILE | ACTOR_VISIBLE | ACTOR_SHADE | ACTOR_FLAGS_DIRTY;
    actor->repScale[0] = actor->repScale[1] = actor_worldScale;
    actor->lastFloor = ACTOR_NO_FLOOR;
    // Joining at the tail keeps the list in order of creation, the order in which Actor_ProcessAll
    // visits and Actor_SysSave writes.
    actor->worldPrev = actor_tail;
    if (actor_tail)
        actor_tail->worldNext = actor;
    else
        actor_head = actor;
    actor_tail = actor;
    return actor;
}

Actor* Actor_NewWithNID(uint32_t nid)
{
    Actor* actor = Actor_New();
    if (!actor)
        return nullptr;
    if (nid) {
        actor->netId = nid;
        Dbm_SetObjectPtr(nid, actor);
    } else {
        actor->netId = Dbm_NewLocalObjectID(actor);
    }
    return actor;
}

void Actor_Delete(Actor* actor)
{
    ACTOR_CHECK(actor);
    // Releasing the id here keeps the deletion local: actor_Destroy posts MSG_ActorDelete only
    // when it finds a net id.
    if (actor->netId) {
        Dbm_FreeNID(actor->netId);
        actor->netId = 0;
    }
    actor_Destroy(actor);
}

static void actor_UnlinkSector(Actor* actor)
{
    Sector* sector = actor->pSector;
    if (sector && sector->actors == actor)
        sector->actors = actor->sectorNext;
    if (actor->sectorPrev)
        actor->sectorPrev->sectorNext = actor->sectorNext;
    if (actor->sectorNext)
        actor->sectorNext->sectorPrev = actor->sectorPrev;
    actor->sectorPrev = actor->sectorNext = nullptr;
}

static void actor_RemovePlayer(Actor* actor)
{
    if (!actor_players)
        return;
    for (auto* item = static_cast<Actor**>(List_GetFirst(actor_players)); item;
         item = static_cast<Actor**>(List_GetNext(actor_players)))
        if (*item == actor) {
            List_RemoveItem(actor_players, item);
            return;
        }
}

// Takes an actor apart in a fixed order: callbacks and logic first, while it is still whole, then
// the sprite or model instance before the resource it was made from, then the net id, the lists
// and the memory.
int actor_Destroy(Actor* actor)
{
    ACTOR_CHECK(actor);
    // Number 0 tells that destruction is under way: a callback or logic that destroys the same
    // actor again returns here instead of freeing it twice.
    if (actor->number == 0)
        return 0;
    actor->number = 0;
    for (int i = 0; i < actor_callbackCount; ++i)
        actor_callbacks[i](actor);
    if (actor->logicFunc[0])
        actor_CallLogic(actor, LOGIC_MSG_FREE, 3, reinterpret_cast<intptr_t>(actor->logicData), 0);
    const WorldHooks* hooks = WorldHooks_Get();
    if (actor->pRepInstance) {
        if (actor->repType == REP_3DO) {
            if (hooks->obj3doFreeInstance)
                hooks->obj3doFreeInstance(actor->pRepInstance);
        } else if (hooks->waxFreeInstance) {
            hooks->waxFreeInstance(actor->pRepInstance);
        }
        actor->pRepInstance = nullptr;
    }
    if (actor->hRep) {
        Res_Free(actor->hRep);
        actor->hRep = 0;
    }
    if (actor->netId) {
        // The id is kept in old because the message needs it as target and address after it has
        // been released.
        NID old = actor->netId;
        Dbm_FreeNID(old);
        actor->netId = 0;
        NetMessage* msg = NetMsg_MakeDbmGeneric(MSG_ActorDelete);
        NetMsg_SetTarget(msg->bytes, old);
        NetMsg_Post(NetMsg_AddressToAll(old), MSG_RELIABLE, msg);
    }
    actor_UnlinkSector(actor);
    // If Actor_ProcessAll was to visit this actor next, its walk moves on to the one after, so it
    // does not follow a freed link.
    if (actor_walkNext == actor)
        actor_walkNext = actor->worldNext;
    if (actor->worldPrev)
        actor->worldPrev->worldNext = actor->worldNext;
    else
        actor_head = actor->worldNext;
    if (actor->worldNext)
        actor->worldNext->worldPrev = actor->worldPrev;
    else
        actor_tail = actor->worldPrev;
    actor->worldPrev = actor->worldNext = nullptr;
    // With id 0 Actor_IsValid turns false for pointers still held elsewhere.
    actor->id = 0;
    if (actor->logicClass & LC_PLAYER)
        actor_RemovePlayer(actor);
    Memory_PoolFree(actor);
    return 0;
}

int Actor_AddDeleteCallback(ActorDeleteFunc fn)
{
    // A callback given twice would run twice for every destroyed actor.
    for (int i = 0; i < actor_callbackCount; ++i)
        if (actor_callbacks[i] == fn) {
            actor_Services()->errorPrint("Actor_AddDeleteCallback: the callback is already registered\n");
            return 1;
        }
    if (actor_callbackCount >= ACTOR_MAX_CALLBACKS)
        return 1;
    // Callbacks run in the order they were added, from slot 0; a full table of 16 refuses the next
    // one with 1.
    actor_callbacks[actor_callbackCount++] = fn;
    return 0;
}

void actor_FreeSectorActors(Sector* sector)
{
    while (Actor* actor = sector->actors) {
        if (actor->netId) {
            Dbm_FreeNID(actor->netId);
            actor->netId = 0;
        }
        actor_Destroy(actor);
        // A destroyed actor leaves the sector's list; guard against a
        // callback that put it back.
        if (sector->actors == actor)
            actor_UnlinkSector(actor);
    }
}

// ---- Placement ------------------------------------------------------------------------------

void Actor_SetSector(Actor* actor, Sector* sector)
{
    ACTOR_CHECK(actor);
    ModuleServices* phs = actor_Services();
    MR_ASSERT(phs, sector != nullptr);
    MR_ASSERT(phs, World_MakeTag(sector, WORLD_TAG_SECTOR) == sector->address);
    // Staying in the same sector posts no events and leaves the list order alone.
    if (actor->pSector == sector)
        return;
    // Only the host tells sectors who comes and goes, and only of actors the
    // world knows by number: a local effect (a bullet's sparks) has none, and
    // its event would reach the sector's triggers as one from no actor at all,
    // which passes every class filter.
    bool host = Router_GetOwnClientID() == 1 && actor->netId != 0;
    // The leave event is posted once the actor is out of the old list and the enter event once it
    // heads the new one, so leave comes before enter.
    if (Sector* old = actor->pSector) {
        actor_UnlinkSector(actor);
        actor->pSector = nullptr;
        if (host)
            DB_PostTriggerEvent(old, actor, DB_EVENT_LEAVE);
    }
    actor->pSector = sector;
    actor->sectorPrev = nullptr;
    actor->sectorNext = sector->actors;
    if (sector->actors)
        sector->actors->sectorPrev = actor;
    sector->actors = actor;
    if (host)
        DB_PostTriggerEvent(sector, actor, DB_EVENT_ENTER);
    if (NetMsg_AddressClient(actor->netId) == actor_OwnClient() && (actor->logicClass & LC_PLAYER)) {
        const WorldHooks* hooks = WorldHooks_Get();
        if (hooks->changePalette)
            hooks->changePalette(DB_GetLevel(), sector->palette, 1);
    }
}

void Actor_SetPosition(Actor* actor, float x, float y, float z, Sector* sector)
{
    ACTOR_CHECK(actor);
    actor->pos[0] = x;
    actor->pos[1] = y;
    actor->pos[2] = z;
    // The position is stored before the sector changes, so an enter event is posted with the actor
    // already in its new place.
    Actor_SetSector(actor, sector);
}

void Actor_PostPosition(Actor* actor, float x, float y, float z, uint32_t sectorIndex)
{
    ACTOR_CHECK(actor);
    // This changes nothing in the actor itself; the position goes out as a message, with the
    // actor's net id as target.
    NetMessage* msg = NetMsg_MakeDbmActorSetPos(x, y, z, sectorIndex);
    NetMsg_SetTarget(msg->bytes, actor->netId);
    NetMsg_Post(NetMsg_AddressToAll(actor->netId), 0, msg);
}

void Actor_SetChor(Actor* actor, uint32_t chor)
{
    ACTOR_CHECK(actor);
    // Only the client that owns an actor sends its chor; 3DO actors and those without a net id are
    // passed over.
    if (actor->repType == REP_3DO || NetMsg_AddressClient(actor->netId) != actor_OwnClient() || !actor->netId)
        return;
    const WorldHooks* hooks = WorldHooks_Get();
    if ((actor->flags & ACTOR_ISEYE) && actor->logicData && hooks->setPlayerChor)
        hooks->setPlayerChor(actor->logicData, chor);
    NetMessage* msg = NetMsg_MakeDbmActorSetChor(chor & 0xFFFF);
    NetMsg_SetTarget(msg->bytes, actor->netId);
    // Self is among the receivers, and no chor is set on the instance here: the owner's copy goes
    // by the same message as the others.
    NetMsg_PostToSelfAndAll(actor->netId, 0, msg);
}

// Each of these three marks the flags dirty, even when no bit changed, and clearing
// ACTOR_FLAGS_DIRTY through Actor_ClearFlags leaves it set.
void Actor_SetFlags(Actor* actor, uint32_t flags) { actor->flags = flags | ACTOR_FLAGS_DIRTY; }
void Actor_AddFlags(Actor* actor, uint32_t bits) { actor->flags |= bits | ACTOR_FLAGS_DIRTY; }
void Actor_ClearFlags(Actor* actor, uint32_t bits) { actor->flags = (actor->flags & ~bits) | ACTOR_FLAGS_DIRTY; }

// ---- Logic binding ---------------------------------------------------------------------------

int Actor_SetLogic(Actor* actor, const char* name, void* data)
{
    ACTOR_CHECK(actor);
    // A logic already bound is not replaced; Actor_ClearLogic has to come first.
    if (actor->logicFunc[0])
        return 1;
    // At most 31 characters, so the name stays terminated.
    std::strncpy(actor->logicFunc, name ? name : "", ACTOR_LOGIC_NAME - 1);
    actor->logicFunc[ACTOR_LOGIC_NAME - 1] = 0;
    actor->logicData = data;
    // Without this flag Actor_ProcessAll passes the logic by.
    Actor_AddFlags(actor, ACTOR_LOGIC_ON);
    return 0;
}

void Actor_ClearLogic(Actor* actor)
{
    ACTOR_CHECK(actor);
    // No LOGIC_MSG_FREE is sent, so whoever owns the data behind logicData must keep a pointer of
    // its own.
    actor->logicFunc[0] = 0;
    actor->logicData = nullptr;
    Actor_ClearFlags(actor, ACTOR_LOGIC_ON);
}

int32_t Actor_Dispatch(int32_t argc, intptr_t* args)
{
    // args[0] is the actor and args[1] the code. A null pointer, or one whose actor has lost its
    // tag, is ignored.
    if (argc >= 2 && args[1] == LOGIC_MSG_DELETE) {
        auto* actor = reinterpret_cast<Actor*>(args[0]);
        if (Actor_IsValid(actor))
            actor_Destroy(actor);
    }
    return 0;
}

// ---- Lists and lookups ------------------------------------------------------------------------

Actor* Actor_GetFirst(void) { return actor_head; }

void Actor_AddPlayer(Actor* actor)
{
    ACTOR_CHECK(actor);
    // Nothing looks for an earlier entry, so call this once per actor: actor_RemovePlayer takes
    // out one entry at most.
    if (actor_players) {
        auto* item = static_cast<Actor**>(List_AddItem(actor_players));
        if (item)
            *item = actor;
    }
    actor->logicClass |= LC_PLAYER | LC_GOODGUY;
}

Actor* Actor_GetFirstPlayer(void)
{
    // The place in the list is kept by the list itself, shared by Actor_GetFirstPlayer,
    // Actor_GetNextPlayer and actor_RemovePlayer. Do not nest two walks or destroy a player in the
    // middle of one.
    auto* item = actor_players ? static_cast<Actor**>(List_GetFirst(actor_players)) : nullptr;
    return item ? *item : nullptr;
}

Actor* Actor_GetNextPlayer(void)
{
    auto* item = actor_players ? static_cast<Actor**>(List_GetNext(actor_players)) : nullptr;
    return item ? *item : nullptr;
}

Actor* Actor_FindByNumber(uint32_t number)
{
    for (Actor* a = actor_head; a; a = a->worldNext)
        if (a->number == number)
            return a;
    return nullptr;
}

Actor* Actor_FindByAcadId(uint32_t acadId)
{
    for (Actor* a = actor_head; a; a = a->worldNext)
        if (a->acadId == acadId)
            return a;
    return nullptr;
}

void* Actor_GetPlayerRecord(Actor* actor)
{
    ACTOR_CHECK(actor);
    // logicData is taken for a player record only on an eye actor; on others it belongs to their
    // own logic.
    return (actor->flags & ACTOR_ISEYE) ? actor->logicData : nullptr;
}

int Actor_IsPassable(Actor* actor)
{
    // Items, and actors with a radius below 0, do not block.
    return (actor->logicClass & LC_ITEM) || (actor->radius < 0.0f);
}

int Actor_IsNotItem(Actor* actor) { return !(actor->logicClass & LC_ITEM); }

// Answers 0 when the client may take the actor and 1 when another client holds it. Outside a
// network game it is granted at once.
int Actor_Claim(uint32_t clientId, Actor* actor)
{
    ACTOR_CHECK(actor);
    if (!actor_IsNetworkGame())
        return 0;
    uint32_t now = OsClock_GetTime();
    // The signed difference keeps the comparison right across a wrap of the clock. The holder may
    // claim again, and its time then runs ACTOR_CLAIM_MS from now.
    if (actor->claimedBy != clientId && int32_t(now - actor->claimExpires) < 0)
        return 1;
    actor->claimExpires = now + ACTOR_CLAIM_MS;
    actor->claimedBy = clientId;
    return 0;
}

void Actor_SetWorldScale(float scale)
{
    // The old scale is the divisor below, so 0 stops here.
    if (actor_worldScale == 0.0f)
        return;
    // Sizes are changed by the ratio, keeping the actors' own proportions: going from 1.0 to 1.5
    // turns a height of 4 into 6.
    float ratio = scale / actor_worldScale;
    for (Actor* a = actor_head; a; a = a->worldNext) {
        a->repScale[0] *= ratio;
        a->repScale[1] *= ratio;
        a->height *= ratio;
        a->radius = std::fabs(a->radius) * ratio;
    }
    actor_worldScale = scale;
}

int Actor_ToggleCloak(Actor* actor)
{
    ACTOR_CHECK(actor);
    actor->logicClass ^= LC_CLOAKED;
    return (actor->logicClass & LC_CLOAKED) ? 1 : 0;
}

uint32_t Actor_GetCounter(void) { return actor_counter; }
float Actor_GetFrameTime(void) { return frameTime; }

// ---- Per frame ---------------------------------------------------------------------------------

static void actor_RideFloor(Actor* actor)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (!(actor->flags & ACTOR_AUTO_VELOCITY) || !actor->pSector || !hooks->stepActor)
        return;
    Sector* sector = actor->pSector;
    float floor = Sector_FloorAt(sector, actor->pos[0], actor->pos[2]);
    // A moving sector carries the actor along; with SECTOR_F1_RIDE_FLOOR_ONLY this holds just for
    // one at or below the floor. An actor not carried but above the floor is still stepped, with
    // its own velocity.
    if (sector->velocity && (!(sector->flags1 & SECTOR_F1_RIDE_FLOOR_ONLY) || actor->pos[1] <= floor)) {
        std::memcpy(actor->vel, sector->velocity, sizeof actor->vel);
        hooks->stepActor(actor, 1, 0);
    } else if (actor->pos[1] > floor) {
        hooks->stepActor(actor, 1, 0);
    }
}

// Picks the colour map of a player's sprite, at most about twice a second. showFlags bit 0 notes
// that the team map is on and bit 1 that the cheater map is on, and the next turn uses them to
// alternate.
static void actor_ShowColors(Actor* actor, uint32_t now)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (!(actor->logicClass & LC_PLAYER) || !actor->pRepInstance || actor->repType != REP_WAX)
        return;
    uint32_t gameFlags = hooks->gameFlags ? hooks->gameFlags() : 0x20;
    if (!(gameFlags & 0x20) || !(actor->showTimer < now) || !hooks->waxSetColorMap)
        return;
    Level* level = DB_GetLevel();
    void* maps[3] = {nullptr, nullptr, nullptr};
    if (level)
        std::memcpy(maps, level->teamColorMaps, sizeof maps);
    // True only when the cheater map is not the one noted as showing, so a cheater switches
    // between that map and the usual look.
    bool cheater = (actor->flags & ACTOR_CHEATER) && !(actor->showFlags & 2);
    if (actor->logicClass & (LC_IS_IT | LC_HAS_BALL)) {
        if (cheater) {
            hooks->waxSetColorMap(actor->pRepInstance, maps[2]);
            actor->showFlags |= 2;
        } else {
            hooks->waxSetColorMap(actor->pRepInstance, maps[0]);
            actor->showFlags &= uint8_t(~2);
        }
    } else {
        int cls = hooks->gameClass ? hooks->gameClass() : 0;
        if (cls == 1 || cls == 4 || cls == 5) {
            // A carrier whose team map is on loses it for one turn and gets a map back in the
            // next, so the sprite blinks.
            if ((actor->showFlags & 1) && (actor->logicClass & (LC_HAS_RED_FLAG | LC_HAS_BLUE_FLAG | LC_HAS_DOCUMENT))) {
                hooks->waxSetColorMap(actor->pRepInstance, nullptr);
                actor->showFlags &= uint8_t(~1);
            } else if (cheater) {
                hooks->waxSetColorMap(actor->pRepInstance, maps[2]);
                actor->showFlags |= 3;
            } else {
                uint32_t team = actor->logicClass & LC_TEAM_MASK;
                hooks->waxSetColorMap(actor->pRepInstance, team == 1 ? maps[0] : team == 2 ? maps[1] : nullptr);
                actor->showFlags = uint8_t((actor->showFlags & ~2) | 1);
            }
        } else if (cls == 2 || cls == 3 || cls == 6) {
            if (cheater) {
                hooks->waxSetColorMap(actor->pRepInstance, maps[2]);
                actor->showFlags |= 2;
            } else {
                hooks->waxSetColorMap(actor->pRepInstance, nullptr);
                actor->showFlags &= uint8_t(~2);
            }
        }
    }
    actor->showTimer = now + 500;
}

static float actor_MaxAbsDiff(const float* a, const float* b)
{
    float m = 0;
    // The largest difference on one axis, not the distance: (1, 5, 2) against (0, 2, 2) gives 3.
    for (int i = 0; i < 3; ++i)
        m = std::fmax(m, std::fabs(a[i] - b[i]));
    return m;
}

static void actor_DeadReckDecision(Actor* actor)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (!hooks->predictPosition || !hooks->getActorState || !hooks->postActorUpdate)
        return;
    uint32_t t = OsClock_GetTime();
    if (hooks->predictPosition(actor))
        return;
    DeadReckState* s = hooks->getActorState(actor);
    // Updates of one actor are kept at least 150 ms apart, whatever has changed.
    if (!s || s->lastPosted + 150 > t)
        return;
    bool needed = false;
    // Bit 0 forces one update and is used up here. As the time test comes first, a request made
    // too early waits.
    if (s->flags & 1) {
        s->flags &= ~1u;
        needed = true;
    }
    uint16_t sectorIndex = actor->pSector ? uint16_t(actor->pSector->index) : 0xFFFF;
    // The stored state is compared with the actor's present one: sector, flags and class must be
    // equal, while position and velocity may drift up to their tolerance on each axis.
    needed = needed || sectorIndex != s->sectorIndex || actor->flags != s->actorFlags ||
             actor->logicClass != s->logicClass || actor_MaxAbsDiff(s->xtrapPos, actor->pos) > s->posTolerance ||
             actor_MaxAbsDiff(s->vel, actor->vel) > s->velTolerance;
    if (!needed) {
        // The worst of the three angles decides, and they are looked at only when nothing above
        // already asks for an update.
        int a = std::abs(int(Math_AngleDiff(int16_t(s->yaw), int16_t(actor->yaw))));
        a = std::max(a, std::abs(int(Math_AngleDiff(int16_t(s->pitch), int16_t(actor->pitch)))));
        a = std::max(a, std::abs(int(Math_AngleDiff(int16_t(s->roll), int16_t(actor->roll)))));
        needed = a > s->angleTolerance;
    }
    if (needed) {
        s->lastPosted = t;
        hooks->postActorUpdate(actor);
    }
}

// Runs one frame: the actors get their floor ride, colours, logic tick and sector check in turn.
// Floor ride and logic are foreign code that may destroy the actor, so Actor_IsValid is asked
// after each of them before the actor is used again.
void Actor_ProcessAll(void)
{
    ModuleServices* phs = actor_Services();
    const WorldHooks* hooks = WorldHooks_Get();
    uint32_t now = phs->getTime();
    float elapsed = float(now - actor_previousTime) * 0.001f;
    // Milliseconds become seconds, with a cap: 16 ms gives 0.016 and a stall of 400 ms gives 0.25,
    // so movement does not leap.
    frameTime = elapsed > 0.25f ? 0.25f : elapsed;
    actor_previousTime = now;
    bool network = actor_IsNetworkGame();
    uint32_t debugFlags = hooks->debugFlags ? hooks->debugFlags() : 0;
    uint32_t own = actor_OwnClient();

    for (Actor* actor = actor_head; actor; actor = actor_walkNext) {
        ACTOR_CHECK(actor);
        actor_walkNext = actor->worldNext;
        if (actor->flags & ACTOR_MASTER) {
            actor_RideFloor(actor);
            if (!Actor_IsValid(actor))
                continue;
        }
        actor_ShowColors(actor, now);

        // The logic runs when it is switched on, named and due (timer not after now) and the actor
        // is not in the lobby. Debug bit 0x40 freezes actors other than players and projectiles.
        if ((actor->flags & ACTOR_LOGIC_ON) && !(actor->logicClass & LC_IN_LOBBY) && actor->timer <= now &&
            actor->logicFunc[0] &&
            !((debugFlags & 0x40) && !(actor->logicClass & (LC_PLAYER | LC_PROJECTILE)))) {
            int32_t r = actor_CallLogic(actor, LOGIC_MSG_TICK, 3, intptr_t(now), 0);
            if (!Actor_IsValid(actor))
                continue;
            // Answers: 0 carries on with the actor, 1 has it destroyed, 2 ends its turn for this
            // frame.
            if (r == 0) {
                Actor_AddFlags(actor, ACTOR_PROCESSED);
                // Updates are considered only for actors this client owns, and of those only for
                // eye players and projectiles.
                if (network && NetMsg_AddressClient(actor->netId) == own &&
                    (((actor->flags & ACTOR_ISEYE) && actor->logicData && !(actor->logicClass & LC_IN_LOBBY)) ||
                     (actor->logicClass & LC_PROJECTILE)))
                    actor_DeadReckDecision(actor);
                // The yaw counts 16384 to the full circle: 6.1035e-05 is 1 / 16384, so 4096
                // becomes a quarter turn, about 1.571 radians.
                if (actor->flags & ACTOR_ISEYE) {
                    if (hooks->setViewerPosition)
                        hooks->setViewerPosition(actor->pos[0], actor->pos[1], actor->pos[2], actor->vel[0],
                                                 actor->vel[1], actor->vel[2],
                                                 float(int16_t(actor->yaw)) * 6.103515625e-05f * 6.283185307f);
                }
                // The logic may have changed the list after this actor.
                actor_walkNext = actor->worldNext;
            } else if (r == 1) {
                actor_Destroy(actor);
                continue;
            } else if (r != 2) {
                // A logic that answers anything else is at fault; the actor
                // is left alone for this frame rather than ending the game.
                phs->errorPrint("Actor_ProcessAll: Logic %s answered %d.\n", actor->logicFunc, int(r));
            }
            if (r != 0)
                continue;
        }

        // A sector with SECTOR_F1_KILL destroys what is in it, except players and projectiles.
        // Actors without a due logic come here too, so plain objects are caught.
        if (actor->pSector && (actor->pSector->flags1 & SECTOR_F1_KILL) &&
            !(actor->logicClass & (LC_PLAYER | LC_PROJECTILE)))
            actor_Destroy(actor);
    }
    // Cleared so that a destroy outside the walk has no walk to mend.
    actor_walkNext = nullptr;
}

// ---- Save and restore ------------------------------------------------------------------------

static int actor_SaveOne(SaveTransferFunc transfer, Actor* a, int depth)
{
    // The fields go out in the exact order actor_RestoreOne reads them; a change here needs the
    // same change there. logicData is a pointer and is not written: the logic saves its own data
    // in the later LOGIC_MSG_SAVE pass. Without a sector the index is 0xFFFFFFFF.
    const WorldHooks* hooks = WorldHooks_Get();
    uint32_t sectorIndex = a->pSector ? uint32_t(a->pSector->index) : 0xFFFFFFFFu;
    if (WorldSave_U32(transfer, &a->number) || WorldSave_U32(transfer, &a->acadId) ||
        WorldSave_U32(transfer, &a->flags))
        return 1;
    for (float& f : a->pos)
        if (WorldSave_F32(transfer, &f))
            return 1;
    if (WorldSave_U16(transfer, &a->pitch) || WorldSave_U16(transfer, &a->yaw) || WorldSave_U16(transfer, &a->roll) ||
        WorldSave_U32(transfer, &sectorIndex) || WorldSave_F32(transfer, &a->height))
        return 1;
    for (float& f : a->auxVector)
        if (WorldSave_F32(transfer, &f))
            return 1;
    if (WorldSave_U32(transfer, &a->showTimer) || WorldSave_U32(transfer, &a->repType))
        return 1;
    // One level of nesting is all the game makes and all a restore accepts.
    uint8_t linked = a->pLinked && depth < ACTOR_LINK_DEPTH ? 1 : 0;
    // The linked actor's whole record sits inside this one, right behind its presence byte.
    if (WorldSave_U8(transfer, &linked) || (linked && actor_SaveOne(transfer, a->pLinked, depth + 1)))
        return 1;
    char name[256] = "";
    if (a->hRep && !Res_GetName(a->hRep, name, sizeof name))
        name[0] = 0;
    if (WorldSave_String(transfer, name, sizeof name))
        return 1;
    // Sprites and models save through different hooks. Without a hook a single 0 byte says that no
    // instance follows, which is what the restore without a hook expects.
    int (*saveInstance)(SaveTransferFunc, void*) =
        a->repType == REP_3DO ? hooks->obj3doSaveInstance : hooks->waxSaveInstance;
    if (saveInstance) {
        if (saveInstance(transfer, a->pRepInstance))
            return 1;
    } else {
        uint8_t none = 0;
        if (WorldSave_U8(transfer, &none))
            return 1;
    }
    if (WorldSave_F32(transfer, &a->repScale[0]) || WorldSave_F32(transfer, &a->repScale[1]) ||
        WorldSave_U16(transfer, &a->eyePitch) || WorldSave_U16(transfer, &a->eyeYaw) ||
        WorldSave_F32(transfer, &a->eyeHeight) || WorldSave_U32(transfer, &a->logicClass))
        return 1;
    for (float& f : a->vel)
        if (WorldSave_F32(transfer, &f))
            return 1;
    for (float& f : a->accel)
        if (WorldSave_F32(transfer, &f))
            return 1;
    return WorldSave_F32(transfer, &a->radius) || WorldSave_U32(transfer, &a->timer) ||
           WorldSave_String(transfer, a->logicFunc, ACTOR_LOGIC_NAME);
}

// Player data travels for ISEYE players only, behind a presence byte, so a
// player actor without a player record reads back the way it was written.
static int actor_SavePlayerData(SaveTransferFunc transfer, Actor* a)
{
    const WorldHooks* hooks = WorldHooks_Get();
    uint8_t present = (a->flags & ACTOR_ISEYE) && a->logicData && hooks->playerSaveActorData ? 1 : 0;
    if (WorldSave_U8(transfer, &present))
        return 1;
    return present ? hooks->playerSaveActorData(transfer, DB_GetLevel(), a->logicData) : 0;
}

int Actor_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&actor_life, transfer, ModuleTag("ActB"), "Saving: Actor System"))
        return 1;
    // FX actors are left out of the count, the records and the logic calls alike, as the three
    // must agree when read back.
    uint32_t count = 0;
    for (Actor* a = actor_head; a; a = a->worldNext)
        if (!(a->logicClass & LC_FX))
            ++count;
    if (WorldSave_U32(transfer, &count))
        return 1;
    for (Actor* a = actor_head; a; a = a->worldNext) {
        if (a->logicClass & LC_FX)
            continue;
        if (actor_SaveOne(transfer, a, 0))
            return 1;
        if ((a->logicClass & LC_PLAYER) && actor_SavePlayerData(transfer, a))
            return 1;
    }
    uint32_t counter = actor_counter;
    if (WorldSave_U32(transfer, &counter))
        return 1;
    // The logics write after the last record and the counter, so on restore the actors exist
    // before the first logic reads its part.
    for (Actor* a = actor_head; a; a = a->worldNext)
        if (!(a->logicClass & LC_FX) && a->logicFunc[0])
            actor_CallLogic(a, LOGIC_MSG_SAVE, 4, reinterpret_cast<intptr_t>(a->logicData),
                            reinterpret_cast<intptr_t>(transfer));
    ModuleLife_Success(&actor_life);
    return 0;
}

// Reads one record into a new actor. 1 when the record does not fit the level
// or the stream ended; the actor made so far stays in the world list (the
// caller fails the restore).
static int actor_RestoreOne(SaveTransferFunc transfer, Actor** out, int depth)
{
    const WorldHooks* hooks = WorldHooks_Get();
    ModuleServices* phs = actor_Services();
    Actor* a = Actor_New();
    *out = a;
    if (!a)
        return 1;
    // The net id is not part of the record, so a restored actor gets a new one. It is set before
    // Actor_SetSector, which posts enter events only for actors that have one.
    a->netId = Dbm_NewLocalObjectID(a);
    uint32_t number = 0, sectorIndex = 0;
    if (WorldSave_U32(transfer, &number) || WorldSave_U32(transfer, &a->acadId) ||
        WorldSave_U32(transfer, &a->flags))
        return 1;
    // A stored 0 must not get in: actor_Destroy takes 0 for an actor already going and returns,
    // and the loop in Actor_SysClose would then not end.
    a->number = number ? number : a->number;
    for (float& f : a->pos)
        if (WorldSave_F32(transfer, &f))
            return 1;
    if (WorldSave_U16(transfer, &a->pitch) || WorldSave_U16(transfer, &a->yaw) || WorldSave_U16(transfer, &a->roll) ||
        WorldSave_U32(transfer, &sectorIndex) || WorldSave_F32(transfer, &a->height))
        return 1;
    if (sectorIndex != 0xFFFFFFFFu) {
        Sector* sector = Level_SectorAt(DB_GetLevel(), sectorIndex);
        if (!sector) {
            phs->errorPrint("Actor_SysRestore: Sector %d is not in the level.\n", int(sectorIndex));
            return 1;
        }
        // logicClass has not been read yet and is still 0, so the palette change in
        // Actor_SetSector does not happen here for a restored player.
        Actor_SetSector(a, sector);
    }
    for (float& f : a->auxVector)
        if (WorldSave_F32(transfer, &f))
            return 1;
    if (WorldSave_U32(transfer, &a->showTimer) || WorldSave_U32(transfer, &a->repType))
        return 1;
    uint8_t linked = 0;
    // A byte above 1 or a link inside a linked actor is refused, which also bounds the recursion
    // at one level whatever the stream says.
    if (WorldSave_U8(transfer, &linked) || linked > 1 || (linked && depth >= ACTOR_LINK_DEPTH))
        return 1;
    if (linked) {
        Actor* inner = nullptr;
        if (actor_RestoreOne(transfer, &inner, depth + 1))
            return 1;
        a->pLinked = inner;
    }
    char name[256] = "";
    if (WorldSave_String(transfer, name, sizeof name))
        return 1;
    // A costume is a resource of the game's archives: a plain name, never a path.
    if (std::strpbrk(name, "/\\:") || std::strstr(name, "..")) {
        phs->errorPrint("Actor_SysRestore: Costume name <%s> refused.\n", name);
        return 1;
    }
    if (name[0]) {
        uint32_t type = a->repType == REP_3DO ? ResType("3DOF") : ResType("WAXF");
        a->hRep = Res_Alloc(type, name);
    }
    if (a->repType == REP_3DO ? hooks->obj3doRestoreInstance != nullptr : hooks->waxRestoreInstance != nullptr) {
        void* instance = nullptr;
        if (a->hRep)
            instance = a->repType == REP_3DO ? (hooks->obj3doCreateInstance ? hooks->obj3doCreateInstance(a->hRep) : nullptr)
                                             : (hooks->waxCreateInstance ? hooks->waxCreateInstance(a->hRep) : nullptr);
        a->pRepInstance = instance;
        // The hook is called even with a null instance, because the saved record has an instance
        // part in either case and the stream must be read past it.
        int r = a->repType == REP_3DO ? hooks->obj3doRestoreInstance(transfer, instance)
                                      : hooks->waxRestoreInstance(transfer, instance);
        if (r)
            return 1;
        if (instance && a->repType != REP_3DO && hooks->waxSetOwner)
            hooks->waxSetOwner(instance, a);
    } else {
        // No costume module: only "no instance" can be read back.
        uint8_t present = 0;
        if (WorldSave_U8(transfer, &present) || present)
            return 1;
    }
    if (WorldSave_F32(transfer, &a->repScale[0]) || WorldSave_F32(transfer, &a->repScale[1]) ||
        WorldSave_U16(transfer, &a->eyePitch) || WorldSave_U16(transfer, &a->eyeYaw) ||
        WorldSave_F32(transfer, &a->eyeHeight) || WorldSave_U32(transfer, &a->logicClass))
        return 1;
    for (float& f : a->vel)
        if (WorldSave_F32(transfer, &f))
            return 1;
    for (float& f : a->accel)
        if (WorldSave_F32(transfer, &f))
            return 1;
    if (WorldSave_F32(transfer, &a->radius) || WorldSave_U32(transfer, &a->timer) ||
        WorldSave_String(transfer, a->logicFunc, ACTOR_LOGIC_NAME))
        return 1;
    // The program's view takes its camera from the player's actor at every
    // frame it draws, so a restored eye is given no view here.
    a->pView = nullptr;
    return 0;
}

// A section that ends early or does not fit the level leaves no half-made
// actors behind: the module is as after a fresh open. A player already put
// on a restored actor is taken off it first, so nothing points into the pool
// that goes.
static int actor_RestoreFail(void)
{
    const WorldHooks* hooks = WorldHooks_Get();
    if (hooks->playerDetachActor)
        for (Actor* a = actor_head; a; a = a->worldNext)
            if (a->logicClass & LC_PLAYER)
                hooks->playerDetachActor(a);
    ModuleLife_Failed(&actor_life);
    Actor_SysClose();
    Actor_SysOpen();
    return 1;
}

int Actor_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&actor_life, transfer, ModuleTag("ActB")))
        return 1;
    if (actor_open)
        Actor_SysClose();
    if (Actor_SysOpen())
        return 1;
    const WorldHooks* hooks = WorldHooks_Get();
    uint32_t count = 0;
    if (WorldSave_U32(transfer, &count))
        return actor_RestoreFail();
    if (count) {
        if (hooks->addLoadProgress)
            hooks->addLoadProgress(30);
        if (hooks->updateLoadScreen)
            hooks->updateLoadScreen(903, 0, 100, 0);
    }
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 4 == 0 && hooks->updateLoadScreen)
            hooks->updateLoadScreen(0, 0, int(count), int(i));
        Actor* a = nullptr;
        if (actor_RestoreOne(transfer, &a, 0))
            return actor_RestoreFail();
        highest = std::max(highest, a->number);
        if (a->logicClass & LC_PLAYER) {
            // The actor came back with LC_PLAYER set, but the player list was made anew by the
            // open, so it is entered again. Its player data follows directly behind its record.
            Actor_AddPlayer(a);
            uint8_t present = 0;
            if (WorldSave_U8(transfer, &present) || present > 1 ||
                (present && (!hooks->playerRestoreActorData ||
                             hooks->playerRestoreActorData(transfer, DB_GetLevel(), a))))
                return actor_RestoreFail();
        }
    }
    uint32_t counter = 0;
    if (WorldSave_U32(transfer, &counter))
        return actor_RestoreFail();
    // Actors made later must not reuse a restored number.
    actor_counter = std::max(counter, highest);
    // The logics read one after another from the same stream, so the order of the list matters.
    // actor_walkNext lets a logic destroy the following actor without breaking the walk.
    for (Actor* a = actor_head; a; a = actor_walkNext) {
        actor_walkNext = a->worldNext;
        if (a->logicFunc[0])
            actor_CallLogic(a, LOGIC_MSG_RESTORE, 4, reinterpret_cast<intptr_t>(a->logicData),
                            reinterpret_cast<intptr_t>(transfer));
    }
    actor_walkNext = nullptr;
    ModuleLife_Success(&actor_life);
    return 0;
}

// ---- Dump -------------------------------------------------------------------------------------------

static const char* const actor_flagNames[32] = {
    "MASTER", "MOBILE", "VISIBLE", "SHADE", "LIGHTSRC", "ISEYE", "LOGIC_ON", "PROCESSED", "NO_COLLIDE", "IS_DUMMY",
    "AUTO_VELOCITY", "CHEATER", nullptr, "MAPNOSHOW", "DEAD", "CRITICAL_ITEM", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "FLAGS_DIRTY"};

// Bits 0 to 3 have no names here because they belong to the team number, which Actor_DumpAll
// prints from its own table.
static const char* const actor_classNames[32] = {
    nullptr, nullptr, nullptr, nullptr, "PLAYER", "PROJECTILE", "LOGIC", "GOODGUY", "BADGUY", "SMART", "ITEM",
    "CORPSE", "NUDGE", "SHOOT", "VERMIN", "GENERATEE", "HAS_RED_FLAG", "HAS_BLUE_FLAG", "HAS_DOCUMENT", "HAS_BALL",
    "IS_IT", "BOSS", "EXPLODE", "FX", "IN_LOBBY", "CLOAKED", "CIVILIAN", nullptr, nullptr, nullptr, nullptr,
    "PIXEL_TEST"};

// 14 bits make the full circle, 360 / 16384 = 0.0219726 degrees a step: 4096 gives 90, and the
// mask brings higher values back into one turn.
static double actor_Degrees(uint16_t angle) { return double(angle & 0x3FFF) * 0.0219726; }

// Writes the actors of the world list as text. Flag and class bits without a name are passed over
// in silence, so the words may hold more than is printed.
void Actor_DumpAll(MFILE file)
{
    ModuleServices* phs = actor_Services();
    uint32_t now = phs->getTime();
    for (Actor* a = actor_head; a; a = a->worldNext) {
        phs->filePrintf(file, "\n\n--------------------------------------------------------\n\n");
        phs->filePrintf(file, "Actor:           %p (ID = %08X)\n", static_cast<void*>(a), a->id);
        phs->filePrintf(file, "Number:          %08X\n", a->number);
        phs->filePrintf(file, "AcadId:          %08X\n", a->acadId);
        phs->filePrintf(file, "NID:             %08X (client %d, object %d)\n\n", a->netId,
                        int(NetMsg_AddressClient(a->netId)), int(NetMsg_AddressObject(a->netId)));
        phs->filePrintf(file, "Flags:          ");
        for (int b = 0; b < 32; ++b)
            if ((a->flags & (1u << b)) && actor_flagNames[b])
                phs->filePrintf(file, " %s", actor_flagNames[b]);
        phs->filePrintf(file, "\n\n");
        phs->filePrintf(file, "World Links:     prev = %p, next = %p\n", static_cast<void*>(a->worldPrev),
                        static_cast<void*>(a->worldNext));
        phs->filePrintf(file, "Sector Links:    prev = %p, next = %p\n\n", static_cast<void*>(a->sectorPrev),
                        static_cast<void*>(a->sectorNext));
        if (a->pSector)
            phs->filePrintf(file, "Sector:          %p (index = %d)\n", static_cast<void*>(a->pSector),
                            int(a->pSector->index));
        else
            phs->filePrintf(file, "Sector:          None\n");
        phs->filePrintf(file, "Position:        X=%8.3f  Y=%8.3f  Z=%8.3f\n", double(a->pos[0]), double(a->pos[1]),
                        double(a->pos[2]));
        phs->filePrintf(file, "Velocity:        X=%8.3f  Y=%8.3f  Z=%8.3f\n", double(a->vel[0]), double(a->vel[1]),
                        double(a->vel[2]));
        phs->filePrintf(file, "Acceleration:    X=%8.3f  Y=%8.3f  Z=%8.3f\n", double(a->accel[0]),
                        double(a->accel[1]), double(a->accel[2]));
        phs->filePrintf(file, "Pitch/Yaw/Roll:  P=%8.3f  Y=%8.3f  R=%8.3f\n", actor_Degrees(a->pitch),
                        actor_Degrees(a->yaw), actor_Degrees(a->roll));
        phs->filePrintf(file, "Height:          %8.3f\n", double(a->height));
        phs->filePrintf(file, "Radius:          %8.3f\n", double(a->radius));
        phs->filePrintf(file, "Last Floor:      %8.3f\n\n", double(a->lastFloor));
        phs->filePrintf(file, "Eye Pitch/Yaw:   P=%8.3f  Y=%8.3f\n", actor_Degrees(a->eyePitch),
                        actor_Degrees(a->eyeYaw));
        phs->filePrintf(file, "Eye Height:      %8.3f\n", double(a->eyeHeight));
        phs->filePrintf(file, "Showing team?    %s\n", (a->showFlags & 1) ? "Yes" : "No");
        phs->filePrintf(file, "Showing cheater? %s\n", (a->showFlags & 2) ? "Yes" : "No");
        char name[64] = "";
        if (a->hRep && Res_GetName(a->hRep, name, sizeof name))
            phs->filePrintf(file, "Representation:  %s (%s)\n", name, a->repType == REP_3DO ? "3DO" : "WAX");
        else
            phs->filePrintf(file, "Representation:  None\n");
        phs->filePrintf(file, "Rep Scale:       %.2f x %.2f\n\n", double(a->repScale[0]), double(a->repScale[1]));
        phs->filePrintf(file, "Logic Class:    ");
        static const char* const teams[] = {nullptr, "RED_TEAM", "BLUE_TEAM", "GREEN_TEAM", "BLACK_TEAM"};
        uint32_t team = a->logicClass & LC_TEAM_MASK;
        if (team >= 1 && team <= 4)
            phs->filePrintf(file, " %s", teams[team]);
        // Starts at bit 4, past the team number printed just above.
        for (int b = 4; b < 32; ++b)
            if ((a->logicClass & (1u << b)) && actor_classNames[b])
                phs->filePrintf(file, " %s", actor_classNames[b]);
        phs->filePrintf(file, "\n\n");
        phs->filePrintf(file, "Timer:           %08X (Current = %08X)\n", a->timer, now);
        phs->filePrintf(file, "Logic Func:      %s (%p)\n", a->logicFunc, a->logicData);
        phs->filePrintf(file, "Item Name:       %s\n", a->itemName[0] ? a->itemName : "None");
        phs->filePrintf(file, "Claimed by:      %d (expires at %08X, currently %08X)\n", int(a->claimedBy),
                        a->claimExpires, OsClock_GetTime());
        phs->filePrintf(file, "Player identity: %c\n\n", a->playerIdentity ? a->playerIdentity : '?');
        DeadReckState* s = static_cast<DeadReckState*>(a->pDeadReck);
        // Only actors with a dead-reckoning state get this part, which shows the values
        // actor_DeadReckDecision compares and the times kept with them.
        if (s) {
            phs->filePrintf(file, "Deadreck Info:\n");
            phs->filePrintf(file, "  Force update?       %s\n", (s->flags & 1) ? "Yes" : "No");
            phs->filePrintf(file, "  Position tolerance: %8.3f\n", double(s->posTolerance));
            phs->filePrintf(file, "  Velocity tolerance: %8.3f\n", double(s->velTolerance));
            phs->filePrintf(file, "  Angular tolerance:  %8.3f\n\n", actor_Degrees(uint16_t(s->angleTolerance)));
            phs->filePrintf(file, "  Last updated:       %08X (now = %08X)\n", s->lastUpdated, OsClock_GetTime());
            phs->filePrintf(file, "  Last extrapolated:  %08X\n", s->lastExtrapolated);
            phs->filePrintf(file, "  Last posted:        %08X\n\n", s->lastPosted);
            phs->filePrintf(file, "  Sector index:       %d\n", int(s->sectorIndex));
            phs->filePrintf(file, "  Actor flags:        %08X\n", s->actorFlags);
            phs->filePrintf(file, "  Logic class:        %08X\n\n", s->logicClass);
            phs->filePrintf(file, "  Base position:      X=%8.3f  Y=%8.3f  Z=%8.3f\n", double(s->basePos[0]),
                            double(s->basePos[1]), double(s->basePos[2]));
            phs->filePrintf(file, "  Xtrap position:     X=%8.3f  Y=%8.3f  Z=%8.3f\n", double(s->xtrapPos[0]),
                            double(s->xtrapPos[1]), double(s->xtrapPos[2]));
            phs->filePrintf(file, "  Velocity:           X=%8.3f  Y=%8.3f  Z=%8.3f\n", double(s->vel[0]),
                            double(s->vel[1]), double(s->vel[2]));
            phs->filePrintf(file, "  Pitch/Yaw/Roll:     P=%8.3f  Y=%8.3f  R=%8.3f\n", actor_Degrees(s->pitch),
                            actor_Degrees(s->yaw), actor_Degrees(s->roll));
        }
    }
}
