/*
 * Tests the code that splits, formats, stores and rebuilds key bindings, compiled into the test
 * itself, and then the built mrkbd.so through its exports. For the first part, the fixture hands
 * the driver code a getKey and setKey that work on an in-memory map, so a test puts values into
 * the map, calls the binding functions and compares the map or the returned keys.
 * DrvLib_CopyServices must come before such a call, because the binding code reaches the map
 * through those services.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <map>
#include <string>

#include "drivers/common/DrvLib.h"
#include "drivers/input/KeyCfg.h"
#include "platform/OsLibrary.h"
#include "platform/OsStrings.h"

namespace {

// The current user's "Keys" section as the host's getKey / setKey see it.
std::map<std::string, std::string> keys;
// Counts requests for anything but the user's "Keys" section; the tests expect it to stay 0.
int otherCalls;

int getKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size)
{
    if (type != APP_KEY_USER || strcmp(section, "Keys") != 0) {
        ++otherCalls;
        return 1;
    }
    // A value has to fit together with its terminating zero. If it does not, the call fails and
    // leaves the buffer untouched instead of cutting a key name short.
    auto it = keys.find(name);
    if (it == keys.end() || it->second.size() + 1 > size_t(size))
        return 1;
    memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 0;
}

int setKey(int32_t type, const char* section, const char* name, const char* data)
{
    if (type != APP_KEY_USER || strcmp(section, "Keys") != 0) {
        ++otherCalls;
        return 1;
    }
    keys[name] = data;
    return 0;
}

class KeyCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keys.clear();
        otherCalls = 0;
        _AppServices services{};
        services.getKey = getKey;
        services.setKey = setKey;
        ASSERT_EQ(DrvLib_CopyServices(&services), 0);
    }
    void TearDown() override { DrvLib_ResetServices(); }

    // Not part of SetUp: tests start with an empty store, and those that need the full table call
    // this.
    static void storeDefaults()
    {
        for (const KeyCfgAction& action : KeyCfg_actions)
            keys[action.name] = action.defaultValue;
    }
};

TEST_F(KeyCfgTest, SplitTakesTheFirstTwoPlainKeys)
{
    // Tokens are separated by semicolons, and one with a hyphen is a chord, which is skipped
    // without using up a column. In "F-Left;V;W;X" the keys are therefore V and W, and X is
    // dropped as a third. An empty token does use up a column: "Alt-Left;;Q" gives an empty first
    // key and Q as the second.
    struct {
        const char* value;
        const char* key1;
        const char* key2;
    } cases[] = {
        {"Left Shift-Caps Lock;Right Shift-Caps Lock", "", ""},
        {"Comma;A;Alt-Left", "Comma", "A"},
        {"F-Left;V;W;X", "V", "W"},
        {"Caps Lock", "Caps Lock", ""},
        // An empty token keeps its place: the second key stays in the second column.
        {"Up;;W", "Up", ""},
        {";Q", "", "Q"},
        {"Alt-Left;;Q", "", "Q"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        KeyCfgKeys k = KeyCfg_SplitBinding(c.value);
        EXPECT_EQ(k.key1, c.key1) << c.value;
        EXPECT_EQ(k.key2, c.key2) << c.value;
    }
}

TEST_F(KeyCfgTest, StoringTwoKeysReplacesTheWholeValue)
{
    // Exactly at the limit of 150. Adding ";Q" would make 152 characters, so Q is left out; a key
    // of 151 does not fit at all, and Q is then stored alone.
    std::string longKey(150, 'k');
    struct {
        std::string key1, key2, stored;
    } cases[] = {
        {"", "Q", "Q"},
        {"Z", "", "Z"},
        {"", "", ""},
        {"Z", "Q", "Z;Q"},
        {longKey, "Q", longKey},   // at most 150 characters, whole keys only
        {longKey + "x", "Q", "Q"},
    };
    int32_t strafe = KeyCfg_FindAction("Strafe Left");
    // Pins the action's place in the table as well as the lookup.
    ASSERT_EQ(strafe, 4);
    for (const auto& c : cases) {
        // Put back before each case, so the chord Alt-Left is there to be dropped each time.
        keys["Strafe Left"] = "Comma;A;Alt-Left";
        EXPECT_EQ(KeyCfg_SaveBinding(strafe, c.key1, c.key2), 0);
        EXPECT_EQ(keys["Strafe Left"], c.stored);
        KeyCfgKeys back = KeyCfg_LoadBinding(strafe);
        // Joins the loaded keys the way they are stored. A lone second key is written as "Q" with
        // no empty token before it, so it comes back as the first key.
        EXPECT_EQ(back.key1.empty() ? back.key2 : back.key1 + (back.key2.empty() ? "" : ";" + back.key2),
                  c.stored);
    }
    // The indices just outside both ends of the table must be refused with a non-zero result.
    EXPECT_NE(KeyCfg_SaveBinding(-1, "A", ""), 0);
    EXPECT_NE(KeyCfg_SaveBinding(KEYCFG_ACTION_COUNT, "A", ""), 0);
    EXPECT_EQ(otherCalls, 0);
}

TEST_F(KeyCfgTest, MissingOrOversizedValuesReadAsNoKeys)
{
    int32_t jump = KeyCfg_FindAction("Jump");
    KeyCfgKeys none = KeyCfg_LoadBinding(jump);
    EXPECT_EQ(none.key1, "");
    EXPECT_EQ(none.key2, "");
    // An oversized value has to read as no key, not as a truncated name that matches nothing.
    keys["Jump"] = std::string(300, 'J');
    EXPECT_EQ(KeyCfg_LoadBinding(jump).key1, "");
    // Comes from the table, not the store, which still holds the oversized value here.
    KeyCfgKeys defaults = KeyCfg_LoadDefaultBinding(jump);
    EXPECT_EQ(defaults.key1, "x");
    EXPECT_EQ(defaults.key2, "E");
    EXPECT_EQ(KeyCfg_LoadBinding(-3).key1, "");
}

TEST_F(KeyCfgTest, ChordRebuildWritesTheExpectedValues)
{
    // A chord row keeps its own plain keys, followed by each modifier key joined to each base key,
    // with the modifier changing slowest. Free Look "G;Alt-X;H" supplies G and H, and Move Forward
    // supplies Up and W, so Look Forward becomes Center;G-Up;G-W;H-Up;H-W. Old chords in the row
    // are discarded, and without a modifier key just the plain keys remain.
    struct Case {
        const char* what;
        std::map<std::string, std::string> changes;   // on top of the defaults
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"defaults",
         {},
         {{"Strafe Left", "Comma;A;Alt-Left"}, {"Strafe Right", "Period;D;Alt-Right"}, {"Look Left", "F-Left"},
          {"Look Right", "F-Right"}, {"Look Forward", "Center;F-Up;F-W"}, {"Look Back", "End;F-Down;F-S"}}},
        {"two modifier keys and two base keys",
         {{"Free Look", "G;Alt-X;H"}, {"Move Forward", "Up;W"}},
         {{"Look Forward", "Center;G-Up;G-W;H-Up;H-W"}}},
        {"a rebuild replaces the old chords",
         {{"Strafe Left", "Comma;A;Alt-Left;Alt-Up"}, {"Strafe On", "Control"}},
         {{"Strafe Left", "Comma;A;Control-Left"}}},
        {"no own plain key: chords only",
         {{"Look Back", "V-End"}},
         {{"Look Back", "F-Down;F-S"}}},
        {"no modifier key: no chords",
         {{"Free Look", ""}},
         {{"Look Left", ""}, {"Look Forward", "Center"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from the defaults so that one case's changes cannot reach the next.
        keys.clear();
        storeDefaults();
        for (const auto& [name, value] : c.changes)
            keys[name] = value;
        KeyCfg_AddChordBindings();
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(keys[name], value) << name;
        // Only the six chord rows change.
        EXPECT_EQ(keys["Move Forward"], c.changes.count("Move Forward") ? c.changes.at("Move Forward") : "Up;W");
    }
    // A second rebuild changes nothing.
    std::map<std::string, std::string> once = keys;
    KeyCfg_AddChordBindings();
    EXPECT_EQ(keys, once);
}

TEST_F(KeyCfgTest, EveryDefaultKeyHasAName)
{
    for (const KeyCfgAction& action : KeyCfg_actions) {
        std::string value = action.defaultValue;
        size_t start = 0;
        // Start may equal the size, so an empty value or a trailing separator still yields one
        // empty token to look up.
        while (start <= value.size()) {
            // Splitting at the hyphen too checks both halves of a chord: "Left Shift-Caps Lock"
            // gives "Left Shift" and "Caps Lock".
            size_t end = value.find_first_of(";-", start);
            std::string name = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            bool found = false;
            for (const char* known : KeyNames)
                found = found || strcasecmp(known, name.c_str()) == 0;
            EXPECT_TRUE(found) << action.name << ": " << name;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    EXPECT_STREQ(KeyCfg_KeyName(0x48), "Up");
    EXPECT_STREQ(KeyCfg_KeyName(0x54), "SysRQ");
    EXPECT_STREQ(KeyCfg_KeyName(0x57), "");   // F11 has no name
}

// The built library: identity strings, counted initialisation, nothing added to the record.
TEST(MrKbdLibrary, IdentityAndControllerState)
{
    const char* path = MR_GAME_DIR "/drivers/mrkbd.so";
    OsStringTable* strings = OsStrings_Open(path);
    ASSERT_NE(strings, nullptr);
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_SIGNATURE), "BRT EXTENSION DRIVER");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_KIND), "BRT INPUT DRIVER");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_NAME), "Keyboard");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_VERSION_TEXT), "Version 0.1 (11/14/96)");
    EXPECT_STREQ(OsStrings_Find(strings, DRIVER_STRING_VERSION), "0.1");
    OsStrings_Close(strings);

    OsLibrary* library = OsLibrary_Load(path);
    ASSERT_NE(library, nullptr) << OsLibrary_LastError();
    auto initialize = reinterpret_cast<DriverInitializeFunc>(OsLibrary_GetProc(library, "Initialize"));
    auto terminate = reinterpret_cast<DriverTerminateFunc>(OsLibrary_GetProc(library, "Terminate"));
    auto getState = reinterpret_cast<InputGetControllerStateFunc>(OsLibrary_GetProc(library, "GetControllerState"));
    auto save = reinterpret_cast<DriverSaveFunc>(OsLibrary_GetProc(library, "Save"));
    auto startup = reinterpret_cast<DriverStartupFunc>(OsLibrary_GetProc(library, "Startup"));
    ASSERT_TRUE(initialize && terminate && getState && save && startup);
    _AppServices services{};
    services.getKey = getKey;
    services.setKey = setKey;
    EXPECT_EQ(initialize(&services), 0);
    // A repeated call may pass null because the services are already set. It raises the use count
    // to two, which the first two terminate calls below bring back to zero.
    EXPECT_EQ(initialize(nullptr), 0);
    EXPECT_EQ(startup(nullptr), 0);
    EXPECT_EQ(save(), 1);

    CONTROLLER_STATE state;
    // The fill pattern is not zero, so a driver that merely cleared the record would be noticed as
    // well.
    memset(&state, 0x5A, sizeof state);
    CONTROLLER_STATE before = state;
    EXPECT_EQ(getState(&state), 1);
    EXPECT_EQ(memcmp(&state, &before, sizeof state), 0);
    terminate();
    terminate();
    terminate();   // one too many: nothing
    OsLibrary_Free(library);
}

}  // namespace
