// The mouse driver's rows, settings, capture and controller state.
#include "drivers/input/Mouse.h"

#include "drivers/common/DrvLib.h"
#include "platform/OsMouse.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The starting values of one row, copied into a MouseBinding by Mouse_ResetRows. For an axis row,
// function selects the case in mouse_AxisAction; a button row writes value to channel, on every
// tick held if repeat is set and otherwise only on the first.
struct RowDefault {
    const char* name;
    bool axis;
    int32_t function;
    int32_t channel;
    int16_t value;
    uint32_t selection;
    int32_t sensitivity;
    bool repeat;
};

// Rows are matched to Mouse_rows by position. Among rows with equally many selection bits, this
// order also decides which is handled first.
constexpr RowDefault MOUSE_DEFAULTS[MOUSE_ROW_COUNT] = {
    {"Forward Motion", true, 1190, 0, 0, MOUSE_SEL_NONE, 16, false},
    {"Turning", true, 1200, 2, 0, MOUSE_SEL_ALWAYS, 16, false},
    {"Strafing", true, 1220, 1, 0, MOUSE_SEL_NONE, 16, false},
    {"Free Look", true, 1100, 7, 0, MOUSE_SEL_ALWAYS, 16, false},
    {"Shoot", false, 1110, 13, 1, MOUSE_SEL_LEFT, 0, true},
    {"Shoot (Other)", false, 1120, 16, 1, MOUSE_SEL_NONE, 0, true},
    {"Turn Left", false, 1020, 2, -5120, MOUSE_SEL_NONE, 0, true},
    {"Turn Right", false, 1030, 2, 5120, MOUSE_SEL_NONE, 0, true},
    {"Strafe Left", false, 1040, 15, 1, MOUSE_SEL_NONE, 0, true},
    {"Strafe Right", false, 1050, 15, 1, MOUSE_SEL_NONE, 0, true},
    {"Jump / Swim", false, 1060, 10, 5120, MOUSE_SEL_NONE, 0, false},
    {"Crouch / Dive", false, 1070, 11, 5120, MOUSE_SEL_NONE, 0, true},
    {"Fast", false, 1080, 23, 150, MOUSE_SEL_NONE, 0, true},
    {"Slow", false, 1090, 23, 66, MOUSE_SEL_NONE, 0, true},
    {"Walk Forward", false, 1000, 0, 5120, MOUSE_SEL_MIDDLE, 0, true},
    {"Walk Backward", false, 1010, 0, -5120, MOUSE_SEL_NONE, 0, true},
    {"Reload", false, 1130, 18, 1, MOUSE_SEL_RIGHT, 0, false},
    {"Nudge", false, 1140, 19, 1, MOUSE_SEL_NONE, 0, false},
    {"Kick", false, 1150, 26, 1, MOUSE_SEL_NONE, 0, false},
    {"Map", false, 1160, 14, 1, MOUSE_SEL_NONE, 0, false},
    {"HUD", false, 1170, 21, 1, MOUSE_SEL_NONE, 0, false},
    {"Lamp", false, 1180, 20, 1, MOUSE_SEL_NONE, 0, false},
};

int mousePolling;   // guards the poll against being entered twice

// The valid selections: none, or a mask of the five bits.
bool mouse_ValidSelection(uint32_t selection)
{
    // The five bits reach up to 31, so a stored 32 is refused unless it equals MOUSE_SEL_NONE.
    return selection == MOUSE_SEL_NONE || selection <= 0x1F;
}

// The buffer holds the fallback before the read, so a getKey that leaves it alone yields the
// fallback. The result is written back, which puts the setting in the store for later editing.
// Only the first letter counts: "yes" is true, and anything not starting with Y or y is false.
bool mouse_ReadFlag(const char* name, const char* fallback)
{
    char buffer[80];
    snprintf(buffer, sizeof buffer, "%s", fallback);
    sharedAppServices.getKey(APP_KEY_USER, MOUSE_SECTION, name, buffer, sizeof buffer);
    sharedAppServices.setKey(APP_KEY_USER, MOUSE_SECTION, name, buffer);
    return buffer[0] == 'Y' || buffer[0] == 'y';
}

