// Elevator records: life cycle, creation by class and preset, stops and
// their cursor, slaves, freeing.
#include "world/Elevator.h"

#include <cmath>
#include <cstring>

#include "core/Math.h"
#include "core/ModuleLife.h"
#include "core/Task.h"
#include "world/DB.h"
#include "world/ElevatorPrivate.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Slope.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// Builds, looks up and tears down the records that drive one value of a sector from stop to stop;
// elevator_Move and the timed task do the stepping. Elevator_SysOpen must come first in a level,
// because Elevator_Create refuses to work until the list exists. A live elevator is held in three
// places that have to agree: an item in elev_list, a logic node on its sector whose data points
// back to it, and an id equal to its own address. A preset runs Elevator_Create, adds its stops,
// then calls Elevator_SetStartStop, which puts the sector at the first stop and aims at the next.
// Elevator_Free undoes all three links, and both closing the level and freeing a sector or wall go
// through it.
static ModuleLife elev_life = {"Elevator", nullptr, false, false};
// Gates creation and Elevator_IsLive: while it is false, no record counts as live, whatever its id
// says.
bool elev_open;
LIST elev_list;
TaskRecord* elev_task;
static WorldSound elev_doorSounds[6];   // door1..door5, doorcls
// Kept apart from the handles, since a handle may be null even after loading was tried.
static bool elev_doorSoundsLoaded;

ModuleServices* elevator_Services(void) { return ModuleLife_Services(&elev_life); }

// The id must equal the record's own address, so a freed record, marked ELEV_FREED_ID, or a
// pointer to something else fails the test. The caller passes its own __LINE__ so that the
// assertion points at the method that was handed the bad pointer.
void elev_Check(const Elevator* e, int line)
{
    if (!e || e->id != reinterpret_cast<uintptr_t>(e))
        elevator_Services()->assertFail("(((Elevator*)(pElevator))->id) == ((ElevatorId)(pElevator))", "elevator",
                                        line);
}

// The quiet counterpart of elev_Check: it answers 0 instead of asserting, and also asks that the
// level be open.
int Elevator_IsLive(const Elevator* e) { return e && elev_open && e->id == reinterpret_cast<uintptr_t>(e); }

uint32_t elev_Now(void) { return elevator_Services()->getTime(); }

// ---- Life cycle -----------------------------------------------------------------------------

int Elevator_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&elev_life, services, desc, Elevator_SysInitialize);
    // The entry points are filled in only after a successful initialisation and when the caller
    // supplied a descriptor.
    if (result == 0 && desc) {
        desc->terminate = Elevator_SysTerminate;
        desc->startup = Elevator_SysStartup;
        desc->shutdown = Elevator_SysShutdown;
        desc->save = Elevator_SysSave;
        desc->restore = Elevator_SysRestore;
        desc->pause = []() { return 0; };
        desc->resume = []() {};
    }
    return result;
}

void Elevator_SysTerminate(void) { ModuleLife_Terminate(&elev_life); }

int Elevator_SysStartup(void)
{
    // A nonzero result leaves the module's state untouched and is reported as failure.
    if (ModuleLife_BeginStartup(&elev_life))
        return 1;
    elev_open = false;
    elev_list = nullptr;
    elev_task = nullptr;
    ModuleLife_Started(&elev_life);
    return 0;
}

void Elevator_SysShutdown(void)
{
    // Closing comes before the door sounds are unregistered, because swing doors hold those same
    // handles in startSound and stopSound.
    if (elev_open)
        Elevator_SysClose();
    const WorldHooks* hooks = WorldHooks_Get();
    for (WorldSound& s : elev_doorSounds) {
        if (s && hooks->unregisterDigi)
            hooks->unregisterDigi(s);
        s = nullptr;
    }
    // Cleared so that the next swing door registers the sounds again instead of using the null
    // handles.
    elev_doorSoundsLoaded = false;
    ModuleLife_Shutdown(&elev_life);
}

int Elevator_SysOpen(void)
{
    if (elev_open) {
        elevator_Services()->errorPrint("Elevator_SysOpen: Attempt to reopen Elevator module\n");
        return 1;
    }
    // On failure the module stays closed, so Elevator_Create keeps returning null and a later open
    // may try again.
    elev_list = List_Create(sizeof(Elevator), 100);
    if (!elev_list)
        return 1;
    elev_task = Task_Add(Elevator_Task, 0);
    elev_open = true;
    return 0;
}

