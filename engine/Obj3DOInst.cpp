// Model instances: the per-actor matrix and spin rates, their saved state,
// and the model module's start, save and restore.

#include <cstring>

#include "core/ModuleLife.h"
#include "core/Res.h"
#include "engine/Obj3D.h"
#include "engine/Obj3DO.h"
#include "world/Actor.h"
#include "world/Phys.h"
#include "world/WorldHooks.h"
#include "world/WorldSave.h"

namespace {

constexpr uint32_t kType = ResType("3DOF");

// These services are the ones Obj3DO_SysInitialize passed to Obj3D and Obj3DO_SysTerminate takes
// away, so instances must be made and freed between the two.
ModuleServices* Phs(void)
{
    return Obj3D_Services();
}

void AssertInstance(const Obj3DOInstance* inst)
{
    // A live instance carries its own address, so a copied record or one whose ID was cleared on
    // freeing does not match.
    if (!inst || inst->ID != uintptr_t(inst))
        Phs()->assertFail("inst == (((Obj3DOInstance*)inst)->ID)", __FILE__, __LINE__);
}

// The matrix and the three rates of a saved instance (after its name).
int TransferState(SaveTransferFunc transfer, float* matrix, float* yaw, float* pitch, float* roll)
{
    // Saving and restoring both run through this function, with the transfer deciding the
    // direction, so the two layouts cannot drift apart. The order is nine matrix values, then yaw,
    // pitch, roll, although the struct keeps pitch first.
    for (int i = 0; i < 9; ++i)
        if (WorldSave_F32(transfer, &matrix[i]))
            return 1;
    return WorldSave_F32(transfer, yaw) || WorldSave_F32(transfer, pitch) || WorldSave_F32(transfer, roll) ? 1 : 0;
}

// Reads present flag and name; 1 on a failed transfer. *present 0: nothing follows.
int ReadHead(SaveTransferFunc transfer, uint8_t* present, char* name, uint32_t size)
{
    *present = 0;
    // Set before the first transfer, so the caller has an empty name even when no instance
    // follows.
    name[0] = 0;
    if (WorldSave_U8(transfer, present))
        return 1;
    if (!*present)
        return 0;
    return WorldSave_String(transfer, name, size);
}

// Accepts a bare file name such as "box.3do" and refuses an empty one, one with a slash, backslash
// or colon, and one containing "..".
bool PlainName(const char* name)
{
    return name[0] && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

// The world keeps instances as untyped pointers; these four wrappers only convert the type and
// pass the call on.
void* HookCreate(intptr_t model)
{
    return Obj3DO_CreateInstance(model);
}
void HookFree(void* inst)
{
    Obj3DO_FreeInstance(static_cast<Obj3DOInstance*>(inst));
}
int HookSave(SaveTransferFunc transfer, void* inst)
{
    return Obj3DO_SaveInstance(transfer, static_cast<Obj3DOInstance*>(inst));
}
int HookRestore(SaveTransferFunc transfer, void* inst)
{
    return obj3do_RestoreInto(transfer, static_cast<Obj3DOInstance*>(inst));
}

}   // namespace

Obj3DOInstance* Obj3DO_CreateInstance(intptr_t model)
{
    // The use is taken first, so the model cannot go away while the instance exists. Each failure
    // after this point has to give it back.
    if (!model || !Res_AddRef(kType, model))
        return nullptr;
    auto* inst = static_cast<Obj3DOInstance*>(Phs()->memAlloc(sizeof(Obj3DOInstance)));
    if (!inst) {
        Res_Free(model);
        return nullptr;
    }
    std::memset(inst, 0, sizeof *inst);
    inst->ID = uintptr_t(inst);
    inst->model = model;
    return inst;
}

void Obj3DO_FreeInstance(Obj3DOInstance* inst)
{
    if (!inst)
        return;
    AssertInstance(inst);
    if (inst->model)
        Res_Free(inst->model);
    // Cleared before the memory is released, so that a stale pointer fails AssertInstance for as
    // long as the memory is not reused.
    inst->ID = 0;
    Phs()->memFree(inst);
}

void Obj3DO_GetSpin(const Obj3DOInstance* inst, float* yawRate, float* pitchRate, float* rollRate)
{
    AssertInstance(inst);
    *yawRate = inst->yawRate;
    *pitchRate = inst->pitchRate;
    *rollRate = inst->rollRate;
}

void Obj3DO_SetSpin(Obj3DOInstance* inst, float yawRate, float pitchRate, float rollRate)
{
    AssertInstance(inst);
    inst->yawRate = yawRate;
    inst->pitchRate = pitchRate;
    inst->rollRate = rollRate;
}

int Obj3DO_GetActorSpin(Actor* actor, float spin[3])
{
    // The type must be tested before the cast, since pRepInstance is an untyped pointer and means
    // an Obj3DOInstance only for model actors.
    if (!actor || actor->repType != REP_3DO || !actor->pRepInstance)
        return 0;
    Obj3DO_GetSpin(static_cast<Obj3DOInstance*>(actor->pRepInstance), &spin[0], &spin[1], &spin[2]);
    return 1;
}

void Obj3DO_SetActorSpin(Actor* actor, float yawRate, float pitchRate, float rollRate)
{
    if (actor && actor->repType == REP_3DO && actor->pRepInstance)
        Obj3DO_SetSpin(static_cast<Obj3DOInstance*>(actor->pRepInstance), yawRate, pitchRate, rollRate);
}

// The pointer leads into the instance itself, so writes change it directly, and it is valid only
// until the instance is freed.
float* Obj3DO_GetMatrix(Obj3DOInstance* inst)
{
    AssertInstance(inst);
    return inst->matrix;
}

int Obj3DO_SaveInstance(SaveTransferFunc transfer, Obj3DOInstance* inst)
{
    uint8_t present = inst ? 1 : 0;
    // The flag is written even without an instance, so that the reader knows whether a name and
    // state follow.
    if (WorldSave_U8(transfer, &present))
        return 1;
    if (!inst)
        return 0;
    AssertInstance(inst);
    char name[512] = "";
    Res_GetName(inst->model, name, sizeof name);
    if (WorldSave_String(transfer, name, sizeof name))
        return 1;
    // The transfer works through writable pointers because it also serves restoring, so it is
    // given copies and not the instance's own fields.
    float matrix[9];
    std::memcpy(matrix, inst->matrix, sizeof matrix);
    float yaw = inst->yawRate, pitch = inst->pitchRate, roll = inst->rollRate;
    return TransferState(transfer, matrix, &yaw, &pitch, &roll);
}

int Obj3DO_RestoreInstance(SaveTransferFunc transfer, Obj3DOInstance** out)
{
    *out = nullptr;
    uint8_t present;
    char name[512];
    if (ReadHead(transfer, &present, name, sizeof name))
        return 1;
    if (!present)
        return 0;
    // A refused name ends the restore with 1 before the matrix and rates are read, unlike a model
    // that merely fails to load.
    if (!PlainName(name)) {
        Phs()->errorPrint("Obj3DO_RestoreInstance: Model name <%s> refused.\n", name);
        return 1;
    }
    float matrix[9], yaw, pitch, roll;
    // Read before the model is loaded, so the whole record has been consumed and the next one can
    // be read even if no instance can be made.
    if (TransferState(transfer, matrix, &yaw, &pitch, &roll))
        return 1;
    const intptr_t model = Res_Alloc(kType, name);
    Obj3DOInstance* inst = model ? Obj3DO_CreateInstance(model) : nullptr;
    // Loading took one use and the instance took its own, so the first is dropped here. The
    // instance is left with exactly one, and if it could not be made none remains.
    if (model)
        Res_Free(model);
    if (!inst) {
        Phs()->errorPrint("Obj3DO_RestoreInstance: Model <%s> could not be restored, no instance\n", name);
        return 0;
    }
    std::memcpy(inst->matrix, matrix, sizeof matrix);
    inst->yawRate = yaw;
    inst->pitchRate = pitch;
    inst->rollRate = roll;
    *out = inst;
    return 0;
}

// The saved name serves only the log message here: the given instance keeps the model it was made
// with, and only its matrix and rates are replaced.
int obj3do_RestoreInto(SaveTransferFunc transfer, Obj3DOInstance* inst)
{
    uint8_t present;
    char name[512];
    if (ReadHead(transfer, &present, name, sizeof name))
        return 1;
    if (!present)
        return 0;
    float matrix[9], yaw, pitch, roll;
    if (TransferState(transfer, matrix, &yaw, &pitch, &roll))
        return 1;
    // Tested only after the state was read, so that a record without an instance is still skipped
    // in full.
    if (!inst) {
        Phs()->errorPrint("Obj3DO_RestoreInstance: Model <%s> could not be restored, no instance\n", name);
        return 0;
    }
    AssertInstance(inst);
    std::memcpy(inst->matrix, matrix, sizeof matrix);
    inst->yawRate = yaw;
    inst->pitchRate = pitch;
    inst->rollRate = roll;
    return 0;
}

// ---- The world's instance hooks -------------------------------------------------------

void Obj3DO_FillWorldHooks(WorldHooks* hooks)
{
    hooks->obj3doCreateInstance = HookCreate;
    hooks->obj3doFreeInstance = HookFree;
    hooks->obj3doSaveInstance = HookSave;
    hooks->obj3doRestoreInstance = HookRestore;
}

void Obj3DO_FillPhysicsHooks(PhysicsHooks* hooks)
{
    // Physics spins the models it moves.
    hooks->getSpin = Obj3DO_GetActorSpin;
    hooks->setSpin = Obj3DO_SetActorSpin;
}

// ---- Model actors ----------------------------------------------------------------------

int Obj3DO_AttachModel(Actor* actor, const char* name)
{
    if (!actor || !name || !PlainName(name))
        return 1;
    // This use becomes the actor's hRep, while the instance takes a second one. Both are kept,
    // unlike in Obj3DO_RestoreInstance, and Obj3DO_DetachModel drops both.
    const intptr_t model = Res_Alloc(kType, name);
    if (!model) {
        Phs()->errorPrint("Obj3DO_AttachModel: Model <%s> could not be loaded\n", name);
        return 1;
    }
    Obj3DOInstance* inst = Obj3DO_CreateInstance(model);
    if (!inst) {
        Res_Free(model);
        return 1;
    }
    // The actor is touched only once the model and the instance both exist, which is what leaves
    // it unchanged on failure.
    actor->repType = REP_3DO;
    actor->hRep = model;
    actor->pRepInstance = inst;
    return 0;
}

void Obj3DO_DetachModel(Actor* actor)
{
    // An actor of another kind is left alone, because its hRep and pRepInstance do not belong to
    // this module.
    if (!actor || actor->repType != REP_3DO)
        return;
    Obj3DO_FreeInstance(static_cast<Obj3DOInstance*>(actor->pRepInstance));
    if (actor->hRep)
        Res_Free(actor->hRep);
    // Cleared so that a second call finds REP_NONE and returns without releasing anything twice.
    actor->pRepInstance = nullptr;
    actor->hRep = 0;
    actor->repType = REP_NONE;
}
