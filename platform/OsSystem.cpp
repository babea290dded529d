/*
 * Answers questions about the process and its host through POSIX and Linux calls, with 0 for
 * success and 1 for failure. Text results are read into a local buffer first and then passed to
 * copyOut, which delivers the whole string or nothing. The functions share no state, so they can
 * be called in any order.
 */
#include "platform/OsSystem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string hostPath(const char* path)
{
    std::string out(path ? path : "");
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

int copyOut(const std::string& text, char* buffer, int32_t size)
{
    // The terminator needs room too: "abcd" fits a size of 5, while a size of 4 fails and leaves
    // the buffer unwritten.
    if (!buffer || size <= 0 || text.size() >= static_cast<size_t>(size))
        return 1;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}
}  // namespace

int OsSystem_GetCurrentDir(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 1;
    char path[PATH_MAX];
    if (!getcwd(path, sizeof path) || copyOut(path, buffer, size) != 0) {
        buffer[0] = 0;
        return 1;
    }
    return 0;
}

int OsSystem_SetCurrentDir(const char* path)
{
    std::string host = hostPath(path);
    return !host.empty() && chdir(host.c_str()) == 0 ? 0 : 1;
}

int OsSystem_GetProgramPath(char* buffer, int32_t size)
{
    char path[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the zero stored below.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return 1;
    path[length] = 0;
    return copyOut(path, buffer, size);
}

int OsSystem_GetHostName(char* buffer, int32_t size)
{
    char name[HOST_NAME_MAX + 1];
    if (gethostname(name, sizeof name) != 0)
        return 1;
    name[HOST_NAME_MAX] = 0;
    return copyOut(name, buffer, size);
}

int OsSystem_GetMemoryStatus(uint64_t* availablePhysical, uint64_t* availableVirtual)
{
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize <= 0)
        return 1;
    if (availablePhysical)
        *availablePhysical = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    if (availableVirtual) {
        struct rlimit limit;
        uint64_t space = UINT64_C(1) << 47;   // the user address space of a 64-bit process
        // A process limit can only lower the figure; without one, the full 2^47 bytes are
        // reported.
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < space)
            space = limit.rlim_cur;
        *availableVirtual = space;
    }
    return 0;
}
