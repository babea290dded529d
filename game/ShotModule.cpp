// The Shot module's life cycle, its hooks, its three lists and the frame step.
#include <cstring>

#include "core/List.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "devices/Sound.h"
#include "game/ShotPrivate.h"
#include "game/Weapon.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/NetMsg.h"

// Holds the state the shot code shares and deals the hits gathered during a frame. Startup creates
// the hit list, while the definition and projectile lists are opened per level by Shot_SysOpen and
// emptied by Shot_SysClose. Shot_Process drives the frame: it resets the impact count, runs the
// explosion step, then drains shot_hits, turning each record into a network message and into blood
// and spark effects. The rest of the game is reached through shot_hooks, whose entries may be null
// and are tested before each call.
ModuleLife shot_life = {"Shot", nullptr, false, false};
LIST shot_defs;
LIST shot_projectiles;
LIST shot_hits;
int32_t shot_impacts;
uint32_t shot_impactNoise;
uint32_t shot_exploder;
ShotHooks shot_hooks;

static constexpr uint32_t SHOT_TAG = ModuleTag("ShoB");

void Shot_SetHooks(const ShotHooks* hooks)
{
    // The table is copied, so the caller's struct need not outlive the call. Passing null empties
    // every hook, which puts the fallbacks below into effect.
    if (hooks)
        shot_hooks = *hooks;
    else
        shot_hooks = ShotHooks{};
}

const ShotHooks* Shot_GetHooks(void) { return &shot_hooks; }

uint32_t shot_Now(void)
{
    ModuleServices* s = ModuleLife_Services(&shot_life);
    // Without a clock the time stays 0, so a fuse with a positive length does not run out.
    return s->getTime ? s->getTime() : 0;
}

Actor* shot_LocalActor(void)
{
    Actor* a = shot_hooks.localPlayerActor ? shot_hooks.localPlayerActor() : nullptr;
    return Actor_IsValid(a) ? a : nullptr;
}

uint32_t shot_LocalNid(void)
{
    Actor* a = shot_LocalActor();
    return a ? a->netId : 0;
}

bool shot_IsNetworkGame(void)
{
    // With no hook the type counts as 1, which makes the game a local one.
    int type = shot_hooks.gameType ? shot_hooks.gameType() : 1;
    return type == 4 || type == 5;
}

bool shot_HitCounts(const Actor* shooter, const Actor* target)
{
    if (!shot_IsNetworkGame() || (shot_hooks.teamDamage && shot_hooks.teamDamage()))
        return true;
    // A missing shooter has team 0, so in a network game without team damage its hit counts only
    // on a target whose team bits are not 0. The target is read here without a null test.
    uint32_t a = shooter ? shooter->logicClass & LC_TEAM_MASK : 0;
    return a != (target->logicClass & LC_TEAM_MASK);
}

// ---- Life cycle -------------------------------------------------------------------------------

static int shot_Pause(void) { return 0; }
static void shot_Resume(void) {}

int Shot_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int r = ModuleLife_Initialize(&shot_life, services, desc, Shot_SysInitialize);
    // The entry points are filled in only after the shared initialization succeeded and when there
    // is a descriptor to fill.
    if (r == 0 && desc) {
        desc->terminate = Shot_SysTerminate;
        desc->startup = Shot_SysStartup;
        desc->shutdown = Shot_SysShutdown;
        desc->save = Shot_SysSave;
        desc->restore = Shot_SysRestore;
        desc->pause = shot_Pause;
        desc->resume = shot_Resume;
    }
    return r;
}

void Shot_SysTerminate(void) { ModuleLife_Terminate(&shot_life); }

int Shot_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&shot_life))
        return 1;
    // A thrower can be deleted while a projectile is in its hand; this callback drops the
    // projectile and clears the pointers to the thrower.
    Actor_AddDeleteCallback(shot_OnActorDeleted);
    if (!shot_hits)
        shot_hits = List_Create(sizeof(ShotHitRecord), 20);
    ModuleLife_Started(&shot_life);
    return 0;
}

void Shot_SysShutdown(void)
{
    ModuleLife_Shutdown(&shot_life);
    if (shot_hits) {
        List_Destroy(shot_hits);
        shot_hits = nullptr;
    }
}

int Shot_SysSave(SaveTransferFunc transfer)
{
    // Only the header is written here. Each projectile's state is saved and restored through its
    // actor's own dispatch messages.
    ModuleLife_SaveHeader(&shot_life, transfer, SHOT_TAG, "Saving: Shot System");
    ModuleLife_Success(&shot_life);
    return 0;
}

int Shot_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&shot_life, transfer, SHOT_TAG) != 0)
        return 1;
    ModuleLife_Success(&shot_life);
    return 0;
}

int Shot_SysOpen(void)
{
    // Lists that already exist are kept, because shot_NewState and shot_LoadProjectile also call
    // this when they find no list.
    if (!shot_defs)
        shot_defs = List_Create(sizeof(ProjectileDef), 2);
    if (!shot_projectiles)
        shot_projectiles = List_Create(sizeof(ProjectileState), 25);
    return 0;
}

