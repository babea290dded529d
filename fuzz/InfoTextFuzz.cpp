// Reads the input as LOCAL.MSG through the Info module's text-table reader,
// then looks every text up and formats it as a message with mixed arguments.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/List.h"
#include "fuzz/FuzzServices.h"
#include "platform/OsFile.h"
#include "ui/Info.h"

namespace {
ModuleServices fuzz_services;
std::string fuzz_path;
}  // namespace

static void fuzz_Setup()
{
    FuzzServices_Fill(&fuzz_services);
    List_SysInitialize(&fuzz_services, nullptr);
    List_SysStartup();
    Info_SysInitialize(&fuzz_services, nullptr);
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // input file.
    fuzz_path = "/tmp/mr_fuzz_localmsg_" + std::to_string(getpid()) + ".msg";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As part of a static's initialiser, the setup runs on the first input only.
    static bool ready = (fuzz_Setup(), true);
    (void)ready;
    OsFile* f = OsFile_Open(fuzz_path.c_str(), "wb");
    if (!f)
        return 0;
    OsFile_Write(f, data, int32_t(size));
    OsFile_Close(f);

    MFILE file = fuzz_services.fileOpen(fuzz_path.c_str(), "r");
    if (!file)
        return 0;
    Info_ReadTextTable(file);
    fuzz_services.fileClose(file);

    const InfoArg args[3] = {{0, -7, nullptr}, {1, 0, "text"}, {0, 65, nullptr}};
    char buffer[64];
    // Ids run from -2 to 39, so negative ones are tried too; a text with a higher id is read but
    // not looked up.
    for (int32_t id = -2; id < 40; ++id) {
        if (InfoText* entry = Info_FindText(id)) {
            char line[INFO_LINE_SIZE];
            Info_Format(line, sizeof line, entry->szText, args, 3);
            Info_Format(line, sizeof line, entry->szText, nullptr, 0);
        }
        // Called outside the if, so that ids without an entry go through it as well.
        Info_GetText(id, buffer, sizeof buffer);
    }
    // The module outlives a single input, so the table has to go before the next file is read.
    Info_FreeTextTable();
    return 0;
}