// Inversion is stored as the sign: sensitivity 16 with the inverted flag becomes "Sens: -16". In
// memory the sensitivity stays positive and the flag carries the direction.
void mouse_FormatRow(const MouseBinding& row, char* buffer, size_t size)
{
    int32_t sensitivity = (row.flags & MOUSE_ROW_INVERTED) ? -row.sensitivity : row.sensitivity;
    snprintf(buffer, size, "Sel: %lu  Sens: %d", static_cast<unsigned long>(row.selection), sensitivity);
}

void mouse_Poll(void)
{
    // An entry during a running poll finds the counter above 0 and skips the body, so motion is
    // not taken twice. The decrement below runs in both cases and keeps the count balanced.
    if (mousePolling++ == 0) {
        int dx = 0, dy = 0;
        OsMouse_TakeMotion(&dx, &dy);
        // Motion is added to the totals and waits there until an axis row uses it, whereas the
        // buttons are replaced by their latest state.
        Mouse_state.horizontal += dx;
        Mouse_state.vertical -= dy;   // moving up is positive
        Mouse_state.buttons = static_cast<uint32_t>(OsMouse_TakeButtons()) & 7;
    }
    --mousePolling;
}

// Brings a 64-bit result into the 16-bit channel range: 40000 becomes 32767 instead of wrapping to
// a negative value.
int16_t mouse_Limit(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

void mouse_WriteMotion(CONTROLLER_STATE* state, int32_t channel, int16_t value)
{
    // The channel must lie below both the count given by the caller and the size of the array.
    if (channel >= state->channelCount || channel >= CONTROLLER_CHANNEL_COUNT)
        return;
    state->channel[channel].value = value;
    // Motion is a relative value, so the absolute mark that a button row may have set on this
    // channel is removed; the other flags stay.
    state->channel[channel].flags = static_cast<uint16_t>(
        (state->channel[channel].flags | MOUSE_FLAG_MOTION) & ~CONTROLLER_FLAG_ABSOLUTE);
}

void mouse_Flag(CONTROLLER_STATE* state, int32_t channel, uint16_t flag)
{
    if (channel < state->channelCount && channel < CONTROLLER_CHANNEL_COUNT)
        state->channel[channel].flags |= flag;
}

// True when every bit the row asks for is available. Selection 3 with only 1 available leaves bit
// 2 over and fails; with 7 available it passes. A row set to MOUSE_SEL_NONE never matches.
bool mouse_Subset(uint32_t selection, uint32_t available)
{
    return selection != MOUSE_SEL_NONE && (selection & ~available) == 0;
}

// What an active axis row does with the movement.
void mouse_AxisAction(CONTROLLER_STATE* state, MouseBinding& row)
{
    // Widened to 64 bits so that the products below cannot overflow before mouse_Limit cuts them.
    int64_t sensitivity = row.sensitivity;
    switch (row.function) {
    case 1100: {   // Free Look: pitch on channel 8
        // Sensitivity 16 and a movement of 9 give 144 / 6 = 24. The division drops the remainder,
        // which is not carried into the next tick.
        int64_t v = sensitivity * Mouse_state.vertical / 6;
        Mouse_state.vertical = 0;
        if (Mouse_state.flip)
            v = -v;
        // Unlike the other axis functions, this one also writes a zero, and the value goes to
        // channel 8 whatever channel the row names.
        mouse_WriteMotion(state, 8, mouse_Limit(v));
        break;
    }
    case 1190: {   // Forward Motion: not over a value another source set this tick
        if (row.channel < state->channelCount && state->channel[row.channel].value != 0) {
            // The movement is discarded rather than kept, so it does not arrive as a jump once the
            // other source lets go. A held "Walk Forward" button has this effect, as button rows
            // run first.
            Mouse_state.vertical = 0;
            break;
        }
        int64_t v = sensitivity * Mouse_state.vertical * 10;
        Mouse_state.vertical = 0;
        if (Mouse_state.flip)
            v = -v;
        // A zero is not written, so a value already in the channel survives while the mouse rests.
        if (int16_t limited = mouse_Limit(v))
            mouse_WriteMotion(state, row.channel, limited);
        break;
    }
    case 1200:
    case 1220: {   // Turning, Strafing
        int64_t v = sensitivity * Mouse_state.horizontal * 10;
        // Turning and strafing share the horizontal total. Whichever row runs first uses it up,
        // and the other then finds 0 and writes nothing, so one movement never does both.
        Mouse_state.horizontal = 0;
        // The row's inverted flag is applied only here; the two vertical functions take their
        // direction from the flip setting.
        if (row.flags & MOUSE_ROW_INVERTED)
            v = -v;
        if (int16_t limited = mouse_Limit(v))
            mouse_WriteMotion(state, row.channel, limited);
        break;
    }
    default:
        break;
    }
}

}  // namespace

