// The enemy module: kind templates, constructors, lookups, the boss, the
// enemy weapon slots and the module's life cycle.
#include "game/Enemy.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/ModuleLife.h"
#include "devices/Sound.h"
#include "game/EnemyPrivate.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/NetMsg.h"

namespace {

// Builds the enemy kinds from one set of defaults, finds a kind by its name or by an item's func
// text, and answers the logic messages sent to enemy actors. Constructors other than Generic_New
// go through enemy_Common, which sends create, free, save and restore to Enemy_Construct and other
// codes to Logic_UpdateEnemy; wrappers add a class, the boss mark or a filter on hits. An actor's
// EnemyLogic is allocated on create or restore and released on free. The module shares one boss
// pointer, cleared on startup, open and close.
ModuleLife enemy_life = {"Enemy", nullptr, false, false};
bool enemy_open;
// May outlive its actor, so read it through Enemy_GetBoss, which checks that the actor is still
// valid.
Actor* enemy_boss;
// Neither close nor shutdown resets this, so the weapon slots are loaded by the first open only.
bool enemy_weaponsLoaded;

// Zeroes the whole kind before filling in the defaults. The sound pointers therefore start as
// null, which Enemy_RegisterKindSounds takes to mean not registered yet.
EnemyKind enemy_MakeBase(const char* name)
{
    EnemyKind k;
    memset(&k, 0, sizeof k);
    snprintf(k.name, sizeof k.name, "%s", name);
    k.losTimer = 250;
    k.watchTimer = 300000;
    k.reacquireTimer = 5000;
    k.minFollowDist = 20.0f;
    k.maxFollowDist = 60.0f;
    k.radialVariance = 2048;
    k.walkSpeed = 8.0f;
    k.runSpeed = 12.0f;
    k.fovDist = 300.0f;
    k.fov = 6599;
    k.shootTimer = 2000;
    k.shootChor = 10;
    k.walkChor = 1;
    k.chestDieChor = 21;
    k.hitChor = 20;
    k.watchChor = 0;
    k.duckChor = 3;
    k.health = 2.0f;
    k.duckTimer = 10000;
    k.moveInaccuracy = 20.0f;
    k.weaponInaccuracy = 4.0f;
    snprintf(k.shootSoundName, sizeof k.shootSoundName, "enmyshot.wav");
    snprintf(k.dropItem, sizeof k.dropItem, "gdrop1.itm");
    k.activateRadius = 0.0f;
    k.legDieChor = 22;
    k.leftDieChor = 23;
    k.rightDieChor = 23;
    k.tauntTimer = 25000;
    k.confidence = 0.75f;
    k.runChor = 2;
    k.walkShootChor = 31;
    k.runShootChor = 32;
    k.aggressiveness = 4;
    k.maxStep = 3.0f;
    k.maxDrop = 15.0f;
    k.baseMode = 0;
    k.weaponSlot = ENEMY_SLOT_PISTOL;
    k.killDist = 0.0f;
    k.damage = 1.0f;
    snprintf(k.hitSoundName, sizeof k.hitSoundName, "bgy1hit.wav");
    snprintf(k.dieSoundName, sizeof k.dieSoundName, "bgy1die.wav");
    k.panicRate = 2.0f;
    k.panicInaccuracy = 7.0f;
    k.shotMultiples = 1;
    k.armed = 1;
    k.behaviour = Logic_DefaultBehaviour;
    return k;
}

// Starts from enemy_MakeBase and overrides only what the parameters name; the sound names, speeds
// and timers other than the taunt timer stay at the defaults.
EnemyKind enemy_Make(const char* name, uint16_t fov, uint32_t taunt, int32_t shootChor, float health, float moveInacc,
                     float weaponInacc, const char* drop, float activate, EnemyBehaviourFunc behaviour)
{
    EnemyKind k = enemy_MakeBase(name);
    k.fov = fov;
    k.tauntTimer = taunt;
    k.shootChor = shootChor;
    k.health = health;
    k.moveInaccuracy = moveInacc;
    k.weaponInaccuracy = weaponInacc;
    snprintf(k.dropItem, sizeof k.dropItem, "%s", drop);
    k.activateRadius = activate;
    k.behaviour = behaviour;
    return k;
}

}  // namespace