int Elevator_SysClose(void)
{
    if (!elev_open) {
        elevator_Services()->errorPrint("Elevator_SysClose: Attempt to close non-opened Elevator module\n");
        return 1;
    }
    // Every record's own lists are freed with it (the level's free callbacks
    // may have left some behind).
    while (auto* e = static_cast<Elevator*>(List_PeekFirst(elev_list)))
        Elevator_Free(e);
    List_Destroy(elev_list);
    elev_list = nullptr;
    if (elev_task)
        Task_Remove(elev_task);
    elev_task = nullptr;
    elev_open = false;
    return 0;
}

TaskRecord* Elevator_GetTask(void) { return elev_task; }
int Elevator_IsOpen(void) { return elev_open ? 1 : 0; }

int Elevator_TransferDword(SaveTransferFunc transfer, uint32_t* value)
{
    return ModuleLife_TransferDword(transfer, value);
}

int Elevator_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&elev_life, transfer, ModuleTag("ElvB"), "Saving: Elevator System"))
        return 1;
    // A single zero word follows the header. Elevator_SysRestore has to read it back at the same
    // place, or whatever comes next in the stream would be read one word off.
    uint32_t zero = 0;
    return Elevator_TransferDword(transfer, &zero);
}

int Elevator_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&elev_life, transfer, ModuleTag("ElvB")))
        return 1;
    // The value is read to advance the stream and then dropped; only a failed transfer matters,
    // and that marks the restore as failed.
    uint32_t word = 0;
    if (Elevator_TransferDword(transfer, &word)) {
        ModuleLife_Failed(&elev_life);
        return 1;
    }
    ModuleLife_Success(&elev_life);
    return 0;
}

// ---- Records -----------------------------------------------------------------------------------

static void elev_MarkWalls(Sector* sector, uint32_t flags1, uint32_t flags2)
{
    // Bits are only added, never cleared, and the mirror wall gets the same ones so that both
    // sides of an opening stay in step.
    for (int32_t w = 0; w < sector->wallCount; ++w) {
        Wall* wall = &sector->walls[w];
        wall->flags1 |= flags1;
        wall->flags2 |= flags2;
        if (wall->pMirror) {
            wall->pMirror->flags1 |= flags1;
            wall->pMirror->flags2 |= flags2;
        }
    }
}

