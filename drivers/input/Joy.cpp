// The joystick driver's device access, sources, settings and controller state.
#include "drivers/input/Joy.h"

#include "drivers/common/DrvLib.h"
#include "platform/OsClock.h"
#include "platform/OsJoystick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The order is fixed: the B_ constants and the numbered cases of joy_Action are indexes into this
// table, and Weapon 1 to 9 must stay at 27..35. Moving a row changes what it does in the game. The
// sources stay -1 until Joy_LoadBindings resolves them.
JoyBinding Joy_bindings[JOY_BINDING_COUNT] = {
    {1171, "Forward", "Y Axis Forward", 1, -1},
    {1219, "Back", "Y Axis Back", 1, -1},
    {1223, "Turn Left", "X Axis Left", 1, -1},
    {1227, "Turn Right", "X Axis Right", 1, -1},
    {1231, "Strafe Left", "POV Left", 1, -1},
    {1235, "Strafe Right", "POV Right", 1, -1},
    {1239, "Jump/Swim Up", "Button 3", 1, -1},
    {1243, "Crouch/Swim Down", "Button 4", 1, -1},
    {1247, "Look Up", "POV Up", 1, -1},
    {1251, "Look Down", "POV Down", 1, -1},
    {1255, "Look Left", "", 1, -1},
    {1259, "Look Right", "", 1, -1},
    {1277, "Speed", "", 1, -1},
    {1273, "Slow", "", 1, -1},
    {1281, "Strafe Mode", "", 1, -1},
    {1263, "Look Forward", "", 1, -1},
    {1267, "Look Back", "", 1, -1},
    {1172, "Fire", "Button 1", 2, -1},
    {1224, "Super Fire", "Button 2", 2, -1},
    {1232, "Reload", "", 2, -1},
    {1240, "Disarm", "", 2, -1},
    {1244, "Nudge", "", 2, -1},
    {1274, "Previous Weapon", "", 2, -1},
    {1282, "Next Weapon", "", 2, -1},
    {1285, "Drop Item", "", 2, -1},
    {1010, "Map Toggle", "", 3, -1},
    {1014, "Use", "", 3, -1},
    {1220, "Weapon 1", "", 2, -1},
    {1228, "Weapon 2", "", 2, -1},
    {1236, "Weapon 3", "", 2, -1},
    {1248, "Weapon 4", "", 2, -1},
    {1252, "Weapon 5", "", 2, -1},
    {1256, "Weapon 6", "", 2, -1},
    {1260, "Weapon 7", "", 2, -1},
    {1264, "Weapon 8", "", 2, -1},
    {1270, "Weapon 9", "", 2, -1},
    {1012, "Lamp Toggle", "", 3, -1},
    {1016, "Frag Table Toggle", "", 3, -1},
};

// The index is the source number that Joy_SourceActive decodes: 0..31 buttons, 32..35 hat
// directions, then two entries per axis with the low end first. The names are also the stored
// setting values, so changing one unbinds the settings that hold it.
const char* const Joy_sourceNames[JOY_SOURCE_COUNT] = {
    "Button 1", "Button 2", "Button 3", "Button 4", "Button 5", "Button 6", "Button 7", "Button 8",
    "Button 9", "Button 10", "Button 11", "Button 12", "Button 13", "Button 14", "Button 15", "Button 16",
    "Button 17", "Button 18", "Button 19", "Button 20", "Button 21", "Button 22", "Button 23", "Button 24",
    "Button 25", "Button 26", "Button 27", "Button 28", "Button 29", "Button 30", "Button 31", "Button 32",
    "POV Up", "POV Down", "POV Right", "POV Left",
    "X Axis Left", "X Axis Right", "Y Axis Forward", "Y Axis Back", "Z Axis Low", "Z Axis High",
    "R Axis Low", "R Axis High", "U Axis Low", "U Axis High", "V Axis Low", "V Axis High",
};

JoyDevice Joy_device;
JoySettings Joy_settings = {true, false, 200, 200};