EnemyKind BGYStatic = enemy_Make("BGYStatic", 6599, 25000, 10, 2.0f, 20.0f, 4.0f, "gdrop1.itm", 0.0f,
                                 Logic_DefaultBehaviour);
EnemyKind MarshalStatic = enemy_Make("MarshalStatic", 6599, 25000, 10, 5.0f, 10.0f, 2.0f, "gdrop1.itm", 100.0f,
                                     Logic_DefaultBehaviour);
EnemyKind CivilianStatic = enemy_Make("CivilianStatic", 6599, 25000, -1, 2.0f, 20.0f, 4.0f, "", 0.0f,
                                      Logic_DefaultBehaviour);
EnemyKind HidingBossStatic = enemy_Make("HidingBossStatic", 8146, 15000, 10, 6.0f, 5.0f, 1.0f, "gdrop1.itm", 200.0f,
                                        Logic_DefaultBehaviour);
EnemyKind BossBStatic = enemy_Make("BossBStatic", 8146, 15000, 10, 6.0f, 5.0f, 1.0f, "gdrop1.itm", 200.0f,
                                   Logic_DefaultBehaviour);
EnemyKind BossCStatic = enemy_Make("BossCStatic", 8146, 15000, 34, 6.0f, 0.0f, 0.0f, "gdrop1.itm", 0.0f,
                                   Enemy_BurstBehaviour);
EnemyKind ChickenStatic = enemy_Make("ChickenStatic", 6599, 25000, -1, 2.0f, 20.0f, 4.0f, "", 0.0f,
                                     Logic_DefaultBehaviour);

// Character names of our content, in the order of registration.
const char* const Enemy_characterNames[16] = {
    "Crowe_New",   "Shade_New",  "Pike_New",  "Hollis_New", "Drummond_New", "HollisB_New",
    "Tanner_New",  "Marrow_New", "ShadeB_New", "Gatling_New", "Ketch_New",   "Mabry_New",
    "Voss_New",    "Fuse_New",   "Larkin_New", "Rook_New",
};

namespace {

// The module's own kinds, each with the constructor name a lookup by the
// kind's name binds it to.
const struct {
    EnemyKind* kind;
    // Handed to Actor_SetLogic by callers that create an actor, so it names a logic and not the
    // kind itself.
    const char* bound;
} enemy_kinds[] = {
    {&BGYStatic, "BGY_New"},           {&MarshalStatic, "Marshal_New"},
    {&CivilianStatic, "Civilian_New"}, {&HidingBossStatic, "HidingBoss_New"},
    {&BossBStatic, "BossB_New"},       {&BossCStatic, "BossC_New"},
    {&ChickenStatic, "Chicken_New"},
};

// A kind's sounds: where each is held and the name it is registered under.
struct KindSound {
    // Points at the kind's own slot, so that registering and shutdown can both write the handle
    // back through it.
    DigiSound** sound;
    const char* name;
};
// The array is a copy, but its entries point into the kind, which must outlive them.
std::array<KindSound, 3> enemy_KindSounds(EnemyKind* kind)
{
    return {{{&kind->shootSound, kind->shootSoundName},
             {&kind->hitSound, kind->hitSoundName},
             {&kind->dieSound, kind->dieSoundName}}};
}

// A lookup's answer: the kind, and its bound name when asked for.
void enemy_Answer(EnemyKind* found, const char* bound, EnemyKind** kind, const char** boundName)
{
    *kind = found;
    if (boundName)
        *boundName = bound;
}

}  // namespace

ModuleServices* enemy_Services(void) { return ModuleLife_Services(&enemy_life); }

// ---- Life cycle -------------------------------------------------------------------------------

