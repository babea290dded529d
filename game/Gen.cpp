// Generators: the marker logic "Gen_New", the list of generators, the one
// timed task that runs them, generation of items, enemies and sounds, the
// messages that fire and switch them, and the "GenB" section.
#include "game/Gen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "core/Math.h"
#include "core/ModuleLife.h"
#include "core/Task.h"
#include "devices/Sound.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/HostHooks.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Trigger.h"
#include "world/WorldHooks.h"

// Keeps a per-level linked list of generators and one task that walks it. Gen_SysOpen comes first;
// then Gen_New or Gen_SysRestore append records, and Gen_RestartTimers or a restored running flag
// lets gen_Tick do its work. A pass tests due time, live count, player distance and sight before
// gen_Generate makes an actor or a sound, which is counted in live. Its end comes back through
// Gen_OnActorFree or gen_OnSoundEvent, which lowers live and so makes room for the next one. A
// generator may be freed in the middle of a pass, so gen_Free moves the shared cursor gen_walk on.
GenHooks Gen_hooks;

namespace {

ModuleLife gen_life = {"Gen", nullptr, false, false};
// True between Gen_SysOpen and Gen_SysClose. While it is false Gen_New makes no generator and the
// actor and sector delete callbacks return at once.
bool gen_open;
// While this is false gen_Tick returns 5000 without looking at a generator. Gen_RestartTimers sets
// it, and a saved game carries it.
bool gen_running;
// Head and tail of a singly linked list in creation order; both are null when it is empty.
Generator* gen_first;
Generator* gen_last;
uint32_t gen_count;
TaskRecord* gen_task;
// Grown by Gen_AddFreeCallback, kept over level changes and released in Gen_SysShutdown.
GenFreeFunc* gen_freeCallbacks;
uint32_t gen_freeCount, gen_freeCapacity;
DigiSound* gen_getSound;
// Holds the sound of returning pickups to one per pass: gen_Tick zeroes it and gen_Generate counts
// it up.
int gen_soundsThisRun;
// Cursor of gen_Tick. gen_Free steps it past a generator that goes away, so the loop never follows
// a freed record.
Generator* gen_walk;
// Set once the delete callbacks are registered, so that opening a second level does not register
// them twice.
bool gen_callbacksAdded;   // the generator the task is at (removals keep it valid)

// Generators a saved game may hold and generatees per generator.
constexpr uint32_t GEN_MAX_SAVED = 4096;
// Both limits are tested on counts read from a save before those counts drive a loop, so a damaged
// stream cannot ask for billions of entries.
constexpr uint32_t GEN_MAX_SAVED_ENTRIES = 4096;

ModuleServices* gen_Services(void) { return ModuleLife_Services(&gen_life); }
uint32_t gen_Now(void) { return gen_Services()->getTime(); }

// Minutes when zero or positive, seconds when negative; whole ms, held in range.
uint32_t gen_Time(float value)
{
    // The sign picks the unit: 0.5 is half a minute and gives 30000, while -5 is five seconds and
    // gives 5000.
    double ms = value >= 0.0f ? double(value) * 60000.0 : -double(value) * 1000.0;
    // NaN is the one value that differs from itself. It must be caught here, because converting it
    // to an integer below is undefined.
    if (!(ms == ms) || ms < 0.0)
        return 0;
    // The cap keeps a delay within the half of the 32-bit range that the signed comparison in
    // gen_Tick can tell apart. 40000 minutes would be 2400000000 ms and is held at 2147483647.
    return ms > 2147483647.0 ? 2147483647u : uint32_t(ms);
}

// Gives the time of the next generation as now plus frequency, moved by a random part of the
// spread. With frequency 20000 and a random 3000, now = 1100 has bit 0x100 clear and gives 24100;
// now = 1000 has it set and gives 18000.
uint32_t gen_NextTime(const Generator* g, uint32_t now)
{
    // Worked out in 64 bits so that the sums cannot wrap before the range checks below.
    int64_t next = int64_t(now) + g->frequency;
    if (g->spread) {
        int64_t r = int64_t(Math_FloatToIntRound(Math_RandomFloat(float(g->spread))));
        next += (now & 0x100) ? -r : r;
    }
    // A spread larger than the frequency can reach into the past: now 1000, frequency 2000 and a
    // random part of -5000 give -2000, which is held at 1000.
    if (next < int64_t(now))
        next = now;
    // A time further ahead than this would look already past to the signed comparison in gen_Tick.
    if (next > int64_t(now) + 0x7FFFFFFF)
        next = int64_t(now) + 0x7FFFFFFF;
    return uint32_t(next);
}

// Overwrites every setting that depends on the type, so it has to run after the type is known and
// before descriptor values are read. Gen_New therefore calls it again after gen_Add has already
// done so for GEN_ITEM.
void gen_SetDefaults(Generator* g)
{
    g->spread = 0;
    g->startDelay = 0;
    g->maximum = 1;
    // The largest signed count, which in practice means the generator never switches itself off.
    g->terminateCount = 2147483647;
    switch (g->type) {
    case GEN_ENEMY:
        g->frequency = 60000;
        g->minDist = 50.0f;
        g->maxDist = 400.0f;
        g->flags |= GEN_LOS_RULE;
        break;
    case GEN_POINT_SOUND:
        g->frequency = 20000;
        g->minDist = 0.0f;
        g->maxDist = 200.0f;
        g->flags |= GEN_LOS_RULE;
        g->volume = 127.0f;
        break;
    case GEN_AMB_SOUND:
    case GEN_AMB_SOUND_INDOOR:
        g->frequency = 10000;
        g->minDist = 0.0f;
        // Two to the power 31, which a float holds exactly; it serves as no upper limit on the
        // player's distance.
        g->maxDist = 2147483648.0f;
        g->flags &= ~GEN_LOS_RULE;
        g->volume = 127.0f;
        break;
    default:
        g->frequency = 120000;
        g->minDist = 0.0f;
        g->maxDist = 2147483648.0f;
        g->flags &= ~GEN_LOS_RULE;
        break;
    }
}

// The record is linked into the list before its caller has filled it in. A caller that gives up
// must pass it to gen_Free, which unlinks it, and not just release the memory. Null means the
// allocation failed and the list is unchanged.
Generator* gen_Add(void)
{
    auto* g = static_cast<Generator*>(gen_Services()->memAlloc(sizeof(Generator)));
    if (!g)
        return nullptr;
    memset(g, 0, sizeof *g);
    g->id = World_MakeTag(g, WORLD_TAG_GENERATOR);
    g->flags = GEN_ON;
    g->type = GEN_ITEM;
    gen_SetDefaults(g);
    if (gen_last)
        gen_last->next = g;
    else
        gen_first = g;
    gen_last = g;
    ++gen_count;
    return g;
}

// Only ever grows. The fields change after the allocation has succeeded, so a failure leaves the
// old list and capacity in use.
bool gen_ListReserve(Generator* g, uint32_t capacity)
{
    if (capacity <= g->listCapacity)
        return true;
    auto* grown = static_cast<Generatee*>(enemy_Grow(gen_Services(), g->list, size_t(capacity) * sizeof(Generatee)));
    if (!grown)
        return false;
    g->list = grown;
    g->listCapacity = capacity;
    return true;
}

void gen_Append(Generator* g, const Generatee& e)
{
    // An empty list starts with room for 4 entries and a full one doubles: 4, 8, 16.
    if (g->listCount == g->listCapacity && !gen_ListReserve(g, g->listCapacity + (g->listCapacity ? g->listCapacity : 4)))
        return;
    g->list[g->listCount++] = e;
}

// Closes the gap and keeps the order. Index i then names the entry that followed, so a loop that
// goes on must not advance i after a removal. i must be below listCount.
void gen_RemoveEntry(Generator* g, uint32_t i)
{
    memmove(&g->list[i], &g->list[i + 1], size_t(g->listCount - i - 1) * sizeof(Generatee));
    --g->listCount;
}

// Frees one generator: callbacks, its sound, its list, its object id, the record.
void gen_Free(Generator* g)
{
    // The callbacks run first, while the record is still complete and still in the list, so they
    // can read it.
    for (uint32_t i = 0; i < gen_freeCount; ++i)
        gen_freeCallbacks[i](g);
    // Sounds still playing hold this generator's address as callback data. They are detached here,
    // or their end would report to a freed record.
    for (uint32_t i = 0; i < g->listCount; ++i)
        if (g->list[i].kind == 1 && g->list[i].sound)
            Sound_SetInstCallback(g->list[i].sound, nullptr, 0);
    if (g->sound)
        Sound_UnregisterDigi(g->sound);
    if (g->list)
        gen_Services()->memFree(g->list);
    if (g->nid)
        Dbm_FreeNID(g->nid);
    // The list is linked one way, so it is walked to find the predecessor that must be joined to
    // the next generator. Removing the last one moves gen_last back to that predecessor, or to
    // null when the list empties.
    Generator* prev = nullptr;
    for (Generator* p = gen_first; p; prev = p, p = p->next) {
        if (p != g)
            continue;
        if (prev)
            prev->next = g->next;
        else
            gen_first = g->next;
        if (gen_last == g)
            gen_last = prev;
        break;
    }
    // The task may be standing on this generator. The cursor takes the successor while g can still
    // be read, and gen_Tick sees from the changed cursor that g is gone.
    if (gen_walk == g)
        gen_walk = g->next;
    --gen_count;
    g->id = 0;
    gen_Services()->memFree(g);
}

// Compares addresses and never reads through g, so it can be asked about a pointer whose record
// may already be freed.
bool gen_Valid(const Generator* g)
{
    for (const Generator* p = gen_first; p; p = p->next)
        if (p == g)
            return true;
    return false;
}

// data is the generator address that gen_Generate handed over with the instance. Only event 1, the
// end of a sound, has an effect, and the address is checked against the list before it is used.
void gen_OnSoundEvent(uintptr_t data, int32_t event, int32_t* instance)
{
    auto* g = reinterpret_cast<Generator*>(data);
    if (event != 1 || !gen_Valid(g))
        return;
    if (g->live > 0)
        --g->live;
    // The ended sound leaves the list, which would otherwise grow for ever.
    for (uint32_t i = 0; i < g->listCount; ++i)
        if (g->list[i].kind == 1 && instance && g->list[i].sound == *instance) {
            // The removal shifts the later entries down, so the search stops here; an instance id
            // is looked for once.
            gen_RemoveEntry(g, i);
            break;
        }
}

// The value returned to the task system is the delay until the next pass.
int32_t gen_TaskCallback(intptr_t) { return int32_t(gen_Tick()); }

// Brings the next pass forward so that a change takes effect now and not after a wait of up to
// 5000 ms. Does nothing while no level is open, as there is no task then.
void gen_Reschedule(void)
{
    if (gen_task)
        Task_SetDelay(gen_task, 0);
}

void gen_MessageHook(void* generator, uint32_t code, const uint32_t*)
{
    auto* g = static_cast<Generator*>(generator);
    // Gen_HandleMessage writes through the pointer without a check of its own, so an unlisted one
    // is dropped here.
    if (gen_Valid(g))
        Gen_HandleMessage(g, code);
}

}  // namespace