Elevator* Elevator_Create(Sector* sector, int32_t moverClass)
{
    ModuleServices* phs = elevator_Services();
    if (!elev_open || !sector)
        return nullptr;
    if (moverClass < 0 || moverClass >= ELEV_CLASS_COUNT) {
        phs->errorPrint("Elevator_Create: Invalid elevator class %d\n", int(moverClass));
        return nullptr;
    }
    // A slope class turns a slope the sector must have.
    if ((moverClass == ELEV_SLOPE_FLOOR && !sector->floorSlope) ||
        (moverClass == ELEV_SLOPE_CEILING && !sector->ceilingSlope)) {
        phs->errorPrint("Elevator_Create: Sector has no slope for a slope elevator\n");
        return nullptr;
    }
    // The velocity classes write into a vector that a sector may not have yet, so a zeroed one is
    // made here. It belongs to the sector: Elevator_Free does not release it, and other elevators
    // on the same sector find it already present.
    if (moverClass >= ELEV_VELOCITY_X && !sector->velocity) {
        auto* v = static_cast<float*>(phs->memAlloc(3 * sizeof(float)));
        if (!v)
            return nullptr;
        v[0] = v[1] = v[2] = 0.0f;
        sector->velocity = v;
        sector->flags2 |= SECTOR_F2_CHANGED | SECTOR_F2_SAVE_VELOCITY;
    }
    auto* e = static_cast<Elevator*>(List_AddItem(elev_list));
    if (!e)
        return nullptr;
    std::memset(e, 0, sizeof *e);
    // Set right after the memset, since elev_Check and Elevator_IsLive compare this field with the
    // address.
    e->id = reinterpret_cast<uintptr_t>(e);
    e->moverClass = moverClass;
    // By the activation rule -1 means forward. The light, wall light, slope, friction and velocity
    // classes keep it; the cases below replace it for the others.
    e->activation = -1;
    e->pSector = sector;
    e->departTime = 0;
    e->blockedSince = ELEV_NOT_BLOCKED;
    // With the cursor at -1, a first pick of one step forward lands on stop 0.
    e->stopCursor = -1;
    e->pNode = DB_AddLogic(sector, e, LOGIC_TYPE_ELEVATOR, Elevator_HandleMessage);
    if (!e->pNode) {
        // Without its node the record is unusable, so it is marked as freed and taken out of the
        // list again before null is returned.
        e->id = ELEV_FREED_ID;
        List_RemoveItem(elev_list, e);
        return nullptr;
    }
    e->pNode->classMask = 0x10;
    e->pNode->eventMask = 0;
    e->state = ELEV_STATE_MASTER;
    e->flags = TRIGGER_DIFFICULTY_BITS;
    // The default target is the record's own value; the classes that drive a height redirect the
    // pointer into the sector below. Those two cases therefore change the sector directly through
    // pValue.
    e->pValue = &e->value;
    switch (moverClass) {
    case ELEV_MOVE_CEILING:
        e->speed = 8.0f;
        e->pValue = &sector->ceilingHeight;
        e->activation = 1;
        break;
    case ELEV_MOVE_FLOOR:
    case ELEV_MOVE_FC:
        e->speed = 8.0f;
        e->pValue = &sector->floorHeight;
        e->activation = 0;
        break;
    case ELEV_MOVE_OFFSET:
        // Drives its own value from the floor height: it shifts the floor-
        // anchored wall textures and leaves the heights alone.
        e->speed = 8.0f;
        e->value = sector->floorHeight;
        e->activation = 0;
        break;
    case ELEV_MOVE_WALL:
        e->speed = 15.0f;
        e->activation = 0;
        break;
    case ELEV_ROTATE_WALL:
        e->speed = 1024.0f;
        e->activation = 0;
        break;
    case ELEV_SCROLL_WALL:
    case ELEV_SCROLL_FLOOR:
    case ELEV_SCROLL_CEILING:
        e->speed = 4.0f;
        e->activation = 0;
        break;
    case ELEV_CHANGE_LIGHT:
        e->speed = 32.0f;
        e->value = float(sector->light);
        break;
    case ELEV_CHANGE_WALL_LIGHT:
        e->speed = 32.0f;
        break;
    case ELEV_SLOPE_FLOOR:
        e->speed = 1024.0f;
        e->value = float(sector->floorSlope->angle);
        break;
    case ELEV_SLOPE_CEILING:
        e->speed = 1024.0f;
        e->value = float(sector->ceilingSlope->angle);
        break;
    case ELEV_CHANGE_FRICTION:
        e->speed = 0.1f;
        e->value = sector->friction;
        break;
    // The range check above leaves classes 14 to 16 for this case, so the subtraction gives an
    // index of 0 to 2: ELEV_VELOCITY_Y is 15 - 14 = 1.
    default:   // velocity components
        e->speed = 8.0f;
        e->value = sector->velocity[moverClass - ELEV_VELOCITY_X];
        break;
    }
    // Covers classes 0 to 5 and ELEV_MOVE_FC, which is numbered 9 and so needs its own test.
    if (moverClass <= ELEV_SCROLL_WALL || moverClass == ELEV_MOVE_FC)
        elev_MarkWalls(sector, 0, 0x4000000);
    return e;
}

static void elev_SetMasks(Elevator* e, uint32_t classMask, uint32_t eventMask)
{
    e->pNode->classMask = classMask;
    e->pNode->eventMask = eventMask;
}

static WorldSound elev_Register(const char* name)
{
    const WorldHooks* hooks = WorldHooks_Get();
    return hooks->registerDigi ? hooks->registerDigi(name, 0x57415644u /* 'WAVD' */, 12) : nullptr;
}

