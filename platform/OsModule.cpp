#include "platform/OsModule.h"

#include <cstring>

#include <dlfcn.h>

int OsModule_GetPath(const void* address, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return 0;
    size_t length = strlen(info.dli_fname);
    if (length + 1 > static_cast<size_t>(size))
        return 0;
    memcpy(buffer, info.dli_fname, length + 1);
    return static_cast<int>(length);
}