namespace {

// Per-tick state: held bindings, ramp starts, the previous call's time.
bool joyHeld[JOY_BINDING_COUNT];
// 0 means that no ramp is running, so a real start time is never stored as 0.
uint32_t joyRampStart[JOY_BINDING_COUNT];
uint32_t joyPreviousTime;
// One bit per source, 48 in use. Joy_ResetState leaves it alone; only the dialog's capture depends
// on it.
uint64_t joySeen;   // sources active since they were last seen inactive

// Indexes into Joy_bindings. The first six are movement, handled at the end of
// Joy_GetControllerState; those from B_JUMP on go through joy_ApplyAction.
enum : int32_t {
    B_FORWARD = 0, B_BACK, B_TURN_LEFT, B_TURN_RIGHT, B_STRAFE_LEFT, B_STRAFE_RIGHT, B_JUMP, B_CROUCH, B_LOOK_UP,
    B_LOOK_DOWN, B_LOOK_LEFT, B_LOOK_RIGHT, B_SPEED, B_SLOW, B_STRAFE_MODE, B_LOOK_FORWARD, B_LOOK_BACK,
};

// The axis of an axis source and its read flag and capability bit.
struct AxisInfo {
    uint32_t returnFlag;
    uint32_t capsBit;       // 0: X and Y need no capability
};
// In the order of JoyReading::pos, so one axis number serves both arrays.
constexpr AxisInfo JOY_AXES[6] = {
    {JOY_RETURNX, 0}, {JOY_RETURNY, 0}, {JOY_RETURNZ, JOYCAPS_HASZ},
    {JOY_RETURNR, JOYCAPS_HASR}, {JOY_RETURNU, JOYCAPS_HASU}, {JOY_RETURNV, JOYCAPS_HASV},
};

// An axis that was not read has position 0, which would look like its low end pushed fully.
// Callers must ask here before they use a position.
bool joy_AxisPresent(int32_t axis, const JoyReading& reading)
{
    const AxisInfo& info = JOY_AXES[axis];
    if (info.capsBit && !(Joy_device.caps & info.capsBit))
        return false;
    return (reading.flags & info.returnFlag) != 0;
}

// Holds for axis sources only. Even offsets from 36 are low ends: 38, Y Axis Forward, is low and
// 39, Y Axis Back, is high.
bool joy_IsLowSource(int32_t source)
{
    return ((source - JOY_SOURCE_FIRST_AXIS) & 1) == 0;
}

// Reads a "Y"/"N" style setting of the driver's own section, writing it back.
bool joy_ReadFlag(const char* name, const char* fallback)
{
    char buffer[80];
    // The fallback is in the buffer before the lookup, so it stands if the lookup stores nothing,
    // and the write below then puts it into the section.
    snprintf(buffer, sizeof buffer, "%s", fallback);
    sharedAppServices.getKey(APP_KEY_USER, JOY_SECTION, name, buffer, sizeof buffer);
    sharedAppServices.setKey(APP_KEY_USER, JOY_SECTION, name, buffer);
    // Only the first character counts: "yes" is true, "1" is false.
    return buffer[0] == 'Y' || buffer[0] == 'y';
}

// Reads a millisecond count shared with the host's key bindings. The value
// belongs to the "Keys" section, so it is only read here.
uint32_t joy_ReadRamp(const char* name)
{
    char buffer[80] = "200";
    sharedAppServices.getKey(APP_KEY_USER, "Keys", name, buffer, sizeof buffer);
    unsigned value = 0;
    // Leading digits are enough, so "150ms" gives 150. A value of 0 is accepted and makes joy_Ramp
    // return the full value at once.
    if (sscanf(buffer, "%u", &value) != 1) {
        sharedAppServices.warningPrint("Joystick: \"Keys\\%s\" is not a number; 200 ms used\n", name);
        return 200;
    }
    return value;
}

void joy_Write(CONTROLLER_STATE* state, int32_t channel, int32_t value, int absolute)
{
    // The caller's structure may carry fewer channels than the array can hold, so both upper
    // limits apply and a channel beyond them is dropped silently. Negative channels are not tested
    // for.
    if (channel >= state->channelCount || channel >= CONTROLLER_CHANNEL_COUNT)
        return;
    ControllerChannel& c = state->channel[channel];
    c.value = static_cast<int16_t>(value);
    if (absolute > 0)
        c.flags |= CONTROLLER_FLAG_ABSOLUTE;
    else if (absolute == 0)
        c.flags &= static_cast<uint16_t>(~CONTROLLER_FLAG_ABSOLUTE);
}

void joy_Flag(CONTROLLER_STATE* state, int32_t channel, uint16_t flag)
{
    if (channel < state->channelCount && channel < CONTROLLER_CHANNEL_COUNT)
        state->channel[channel].flags |= flag;
}

// A ramp's value at now (the full value once ramp milliseconds have passed
// since it started), starting it halfway between the previous call and now.
int32_t joy_Ramp(int32_t binding, uint32_t now, uint32_t rampMs, int32_t full)
{
    if (joyRampStart[binding] == 0) {
        // The press happened somewhere between two calls, so the midpoint is taken. With the
        // previous call at 1000 and now at 1020 the start is 1010; for a 200 ms ramp to 5120 this
        // call yields 10 * 5120 / 200 = 256, and a call at 1110 yields 2560.
        joyRampStart[binding] = joyPreviousTime + (now - joyPreviousTime) / 2;
        if (joyRampStart[binding] == 0)
            joyRampStart[binding] = 1;
    }
    // The subtraction is done in 32 bits before widening, so it stays right when the clock wraps
    // past zero.
    uint64_t elapsed = now - joyRampStart[binding];
    if (rampMs == 0 || elapsed >= rampMs)
        return full;
    // The 64-bit product cannot overflow for a long ramp. The full value must not be negative;
    // callers that need the other direction negate the result.
    return static_cast<int32_t>(elapsed * static_cast<uint64_t>(full) / rampMs);
}

struct Action {
    int32_t channel;
    int32_t value;
    int absolute;           // 1 set bit 2, 0 clear it, -1 leave it
};

// Bindings 6..37 by index: channel, value and flag bit 2.
Action joy_Action(int32_t binding)
{
    // Several bindings share a channel, and joy_ApplyAction runs in index order, so the last held
    // one wins: Slow over Speed on 23, Look Back over Look Left on 7. Look Up and Look Down give 0
    // here because joy_ApplyAction puts the ramp value in its place.
    switch (binding) {
    case B_JUMP: return {10, 5120, 1};
    case B_CROUCH: return {11, 5120, 1};
    case B_LOOK_UP: return {3, 0, 0};
    case B_LOOK_DOWN: return {3, 0, 0};
    case B_LOOK_LEFT: return {7, -16384, 1};
    case B_LOOK_RIGHT: return {7, 16384, 1};
    case B_SPEED: return {23, 150, 1};
    case B_SLOW: return {23, 66, 1};
    case B_STRAFE_MODE: return {15, 0, -1};
    case B_LOOK_BACK: return {7, -32768, 1};
    case 17: return {13, 1, 1};     // Fire
    case 18: return {16, 1, 1};     // Super Fire
    case 19: return {18, 1, 1};     // Reload
    case 20: return {12, 0, 1};     // Disarm
    case 21: return {19, 1, 1};     // Nudge
    case 22: return {12, -1, 0};    // Previous Weapon
    case 23: return {12, 1, 0};     // Next Weapon
    case 24: return {25, 1, 1};     // Drop Item
    case 25: return {14, 1, 0};     // Map Toggle
    case 26: return {27, 1, 1};     // Use
    case 36: return {20, 1, 1};     // Lamp Toggle
    case 37: return {22, 1, 1};     // Frag Table Toggle
    default:
        // Binding 29, Weapon 3, yields the value 3.
        if (binding >= 27 && binding <= 35)
            return {12, binding - 26, 1};   // Weapon 1..9
        // Not reached from joy_ApplyAction, which is called from binding 6 up and handles Look
        // Forward before it asks for an action.
        return {-1, 0, -1};
    }
}

// Turns the level of one binding into edges and values. The value is written on every tick while
// the binding is held, but the ACTIVE flag is set only on the first tick and RELEASED only on the
// tick that ends the hold; joyHeld carries that between calls.
void joy_ApplyAction(CONTROLLER_STATE* state, int32_t binding, bool active, uint32_t now)
{
    if (!active) {
        joyRampStart[binding] = 0;
        if (joyHeld[binding]) {
            if (binding == B_LOOK_FORWARD) {
                for (int32_t channel : {3, 7, 8})
                    joy_Flag(state, channel, CONTROLLER_FLAG_RELEASED);
            } else {
                joy_Flag(state, joy_Action(binding).channel, CONTROLLER_FLAG_RELEASED);
            }
        }
        joyHeld[binding] = false;
        return;
    }
    bool wentActive = !joyHeld[binding];
    // Zeroes three channels at once. As index 15 it runs after the four look directions and
    // overrides them, while Look Back at 16 can still write channel 7 afterwards.
    if (binding == B_LOOK_FORWARD) {
        for (int32_t channel : {3, 7, 8}) {
            joy_Write(state, channel, 0, 1);
            if (wentActive)
                joy_Flag(state, channel, CONTROLLER_FLAG_ACTIVE);
        }
        joyHeld[binding] = true;
        return;
    }
    Action a = joy_Action(binding);
    int32_t value = a.value;
    if (binding == B_LOOK_UP)
        value = joy_Ramp(binding, now, Joy_settings.pitchRampMs, 8192);
    else if (binding == B_LOOK_DOWN)
        value = -joy_Ramp(binding, now, Joy_settings.pitchRampMs, 8192);
    // Only bit 0 is set, so other bits already in the channel survive. Joy_GetControllerState
    // tests this bit to redirect turning.
    if (binding == B_STRAFE_MODE) {
        if (a.channel < state->channelCount)
            state->channel[a.channel].value = static_cast<int16_t>(state->channel[a.channel].value | 1);
    } else {
        joy_Write(state, a.channel, value, a.absolute);
    }
    if (wentActive)
        joy_Flag(state, a.channel, CONTROLLER_FLAG_ACTIVE);
    joyHeld[binding] = true;
}

}  // namespace

