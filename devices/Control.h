// The Control module: turns the keyboard and the input driver libraries into
// one CONTROLLER_STATE per game tick.
//
// It reads the key table "keytable.lst" (key names and their scan codes,
// beside the program) and the key bindings of the current user's "Keys"
// preferences (one value per action), evaluates the bindings every tick
// against the key states of the keyboard's default context with their press
// and release times, writes the bound channels, and then lets every loaded
// input driver add to the same record. It also loads and unloads the input
// drivers and pauses and resumes them as one nestable group.
//
// Binding values: alternatives separated by ';', each a chord of key names
// joined by '-' (all its keys held). Names are looked up in the key table
// without regard to case; an empty value binds nothing. A chord with a name
// missing from the key table never fires.
//
// Everything runs on the game's window thread.
#pragma once

#include <cstdint>

#include "core/Services.h"
#include "drivers/common/DriverContract.h"

struct ModuleDesc;

// The channels of CONTROLLER_STATE and what the bindings write into them.
enum : int32_t {
    CTL_MOVE = 0,         // Move Forward / Backward: +/-5120 x held fraction; absolute
    CTL_STRAFE = 1,       // Strafe Left / Right: -/+5120 x held fraction; absolute
    CTL_TURN = 2,         // Left / Right: -/+5120 x held fraction x yaw ramp; relative
    CTL_PITCH = 3,        // Look Up / Down: +/-8192 x held fraction x pitch ramp; relative
    CTL_TURN_ALT = 5,     // the value of CTL_TURN again
    CTL_PITCH_ALT = 6,    // the value of CTL_PITCH again
    CTL_LOOK_YAW = 7,     // Look Left -16384, Right +16384, Back -32768, Forward 0
    CTL_LOOK_PITCH = 8,   // Look Forward 0
    CTL_JUMP = 10,
    CTL_CROUCH = 11,
    CTL_WEAPON = 12,      // Disarm 0, Weapon N = N; next smaller -1, bigger +1 (relative)
    CTL_FIRE_SMALL = 13,
    CTL_MAP = 14,         // Map 1, Super Map 2 (relative)
    CTL_MODES = 15,       // bit 0 Strafe On, bit 1 Free Look; flags untouched
    CTL_FIRE_BIG = 16,
    CTL_FIRE_OTHER = 17,
    CTL_RELOAD = 18,
    CTL_NUDGE = 19,
    CTL_LAMP = 20,
    CTL_HUD = 21,
    CTL_FRAGS = 22,
    CTL_SPEED = 23,       // speed percentage: 100 each tick, Slow x66/100, Fast x150/100, Very Fast x300/100
    CTL_EXIT = 24,
    CTL_DROP = 25,
    CTL_KICK = 26,
    CTL_USE = 27,
    CTL_TALK = 28,        // Chat 0, Taunt N = N, Quick Taunt N = -N
    CTL_LOBBY = 29,
};

// Channel flag beside the contract's: the reader takes the value unscaled by
// the speed percentage; on CTL_SPEED it marks the percentage as set.
enum : uint16_t { CONTROLLER_FLAG_UNSCALED = 0x20 };

// Full scale of one unit of movement (a key held through the whole tick) and of pitching.
constexpr int32_t CONTROL_FULL_MOVE = 5120;
constexpr int32_t CONTROL_FULL_PITCH = 8192;

// The actions, in their fixed order; the preference names are Control_actionNames.
enum : int32_t {
    ACTION_MOVE_FORWARD = 0, ACTION_MOVE_BACKWARD, ACTION_LEFT, ACTION_RIGHT, ACTION_STRAFE_LEFT,
    ACTION_STRAFE_RIGHT, ACTION_JUMP, ACTION_SLOW, ACTION_FAST, ACTION_VERY_FAST, ACTION_CROUCH,
    ACTION_LOOK_LEFT, ACTION_LOOK_RIGHT, ACTION_LOOK_UP, ACTION_LOOK_DOWN, ACTION_LOOK_FORWARD,
    ACTION_LOOK_BACK, ACTION_MAP, ACTION_SUPER_MAP, ACTION_NEXT_SMALLER_WEAPON,
    ACTION_NEXT_BIGGER_WEAPON, ACTION_FIRE_SMALL, ACTION_FIRE_BIG, ACTION_FIRE_OTHER, ACTION_RELOAD,
    ACTION_DISARM, ACTION_WEAPON_1,                           // .. ACTION_WEAPON_1 + 8
    ACTION_STRAFE_ON = ACTION_WEAPON_1 + 9, ACTION_FREE_LOOK, ACTION_NUDGE, ACTION_LAMP_TOGGLE,
    ACTION_HUD_TOGGLE, ACTION_FRAG_TABLE_TOGGLE, ACTION_EXIT_GAME, ACTION_DROP_ITEM, ACTION_KICK,
    ACTION_USE, ACTION_CHAT, ACTION_LOBBY, ACTION_TAUNT_1,    // .. ACTION_TAUNT_1 + 9
    ACTION_QUICK_TAUNT_1 = ACTION_TAUNT_1 + 10,               // .. ACTION_QUICK_TAUNT_1 + 9
    CONTROL_ACTION_COUNT = ACTION_QUICK_TAUNT_1 + 10,
};
static_assert(CONTROL_ACTION_COUNT == 67);

