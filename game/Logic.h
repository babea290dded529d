// The enemy logic ("Logic"): the per-level state every enemy shares, the
// record each enemy actor carries (EnemyLogic), the kind records that tune
// them (EnemyKind; the seven templates are the Enemy module's), the stance
// machine that makes enemies look, listen, fight, take hits and die, and the
// combat actions (advance, retreat, hide, duck, shoot, throw).
//
// An enemy is an actor whose logic is one of the Enemy module's constructors
// (game/Enemy.h); the constructor allocates an EnemyLogic, sets it up with
// Logic_InitCountedEnemy and hands every message that is not create, free,
// save or restore to Logic_UpdateEnemy.
//
// Times are game-clock milliseconds (u32), angles 14-bit (16384 per turn, 0
// along +z, 4096 along +x), positions world units with y up.
//
// Save section "LogB" 1 0: the level total, the killed count, the two
// throttles and the hiding points. Each enemy record travels with its actor
// (Logic_SaveEnemy / Logic_RestoreEnemy on the actor's save and restore).
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "world/Collide.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct DigiSound;
struct WeaponModeParams;
struct EnemyLogic;

enum : int32_t {
    ENEMY_NAME = 32,             // kind names and the kind's text fields: 31 characters and the NUL
    LOGIC_MAX_CHAIN = 32,        // nodes of one node chain, at most
    LOGIC_STAT_ENEMIES = 3,      // the level statistics' word of the enemies in the level
};

// Stances (EnemyLogic.stance) and actions (EnemyLogic.action). STATE_ENTER
// marks a value whose entry steps have not run yet.
enum : uint32_t {
    STATE_ENTER = 0x80000000u,
    STANCE_WATCH = 1,
    STANCE_FIGHT = 2,
    STANCE_HIT = 8,
    STANCE_LANDING = 0x2000,
    STANCE_DEAD = 0x3C0,

    ACTION_FACE = 1,
    ACTION_SIDESTEP = 2,
    ACTION_ADVANCE = 3,
    ACTION_RETREAT = 4,
    ACTION_SHOOT = 5,
    ACTION_SHOOT_MOVING = 6,
    ACTION_RESTART = 7,
    ACTION_HIDE = 8,
    ACTION_DUCK = 9,
    ACTION_DECIDE = 10,

    MOVE_NONE = 0,
    MOVE_RUN = 1,
    MOVE_WALK = 2,
};

// Events of the stance machine and the behaviour function.
enum : int32_t {
    SHOOTER_TICK = 1,
    SHOOTER_ARRIVED = 2,
    SHOOTER_STUCK = 3,
    SHOOTER_FIRED = 4,
    SHOOTER_HIT = 5,
    SHOOTER_KILLED = 6,
    SHOOTER_CHOR_STEP = 7,
    SHOOTER_OWN_KILL = 8,
    SHOOTER_OWN_WOUND = 9,
    SHOOTER_BUDDY_HIT = 10,
    SHOOTER_BUDDY_KILL = 11,
    SHOOTER_HEAR_EMPTY = 12,
    SHOOTER_HEAR_RELOAD = 13,
    SHOOTER_HEAR_IMPACT = 14,
    SHOOTER_BLOCKED = 15,
};

// Logic codes enemies exchange and hear (argv[1]).
enum : int32_t {
    LOGIC_MSG_FIRE = 1,          // the costume's firing frame
    LOGIC_MSG_TOUCH_ALT = 103,   // a touch (handled as LOGIC_MSG_TOUCH)
    LOGIC_MSG_ALERT = 125,
    LOGIC_MSG_BUDDY_HIT = 126,
    LOGIC_MSG_BUDDY_KILL = 127,
    LOGIC_MSG_HEAR_EMPTY = 128,
    LOGIC_MSG_HEAR_RELOAD = 129,
    LOGIC_MSG_HEAR_SHOT = 130,
    LOGIC_MSG_HEAR_IMPACT = 131,
};

typedef int32_t (*EnemyBehaviourFunc)(Actor* actor, EnemyLogic* logic, int32_t event);

// A list of taunt sounds.
struct TauntList {
    DigiSound** sounds;          // services allocator; 0 when empty
    uint32_t count;
    uint32_t capacity;
};

