/*
 * Turns the keyboard's press and release times into controller channel values once per poll, then
 * lets the loaded input drivers add to the same state. Startup reads the key table first, then the
 * bindings, whose key names are looked up in that table, and then loads the drivers.
 * Control_GetState measures how long each key was down since the previous poll, lets the watches
 * take their keys, fires the bindings that remain and marks channels no longer written as
 * released. These steps share the per-key scratch arrays and the two written-channel arrays, so
 * their order matters.
 */
#include "devices/Control.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <cstring>
#include <strings.h>

#include "core/List.h"
#include "core/ModuleLife.h"
#include "devices/Drivers.h"
#include "devices/Kbd.h"

// Indexed by action number, so the order must match the ACTION_ constants. The same texts are the
// setting names under which control_LoadBindings reads and writes the bindings, so changing one
// orphans a user's stored binding.
const char* const Control_actionNames[CONTROL_ACTION_COUNT] = {
    "Move Forward", "Move Backward", "Left", "Right", "Strafe Left", "Strafe Right", "Jump", "Slow",
    "Fast", "Very Fast", "Crouch", "Look Left", "Look Right", "Look Up", "Look Down", "Look Forward",
    "Look Back", "Map", "Super Map", "Next Smaller Weapon", "Next Bigger Weapon", "Fire (Small)",
    "Fire (Big)", "Fire (Other)", "Reload", "Disarm", "Weapon 1", "Weapon 2", "Weapon 3", "Weapon 4",
    "Weapon 5", "Weapon 6", "Weapon 7", "Weapon 8", "Weapon 9", "Strafe On", "Free Look", "Nudge",
    "Lamp Toggle", "Hud Toggle", "Frag Table Toggle", "Exit Game", "Drop Item", "Kick", "Use", "Chat",
    "Lobby", "Taunt 1", "Taunt 2", "Taunt 3", "Taunt 4", "Taunt 5", "Taunt 6", "Taunt 7", "Taunt 8",
    "Taunt 9", "Taunt 10", "Quick Taunt 1", "Quick Taunt 2", "Quick Taunt 3", "Quick Taunt 4",
    "Quick Taunt 5", "Quick Taunt 6", "Quick Taunt 7", "Quick Taunt 8", "Quick Taunt 9",
    "Quick Taunt 10",
};

// Same index as Control_actionNames. A semicolon separates alternatives and a hyphen joins the
// keys of a chord: "Comma;A;Alt-Left" gives three bindings, the last with two keys. An empty text,
// as for "Very Fast", gives none.
const char* const Control_defaultBindings[CONTROL_ACTION_COUNT] = {
    "Up;W", "Down;S", "Left", "Right", "Comma;A;Alt-Left", "Period;D;Alt-Right", "x;E", "Caps Lock",
    "Left Shift", "", "C", "V-Left;F-Left", "V-Right;F-Right", "Page Up;F-Up", "Page Down;F-Down",
    "Center", "End", "Tab", "Left Shift-Tab;Right Shift-Tab", "Left Bracket", "Right Bracket",
    "Control", "Z;Q", "H", "R", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Alt", "F", "Space",
    "L", "H", "T", "Alt-Q", "G", "K", "Enter", "Alt-Y", "Alt-L", "Shift-F1", "Shift-F2", "Shift-F3",
    "Shift-F4", "Shift-F5", "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9", "Shift-F10", "F1", "F2",
    "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
};