// ---- Life cycle -----------------------------------------------------------------------------------

int Gen_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&gen_life, services, desc, Gen_SysInitialize);
    // The descriptor may be null; its entry points are filled in only after a successful
    // initialization.
    if (result == 0 && desc) {
        desc->terminate = Gen_SysTerminate;
        desc->startup = Gen_SysStartup;
        desc->shutdown = Gen_SysShutdown;
        desc->save = Gen_SysSave;
        desc->restore = Gen_SysRestore;
        desc->pause = Gen_Pause;
        desc->resume = Gen_Resume;
    }
    return result;
}

void Gen_SysTerminate(void) { ModuleLife_Terminate(&gen_life); }

int Gen_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&gen_life))
        return 1;
    // Cleared so that the first Gen_SysOpen after a startup registers the delete callbacks again.
    gen_callbacksAdded = false;
    gen_running = false;
    gen_open = false;
    ModuleLife_Started(&gen_life);
    return 0;
}

void Gen_SysShutdown(void)
{
    // The level is closed before the callback array goes, because closing frees generators and
    // gen_Free still calls through that array.
    if (gen_open)
        Gen_SysClose();
    if (gen_freeCallbacks)
        gen_Services()->memFree(gen_freeCallbacks);
    gen_freeCallbacks = nullptr;
    gen_freeCount = gen_freeCapacity = 0;
    ModuleLife_Shutdown(&gen_life);
}

