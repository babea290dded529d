// A library that is not a driver: no identity strings, but an Initialize.
// Its constructor records "load" like the recording driver.
#include <cstdlib>
#include <cstring>

#include "platform/OsFile.h"

namespace {
[[gnu::constructor]] void notdriver_Load()
{
    const char* path = getenv("MR_RECORDER_LOG");
    if (!path || !*path)
        return;
    if (OsFile* file = OsFile_Open(path, "ab")) {
        OsFile_Write(file, "load notdriver\n", 15);
        OsFile_Close(file);
    }
}
}  // namespace

extern "C" [[gnu::visibility("default")]] int Initialize(void*)
{
    return 0;
}
