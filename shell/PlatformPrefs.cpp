// The game's preferences on the platform's preference store: one key of the
// game with game-wide values below "v1.0" and values per user below
// "Users", each optionally grouped in a section. The configuration program
// and the drivers use the same layout.
#include <cstdio>
#include <cstring>

#include "platform/OsPrefs.h"
#include "shell/Platform.h"

namespace {
const char platform_prefsRoot[] = "Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W";
const char platform_defaultUser[] = "Default User";
}  // namespace

size_t Platform_PreferenceKey(const char* user, const char* section, char* buffer, size_t size)
{
    const char* userName = user && user[0] ? user : platform_defaultUser;
    int length;
    if (user)
        length = snprintf(buffer, size, "%s\\Users\\%s\\", platform_prefsRoot, userName);
    else
        length = snprintf(buffer, size, "%s\\v1.0\\", platform_prefsRoot);
    if (section && section[0] && length >= 0 && size_t(length) < size)
        length += snprintf(buffer + length, size - size_t(length), "%s\\", section);
    else if (section && section[0])
        length += int(strlen(section)) + 1;
    return length < 0 ? 0 : size_t(length);
}

// The key of user and section, or false when the names are too long for it.
static bool platform_Key(const char* user, const char* section, char (&key)[1024])
{
    return Platform_PreferenceKey(user, section, key, sizeof key) < sizeof key;
}

int Platform_GetUserPreference(const char* user, const char* section, const char* name, char* buffer,
                               int32_t size)
{
    char key[1024];
    if (!name || !buffer || !platform_Key(user, section, key) || OsPrefs_CreateKey(key) != OS_PREFS_OK)
        return 1;
    // A value that is missing or does not fit leaves the caller's default.
    return OsPrefs_Get(key, name, buffer, size) == OS_PREFS_OK ? 0 : 1;
}

int Platform_SetUserPreference(const char* user, const char* section, const char* name, const char* data)
{
    char key[1024];
    if (!platform_Key(user, section, key))
        return 1;
    if (!data)
        return OsPrefs_DeleteKey(key) == OS_PREFS_OK ? 0 : 1;
    if (!name)
        return 1;
    return OsPrefs_Set(key, name, data) == OS_PREFS_OK ? 0 : 1;
}

int Platform_GetMachinePreference(const char* name, char* buffer, int32_t size)
{
    return Platform_GetUserPreference(nullptr, nullptr, name, buffer, size);
}

void Platform_SetMachinePreference(const char* name, const char* data)
{
    if (data)
        Platform_SetUserPreference(nullptr, nullptr, name, data);
}