void Gen_FillTriggerHooks(TriggerGeneratorHooks* hooks)
{
    // Reads through the pointer unchecked, so the caller must hold a listed generator. The network
    // id hook below differs: it checks the list first and answers 0 for an unknown pointer.
    hooks->acadId = [](void* g) { return static_cast<Generator*>(g)->acadId; };
    hooks->findByAcadId = [](uint32_t id) -> void* { return Gen_FindByAcadId(id); };
}

void Gen_FillHostHooks(HostHooks* hooks)
{
    hooks->generatorMessage = gen_MessageHook;
}

void Gen_FillWorldHooks(WorldHooks* hooks)
{
    hooks->generatorNetId = [](void* g) {
        return gen_Valid(static_cast<Generator*>(g)) ? static_cast<Generator*>(g)->nid : 0u;
    };
}

int Gen_Pause(void) { return 0; }
void Gen_Resume(void) {}

int Gen_SysOpen(void)
{
    ModuleServices* phs = gen_Services();
    phs->statusPrint("Open: Gen System ");
    if (gen_open) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    // The actor and sector modules start after this one: the delete
    // callbacks join them at the first level.
    if (!gen_callbacksAdded) {
        Actor_AddDeleteCallback(Gen_OnActorFree);
        Sector_AddDeleteCallback(Gen_OnSectorFree);
        gen_callbacksAdded = true;
    }
    gen_getSound = Sound_RegisterDigi("get.wav", SOUND_RESOURCE_TYPE, 1);
    gen_task = Task_Add(gen_TaskCallback, 0);
    gen_first = gen_last = nullptr;
    gen_count = 0;
    gen_running = false;
    gen_open = true;
    phs->statusPrint("(SUCCESS)\n");
    return 0;
}

int Gen_SysClose(void)
{
    ModuleServices* phs = gen_Services();
    phs->statusPrint("Close: Gen System ");
    if (!gen_open) {
        phs->statusPrint("(FAIL)\n");
        return 1;
    }
    // Each gen_Free moves gen_first on, so the loop ends with an empty list. The cursor, the
    // counter and the tail are kept right by the same call.
    while (gen_first)
        gen_Free(gen_first);
    if (gen_task)
        Task_Remove(gen_task);
    gen_task = nullptr;
    if (gen_getSound)
        Sound_UnregisterDigi(gen_getSound);
    gen_getSound = nullptr;
    gen_running = false;
    gen_open = false;
    phs->statusPrint("(SUCCESS)\n");
    return 0;
}