namespace {

// The weight that leaves a channel value unscaled; 1024 would halve it.
constexpr int32_t control_FullWeight = 2048;
// Top bit of a control_heldTime entry, set when the key went down since the previous poll. The
// duration sits in the lower bits, which suffice because Control_GetState only measures ticks that
// are positive as a signed 32-bit number.
constexpr uint32_t control_PressedSincePoll = 0x80000000u;
// Tick length assumed for the first poll, which has no earlier one to measure from.
constexpr uint32_t control_FirstTickMs = 100;

ModuleLife control_life = {"Control", nullptr, false, false};
ControlHost control_host;

MHANDLE control_keyTableBlock;
KeyTableEntry* control_keyTable;   // the block, locked while the module runs
// Number of filled entries at the start of the table; lookups stop there.
int32_t control_keyCount;
// Sorted by key count after loading; control_RunBindings depends on that order.
LIST control_bindings;
LIST control_drivers;
// Time a turn key must be down to reach full rate; 0 means full rate at once.
uint32_t control_yawAccelMs = CONTROL_DEFAULT_ACCEL_MS;
uint32_t control_pitchAccelMs = CONTROL_DEFAULT_ACCEL_MS;
uint32_t control_previousPoll;     // 0: no poll yet
// Channels written by the key bindings in the current poll. Compared with control_writtenBefore,
// the same record for the previous poll, it yields the active and released flags.
uint8_t control_writtenNow[CONTROLLER_CHANNEL_COUNT];
uint8_t control_writtenBefore[CONTROLLER_CHANNEL_COUNT];
// Nesting depth of pauses: the drivers are told only when it leaves 0 and when it returns to 0.
int32_t control_pauseCount;
// Linked through the callers' own ControlWatch objects, so a watch must stay alive until it is
// removed.
ControlWatch* control_watches;
// Limits the message about an unknown key name to one per initialization; reloading the bindings
// does not reset it.
bool control_missingKeyReported;
CONTROLLER_STATE control_defaultState;

// Per-tick scratch, indexed by key.
uint32_t control_heldTime[KBD_KEY_COUNT];
// For how long the key had been down at the middle of its share of the tick; drives the turn and
// pitch ramps.
uint32_t control_holdAge[KBD_KEY_COUNT];
int32_t control_takenBelow[KBD_KEY_COUNT];   // the key is gone for bindings with fewer keys than this

[[gnu::format(printf, 1, 2)]] void control_Warning(const char* format, ...)
{
    // Does nothing before the module has its services. Text beyond 299 characters is cut.
    if (!control_life.phs || !control_life.phs->warningPrint)
        return;
    char text[300];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed through "%s" because the finished text can hold percent signs from a user's binding,
    // which must not be read as a format again.
    control_life.phs->warningPrint("%s", text);
}

// ---- Key table -------------------------------------------------------------------

void control_FreeKeyTable()
{
    // A block can only have come from control_life.phs, so the services exist whenever this branch
    // runs.
    if (control_keyTableBlock) {
        control_life.phs->handleUnlock(control_keyTableBlock);
        control_life.phs->handleFree(control_keyTableBlock);
    }
    control_keyTableBlock = nullptr;
    control_keyTable = nullptr;
    control_keyCount = 0;
}

// Replaces an existing table with an empty one. If the allocation fails, the pointer stays null
// and the count 0, so loading stops at once and each lookup answers -1.
void control_AllocKeyTable()
{
    control_FreeKeyTable();
    control_keyTableBlock = control_life.phs->handleAlloc(CONTROL_KEYTABLE_SIZE * sizeof(KeyTableEntry));
    if (control_keyTableBlock)
        control_keyTable = static_cast<KeyTableEntry*>(control_life.phs->handleLock(control_keyTableBlock));
}

bool control_IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line "name, code": the name runs up to the first comma (blanks inside
// it belong to it), the code is decimal. Returns false for a line that does
// not give both, or whose code is not a key number.
enum class LineResult { ok, blank, noComma, badCode };
// For example, " Page Up , 73" gives the name "Page Up" and the code 73. The entry is written only
// when the whole line has been accepted.
LineResult control_ParseKeyLine(const char* line, KeyTableEntry* entry)
{
    const char* p = line;
    while (control_IsBlank(*p))
        ++p;
    if (!*p)
        return LineResult::blank;
    const char* comma = strchr(p, ',');
    // A comma as the first nonblank character means an empty name, so no stored name is ever
    // empty.
    if (!comma || comma == p)
        return LineResult::noComma;
    const char* nameEnd = comma;
    while (nameEnd > p && control_IsBlank(nameEnd[-1]))
        --nameEnd;
    const char* q = comma + 1;
    while (*q == ' ' || *q == '\t')
        ++q;
    if (*q < '0' || *q > '9')
        return LineResult::badCode;
    uint32_t code = 0;
    while (*q >= '0' && *q <= '9') {
        code = code * 10 + uint32_t(*q - '0');
        // Checked after each digit, so the number cannot overflow however many digits follow: code
        // is at most 127 before the next multiplication.
        if (code >= KBD_KEY_COUNT)
            return LineResult::badCode;
        ++q;
    }
    while (control_IsBlank(*q))
        ++q;
    // Text after the number rejects the line, so "A, 30x" is not taken as 30.
    if (*q)
        return LineResult::badCode;
    // A longer name is cut to the field, and one that fills it has no ending zero. Readers must
    // therefore bound the length, as control_Lookup does with strnlen.
    memset(entry->name, 0, sizeof entry->name);
    memcpy(entry->name, p, std::min<size_t>(size_t(nameEnd - p), sizeof entry->name));
    entry->scanCode = code;
    return LineResult::ok;
}

void control_DebugText(const char* format, const char* argument)
{
    if (control_host.debugText)
        control_host.debugText(format, argument);
}

void control_LoadKeyTable()
{
    control_keyCount = 0;
    if (!control_keyTable)
        return;
    std::string path;
    const char* program = control_host.getProgramPath ? control_host.getProgramPath() : nullptr;
    if (program) {
        // Keeps the folder with its final separator, so "C:\Game\game.exe" becomes "C:\Game\".
        // Without a separator or a program path, the file name is used alone, relative to the
        // current directory.
        path = program;
        size_t cut = path.find_last_of("\\/");
        path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    }
    path += CONTROL_KEYTABLE_FILE;

    ModuleServices* phs = control_life.phs;
    MFILE file = phs->fileOpen(path.c_str(), "r");
    if (!file) {
        control_DebugText("Unable to open keytable.lst!", nullptr);
        return;
    }
    char line[256];
    int lineNumber = 0;
    while (phs->fileGets(file, line, sizeof line)) {
        ++lineNumber;
        size_t length = strlen(line);
        // A full buffer without a line end means that the line goes on. Its remainder has to be
        // read away, or it would be parsed as a line of its own.
        if (length == sizeof line - 1 && line[length - 1] != '\n') {
            // Longer than any key line: drop the rest of it too.
            while (phs->fileGets(file, line, sizeof line) && !strchr(line, '\n')) {
            }
            control_Warning("keytable.lst line %d is too long; skipped\n", lineNumber);
            continue;
        }
        // Tested before parsing because the parser writes straight into the next free entry, which
        // would lie past the end of a full table.
        if (control_keyCount == CONTROL_KEYTABLE_SIZE) {
            control_Warning("keytable.lst: more than 200 keys; line %d and later ignored\n", lineNumber);
            break;
        }
        // The count rises only for an accepted line, so the slot of a rejected one is used again
        // by the next.
        switch (control_ParseKeyLine(line, &control_keyTable[control_keyCount])) {
        case LineResult::ok:
            ++control_keyCount;
            break;
        case LineResult::blank:
            break;
        case LineResult::noComma:
            control_Warning("keytable.lst line %d: no key name before a comma; skipped\n", lineNumber);
            break;
        case LineResult::badCode:
            control_Warning("keytable.lst line %d: no key number 0..127 after the comma; skipped\n", lineNumber);
            break;
        }
    }
    phs->fileClose(file);
}

// ---- Bindings --------------------------------------------------------------------

int32_t control_Lookup(const char* name, size_t length)
{
    // The first entry wins when a name occurs twice. Comparing the lengths as well keeps "Left"
    // from matching "Left Shift", and the name need not end with a zero.
    for (int32_t i = 0; i < control_keyCount; ++i) {
        const KeyTableEntry& entry = control_keyTable[i];
        size_t entryLength = strnlen(entry.name, sizeof entry.name);
        if (entryLength == length && strncasecmp(entry.name, name, length) == 0)
            return int32_t(entry.scanCode);
    }
    return -1;
}

// The key count first, then the order of reading: a stable sort keeps that.
int control_CompareBindings(void* a, void* b)
{
    return static_cast<KeyBinding*>(a)->keyCount - static_cast<KeyBinding*>(b)->keyCount;
}

// Returns 0 to 60000 and writes the result back, so a missing or unusable setting is replaced in
// the user's settings by the default.
uint32_t control_ReadAccel(const char* name)
{
    char value[CONTROL_VALUE_SIZE];
    // The default is in the buffer beforehand, so it stands if the read leaves the buffer
    // untouched.
    snprintf(value, sizeof value, "%u", CONTROL_DEFAULT_ACCEL_MS);
    Drivers_ServiceGetKey(APP_KEY_USER, CONTROL_KEYS_SECTION, name, value, sizeof value);
    value[sizeof value - 1] = 0;
    // Only a plain decimal number of milliseconds (at most a minute) is taken.
    char* end = nullptr;
    unsigned long ms = strtoul(value, &end, 10);
    // strtoul alone would accept leading blanks and a sign, hence the test of the first character.
    // The test of *end refuses "200ms", and a number too large for the type comes back as its
    // maximum, which the upper limit catches.
    if (value[0] < '0' || value[0] > '9' || *end || ms > 60000)
        ms = CONTROL_DEFAULT_ACCEL_MS;
    snprintf(value, sizeof value, "%lu", ms);
    Drivers_ServiceSetKey(APP_KEY_USER, CONTROL_KEYS_SECTION, name, value);
    return uint32_t(ms);
}

// Needs the key table to be loaded, since names become key numbers here. The old list is
// destroyed, so pointers to its bindings become invalid.
void control_LoadBindings()
{
    List_Destroy(control_bindings);
    control_bindings = List_Create(sizeof(KeyBinding), 64);
    control_yawAccelMs = control_ReadAccel(CONTROL_YAW_ACCEL);
    control_pitchAccelMs = control_ReadAccel(CONTROL_PITCH_ACCEL);
    if (!control_bindings)
        return;
    for (int32_t action = 0; action < CONTROL_ACTION_COUNT; ++action) {
        char value[CONTROL_VALUE_SIZE];
        value[0] = 0;
        // A nonzero answer selects the default, which is also stored so that the user's settings
        // show it. A setting read as an empty text is kept and leaves the action unbound.
        if (Drivers_ServiceGetKey(APP_KEY_USER, CONTROL_KEYS_SECTION, Control_actionNames[action], value,
                                  sizeof value) != 0) {
            Drivers_ServiceSetKey(APP_KEY_USER, CONTROL_KEYS_SECTION, Control_actionNames[action],
                                  Control_defaultBindings[action]);
            snprintf(value, sizeof value, "%s", Control_defaultBindings[action]);
        }
        value[sizeof value - 1] = 0;
        control_ParseBinding(control_bindings, action, value);
    }
    // A chord has to be visited before the shorter bindings that share its last key, or those
    // would have fired before it could claim the key.
    List_Sort(control_bindings, control_CompareBindings);
}

// ---- Channels --------------------------------------------------------------------

void control_SetChannel(CONTROLLER_STATE* state, int32_t channel, char mode, int32_t value, int32_t weight)
{
    // Both limits matter: the caller's state may announce fewer channels, and the written arrays
    // have only CONTROLLER_CHANNEL_COUNT entries.
    if (channel < 0 || channel >= state->channelCount || channel >= CONTROLLER_CHANNEL_COUNT)
        return;
    // Cut to 16 bits before weighting, so the product with a weight below 2048 fits in 32 bits. A
    // value of 1000 with weight 512 becomes 250.
    int32_t v = int16_t(value);
    if (weight < 0)
        v = 0;
    else if (weight < control_FullWeight)
        v = v * weight / control_FullWeight;
    ControllerChannel& c = state->channel[channel];
    control_writtenNow[channel] = 1;
    if (mode == 'A')
        c.flags |= CONTROLLER_FLAG_ABSOLUTE;
    else
        c.flags &= uint16_t(~CONTROLLER_FLAG_ABSOLUTE);
    c.value = int16_t(v);
    // Active marks the start of a series: it is set when the previous poll did not write this
    // channel and cleared while the writing goes on.
    if (control_writtenBefore[channel])
        c.flags &= uint16_t(~CONTROLLER_FLAG_ACTIVE);
    else
        c.flags |= CONTROLLER_FLAG_ACTIVE;
}

void control_SetModeBit(CONTROLLER_STATE* state, uint16_t bit)
{
    if (CTL_MODES >= state->channelCount)
        return;
    // Combined with OR instead of going through control_SetChannel, which would replace the value,
    // so strafe mode and free look can be on together.
    state->channel[CTL_MODES].value = int16_t(state->channel[CTL_MODES].value | bit);
    control_writtenNow[CTL_MODES] = 1;
}

void control_ScaleSpeed(CONTROLLER_STATE* state, int32_t percent)
{
    if (CTL_SPEED >= state->channelCount)
        return;
    // Works on the speed already in the state, so simultaneous speed actions multiply: Fast and
    // Very Fast turn 100 into 150 and then 450.
    control_SetChannel(state, CTL_SPEED, 'A', state->channel[CTL_SPEED].value * percent / 100, control_FullWeight);
}

// The ramp of a turn or pitch key: full weight once the key has been down
// for rampMs, proportionally less before.
int32_t control_RampWeight(uint32_t age, uint32_t rampMs)
{
    // Also covers a ramp of 0, which would otherwise divide by zero. With a ramp of 400 ms, an age
    // of 100 ms gives 512, a quarter of full weight.
    if (age >= rampMs)
        return control_FullWeight;
    return int32_t(uint64_t(age) * control_FullWeight / rampMs);
}

int32_t control_Fraction(int32_t full, uint32_t held, uint32_t elapsed)
{
    // A key held for 25 ms of a 100 ms tick gives a quarter of the full value. The caller
    // guarantees that elapsed is not 0; the 64-bit product cannot overflow.
    return int32_t(int64_t(full) * int64_t(held) / int64_t(elapsed));
}

// h is the time held in this tick, e the tick's length and a the key's age, all in milliseconds.
// Most actions replace the channel value, so when two bindings write the same channel, the later
// one in the list decides; the speed and mode actions build on what is there.
void control_ApplyAction(CONTROLLER_STATE* s, int32_t action, uint32_t h, uint32_t e, uint32_t a)
{
    switch (action) {
    case ACTION_MOVE_FORWARD:
    case ACTION_MOVE_BACKWARD: {
        int32_t sign = action == ACTION_MOVE_FORWARD ? 1 : -1;
        control_SetChannel(s, CTL_MOVE, 'A', sign * control_Fraction(CONTROL_FULL_MOVE, h, e), control_FullWeight);
        return;
    }
    case ACTION_STRAFE_LEFT:
    case ACTION_STRAFE_RIGHT: {
        int32_t sign = action == ACTION_STRAFE_RIGHT ? 1 : -1;
        control_SetChannel(s, CTL_STRAFE, 'A', sign * control_Fraction(CONTROL_FULL_MOVE, h, e), control_FullWeight);
        return;
    }
    case ACTION_LEFT:
    case ACTION_RIGHT: {
        // Two factors apply: the share of the tick the key was down, and the ramp that makes a
        // short tap turn more gently than a long hold.
        int32_t v = (action == ACTION_RIGHT ? 1 : -1) * control_Fraction(CONTROL_FULL_MOVE, h, e);
        int32_t weight = control_RampWeight(a, control_yawAccelMs);
        control_SetChannel(s, CTL_TURN, 'R', v, weight);
        control_SetChannel(s, CTL_TURN_ALT, 'R', v, weight);
        return;
    }
    case ACTION_LOOK_UP:
    case ACTION_LOOK_DOWN: {
        int32_t v = (action == ACTION_LOOK_UP ? 1 : -1) * control_Fraction(CONTROL_FULL_PITCH, h, e);
        int32_t weight = control_RampWeight(a, control_pitchAccelMs);
        control_SetChannel(s, CTL_PITCH, 'R', v, weight);
        control_SetChannel(s, CTL_PITCH_ALT, 'R', v, weight);
        return;
    }
    case ACTION_LOOK_FORWARD:
        for (int32_t channel : {CTL_PITCH, CTL_PITCH_ALT, CTL_LOOK_YAW, CTL_LOOK_PITCH})
            control_SetChannel(s, channel, 'A', 0, control_FullWeight);
        return;
    // The look directions are fixed positions, independent of how long the key was held. -32768 is
    // the lowest value a 16-bit channel can hold.
    case ACTION_LOOK_LEFT: control_SetChannel(s, CTL_LOOK_YAW, 'A', -16384, control_FullWeight); return;
    case ACTION_LOOK_RIGHT: control_SetChannel(s, CTL_LOOK_YAW, 'A', 16384, control_FullWeight); return;
    case ACTION_LOOK_BACK: control_SetChannel(s, CTL_LOOK_YAW, 'A', -32768, control_FullWeight); return;
    case ACTION_JUMP: control_SetChannel(s, CTL_JUMP, 'A', CONTROL_FULL_MOVE, control_FullWeight); return;
    case ACTION_CROUCH: control_SetChannel(s, CTL_CROUCH, 'A', CONTROL_FULL_MOVE, control_FullWeight); return;
    case ACTION_SLOW: control_ScaleSpeed(s, 66); return;
    case ACTION_FAST: control_ScaleSpeed(s, 150); return;
    case ACTION_VERY_FAST: control_ScaleSpeed(s, 300); return;
    case ACTION_MAP: control_SetChannel(s, CTL_MAP, 'R', 1, control_FullWeight); return;
    case ACTION_SUPER_MAP: control_SetChannel(s, CTL_MAP, 'R', 2, control_FullWeight); return;
    case ACTION_NEXT_SMALLER_WEAPON: control_SetChannel(s, CTL_WEAPON, 'R', -1, control_FullWeight); return;
    case ACTION_NEXT_BIGGER_WEAPON: control_SetChannel(s, CTL_WEAPON, 'R', 1, control_FullWeight); return;
    case ACTION_DISARM: control_SetChannel(s, CTL_WEAPON, 'A', 0, control_FullWeight); return;
    case ACTION_STRAFE_ON: control_SetModeBit(s, 1); return;
    case ACTION_FREE_LOOK: control_SetModeBit(s, 2); return;
    case ACTION_CHAT: control_SetChannel(s, CTL_TALK, 'A', 0, control_FullWeight); return;
    default: break;
    }
    // Relies on the nine weapon actions being numbered consecutively: "Weapon 3" writes 3. The
    // channel is shared with Disarm, which writes 0, and with the relative steps of -1 and 1.
    if (action >= ACTION_WEAPON_1 && action < ACTION_WEAPON_1 + 9) {
        control_SetChannel(s, CTL_WEAPON, 'A', action - ACTION_WEAPON_1 + 1, control_FullWeight);
        return;
    }
    // One channel carries all talk actions: taunts write 1 to 10, quick taunts -1 to -10 and Chat
    // 0. Chat can thus be told from silence only by the channel's flags, not by its value.
    if (action >= ACTION_TAUNT_1 && action < ACTION_TAUNT_1 + 10) {
        control_SetChannel(s, CTL_TALK, 'A', action - ACTION_TAUNT_1 + 1, control_FullWeight);
        return;
    }
    if (action >= ACTION_QUICK_TAUNT_1 && action < ACTION_QUICK_TAUNT_1 + 10) {
        control_SetChannel(s, CTL_TALK, 'A', -(action - ACTION_QUICK_TAUNT_1 + 1), control_FullWeight);
        return;
    }
    static constexpr struct {
        int32_t action;
        int32_t channel;
    } pressChannels[] = {
        {ACTION_FIRE_SMALL, CTL_FIRE_SMALL}, {ACTION_FIRE_BIG, CTL_FIRE_BIG},
        {ACTION_FIRE_OTHER, CTL_FIRE_OTHER}, {ACTION_RELOAD, CTL_RELOAD},
        {ACTION_NUDGE, CTL_NUDGE}, {ACTION_LAMP_TOGGLE, CTL_LAMP},
        {ACTION_HUD_TOGGLE, CTL_HUD}, {ACTION_FRAG_TABLE_TOGGLE, CTL_FRAGS},
        {ACTION_EXIT_GAME, CTL_EXIT}, {ACTION_DROP_ITEM, CTL_DROP},
        {ACTION_KICK, CTL_KICK}, {ACTION_USE, CTL_USE}, {ACTION_LOBBY, CTL_LOBBY},
    };
    // An action found neither above nor in this table changes no channel.
    for (const auto& row : pressChannels) {
        if (row.action == action) {
            control_SetChannel(s, row.channel, 'A', 1, control_FullWeight);
            return;
        }
    }
}

// How long each key was down during the tick (previous, now], capped to the
// tick, and how long it had been down at the middle of its share.
void control_MeasureKeys(const KbdKeyState* keys, uint32_t previous, uint32_t now)
{
    // Unsigned subtraction gives the right length even when the millisecond clock wraps between
    // two polls.
    uint32_t elapsed = now - previous;
    for (uint32_t k = 0; k < KBD_KEY_COUNT; ++k) {
        const KbdKeyState& key = keys[k];
        // Offsets from the previous poll, so a clock reading from before the
        // tick or after now cannot wrap the arithmetic.
        int64_t start = 0;
        uint32_t pressed = 0;
        // Signed offset of the press from the previous poll; zero or less means the key was
        // already down when the tick began.
        int64_t down = int64_t(int32_t(key.pressTime - previous));
        if (down > 0) {
            // A press at exactly the current time would have no duration and be lost to the
            // bindings, so it is moved back by 1 ms: in a 50 ms tick it runs from 49 to 50.
            start = down == int64_t(elapsed) ? down - 1 : down;
            pressed = control_PressedSincePoll;
        }
        int64_t end;
        // A press later than the last release means the key is still down, so its share reaches
        // the end of the tick. Otherwise it ends at the release, or at 0 if that came before the
        // tick.
        if (key.pressTime > key.releaseTime)
            end = elapsed;
        else
            end = std::max<int64_t>(int32_t(key.releaseTime - previous), 0);
        start = std::clamp<int64_t>(start, 0, elapsed);
        end = std::clamp<int64_t>(end, 0, elapsed);
        uint32_t held = end > start ? uint32_t(end - start) : 0;
        // A press and release within the same millisecond leaves only the flag. That is enough for
        // a watch, but a binding, which masks the flag out, does not fire.
        control_heldTime[k] = held ? (held | pressed) : pressed;
        // With polls at 1000 and 1050 and a press at 1020 still held, start is 20 and end 50: held
        // is 30, the middle 1035 and the age 15. The sum is 64 bits wide because two clock values
        // can exceed 32.
        uint64_t middle = (uint64_t(previous) + uint64_t(start) + uint64_t(previous) + uint64_t(end)) >> 1;
        control_holdAge[k] = uint32_t(middle - key.pressTime);
    }
}

// Must run after the measuring and before the bindings, since it takes keys away by clearing their
// held time. When two watches name the same key, the earlier one in the list gets it.
void control_RunWatches()
{
    for (ControlWatch* watch = control_watches; watch; watch = watch->next) {
        if (watch->result)
            *watch->result = 0;
        // A code of 0 ends the list early, so key 0 cannot be watched.
        for (int i = 0; i < CONTROL_WATCH_KEYS && watch->scanCodes[i]; ++i) {
            int32_t key = watch->scanCodes[i];
            if (key < 0 || key >= int32_t(KBD_KEY_COUNT) || !control_heldTime[key])
                continue;
            if (watch->result)
                *watch->result |= 1;
            // Done even without a result pointer, so such a watch simply blocks its keys from the
            // bindings.
            control_heldTime[key] = 0;
        }
    }
}

// Bindings in list order (most keys first). A firing binding takes its last
// key away from the shorter bindings of this tick, so "Alt-Left" keeps the
// plain "Left" from turning while Alt still sets the strafe mode; bindings of
// the same length that share a key all fire (H is both "Fire (Other)" and
// "Hud Toggle").
void control_RunBindings(CONTROLLER_STATE* state, KbdKeyState* keys, uint32_t elapsed)
{
    memset(control_takenBelow, 0, sizeof control_takenBelow);
    // The list itself keeps the position of the walk, so nothing called inside this loop may walk
    // control_bindings.
    for (KeyBinding* binding = static_cast<KeyBinding*>(List_GetFirst(control_bindings)); binding;
         binding = static_cast<KeyBinding*>(List_GetNext(control_bindings))) {
        uint32_t held = UINT32_MAX;
        uint32_t age = UINT32_MAX;
        int32_t count = binding->keyCount;
        bool known = count > 0 && count <= CONTROL_CHORD_KEYS;
        for (int32_t i = 0; known && i < count; ++i) {
            int32_t key = binding->scanCodes[i];
            // Names that were not found are stored as -1; one such key disables the whole chord.
            if (key < 0 || key >= int32_t(KBD_KEY_COUNT)) {
                known = false;
                break;
            }
            // After "Alt-Left" fires, the entry for Left is 2, so the plain "Left" with count 1
            // sees a held time of 0. A second binding of two keys still sees the real one.
            uint32_t keyHeld = control_takenBelow[key] > count ? 0 : control_heldTime[key];
            // A chord lasts as long as its shortest-held key and is as old as its youngest: Alt
            // held for 50 ms and Left for 20 ms count as 20 ms.
            held = std::min(held, keyHeld & ~control_PressedSincePoll);
            age = std::min(age, control_holdAge[key]);
        }
        if (!known || held == 0)
            continue;
        // Clears the pressed bit in the keyboard's key states for each key of the chord, not just
        // the last, so whoever reads that array later does not find it set by a press that fired a
        // binding.
        for (int32_t i = 0; i < count; ++i)
            keys[binding->scanCodes[i]].state &= ~KBD_KEY_PRESSED;
        int32_t last = binding->scanCodes[count - 1];
        // The maximum keeps the claim of a longer chord when a shorter one ending in the same key
        // fires later.
        control_takenBelow[last] = std::max(control_takenBelow[last], count);
        control_ApplyAction(state, binding->action, held, elapsed, age);
    }
}

template <typename Call>
void control_ForEachDriver(Call call)
{
    // The driver list keeps the position of the walk, so a call must not start another walk over
    // it.
    for (auto* record = static_cast<InputDriverRecord*>(List_GetFirst(control_drivers)); record;
         record = static_cast<InputDriverRecord*>(List_GetNext(control_drivers)))
        call(record);
}

void control_ShutdownDrivers()
{
    // Each driver is shut down before the list is freed, because the function pointers live in its
    // records. A slot can be empty, for instance when a driver failed to load.
    control_ForEachDriver([](InputDriverRecord* record) {
        if (record->common.Shutdown)
            record->common.Shutdown();
    });
    Drivers_FreeList(control_drivers);
    control_drivers = nullptr;
}

}  // namespace

// ---- Public ----------------------------------------------------------------------

void Control_SetHost(const ControlHost* host)
{
    control_host = host ? *host : ControlHost{};
}

const ControlHost* Control_GetHost(void)
{
    // Points to the module's own copy, so a later Control_SetHost shows through a pointer obtained
    // earlier.
    return &control_host;
}

int Control_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&control_life, services, desc, Control_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Control_SysTerminate;
        desc->startup = Control_SysStartup;
        desc->shutdown = Control_SysShutdown;
        desc->save = Control_SysSave;
        desc->restore = Control_SysRestore;
        desc->pause = Control_PauseDrivers;
        // Wrapped to drop the int result.
        desc->resume = [] { Control_ResumeDrivers(); };
    }
    control_missingKeyReported = false;
    control_previousPoll = 0;
    memset(control_writtenNow, 0, sizeof control_writtenNow);
    memset(control_writtenBefore, 0, sizeof control_writtenBefore);
    return 0;
}