void Joy_QueryDevice(void)
{
    OsJoystickCaps caps{};
    // Cleared before the query, so a failed one leaves no stale device: present is false and no
    // read flags are set.
    Joy_device = JoyDevice{};
    if (OsJoystick_GetCaps(0, &caps) != 0)
        return;
    Joy_device.present = true;
    // The button mask of a reading has 32 bits, so further buttons could not be represented.
    Joy_device.buttons = std::clamp(caps.buttons, 0, 32);
    if (caps.axes & (1u << OS_JOY_AXIS_Z))
        Joy_device.caps |= JOYCAPS_HASZ;
    if (caps.axes & (1u << OS_JOY_AXIS_R))
        Joy_device.caps |= JOYCAPS_HASR;
    if (caps.axes & (1u << OS_JOY_AXIS_U))
        Joy_device.caps |= JOYCAPS_HASU;
    if (caps.axes & (1u << OS_JOY_AXIS_V))
        Joy_device.caps |= JOYCAPS_HASV;
    if (caps.hasHat)
        Joy_device.caps |= JOYCAPS_HASPOV;
    uint32_t flags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS | JOY_USEDEADZONE;
    if (Joy_device.caps & JOYCAPS_HASPOV)
        flags |= JOY_RETURNPOV;
    for (int axis = 2; axis < 6; ++axis)
        if (Joy_device.caps & JOY_AXES[axis].capsBit)
            flags |= JOY_AXES[axis].returnFlag;
    Joy_device.readFlags = flags;
}

