// The life-cycle template every module follows, and the header that begins
// every module's section of a saved game.
#pragma once

#include <cstdint>

#include "core/Module.h"

// A module keeps one ModuleLife and lets these
// functions print the standard lines and keep its two switches; the module
// does its own work between the checks. `name` is the module's prefix
// ("List"), used in "List_SysInitialize: ..." and "Initialize: List System ".

struct ModuleLife {
    const char* name;
    ModuleServices* phs;     // the module's copy of the services pointer
    bool initialised;
    bool started;
};

// The module's services table, or the defaults before it was initialised.
inline ModuleServices* ModuleLife_Services(const ModuleLife* life)
{
    return life->phs ? life->phs : Services_GetDefaults();
}

// Keeps services, prints the lines; on success sets initialised and fills desc
// (entry 0 = init) when desc is not 0. Returns 0, or 1 when already initialised.
int ModuleLife_Initialize(ModuleLife* life, ModuleServices* services, ModuleDesc* desc,
                          ModuleInitFunc init);
// Begins SysStartup: prints "Startup: X System " and checks the switches.
// Returns 0 when the module may start (then call ModuleLife_Started or
// ModuleLife_Failed), 1 after printing the misuse lines.
int ModuleLife_BeginStartup(ModuleLife* life);
void ModuleLife_Started(ModuleLife* life);     // sets started, prints "(Success)\n"
void ModuleLife_Success(ModuleLife* life);     // prints "(Success)\n"
void ModuleLife_Failed(ModuleLife* life);      // prints "(Fail)\n"
// SysShutdown: prints the lines; the module then does its work. Clears started.
void ModuleLife_Shutdown(ModuleLife* life);
// SysTerminate: prints the lines, clears initialised; the module's table
// becomes the default one.
void ModuleLife_Terminate(ModuleLife* life);

// The start of every module's saved section: tag (four characters in reading
// order), version 1 and 0, each moved as one 32-bit little-endian word.
struct ModuleSaveHeader {
    uint32_t tag;
    uint32_t version;
    uint32_t zero;
};
// Four characters as a tag word whose little-endian bytes read "LstB".
constexpr uint32_t ModuleTag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 |
           uint32_t(uint8_t(t[2])) << 16 | uint32_t(uint8_t(t[3])) << 24;
}
// Save: prints `savingText` ("Saving: List System"), writes the header.
// Returns the transfer's result (0 success).
int ModuleLife_SaveHeader(ModuleLife* life, SaveTransferFunc transfer, uint32_t tag,
                          const char* savingText);
// Restore: prints "Restoring: X System ", reads the three words, stopping at
// the first mismatch with "(Fail)\n". Returns 0 when the header matched.
int ModuleLife_RestoreHeader(ModuleLife* life, SaveTransferFunc transfer, uint32_t tag);
// The same with the module's own status text ("Restoring: Db System ").
int ModuleLife_RestoreHeaderAs(ModuleLife* life, SaveTransferFunc transfer, uint32_t tag, const char* restoringText);
// Moves one 32-bit value little-endian through the transfer callback.
int ModuleLife_TransferDword(SaveTransferFunc transfer, uint32_t* value);