void Control_SysTerminate(void)
{
    ModuleLife_Terminate(&control_life);
}

int Control_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&control_life) != 0)
        return 1;
    control_pauseCount = 0;
    // The order is fixed: the table needs its memory before it is filled, and the bindings need
    // the filled table to turn names into key numbers.
    control_AllocKeyTable();
    control_LoadKeyTable();
    control_LoadBindings();
    // With no channel counted as written, the first poll releases nothing and a first write counts
    // as active.
    memset(control_writtenBefore, 0, sizeof control_writtenBefore);

    // Disabling the drivers leaves the list empty; the key bindings work all the same.
    bool disabled = control_host.inputDriversDisabled && control_host.inputDriversDisabled();
    control_drivers = disabled ? nullptr : Drivers_ListDrivers(DRIVER_KIND_INPUT, sizeof(InputDriverRecord));
    control_ForEachDriver([](InputDriverRecord* record) {
        // A driver that does not load stays in the list but is not started.
        if (Drivers_Load(&record->common, INPUT_DRIVER_EXPORTS) == 0 && record->common.Startup)
            record->common.Startup(nullptr);
    });
    ModuleLife_Started(&control_life);
    return 0;
}

void Control_SysShutdown(void)
{
    // Tested before ModuleLife_Shutdown, which updates the life record. Without a completed
    // startup, nothing below is released.
    if (!control_life.started) {
        ModuleLife_Shutdown(&control_life);
        return;
    }
    ModuleLife_Shutdown(&control_life);
    List_Destroy(control_bindings);
    control_bindings = nullptr;
    control_ShutdownDrivers();
    control_FreeKeyTable();
}

