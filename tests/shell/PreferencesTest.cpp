/*
 * Checks how preferences are mapped to keys of a store that lasts beyond the process, and what
 * reading, writing and deleting them do there. The tests write through the Platform functions and
 * read back through them or, with rawGet, straight from the store, so that a key misplaced alike
 * by writer and reader still shows. Names come from unique(), which has to run before a test's
 * first write because it also deletes what an earlier run left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/OsPrefs.h"
#include "shell/Platform.h"

namespace {

const std::string root = "Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W";

// Each test uses users and sections of its own, removed first: the tests of
// this program share one store, which outlives a run.
std::string unique(const char* what)
{
    // The running test's name is part of the result, as in "User-EmptyUserIsTheDefaultUser", so
    // this works only inside a test: outside one, current_test_info() is null.
    std::string name = std::string(what) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Callers use the name as a user, a section or a value, so it is cleared in each of these
    // places.
    OsPrefs_DeleteKey((root + "\\Users\\" + name).c_str());
    OsPrefs_DeleteKey((root + "\\v1.0\\" + name).c_str());
    OsPrefs_DeleteKey((root + "\\Users\\Default User\\" + name).c_str());
    OsPrefs_DeleteValue((root + "\\v1.0").c_str(), name.c_str());
    return name;
}

std::string rawGet(const std::string& key, const char* name)
{
    // The result of the read is ignored; if the buffer is left alone, this marker makes the
    // caller's comparison fail.
    char buffer[256] = "<missing>";
    OsPrefs_Get(key.c_str(), name, buffer, sizeof buffer);
    return buffer;
}

// A null user selects the game-wide "v1.0" branch, an empty one "Default User". A null or empty
// section adds no level, and the key ends in a backslash either way. The result is the key's
// length without the terminator.
TEST(PreferencesTest, KeyLayout)
{
    struct Case {
        const char* user;
        const char* section;
        std::string key;
    } cases[] = {
        {nullptr, nullptr, root + "\\v1.0\\"},
        {nullptr, "RCP", root + "\\v1.0\\RCP\\"},
        {"", nullptr, root + "\\Users\\Default User\\"},
        {"Ann", "Options", root + "\\Users\\Ann\\Options\\"},
        {nullptr, "", root + "\\v1.0\\"},
    };
    for (const Case& c : cases) {
        char key[512];
        EXPECT_EQ(Platform_PreferenceKey(c.user, c.section, key, sizeof key), c.key.size());
        EXPECT_EQ(std::string(key), c.key);
    }
    // The key is far longer than 8 characters, and a result above the buffer's size is how a
    // caller learns that it did not fit.
    char tiny[8];
    EXPECT_GT(Platform_PreferenceKey("Ann", "Options", tiny, sizeof tiny), sizeof tiny);
}

TEST(PreferencesTest, ValuesLandUnderTheirKeysAndReadBack)
{
    std::string user = unique("User");
    ASSERT_EQ(Platform_SetUserPreference(user.c_str(), "Options", "AutoAim", "FALSE"), 0);
    ASSERT_EQ(Platform_SetUserPreference(nullptr, "MUSIC", "Active", "Y"), 0);
    EXPECT_EQ(rawGet(root + "\\Users\\" + user + "\\Options", "AutoAim"), "FALSE");
    EXPECT_EQ(rawGet(root + "\\v1.0\\MUSIC", "Active"), "Y");
    // Starts as the opposite of the stored value, so the comparison below passes only if the read
    // really fills it.
    char buffer[32] = "TRUE";
    EXPECT_EQ(Platform_GetUserPreference(user.c_str(), "Options", "AutoAim", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "FALSE");

    // Machine values and game-wide values without a section share a key.
    std::string name = unique("Value");
    Platform_SetMachinePreference(name.c_str(), "YUP");
    EXPECT_EQ(Platform_GetUserPreference(nullptr, nullptr, name.c_str(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "YUP");
    ASSERT_EQ(Platform_SetUserPreference(nullptr, nullptr, name.c_str(), "NOPE"), 0);
    EXPECT_EQ(Platform_GetMachinePreference(name.c_str(), buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "NOPE");
}

TEST(PreferencesTest, EmptyUserIsTheDefaultUser)
{
    std::string section = unique("Section");
    ASSERT_EQ(Platform_SetUserPreference("", section.c_str(), "Volume", "7"), 0);
    char buffer[8] = "0";
    EXPECT_EQ(Platform_GetUserPreference("Default User", section.c_str(), "Volume", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "7");
}

TEST(PreferencesTest, MissingValueKeepsTheDefaultAndCreatesTheKey)
{
    std::string user = unique("User");
    std::string key = root + "\\Users\\" + user + "\\Options\\";
    // unique() deleted the user's key, and the section below it must be gone too; otherwise the
    // check after the read would prove nothing.
    EXPECT_FALSE(OsPrefs_KeyExists(key.c_str()));
    char buffer[16] = "TRUE";
    EXPECT_NE(Platform_GetUserPreference(user.c_str(), "Options", "HeadWave", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "TRUE");
    EXPECT_TRUE(OsPrefs_KeyExists(key.c_str()));
    char machine[16] = "keep";
    EXPECT_EQ(Platform_GetMachinePreference(unique("Missing").c_str(), machine, sizeof machine), 1);
    EXPECT_STREQ(machine, "keep");
}

TEST(PreferencesTest, ValueTooLongForTheBufferKeepsTheDefault)
{
    std::string user = unique("User");
    ASSERT_EQ(Platform_SetUserPreference(user.c_str(), "Multiplayer", "Network Name", "A Very Long Name"), 0);
    // The stored name needs 17 bytes with its terminator; the read must fail and leave "Player"
    // whole, not a cut "A Very ".
    char buffer[8] = "Player";
    EXPECT_NE(Platform_GetUserPreference(user.c_str(), "Multiplayer", "Network Name", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Player");
}

TEST(PreferencesTest, NullDataDeletesTheWholeSection)
{
    std::string user = unique("User");
    ASSERT_EQ(Platform_SetUserPreference(user.c_str(), "Keys", "Fire", "29"), 0);
    ASSERT_EQ(Platform_SetUserPreference(user.c_str(), "Keys", "Jump", "57"), 0);
    ASSERT_EQ(Platform_SetUserPreference(user.c_str(), "Cheats", "Invincibility", "N"), 0);
    EXPECT_EQ(Platform_SetUserPreference(user.c_str(), "Keys", "ignored", nullptr), 0);
    EXPECT_FALSE(OsPrefs_KeyExists((root + "\\Users\\" + user + "\\Keys").c_str()));
    // This comes before the read of "Jump", since reading a missing value creates its key and
    // there would be something to delete again.
    EXPECT_NE(Platform_SetUserPreference(user.c_str(), "Keys", "ignored", nullptr), 0);   // nothing left to delete
    char buffer[8] = "-";
    EXPECT_NE(Platform_GetUserPreference(user.c_str(), "Keys", "Jump", buffer, sizeof buffer), 0);
    EXPECT_EQ(Platform_GetUserPreference(user.c_str(), "Cheats", "Invincibility", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "N");
}

TEST(PreferencesTest, AnotherProcessSeesTheValues)
{
    std::string user = unique("User");
    // The statement runs in a child process, so the parent can get "93" only through the store.
    EXPECT_EXIT(
        {
            int result = Platform_SetUserPreference(user.c_str(), "SOUND", "Master Volume", "93");
            std::exit(result == 0 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    char buffer[8] = "100";
    EXPECT_EQ(Platform_GetUserPreference(user.c_str(), "SOUND", "Master Volume", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "93");
}

}  // namespace