int Joy_ReadPosition(JoyReading* reading)
{
    OsJoystickState state{};
    // On failure the caller's reading is left untouched, possibly uninitialised, so the result has
    // to be checked before use.
    if (OsJoystick_Read(0, &state) != 0)
        return 1;
    *reading = JoyReading{};
    reading->flags = Joy_device.readFlags;
    for (int axis = 0; axis < 6; ++axis)
        reading->pos[axis] = (reading->flags & JOY_AXES[axis].returnFlag) ? static_cast<uint32_t>(state.axis[axis]) : 0;
    reading->buttons = state.buttons;
    reading->pov = (reading->flags & JOY_RETURNPOV) ? state.hat : 0xFFFF;
    return 0;
}

bool Joy_SourceActive(int32_t source, const JoyReading& reading)
{
    if (source < 0 || source >= JOY_SOURCE_COUNT)
        return false;
    if (source < 32)
        return (reading.flags & JOY_RETURNBUTTONS) && Joy_device.buttons >= source + 1 &&
               (reading.buttons & (1u << source));
    if (source < JOY_SOURCE_FIRST_AXIS) {
        if (!(Joy_device.caps & JOYCAPS_HASPOV) || !(reading.flags & (JOY_RETURNPOV | JOY_RETURNPOVCTS)) ||
            reading.pov == 0xFFFF)
            return false;
        // The hat windows are 60 degrees wide with gaps between them, so a diagonal such as 4500
        // matches no direction. Up is tested with "or" because its window spans the wrap from
        // 35999 to 0.
        uint32_t a = reading.pov;
        switch (source) {
        case 32: return a < 3000 || a > 33000;
        case 33: return a > 15000 && a < 21000;
        case 34: return a > 6000 && a < 12000;
        default: return a > 24000 && a < 30000;
        }
    }
    // Source 43 gives axis 3, R, and is its high end.
    int32_t axis = (source - JOY_SOURCE_FIRST_AXIS) / 2;
    if (!joy_AxisPresent(axis, reading))
        return false;
    uint32_t p = reading.pos[axis];
    // The limits lie equally far from both ends, as 65535 - 10240 = 55295. Used as a switch, an
    // axis must therefore be pushed well beyond the dead zone of Joy_ReadAxis.
    return joy_IsLowSource(source) ? p <= 10240 : p >= 55295;
}

