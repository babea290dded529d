// The preference store: hierarchical keys (paths whose components are
// separated by "\"; empty components are ignored, and components compare
// without regard to case) holding named text values. One text file, shared
// by every process of the game: $MR_HOME/preferences.txt when MR_HOME is
// set, else $XDG_CONFIG_HOME/mesarider/preferences.txt (default
// ~/.config/mesarider/). Every change is written to a temporary file,
// flushed to disk and renamed over the store, under a lock file, so a reader
// never sees a torn store and two writers never lose each other's changes.
// Each call reads the store again when another process has changed it.
#pragma once

#include <cstdint>

enum {
    OS_PREFS_OK = 0,
    OS_PREFS_MISSING = 1,     // no such key or value
    OS_PREFS_TOO_LONG = 2,    // the value (with its terminator) does not fit the buffer
    OS_PREFS_FAILED = 3,      // the store cannot be read or written, or a bad argument
};

// Reads value name of key into buffer (size bytes, terminator included).
// On any result but OS_PREFS_OK the buffer is left exactly as it was.
int OsPrefs_Get(const char* key, const char* name, char* buffer, int32_t size);
int OsPrefs_Set(const char* key, const char* name, const char* value);  // creates the key path; OS_PREFS_*
int OsPrefs_CreateKey(const char* key);             // creates the key path (no value); OS_PREFS_*
int OsPrefs_KeyExists(const char* key);             // 1 when the key exists
int OsPrefs_DeleteKey(const char* key);             // removes the key, its values and every key below; OS_PREFS_OK or _MISSING
int OsPrefs_DeleteValue(const char* key, const char* name);  // OS_PREFS_OK or _MISSING
int OsPrefs_GetStorePath(char* buffer, int32_t size);  // the store file's path; its length, 0 when it does not fit

