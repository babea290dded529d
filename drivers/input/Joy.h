// MRJSTICK's joystick: the first device's capabilities and readings in the
// terms of the multimedia joystick interface, the 48 named sources a player
// can bind, the 38 bindable actions with their defaults, the settings under
// the "JOYSTICK" key, and the per-tick controller state.
#pragma once

#include <cstdint>

#include "drivers/common/DriverContract.h"

enum : int32_t {
    JOY_SOURCE_COUNT = 48,
    JOY_SOURCE_FIRST_AXIS = 36,     // 36..47: the two ends of the six axes
    JOY_BINDING_COUNT = 38,
    JOY_NAME_SIZE = 60,             // characters read of a stored source name
    JOY_FIELD_SIZE = 50,            // characters the dialog stores of a field
};

// Read flags and capability bits, as the multimedia interface numbers them.
enum : uint32_t {
    JOY_RETURNX = 0x1, JOY_RETURNY = 0x2, JOY_RETURNZ = 0x4, JOY_RETURNR = 0x8, JOY_RETURNU = 0x10,
    JOY_RETURNV = 0x20, JOY_RETURNPOV = 0x40, JOY_RETURNBUTTONS = 0x80, JOY_RETURNPOVCTS = 0x200,
    JOY_USEDEADZONE = 0x800,
    JOYCAPS_HASZ = 0x1, JOYCAPS_HASR = 0x2, JOYCAPS_HASU = 0x4, JOYCAPS_HASV = 0x8, JOYCAPS_HASPOV = 0x10,
};

inline constexpr char JOY_SECTION[] = "JOYSTICK";

struct JoyReading {
    uint32_t flags;         // the read flags the reading answers
    uint32_t pos[6];        // X, Y, Z, R, U, V: 0..65535
    uint32_t buttons;       // bit k: button k + 1
    uint32_t pov;           // hundredths of a degree, 0xFFFF centred
};

struct JoyBinding {
    int32_t field;          // the dialog field showing it
    const char* action;     // also the setting's value name
    const char* defaultSource;  // "" for none
    int32_t page;           // dialog page 1..3
    int32_t source;         // resolved source index, -1 none
};
extern JoyBinding Joy_bindings[JOY_BINDING_COUNT];
extern const char* const Joy_sourceNames[JOY_SOURCE_COUNT];

// The device (first joystick) and the settings.
struct JoyDevice {
    bool present;
    int32_t buttons;
    uint32_t caps;          // JOYCAPS_*
    uint32_t readFlags;     // JOY_RETURN* | JOY_USEDEADZONE
};
extern JoyDevice Joy_device;
struct JoySettings {
    bool active;
    bool digital;
    uint32_t yawRampMs;
    uint32_t pitchRampMs;
};
extern JoySettings Joy_settings;

void Joy_QueryDevice(void);                          // capabilities, present flag and read flags
int Joy_ReadPosition(JoyReading* reading);           // 0 with a reading, 1 without
bool Joy_SourceActive(int32_t source, const JoyReading& reading);
int32_t Joy_FindSource(const char* name);            // exact, case-sensitive; -1 none
// The axis value of an axis source's axis (-4915..4915) and whether it lies
// outside the dead zone; changes the reading's position, so once per reading.
bool Joy_ReadAxis(int32_t source, JoyReading& reading, int32_t* value);

void Joy_ReadSettings(void);                         // reads (and writes back) the settings, then the bindings
void Joy_LoadBindings(void);                         // resolves every stored source name
// The per-tick contribution; 0 contributed, 1 not (device absent, inactive, no reading).
int Joy_GetControllerState(CONTROLLER_STATE* state);
void Joy_ResetState(void);                           // forgets held bindings, ramps and the last call's time

// The newest source that became active since the last call, or 0 (the dialog's capture).
const char* Joy_GetNewSource(void);
void Joy_ResetSeen(void);

// The configuration dialog: runs to its end between pauseSystem and resumeSystem.
void Joy_Configure(OsWindow parent);
enum : int32_t {
    JOY_ID_ACTIVE = 1000, JOY_ID_GAMEPAD = 2010, JOY_ID_CALIBRATE = 10100, JOY_ID_DEFAULTS = 1004,
    JOY_ID_ACCEPT = 1, JOY_ID_CANCEL = 2,
};