int32_t Joy_FindSource(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < JOY_SOURCE_COUNT; ++i)
        if (strcmp(Joy_sourceNames[i], name) == 0)
            return i;
    return -1;
}

bool Joy_ReadAxis(int32_t source, JoyReading& reading, int32_t* value)
{
    *value = 0;
    if (source < JOY_SOURCE_FIRST_AXIS || source >= JOY_SOURCE_COUNT)
        return false;
    int32_t axis = (source - JOY_SOURCE_FIRST_AXIS) / 2;
    if (!joy_AxisPresent(axis, reading))
        return false;
    uint32_t p = reading.pos[axis];
    // Both sides move 8192 towards the centre, so the value grows from 0 at the edge of the dead
    // zone instead of jumping. The shifted position is stored back, which is why a second read of
    // the same axis would give a smaller value or none.
    if (p < 24576)
        p += 8192;
    else if (p > 40960)
        p -= 8192;
    else
        return false;   // the dead zone
    reading.pos[axis] = p;
    // Flipping the top bit turns the centre 32768 into 0. Position 0 becomes 8192, then -24576,
    // and -4915 after the division; position 65535 becomes 57343, then 24575 and 4915.
    int32_t signedPos = static_cast<int16_t>(static_cast<uint16_t>(p ^ 0x8000));
    *value = std::clamp(signedPos / 5, -32767, 32767);
    return true;
}

void Joy_LoadBindings(void)
{
    for (JoyBinding& b : Joy_bindings) {
        char buffer[JOY_NAME_SIZE];
        snprintf(buffer, sizeof buffer, "%s", b.defaultSource);
        sharedAppServices.getKey(APP_KEY_USER, JOY_SECTION, b.action, buffer, sizeof buffer);
        // An empty name is a deliberate "unbound" and gives no warning; an unknown name is unbound
        // as well but is reported.
        b.source = buffer[0] ? Joy_FindSource(buffer) : -1;
        if (buffer[0] && b.source < 0)
            sharedAppServices.warningPrint("Joystick: \"%s\" is no joystick source; \"%s\" stays unbound\n", buffer,
                                           b.action);
    }
}

void Joy_ReadSettings(void)
{
    Joy_settings.active = joy_ReadFlag("Active", "Y");
    Joy_settings.digital = joy_ReadFlag("Digital Mode", "N");
    Joy_settings.yawRampMs = joy_ReadRamp("Yaw Accel MSecs");
    Joy_settings.pitchRampMs = joy_ReadRamp("Pitch Accel MSecs");
    for (const JoyBinding& b : Joy_bindings) {
        char buffer[JOY_NAME_SIZE];
        snprintf(buffer, sizeof buffer, "%s", b.defaultSource);
        sharedAppServices.getKey(APP_KEY_USER, JOY_SECTION, b.action, buffer, sizeof buffer);
        // Writing the value back puts defaults into the section, where they can be seen and
        // edited.
        sharedAppServices.setKey(APP_KEY_USER, JOY_SECTION, b.action, buffer);
    }
    Joy_LoadBindings();
}

void Joy_ResetState(void)
{
    // Held bindings are dropped without a RELEASED flag, so the next active tick counts as a new
    // press.
    std::fill(std::begin(joyHeld), std::end(joyHeld), false);
    std::fill(std::begin(joyRampStart), std::end(joyRampStart), 0u);
    joyPreviousTime = 0;
}