int Control_SysSave(SaveTransferFunc transfer)
{
    // Only the module's header goes into the save; the bindings live in the user's settings and
    // are not part of it.
    int result = ModuleLife_SaveHeader(&control_life, transfer, ModuleTag("CtrB"), "Saving: Control System");
    if (result == 0)
        ModuleLife_Success(&control_life);
    return result ? 1 : 0;
}

int Control_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&control_life, transfer, ModuleTag("CtrB")) != 0)
        return 1;
    ModuleLife_Success(&control_life);
    return 0;
}

int Control_InitState(CONTROLLER_STATE* state)
{
    // The count set here bounds later channel writes, so a state has to pass through this function
    // before Control_GetState uses it.
    memset(state, 0, sizeof *state);
    state->channelCount = CONTROLLER_CHANNEL_COUNT;
    state->channelSize = sizeof(ControllerChannel);
    return 0;
}

CONTROLLER_STATE* Control_GetDefaultState(void)
{
    // One shared buffer, cleared on each call, so the result of an earlier call loses its
    // contents.
    Control_InitState(&control_defaultState);
    return &control_defaultState;
}

void Control_GetState(CONTROLLER_STATE* state)
{
    // Starting from 100 each time keeps the percentages of the speed actions from accumulating
    // from poll to poll.
    control_SetChannel(state, CTL_SPEED, 'A', 100, control_FullWeight);
    if (CTL_SPEED < state->channelCount)
        state->channel[CTL_SPEED].flags |= CONTROLLER_FLAG_UNSCALED;
    // Channel 23 counts as written only when a speed action fires.
    memset(control_writtenNow, 0, sizeof control_writtenNow);

    // Without bindings, keyboard context or services the key part is skipped, but the release
    // marks and the drivers below still run.
    KbdContext* context = Kbd_GetDefaultContext();
    if (control_bindings && context && control_life.phs) {
        KbdKeyState* keys = Kbd_GetKeyStates(context, nullptr);
        uint32_t now = control_life.phs->getTime();
        // A first poll at 5000 counts as a tick from 4900. Below 100 ms the tick starts at 0,
        // which avoids an unsigned wrap.
        if (control_previousPoll == 0)
            control_previousPoll = now >= control_FirstTickMs ? now - control_FirstTickMs : 0;
        uint32_t previous = control_previousPoll;
        uint32_t elapsed = now - previous;
        // Skips a clock that stood still, which would divide by zero in control_Fraction, and one
        // that went backwards.
        if (elapsed > 0 && int32_t(elapsed) > 0) {
            control_MeasureKeys(keys, previous, now);
            control_RunWatches();
            control_RunBindings(state, keys, elapsed);
        }
        control_previousPoll = now;
    }

    int32_t channels = std::min<int32_t>(state->channelCount, CONTROLLER_CHANNEL_COUNT);
    for (int32_t channel = 0; channel < channels; ++channel) {
        // Released is set on the first poll that no longer writes a channel. A channel unwritten
        // in the previous poll keeps its flag as it is.
        if (!control_writtenBefore[channel])
            continue;
        if (control_writtenNow[channel])
            state->channel[channel].flags &= uint16_t(~CONTROLLER_FLAG_RELEASED);
        else
            state->channel[channel].flags |= CONTROLLER_FLAG_RELEASED;
    }
    // Only after the loop above, which still needs the previous poll's record.
    memcpy(control_writtenBefore, control_writtenNow, sizeof control_writtenBefore);

    // The drivers come last, so they find the key results in place and can change them.
    control_ForEachDriver([state](InputDriverRecord* record) {
        if (record->entry.GetControllerState)
            record->entry.GetControllerState(state);
    });
}

