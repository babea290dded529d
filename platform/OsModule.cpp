#include "platform/OsModule.h"

#include <cstring>
#include <string>

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

int OsModule_GetPath(const void* address, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return 0;
    std::string path = info.dli_fname;
    // The program itself is reported by the name it was started with, which
    // may be relative to a working folder left since ("./mr").
    Dl_info program{};
    const bool isProgram = dladdr(reinterpret_cast<const void*>(getauxval(AT_PHDR)), &program) &&
                           program.dli_fbase == info.dli_fbase;
    if (path.find('/') == std::string::npos || (isProgram && path[0] != '/')) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return 0;
        path.assign(self, static_cast<size_t>(n));
    }
    if (path.size() + 1 > static_cast<size_t>(size))
        return 0;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}
