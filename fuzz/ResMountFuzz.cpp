// Mounts the input as a BMB archive and reads every member through the file
// layer with small reads, line reads and seeks.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/FileUtil.h"
#include "core/Res.h"
#include "platform/OsFile.h"

// Writes each input to a per-process file, mounts that as an archive and opens up to 64 of its
// members by name through the service table's file calls. Each member is read in small pieces, by
// lines and after seeks, and the program traps when more bytes arrive than Res_FSize reports.
// Services are set up once with their prints silenced, while the archive is closed after each
// input that mounted.
static int quiet(const char*, ...)
{
    return 0;
}

static ModuleServices fuzz_services;
static std::string fuzz_path;

static void fuzz_Setup()
{
    Services_FillDefaults(&fuzz_services);
    fuzz_services.statusPrint = fuzz_services.messagePrint = fuzz_services.warningPrint = quiet;
    fuzz_services.errorPrint = fuzz_services.debugPrint = quiet;
    FileUtil_SysInitialize(&fuzz_services, nullptr);
    Res_SysInitialize(&fuzz_services, nullptr);
    Res_SysStartup();
    Res_HookFileFunctions(&fuzz_services);
    fuzz_path = "/tmp/mr_fuzz_mount_" + std::to_string(getpid()) + ".bmb";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression runs the setup once, when the first input initialises the static.
    static bool ready = (fuzz_Setup(), true);
    (void)ready;
    OsFile* f = OsFile_Open(fuzz_path.c_str(), "wb");
    if (!f)
        return 0;
    OsFile_Write(f, data, int32_t(size));
    OsFile_Close(f);

    ResFile* mount = res_FileOpen(fuzz_path.c_str());
    if (!mount)
        return 0;
    char buffer[5000];
    for (uint32_t i = 0; i < mount->count && i < 64; ++i) {
        const char* name = mount->entries[i].name;
        if (strchr(name, '\\') || strchr(name, '/') || !*name)
            continue;
        MFILE file = fuzz_services.fileOpen(name, "rb");
        if (!file)
            continue;
        // Names may repeat: the first member of the name is the one opened.
        int32_t size = Res_FSize(name);
        int32_t total = 0, n;
        // Reads of 13 bytes split a 30-byte member into 13, 13 and 4, so the running position is
        // tested across calls.
        while ((n = fuzz_services.fileRead(file, buffer, 13)) > 0)
            total += n;
        if (total > size)
            __builtin_trap();
        fuzz_services.fileSeek(file, 0, 0);
        while (fuzz_services.fileGets(file, buffer, 64)) {
        }
        fuzz_services.fileSeek(file, -3, 2);
        fuzz_services.fileRead(file, buffer, sizeof buffer);
        // Ten bytes past the end nothing is left to deliver, so any count but 0 traps.
        fuzz_services.fileSeek(file, size + 10, 0);
        if (fuzz_services.fileRead(file, buffer, 10) != 0)
            __builtin_trap();
        fuzz_services.fileSeek(file, -20, 1);
        fuzz_services.fileRead(file, buffer, 4999);
        fuzz_services.fileClose(file);
    }
    DirEntry entry;
    Res_FindFirst(0, "", &entry);
    res_FileClose(fuzz_path.c_str());
    return 0;
}