static void elev_LoadDoorSounds(void)
{
    // One attempt serves all swing doors until shutdown; a name that gave a null handle is not
    // tried again.
    if (elev_doorSoundsLoaded)
        return;
    static const char* const names[6] = {"door1.wav", "door2.wav", "door3.wav",
                                         "door4.wav", "door5.wav", "doorcls.wav"};
    for (int i = 0; i < 6; ++i)
        elev_doorSounds[i] = elev_Register(names[i]);
    elev_doorSoundsLoaded = true;
}

// An index outside 1 to 3 is ignored. The nested conditional selects the field itself, so a single
// assignment serves all three, and clearing stores null.
void Elevator_SetSound(Elevator* e, int which, const char* name)
{
    if (!e || which < 1 || which > 3)
        return;
    WorldSound sound = nullptr;
    if (name && *name && strcmp(name, "0") != 0)
        sound = elev_Register(name);
    (which == 1 ? e->startSound : which == 2 ? e->moveSound : e->stopSound) = sound;
}

// The highest and lowest floors of the sectors behind the walls; the own
// floor when there are none.
static void elev_AdjoiningFloors(Sector* sector, float* highest, float* lowest)
{
    bool any = false;
    for (int32_t w = 0; w < sector->wallCount; ++w) {
        Sector* other = sector->walls[w].pAdjoin;
        if (!other)
            continue;
        float f = other->floorHeight;
        // The first neighbour sets both results, which is why the outputs need no starting value.
        // The comparison is purely numeric.
        if (!any || f > *highest)
            *highest = f;
        if (!any || f < *lowest)
            *lowest = f;
        any = true;
    }
    if (!any)
        *highest = *lowest = sector->floorHeight;
}

