// The sdl back end's joystick (a game controller when SDL knows the pad's
// mapping, else the plain joystick) and relative mouse mode.
#include "platform/OsSdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

namespace {

// Answers joystick queries through SDL and switches its relative mouse mode. Both joystick entry
// points go through sdlinput_Open, which starts the subsystem on first use and keeps one device
// open between calls, so repeated polling does not reopen it. The open device sits in either
// sdlPad or sdlStick, and that choice picks the mapped controller path or the raw joystick path in
// the callers. OsSdlInput_Stop undoes both steps, and a later query starts them again.
bool sdlJoyStarted;
SDL_GameController* sdlPad;
SDL_Joystick* sdlStick;
// Index behind the open handle, or -1 when no device is open.
int32_t sdlOpenIndex = -1;

// The flag is set only after SDL accepts the request, so a failed start is tried again on the next
// query.
bool sdlinput_Start()
{
    if (!sdlJoyStarted) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        sdlJoyStarted = true;
    }
    return true;
}

void sdlinput_Close()
{
    // At most one of the two handles is set, and each must go back through the close call that
    // matches how it was opened.
    if (sdlPad)
        SDL_GameControllerClose(sdlPad);
    else if (sdlStick)
        SDL_JoystickClose(sdlStick);
    sdlPad = nullptr;
    sdlStick = nullptr;
    sdlOpenIndex = -1;
}

// Opens device index (again after it was unplugged); false when it is not there.
bool sdlinput_Open(int32_t index)
{
    if (!sdlinput_Start())
        return false;
    // Refreshes SDL's device state here, so that the attached check below does not depend on the
    // event loop having run.
    SDL_JoystickUpdate();
    if (sdlOpenIndex == index) {
        SDL_Joystick* stick = sdlPad ? SDL_GameControllerGetJoystick(sdlPad) : sdlStick;
        if (stick && SDL_JoystickGetAttached(stick))
            return true;
        sdlinput_Close();
    }
    // Another index was open: it is closed before the range check, so even a request for a missing
    // device lets go of the old one.
    if (sdlOpenIndex >= 0)
        sdlinput_Close();
    if (index < 0 || index >= SDL_NumJoysticks())
        return false;
    if (SDL_IsGameController(index))
        sdlPad = SDL_GameControllerOpen(index);
    // Also the fallback when SDL knows the mapping but the controller fails to open.
    if (!sdlPad)
        sdlStick = SDL_JoystickOpen(index);
    if (!sdlPad && !sdlStick)
        return false;
    sdlOpenIndex = index;
    return true;
}

// SDL's -32768..32767 as 0..65535; triggers (0..32767) rest at the centre
// and run to the high end, so that a released trigger is no "low" source.
int32_t sdlinput_Position(int32_t value)
{
    // For example -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
    return std::clamp(value + 32768, 0, 65535);
}

// Turns SDL's direction bits into hundredths of a degree, clockwise from up. Combinations without
// a case, such as up with down, count as centred.
uint32_t sdlinput_Hat(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return OS_JOY_HAT_CENTRED;
    }
}

}  // namespace

int OsSdlInput_JoystickCaps(int32_t index, OsJoystickCaps* caps)
{
    if (!sdlinput_Open(index))
        return 1;
    if (sdlPad) {
        caps->buttons = 11;   // A, B, X, Y, the shoulders, back, start, the sticks, guide
        caps->axes = 0x3F;
        caps->hasHat = 1;     // the direction pad
        return 0;
    }
    // The lower bound also turns SDL's negative error result into 0.
    caps->buttons = std::clamp(SDL_JoystickNumButtons(sdlStick), 0, int{OS_JOY_MAX_BUTTONS});
    int axes = std::clamp(SDL_JoystickNumAxes(sdlStick), 0, int{OS_JOY_AXES});
    // One bit per axis, with the first two always reported: 4 axes give 15, and a single axis
    // gives 1 | 3 = 3. OsSdlInput_JoystickRead leaves an axis the device lacks at the centre.
    caps->axes = ((1u << axes) - 1) | 3u;
    caps->hasHat = SDL_JoystickNumHats(sdlStick) > 0 ? 1 : 0;
    return 0;
}

int OsSdlInput_JoystickRead(int32_t index, OsJoystickState* state)
{
    if (!sdlinput_Open(index))
        return 1;
    *state = OsJoystickState{};
    // Axes that are not filled in below must read as centred, since 0 would mean fully to the low
    // end.
    std::fill_n(state->axis, OS_JOY_AXES, OS_JOY_CENTRE);
    if (sdlPad) {
        static const SDL_GameControllerAxis axes[OS_JOY_AXES] = {
            SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
            SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
        };
        for (int k = 0; k < OS_JOY_AXES; ++k) {
            int32_t v = SDL_GameControllerGetAxis(sdlPad, axes[k]);
            state->axis[k] = k >= OS_JOY_AXIS_U ? std::clamp(v + 32768, 32768, 65535) : sdlinput_Position(v);
        }
        static const SDL_GameControllerButton buttons[] = {
            SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
            SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
            SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
            SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
        };
        // The place in the table is the bit number, so reordering it would renumber the buttons
        // for callers.
        for (size_t k = 0; k < std::size(buttons); ++k)
            if (SDL_GameControllerGetButton(sdlPad, buttons[k]))
                state->buttons |= 1u << k;
        // The direction pad arrives as four buttons; they are joined into one SDL hat value so
        // that both paths share sdlinput_Hat. Up and right together give 4500.
        Uint8 hat = 0;
        if (SDL_GameControllerGetButton(sdlPad, SDL_CONTROLLER_BUTTON_DPAD_UP))
            hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(sdlPad, SDL_CONTROLLER_BUTTON_DPAD_DOWN))
            hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(sdlPad, SDL_CONTROLLER_BUTTON_DPAD_LEFT))
            hat |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(sdlPad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT))
            hat |= SDL_HAT_RIGHT;
        state->hat = sdlinput_Hat(hat);
        return 0;
    }
    int axes = std::min(SDL_JoystickNumAxes(sdlStick), int{OS_JOY_AXES});
    for (int k = 0; k < axes; ++k)
        state->axis[k] = sdlinput_Position(SDL_JoystickGetAxis(sdlStick, k));
    int buttons = std::min(SDL_JoystickNumButtons(sdlStick), int{OS_JOY_MAX_BUTTONS});
    for (int k = 0; k < buttons; ++k)
        if (SDL_JoystickGetButton(sdlStick, k))
            state->buttons |= 1u << k;
    state->hat = SDL_JoystickNumHats(sdlStick) > 0 ? sdlinput_Hat(SDL_JoystickGetHat(sdlStick, 0)) : OS_JOY_HAT_CENTRED;
    return 0;
}

void OsSdlInput_SetRelativeMouse(int on)
{
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void OsSdlInput_Stop(void)
{
    // The device is closed while its subsystem is still running.
    sdlinput_Close();
    if (sdlJoyStarted) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        sdlJoyStarted = false;
    }
}
