// The physics module's life cycle and its two named logic functions.
#include "world/Phys.h"

#include <strings.h>

#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/NetMsg.h"
#include "world/PhysPrivate.h"
#include "world/WorldHooks.h"


// Gives passive bodies their behaviour as actors and ties physics into the engine's module life
// cycle. Physics_SysInitialize fills the module descriptor, and startup registers the two logic
// functions by name. Physics_LogicNew then binds a created actor to Physics_Dispatch, which
// answers its ticks and network messages, steps the body and sets its next timer. An actor without
// ACTOR_MASTER is parked with the timer 0xFFFFFFFF until a message turns the flag on again. The
// life-cycle functions share physics_life.
static ModuleLife physics_life = {"Physics", nullptr, false, false};

ModuleServices* physics_Services(void)
{
    return ModuleLife_Services(&physics_life);
}

// "Physics_LogicNew": binds "Physics_Dispatch" to a created actor.
int32_t Physics_LogicNew(int32_t argc, intptr_t* args)
{
    if (argc < 2 || !args)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(args[0]);
    if (!Actor_IsValid(actor))
        return 1;
    const PhysicsHooks* hooks = Physics_GetHooks();
    switch (args[1]) {
    case LOGIC_MSG_CREATE: {
        // Done first, so a failed binding returns before any costume is loaded.
        if (Actor_SetLogic(actor, "Physics_Dispatch", nullptr) != 0)
            return 1;
        // The creation hands over the item descriptor as the third word.
        const intptr_t item = argc >= 3 ? args[2] : 0;
        if (hooks->loadCostume)
            hooks->loadCostume(actor, item);
        char master[8] = "";
        // Each part guards the next: no item, no hook or a field that is not found leaves the
        // actor as it is. Only the text OFF, in upper or lower case, parks it.
        if (item && hooks->itemField && hooks->itemField(item, "MASTER", master, sizeof master) == 0 &&
            strcasecmp(master, "OFF") == 0) {
            Actor_ClearFlags(actor, ACTOR_MASTER);
            actor->timer = 0xFFFFFFFFu;   // never due
        }
        return 0;
    }
    case LOGIC_MSG_FREE:
        // The third word is a memory block, given back through the module's own services. A
        // missing or zero word is not an error.
        if (argc >= 3 && args[2])
            physics_Services()->memFree(reinterpret_cast<void*>(args[2]));
        return 0;
    default:
        return 1;
    }
}

// "Physics_Dispatch": steps a passive body each tick; an actor at rest is
// looked at again at game time 1000 (already due), a moving one at once.
int32_t Physics_Dispatch(int32_t argc, intptr_t* args)
{
    if (argc < 2 || !args)
        return 0;
    auto* actor = reinterpret_cast<Actor*>(args[0]);
    if (!Actor_IsValid(actor))
        return 0;
    switch (args[1]) {
    case LOGIC_MSG_TICK:
        Physics_StepActor(actor, PHYSICS_STEP_GRAVITY, 0);
        // The velocity is read after the step, so a body that this very step brought to rest
        // already gets the timer 1000.
        actor->timer = actor->vel[0] != 0.0f || actor->vel[1] != 0.0f || actor->vel[2] != 0.0f ? 0u : 1000u;
        break;
    case LOGIC_MSG_NETWORK: {
        const auto* record = argc >= 3 ? reinterpret_cast<const uint8_t*>(args[2]) : nullptr;
        // A missing record counts as type 0.
        uint32_t type = record ? NetMsg_GetType(record) : 0;
        if (type == MSG_DbmMasterOn) {
            Actor_AddFlags(actor, ACTOR_MASTER);
            // Time 0 is already due, which ends the parking and lets the body step again.
            actor->timer = 0;
        } else if (type == MSG_DbmMasterOff) {
            Actor_ClearFlags(actor, ACTOR_MASTER);
            actor->timer = 0xFFFFFFFFu;
        } else {
            // Other messages set the timer by the flag, so they cannot wake an actor that is
            // parked.
            actor->timer = (actor->flags & ACTOR_MASTER) ? 1000u : 0xFFFFFFFFu;
        }
        break;
    }
    default:
        actor->timer = 1000;
        break;
    }
    return 0;
}

// Registers the module's named logic functions.
static void physics_RegisterLogics(void)
{
    // These strings are the link between the functions: Physics_LogicNew passes "Physics_Dispatch"
    // to Actor_SetLogic, so a name must be changed in both places.
    CmmEng_AddFunc("Physics_LogicNew", Physics_LogicNew, 0);
    CmmEng_AddFunc("Physics_Dispatch", Physics_Dispatch, 0);
}

void Physics_FillWorldHooks(WorldHooks* hooks)
{
    hooks->stepActor = Physics_StepActor;
}

// Pause and resume have nothing to do here; these two fill their descriptor entries so that
// neither is left unset.
static int physics_Zero(void) { return 0; }
static void physics_Nothing(void) {}

int Physics_SysSave(SaveTransferFunc transfer)
{
    int result = ModuleLife_SaveHeader(&physics_life, transfer, ModuleTag("PhyB"), "Saving: Physics System");
    ModuleLife_Success(&physics_life);
    return result;
}

int Physics_SysRestore(SaveTransferFunc transfer)
{
    // Expects the tag that Physics_SysSave writes; the two must stay equal. Success is recorded
    // only once the header has been accepted.
    if (ModuleLife_RestoreHeader(&physics_life, transfer, ModuleTag("PhyB")) != 0)
        return 1;
    ModuleLife_Success(&physics_life);
    return 0;
}

void Physics_SysTerminate(void)
{
    ModuleLife_Terminate(&physics_life);
}

int Physics_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&physics_life) != 0)
        return 1;
    physics_RegisterLogics();
    ModuleLife_Started(&physics_life);
    return 0;
}

void Physics_SysShutdown(void)
{
    ModuleLife_Shutdown(&physics_life);
}

int Physics_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&physics_life, services, desc, Physics_SysInitialize) != 0)
        return 1;
    // The descriptor is optional; without one, only the life-cycle state is set up.
    if (desc) {
        desc->terminate = Physics_SysTerminate;
        desc->startup = Physics_SysStartup;
        desc->shutdown = Physics_SysShutdown;
        desc->save = Physics_SysSave;
        desc->restore = Physics_SysRestore;
        desc->pause = physics_Zero;
        desc->resume = physics_Nothing;
    }
    return 0;
}