int Enemy_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    // Without a descriptor only the life-cycle record is initialised; the callbacks are filled in
    // just when that succeeded and there is a descriptor to hold them.
    int result = ModuleLife_Initialize(&enemy_life, services, desc, Enemy_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Enemy_SysTerminate;
        desc->startup = Enemy_SysStartup;
        desc->shutdown = Enemy_SysShutdown;
        desc->save = Enemy_Save;
        desc->restore = Enemy_Restore;
        desc->pause = []() { return 0; };
        desc->resume = []() {};
    }
    return result;
}

void Enemy_SysTerminate(void) { ModuleLife_Terminate(&enemy_life); }

// Returns 1 and leaves the state alone when ModuleLife_BeginStartup refuses. Otherwise the module
// starts closed and without a boss, and Enemy_SysOpen must follow before the weapon slots are
// loaded.
int Enemy_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&enemy_life))
        return 1;
    enemy_open = false;
    enemy_boss = nullptr;
    ModuleLife_Started(&enemy_life);
    return 0;
}

void Enemy_SysShutdown(void)
{
    ModuleLife_Shutdown(&enemy_life);
    // Only the kinds in this table are released. They start with the same sound names, but each
    // kind holds its own handles, so each slot is unregistered separately. Setting it to null lets
    // a later enemy register the sound again.
    for (const auto& e : enemy_kinds) {
        for (const KindSound& s : enemy_KindSounds(e.kind)) {
            if (*s.sound)
                Sound_UnregisterDigi(*s.sound);
            *s.sound = nullptr;
        }
    }
}

// Writes nothing to the stream. Each enemy's state is saved through LOGIC_MSG_SAVE instead, and
// Enemy_Restore must likewise read nothing or the two would no longer match.
int Enemy_Save(SaveTransferFunc)
{
    enemy_Services()->statusPrint("Saving: Enemy System (Success)\n");
    return 0;
}

int Enemy_Restore(SaveTransferFunc)
{
    enemy_Services()->statusPrint("Restoring: Enemy System (Success)\n");
    return 0;
}

// Can be called again while open: the slots are not loaded twice, but the boss and the hiding boss
// are forgotten each time.
int Enemy_SysOpen(void)
{
    if (!enemy_open) {
        enemy_open = true;
        if (!enemy_weaponsLoaded) {
            enemy_LoadWeaponSlots();
            enemy_weaponsLoaded = true;
        }
    }
    enemy_boss = nullptr;
    enemy_ClearHidingBoss();
    return 0;
}

int Enemy_SysClose(void)
{
    enemy_open = false;
    enemy_boss = nullptr;
    return 0;
}

// ---- Lookups ----------------------------------------------------------------------------------

void Enemy_LookupKindByName(const char* name, EnemyKind** kind, const char** boundName)
{
    for (const auto& e : enemy_kinds) {
        // A null name matches no kind and so gets the default below, as an unknown name does.
        if (name && strcasecmp(name, e.kind->name) == 0) {
            enemy_Answer(e.kind, e.bound, kind, boundName);
            return;
        }
    }
    enemy_Answer(&BGYStatic, "BGY_New", kind, boundName);
}

