#include "platform/OsLibrary.h"

#include "platform/OsFile.h"

#include <string>
#include <vector>

#include <dlfcn.h>

namespace {
thread_local std::string libraryError;

// "\" separates like "/", and a name is resolved without regard to case
// as every file open does; a bare name means the current directory, so the
// loader never searches its library path for a driver.
std::string library_HostPath(const char* path)
{
    std::string out(path);
    std::vector<char> resolved(out.size() + 4096);
    if (OsFile_HostPath(path, resolved.data(), resolved.size()))
        out = resolved.data();
    else
        for (char& c : out)
            if (c == '\\')
                c = '/';
    if (out.find('/') == std::string::npos)
        out = "./" + out;
    return out;
}
}  // namespace

OsLibrary* OsLibrary_Load(const char* path)
{
    if (!path || !*path) {
        libraryError = "no library name";
        return nullptr;
    }
    void* handle = dlopen(library_HostPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        libraryError = why ? why : "cannot load";
        return nullptr;
    }
    libraryError.clear();
    return static_cast<OsLibrary*>(handle);
}

OsProc OsLibrary_GetProc(OsLibrary* library, const char* name)
{
    if (!library || !name) {
        libraryError = "no library or name";
        return nullptr;
    }
    dlerror();
    void* entry = dlsym(library, name);
    if (!entry) {
        const char* why = dlerror();
        libraryError = why ? why : "no such export";
        return nullptr;
    }
    libraryError.clear();
    return reinterpret_cast<OsProc>(entry);
}

int OsLibrary_Free(OsLibrary* library)
{
    if (!library)
        return 1;
    return dlclose(library) == 0 ? 0 : 1;
}

const char* OsLibrary_LastError(void)
{
    return libraryError.c_str();
}