// One kind of enemy: a template of the Enemy module or a per-descriptor copy
// of the Logic module. Timers in ms, angles 14-bit.
struct EnemyKind {
    char name[ENEMY_NAME];
    uint32_t losTimer, watchTimer, reacquireTimer;        // LOS_TIMER_TIME, WATCH_TIMER_TIME, REAQUIRE_TIMER_TIME
    float minFollowDist, maxFollowDist;                   // MIN_FOLLOW_DIST, MAX_FOLLOW_DIST
    uint16_t radialVariance;                              // RADIAL_VARIANCE
    float walkSpeed, runSpeed, fovDist;                   // WALK_SPEED, RUN_SPEED, FOV_DIST
    uint16_t fov;                                         // FOV
    uint32_t shootTimer;                                  // SHOOT_TIMER_TIME
    int32_t shootChor, walkChor, chestDieChor, hitChor, watchChor, duckChor;   // *_CHOR, -1 none
    float health;                                         // HEALTH
    uint32_t duckTimer;                                   // DUCK_TIMER_TIME
    float moveInaccuracy, weaponInaccuracy;               // degrees
    char shootSoundName[ENEMY_NAME], dropItem[ENEMY_NAME];   // SHOOT_SOUND, DROP_ITEM ("" none)
    float activateRadius;                                 // ACTIVATE_RADIUS
    int32_t legDieChor, leftDieChor, rightDieChor;
    uint32_t tauntTimer;                                  // TAUNT_TIMER_TIME
    float confidence;                                     // courage regained per second
    int32_t runChor, walkShootChor, runShootChor;
    int32_t aggressiveness;                               // 0..8
    float maxStep, maxDrop;
    int32_t baseMode;                                     // BASE_MODE
    int32_t weaponSlot;                                   // ENEMY_SLOT_* of game/Enemy.h (WEAPON key)
    const WeaponModeParams* weapon;                       // that slot's record, 0 until the slots are loaded
    float killDist, damage;                               // KILL_DIST, DAMAGE
    char throwItem[ENEMY_NAME];                           // THROW_ITEM
    float throwMax, throwMin, throwVelocity;
    char hitSoundName[ENEMY_NAME], dieSoundName[ENEMY_NAME];
    float panicRate;                                      // fear lost per second
    float panicInaccuracy;                                // degrees at full fear
    int32_t shotMultiples;                                // shots per firing
    DigiSound* shootSound;                                // registered by the Enemy module on first use
    DigiSound* hitSound;
    DigiSound* dieSound;
    TauntList losTaunts, noLosTaunts, alertTaunts;        // LOS_TAUNTS, NO_LOS_TAUNTS, ALERT_TAUNTS
    uint32_t armed;                                       // 1 firing weapon, 0 fist
    EnemyBehaviourFunc behaviour;                         // Logic_DefaultBehaviour or Enemy_BurstBehaviour
};

// A node-chain item: a node of the Node module the enemy walks along.
struct EnemyNodeItem {
    EnemyNodeItem* next;
    EnemyNodeItem* prev;
    void* node;
};

// A place where the hiding boss may appear.
struct HidingPoint {
    Sector* sector;
    float x, y, z;
};

// The logic data of one enemy actor (Actor.logicData).
struct EnemyLogic {
    float velocity[3];
    uint32_t mode;               // behaviour mode (BASE_MODE at reset): 0 normal, 1 slow fire, 2/3 hold cover
    uint32_t stance;             // STANCE_* | STATE_ENTER
    uint32_t action;             // ACTION_* | STATE_ENTER while fighting
    uint8_t atRest;              // the dead body has stopped
    uint8_t bossSubdued;
    uint8_t closeKill;
    uint8_t stationary;          // never walks (bosses B and C)
    uint32_t fallWindow;
    uint32_t spare1[2];
    uint32_t actionTimer;
    uint32_t spare2[2];
    uint32_t watchDeadline;
    uint32_t nextShot;
    uint32_t spare3;
    uint32_t nextTaunt;
    EnemyKind* kind;
    float health;
    uint16_t aimYaw;
    DigiSound* lastTaunt;
    void* currentNode;           // a node of the Node module, 0 none
    float courage;               // 0..7
    float fear;                  // 0..7
    float moveTarget[3];
    float speed;
    uint8_t arrived;
    uint8_t stopped;
    uint8_t hardLanding;
    uint32_t moveKind;           // MOVE_*
    CollideResult collision;     // of the last move; only its contact angle is saved
    float desiredPos[3];
    uint16_t desiredYaw;
    uint32_t stuckCheck;
    // -- the fields below keep their live values when a state pops --
    uint8_t useLOS, useFOV, useCover;
    uint8_t targetVisible, targetInView, targetLowHidden;
    uint32_t previousSighting;
    uint32_t lastSighting;
    Actor* target;
    float targetLastPos[3];
    Sector* targetSector;
    uint16_t sightAngle;
    uint32_t reserved;           // 2000 at reset
    uint32_t nextLook;
    uint32_t sightingExpires;
    uint16_t throwPitch, throwYaw;
    Actor* owner;
    uint8_t nodeCount;
    EnemyNodeItem* nodeFirst;
    EnemyNodeItem* nodeLast;
    EnemyNodeItem* nodeCursor;
    uint8_t currentChor;
    float position[3];
    Sector* sector;
    uint16_t yaw;
    uint32_t lastTick;
    uint8_t chorPending;         // the last chor asked for did not start, or the current one ended
    EnemyLogic* stateStack;      // top pushed copy; each copy links to the one below
    uint8_t actionCount;         // failed moves in a row, or shots left of a burst
    uint8_t fallScreamed;
};