MouseBinding Mouse_rows[MOUSE_ROW_COUNT];
MouseState Mouse_state;

// The rows need their names from Mouse_ResetRows beforehand, because strcmp reads each of them. A
// null name gives -1.
int32_t Mouse_FindRow(const char* name)
{
    for (int32_t i = 0; i < MOUSE_ROW_COUNT; ++i)
        if (name && strcmp(Mouse_rows[i].name, name) == 0)
            return i;
    return -1;
}

// Puts all rows back to their defaults. The flags are assigned whole, so inversion and the held
// state are cleared too.
void Mouse_ResetRows(void)
{
    for (int32_t i = 0; i < MOUSE_ROW_COUNT; ++i) {
        const RowDefault& d = MOUSE_DEFAULTS[i];
        MouseBinding& row = Mouse_rows[i];
        row.name = d.name;
        row.sensitivity = d.sensitivity;
        row.selection = d.selection;
        row.flags = (d.axis ? MOUSE_ROW_AXIS : 0) | (d.repeat ? MOUSE_ROW_REPEAT : 0);
        row.function = d.function;
        row.channel = d.channel;
        row.value = d.value;
        row.defaultSelection = d.selection;
        row.defaultSensitivity = d.sensitivity;
    }
    Mouse_CountBindingBits();
}

// Priority is the number of selection bits: 5 has two bits and gives 2, so it is tried before a
// one-button row. It must be recounted after any change to a selection, or the order in
// Mouse_GetControllerState no longer fits the bindings.
void Mouse_CountBindingBits(void)
{
    for (MouseBinding& row : Mouse_rows)
        row.priority = row.selection == MOUSE_SEL_NONE ? 0 : std::popcount(row.selection);
}

void Mouse_LoadBindings(void)
{
    for (MouseBinding& row : Mouse_rows) {
        char buffer[80];
        // The row's present values are the fallback text, so a getKey that leaves the buffer alone
        // keeps the row as it is.
        mouse_FormatRow(row, buffer, sizeof buffer);
        sharedAppServices.getKey(APP_KEY_USER, MOUSE_SECTION, row.name, buffer, sizeof buffer);
        // Read wide, then checked: any number can stand in the store.
        unsigned long selection = 0;
        long long sensitivity = 0;
        int read = sscanf(buffer, "Sel: %lu Sens: %lld", &selection, &sensitivity);
        // The range is tested before the narrowing cast, so on a platform with a 64-bit long an
        // oversized number cannot wrap round to a valid mask.
        bool corrupt = read < 1 || selection > 0xFFFFFFFFul ||
                       !mouse_ValidSelection(static_cast<uint32_t>(selection));
        // A text with "Sel" alone is accepted and keeps the present sensitivity, so the range is
        // tested only when both numbers were read.
        if (read == 2 && !corrupt && (sensitivity < -MOUSE_SENSITIVITY_MAX || sensitivity > MOUSE_SENSITIVITY_MAX))
            corrupt = true;
        if (corrupt) {
            sharedAppServices.warningPrint("Mouse: the stored binding \"%s\" of \"%s\" is not valid; the default is used\n",
                                           buffer, row.name);
            // Selection and sensitivity fall back together, since half of a damaged entry is not
            // used.
            row.selection = row.defaultSelection;
            row.sensitivity = row.defaultSensitivity;
            row.flags &= ~MOUSE_ROW_INVERTED;
        } else {
            row.selection = static_cast<uint32_t>(selection);
            if (read == 2) {
                if (sensitivity < 0) {
                    // The sign is split off into the flag: -5 becomes sensitivity 5 and inverted.
                    row.flags |= MOUSE_ROW_INVERTED;
                    row.sensitivity = static_cast<int32_t>(-sensitivity);
                } else {
                    row.flags &= ~MOUSE_ROW_INVERTED;
                    row.sensitivity = static_cast<int32_t>(sensitivity);
                }
            }
        }
        // Written back in the standard form, so a damaged or missing entry is replaced in the
        // store by what is now in use.
        mouse_FormatRow(row, buffer, sizeof buffer);
        sharedAppServices.setKey(APP_KEY_USER, MOUSE_SECTION, row.name, buffer);
    }
    char flip[80] = "N";
    sharedAppServices.getKey(APP_KEY_USER, MOUSE_SECTION, "Flip Y axis", flip, sizeof flip);
    Mouse_state.flip = flip[0] == 'Y' || flip[0] == 'y';
}