// Each case reads the sector's heights into stops before Elevator_SetStartStop moves anything,
// since that call overwrites the height the stops were taken from. Masks and speed are also set
// before it.
Elevator* Elevator_CreatePreset(Sector* sector, int32_t code)
{
    Elevator* e = nullptr;
    switch (code) {
    case ELEV_PRESET_BASIC:
    case ELEV_PRESET_INV:
        e = Elevator_Create(sector, code == ELEV_PRESET_BASIC ? ELEV_MOVE_FLOOR : ELEV_MOVE_CEILING);
        if (!e)
            return nullptr;
        // Needed for the inverted form, where Elevator_Create has set 1 for a ceiling mover.
        e->activation = 0;
        elev_SetMasks(e, 0x210, 0x1C34);
        break;
    case ELEV_PRESET_BASIC_AUTO: {
        e = Elevator_Create(sector, ELEV_MOVE_FLOOR);
        if (!e)
            return nullptr;
        e->activation = 0;
        elev_SetMasks(e, 0x210, 0x1C34);
        float high = 0, low = 0;
        elev_AdjoiningFloors(sector, &high, &low);
        // The stop nearest the present state comes first and waits for an event; the other keeps
        // the default hold of 4000 ms. With neighbouring floors at 0 and 8, a sector at 0 gets the
        // stops 0 and 8. A sector at 3 gets 8 and 0, and is put at 8 by the start stop. The exact
        // comparison works because low is a copy of a floor height.
        if (sector->floorHeight == low) {
            Elevator_SetStopHold(Elevator_AddStop(e, low), ELEV_HOLD_WAIT);
            Elevator_AddStop(e, high);
        } else {
            Elevator_SetStopHold(Elevator_AddStop(e, high), ELEV_HOLD_WAIT);
            Elevator_AddStop(e, low);
        }
        break;
    }
    case ELEV_PRESET_DOOR:
        e = Elevator_Create(sector, ELEV_MOVE_CEILING);
        if (!e)
            return nullptr;
        // Stop 0 lowers the ceiling onto the floor, so the door starts closed, and the height it
        // was built with becomes the open stop.
        Elevator_SetStopHold(Elevator_AddStop(e, sector->floorHeight), ELEV_HOLD_WAIT);
        Elevator_AddStop(e, sector->ceilingHeight);
        e->activation = 1;
        e->speed = 30.0f;
        elev_SetMasks(e, 0x210, 0x1C30);
        break;
    case ELEV_PRESET_SWING: {
        e = Elevator_Create(sector, ELEV_ROTATE_WALL);
        if (!e)
            return nullptr;
        Elevator_SetStopHold(Elevator_AddStop(e, 0.0f), ELEV_HOLD_WAIT);
        // Both stops wait, so the door stays open until something triggers it again. At 3185 units
        // a second the swing of 3868 takes about 1.2 seconds.
        Elevator_SetStopHold(Elevator_AddStop(e, (sector->flags1 & 0x200) ? -3868.0f : 3868.0f), ELEV_HOLD_WAIT);
        e->activation = 2;
        e->speed = 3185.0f;
        elev_SetMasks(e, 0x210, 0x1C30);
        elev_MarkWalls(sector, WALL_F1_MOVES, WALL_F2_FLAGS_CHANGED);
        // The door turns about the first vertex of its first wall, so the order of the walls and
        // vertices in the sector decides where the hinge is.
        if (sector->wallCount > 0 && sector->walls[0].pV1) {
            e->centerX = sector->walls[0].pV1[0];
            e->centerZ = sector->walls[0].pV1[1];
        }
        elev_LoadDoorSounds();
        int pick = int(std::lround(Math_RandomFloat(4.9f)));
        // Index 5 is the closing sound, so a draw that rounds up to 5, such as 4.6, gives a door
        // without a start sound.
        e->startSound = pick < 5 ? elev_doorSounds[pick] : nullptr;
        e->stopSound = elev_doorSounds[5];
        break;
    }
    case ELEV_PRESET_DOOR_INV:
        e = Elevator_Create(sector, ELEV_MOVE_FLOOR);
        if (!e)
            return nullptr;
        Elevator_SetStopHold(Elevator_AddStop(e, sector->ceilingHeight), ELEV_HOLD_WAIT);
        Elevator_AddStop(e, sector->floorHeight);
        e->activation = 1;
        e->speed = 15.0f;
        elev_SetMasks(e, 0x210, 0x1C30);
        break;
    case ELEV_PRESET_DOOR_MID: {
        // Both heights are copied first because starting the ceiling half already moves the
        // sector's ceiling to the middle. With the floor at 0 and the ceiling at -10, m is 0 - 5 =
        // -5.
        const float floor = sector->floorHeight, ceiling = sector->ceilingHeight;
        const float m = floor - std::fabs((ceiling - floor) * 0.5f);
        Elevator* c = Elevator_Create(sector, ELEV_MOVE_CEILING);
        if (c) {
            Elevator_SetStopHold(Elevator_AddStop(c, m), ELEV_HOLD_WAIT);
            Elevator_AddStop(c, ceiling);
            c->activation = 1;
            c->speed = 15.0f;
            elev_SetMasks(c, 0x210, 0x1C30);
            // The ceiling half gets its start stop here, as the shared call at the end handles
            // only the floor half, which is also the one returned.
            Elevator_SetStartStop(c, 0);
        }
        e = Elevator_Create(sector, ELEV_MOVE_FLOOR);
        if (!e)
            return nullptr;
        Elevator_SetStopHold(Elevator_AddStop(e, m), ELEV_HOLD_WAIT);
        Elevator_AddStop(e, floor);
        e->activation = 1;
        e->speed = 15.0f;
        elev_SetMasks(e, 0x210, 0x1C30);
        break;
    }
    case ELEV_PRESET_MORPH_SPIN1:
    case ELEV_PRESET_MORPH_SPIN2:
    case ELEV_PRESET_MORPH_MOVE1:
    case ELEV_PRESET_MORPH_MOVE2: {
        const bool spin = code <= ELEV_PRESET_MORPH_SPIN2;
        e = Elevator_Create(sector, spin ? ELEV_ROTATE_WALL : ELEV_MOVE_WALL);
        if (!e)
            return nullptr;
        // No stops are added here: the caller has to supply them, and then set a start stop
        // itself.
        e->activation = 0;
        e->speed = spin ? 1024.0f : 15.0f;
        elev_SetMasks(e, 0x210, 0xFFFFFFFFu);
        break;
    }
    case ELEV_PRESET_EXPLODE:
        e = Elevator_Create(sector, ELEV_MOVE_CEILING);
        if (!e)
            return nullptr;
        Elevator_SetStopHold(Elevator_AddStop(e, sector->floorHeight), ELEV_HOLD_WAIT);
        // The open stop carries the terminate hold and the speed is 0, so this mover jumps rather
        // than slides. Starting at stop 0, which waits, keeps the shared call below from freeing
        // it.
        Elevator_SetStopHold(Elevator_AddStop(e, sector->ceilingHeight), ELEV_HOLD_TERMINATE);
        e->activation = 1;
        e->speed = 0.0f;
        elev_SetMasks(e, 0xFFFFFFFFu, 0x40);
        break;
    default:
        return nullptr;
    }
    // Presets that have no stops yet pass through unchanged, because index 0 is then out of range.
    Elevator_SetStartStop(e, 0);
    return Elevator_IsLive(e) ? e : nullptr;
}