// Takes the func text from the item's block and looks it up without regard to case. A null item
// leaves the text empty, which matches no row and gives BGYStatic with BGY_New.
void Enemy_LookupKindByFunc(MHANDLE item, EnemyKind** kind, const char** boundName)
{
    char func[ITEM_NAME_MAX + 1] = "";
    if (item) {
        auto* block = static_cast<ItemBlock*>(enemy_Services()->handleLock(item));
        // The text is copied so that the item can be unlocked before the search; anything longer
        // than ITEM_NAME_MAX is cut.
        snprintf(func, sizeof func, "%s", block->func);
        enemy_Services()->handleUnlock(item);
    }
    const char* const* c = Enemy_characterNames;
    // The bound name can differ from the func that was looked up: HollisB_New, c[5], is bound to
    // Hollis_New, c[3]. The rows use indices into Enemy_characterNames, so reordering that array
    // would change which kind a character gets.
    const struct {
        const char* func;
        const char* bound;
        EnemyKind* kind;
    } table[] = {
        {"BGY_New", "BGY_New", &BGYStatic},
        {"Marshal_New", "Marshal_New", &MarshalStatic},
        {"Civilian_New", "Civilian_New", &CivilianStatic},
        {c[0], c[0], &BossBStatic},
        {c[1], c[1], &HidingBossStatic},
        {c[2], c[2], &BGYStatic},
        {c[3], c[3], &BGYStatic},
        {c[5], c[3], &BGYStatic},
        {c[6], c[6], &BGYStatic},
        {c[7], c[7], &BossBStatic},
        {c[8], c[8], &HidingBossStatic},
        {c[9], c[9], &BossCStatic},
        {c[15], c[15], &BGYStatic},
        {"Dynamite_New", "Dynamite_New", &BGYStatic},
        {c[10], c[10], &BGYStatic},
        {c[11], c[11], &BGYStatic},
        {c[12], c[12], &BGYStatic},
        {c[13], c[13], &BGYStatic},
        {c[14], c[14], &BGYStatic},
        {"Chicken_New", "Chicken_New", &ChickenStatic},
    };
    for (const auto& e : table) {
        if (strcasecmp(func, e.func) == 0) {
            enemy_Answer(e.kind, e.bound, kind, boundName);
            return;
        }
    }
    enemy_Answer(&BGYStatic, "BGY_New", kind, boundName);
}

// A boss whose actor is no longer valid counts as none, without clearing the stored pointer.
Actor* Enemy_GetBoss(void) { return enemy_boss && Actor_IsValid(enemy_boss) ? enemy_boss : nullptr; }

void Enemy_SetBoss(Actor* actor)
{
    // A valid boss is kept, so the first one set wins. enemy_MakeBoss, by contrast, replaces it at
    // once.
    if (!Enemy_GetBoss())
        enemy_boss = actor;
}

void enemy_MakeBoss(Actor* actor)
{
    actor->logicClass |= LC_BOSS;
    enemy_boss = actor;
}

// Compares the raw pointer, without a validity check, because the actor is on its way out. If the
// pointer stayed, a new actor at the same address could pass for the boss.
void enemy_ForgetActor(Actor* actor)
{
    if (enemy_boss == actor)
        enemy_boss = nullptr;
}

void Enemy_RegisterKindSounds(EnemyKind* kind)
{
    for (const KindSound& e : enemy_KindSounds(kind))
        if (!*e.sound && e.name[0])
            *e.sound = Sound_RegisterDigi(e.name, SOUND_RESOURCE_TYPE, 107);
}

int32_t Enemy_SlotForWeaponName(const char* value)
{
    if (!value)
        return -1;
    if (strcasecmp(value, "pistol") == 0)
        return ENEMY_SLOT_PISTOL;
    if (strcasecmp(value, "shotgun") == 0)
        return ENEMY_SLOT_SHOTGUN;
    if (strcasecmp(value, "fist") == 0)
        return ENEMY_SLOT_FIST;
    // Accepts exactly one digit: "weapon7" gives ENEMY_SLOT_WEAPON0 + 7, while "weapon" and
    // "weapon12" give -1. The prefix test comes first, so value[6] is read only when six
    // characters are known to be there.
    if (strncasecmp(value, "weapon", 6) == 0 && value[6] >= '0' && value[6] <= '9' && value[7] == 0)
        return ENEMY_SLOT_WEAPON0 + (value[6] - '0');
    return -1;
}

// ---- Constructors -------------------------------------------------------------------------------

