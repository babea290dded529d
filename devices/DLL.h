// Thin wrappers over the platform's libraries: load, bind an export, free,
// and read a library's string table from its file without running any of
// its code.
#pragma once

#include <cstdint>

#include "core/ModuleLife.h"
#include "platform/OsLibrary.h"

// One string request: id (low 16 bits used), the buffer and its size in bytes.
struct DllStringEntry {
    int32_t id;
    char* buffer;
    int32_t size;
};

// Life cycle ("DLL", save tag "DllB": save and restore move only the header;
// pause and resume answer 0).
int DLL_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void DLL_SysTerminate(void);
int DLL_SysStartup(void);
void DLL_SysShutdown(void);
int DLL_SysSave(SaveTransferFunc transfer);
int DLL_SysRestore(SaveTransferFunc transfer);

// Loads the library (its constructors run). 0 on failure, with "Unable to
// load %s!" (and the loader's reason) given to the debug output only.
OsLibrary* DLL_Load(const char* path);
void DLL_Free(OsLibrary* module);                       // nothing for 0
OsProc DLL_GetProc(OsLibrary* module, const char* name);  // the export, 0 when missing
// Empties every entry's buffer, then fills each with its string of the file
// at path (at most size - 1 characters, terminated). A file that is not a
// readable library leaves every buffer empty. Returns 0.
int DLL_ReadStrings(const char* path, int32_t count, DllStringEntry* table);