int Control_PauseDrivers(void)
{
    // Only the outermost pause reaches the drivers: after two pauses, it takes two resumes before
    // they run again.
    if (control_pauseCount == 0) {
        control_ForEachDriver([](InputDriverRecord* record) {
            if (record->common.Pause)
                record->common.Pause();
        });
    }
    ++control_pauseCount;
    return 0;
}

int Control_ResumeDrivers(void)
{
    // A resume without a matching pause is ignored, so the count cannot go negative and swallow a
    // later pause.
    if (control_pauseCount == 0)
        return 0;
    if (--control_pauseCount == 0) {
        control_ForEachDriver([](InputDriverRecord* record) {
            if (record->common.Resume)
                record->common.Resume();
        });
    }
    return 0;
}

// Rereads the key table and the bindings without touching the drivers. Pointers from
// Control_GetKeyTable and Control_GetBindings become invalid.
void Control_ReloadBindings(void)
{
    if (!control_life.phs)
        return;
    List_Destroy(control_bindings);
    // Cleared because control_LoadBindings destroys whatever list is still here and would
    // otherwise destroy the same one twice.
    control_bindings = nullptr;
    control_AllocKeyTable();
    control_LoadKeyTable();
    control_LoadBindings();
    memset(control_writtenBefore, 0, sizeof control_writtenBefore);
}

