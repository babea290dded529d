// The keyboard driver's view of the key bindings: the stored format of the
// "Keys" values that the game applies itself, the driver's actions with
// their default values, the key names by scan code, and the chord values
// derived from the plain keys of modifier actions.
//
// A stored value is a list of tokens separated by ";"; a token is a key name
// or a chord: two key names joined by "-", the modifier key first. The
// driver edits two plain keys per action; chords are rebuilt from them.
// Preferences are reached through sharedAppServices (the current user's
// "Keys" section, key type APP_KEY_USER).
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
    KEYCFG_ACTION_COUNT = 45,
    KEYCFG_KEYNAME_COUNT = 85,    // set-1 scan codes 0x00..0x54
    KEYCFG_READ_SIZE = 256,       // characters read of a value
    KEYCFG_CHORD_READ_SIZE = 1000,// characters read of a value whose chords are rebuilt
    KEYCFG_WRITE_SIZE = 150,      // characters written when two keys are stored
};

inline constexpr char KEYCFG_SECTION[] = "Keys";

struct KeyCfgAction {
    const char* name;             // the preference name
    const char* defaultValue;
};
extern const KeyCfgAction KeyCfg_actions[KEYCFG_ACTION_COUNT];

// Key names indexed by set-1 scan code without the extended bit; index 0 is "".
extern const char* const KeyNames[KEYCFG_KEYNAME_COUNT];
// The name of a key, "" for a code outside the table.
const char* KeyCfg_KeyName(uint32_t scanCode);

// The two plain keys of one value; "" where there is none.
struct KeyCfgKeys {
    std::string key1;
    std::string key2;
};

// The first two tokens of value that contain no "-", in order; an empty
// token counts (";Q" gives "" and "Q"), so each key keeps its column.
KeyCfgKeys KeyCfg_SplitBinding(const char* value);
// What storing two keys writes: key1, then ";" key2 when both are given;
// key2 alone when key1 is empty; "" when both are. Cut to KEYCFG_WRITE_SIZE
// characters at a token boundary.
std::string KeyCfg_FormatBinding(const std::string& key1, const std::string& key2);

// The action's index by preference name, -1 when the driver has no such action.
int32_t KeyCfg_FindAction(const char* name);
// The plain keys of the action's stored value (empty when absent) and of its default.
KeyCfgKeys KeyCfg_LoadBinding(int32_t action);
KeyCfgKeys KeyCfg_LoadDefaultBinding(int32_t action);
// Stores two keys as the action's whole value (chords included are replaced). 0 when written.
int KeyCfg_SaveBinding(int32_t action, const std::string& key1, const std::string& key2);

// Rebuilds the values of the actions that take chords of a modifier action's
// keys with a base action's keys (Strafe Left: Strafe On with Left, ...):
// each becomes its own plain keys followed by every modifier-base chord.
void KeyCfg_AddChordBindings(void);
// The value that KeyCfg_AddChordBindings stores for an action with these
// plain keys, modifier keys and base keys.
std::string KeyCfg_ChordValue(const KeyCfgKeys& own, const KeyCfgKeys& modifier, const KeyCfgKeys& base);

// ---- The configuration dialog ("CONFIG") ------------------------------------------

typedef struct OsWindowTag* OsWindow;

// Runs the dialog over parent's client area to its end, between the host's
// pauseSystem and resumeSystem: two keys per action on three pages, Enter
// (or a double click) on a field and then a key replaces the field's key,
// Delete empties it, equal keys are marked, Defaults shows the default keys,
// Accept stores every row and rebuilds the chords.
void KeyCfg_Configure(OsWindow parent);

// Dialog ids.
enum : int32_t {
    KEYCFG_ID_STATUS = 1286,
    KEYCFG_ID_DEFAULTS = 1004,
    KEYCFG_ID_ACCEPT = 1,
    KEYCFG_ID_CANCEL = 2,
};
inline constexpr char KEYCFG_STATUS_CAPTURE[] = "Hit new key";
inline constexpr char KEYCFG_STATUS_CONFLICT[] = "The items in RED are in conflict with each other.";
inline constexpr char KEYCFG_STATUS_NORMAL[] = "ENTER to change or DELETE to kill selected field";
