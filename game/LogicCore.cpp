// The enemy logic module: life cycle, the per-level counters, pools and
// lists, the "LogB" section, the state stack, the record's reset and chor,
// and the set-up of a new enemy.
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "content/Wax.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/Enemy.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "game/Node.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Level.h"

// Entry points supplied from outside this module. They are optional: the code tests a hook before
// it calls it and does without it when it is not set.
LogicHooks Logic_hooks;

namespace {

ModuleLife logic_life = {"Logic", nullptr, false, false};
bool logic_open;
// Totals are kept as floats. A save copies their bits unchanged, so they come back exactly.
float logic_levelTotal;
float logic_killed;
bool logic_bossAnnounced;
MemPool* logic_recordPool;
MemPool* logic_nodePool;
intptr_t logic_dust;
EnemyKind** logic_kinds;
uint32_t logic_kindCount, logic_kindCapacity;
HidingPoint* logic_points;
uint32_t logic_pointCount, logic_pointCapacity;
// Clock times shared by all enemies, not kept per record. They are saved with the level.
uint32_t logic_fireThrottle;
uint32_t logic_tauntThrottle;
DigiSound* logic_fallScream;

// Releases the sounds and then the array that holds them. Clearing the list afterwards makes a
// second call harmless.
void logic_FreeTaunts(TauntList* list)
{
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->sounds[i])
            Sound_UnregisterDigi(list->sounds[i]);
    if (list->sounds)
        logic_Services()->memFree(list->sounds);
    memset(list, 0, sizeof *list);
}

// Each copied kind owns its three taunt lists, so these go before the kind itself. Closing and
// shutting down both call this; the second call finds a count of 0.
void logic_FreeKinds(void)
{
    for (uint32_t i = 0; i < logic_kindCount; ++i) {
        EnemyKind* k = logic_kinds[i];
        logic_FreeTaunts(&k->losTaunts);
        logic_FreeTaunts(&k->noLosTaunts);
        logic_FreeTaunts(&k->alertTaunts);
        logic_Services()->memFree(k);
    }
    if (logic_kinds)
        logic_Services()->memFree(logic_kinds);
    logic_kinds = nullptr;
    logic_kindCount = logic_kindCapacity = 0;
}

void logic_FreePoints(void)
{
    if (logic_points)
        logic_Services()->memFree(logic_points);
    logic_points = nullptr;
    logic_pointCount = logic_pointCapacity = 0;
}

}  // namespace

ModuleServices* logic_Services(void) { return ModuleLife_Services(&logic_life); }

// ---- Life cycle -----------------------------------------------------------------------------------

int Logic_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&logic_life, services, desc, Logic_SysInitialize);
    // The entry points are filled in only when initialization succeeded and a descriptor was
    // given. Pausing and resuming need no work here.
    if (result == 0 && desc) {
        desc->terminate = Logic_SysTerminate;
        desc->startup = Logic_SysStartup;
        desc->shutdown = Logic_SysShutdown;
        desc->save = Logic_SysSave;
        desc->restore = Logic_SysRestore;
        desc->pause = []() { return 0; };
        desc->resume = []() {};
    }
    return result;
}

void Logic_SysTerminate(void) { ModuleLife_Terminate(&logic_life); }

int Logic_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&logic_life))
        return 1;
    // Enemies keep plain pointers to their targets, so the module must hear of each deleted actor
    // to clear them.
    Actor_AddDeleteCallback(Logic_OnActorDeleted);
    logic_fallScream = Sound_RegisterDigi("bgfall.wav", SOUND_RESOURCE_TYPE, 1);
    ModuleLife_Started(&logic_life);
    return 0;
}

void Logic_SysShutdown(void)
{
    // An open level is closed first, while the services its memory goes back to are still running.
    if (logic_open)
        Logic_SysClose();
    logic_FreeKinds();
    if (logic_fallScream)
        Sound_UnregisterDigi(logic_fallScream);
    logic_fallScream = nullptr;
    ModuleLife_Shutdown(&logic_life);
}

// Prepares the state of one level. A second call while open changes nothing, so the counters and
// pools of a running level are not lost.
int Logic_SysOpen(void)
{
    if (logic_open)
        return 0;
    logic_levelTotal = 0.0f;
    logic_killed = 0.0f;
    logic_bossAnnounced = false;
    logic_recordPool = Memory_CreatePool(sizeof(EnemyLogic), 100, 25);
    logic_nodePool = Memory_CreatePool(sizeof(EnemyNodeItem), 100, 25);
    logic_dust = Res_Alloc(ResType("WAXF"), "dust.nwx");
    logic_open = true;
    return 0;
}

