// Path helpers: take a path apart into drive, directories, file name, base
// name and extension. They keep no state and need no services.
//
// Paths are NUL-terminated byte strings. A backslash or a slash separates
// directories (the game writes "\", the system hands us "/"); a colon also
// ends a drive part ("D:"). Offsets are byte offsets into the path; -1 means
// not present.
//
// Every function that writes a buffer takes the buffer's size in bytes. It
// writes at most size - 1 characters and a terminating NUL (nothing at all
// when size is 0), so a long path is cut short, never written past the
// buffer. It returns the length the whole text would have: a result >= size
// means the text was truncated.
#pragma once

#include <cstddef>

#include "core/Services.h"

struct ModuleDesc;

// Life cycle ("Path"); pause and resume do nothing, nothing is saved. The
// helpers below work whether or not the module was initialised.
int Path_SysInitialize(ModuleServices* services, ModuleDesc* desc);   // 0, 1 when already initialised
int Path_SysStartup(void);                                            // 0, 1 on misuse
void Path_SysShutdown(void);
void Path_SysTerminate(void);

// True for "\" and "/".
bool Path_IsSeparator(char c);

// Start of the file name: just after the last separator or colon, 0 when
// there is none; -1 for an empty path or one ending with a separator or colon.
int Path_FindFileName(const char* path);
// Start of the extension: just after the first period of the file name that
// has a character after it ("X.Y.Z" has "Y.Z"); -1 when there is none.
int Path_FindExtension(const char* path);
// Start of the first directory: after leading separators and drive prefixes
// ("D:"), provided a separator follows it; -1 otherwise.
int Path_FindFirstDirectory(const char* path);
// Start of the n-th directory (1 = the first), skipping runs of separators
// between directories; -1 when there is no n-th directory with a separator
// after it, or n < 1.
int Path_FindNthDirectory(const char* path, int n);

// The n-th directory's name without its separator; empty when there is none.
size_t Path_GetNthDirectory(const char* path, int n, char* buffer, size_t size);
// The file name (empty when there is none); the buffer's old text is dropped.
size_t Path_AppendFileName(const char* path, char* buffer, size_t size);
// The extension without its period (empty when there is none); the buffer's
// old text is dropped.
size_t Path_AppendExtension(const char* path, char* buffer, size_t size);
// The file name without the period and extension; empty when there is no
// file name ("NAME." keeps its period: it has no extension).
size_t Path_GetBaseName(const char* path, char* buffer, size_t size);
// From the first directory up to the file name, with the trailing separator;
// the whole rest when there is no file name; empty when there is no first
// directory. Neither drive nor leading separators are included.
size_t Path_GetDirectory(const char* path, char* buffer, size_t size);
// The upper-cased drive, a colon and a backslash when the path has a drive
// ("d:" -> "D:\"), or the leading separator when the path starts at the root
// ("/"), then the text of Path_GetDirectory. For a program path this is the
// program's directory, ready to have names appended.
size_t Path_GetDriveAndDirectory(const char* path, char* buffer, size_t size);
// The upper-cased drive letter when the path's second character is a colon,
// else 0.
char Path_GetDrive(const char* path);