// Works from the inside out: the message lists hang on the stops and the stops on the record, so
// each has to go before its holder does. The pointer must not be used afterwards. Slave sectors
// are only referred to, so destroying that list leaves them alone.
void Elevator_Free(Elevator* e)
{
    elev_Check(e, __LINE__);
    if (e->pSlaves)
        List_Destroy(e->pSlaves);
    if (e->pStops) {
        // List_GetNext takes no position, so the list itself keeps the place of the walk; another
        // walk of the same list must not start inside this one.
        for (auto* s = static_cast<ElevatorStop*>(List_GetFirst(e->pStops)); s;
             s = static_cast<ElevatorStop*>(List_GetNext(e->pStops)))
            if (s->pMessages)
                List_Destroy(s->pMessages);
        List_Destroy(e->pStops);
    }
    // A looped move sound would otherwise play on after the record that holds its handle is gone.
    if (e->hMoveSound && Mech_hooks.stopSound)
        Mech_hooks.stopSound(e->hMoveSound);
    if (e->pNode)
        DB_RemoveLogic(e->pSector, e->pNode);
    // Marked before the item is released, so that the id no longer matches the address.
    e->id = ELEV_FREED_ID;
    List_RemoveItem(elev_list, e);
}

// Takes the address of the head pointer and starts again from it after each removal, because
// removing a node changes the chain and the old next pointer can't be relied on. Each pass removes
// one elevator node, so the loop ends when none is left.
static void elev_FreeOn(LogicNode* const* head, void* object)
{
    for (;;) {
        LogicNode* node = *head;
        while (node && node->logicType != LOGIC_TYPE_ELEVATOR)
            node = node->next;
        if (!node)
            return;
        auto* e = static_cast<Elevator*>(node->data);
        // A node is freed through its elevator only if the two point at each other; otherwise just
        // the node is unlinked, so an elevator is not freed through a node that is not its own.
        if (Elevator_IsLive(e) && e->pNode == node)
            Elevator_Free(e);
        else
            DB_RemoveLogic(object, node);
    }
}

void Elevator_OnSectorFree(Sector* sector)
{
    if (sector)
        elev_FreeOn(&sector->logics, sector);
}

void Elevator_OnWallFree(Wall* wall)
{
    if (wall)
        elev_FreeOn(&wall->logics, wall);
}

// ---- Stops -----------------------------------------------------------------------------------

ElevatorStop* Elevator_AddStop(Elevator* e, float value)
{
    elev_Check(e, __LINE__);
    if (!e->pStops && !(e->pStops = List_Create(sizeof(ElevatorStop), 2)))
        return nullptr;
    auto* s = static_cast<ElevatorStop*>(List_AddItem(e->pStops));
    if (!s)
        return nullptr;
    *s = ElevatorStop{value, ELEV_HOLD_DEFAULT, nullptr, nullptr};
    // Light elevators reuse the centre fields as a range: the first stop goes to centerX, and each
    // later one overwrites centerZ. Stops 0, 20 and 31 leave 0 and 31. The count must still be the
    // old one here for the first stop to be recognised.
    if (e->moverClass == ELEV_CHANGE_LIGHT) {
        if (e->stopCount == 0)
            e->centerX = value;
        else
            e->centerZ = value;
    }
    // Has to match the length of the list, since the range checks and the wrapping in
    // elevator_PickStop rely on it.
    ++e->stopCount;
    return s;
}

void Elevator_SetStopHold(ElevatorStop* stop, int32_t hold)
{
    if (stop)
        stop->hold = hold;
}