int Logic_SysClose(void)
{
    if (logic_dust)
        Res_Free(logic_dust);
    logic_dust = 0;
    logic_FreePoints();
    logic_FreeKinds();
    if (logic_recordPool)
        Memory_DestroyPool(logic_recordPool);
    if (logic_nodePool)
        Memory_DestroyPool(logic_nodePool);
    // The handles are cleared so that a later Logic_SysOpen starts afresh, and Logic_PushState and
    // logic_AllocState see that there is no pool. Records still on a state stack go with the pool
    // and must not be used after this.
    logic_recordPool = logic_nodePool = nullptr;
    logic_open = false;
    return 0;
}

int Logic_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&logic_life, transfer, ModuleTag("LogB"), "Saving: Logic System") != 0)
        return 1;
    // After the header come five words and then four for each hiding point: three points make 17
    // words, or 68 bytes. Logic_SysRestore reads the same order, so both must change together.
    uint32_t words[5];
    memcpy(&words[0], &logic_levelTotal, 4);
    memcpy(&words[1], &logic_killed, 4);
    words[2] = logic_fireThrottle;
    words[3] = logic_tauntThrottle;
    words[4] = logic_pointCount;
    for (uint32_t& w : words)
        if (ModuleLife_TransferDword(transfer, &w))
            return 1;
    for (uint32_t i = 0; i < logic_pointCount; ++i) {
        const HidingPoint& p = logic_points[i];
        // A sector is written as its index, because its address does not carry over to another
        // run.
        uint32_t v[4] = {uint32_t(p.sector ? p.sector->index : 0), 0, 0, 0};
        memcpy(&v[1], &p.x, 4);
        memcpy(&v[2], &p.y, 4);
        memcpy(&v[3], &p.z, 4);
        for (uint32_t& w : v)
            if (ModuleLife_TransferDword(transfer, &w))
                return 1;
    }
    logic_Services()->statusPrint("(Success)\n");
    return 0;
}

int Logic_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&logic_life, transfer, ModuleTag("LogB")) != 0)
        return 1;
    uint32_t words[5];
    for (uint32_t& w : words)
        if (ModuleLife_TransferDword(transfer, &w))
            return 1;
    memcpy(&logic_levelTotal, &words[0], 4);
    memcpy(&logic_killed, &words[1], 4);
    logic_fireThrottle = words[2];
    logic_tauntThrottle = words[3];
    // Each point is sixteen bytes of the stream; a count no level can have
    // fails the section instead of reading without end.
    if (words[4] > 4096) {
        logic_Services()->statusPrint("(Fail)\n");
        return 1;
    }
    for (uint32_t i = 0; i < words[4]; ++i) {
        uint32_t v[4];
        for (uint32_t& w : v)
            if (ModuleLife_TransferDword(transfer, &w))
                return 1;
        // The index is looked up in the level that is loaded now, so the level must be in place
        // before this section is restored. An index outside it fails the section.
        Sector* sector = logic_SectorAt(int32_t(v[0]));
        if (!sector) {
            logic_Services()->statusPrint("(Fail)\n");
            return 1;
        }
        float x, y, z;
        memcpy(&x, &v[1], 4);
        memcpy(&y, &v[2], 4);
        memcpy(&z, &v[3], 4);
        Logic_AddHidingPoint(sector, x, y, z);
    }
    logic_Services()->statusPrint("(Success)\n");
    return 0;
}

// Turns an index into a pointer into the level's own sector array, or null when no level is loaded
// or the index is out of range.
Sector* logic_SectorAt(int32_t index)
{
    Level* level = DB_GetLevel();
    if (!level || index < 0 || index >= level->sectorCount)
        return nullptr;
    return &level->sectors[index];
}

// ---- Level state ----------------------------------------------------------------------------------

void Logic_AddHidingPoint(Sector* sector, float x, float y, float z)
{
    // The array grows by ten entries when full. If there is no memory for that, the new point is
    // dropped and the count stays as it is.
    if (logic_pointCount == logic_pointCapacity) {
        uint32_t capacity = logic_pointCapacity + 10;
        auto* grown = static_cast<HidingPoint*>(
            enemy_Grow(logic_Services(), logic_points, size_t(capacity) * sizeof(HidingPoint)));
        if (!grown)
            return;
        logic_points = grown;
        logic_pointCapacity = capacity;
    }
    logic_points[logic_pointCount++] = HidingPoint{sector, x, y, z};
}

