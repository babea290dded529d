/*
 * Walks one directory and hands the names of its regular files to a callback, after an optional
 * extension filter.
 */
#include "platform/OsListDir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>

namespace {
bool listdir_HasExtension(const char* name, const char* extension)
{
    const char* dot = strrchr(name, '.');
    // A name whose only dot comes first, such as ".ini", counts as having no extension. The
    // extension is compared without its dot, so callers pass "ini".
    if (!dot || dot == name)
        return false;
    return strcasecmp(dot + 1, extension) == 0;
}
}  // namespace

int OsListDir_Files(const char* directory, const char* extension, OsListDirFunc fn, void* data)
{
    std::string dir = directory ? directory : "";
    for (char& c : dir)
        if (c == '\\')
            c = '/';
    if (dir.empty())
        dir = "./";
    else if (dir.back() != '/')
        dir += '/';
    DIR* handle = opendir(dir.c_str());
    if (!handle)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(handle)) {
        if (extension && !listdir_HasExtension(entry->d_name, extension))
            continue;
        struct stat info;
        std::string path = dir + entry->d_name;
        // stat follows symbolic links, so a link to a regular file is listed, while directories
        // and dangling links are skipped.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Counted before the call, so the name at which fn stops the listing is included. With a
        // null fn the files are only counted.
        ++count;
        if (fn && fn(entry->d_name, data))
            break;
    }
    closedir(handle);
    return count;
}
