/*
 * Translates between the stored text of a key binding, a pair of plain keys and a value with
 * chords, using fixed tables of actions and key names. Loading goes from an action index through
 * the preference store to a split into two keys; saving joins two keys and stores them under the
 * action's name. A save replaces the whole value and with it the chords, so
 * KeyCfg_AddChordBindings has to run after the last save. The -1 of a failed action search may be
 * passed on: loading then gives empty keys and saving returns 1.
 */
#include "drivers/input/KeyCfg.h"

#include <cstring>
#include <vector>

#include "drivers/common/DrvLib.h"

// The position in this table is the action index used by the load and save functions. The name
// doubles as the preference name, so renaming an action detaches it from values already stored.
const KeyCfgAction KeyCfg_actions[KEYCFG_ACTION_COUNT] = {
    {"Move Forward", "Up;W"},
    {"Move Backward", "Down;S"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Strafe Left", "Comma;A"},
    {"Strafe Right", "Period;D"},
    {"Jump", "x;E"},
    {"Slow", "Caps Lock"},
    {"Fast", "Left Shift;Right Shift"},
    {"Very Fast", "Left Shift-Caps Lock;Right Shift-Caps Lock"},
    {"Crouch", "C"},
    {"Look Left", "V-Left;F-Left"},
    {"Look Right", "V-Right;F-Right"},
    {"Look Up", "Page Up;F-Up"},
    {"Look Down", "Page Down;F-Down"},
    {"Look Forward", "Center"},
    {"Look Back", "End"},
    {"Map", "Tab"},
    {"Super Map", "Left Shift-Tab;Right Shift-Tab"},
    {"Next Smaller Weapon", "Left Bracket"},
    {"Next Bigger Weapon", "Right Bracket"},
    {"Use Weapon", "I"},
    {"Fire (Small)", "Control"},
    {"Fire (Big)", "Z;Q"},
    {"Fire (Other)", "A"},
    {"Reload", "R"},
    {"Disarm", "0"},
    {"Weapon 1", "1"},
    {"Weapon 2", "2"},
    {"Weapon 3", "3"},
    {"Weapon 4", "4"},
    {"Weapon 5", "5"},
    {"Weapon 6", "6"},
    {"Weapon 7", "7"},
    {"Weapon 8", "8"},
    {"Weapon 9", "9"},
    {"Strafe On", "Alt"},
    {"Free Look", "F"},
    {"Nudge", "Space"},
    {"Lamp Toggle", "L"},
    {"Use", "Enter"},
    {"Frag Table Toggle", "T"},
    {"Exit Game", "Alt-Q"},
    {"Drop Item", "G"},
    {"Kick", "K"},
};

// The position is the scan code, so no entry may be inserted or moved: Enter must stay at 28 and
// Delete at 83, which the dialog's loop tests by number.
const char* const KeyNames[KEYCFG_KEYNAME_COUNT] = {
    "", "Escape", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Minus", "Plus", "Back", "Tab",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "Left Bracket", "Right Bracket", "Enter",
    "Control", "A", "S", "D", "F", "G", "H", "J", "K", "L", "Colon", "Quote", "Tilda", "Left Shift",
    "Backslash", "Z", "X", "C", "V", "B", "N", "M", "Comma", "Period", "Slash", "Right Shift", "Star",
    "Alt", "Space", "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "Num Lock", "Scroll Lock", "Home", "Up", "Page Up", "Grey Minus", "Left", "Center", "Right",
    "Grey Plus", "End", "Down", "Page Down", "Insert", "Delete", "SysRQ",
};

namespace {

// The rows whose values take chords: the action, its modifier action and its base action.
struct ChordRow {
    const char* action;
    const char* modifier;
    const char* base;
};
// No modifier or base action here is also a rebuilt one, so the order of the rows does not matter:
// no row reads a value that another has just rewritten.
constexpr ChordRow keycfg_chordRows[] = {
    {"Strafe Left", "Strafe On", "Left"},
    {"Strafe Right", "Strafe On", "Right"},
    {"Look Left", "Free Look", "Left"},
    {"Look Right", "Free Look", "Right"},
    {"Look Forward", "Free Look", "Move Forward"},
    {"Look Back", "Free Look", "Move Backward"},
};

// The action's stored value, at most limit characters; "" when absent.
std::string keycfg_ReadValue(const char* name, int32_t limit)
{
    // One character more than the limit leaves room for the terminator, which is set again after
    // the read in case the value fills the buffer.
    std::vector<char> buffer(size_t(limit) + 1, 0);
    if (sharedAppServices.getKey(APP_KEY_USER, KEYCFG_SECTION, name, buffer.data(), limit + 1) != 0)
        return std::string();
    buffer[size_t(limit)] = 0;
    return std::string(buffer.data());
}

void keycfg_Append(std::string& value, const std::string& token)
{
    // The separator goes only between tokens; a leading one would be read back as an empty first
    // key.
    if (!value.empty())
        value += ';';
    value += token;
}

}  // namespace

const char* KeyCfg_KeyName(uint32_t scanCode)
{
    return scanCode < uint32_t(KEYCFG_KEYNAME_COUNT) ? KeyNames[scanCode] : "";
}

KeyCfgKeys KeyCfg_SplitBinding(const char* value)
{
    KeyCfgKeys keys;
    if (!value)
        return keys;
    int found = 0;
    const char* token = value;
    // Chords are skipped without counting, so "V-Left;F-Left" gives two empty keys and "Page
    // Up;F-Up" gives "Page Up" and "".
    while (found < 2) {
        const char* end = strchr(token, ';');
        size_t length = end ? size_t(end - token) : strlen(token);
        std::string text(token, length);
        // An empty token still takes its place: a key's position is its
        // column in the dialog.
        if (text.find('-') == std::string::npos)
            (found++ == 0 ? keys.key1 : keys.key2) = text;
        if (!end)
            break;
        token = end + 1;
    }
    return keys;
}

std::string KeyCfg_FormatBinding(const std::string& key1, const std::string& key2)
{
    std::string value;
    // A key that does not fit is left out whole, since a shortened name would match no key.
    if (!key1.empty() && key1.size() <= size_t(KEYCFG_WRITE_SIZE))
        value = key1;
    // The 1 stands for the separator: with a first key of 100 characters, the second may have at
    // most 49.
    if (!key2.empty() && value.size() + 1 + key2.size() <= size_t(KEYCFG_WRITE_SIZE))
        keycfg_Append(value, key2);
    return value;
}

int32_t KeyCfg_FindAction(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < KEYCFG_ACTION_COUNT; ++i)
        if (strcmp(KeyCfg_actions[i].name, name) == 0)
            return i;
    return -1;
}