int Shot_SysClose(void)
{
    // Hits not yet dealt name the closing level's sectors: they go with it.
    if (shot_hits)
        while (void* hit = List_GetFirst(shot_hits))
            List_RemoveItem(shot_hits, hit);
    // The actors outlive this close (the actor module closes later): detach
    // every projectile first, so their free messages find no state.
    if (shot_projectiles) {
        for (auto* s = static_cast<ProjectileState*>(List_GetFirst(shot_projectiles)); s;
             s = static_cast<ProjectileState*>(List_GetNext(shot_projectiles))) {
            // An actor that has since been given other logic data is left alone; only one still
            // bound to this state is detached.
            if (Actor_IsValid(s->actor) && s->actor->logicData == s) {
                Actor_ClearLogic(s->actor);
                s->actor->logicData = nullptr;
            }
            if (s->fuseSound && shot_hooks.stopSound)
                shot_hooks.stopSound(s->fuseSound);
            if (s->pickupTable && shot_hooks.freePickupTable)
                shot_hooks.freePickupTable(s->pickupTable);
        }
        List_Destroy(shot_projectiles);
        shot_projectiles = nullptr;
    }
    // Definitions go after the projectiles, whose states point at them. Each one's resources and
    // sounds are released before the list memory that holds the handles.
    if (shot_defs) {
        for (auto* d = static_cast<ProjectileDef*>(List_GetFirst(shot_defs)); d;
             d = static_cast<ProjectileDef*>(List_GetNext(shot_defs))) {
            if (d->model)
                Res_Free(d->model);
            if (d->explosion)
                Res_Free(d->explosion);
            if (d->deadItem)
                Res_Free(d->deadItem);
            if (d->explodeSound)
                Sound_UnregisterDigi(d->explodeSound);
            if (d->fuseSound)
                Sound_UnregisterDigi(d->fuseSound);
        }
        List_Destroy(shot_defs);
        shot_defs = nullptr;
    }
    return 0;
}

void Shot_RegisterFuncs(void)
{
    // These names must match the strings given to Actor_SetLogic and CmmEng_CallFunc in the
    // projectile code.
    CmmEng_AddFunc("shot_ProjectileDispatch", shot_ProjectileDispatch, 0);
    CmmEng_AddFunc("shot_ExpProjectileDispatch", shot_ExpProjectileDispatch, 0);
}

// ---- Frame step ---------------------------------------------------------------------------------

static void shot_HitStep(void)
{
    if (!shot_hits)
        return;
    // Each pass takes the first record and removes it at the end, so the loop ends when the list
    // is empty.
    while (auto* h = static_cast<ShotHitRecord*>(List_PeekFirst(shot_hits))) {
        if (h->hits > 0) {
            // A merged record holds sums. Dividing by the count gives the mean point: hitX of 33
            // over 3 hits becomes 11. The push is not divided, so the rate is the length of the
            // combined push.
            if (h->hits > 1) {
                Math_ToPolar(&h->push);
                h->shot.rate = h->push.length;
                h->shot.pitch = h->push.pitch;
                h->shot.yaw = h->push.yaw;
                float n = float(h->hits);
                h->shot.collision.hitX /= n;
                h->shot.collision.hitY /= n;
                h->shot.collision.hitZ /= n;
                h->shot.collision.contactX /= n;
                h->shot.collision.contactY /= n;
            }
            NetMsgShotHit hit;
            hit.word0 = uint32_t(h->shot.kind);
            // The floats travel as raw bits in integer words; an assignment would convert the
            // value and lose the fraction.
            std::memcpy(&hit.word2, &h->shot.damage, 4);
            std::memcpy(&hit.word3, &h->shot.mass, 4);
            std::memcpy(&hit.word4, &h->shot.rate, 4);
            hit.half38 = h->shot.yaw;
            hit.half36 = h->shot.pitch;
            const float point[3] = {h->shot.collision.hitX, h->shot.collision.hitY, h->shot.collision.hitZ};
            uint32_t a, b;
            std::memcpy(&a, &h->shot.collision.contactX, 4);
            std::memcpy(&b, &h->shot.collision.contactY, 4);
            NetMessage* m = NetMsg_MakeDbmShot(&hit, point, a, b);
            NetMsg_SetSource(m->bytes, h->attacker);
            NetMsg_SetTarget(m->bytes, h->target);
            NetMsg_Post(h->target, 0, m);
            // The count goes up once per record, so five pellets merged into one record add 1.
            if (uint32_t* stats = shot_hooks.levelStats ? shot_hooks.levelStats() : nullptr)
                stats[1] += 1;
        }
        if (h->blood > 0) {
            if (h->blood > 1)
                for (float& v : h->bloodPoint)
                    v /= float(h->blood);
            if (shot_hooks.blood)
                shot_hooks.blood(h->bloodSector, h->bloodPoint, h->blood);
        }
        // The sign of the count is passed on to the hook and only its size is used for the mean:
        // -4 divides the point by 4 and still arrives as -4.
        if (h->sparks != 0) {
            int n = h->sparks < 0 ? -h->sparks : h->sparks;
            if (n > 1)
                for (float& v : h->sparkPoint)
                    v /= float(n);
            if (shot_hooks.bulletImpact)
                shot_hooks.bulletImpact(h->sparkSector, h->sparkPoint, h->sparks);
        }
        List_RemoveItem(shot_hits, h);
    }
}

void Shot_Process(void)
{
    shot_impacts = 0;
    // Explosions come first, so that any hit they add is dealt in this same frame.
    shot_ExplosionStep();
    shot_HitStep();
}

int32_t Shot_GetHitCount(void)
{
    int32_t n = 0;
    // n is both the count so far and the index of the next record: with three records it asks for
    // 1, 2 and 3, gets null for 3 and returns 3.
    for (void* p = List_PeekFirst(shot_hits); p && n < 100000; p = List_GetNth(shot_hits, uint32_t(n)))
        ++n;
    return n;
}

const ShotHitRecord* Shot_GetHit(int32_t n)
{
    // A negative index is turned away before the cast, which would make -1 into 4294967295.
    return n < 0 ? nullptr : static_cast<const ShotHitRecord*>(List_GetNth(shot_hits, uint32_t(n)));
}
