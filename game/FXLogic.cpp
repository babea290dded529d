// The effect particles' logics, the thrown objects' logics, the level mine
// cars with their rail, click and pull sounds, and the train sway.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "content/Wax.h"
#include "core/Math.h"
#include "devices/Sound.h"
#include "engine/Obj3DO.h"
#include "game/FXPrivate.h"
#include "game/Misc.h"
#include "world/Actor.h"
#include "world/Phys.h"
#include "world/Sector.h"

namespace {

// Level cars' sound records, kept per actor: two cars of one model never
// share a record.
struct fx_CarEntry {
    // A null actor marks a free slot. The record belongs to this table and goes with its entry in
    // fx_FreeCarRecord.
    Actor* actor;
    MineCarSound* record;
};
// With all 64 slots taken a further car gets no record: it still rolls, but without sound.
enum : int { FX_CARS = 64 };
fx_CarEntry fx_cars[FX_CARS];

// A logic call carries the actor in words[0], the message in words[1] and, for a create, the item
// descriptor in words[2]. Only the first two are checked here, so create paths must test for a
// count of 3 themselves.
Actor* fx_Actor(int32_t count, intptr_t* words)
{
    if (count < 2 || !words)
        return nullptr;
    auto* a = reinterpret_cast<Actor*>(words[0]);
    return Actor_IsValid(a) ? a : nullptr;
}

// The costume a descriptor names becomes the actor's representation: the
// enemy module's loader when there is one, else the descriptor's ANIM.
bool fx_LoadCostume(Actor* a, intptr_t item)
{
    auto hItem = reinterpret_cast<MHANDLE>(item);
    // The hook reports success as 0. Its answer is final: when it fails, the descriptor's ANIM is
    // not tried.
    if (Misc_hooks.loadCostume)
        return Misc_hooks.loadCostume(a, hItem) == 0;
    ModuleServices* phs = fx_Services();
    char anim[ITEM_NAME_MAX + 1] = "";
    if (auto* block = hItem ? static_cast<ItemBlock*>(phs->handleLock(hItem)) : nullptr) {
        // The name is copied out while the block is locked, so nothing below needs the block after
        // handleUnlock. Without a descriptor the name stays empty and the length test rejects it.
        std::memcpy(anim, block->anim, sizeof anim);
        anim[ITEM_NAME_MAX] = 0;
        phs->handleUnlock(hItem);
    }
    // The length test comes first so that anim + n - 4 cannot point before the buffer. At least
    // one character must precede the extension: "a.3do" (5) passes, ".3do" (4) does not. Case is
    // ignored.
    const size_t n = std::strlen(anim);
    const bool model = n > 4 && strcasecmp(anim + n - 4, ".3do") == 0;
    if (n < 5 || (!model && strcasecmp(anim + n - 4, ".nwx") != 0))
        return false;
    const intptr_t rep = Res_Alloc(ResType(model ? "3DOF" : "WAXF"), anim);
    if (!rep)
        return false;
    void* inst = model ? static_cast<void*>(Obj3DO_CreateInstance(rep)) : static_cast<void*>(Wax_CreateInstance(rep));
    if (!inst) {
        Res_Free(rep);
        return false;
    }
    if (!model)
        Wax_SetOwner(static_cast<WaxInstance*>(inst), a);
    // The actor is changed only after both resource and instance exist, so a failed load here
    // leaves its old representation fields as they were.
    a->hRep = rep;
    a->pRepInstance = inst;
    a->repType = model ? REP_3DO : REP_WAX;
    return true;
}

// Create for the thrown objects and the particles with a physics tick.
int32_t fx_ThrownCreate(Actor* a, int32_t count, intptr_t* words, const char* own)
{
    // The costume is loaded before the logic is touched; a failed create returns 1 with the
    // actor's logic unchanged.
    if (count < 3 || !fx_LoadCostume(a, words[2]))
        return 1;
    Actor_ClearLogic(a);
    Actor_SetLogic(a, own, nullptr);
    return 0;
}

// Shared body of the dynamite, knife, spark and fragment logics, which differ only in the logic
// name set at create and the physics flags of a tick. It returns 0 after a successful create or a
// tick, and 1 for every other message, including save and restore.
int32_t fx_ThrownLogic(int32_t count, intptr_t* words, const char* own, int32_t stepFlags)
{
    Actor* a = fx_Actor(count, words);
    if (!a)
        return 1;
    switch (words[1]) {
    case LOGIC_MSG_CREATE:
        return fx_ThrownCreate(a, count, words, own);
    case LOGIC_MSG_TICK:
        Physics_StepActor(a, stepFlags, 0);
        return 0;
    case LOGIC_MSG_DELETE:
    case LOGIC_MSG_FREE:
        actor_Destroy(a);
        return 1;
    default:
        return 1;
    }
}

fx_CarEntry* fx_FindCar(const Actor* actor)
{
    // Free slots are skipped explicitly, so a null actor finds nothing rather than the first empty
    // entry.
    for (fx_CarEntry& e : fx_cars)
        if (e.actor && e.actor == actor)
            return &e;
    return nullptr;
}

void fx_FreeCarRecord(fx_CarEntry* e)
{
    if (!e)
        return;
    // The sounds must stop before the memory goes, because FX_MineCarStop reads the instances and
    // sample handles from the record. A null entry is accepted, so the result of fx_FindCar can be
    // passed straight in.
    if (e->record) {
        FX_MineCarStop(e->record);
        fx_Services()->memFree(e->record);
    }
    *e = fx_CarEntry{};
}

// A new sound record for a level car, started at the actor.
void fx_StartCar(Actor* a)
{
    // An earlier record of the same actor goes first; otherwise a restore could leave two entries
    // and two rail sounds for one car.
    fx_FreeCarRecord(fx_FindCar(a));
    for (fx_CarEntry& e : fx_cars) {
        if (e.actor)
            continue;
        auto* record = static_cast<MineCarSound*>(fx_Services()->memAlloc(sizeof(MineCarSound)));
        if (!record)
            return;
        std::memset(record, 0, sizeof *record);
        FX_MineCarStart(record, a);
        e.actor = a;
        e.record = record;
        return;
    }
}

// Physics reaches the sounds of a rolling car through its actor.
void fx_HookPull(Actor* a, const float pos[3])
{
    if (MineCarSound* r = FX_GetMineCarSound(a))
        FX_MineCarPull(r, pos);
}
void fx_HookStopPull(Actor* a)
{
    if (MineCarSound* r = FX_GetMineCarSound(a))
        FX_MineCarStopPull(r);
}
void fx_HookRoll(Actor* a, float distance, float speed, const float pos[3])
{
    if (MineCarSound* r = FX_GetMineCarSound(a))
        FX_MineCarRoll(r, distance, speed, pos);
}
void fx_HookSplash(Sector* sector, const float pos[3], int count)
{
    FX_SmallSplash(sector, pos, count);
}

float fx_FloorAt(const Actor* a)
{
    return Sector_FloorAt(a->pSector, a->pos[0], a->pos[2]);
}

bool fx_RailPlaying(const MineCarSound* record)
{
    // A stored id alone does not prove that the rail still plays: it counts only while the sound
    // module ties it to this record's sample.
    return record->railInstance && record->rail && Sound_GetInstDigi(int32_t(record->railInstance)) == record->rail;
}

// A looping rail instance at the position with the volume; 0 when it does not play.
void fx_StartRail(MineCarSound* record, const float pos[3], int32_t volume)
{
    // Cleared first, so that each early return below leaves the record saying that no rail plays.
    record->railInstance = 0;
    if (!record->rail)
        return;
    const int32_t id = Sound_CreateInstance(record->rail);
    if (!id)
        return;
    // Parameter 1 is the volume. Volume, position and loop flag are set before the start, so the
    // sound does not begin with other values.
    Sound_SetInstParamValue(id, 1, float(volume));
    if (pos)
        Sound_SetInstPosition(id, pos[0], pos[1], pos[2]);
    Sound_SetInstFlags(id, Sound_GetInstFlags(id) | 1u);
    // Sound_PlayInstance returns 0 on success, and only then is the id kept; after a failure
    // FX_MineCarRoll tries again.
    if (Sound_PlayInstance(id) == 0)
        record->railInstance = uint32_t(id);
}

}  // namespace