// What a hit brings to an enemy (the shot module's DbmShot, unpacked).
struct EnemyHit {
    int32_t kind;                // hit kind (0 punch .. 4 explosion)
    float damage;
    float offset;                // horizontal offset from the body's axis
    float height;                // height of the hit above the body's feet
    float push[3];               // the velocity the hit gives the body
    Actor* shooter;              // 0 when it no longer exists
    const uint8_t* record;       // the DbmShot it came from while it is handled, 0 none
};

// Seams to the modules around the enemies. Each slot may be 0 (the plain
// thing noted is done); the program's wiring fills them with the furniture,
// weapon and player modules' functions.
struct LogicHooks {
    // A game sound at an actor (volume 64, priority 127): the playing entry, 0 none.
    intptr_t (*playSoundAtActor)(DigiSound* sound, Actor* actor, int32_t volume, int32_t priority, uint32_t flags);
    void (*setSoundPitch)(intptr_t playing, float pitch);   // 0: pitch unchanged
    Actor* (*createObject)(const char* item, Sector* sector, float x, float y, float z, int32_t flags);   // 0: none made
    void (*makeCorpse)(Actor* actor);                       // 0: the actor just goes
    // Fires one shot of the kind's weapon slot from the actor along (pitch, yaw)
    // from height y with damage. 0: nothing is fired.
    void (*fireShot)(Actor* actor, const EnemyKind* kind, float y, uint16_t pitch, uint16_t yaw, float damage);
    // Throws a projectile item ("pdynam.itm", "pknife.itm", "*proj*"); the actor made, 0 none.
    Actor* (*throwProjectile)(Actor* actor, const EnemyKind* kind, uint16_t pitch, uint16_t yaw);
    void (*setFuse)(Actor* projectile, uint32_t ms);
    float (*weaponSpread)(const EnemyKind* kind);           // the weapon slot's spread in degrees; 0: 0
    Actor* (*localPlayerActor)(void);                       // 0: the first player actor
    int (*localPlayerCloaked)(void);                        // 0: never
    void (*countHit)(int killed);                           // level statistics; 0: not counted
    // The level statistics' count of enemies in the level (word 3) follows the
    // level total: amount +1 or -1 as the total changes. 0: not counted.
    void (*addLevelStat)(int32_t word, int32_t amount);
    void (*sendHit)(Actor* from, Actor* to, const EnemyHit* hit);   // a hit back (civilians); 0: none
    void (*tellShooter)(Actor* shooter, Actor* victim, int killed);  // DbmShotKilled / DbmShotWounded; 0: none
    // Unpacks a DbmShot message record into a hit; 0 when it is one. 0 slot: hits are ignored.
    int (*readHit)(const uint8_t* record, Actor* victim, EnemyHit* hit);
    void (*showText)(int32_t id, const char* arg);          // on-screen LOCAL.MSG text; 0: none
    void (*setLevelOutcome)(int32_t outcome);
    uint32_t (*difficulty)(void);                           // 0: 0x200000
    int32_t (*gameType)(void);                              // 0: 1 (single player)
    int32_t (*tauntType)(void);                             // level's taunt type; 0: 0
    void* (*firstHideNode)(void);                           // node walk (HIDE nodes); 0: none
    void* (*nextHideNode)(void* node);
    void (*nodePosition)(void* node, float out[3], Sector** sector, uint32_t* lastUsed);
    uint32_t (*nodeIndex)(void* node);                      // list x 65536 + position; 0 none
    void* (*nodeFromIndex)(uint32_t index);                 // 0 for an index that names no node
    int32_t (*nodeNew)(int32_t argc, intptr_t* argv);       // the "Node_New" logic; 0: not registered
    int (*trace)(const char* format, ...);                  // a line of the developer's trace; 0: none
    // The level's end-screen index (1..5: the boss the level's summary shows), set
    // by the constructors of the five named characters; 0 slot: kept by the module only.
    void (*setEndScreen)(int32_t index);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define LOGIC_HOOKS_SLOTS(X) \
    X(playSoundAtActor) X(setSoundPitch) X(createObject) X(makeCorpse) X(fireShot) X(throwProjectile) X(setFuse) \
    X(weaponSpread) X(localPlayerActor) X(localPlayerCloaked) X(countHit) X(addLevelStat) X(sendHit) X(tellShooter) X(readHit) \
    X(showText) X(setLevelOutcome) X(difficulty) X(gameType) X(tauntType) X(firstHideNode) X(nextHideNode) \
    X(nodePosition) X(nodeIndex) X(nodeFromIndex) X(nodeNew) X(trace) X(setEndScreen)
extern LogicHooks Logic_hooks;
// Fills the empty slots with the program's own modules (sounds, objects,
// corpses, shots, the player, nodes). The program's wiring calls it once at
// start-up, after the shell's own entries.
void Logic_FillDefaultHooks(LogicHooks* hooks);

// ---- Life cycle ("Logic"; save section "LogB" 1 0) ------------------------------------
int Logic_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Logic_SysTerminate(void);
int Logic_SysStartup(void);       // the actor delete callback, the falling scream
void Logic_SysShutdown(void);
int Logic_SysSave(SaveTransferFunc transfer);
int Logic_SysRestore(SaveTransferFunc transfer);   // 0; 1 on a wrong header or a bad point
int Logic_SysOpen(void);          // per level (once until closed): counters 0, pools; 0
int Logic_SysClose(void);         // frees the level's lists and pools; 0

// Registers the enemy constructors, the generator and the node logic with the
// named-function registry (24 names). Once at program start.
void Logic_RegisterLogics(void);

// ---- Set-up ---------------------------------------------------------------------------
// Logic class LOGIC|BADGUY, level total + 1, then as Logic_InitEnemy. 0; 1 when the costume failed.
int Logic_InitCountedEnemy(Actor* actor, EnemyLogic* logic, MHANDLE item);
// Owner, costume, item keys into the kind, reset. logic 0: the costume only. 0; 1 costume failed.
int Logic_InitEnemy(Actor* actor, EnemyLogic* logic, MHANDLE item);
void Logic_ResetEnemy(Actor* actor, EnemyLogic* logic);
// Reads the descriptor's keys into the level's copy of the logic's kind
// (target 0: finds or makes the copy named after the descriptor, scaled by
// difficulty once; an INHERIT step passes its copy). An INHERIT chain that
// comes back to a descriptor already being read is refused with a warning.
void Logic_LoadEnemyItem(EnemyLogic* logic, MHANDLE item, EnemyKind* target);
int Logic_LoadCostume(Actor* actor, MHANDLE item);    // 0 loaded; 1 not
// Loads the sprite costume of that name and makes it the actor's (radius and
// height from its extent). 0; 1 with the error line through phs.
int Logic_AttachSpriteCostume(Actor* actor, const char* name, ModuleServices* phs);

// ---- State stack ----------------------------------------------------------------------
void Logic_PushState(EnemyLogic* logic);      // no-op when the pool is exhausted
void Logic_PopState(EnemyLogic* logic);       // no-op on an empty stack
void Logic_FreeStateStack(EnemyLogic* logic);
uint32_t Logic_StackDepth(const EnemyLogic* logic);
int Logic_SetChor(Actor* actor, int32_t chor, EnemyLogic* logic);   // 0 started; 1 the costume has no such chor

// ---- Save ------------------------------------------------------------------------------
int Logic_SaveEnemy(SaveTransferFunc transfer, EnemyLogic* logic);      // 0
int Logic_RestoreEnemy(SaveTransferFunc transfer, EnemyLogic* logic);   // 0; 1 on a bad stream

// ---- Level state ---------------------------------------------------------------------
void Logic_AddHidingPoint(Sector* sector, float x, float y, float z);
uint32_t Logic_GetHidingPoints(const HidingPoint** points);   // count; the list stays the module's
void Logic_UncountGenerated(Actor* actor);   // a BADGUY leaves the level total
void Logic_MarkAllKilled(void);
float Logic_GetLevelTotal(void);
float Logic_GetKilled(void);
void Logic_BossKilled(void);
void Logic_OnActorDeleted(Actor* actor);
void Logic_SetFireThrottle(uint32_t time);   // tests and the restore
uint32_t Logic_GetFireThrottle(void);

// ---- Behaviour -----------------------------------------------------------------------
// The enemy's handling of every code but create, free, save and restore.
int32_t Logic_UpdateEnemy(int32_t argc, intptr_t* argv, EnemyLogic* logic);
int32_t Logic_ShooterLogic(Actor* actor, EnemyLogic* logic, int32_t event);
int32_t Logic_DefaultBehaviour(Actor* actor, EnemyLogic* logic, int32_t event);
// Applies a hit: health, push; the death chor when it killed, else 0.
int32_t Logic_HitEnemy(Actor* actor, EnemyLogic* logic, const EnemyHit* hit);
// The hit message path: damage, death or hit reaction, statistics.
void Logic_TakeHit(Actor* actor, EnemyLogic* logic, const EnemyHit* hit);
void Logic_LookForTarget(Actor* actor, EnemyLogic* logic);
void Logic_AcquireTarget(EnemyLogic* logic, Actor* target);
void Logic_Notice(EnemyLogic* logic, Actor* actor);
void Logic_Taunt(EnemyLogic* logic, int32_t kind, int32_t forced);
void Logic_DropAndCorpse(Actor* actor, EnemyLogic* logic);
void Logic_Shoot(Actor* actor, EnemyLogic* logic);
void Logic_Throw(EnemyLogic* logic, Actor* actor);
bool Logic_ThrowAim(EnemyLogic* logic, uint16_t* pitch, uint16_t* yaw);
bool Logic_PlaceNearTarget(EnemyLogic* logic, float minDist, float maxDist);
// A random point in the ring sector around (x, z) between angles a and b and
// distances lo..hi: out x, z and the angle.
void Logic_RandomPoint(float x, float z, int32_t a, int32_t b, float lo, float hi, float* outX, float* outZ,
                       int32_t* outAngle);
void* Logic_FindHidingNode(Actor* actor, EnemyLogic* logic);
// Node chains (at most LOGIC_MAX_CHAIN nodes). PlanChain: the chain of
// navigation nodes (each reached on foot from the one before) from where the enemy
// stands to the goal node, and the walk to its first node; the chain's length,
// 0 when the goal is reached straight (no chain), -1 when no chain leads there.
int32_t Logic_PlanChain(EnemyLogic* logic, void* goal);
// Walks to the node: along a chain when one is needed, else straight.
void Logic_WalkToNode(EnemyLogic* logic, void* node);
// The automap's reveal view: the (x, z) points of the chain still ahead of an
// enemy actor, count returned (0 for any actor whose logic is not an enemy's);
// the points stay valid until the next call.
int32_t Logic_GetChainPoints(Actor* actor, const float** points);
bool Logic_FindCoverPoint(EnemyLogic* logic, float* outX, float* outZ);
void Logic_AimAtTarget(EnemyLogic* logic);
uint16_t Logic_YawTo(const Actor* from, const Actor* to);
void Logic_SetYaw(EnemyLogic* logic, uint16_t yaw);
bool Logic_TimerDue(uint32_t time);
void Logic_SetTimer(uint32_t* field, uint32_t time);
// The jittered delay J(x, n, c), never below 0.
uint32_t Logic_Jitter(uint32_t x, uint32_t n, uint32_t c);
// The decision table: 4 retreat, 1 hide, 2 advance.
int32_t Logic_Decide(float courage, int32_t aggressiveness);
// The game time the enemy logic works with (the last tick's "now").
uint32_t Logic_Now(void);
