// Names that content files give for other content (textures, palettes,
// sounds, preload lists): they must name a member of the mounted archives
// and directories, never a path of the file system.
#pragma once

#include <cstddef>

// True when name is a plain file name: not empty, shorter than limit, and
// without a directory separator, drive colon or a ".." component.
inline bool Content_IsPlainName(const char* name, size_t limit = 260)
{
    if (!name || !*name)
        return false;
    size_t n = 0;
    for (const char* p = name; *p; ++p, ++n) {
        if (n + 1 >= limit)
            return false;
        if (*p == '/' || *p == '\\' || *p == ':')
            return false;
        if (p[0] == '.' && p[1] == '.')
            return false;
    }
    return true;
}
