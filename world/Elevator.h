// Elevators: movers attached to one sector as logic nodes (type 2). Each
// drives one value of its sector (a height, the light, a slope angle, the
// friction, a velocity component, the position or angle of its walls, a
// texture offset) from stop to stop. One timed task walks the elevators of
// the level every frame while any moves (at most every 2 s otherwise),
// starts those whose hold has run out, steps the moving ones toward their
// target stop and, on arrival, plays the stop sound, waits the stop's hold
// and sends the stop's messages. Messages and events addressed to the sector
// enable, start and steer the elevator (Elevator_HandleMessage).
//
// Per level: Elevator_SysOpen creates the list and the task, Elevator_SysClose
// frees every elevator and removes the task. The object database saves,
// restores and frees elevators per logic node (WorldHooks' elevator entries).
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Services.h"
#include "world/Trigger.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct TaskRecord;

// Mover classes.
enum : int32_t {
    ELEV_MOVE_CEILING = 0,
    ELEV_MOVE_FLOOR = 1,
    ELEV_MOVE_OFFSET = 2,
    ELEV_MOVE_WALL = 3,
    ELEV_ROTATE_WALL = 4,
    ELEV_SCROLL_WALL = 5,
    ELEV_SCROLL_FLOOR = 6,
    ELEV_SCROLL_CEILING = 7,
    ELEV_CHANGE_LIGHT = 8,
    ELEV_MOVE_FC = 9,
    ELEV_CHANGE_WALL_LIGHT = 10,
    ELEV_SLOPE_FLOOR = 11,
    ELEV_SLOPE_CEILING = 12,
    ELEV_CHANGE_FRICTION = 13,
    ELEV_VELOCITY_X = 14,
    ELEV_VELOCITY_Y = 15,
    ELEV_VELOCITY_Z = 16,
    ELEV_CLASS_COUNT = 17,
};

// Presets (Elevator_CreatePreset).
enum : int32_t {
    ELEV_PRESET_BASIC = 0,
    ELEV_PRESET_BASIC_AUTO = 1,
    ELEV_PRESET_ENCLOSED = 2,
    ELEV_PRESET_MID = 3,
    ELEV_PRESET_INV = 4,
    ELEV_PRESET_DOOR = 5,
    ELEV_PRESET_SWING = 6,
    ELEV_PRESET_DOOR_INV = 7,
    ELEV_PRESET_DOOR_MID = 8,
    ELEV_PRESET_MORPH_SPIN1 = 9,
    ELEV_PRESET_MORPH_SPIN2 = 10,
    ELEV_PRESET_MORPH_MOVE1 = 11,
    ELEV_PRESET_MORPH_MOVE2 = 12,
    ELEV_PRESET_EXPLODE = 13,
};

// Stop holds (ms), with the special values.
enum : int32_t {
    ELEV_HOLD_DEFAULT = 4000,
    ELEV_HOLD_WAIT = -1,
    ELEV_HOLD_TERMINATE = -2,
    ELEV_HOLD_COMPLETE = -3,
};

enum : uint32_t {
    ELEV_STATE_MOVING = 0x1,
    ELEV_STATE_MASTER = 0x2,
    ELEV_AUTO_KEY = 0x1000000,         // flags: a carried key counts
    ELEV_AUTO_EXCLUDE = 0x2000000,
    ELEV_WAITING = 0xFFFFFFFFu,        // departTime of an elevator that waits for an event
    ELEV_NOT_BLOCKED = 0xFFFFFFFFu,
    ELEV_TASK_MAX_MS = 2000,
};

// The handle value of a freed elevator (no record ever lies at this address).
constexpr uintptr_t ELEV_FREED_ID = ~uintptr_t(0);

struct ElevatorStop {
    float value;               // the driven value at the stop
    int32_t hold;              // ms; ELEV_HOLD_* or 0 to pass through
    LIST pMessages;            // TargetMessage items, 0 until the first
    WorldSound sound;          // PAGE: sound; kept and saved only
};

struct ElevatorSlave {
    Sector* sector;
    int16_t angle;             // added by ROTATE_WALL for this slave
};

