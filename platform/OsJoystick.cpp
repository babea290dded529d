/*
 * Answers capability and state queries for joysticks from a table of injected devices first, and
 * from the SDL input code when the index has no entry there. The inject functions edit the table's
 * entries, which later reads copy out whole. A device has to be injected before its axes, buttons,
 * hat or failure flag can be set; for an unknown index those calls do nothing.
 */
#include "platform/OsJoystick.h"

#include "platform/OsBackend.h"
#include "platform/OsSdlInput.h"

#include <algorithm>
#include <map>

namespace {

struct Injected {
    OsJoystickCaps caps{};
    OsJoystickState state{};
    bool failing = false;
};
std::map<int32_t, Injected> joyInjected;

Injected* joy_Injected(int32_t index)
{
    auto it = joyInjected.find(index);
    return it == joyInjected.end() ? nullptr : &it->second;
}

}  // namespace

int OsJoystick_GetCaps(int32_t index, OsJoystickCaps* caps)
{
    if (!caps)
        return 1;
    if (Injected* j = joy_Injected(index)) {
        *caps = j->caps;
        return 0;
    }
    if (OsBackend_Start() != OS_BACKEND_SDL)
        return 1;
    return OsSdlInput_JoystickCaps(index, caps);
}

int OsJoystick_Read(int32_t index, OsJoystickState* state)
{
    if (!state)
        return 1;
    if (Injected* j = joy_Injected(index)) {
        // Only the reading fails: the capabilities can still be queried, and *state is left
        // untouched.
        if (j->failing)
            return 1;
        *state = j->state;
        return 0;
    }
    if (OsBackend_Start() != OS_BACKEND_SDL)
        return 1;
    return OsSdlInput_JoystickRead(index, state);
}

void OsJoystick_InjectDevice(int32_t index, const OsJoystickCaps* caps)
{
    if (!caps) {
        joyInjected.erase(index);
        return;
    }
    Injected j;
    j.caps = *caps;
    j.caps.buttons = std::clamp(j.caps.buttons, 0, int32_t{OS_JOY_MAX_BUTTONS});
    // X and Y are added whatever the caller passed, so caps with axes 0 are stored as 3.
    j.caps.axes |= (1u << OS_JOY_AXIS_X) | (1u << OS_JOY_AXIS_Y);
    std::fill_n(j.state.axis, OS_JOY_AXES, OS_JOY_CENTRE);
    j.state.hat = OS_JOY_HAT_CENTRED;
    // Injecting again at a used index replaces the whole entry, so earlier positions and a set
    // failure flag are gone.
    joyInjected[index] = j;
}

void OsJoystick_InjectAxis(int32_t index, int32_t axis, int32_t position)
{
    if (Injected* j = joy_Injected(index); j && axis >= 0 && axis < OS_JOY_AXES)
        j->state.axis[axis] = std::clamp(position, 0, 65535);
}

void OsJoystick_InjectButton(int32_t index, int32_t button, int down)
{
    Injected* j = joy_Injected(index);
    if (!j || button < 1 || button > OS_JOY_MAX_BUTTONS)
        return;
    // Buttons count from 1 and bits from 0: button 1 is bit 0 and button 32 is bit 31.
    uint32_t bit = 1u << (button - 1);
    j->state.buttons = down ? (j->state.buttons | bit) : (j->state.buttons & ~bit);
}

void OsJoystick_InjectHat(int32_t index, uint32_t hundredths)
{
    if (Injected* j = joy_Injected(index))
        j->state.hat = hundredths;
}

void OsJoystick_InjectFailure(int32_t index, int failing)
{
    if (Injected* j = joy_Injected(index))
        j->failing = failing != 0;
}