void FX_FillPhysicsHooks(PhysicsHooks* hooks)
{
    hooks->mineCarPull = fx_HookPull;
    hooks->mineCarStopPull = fx_HookStopPull;
    hooks->mineCarRoll = fx_HookRoll;
    hooks->smallSplash = fx_HookSplash;
}

void fx_ForgetMineCars(void)
{
    for (fx_CarEntry& e : fx_cars)
        if (e.actor)
            fx_FreeCarRecord(&e);
}

// ---- Particle logics ----------------------------------------------------------------------------

int32_t fx_BubbleLogic(int32_t count, intptr_t* words)
{
    Actor* a = fx_Actor(count, words);
    if (!a)
        return 0;
    if (words[1] != LOGIC_MSG_TICK)
        return 0;
    // On a tick, 1 ends the particle; other messages return 0 above and leave the bubble alone.
    if (!a->pSector)
        return 1;
    // Small bubbles rise faster: scale 0.5 gives (2.0 - 0.5) * 10 = 15, scale 1.0 gives 10. A
    // frame time of 0.02 then lifts the small one by 0.3.
    const float speed = (2.0f - a->repScale[0]) * 10.0f;
    const float y = a->pos[1] + speed * Actor_GetFrameTime();
    // The bubble ends when its top reaches the ceiling: physics keeps a body
    // of its height below the ceiling, so its foot alone would never get there.
    if (y + a->height > Sector_CeilingAt(a->pSector, a->pos[0], a->pos[2]))
        return 1;
    a->pos[1] = y;
    // The drift direction turns with time, faster for faster bubbles. The mask wraps the angle
    // into 0..16383: time 2000 at speed 15 gives 30000, which becomes 13616.
    const int32_t angle = int32_t(std::lround(double(fx_Services()->getTime()) * double(speed))) & 0x3FFF;
    a->vel[0] += speed * 0.1f * Math_Sin(angle);
    a->vel[2] += speed * 0.1f * Math_Cos(angle);
    // No gravity flag here, since the rise was already applied to pos[1] by hand; the step carries
    // out the sideways drift.
    Physics_StepActor(a, 0, 0);
    return 0;
}

