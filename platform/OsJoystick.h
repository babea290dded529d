// Joysticks and game pads: the device's capabilities and a reading of its
// axes, buttons and hat in the terms of the classic multimedia joystick
// interface, so that drivers reason about positions 0..65535.
//
// The sdl back end reads SDL's game controller (a pad with a known mapping)
// or plain joystick API; headless, and in tests, devices are injected.
// An injected device replaces the real one at its index until it is removed.
#pragma once

#include <cstdint>

enum : int32_t {
    OS_JOY_AXIS_X = 0, OS_JOY_AXIS_Y = 1, OS_JOY_AXIS_Z = 2, OS_JOY_AXIS_R = 3, OS_JOY_AXIS_U = 4, OS_JOY_AXIS_V = 5,
    OS_JOY_AXES = 6,
    OS_JOY_MAX_BUTTONS = 32,
};
constexpr uint32_t OS_JOY_HAT_CENTRED = 0xFFFF;
constexpr int32_t OS_JOY_CENTRE = 32768;

struct OsJoystickCaps {
    int32_t buttons;        // 0..32
    uint32_t axes;          // bit k: axis k exists (X and Y always do)
    int32_t hasHat;         // 1 when the device has a point-of-view hat
};

struct OsJoystickState {
    int32_t axis[OS_JOY_AXES];  // 0 (left, forward, low) .. 65535 (right, back, high); 32768 at rest
    uint32_t buttons;           // bit k: button k + 1 is down
    uint32_t hat;               // hundredths of a degree clockwise from forward, OS_JOY_HAT_CENTRED at rest
};

// 0 and *caps filled when joystick index exists; 1 otherwise.
int OsJoystick_GetCaps(int32_t index, OsJoystickCaps* caps);
// 0 and *state filled with a fresh reading; 1 when the device is absent or cannot be read.
int OsJoystick_Read(int32_t index, OsJoystickState* state);

// ---- Injection (headless runs and tests) ----
// Plugs in a device at index with these capabilities, all at rest; a null caps unplugs it.
void OsJoystick_InjectDevice(int32_t index, const OsJoystickCaps* caps);
void OsJoystick_InjectAxis(int32_t index, int32_t axis, int32_t position);   // clamped to 0..65535
void OsJoystick_InjectButton(int32_t index, int32_t button, int down);      // button 1..32
void OsJoystick_InjectHat(int32_t index, uint32_t hundredths);              // OS_JOY_HAT_CENTRED for rest
void OsJoystick_InjectFailure(int32_t index, int failing);                  // readings fail while set
