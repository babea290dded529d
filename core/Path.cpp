/*
 * Splits path strings into drive, directories, file name, base name and extension, leaving the
 * path itself unchanged. The Path_Find functions return offsets; the functions that fill a buffer
 * turn these into a start and an end and copy through path_Put, the one place that deals with
 * truncation, the closing NUL and the returned length. Path_GetDriveAndDirectory builds its text
 * in several path_Put calls by passing the running length along. The life-cycle functions work on
 * path_life, which no helper reads, so the helpers do not depend on the order of startup.
 */
#include "core/Path.h"

#include <cstring>

#include "core/Module.h"
#include "core/ModuleLife.h"

static ModuleLife path_life = {"Path", nullptr, false, false};

static int path_Pause(void) { return 0; }
static void path_Resume(void) {}

int Path_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&path_life, services, desc, Path_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Path_SysTerminate;
        desc->startup = Path_SysStartup;
        desc->shutdown = Path_SysShutdown;
        desc->pause = path_Pause;
        desc->resume = path_Resume;
    }
    return 0;
}

int Path_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&path_life) != 0)
        return 1;
    ModuleLife_Started(&path_life);
    return 0;
}

void Path_SysShutdown(void) { ModuleLife_Shutdown(&path_life); }
void Path_SysTerminate(void) { ModuleLife_Terminate(&path_life); }

bool Path_IsSeparator(char c) { return c == '\\' || c == '/'; }

static bool path_EndsName(char c) { return Path_IsSeparator(c) || c == ':'; }

// Copies path[start, end) after the first `used` characters already in the
// buffer, truncating to the buffer; returns used + the whole piece's length.
static size_t path_Put(char* buffer, size_t size, size_t used, const char* text, size_t length)
{
    // With size 0 nothing may be written, and size - 1 below would wrap around to a huge value.
    if (size > 0) {
        // With size 5, used 3 and length 4, room is 1: one character is copied, the NUL goes to
        // offset 4 and the result is 7, which tells the caller that the text was cut.
        size_t room = used < size - 1 ? size - 1 - used : 0;
        size_t n = length < room ? length : room;
        if (n > 0)
            memcpy(buffer + used, text, n);
        // used may already lie past the buffer after an earlier truncated piece; the NUL then
        // stays on the last byte.
        size_t end = used + n < size - 1 ? used + n : size - 1;
        buffer[end] = '\0';
    }
    return used + length;
}

static size_t path_PutRange(const char* path, int start, int end, char* buffer, size_t size)
{
    // A missing piece, start -1, still goes through path_Put so that the buffer ends up as an
    // empty string instead of keeping its old text.
    if (start < 0 || end <= start)
        return path_Put(buffer, size, 0, "", 0);
    return path_Put(buffer, size, 0, path + start, size_t(end - start));
}

// Offset of the first separator at or after `from`, -1 when there is none.
static int path_NextSeparator(const char* path, int from)
{
    for (int i = from; path[i]; i++)
        if (Path_IsSeparator(path[i]))
            return i;
    return -1;
}

int Path_FindFileName(const char* path)
{
    size_t length = strlen(path);
    if (length == 0 || path_EndsName(path[length - 1]))
        return -1;
    // Walks back from the end, so the last separator or colon decides: "D:\A\B.C" gives 5.
    for (size_t i = length; i > 0; i--)
        if (path_EndsName(path[i - 1]))
            return int(i);
    return 0;
}

int Path_FindExtension(const char* path)
{
    int name = Path_FindFileName(path);
    if (name < 0)
        return -1;
    for (int i = name; path[i]; i++)
        if (path[i] == '.' && path[i + 1] != '\0')
            return i + 1;
    return -1;
}

int Path_FindFirstDirectory(const char* path)
{
    int i = 0;
    for (;;) {
        // For "D:\A\B.C" i goes 0, 2, 3 and stops at "A". The NUL test in the second branch must
        // come before path[i + 1] is read, or an empty rest would be read past its end.
        if (Path_IsSeparator(path[i]))
            i++;
        else if (path[i] != '\0' && path[i + 1] == ':')
            i += 2;
        else
            break;
    }
    if (path[i] == '\0' || path_NextSeparator(path, i) < 0)
        return -1;
    return i;
}

int Path_FindNthDirectory(const char* path, int n)
{
    if (n < 1)
        return -1;
    int start = Path_FindFirstDirectory(path);
    for (int k = 1; k < n && start >= 0; k++) {
        // A start that is not -1 has a separator after it, so this search cannot fail. For
        // "\A\\B\C" and n = 2 it goes from 1 to 2, skips to 4 and accepts 4 because of the
        // separator at 5; n = 3 reaches "C", which has none, and gives -1.
        int i = path_NextSeparator(path, start);
        while (Path_IsSeparator(path[i]))
            i++;
        start = path_NextSeparator(path, i) >= 0 ? i : -1;
    }
    return start;
}

size_t Path_GetNthDirectory(const char* path, int n, char* buffer, size_t size)
{
    int start = Path_FindNthDirectory(path, n);
    // The test on start keeps path_NextSeparator from reading in front of the path when there is
    // no such directory.
    return path_PutRange(path, start, start < 0 ? -1 : path_NextSeparator(path, start), buffer, size);
}

size_t Path_AppendFileName(const char* path, char* buffer, size_t size)
{
    int start = Path_FindFileName(path);
    return path_PutRange(path, start, int(strlen(path)), buffer, size);
}

size_t Path_AppendExtension(const char* path, char* buffer, size_t size)
{
    int start = Path_FindExtension(path);
    return path_PutRange(path, start, int(strlen(path)), buffer, size);
}

size_t Path_GetBaseName(const char* path, char* buffer, size_t size)
{
    int start = Path_FindFileName(path);
    int extension = Path_FindExtension(path);
    // The extension offset lies just after its period, so one less drops the period too: "X.Y.Z"
    // has its extension at 2 and its base name ends at 1, giving "X".
    int end = extension >= 0 ? extension - 1 : int(strlen(path));
    return path_PutRange(path, start, end, buffer, size);
}

// The directory text as a range of the path; start -1 when there is none.
static void path_DirectoryRange(const char* path, int* start, int* end)
{
    *start = Path_FindFirstDirectory(path);
    int name = Path_FindFileName(path);
    *end = name >= 0 ? name : int(strlen(path));
}

size_t Path_GetDirectory(const char* path, char* buffer, size_t size)
{
    int start, end;
    path_DirectoryRange(path, &start, &end);
    return path_PutRange(path, start, end, buffer, size);
}

size_t Path_GetDriveAndDirectory(const char* path, char* buffer, size_t size)
{
    // Writes the terminating NUL first, so the buffer is valid text even if no later piece is
    // added.
    size_t used = path_Put(buffer, size, 0, "", 0);
    char drive = Path_GetDrive(path);
    if (drive != 0) {
        const char prefix[3] = {drive, ':', '\\'};
        used = path_Put(buffer, size, used, prefix, 3);
    } else if (Path_IsSeparator(path[0])) {
        // A path from the root keeps its root, or the result would name a
        // directory relative to wherever the program happens to run.
        used = path_Put(buffer, size, used, path, 1);
    }
    int start, end;
    path_DirectoryRange(path, &start, &end);
    if (start >= 0 && end > start)
        used = path_Put(buffer, size, used, path + start, size_t(end - start));
    return used;
}

char Path_GetDrive(const char* path)
{
    // The first test guards the second: an empty path has no second byte to look at.
    if (path[0] == '\0' || path[1] != ':')
        return 0;
    char c = path[0];
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