// ---- The marker logic ----------------------------------------------------------------------------------

int32_t Gen_New(int32_t argc, intptr_t* argv)
{
    // argv[0] is the marker actor, argv[1] the message and argv[2], for the create message, the
    // descriptor handle. 0 is returned only when a generator was made; every other path answers 1.
    if (argc < 2)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    MR_ASSERT(gen_Services(), Actor_IsValid(actor) && "Bad Actor");
    // Done before the message is looked at, so the marker is made a dummy even when no generator
    // follows, for instance while the level is not open.
    Actor_AddFlags(actor, ACTOR_IS_DUMMY | ACTOR_FLAGS_DIRTY);
    if (argv[1] != LOGIC_MSG_CREATE || argc < 3 || !gen_open)
        return 1;
    auto item = reinterpret_cast<MHANDLE>(argv[2]);
    Generator* g = gen_Add();
    if (!g)
        return 1;
    g->acadId = actor->acadId;
    memcpy(g->pos, actor->pos, sizeof g->pos);
    g->sector = actor->pSector;
    g->yaw = actor->yaw;
    char text[ITEM_LINE];
    if (Item_GetDataStr(item, "TYPE", text, sizeof text) == 0) {
        // The index found becomes the type, so the order must match the GEN_ constants:
        // "POINT_SOUND" is entry 2, GEN_POINT_SOUND. A word not listed leaves GEN_ITEM, which
        // gen_Add set.
        static const char* const types[] = {"ITEM", "ENEMY", "POINT_SOUND", "AMB_SOUND", "AMB_SOUND_INDOOR"};
        for (uint32_t i = 0; i < 5; ++i)
            if (strcasecmp(text, types[i]) == 0)
                g->type = i;
    }
    // Loads the defaults for the final type; the descriptor values read below then replace them
    // one by one.
    gen_SetDefaults(g);
    // Without a name there is nothing to generate, so the listed but half-filled record is taken
    // out again through gen_Free.
    if (Item_GetDataStr(item, "GENERATE", text, sizeof text) != 0 || !text[0]) {
        auto* block = static_cast<ItemBlock*>(gen_Services()->handleLock(item));
        gen_Services()->statusPrint("Gen_New: No generatee specified in %s\n", block->name);
        gen_Services()->handleUnlock(item);
        gen_Free(g);
        return 1;
    }
    snprintf(g->generatee, sizeof g->generatee, "%.14s", text);
    // The sound types are the ones from GEN_POINT_SOUND upwards. They keep their sound registered
    // for as long as the generator lives; gen_Free gives it back.
    if (g->type >= GEN_POINT_SOUND)
        g->sound = Sound_RegisterDigi(g->generatee, SOUND_RESOURCE_TYPE, 1);
    int32_t i;
    float f;
    if (Item_GetDataInt(item, "GENERATEE_FLAGS", &i) == 0)
        g->generateeFlags = uint32_t(i);
    // The value may be written as a float or as an integer. The comma expression turns the integer
    // into f and yields true, so both forms reach gen_Time: an integer 2 becomes 2.0 and then
    // 120000 ms. RAND and DELAY are read the same way.
    if (Item_GetDataFloat(item, "FREQ", &f) == 0 || (Item_GetDataInt(item, "FREQ", &i) == 0 && (f = float(i), true)))
        g->frequency = gen_Time(f);
    if (Item_GetDataFloat(item, "RAND", &f) == 0 || (Item_GetDataInt(item, "RAND", &i) == 0 && (f = float(i), true)))
        g->spread = gen_Time(f);
    if (Item_GetDataFloat(item, "DELAY", &f) == 0 || (Item_GetDataInt(item, "DELAY", &i) == 0 && (f = float(i), true)))
        g->startDelay = gen_Time(f);
    if (Item_GetDataInt(item, "MAX_GENERATEES", &i) == 0)
        g->maximum = i;
    if (Item_GetDataFloat(item, "MIN_PLAYER_DIST", &f) == 0)
        g->minDist = f;
    if (Item_GetDataFloat(item, "MAX_PLAYER_DIST", &f) == 0)
        g->maxDist = f;
    if (Item_GetDataInt(item, "NUM_TERMINATE", &i) == 0)
        g->terminateCount = i;
    if (Item_GetDataFloat(item, "VOLUME", &f) == 0)
        g->volume = f;
    if (Item_GetDataStr(item, "MASTER", text, sizeof text) == 0) {
        if (strcasecmp(text, "OFF") == 0)
            g->flags &= ~GEN_ON;
        else
            g->flags |= GEN_ON;
    }
    if (Item_GetDataStr(item, "LOS", text, sizeof text) == 0) {
        if (strcasecmp(text, "FALSE") == 0)
            g->flags &= ~GEN_LOS_RULE;
        else
            g->flags |= GEN_LOS_RULE;
    }
    // Room for the expected number of live entries, held between 1 and 20 so that a huge
    // MAX_GENERATEES does not claim memory ahead of need. gen_Append can still grow the list past
    // 20.
    gen_ListReserve(g, uint32_t(g->maximum < 1 ? 1 : g->maximum > 20 ? 20 : g->maximum));
    // The random 0 to 511 ms keep generators made together from falling due in the same instant.
    // Gen_RestartTimers later replaces this time without that part.
    g->nextTime = gen_Now() + (Math_Random() & 0x1FF) + g->startDelay;
    g->nid = Dbm_NewLocalObjectID(g);
    return 0;
}