static ElevatorStop* elev_StopAt(Elevator* e, int32_t index)
{
    return static_cast<ElevatorStop*>(List_GetNth(e->pStops, uint32_t(index)));
}

ElevatorStop* Elevator_GetStop(Elevator* e, int32_t n)
{
    elev_Check(e, __LINE__);
    if (n < 0 || n >= e->stopCount)
        return nullptr;
    e->stopCursor = n;
    return elev_StopAt(e, n);
}

ElevatorStop* elevator_PickStop(Elevator* e, int32_t steps, int32_t n)
{
    const int32_t count = e->stopCount;
    if (count <= 0 || !e->pStops)
        return nullptr;
    // This lookup leaves the cursor alone, unlike the two below.
    if (steps == 0 && n < 0)
        return elev_StopAt(e, count - 1);
    int64_t index;
    // An index past the end wraps: 5 with three stops gives stop 2.
    if (steps == 0)
        index = n % count;
    else
        index = ((int64_t(e->stopCursor) + steps) % count + count) % count;
    e->stopCursor = int32_t(index);
    return elev_StopAt(e, e->stopCursor);
}

int32_t Elevator_StopIndex(Elevator* e, const ElevatorStop* stop)
{
    int32_t i = 0;
    // Stops are matched by address, not by value, so two stops at the same height stay distinct.
    for (auto* s = static_cast<ElevatorStop*>(List_GetFirst(e->pStops)); s;
         s = static_cast<ElevatorStop*>(List_GetNext(e->pStops)), ++i)
        if (s == stop)
            return i;
    return -1;
}

TargetMessage* Elevator_AddStopMessage(ElevatorStop* stop)
{
    if (!stop)
        return nullptr;
    if (!stop->pMessages && !(stop->pMessages = List_Create(sizeof(TargetMessage), 5)))
        return nullptr;
    auto* m = static_cast<TargetMessage*>(List_AddItem(stop->pMessages));
    // New messages start zeroed, so the caller needs to fill in only the fields it uses.
    if (m)
        std::memset(m, 0, sizeof *m);
    return m;
}

void Elevator_AddSlave(Elevator* e, Sector* sector, int32_t angle)
{
    elev_Check(e, __LINE__);
    if (!sector)
        return;
    if (!e->pSlaves && !(e->pSlaves = List_Create(sizeof(ElevatorSlave), 1)))
        return;
    auto* s = static_cast<ElevatorSlave*>(List_AddItem(e->pSlaves));
    if (!s)
        return;
    *s = ElevatorSlave{sector, int16_t(uint16_t(uint32_t(angle) & 0xFFFF))};
    sector->flags2 |= SECTOR_F2_CHANGED;
}

void Elevator_SetDirection(Elevator* e, int32_t angle)
{
    elev_Check(e, __LINE__);
    // Stores the sine in centerX and the cosine in centerZ. These are the same fields that hold a
    // rotation centre, so calling this on a rotating elevator would replace its pivot.
    Math_SinCos(angle, &e->centerX, &e->centerZ);
}

void Elevator_SetStartStop(Elevator* e, int32_t n)
{
    elev_Check(e, __LINE__);
    if (n < 0 || n >= e->stopCount)
        return;
    ElevatorStop* stop = elevator_PickStop(e, 0, n);
    if (!stop)
        return;
    e->pTargetStop = stop;
    const float speed = e->speed;
    // Speed 0 makes elevator_Move jump to the target at once; the real speed is put back for the
    // later motion.
    e->speed = 0.0f;
    elevator_Move(e);
    e->speed = speed;
    // The record is gone after this, so the method returns at once and callers must not go on
    // using the pointer.
    if (stop->hold == ELEV_HOLD_TERMINATE) {
        Elevator_Free(e);
        return;
    }
    // A waiting stop has no departure time; otherwise the hold is counted from now, so 4000 ms set
    // at time 10000 departs at 14000.
    e->departTime = stop->hold == ELEV_HOLD_WAIT ? ELEV_WAITING : elev_Now() + uint32_t(stop->hold);
    // Aims at the following stop and moves the cursor there. With a single stop the step wraps
    // back to that same stop.
    e->pTargetStop = elevator_PickStop(e, 1, 0);
}