namespace {

// Logic calls carry the actor in argv[0], the message code in argv[1], an item or network message
// in argv[2] and the transfer function in argv[3]. With no arguments the actor is null and the
// assertion fails.
Actor* enemy_Actor(int32_t argc, intptr_t* argv)
{
    Actor* actor = argc > 0 ? reinterpret_cast<Actor*>(argv[0]) : nullptr;
    MR_ASSERT(enemy_Services(), Actor_IsValid(actor) && "Bad Actor");
    return actor;
}

int32_t enemy_Code(int32_t argc, intptr_t* argv) { return argc > 1 ? int32_t(argv[1]) : 0; }

bool enemy_IsConstructCode(int32_t code)
{
    return code == LOGIC_MSG_CREATE || code == LOGIC_MSG_FREE || code == LOGIC_MSG_SAVE || code == LOGIC_MSG_RESTORE;
}

// Every other code goes to the enemy logic; an actor without logic data
// (a failed restore) answers a tick with 1 so that it goes.
int32_t enemy_Update(int32_t argc, intptr_t* argv)
{
    Actor* actor = enemy_Actor(argc, argv);
    auto* logic = static_cast<EnemyLogic*>(actor->logicData);
    if (!logic)
        return enemy_Code(argc, argv) == LOGIC_MSG_TICK ? 1 : 0;
    return Logic_UpdateEnemy(argc, argv, logic);
}

// The split matters for actors without logic data: construct codes still reach Enemy_Construct,
// which can allocate it, while enemy_Update needs it to be there.
int32_t enemy_Common(int32_t argc, intptr_t* argv)
{
    if (enemy_IsConstructCode(enemy_Code(argc, argv)))
        return Enemy_Construct(argc, argv);
    return enemy_Update(argc, argv);
}

// After a successful create: a class of its own, and out of the level total.
int32_t enemy_Uncounted(int32_t argc, intptr_t* argv, uint32_t cls)
{
    int32_t result = enemy_Common(argc, argv);
    // Runs after Enemy_Construct, because the class is assigned, not added, and must replace
    // whatever the set-up left. The -1 takes back the one enemy that the counted set-up added.
    // Later messages, restore included, leave both alone.
    if (enemy_Code(argc, argv) == LOGIC_MSG_CREATE && result == 0) {
        Actor* actor = enemy_Actor(argc, argv);
        actor->logicClass = cls;
        logic_AdjustLevelTotal(-1.0f);
    }
    return result;
}

// Hits on a boss: only from actors that are not enemies (players, their shots).
int32_t enemy_BossHit(Actor* actor, EnemyLogic* logic, intptr_t message)
{
    EnemyHit hit;
    // Without a readHit hook, or when it cannot read the message, the hit is dropped with no
    // damage.
    if (!Logic_hooks.readHit || Logic_hooks.readHit(reinterpret_cast<const uint8_t*>(message), actor, &hit) != 0)
        return 0;
    // A hit without a shooter passes this test and still does damage.
    if (hit.shooter && (hit.shooter->logicClass & LC_LOGIC))
        return 0;
    Logic_TakeHit(actor, logic, &hit);
    // Tested after the damage is taken, so the hit that kills is the one that reports it.
    // STATE_ENTER is masked out because a stance just entered may still carry that flag.
    if ((logic->stance & ~STATE_ENTER) == STANCE_DEAD && actor->logicClass & LC_BOSS)
        Logic_BossKilled();
    return 0;
}

bool enemy_IsHitMessage(intptr_t message)
{
    if (!message)
        return false;
    const auto* record = reinterpret_cast<const uint8_t*>(message);
    return NetMsg_GetType(record) == MSG_DbmShot;
}

// Network messages are handled before enemy_Common sees them, so that hits can go through
// enemy_BossHit. Other codes take the common path, and the boss mark is added once that has
// succeeded.
int32_t enemy_Boss(int32_t argc, intptr_t* argv, bool stationary, bool ownAllHits)
{
    int32_t code = enemy_Code(argc, argv);
    Actor* actor = enemy_Actor(argc, argv);
    if (code == LOGIC_MSG_NETWORK) {
        auto* logic = static_cast<EnemyLogic*>(actor->logicData);
        intptr_t message = argc > 2 ? argv[2] : 0;
        if (!logic)
            return 0;
        // Hits on a dead boss fall through, so its death is not reported a second time from here.
        if (enemy_IsHitMessage(message) && (logic->stance & ~STATE_ENTER) != STANCE_DEAD)
            return enemy_BossHit(actor, logic, message);
        // Despite its name, the flag also drops network messages that are not hits.
        if (ownAllHits)
            return 0;
        return Logic_UpdateEnemy(argc, argv, logic);
    }
    int32_t result = enemy_Common(argc, argv);
    // Free is left out on purpose of the list: Enemy_Construct has just made the module forget the
    // actor, and marking it would store the pointer again.
    if (result == 0 && (code == LOGIC_MSG_CREATE || code == LOGIC_MSG_SAVE || code == LOGIC_MSG_RESTORE)) {
        enemy_MakeBoss(actor);
        // Logic data can be absent here, since a save succeeds for an actor that has none.
        if (stationary && actor->logicData)
            static_cast<EnemyLogic*>(actor->logicData)->stationary = 1;
    }
    return result;
}

}  // namespace