// ---- Lookups and messages ---------------------------------------------------------------------------

Generator* Gen_FindByAcadId(uint32_t acadId)
{
    for (Generator* g = gen_first; g; g = g->next)
        if (g->acadId == acadId)
            return g;
    return nullptr;
}

Generator* Gen_GetFirst(void) { return gen_first; }
uint32_t Gen_Count(void) { return gen_count; }

// A message to generate skips the tests for GEN_ON, maximum, distance and sight, which belong to
// gen_Tick. An unknown code changes nothing but still brings the next pass forward.
void Gen_HandleMessage(Generator* gen, uint32_t type)
{
    if (type == 2006)
        gen_Generate(gen);
    else if (type == 2013)
        gen->flags |= GEN_ON;
    else if (type == 2014)
        gen->flags &= ~GEN_ON;
    gen_Reschedule();
}

int Gen_AddFreeCallback(GenFreeFunc fn)
{
    if (gen_freeCount == gen_freeCapacity) {
        // Grows five slots at a time. Duplicates are not looked for: a function added twice is
        // called twice for each generator freed.
        uint32_t capacity = gen_freeCapacity + 5;
        auto* grown = static_cast<GenFreeFunc*>(
            enemy_Grow(gen_Services(), gen_freeCallbacks, size_t(capacity) * sizeof(GenFreeFunc)));
        if (!grown)
            return 0;
        gen_freeCallbacks = grown;
        gen_freeCapacity = capacity;
    }
    gen_freeCallbacks[gen_freeCount++] = fn;
    return 0;
}

// Starts the system: until gen_running is set here or by a restore, no pass generates anything.
// Times set earlier are overwritten, so each start delay counts from this call.
void Gen_RestartTimers(void)
{
    uint32_t now = gen_Now();
    for (Generator* g = gen_first; g; g = g->next)
        g->nextTime = now + g->startDelay;
    gen_running = true;
    gen_Reschedule();
}

// ---- Generating -----------------------------------------------------------------------------------------

int gen_Generate(Generator* g)
{
    // Makes one generatee and returns 1, or 0 when nothing came of it. The counters are raised
    // only at the very end, so a return of 0 leaves generated and live as they were.
    Actor* player = Actor_GetFirstPlayer();
    switch (g->type) {
    case GEN_ITEM:
    case GEN_ENEMY: {
        // With no hook installed the result is null and takes the same path as an item that failed
        // to load.
        Actor* actor = Gen_hooks.createObject
                           ? Gen_hooks.createObject(g->generatee, g->sector, g->pos[0], g->pos[1], g->pos[2])
                           : nullptr;
        if (!actor) {
            gen_Services()->statusPrint("gen_Generate: Load Item descriptor <%s> failed\n", g->generatee);
            return 0;
        }
        gen_Services()->statusPrint("gen_Generate: <%s> is actor %u\n", g->generatee, actor->number);
        if (g->type == GEN_ENEMY)
            Logic_UncountGenerated(actor);
        if (g->generateeFlags & GEN_AUTO_VELOCITY)
            Actor_AddFlags(actor, ACTOR_AUTO_VELOCITY | ACTOR_FLAGS_DIRTY);
        // The first item of a generator appears silently; the sound is for those that come back,
        // and for one of them in a pass.
        if (g->type == GEN_ITEM && g->generated > 0 && gen_soundsThisRun == 0 && gen_getSound) {
            ++gen_soundsThisRun;
            if (Gen_hooks.playSoundAtPosition)
                Gen_hooks.playSoundAtPosition(gen_getSound, g->sector, g->pos[0], g->pos[1], g->pos[2]);
        }
        gen_Append(g, Generatee{0, actor, 0, 0});
        break;
    }
    case GEN_POINT_SOUND:
    case GEN_AMB_SOUND:
    case GEN_AMB_SOUND_INDOOR: {
        if (!g->sound)
            return 0;
        // Bit 0x1 of flags1 clear counts as indoors. Without a player or a player sector this is
        // false.
        bool indoorPlayer = player && player->pSector && !(player->pSector->flags1 & 0x1);
        // Indoor ambience is held back only when a player is known to be elsewhere; with no player
        // it still plays.
        if (g->type == GEN_AMB_SOUND_INDOOR && player && !indoorPlayer)
            return 0;
        int32_t id = Sound_CreateInstance(g->sound);
        if (!id)
            return 0;
        float volume = g->volume;
        // Only a point sound gets a position, since ambient sounds belong to no place in the
        // level.
        if (g->type == GEN_POINT_SOUND) {
            Sound_SetInstPosition(id, g->pos[0], g->pos[1], g->pos[2]);
            Sound_SetInstParamValue(id, 8, 0.9f + Math_RandomFloat(0.2f));
            Sound_SetInstFlags(id, Sound_GetInstFlags(id) | 0x10);
        } else {
            Sound_SetInstParamValue(id, 8, 0.8f + Math_RandomFloat(0.4f));
            // General ambience plays at half volume for a player indoors, so the default 127
            // becomes 63.5.
            if (g->type == GEN_AMB_SOUND && indoorPlayer)
                volume *= 0.5f;
        }
        Sound_SetInstParamValue(id, 1, volume);
        // The instance keeps the generator's address from here on, which is why gen_Free has to
        // detach it.
        Sound_SetInstCallback(id, gen_OnSoundEvent, reinterpret_cast<uintptr_t>(g));
        if (Sound_PlayInstance(id) != 0)
            return 0;
        gen_Append(g, Generatee{1, nullptr, id, 0});
        break;
    }
    default:
        return 0;
    }
    ++g->generated;
    ++g->live;
    return 1;
}