void Mouse_SaveBindings(void)
{
    for (const MouseBinding& row : Mouse_rows) {
        char buffer[80];
        mouse_FormatRow(row, buffer, sizeof buffer);
        sharedAppServices.setKey(APP_KEY_USER, MOUSE_SECTION, row.name, buffer);
    }
    sharedAppServices.setKey(APP_KEY_USER, MOUSE_SECTION, "Flip Y axis", Mouse_state.flip ? "Y" : "N");
}

int Mouse_Initialize(_AppServices* services)
{
    if (services && Mouse_state.useCount == 0) {
        // Has to come first: reading the flags below goes through sharedAppServices.
        DrvLib_CopyServices(services);
        Mouse_state.pauseCount = 0;
        Mouse_state.initialised = true;
        Mouse_ResetRows();
        Mouse_state.active = mouse_ReadFlag("Active", "Y");
        Mouse_state.flip = mouse_ReadFlag("Flip Y Axis", "N");
    }
    ++Mouse_state.useCount;
    return 0;
}

// Each call undoes one Mouse_Initialize, and the driver counts as initialised until the last user
// has left. The test above 0 keeps surplus calls from driving the count negative.
void Mouse_Terminate(void)
{
    if (Mouse_state.useCount > 0 && --Mouse_state.useCount == 0)
        Mouse_state.initialised = false;
}

int Mouse_Startup(void)
{
    if (!Mouse_state.initialised)
        return 1;
    // Loaded before the display test, so the bindings are current even when the function returns 1
    // for lack of an exclusive display.
    Mouse_LoadBindings();
    Mouse_CountBindingBits();
    if (!(sharedAppServices.dwAppFlags & APP_FLAG_EXCLUSIVE_DISPLAY))
        return 1;   // no capture without an exclusive display
    Mouse_state.capturing = true;
    // Clearing the totals keeps movement left from before out of the first tick.
    Mouse_state.horizontal = Mouse_state.vertical = 0;
    Mouse_state.buttons = static_cast<uint32_t>(OsMouse_TakeButtons()) & 7;
    // If the driver is paused at this point, the last Mouse_Resume takes the mouse instead, since
    // capturing is already set.
    if (Mouse_state.active && Mouse_state.pauseCount == 0)
        OsMouse_SetCapture(1);
    return 0;
}

void Mouse_Shutdown(void)
{
    if (!Mouse_state.initialised || !Mouse_state.capturing)
        return;
    if (Mouse_state.active)
        OsMouse_SetCapture(0);
    Mouse_state.capturing = false;
}

// Pauses nest: only the first one releases the mouse, and after two pauses it takes two resumes to
// capture it again.
int Mouse_Pause(void)
{
    if (!Mouse_state.initialised)
        return 1;
    if (Mouse_state.pauseCount++ == 0 && Mouse_state.active && Mouse_state.capturing)
        OsMouse_SetCapture(0);
    return 0;
}

int Mouse_Resume(void)
{
    if (!Mouse_state.initialised)
        return 1;
    // The count drops only when above 0, so a resume without a pause has no effect.
    if (Mouse_state.pauseCount > 0 && --Mouse_state.pauseCount == 0 && Mouse_state.active &&
        Mouse_state.capturing)
        OsMouse_SetCapture(1);
    return 0;
}