struct Elevator {
    uintptr_t id;              // own address; ELEV_FREED_ID once freed
    int32_t moverClass;
    int32_t activation;        // 0 start, 1 last stop, 3 back, else forward
    Sector* pSector;
    int32_t keyId;
    int32_t excludeId;
    int32_t reserved;
    uint32_t departTime;       // ms; ELEV_WAITING; start time while moving, 0 after the first step
    uint32_t blockedSince;     // wall movers: reverse time; ELEV_NOT_BLOCKED
    LIST pStops;               // ElevatorStop items in file order
    int32_t stopCount;
    int32_t stopCursor;        // index of the cursor stop, -1 before the first pick
    LIST pSlaves;              // ElevatorSlave items
    ElevatorStop* pTargetStop; // 0 none
    float speed;               // units (angle units) per second; 0 jumps; < 0 random
    float* pValue;             // the driven value
    float value;               // own driven value of the classes that drive no height
    float centerX, centerZ;    // rotation centre / scroll direction / light range
    uint32_t flags;            // key and difficulty bits (TRIGGER_* values) and FLAGS: bits
    WorldSound startSound, moveSound, stopSound;
    intptr_t hMoveSound;       // the playing looped move sound, 0 none
    LogicNode* pNode;
    uint32_t state;            // ELEV_STATE_*
};

// ---- Life cycle ("Elevator"; save tag "ElvB" and one word 0) -------------------------------
int Elevator_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Elevator_SysTerminate(void);
int Elevator_SysStartup(void);
void Elevator_SysShutdown(void);       // closes when still open
int Elevator_SysOpen(void);            // per level: list and task; 1 when already open
int Elevator_SysClose(void);           // frees every elevator, removes the task
int Elevator_SysSave(SaveTransferFunc transfer);
int Elevator_SysRestore(SaveTransferFunc transfer);

// ---- Records -----------------------------------------------------------------------------
// 0 when the module is not open, memory is short, the class is outside 0..16,
// a slope class has no slope to turn, or a velocity class gets no vector.
Elevator* Elevator_Create(Sector* sector, int32_t moverClass);
Elevator* Elevator_CreatePreset(Sector* sector, int32_t code);   // 0 for 2, 3 and codes above 13
void Elevator_Free(Elevator* elevator);
ElevatorStop* Elevator_AddStop(Elevator* elevator, float value);
void Elevator_SetStopHold(ElevatorStop* stop, int32_t hold);
ElevatorStop* Elevator_GetStop(Elevator* elevator, int32_t n);   // no wrap; moves the cursor there
TargetMessage* Elevator_AddStopMessage(ElevatorStop* stop);
void Elevator_AddSlave(Elevator* elevator, Sector* sector, int32_t angle);
void Elevator_SetDirection(Elevator* elevator, int32_t angle);
void Elevator_SetStartStop(Elevator* elevator, int32_t n);     // may free the elevator (hold -2)
// steps 0: n < 0 the last stop (cursor kept), else stop n wrapping; steps
// != 0: that many steps from the cursor, wrapping. 0 for an empty list.
ElevatorStop* elevator_PickStop(Elevator* elevator, int32_t steps, int32_t n);
int32_t Elevator_StopIndex(Elevator* elevator, const ElevatorStop* stop);   // -1 when not a stop
// 1 while the record is a live elevator of the open level.
int Elevator_IsLive(const Elevator* elevator);

void Elevator_OnSectorFree(Sector* sector);
void Elevator_OnWallFree(Wall* wall);

// ---- Motion --------------------------------------------------------------------------------
int32_t Elevator_Task(intptr_t arg);   // the timed task; next delay in ms (at most 2000)
void elevator_StartMoving(Elevator* elevator);
int elevator_Move(Elevator* elevator); // 1 when the target stop is reached
float Elevator_GetFloorSpeed(Sector* sector);
float Elevator_GetCeilingSpeed(Sector* sector);
TaskRecord* Elevator_GetTask(void);
int Elevator_IsOpen(void);

// ---- Messages and saved games ------------------------------------------------------------------
void Elevator_HandleMessage(void* elevator, uint32_t code, const uint32_t* words);
int Elevator_SaveElevator(SaveTransferFunc transfer, void* elevator);                  // 0 success
int Elevator_RestoreElevator(SaveTransferFunc transfer, Level* level, void* object);   // 0, 1 error
int Elevator_TransferDword(SaveTransferFunc transfer, uint32_t* value);

// The module's services (the shared defaults before initialisation).
ModuleServices* elevator_Services(void);
// Sets the record's start, move or stop sound by name ('WAVD'); "0" or an
// empty name clears it.
void Elevator_SetSound(Elevator* elevator, int which, const char* name);