// Finds the actors of generatees restored before them; one that is gone
// leaves its generator's list and count.
static void gen_ResolvePending(void)
{
    for (Generator* g = gen_first; g; g = g->next)
        for (uint32_t i = 0; i < g->listCount;) {
            Generatee& e = g->list[i];
            // Only an actor entry that still carries a saved number needs work; sounds and actors
            // already found are passed over.
            if (e.kind != 0 || e.actor || !e.pending) {
                ++i;
                continue;
            }
            if (Actor* a = Actor_FindByNumber(e.pending)) {
                e.actor = a;
                e.pending = 0;
                ++i;
                continue;
            }
            // i stays where it is, because the next entry has moved into this place. live goes
            // down with it, so the generator may replace what was lost.
            gen_RemoveEntry(g, i);
            if (g->live > 0)
                --g->live;
        }
}

// Returns the wait until the next pass: 5000 ms at most, less when a generator falls due sooner.
uint32_t gen_Tick(void)
{
    uint32_t delay = 5000;
    gen_soundsThisRun = 0;
    if (!gen_first || !gen_running)
        return delay;
    // Comes before the live counts are compared, so that restored actors which no longer exist do
    // not block a generator.
    gen_ResolvePending();
    uint32_t now = gen_Now();
    Actor* player = Actor_GetFirstPlayer();
    // A player in the lobby is treated like no player at all, which also switches off the distance
    // and sight tests below.
    if (player && (player->logicClass & LC_IN_LOBBY))
        player = nullptr;
    for (gen_walk = gen_first; gen_walk;) {
        Generator* g = gen_walk;
        if (g->flags & GEN_ON) {
            // The signed difference stays right when the clock wraps: now 0xFFFFFF00 and nextTime
            // 0x00000100 give 512, so the generator is not yet due.
            if (int32_t(g->nextTime - now) < 0) {
                if (g->live < g->maximum) {
                    // Set before the distance and sight tests, so a generator they refuse waits a
                    // whole interval before it is tried again.
                    g->nextTime = gen_NextTime(g, now);
                    // Without a player the minimum itself is used, so the lower limit is always
                    // met.
                    float distance = g->minDist;
                    // Horizontal distance plus the height difference, not a straight line: 300
                    // across and 50 up count as 350, which lies within an enemy's default 50 to
                    // 400.
                    if (player)
                        distance = Math_DistanceApprox(g->pos[0], g->pos[2], player->pos[0], player->pos[2]) +
                                   std::fabs(player->pos[1] - g->pos[1]);
                    if (g->minDist <= distance && distance <= g->maxDist) {
                        bool generate = true;
                        if ((g->flags & GEN_LOS_RULE) && player && player->pSector && g->sector) {
                            float eye = player->pos[1] + player->eyeHeight;
                            // The sight rule works in opposite ways. A point sound needs its
                            // sector in the player's line of sight and plays fainter, 63 in place
                            // of 127, when the exact point is hidden; other types must not be seen
                            // at all.
                            if (g->type == GEN_POINT_SOUND) {
                                generate = Collide_SectorInLOS(g->sector, player->pSector) != 0;
                                if (generate && g->sound)
                                    Sound_SetDigiVolume(g->sound,
                                                        Collide_SectorsVisible(g->sector, player->pSector, g->pos[0],
                                                                               g->pos[1], g->pos[2], player->pos[0],
                                                                               eye, player->pos[2])
                                                            ? 127
                                                            : 63);
                            } else {
                                // Tested at the eye and 3 and 6 units above it. One clear line is
                                // enough to refuse, so that nothing appears before the player's
                                // eyes.
                                for (float up : {0.0f, 3.0f, 6.0f})
                                    if (Collide_SectorsVisible(g->sector, player->pSector, g->pos[0], g->pos[1],
                                                               g->pos[2], player->pos[0], eye + up, player->pos[2]))
                                        generate = false;
                            }
                        }
                        if (generate)
                            gen_Generate(g);
                    }
                } else {
                    // A due generator that is full keeps its old time and asks for another pass
                    // without delay, so it can act as soon as live drops.
                    delay = 0;
                }
                // Tested once the generator has been due. With NUM_TERMINATE 3 the third generatee
                // clears GEN_ON; if message 2013 sets it again, one more can be made before this
                // line clears it anew. The cursor test comes first because g may have been freed.
                if (gen_walk == g && g->generated >= g->terminateCount)
                    g->flags &= ~GEN_ON;
            }
            if (gen_walk == g) {
                // Shortens the wait to the nearest due time: now 10000 and nextTime 12500 give
                // 2500. A time already past is negative as a signed value and is left out.
                uint32_t until = g->nextTime - now;
                if (int32_t(until) > 0 && until < delay)
                    delay = until;
            }
        }
        // Steps on only when the cursor still stands on g. If g was freed, gen_Free has already
        // moved it and a second step would skip a generator.
        if (gen_walk == g)
            gen_walk = g->next;
    }
    return delay;
}