int32_t fx_BloodLogic(int32_t count, intptr_t* words)
{
    Actor* a = fx_Actor(count, words);
    if (!a)
        return 1;
    switch (words[1]) {
    case LOGIC_MSG_TICK:
        // The floor is tested before the step, so a drop that lands in this tick is removed at the
        // next one.
        if (!a->pSector || a->pos[1] <= fx_FloorAt(a))
            return 1;
        Physics_StepActor(a, PHYSICS_STEP_GRAVITY, 0);
        return 0;
    case LOGIC_MSG_SAVE:
    case LOGIC_MSG_RESTORE:
        return 0;
    default:
        return 1;
    }
}

int32_t FX_Dynamite(int32_t count, intptr_t* words)
{
    return fx_ThrownLogic(count, words, "FX_Dynamite", 13);
}

int32_t FX_Knife(int32_t count, intptr_t* words)
{
    return fx_ThrownLogic(count, words, "FX_Knife", 13);
}

int32_t FX_Spark(int32_t count, intptr_t* words)
{
    return fx_ThrownLogic(count, words, "FX_Spark", PHYSICS_STEP_GRAVITY);
}

int32_t FX_ExplosionFragment(int32_t count, intptr_t* words)
{
    return fx_ThrownLogic(count, words, "FX_ExplosionFragment", PHYSICS_STEP_GRAVITY);
}

// ---- Mine cars ---------------------------------------------------------------------------------------