extern const char* const Control_actionNames[CONTROL_ACTION_COUNT];      // "Move Forward", ...
extern const char* const Control_defaultBindings[CONTROL_ACTION_COUNT];  // "Up;W", ...

// The section of the bindings in the current user's preferences, and the ramp values.
inline constexpr char CONTROL_KEYS_SECTION[] = "Keys";
inline constexpr char CONTROL_YAW_ACCEL[] = "Yaw Accel MSecs";
inline constexpr char CONTROL_PITCH_ACCEL[] = "Pitch Accel MSecs";
constexpr uint32_t CONTROL_DEFAULT_ACCEL_MS = 200;

enum : int32_t {
    CONTROL_KEYTABLE_SIZE = 200,   // entries; later lines of the file are ignored
    CONTROL_KEYNAME_SIZE = 28,     // a name filling it is not terminated
    CONTROL_CHORD_KEYS = 10,       // keys per chord; a longer chord is dropped
    CONTROL_VALUE_SIZE = 200,      // bytes read of one binding value
};
inline constexpr char CONTROL_KEYTABLE_FILE[] = "keytable.lst";

// One key of the key table: name and the keyboard module's key number.
struct KeyTableEntry {
    char name[CONTROL_KEYNAME_SIZE];
    uint32_t scanCode;             // 0..127
};
static_assert(sizeof(KeyTableEntry) == 32);

// One alternative of one action's value.
struct KeyBinding {
    int32_t action;                           // 0..66
    int32_t scanCodes[CONTROL_CHORD_KEYS];    // in written order; -1 for a name not in the key table
    int32_t keyCount;                         // 1..10
};
static_assert(sizeof(KeyBinding) == 48);

// A watch on a few keys, owned by its caller: every tick the result word gets
// bit 0 when any of its keys was down during the tick, and those keys are
// consumed (no binding sees them in that tick).
enum : int32_t { CONTROL_WATCH_KEYS = 16 };
struct ControlWatch {
    ControlWatch* next;                       // the module's link
    uint32_t* result;
    int8_t scanCodes[CONTROL_WATCH_KEYS];     // ends at the first 0 (or after 16)
};

// What the module needs of the shell. Every slot may be 0.
struct ControlHost {
    void (*debugText)(const char* format, ...);   // the platform's debug-text hook
    const char* (*getProgramPath)(void);          // the key table lies beside the program
    int (*inputDriversDisabled)(void);            // non-zero: the "disext" option was given
};
// The slots by name, for the wiring check (core/HookTable.h).
#define CONTROL_HOST_SLOTS(X) \
    X(debugText) X(getProgramPath) X(inputDriversDisabled)
// Installs the host links (copied; 0 removes them).
void Control_SetHost(const ControlHost* host);
const ControlHost* Control_GetHost(void);   // never 0

// Life cycle ("Control", save tag "CtrB"); pause and resume are
// Control_PauseDrivers and Control_ResumeDrivers.
int Control_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Control_SysTerminate(void);
// Loads the key table, the bindings and, unless disabled, every input driver
// of the drivers directory (Startup(0) for each that binds).
int Control_SysStartup(void);
// Frees the bindings, shuts down and unloads the input drivers, frees the key table.
void Control_SysShutdown(void);
int Control_SysSave(SaveTransferFunc transfer);
int Control_SysRestore(SaveTransferFunc transfer);   // 0 when the section header matched

// Zeroes the record, sets 30 channels of 4 bytes; returns 0. Done before every Control_GetState.
int Control_InitState(CONTROLLER_STATE* state);
// Fills the record for this tick: bindings against the key states, edge
// flags, then every bound input driver's GetControllerState.
void Control_GetState(CONTROLLER_STATE* state);
// The module's own record, cleared as by Control_InitState.
CONTROLLER_STATE* Control_GetDefaultState(void);

// Nestable pause and resume of every input driver (the first pause and the
// last resume reach the drivers); both return 0.
int Control_PauseDrivers(void);
int Control_ResumeDrivers(void);

// Reloads the key table and the bindings (after a driver's configuration
// dialog changed them) and forgets the channels written in the last tick.
void Control_ReloadBindings(void);

// Appends the watch unless it is listed already; returns it.
ControlWatch* Control_AddWatch(ControlWatch* watch);
void Control_RemoveWatch(ControlWatch* watch);   // unlinks it; next becomes 0

// The parser of one value: appends one KeyBinding per non-empty alternative
// of text for action to list (items of sizeof(KeyBinding)), looking names up
// in the loaded key table. Returns the last record appended, 0 when none.
KeyBinding* control_ParseBinding(struct ListHeader* list, int32_t action, const char* text);

// The loaded key table (owned by the module) and its entry count; 0 entries before startup.
const KeyTableEntry* Control_GetKeyTable(int32_t* count);
// The scan code of a key name (case ignored), -1 when the key table lacks it.
int32_t Control_FindScanCode(const char* name);
// The bindings list in evaluation order (most keys first), 0 before startup.
struct ListHeader* Control_GetBindings(void);
// The input drivers' records (InputDriverRecord items), 0 when none were listed.
struct ListHeader* Control_GetDriverList(void);
