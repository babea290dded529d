// The content modules for the level, object and item fuzz targets: quiet
// printers, movable blocks on the C heap, the resource layer with a scratch
// folder mounted, and a default texture so that levels get past their
// texture table.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/Item.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "core/FileUtil.h"
#include "core/List.h"
#include "core/Res.h"
#include "core/Tokenize.h"
#include "devices/Pcx.h"
#include "platform/OsDir.h"
#include "platform/OsFile.h"
#include "world/Symbol.h"
#include "world/WorldHooks.h"

namespace contentfuzz {

inline int quiet(const char*, ...)
{
    return 0;
}
inline MHANDLE handleAlloc(uint32_t size)
{
    auto* h = static_cast<void**>(std::malloc(sizeof(void*)));
    if (!h)
        return nullptr;
    *h = std::calloc(1, size ? size : 1);
    if (!*h) {
        std::free(h);
        return nullptr;
    }
    return h;
}
inline void handleFree(MHANDLE h)
{
    if (h) {
        std::free(*h);
        std::free(h);
    }
}
inline void* handleLock(MHANDLE h)
{
    return *h;
}
inline void handleUnlock(MHANDLE) {}

inline ModuleServices services;
inline std::string folder;

inline void writeFile(const std::string& name, const uint8_t* data, size_t size)
{
    if (OsFile* f = OsFile_Open((folder + name).c_str(), "wb")) {
        OsFile_Write(f, data, int32_t(size));
        OsFile_Close(f);
    }
}
inline void writeText(const std::string& name, const std::string& text)
{
    writeFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Starts everything once; the names listed exist in the folder before it is
// mounted (their contents may change later).
inline void setup(const char* const* names, int count)
{
    Services_FillDefaults(&services);
    services.statusPrint = services.messagePrint = services.warningPrint = quiet;
    services.errorPrint = services.debugPrint = quiet;
    services.handleAlloc = handleAlloc;
    services.handleFree = handleFree;
    services.handleLock = handleLock;
    services.handleUnlock = handleUnlock;
    folder = "/tmp/mr_fuzz_content_" + std::to_string(getpid()) + "/";
    OsDir_Make(folder.c_str());
    for (int i = 0; i < count; ++i)
        writeText(names[i], "\n");
    FileUtil_SysInitialize(&services, nullptr);
    Res_SysInitialize(&services, nullptr);
    Res_SysStartup();
    List_SysInitialize(&services, nullptr);
    List_SysStartup();
    Symbol_SysInitialize(&services, nullptr);
    Symbol_SysStartup();
    Tokenize_SysInitialize(&services, nullptr);
    Pcx_SysInitialize(&services, nullptr);
    Item_SysInitialize(&services, nullptr);
    Texture_SysInitialize(&services, nullptr);
    Level_SysInitialize(&services, nullptr);
    Level_SysStartup();
    WorldHooks_Set(nullptr);
    Res_RegisterType(ResType("ITEM"), Item_LoadItem);
    for (uint32_t type : {ResType("TXTM"), ResType("CMPF"), ResType("PCXP"), ResType("PBMP")})
        Res_RegisterType(type, Texture_ResourceHandler);
    Res_RegisterType(ResType("LVTF"), Level_ResourceHandler);
    Res_RegisterType(ResType("OBTF"), Level_ResourceHandler);
    // An 8 x 8 default texture, written by the game's own PCX writer.
    uint8_t pixels[64];
    for (int i = 0; i < 64; ++i)
        pixels[i] = uint8_t(16 + i);
    Bitmap bitmap{};
    bitmap.bits = pixels;
    bitmap.width = bitmap.height = 8;
    bitmap.bytesPerPixel = 1;
    if (MFILE f = services.fileOpen((folder + "default.pcx").c_str(), "wb")) {
        Pcx_WriteImage(f, &bitmap, nullptr);
        services.fileClose(f);
    }
    Res_HookFileFunctions(&services);
    res_FileOpen(folder.c_str());
}

}  // namespace contentfuzz