int Mouse_GetControllerState(CONTROLLER_STATE* state)
{
    if (!Mouse_state.initialised)
        return 1;
    // Being paused, inactive or not capturing is not an error: the state is left as it came and
    // the result is 0.
    if (!state || Mouse_state.pauseCount > 0 || !Mouse_state.capturing || !Mouse_state.active)
        return 0;
    mouse_Poll();
    uint32_t b = Mouse_state.buttons;
    // The platform's bits are left 1, middle 2 and right 4, and are translated to selection bits
    // here; a value of 5 means left and right.
    uint32_t available = ((b & 1) ? MOUSE_SEL_LEFT : 0) | ((b & 4) ? MOUSE_SEL_RIGHT : 0) |
                         ((b & 2) ? MOUSE_SEL_MIDDLE : 0);

    // Button rows, more buttons first: a combination hides its buttons from rows with fewer.
    for (int32_t priority = 10; priority >= 0; --priority) {
        // Buttons used at this level are removed only after the level is finished, so rows with
        // equally many buttons can share one: two rows bound to the left button both fire.
        uint32_t used = 0;
        for (MouseBinding& row : Mouse_rows) {
            if ((row.flags & MOUSE_ROW_AXIS) || row.priority != priority)
                continue;
            bool held = row.flags & MOUSE_ROW_HELD;
            if (mouse_Subset(row.selection, available)) {
                // A row without repeat writes on the first tick alone. "Jump / Swim" sends its
                // value once per press, "Shoot" on every tick while held.
                if ((row.flags & MOUSE_ROW_REPEAT) || !held) {
                    if (row.channel < state->channelCount) {
                        state->channel[row.channel].value = row.value;
                        state->channel[row.channel].flags |= CONTROLLER_FLAG_ABSOLUTE;
                    }
                }
                if (!held)
                    mouse_Flag(state, row.channel, CONTROLLER_FLAG_ACTIVE);
                row.flags |= MOUSE_ROW_HELD;
                used |= row.selection;
            } else {
                // A row also counts as released when a larger combination has taken its button,
                // even though the button is still down. The held flag makes the release show up
                // once.
                if (held)
                    mouse_Flag(state, row.channel, CONTROLLER_FLAG_RELEASED);
                row.flags &= ~MOUSE_ROW_HELD;
            }
        }
        available &= ~used;
    }

    // Axis rows, with the modes as conditions.
    uint32_t conditions = available;
    // Axis rows see the buttons left over by the button rows. Channel 15 adds the modes, bit 1 for
    // strafing and bit 2 for free look, and may have been written by a button row earlier in this
    // same call.
    if (state->channelCount > 15) {
        if (state->channel[15].value & 1)
            conditions |= MOUSE_SEL_STRAFE;
        if (state->channel[15].value & 2)
            conditions |= MOUSE_SEL_FREELOOK;
    }
    for (int32_t priority = 10; priority >= 0; --priority) {
        uint32_t used = 0;
        for (MouseBinding& row : Mouse_rows) {
            if (!(row.flags & MOUSE_ROW_AXIS) || row.priority != priority)
                continue;
            bool held = row.flags & MOUSE_ROW_HELD;
            // A row that does not match leaves the movement in the totals for a later row.
            if (!mouse_Subset(row.selection, conditions)) {
                if (held)
                    mouse_Flag(state, row.channel, CONTROLLER_FLAG_RELEASED);
                row.flags &= ~MOUSE_ROW_HELD;
                continue;
            }
            // Uses up the horizontal or vertical total, so rows with more conditions, which run
            // earlier, take the movement from those with fewer.
            mouse_AxisAction(state, row);
            if (!held)
                mouse_Flag(state, row.channel, CONTROLLER_FLAG_ACTIVE);
            row.flags |= MOUSE_ROW_HELD;
            used |= row.selection;
        }
        // As with the buttons, conditions used at this level are hidden from the levels below.
        conditions &= ~used;
    }
    return 0;
}