// Hands out the module's own array, not a copy. Adding a point can move it, so the pointer must
// not be kept across Logic_AddHidingPoint.
uint32_t Logic_GetHidingPoints(const HidingPoint** points)
{
    *points = logic_points;
    return logic_pointCount;
}

// The level total and the level statistics' count of the enemies in the
// level change together (the statistics are whole counts).
void logic_AdjustLevelTotal(float delta)
{
    logic_levelTotal += delta;
    if (Logic_hooks.addLevelStat)
        Logic_hooks.addLevelStat(LOGIC_STAT_ENEMIES, int32_t(delta));
}

void Logic_UncountGenerated(Actor* actor)
{
    // Only actors marked LC_BADGUY were added to the total by Logic_InitCountedEnemy, so only
    // these are taken off again.
    if (actor && (actor->logicClass & LC_BADGUY))
        logic_AdjustLevelTotal(-1.0f);
}

void Logic_MarkAllKilled(void) { logic_killed = logic_levelTotal; }
float Logic_GetLevelTotal(void) { return logic_levelTotal; }
float Logic_GetKilled(void) { return logic_killed; }
void logic_CountKill(void) { logic_killed += 1.0f; }
bool logic_BossAnnounced(void) { return logic_bossAnnounced; }
void logic_SetBossAnnounced(void) { logic_bossAnnounced = true; }
DigiSound* logic_FallScream(void) { return logic_fallScream; }
// Gives out the address, so that Logic_Shoot can both test and move the shared time.
uint32_t* logic_FireThrottle(void) { return &logic_fireThrottle; }
uint32_t* logic_TauntThrottle(void) { return &logic_tauntThrottle; }
void Logic_SetFireThrottle(uint32_t time) { logic_fireThrottle = time; }
uint32_t Logic_GetFireThrottle(void) { return logic_fireThrottle; }
MemPool* logic_NodePool(void) { return logic_nodePool; }

EnemyKind* logic_FindKindCopy(const char* name)
{
    for (uint32_t i = 0; i < logic_kindCount; ++i)
        if (strcasecmp(logic_kinds[i]->name, name) == 0)
            return logic_kinds[i];
    return nullptr;
}

// Makes a kind of its own under the given name, which logic_FindKindCopy then finds without regard
// to case. The list is enlarged before the copy is allocated, so a failure at either step leaves
// no half-entered kind. A name too long for the field is cut.
EnemyKind* logic_NewKindCopy(const EnemyKind* from, const char* name)
{
    if (logic_kindCount == logic_kindCapacity) {
        uint32_t capacity = logic_kindCapacity + 10;
        auto* grown = static_cast<EnemyKind**>(
            enemy_Grow(logic_Services(), logic_kinds, size_t(capacity) * sizeof(EnemyKind*)));
        if (!grown)
            return nullptr;
        logic_kinds = grown;
        logic_kindCapacity = capacity;
    }
    auto* copy = static_cast<EnemyKind*>(logic_Services()->memAlloc(sizeof(EnemyKind)));
    if (!copy)
        return nullptr;
    *copy = *from;
    // The taunt lists and sound handles of the template are not the copy's.
    memset(&copy->losTaunts, 0, sizeof copy->losTaunts);
    // If the lists were shared, logic_FreeKinds would release the template's sounds and arrays
    // along with the copy's.
    memset(&copy->noLosTaunts, 0, sizeof copy->noLosTaunts);
    memset(&copy->alertTaunts, 0, sizeof copy->alertTaunts);
    copy->shootSound = copy->hitSound = copy->dieSound = nullptr;
    snprintf(copy->name, sizeof copy->name, "%s", name);
    logic_kinds[logic_kindCount++] = copy;
    return copy;
}

void Logic_OnActorDeleted(Actor* actor)
{
    // Actors of other classes are passed over, which saves walking the whole world list for each
    // of them.
    if (!actor || !(actor->logicClass & (LC_PLAYER | LC_LOGIC)))
        return;
    for (Actor* a = Actor_GetFirst(); a; a = a->worldNext) {
        if (a == actor || !(a->logicClass & LC_LOGIC) || !a->logicData)
            continue;
        // Only records made by an enemy constructor may be read as EnemyLogic, so this test has to
        // come before the cast.
        if (!logic_IsEnemyActor(a))
            continue;
        auto* logic = static_cast<EnemyLogic*>(a->logicData);
        if (logic->target == actor) {
            logic->target = nullptr;
            // Entering the watch stance anew also makes the default behaviour restart its action
            // on the next tick, so an attack on the deleted actor does not go on.
            logic->stance = STANCE_WATCH | STATE_ENTER;
        }
        // The saved states carry target pointers of their own, which must be cleared as well.
        for (EnemyLogic* s = logic->stateStack; s; s = s->stateStack)
            if (s->target == actor)
                s->target = nullptr;
    }
    enemy_ForgetActor(actor);
}