// Called for every actor that is deleted, so most calls may find no entry. An actor belongs to one
// generatee entry, and the search ends at the first match.
void Gen_OnActorFree(Actor* actor)
{
    if (!gen_open)
        return;
    for (Generator* g = gen_first; g; g = g->next)
        for (uint32_t i = 0; i < g->listCount; ++i)
            if (g->list[i].kind == 0 && g->list[i].actor == actor) {
                gen_RemoveEntry(g, i);
                if (g->live > 0)
                    --g->live;
                // A pickup's wait starts when it is taken, not when it was made. Enemies keep
                // their running time, so one that is overdue can be replaced in the next pass.
                if (g->type == GEN_ITEM && g->live < g->maximum)
                    g->nextTime = gen_NextTime(g, gen_Now());
                gen_Reschedule();
                return;
            }
}

void Gen_OnSectorFree(Sector* sector)
{
    if (!gen_open)
        return;
    for (Generator* g = gen_first; g;) {
        // The successor is read before gen_Free releases the record that holds it.
        Generator* next = g->next;
        if (g->sector == sector)
            gen_Free(g);
        g = next;
    }
}

// ---- Save and restore ---------------------------------------------------------------------------------

namespace {

int gen_T(SaveTransferFunc t, uint32_t* v) { return ModuleLife_TransferDword(t, v); }
int gen_TF(SaveTransferFunc t, float* v)
{
    uint32_t w;
    // The bits travel as a 32-bit word and are copied back, so one function serves both saving and
    // restoring without changing the value.
    memcpy(&w, v, 4);
    int r = gen_T(t, &w);
    memcpy(v, &w, 4);
    return r;
}

}  // namespace

int Gen_SysSave(SaveTransferFunc transfer)
{
    ModuleServices* phs = gen_Services();
    phs->statusPrint("Saving: Gen System");
    // Tag and two version words, which Gen_SysRestore compares one by one. The order of all fields
    // below must match the reads there exactly, as nothing in the stream names them.
    uint32_t header[3] = {ModuleTag("GenB"), 1, 1};
    int r = 0;
    for (uint32_t& w : header)
        r |= gen_T(transfer, &w);
    uint32_t count = gen_count;
    r |= gen_T(transfer, &count);
    for (Generator* g = gen_first; g && !r; g = g->next) {
        uint32_t w;
        r |= gen_T(transfer, &g->acadId);
        r |= gen_T(transfer, &g->type);
        // A length byte and then the characters without a NUL; "medkit" takes 7 bytes.
        uint8_t length = uint8_t(strnlen(g->generatee, GEN_NAME - 1));
        r |= transfer(&length, 1);
        r |= transfer(g->generatee, length);
        for (float& p : g->pos)
            r |= gen_TF(transfer, &p);
        w = g->sector ? uint32_t(g->sector->index) : 0;
        r |= gen_T(transfer, &w);
        // Low byte first whatever the machine: 0x1234 is written as 0x34, 0x12.
        uint8_t yaw[2] = {uint8_t(g->yaw), uint8_t(g->yaw >> 8)};
        r |= transfer(yaw, 2);
        for (uint32_t* v : {&g->frequency, &g->spread, &g->startDelay, &g->generateeFlags, &g->nextTime})
            r |= gen_T(transfer, v);
        w = uint32_t(g->maximum);
        r |= gen_T(transfer, &w);
        r |= gen_TF(transfer, &g->minDist);
        r |= gen_TF(transfer, &g->maxDist);
        r |= gen_TF(transfer, &g->volume);
        for (int32_t* v : {&g->terminateCount, &g->generated, &g->live}) {
            w = uint32_t(*v);
            r |= gen_T(transfer, &w);
        }
        uint8_t on = (g->flags & GEN_ON) ? 1 : 0, los = (g->flags & GEN_LOS_RULE) ? 1 : 0;
        r |= transfer(&on, 1);
        r |= transfer(&los, 1);
        w = g->listCount;
        r |= gen_T(transfer, &w);
        for (uint32_t i = 0; i < g->listCount; ++i) {
            w = g->list[i].kind;
            r |= gen_T(transfer, &w);
            // Only an actor has something to write after its kind. A playing sound leaves just the
            // kind, since its instance does not outlive the game.
            if (g->list[i].kind == 0) {
                // An entry restored but not yet resolved has no actor, so its pending number is
                // written again and survives a second save.
                w = g->list[i].actor ? g->list[i].actor->number : g->list[i].pending;
                r |= gen_T(transfer, &w);
            }
        }
        r |= Sound_SaveDigiRef(transfer, g->sound);
    }
    uint32_t running = gen_running ? 1 : 0;
    r |= gen_T(transfer, &running);
    phs->statusPrint(r ? "(Fail)\n" : "(Success)\n");
    return r ? 1 : 0;
}