ControlWatch* Control_AddWatch(ControlWatch* watch)
{
    if (!watch)
        return nullptr;
    // Walks to the end, so watches keep the order in which they were added, which is also their
    // priority for a shared key. Adding one twice changes nothing.
    ControlWatch** link = &control_watches;
    while (*link) {
        if (*link == watch)
            return watch;
        link = &(*link)->next;
    }
    watch->next = nullptr;
    *link = watch;
    return watch;
}

void Control_RemoveWatch(ControlWatch* watch)
{
    // Following the address of each link lets the first watch be removed like the others. A null
    // watch matches nothing.
    for (ControlWatch** link = &control_watches; *link; link = &(*link)->next) {
        if (*link == watch) {
            *link = watch->next;
            break;
        }
    }
    if (watch)
        watch->next = nullptr;
}

// Appends one binding per alternative and returns the last one added, or null when there was none.
// "Alt-Left;A" adds a chord of two keys and then a single key.
KeyBinding* control_ParseBinding(LIST list, int32_t action, const char* text)
{
    if (!list || !text)
        return nullptr;
    KeyBinding* last = nullptr;
    KeyBinding chord{};
    chord.action = action;
    bool tooLong = false;
    bool anyName = false;
    const char* name = text;
    for (const char* p = text;; ++p) {
        // The ending zero counts as a separator too, so the last key and chord are finished by the
        // same code as the others.
        if (*p != '-' && *p != ';' && *p != 0)
            continue;
        size_t length = size_t(p - name);
        if (length > 0)
            anyName = true;
        // An eleventh key does not fit in the chord. Reading goes on to its end, so that the
        // alternatives after the semicolon are still used.
        if (chord.keyCount == CONTROL_CHORD_KEYS) {
            tooLong = true;
        } else {
            // An unknown or empty name is stored as -1, so the chord keeps its length and its
            // place in the list but cannot fire.
            int32_t code = control_Lookup(name, length);
            if (code < 0 && length > 0 && !control_missingKeyReported) {
                control_missingKeyReported = true;
                std::string missing(name, length);
                control_DebugText("Unable to find scan code for key %s!", missing.c_str());
            }
            chord.scanCodes[chord.keyCount++] = code;
        }
        name = p + 1;
        if (*p == '-')
            continue;
        // The chord ends here.
        if (tooLong) {
            control_Warning("Key binding \"%s\" (action %d): a chord of more than 10 keys is ignored\n", text,
                            int(action));
        } else if (anyName) {
            auto* item = static_cast<KeyBinding*>(List_AddItem(list));
            if (!item)
                return last;
            *item = chord;
            last = item;
        }
        chord = KeyBinding{};
        chord.action = action;
        tooLong = false;
        anyName = false;
        if (*p == 0)
            break;
    }
    return last;
}

// Points into the module's own block, valid until the next reload or shutdown; null with a count
// of 0 when there is no table.
const KeyTableEntry* Control_GetKeyTable(int32_t* count)
{
    if (count)
        *count = control_keyCount;
    return control_keyTable;
}

int32_t Control_FindScanCode(const char* name)
{
    // Ignores case; -1 for null or an unknown name.
    return name ? control_Lookup(name, strlen(name)) : -1;
}

LIST Control_GetBindings(void)
{
    return control_bindings;
}

LIST Control_GetDriverList(void)
{
    // Null while the module is not started or when the input drivers are disabled; the module
    // keeps ownership.
    return control_drivers;
}