// An actor whose logic is one of the enemy constructors.
bool logic_IsEnemyActor(const Actor* actor)
{
    Symbol* symbol = CmmEng_FindSymbol(actor->logicFunc);
    if (!symbol)
        return false;
    // The logic's name is resolved to its function and compared with the known constructors. A new
    // enemy type whose data is an EnemyLogic has to be added to this list, or its records are
    // skipped when targets are cleared.
    auto fn = reinterpret_cast<LogicFunc>(symbol->value);
    return fn == BGY_New || fn == Chicken_New || fn == Marshal_New || fn == Civilian_New || fn == Dynamite_New ||
           fn == BossA_New || fn == BossB_New || fn == BossC_New || fn == HidingBoss_New;
}

// ---- Set-up ---------------------------------------------------------------------------------------

int Logic_InitCountedEnemy(Actor* actor, EnemyLogic* logic, MHANDLE item)
{
    actor->logicClass = LC_LOGIC | LC_BADGUY;
    logic_AdjustLevelTotal(1.0f);
    return Logic_InitEnemy(actor, logic, item);
}

// Loads the costume and, if a record is given, fills it. Without a record only the costume is
// loaded, and that counts as success.
int Logic_InitEnemy(Actor* actor, EnemyLogic* logic, MHANDLE item)
{
    if (logic)
        logic->owner = actor;
    if (Logic_LoadCostume(actor, item) != 0)
        return 1;
    if (!logic)
        return 0;
    Logic_LoadEnemyItem(logic, item, nullptr);
    // The reset must follow the loading of the item, because it takes speed, mode, watch time and
    // health from the record's kind.
    Logic_ResetEnemy(actor, logic);
    return 0;
}

// Puts a record into its starting state. Without a kind the values taken from it become 0. The
// state stack and node chain are only set to null, not freed, so a record that may own any must
// release them first.
void Logic_ResetEnemy(Actor* actor, EnemyLogic* logic)
{
    const EnemyKind* kind = logic->kind;
    logic->moveKind = MOVE_NONE;
    logic->speed = kind ? kind->runSpeed : 0.0f;
    logic->stopped = 1;
    logic->hardLanding = 0;
    logic->stuckCheck = 0;
    logic->velocity[0] = logic->velocity[1] = logic->velocity[2] = 0.0f;
    logic->mode = kind ? uint32_t(kind->baseMode) : 0;
    logic->action = 0;
    logic->stance = STANCE_WATCH | STATE_ENTER;
    logic->atRest = logic->bossSubdued = logic->closeKill = logic->stationary = 0;
    logic->watchDeadline = kind ? kind->watchTimer : 0;
    logic->nextShot = 0;
    logic->spare3 = 0;
    logic->nextTaunt = 0;
    logic->health = kind ? kind->health : 0.0f;
    logic->lastTaunt = nullptr;
    logic->currentNode = nullptr;
    logic->useLOS = logic->useFOV = logic->useCover = 1;
    logic->targetVisible = 0;
    logic->target = nullptr;
    logic->lastSighting = logic->previousSighting = 0;
    logic->nextLook = logic->sightingExpires = 0;
    // No chor has been set yet, so the flag says that one is wanted.
    logic->chorPending = 1;
    logic->stateStack = nullptr;
    logic->nodeCount = 0;
    logic->nodeFirst = logic->nodeLast = logic->nodeCursor = nullptr;
    logic->currentChor = 0;
    logic->owner = actor;
    logic->actionCount = logic->fallScreamed = 0;
    logic->reserved = 2000;
}

// ---- State stack -----------------------------------------------------------------------------------

void Logic_PushState(EnemyLogic* logic)
{
    if (!logic_recordPool)
        return;
    auto* copy = static_cast<EnemyLogic*>(Memory_PoolAlloc(logic_recordPool));
    if (!copy)
        return;
    *copy = *logic;
    logic->stateStack = copy;
    // The node chain now belongs to the saved copy. The live record starts with an empty one, so
    // that the same nodes are not freed twice.
    logic->nodeCount = 0;
    logic->nodeFirst = logic->nodeLast = logic->nodeCursor = nullptr;
}