int Joy_GetControllerState(CONTROLLER_STATE* state)
{
    // The early returns come before any change of state, so holds and ramps continue at the next
    // call that gets a reading.
    if (!state || !Joy_device.present || !Joy_settings.active)
        return 1;
    JoyReading reading;
    if (Joy_ReadPosition(&reading) != 0)
        return 1;
    uint32_t now = OsClock_GetTime();
    // Bounds the head start of a ramp: after a long pause or on the first call the midpoint in
    // joy_Ramp is at most 1000 ms back. A 200 ms ramp then begins at its full value.
    if (now - joyPreviousTime > 2000)
        joyPreviousTime = now - 2000;

    // Which bindings are active, from the reading before any axis is read.
    bool active[JOY_BINDING_COUNT];
    // Joy_ReadAxis shifts positions, so testing later could miss a push: 5000 counts as low, but
    // after a read it is 13192 and no longer does.
    for (int32_t i = 0; i < JOY_BINDING_COUNT; ++i)
        active[i] = Joy_bindings[i].source >= 0 && Joy_SourceActive(Joy_bindings[i].source, reading);

    // These must run before the movement loop, because Strafe Mode sets the bit in channel 15 that
    // selects the turn channel below.
    for (int32_t i = B_JUMP; i < JOY_BINDING_COUNT; ++i)
        joy_ApplyAction(state, i, active[i], now);

    // With the bit set, turning goes to channel 1, the strafe channel. The strafe bindings come
    // later in the loop, so they win when both write.
    int32_t turnChannel = (state->channelCount > 15 && (state->channel[15].value & 1)) ? 1 : 2;
    for (int32_t i = B_FORWARD; i <= B_STRAFE_RIGHT; ++i) {
        int32_t source = Joy_bindings[i].source;
        bool axisSource = source >= JOY_SOURCE_FIRST_AXIS && !Joy_settings.digital;
        int32_t channel = i <= B_BACK ? 0 : (i <= B_TURN_RIGHT ? turnChannel : 1);
        int absolute = i <= B_BACK ? 1 : 0;
        if (axisSource) {
            // Proportional: the first binding of each pair reads its axis in both directions.
            if (i != B_FORWARD && i != B_TURN_LEFT && i != B_STRAFE_LEFT)
                continue;
            int32_t value = 0;
            if (!Joy_ReadAxis(source, reading, &value))
                continue;
            // A low end keeps the sign as read: X Axis Left fully pushed gives -4915, the same
            // sign as the digital Turn Left. A high end is negated, so Turn Left on X Axis Right
            // also turns left when pushed right.
            bool asRead = joy_IsLowSource(source);
            // Forward needs a positive value, while Y Axis Forward is a low end that reads -4915,
            // so the rule is turned round for the two Y sources: 38 is negated to 4915 and 39 is
            // taken as read.
            if (i == B_FORWARD && source <= JOY_SOURCE_FIRST_AXIS + 3)
                asRead = source == JOY_SOURCE_FIRST_AXIS || source == JOY_SOURCE_FIRST_AXIS + 3;
            joy_Write(state, channel, asRead ? value : -value, absolute);
            continue;
        }
        if (!active[i]) {
            joyRampStart[i] = 0;
            continue;
        }
        int32_t value;
        switch (i) {
        case B_FORWARD: value = 5120; break;
        case B_BACK: value = -5120; break;
        case B_TURN_LEFT: value = -joy_Ramp(i, now, Joy_settings.yawRampMs, 5120); break;
        case B_TURN_RIGHT: value = joy_Ramp(i, now, Joy_settings.yawRampMs, 5120); break;
        case B_STRAFE_LEFT: value = -5120; break;
        default: value = 5120; break;
        }
        joy_Write(state, channel, value, absolute);
    }
    // Set last, because joy_Ramp needs the time of the previous call during this one.
    joyPreviousTime = now;
    return 0;
}

const char* Joy_GetNewSource(void)
{
    JoyReading reading;
    if (Joy_ReadPosition(&reading) != 0)
        return nullptr;
    const char* candidate = nullptr;
    for (int32_t i = 0; i < JOY_SOURCE_COUNT; ++i) {
        uint64_t bit = uint64_t{1} << i;
        if (Joy_SourceActive(i, reading)) {
            // If several sources become active together, the one with the highest index is
            // returned, but all are marked as seen. The others are reported only after they have
            // been let go and pressed again.
            if (!(joySeen & bit)) {
                joySeen |= bit;
                candidate = Joy_sourceNames[i];
            }
        } else {
            joySeen &= ~bit;
        }
    }
    return candidate;
}

void Joy_ResetSeen(void)
{
    joySeen = 0;
}