KeyCfgKeys KeyCfg_LoadBinding(int32_t action)
{
    if (action < 0 || action >= KEYCFG_ACTION_COUNT)
        return KeyCfgKeys{};
    return KeyCfg_SplitBinding(keycfg_ReadValue(KeyCfg_actions[action].name, KEYCFG_READ_SIZE).c_str());
}

KeyCfgKeys KeyCfg_LoadDefaultBinding(int32_t action)
{
    if (action < 0 || action >= KEYCFG_ACTION_COUNT)
        return KeyCfgKeys{};
    return KeyCfg_SplitBinding(KeyCfg_actions[action].defaultValue);
}

int KeyCfg_SaveBinding(int32_t action, const std::string& key1, const std::string& key2)
{
    if (action < 0 || action >= KEYCFG_ACTION_COUNT)
        return 1;
    std::string value = KeyCfg_FormatBinding(key1, key2);
    return sharedAppServices.setKey(APP_KEY_USER, KEYCFG_SECTION, KeyCfg_actions[action].name, value.c_str());
}

std::string KeyCfg_ChordValue(const KeyCfgKeys& own, const KeyCfgKeys& modifier, const KeyCfgKeys& base)
{
    std::string value;
    if (!own.key1.empty()) {
        value = own.key1;
        if (!own.key2.empty())
            keycfg_Append(value, own.key2);
    }
    // Every modifier key is paired with every base key, up to four chords. Own keys Comma and A,
    // modifier Alt and base Left give "Comma;A;Alt-Left"; an empty key on either side gives no
    // chord.
    for (const std::string* m : {&modifier.key1, &modifier.key2}) {
        for (const std::string* b : {&base.key1, &base.key2}) {
            if (!m->empty() && !b->empty())
                keycfg_Append(value, *m + "-" + *b);
        }
    }
    return value;
}

void KeyCfg_AddChordBindings(void)
{
    for (const ChordRow& row : keycfg_chordRows) {
        // Splitting drops the chords of an earlier run, so repeated rebuilding does not pile them
        // up. The larger read size is for values that have grown long with chords.
        KeyCfgKeys own = KeyCfg_SplitBinding(keycfg_ReadValue(row.action, KEYCFG_CHORD_READ_SIZE).c_str());
        // Modifier and base keys come from the store, not from the defaults; an action without a
        // stored value contributes no chords.
        KeyCfgKeys modifier = KeyCfg_LoadBinding(KeyCfg_FindAction(row.modifier));
        KeyCfgKeys base = KeyCfg_LoadBinding(KeyCfg_FindAction(row.base));
        std::string value = KeyCfg_ChordValue(own, modifier, base);
        sharedAppServices.setKey(APP_KEY_USER, KEYCFG_SECTION, row.action, value.c_str());
    }
}