int Gen_SysRestore(SaveTransferFunc transfer)
{
    ModuleServices* phs = gen_Services();
    phs->statusPrint("Restoring: Gen System ");
    auto fail = [&]() {
        phs->statusPrint("(Fail)\n");
        return 1;
    };
    uint32_t header[3];
    for (uint32_t& w : header)
        if (gen_T(transfer, &w))
            return fail();
    if (header[0] != ModuleTag("GenB") || header[1] != 1 || header[2] != 1)
        return fail();
    uint32_t count;
    if (gen_T(transfer, &count) || count > GEN_MAX_SAVED)
        return fail();
    Level* level = DB_GetLevel();
    for (uint32_t n = 0; n < count; ++n) {
        // The record is in the list from here on, so each failure below hands it to gen_Free
        // before returning.
        Generator* g = gen_Add();
        if (!g)
            return fail();
        uint32_t w;
        int r = gen_T(transfer, &g->acadId) | gen_T(transfer, &g->type);
        uint8_t length = 0;
        r |= transfer(&length, 1);
        // The length is one byte, at most 255, so name has room for it and the NUL. The copy into
        // generatee then cuts it to 15 characters.
        char name[256];
        r |= transfer(name, length);
        name[length] = 0;
        snprintf(g->generatee, sizeof g->generatee, "%.15s", name);
        for (float& p : g->pos)
            r |= gen_TF(transfer, &p);
        r |= gen_T(transfer, &w);
        // The sector index and the type come from the stream and are tested before the index is
        // used to form a pointer.
        if (r || !level || int32_t(w) < 0 || int32_t(w) >= level->sectorCount || g->type > GEN_AMB_SOUND_INDOOR) {
            gen_Free(g);
            return fail();
        }
        g->sector = &level->sectors[w];
        uint8_t yaw[2];
        r |= transfer(yaw, 2);
        g->yaw = uint16_t(yaw[0] | yaw[1] << 8);
        for (uint32_t* v : {&g->frequency, &g->spread, &g->startDelay, &g->generateeFlags, &g->nextTime})
            r |= gen_T(transfer, v);
        r |= gen_T(transfer, &w);
        g->maximum = int32_t(w);
        r |= gen_TF(transfer, &g->minDist);
        r |= gen_TF(transfer, &g->maxDist);
        r |= gen_TF(transfer, &g->volume);
        for (int32_t* v : {&g->terminateCount, &g->generated, &g->live}) {
            r |= gen_T(transfer, &w);
            *v = int32_t(w);
        }
        uint8_t on = 0, los = 0;
        r |= transfer(&on, 1);
        r |= transfer(&los, 1);
        g->flags = (on ? uint32_t(GEN_ON) : 0u) | (los ? uint32_t(GEN_LOS_RULE) : 0u);
        uint32_t entries = 0;
        r |= gen_T(transfer, &entries);
        if (r || entries > GEN_MAX_SAVED_ENTRIES) {
            gen_Free(g);
            return fail();
        }
        gen_ListReserve(g, uint32_t(g->maximum < 1 ? 1 : g->maximum > 20 ? 20 : g->maximum));
        // The saved count was read only to keep the stream in step. It is built again from the
        // actor entries, because sounds do not come back and would otherwise hold places for ever.
        g->live = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            uint32_t kind = 0;
            r |= gen_T(transfer, &kind);
            if (kind == 0) {
                r |= gen_T(transfer, &w);
                // A game's actors are restored after its generators (the
                // actors of the game left, which may carry the same numbers,
                // are freed then): the actor is found by its number when the
                // game runs again (gen_ResolvePending), and counts as live.
                if (w) {
                    gen_Append(g, Generatee{0, nullptr, 0, w});
                    ++g->live;
                }
            } else if (kind != 1) {
                phs->statusPrint("Gen_SaveGenerator: Unknow Generatee type.\n");
                gen_Free(g);
                return fail();
            }
        }
        if (r || Sound_RestoreDigiRef(transfer, &g->sound) != 0) {
            gen_Free(g);
            return fail();
        }
        // The object id is made afresh and not read from the save, so events reach the new record.
        g->nid = Dbm_NewLocalObjectID(g);
    }
    uint32_t running = 0;
    if (gen_T(transfer, &running))
        return fail();
    gen_running = running != 0;
    phs->statusPrint("(Success)\n");
    return 0;
}