int32_t FX_MineCar(int32_t count, intptr_t* words)
{
    Actor* a = fx_Actor(count, words);
    if (!a)
        return 1;
    switch (words[1]) {
    case LOGIC_MSG_CREATE:
        // The costume comes first, so a car that cannot be created leaves no sound record behind.
        if (count < 3 || !fx_LoadCostume(a, words[2]))
            return 1;
        Actor_ClearLogic(a);
        Actor_SetLogic(a, "FX_MineCar", nullptr);
        fx_StartCar(a);
        return 0;
    case LOGIC_MSG_TICK:
        Physics_StepActor(a, PHYSICS_STEP_GRAVITY | PHYSICS_STEP_SECTOR_RULES | PHYSICS_STEP_SPIN, 0);
        return 0;
    case LOGIC_MSG_SAVE:
        return 0;
    case LOGIC_MSG_RESTORE:
        // No sound state is saved, so a restored car gets a new record with zero travel and a rail
        // at volume 0.
        fx_StartCar(a);
        return 0;
    case LOGIC_MSG_DELETE:
    case LOGIC_MSG_FREE:
        // The record must go before the actor: the table is keyed by the actor's pointer, and a
        // stale entry could match a later actor at the same address.
        fx_FreeCarRecord(fx_FindCar(a));
        actor_Destroy(a);
        return 1;
    default:
        return 1;
    }
}

MineCarSound* FX_GetMineCarSound(Actor* actor)
{
    fx_CarEntry* e = actor ? fx_FindCar(actor) : nullptr;
    return e ? e->record : nullptr;
}

void FX_MineCarStart(MineCarSound* record, Actor* actor)
{
    if (!record)
        return;
    // Everything in the record is overwritten without being released, so one that is already
    // started must go through FX_MineCarStop first.
    record->travel = 0.0f;
    record->pullInstance = 0;
    record->railInstance = 0;
    record->railName = "rail.wav";
    record->clickName = "thunk.wav";
    record->pullName = "pull.wav";
    record->rail = Sound_RegisterDigi(record->railName, SOUND_RESOURCE_TYPE, 1);
    if (record->rail) {
        Sound_SetDigiFlags(record->rail, Sound_GetDigiFlags(record->rail) | 1u);
        // The car is taken to stand still, hence volume 0; FX_MineCarRoll raises it. An invalid
        // actor gives a rail without a position.
        fx_StartRail(record, Actor_IsValid(actor) ? actor->pos : nullptr, 0);
    }
    record->click = Sound_RegisterDigi(record->clickName, SOUND_RESOURCE_TYPE, 1);
    record->pull = Sound_RegisterDigi(record->pullName, SOUND_RESOURCE_TYPE, 1);
    if (record->pull)
        Sound_SetDigiFlags(record->pull, Sound_GetDigiFlags(record->pull) | 1u);
}

void FX_MineCarStop(MineCarSound* record)
{
    if (!record)
        return;
    record->travel = 0.0f;
    // An instance is stopped only if it still plays this record's sample, so an id now used by
    // another sound is left alone. This needs the sample handles and therefore comes before they
    // are unregistered.
    if (record->pullInstance && Sound_GetInstDigi(int32_t(record->pullInstance)) == record->pull)
        Sound_StopInstance(int32_t(record->pullInstance));
    if (record->railInstance && Sound_GetInstDigi(int32_t(record->railInstance)) == record->rail)
        Sound_StopInstance(int32_t(record->railInstance));
    record->pullInstance = record->railInstance = 0;
    // Nulling each handle makes a second stop of the same record harmless.
    for (DigiSound** s : {&record->click, &record->pull, &record->rail}) {
        if (*s)
            Sound_UnregisterDigi(*s);
        *s = nullptr;
    }
}