// Returns 0 on success and 1 when a create or restore fails, after giving back what it allocated.
// A code that is not handled here returns 0 and changes nothing.
int32_t Enemy_Construct(int32_t argc, intptr_t* argv)
{
    Actor* actor = enemy_Actor(argc, argv);
    int32_t code = enemy_Code(argc, argv);
    ModuleServices* phs = enemy_Services();
    switch (code) {
    case LOGIC_MSG_CREATE: {
        auto item = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
        auto* logic = static_cast<EnemyLogic*>(phs->memAlloc(sizeof(EnemyLogic)));
        if (!logic)
            return 1;
        memset(logic, 0, sizeof *logic);
        EnemyKind* kind = nullptr;
        const char* bound = nullptr;
        Enemy_LookupKindByFunc(item, &kind, &bound);
        // The logic is attached under the bound name, not the item's func text, and before the
        // set-up runs. Each failure below therefore has to undo this step too.
        if (Actor_SetLogic(actor, bound, logic) != 0) {
            phs->memFree(logic);
            return 1;
        }
        logic->kind = kind;
        // On failure the actor is detached first and the memory freed second, so that the logic is
        // not released while still attached.
        if (Logic_InitCountedEnemy(actor, logic, item) != 0) {
            Actor_ClearLogic(actor);
            phs->memFree(logic);
            return 1;
        }
        if (actor->repType == REP_WAX && actor->pRepInstance)
            Wax_SetLogic(static_cast<WaxInstance*>(actor->pRepInstance), actor, bound);
        // Uses logic->kind, not the kind looked up above, so the sounds belong to whatever kind
        // the set-up left in place.
        Enemy_RegisterKindSounds(logic->kind);
        if (Logic_hooks.trace)
            Logic_hooks.trace("Enemy: %s is made by %s, kind %s\n", logic->kind->name, bound, kind->name);
        // Each pair is an index into Enemy_characterNames and the number for enemy_SetEndScreen:
        // {14, 1} means that making Larkin_New sets 1, and {10, 2} that Ketch_New sets 2. Moving a
        // name in that array breaks the pairing.
        static const int endScreen[5][2] = {{14, 1}, {10, 2}, {12, 3}, {13, 4}, {11, 5}};
        for (const auto& e : endScreen)
            if (strcmp(bound, Enemy_characterNames[e[0]]) == 0)
                enemy_SetEndScreen(e[1]);
        return 0;
    }
    case LOGIC_MSG_FREE: {
        auto* logic = static_cast<EnemyLogic*>(actor->logicData);
        if (logic) {
            // The state stack and the node chain hang from the logic, so they must go before the
            // block itself.
            Logic_FreeStateStack(logic);
            logic_FreeNodeChain(logic);
            phs->memFree(logic);
            actor->logicData = nullptr;
            Actor_ClearLogic(actor);
        }
        // Done even without logic data, since an actor whose restore failed could still be the
        // stored boss.
        enemy_ForgetActor(actor);
        return 0;
    }
    case LOGIC_MSG_SAVE: {
        auto* logic = static_cast<EnemyLogic*>(actor->logicData);
        auto transfer = argc > 3 ? reinterpret_cast<SaveTransferFunc>(argv[3]) : nullptr;
        // An actor without logic, or a call without a transfer function, writes nothing and still
        // reports success.
        if (logic && transfer)
            Logic_SaveEnemy(transfer, logic);
        return 0;
    }
    case LOGIC_MSG_RESTORE: {
        auto transfer = argc > 3 ? reinterpret_cast<SaveTransferFunc>(argv[3]) : nullptr;
        auto* logic = static_cast<EnemyLogic*>(phs->memAlloc(sizeof(EnemyLogic)));
        if (!logic || !transfer) {
            if (logic)
                phs->memFree(logic);
            // Clears any old value, so that enemy_Update finds null and answers the next tick with
            // 1.
            actor->logicData = nullptr;
            return 1;
        }
        // Must come before Logic_RestoreEnemy: if that stops halfway, the clean-up walks the state
        // stack and node chain, and parts not reached must read as null.
        memset(logic, 0, sizeof *logic);
        actor->logicData = logic;
        if (Logic_RestoreEnemy(transfer, logic) != 0) {
            Logic_FreeStateStack(logic);
            logic_FreeNodeChain(logic);
            phs->memFree(logic);
            actor->logicData = nullptr;
            return 1;
        }
        // Set after the record is read, so the owner is the actor being restored whatever the
        // restore put there.
        logic->owner = actor;
        if (logic->kind)
            Enemy_RegisterKindSounds(logic->kind);
        return 0;
    }
    default:
        return 0;
    }
}