// Goes back to the state saved last. With an empty stack it does nothing, and the current action
// stays.
void Logic_PopState(EnemyLogic* logic)
{
    EnemyLogic* top = logic->stateStack;
    if (!top)
        return;
    // These three keep their live values, so a mode changed during the interruption and newly set
    // shot and taunt times are not undone.
    uint32_t mode = logic->mode, nextShot = logic->nextShot, nextTaunt = logic->nextTaunt;
    // Fields from mode through stuckCheck come back, in record order.
    auto* dst = reinterpret_cast<uint8_t*>(logic);
    const auto* src = reinterpret_cast<const uint8_t*>(top);
    // Which fields come back depends on where they are declared in EnemyLogic: one placed outside
    // this range keeps its live value after a pop.
    size_t from = offsetof(EnemyLogic, mode);
    size_t to = offsetof(EnemyLogic, stuckCheck) + sizeof(uint32_t);
    memcpy(dst + from, src + from, to - from);
    logic->mode = mode;
    logic->nextShot = nextShot;
    logic->nextTaunt = nextTaunt;
    // The chain built during the interruption is released before the saved one is taken over, or
    // its nodes would stay locked.
    logic_FreeNodeChain(logic);
    logic->nodeCount = top->nodeCount;
    logic->nodeFirst = top->nodeFirst;
    logic->nodeLast = top->nodeLast;
    logic->nodeCursor = top->nodeCursor;
    logic->stateStack = top->stateStack;
    // Read before the saved record goes back to the pool. Setting the chor again makes the body
    // match the action that resumes.
    int32_t chor = top->currentChor;
    Memory_PoolFree(top);
    if (logic->owner)
        Logic_SetChor(logic->owner, chor, logic);
}

// Drops all saved states together with their node chains. The live record keeps its own chain and
// its current action.
void Logic_FreeStateStack(EnemyLogic* logic)
{
    while (EnemyLogic* top = logic->stateStack) {
        logic->stateStack = top->stateStack;
        EnemyLogic scratch = *top;
        scratch.stateStack = nullptr;
        logic_FreeNodeChain(&scratch);
        Memory_PoolFree(top);
    }
}

uint32_t Logic_StackDepth(const EnemyLogic* logic)
{
    uint32_t n = 0;
    for (const EnemyLogic* s = logic->stateStack; s; s = s->stateStack)
        ++n;
    return n;
}

void logic_FreeNodeChain(EnemyLogic* logic)
{
    EnemyNodeItem* item = logic->nodeFirst;
    while (item) {
        // The next item is read first, because the current one is gone after the free.
        EnemyNodeItem* next = item->next;
        // A chain holds its nodes locked: the node module keeps them while walked.
        if (item->node)
            Node_Unlock(static_cast<Node*>(item->node));
        Memory_PoolFree(item);
        item = next;
    }
    logic->nodeCount = 0;
    logic->nodeFirst = logic->nodeLast = logic->nodeCursor = nullptr;
}

// Switches the body to a chor, returning 0 on success and 1 when the actor has no costume or the
// costume lacks that chor. After a failure chorPending stays set and the old chor goes on. A
// negative number, such as the -1 of a kind without that chor, is refused here.
int Logic_SetChor(Actor* actor, int32_t chor, EnemyLogic* logic)
{
    logic->chorPending = 1;
    if (chor < 0 || !actor || actor->repType != REP_WAX || !actor->hRep || !actor->pRepInstance)
        return 1;
    auto costume = reinterpret_cast<MHANDLE>(actor->hRep);
    const CostumeData* data = Wax_LockCostume(costume);
    bool has = data && uint32_t(chor) < data->chorCount && Wax_Chors(data)[chor].length > 0;
    Wax_UnlockCostume(costume);
    if (!has || Wax_FindFramePos(actor->hRep, uint32_t(chor), 0) < 0)
        return 1;
    // The costume changes here and now (the actor module's chor message would
    // reach the instance only after the frame's message drain).
    Wax_SetChor(static_cast<WaxInstance*>(actor->pRepInstance), uint32_t(chor));
    logic->chorPending = 0;
    logic->currentChor = uint8_t(chor);
    float halfWidth, height;
    // The height follows the chor, so a ducking body also changes the points that aiming and
    // throwing take from actor height.
    if (Wax_GetExtent(static_cast<WaxInstance*>(actor->pRepInstance), &halfWidth, &height) == 0 && height > 0.0f)
        actor->height = height;
    return 0;
}

// Returns null while the module is closed, because the record pool exists only between open and
// close.
EnemyLogic* logic_AllocState(void)
{
    return logic_recordPool ? static_cast<EnemyLogic*>(Memory_PoolAlloc(logic_recordPool)) : nullptr;
}