void FX_MineCarRoll(MineCarSound* record, float distance, float speed, const float pos[3])
{
    if (!record)
        return;
    record->travel += distance;
    // The remainder is dropped: 9.5 + 0.8 = 10.3 clicks once and restarts from 0, not 0.3. Exactly
    // 10.0 does not click yet.
    if (record->travel > 10.0f) {
        record->travel = 0.0f;
        if (record->click && pos)
            Misc_PlaySoundAtPosition(record->click, nullptr, pos, 64, 127, MISC_SOUND_LOCAL);
    }
    // The volume follows the speed, within the instance's range 0..127.
    long volume = std::isfinite(speed) && std::fabs(speed) < 1.0e6f ? std::lround(speed) : 0;
    // Speed 90.6 gives 91, 300 gives 127 and -5 gives 0. Non-finite speeds and magnitudes from
    // 1.0e6 up were already turned into 0, keeping lround away from values it cannot represent.
    if (volume > 127)
        volume = 127;
    if (volume < 0)
        volume = 0;
    // The driver does not start a silent sound: a rail that could not start
    // at volume 0 starts once the car moves.
    if (!fx_RailPlaying(record)) {
        if (volume > 0)
            fx_StartRail(record, pos, int32_t(volume));
        return;
    }
    Sound_SetInstParamValue(int32_t(record->railInstance), 1, float(volume));
    if (pos)
        Sound_SetInstPosition(int32_t(record->railInstance), pos[0], pos[1], pos[2]);
}

void FX_MineCarPull(MineCarSound* record, const float pos[3])
{
    if (!record || !pos)
        return;
    // Meant to be called repeatedly while the car is pushed: the first call starts the loop, later
    // ones only move it along until FX_MineCarStopPull clears the id.
    if (record->pullInstance) {
        Sound_SetInstPosition(int32_t(record->pullInstance), pos[0], pos[1], pos[2]);
        return;
    }
    if (!record->pull)
        return;
    const int32_t id = Sound_CreateInstance(record->pull);
    if (!id)
        return;
    record->pullInstance = uint32_t(id);
    Sound_SetInstParamValue(id, 1, 30.0f);
    Sound_SetInstPosition(id, pos[0], pos[1], pos[2]);
    Sound_PlayInstance(id);
}

void FX_MineCarStopPull(MineCarSound* record)
{
    if (!record || !record->pullInstance)
        return;
    if (Sound_GetInstDigi(int32_t(record->pullInstance)) == record->pull)
        Sound_StopInstance(int32_t(record->pullInstance));
    // Cleared even when the id no longer belonged to the pull sound, so that the next pull can
    // start a new one.
    record->pullInstance = 0;
}

int FX_SaveMineCar(void)
{
    return 0;
}

int FX_RestoreMineCar(SaveTransferFunc, Actor* actor, MineCarSound* record)
{
    // Nothing is read through the transfer function, matching FX_SaveMineCar, which writes
    // nothing.
    FX_MineCarStart(record, actor);
    return 0;
}

// ---- Train sway --------------------------------------------------------------------------------------

void FX_TrainSway(Actor* actor)
{
    if (!Actor_IsValid(actor) || actor->pos[1] < 0.0f)
        return;
    // An actor in the air is not swayed. Without logic data or without the hook the ground test is
    // skipped and the sway applies.
    if (actor->logicData && Misc_hooks.playerOnGround && !Misc_hooks.playerOnGround(actor->logicData))
        return;
    const float t = Actor_GetFrameTime();
    // The push grows with the frame time up to a cap that meets the slope exactly: 0.025 * 88 =
    // 2.2. A frame of 0.01 gives 0.88, and a long one never more than 2.2.
    const float push = t < 0.025f ? t * 88.0f : 2.2f;
    // One angle drives both axes, so the push direction circles instead of swinging along a line.
    // It wraps after 16384 / 30, about 546 units of time.
    const int32_t angle = int32_t(std::lround(double(fx_Services()->getTime()) * 30.0)) & 0x3FFF;
    const float c = Math_Cos(angle), s = Math_Sin(angle);
    actor->vel[0] += push * c;
    actor->vel[2] += push * s;
    // The eye moves by at most 0.05 per call, up or down in phase with the push along x.
    actor->eyeHeight += c * 0.05f;
}