int32_t BGY_New(int32_t argc, intptr_t* argv) { return enemy_Common(argc, argv); }

int32_t Chicken_New(int32_t argc, intptr_t* argv) { return enemy_Uncounted(argc, argv, LC_VERMIN | LC_LOGIC); }

int32_t Marshal_New(int32_t argc, intptr_t* argv) { return enemy_Uncounted(argc, argv, LC_LOGIC | LC_GOODGUY); }

int32_t Civilian_New(int32_t argc, intptr_t* argv)
{
    return enemy_Uncounted(argc, argv, LC_CIVILIAN | LC_VERMIN | LC_LOGIC);
}

int32_t Dynamite_New(int32_t argc, intptr_t* argv)
{
    int32_t code = enemy_Code(argc, argv);
    int32_t result = enemy_Common(argc, argv);
    // Marks the actor as the boss but, unlike enemy_Boss, does not filter hits: network messages
    // go to the ordinary enemy logic.
    if (result == 0 && (code == LOGIC_MSG_CREATE || code == LOGIC_MSG_SAVE || code == LOGIC_MSG_RESTORE))
        enemy_MakeBoss(enemy_Actor(argc, argv));
    return result;
}

// Moves freely, and answers network messages other than hits by ignoring them; BossB_New and
// BossC_New are stationary and pass those on.
int32_t BossA_New(int32_t argc, intptr_t* argv) { return enemy_Boss(argc, argv, false, true); }

int32_t BossB_New(int32_t argc, intptr_t* argv) { return enemy_Boss(argc, argv, true, false); }

int32_t BossC_New(int32_t argc, intptr_t* argv) { return enemy_Boss(argc, argv, true, false); }

// Only sets an actor up. It passes no logic of its own to Logic_InitEnemy, uses the uncounted
// set-up, and answers every code but create with 1.
int32_t Generic_New(int32_t argc, intptr_t* argv)
{
    if (enemy_Code(argc, argv) != LOGIC_MSG_CREATE)
        return 1;
    Actor* actor = enemy_Actor(argc, argv);
    auto item = argc > 2 ? reinterpret_cast<MHANDLE>(argv[2]) : nullptr;
    if (Logic_InitEnemy(actor, nullptr, item) != 0)
        return 1;
    if (Logic_hooks.trace && item) {
        ModuleServices* phs = enemy_Services();
        if (auto* block = static_cast<ItemBlock*>(phs->handleLock(item))) {
            Logic_hooks.trace("Enemy: %s is made by Generic_New, not counted\n", block->name);
            phs->handleUnlock(item);
        }
    }
    return 0;
}
