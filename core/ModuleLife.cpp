#include "core/ModuleLife.h"

#include <cstdio>

#include "core/ByteOrder.h"

int ModuleLife_Initialize(ModuleLife* life, ModuleServices* services, ModuleDesc* desc,
                          ModuleInitFunc init)
{
    services->statusPrint("Initialize: %s System ", life->name);
    if (life->initialised) {
        // Refused: the running module keeps the table it was started with
        // (the caller's table may be gone before the module ends).
        services->statusPrint("(Fail)\n");
        services->errorPrint("%s_SysInitialize: Attempt to reinitialize %s system\n", life->name, life->name);
        return 1;
    }
    life->phs = services;
    life->initialised = true;
    if (desc) {
        Module_ClearDesc(desc);
        desc->initialize = init;
    }
    services->statusPrint("(Success)\n");
    return 0;
}

int ModuleLife_BeginStartup(ModuleLife* life)
{
    ModuleServices* phs = life->phs;
    if (!phs)
        return 1;
    phs->statusPrint("Startup: %s System ", life->name);
    if (!life->initialised) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("%s_SysStartup: Attempt to Start uninitialized %s system\n", life->name, life->name);
        return 1;
    }
    if (life->started) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("%s_SysStartup: Attempt to restart %s system\n", life->name, life->name);
        return 1;
    }
    return 0;
}

void ModuleLife_Started(ModuleLife* life)
{
    life->started = true;
    ModuleLife_Success(life);
}

void ModuleLife_Success(ModuleLife* life)
{
    life->phs->statusPrint("(Success)\n");
}

void ModuleLife_Failed(ModuleLife* life)
{
    life->phs->statusPrint("(Fail)\n");
}

void ModuleLife_Shutdown(ModuleLife* life)
{
    ModuleServices* phs = life->phs;
    if (!phs)
        return;
    phs->statusPrint("Shutdown: %s System.\n", life->name);
    if (!life->started)
        phs->errorPrint("%s_SysShutdown: Attempt to shutdown stopped %s module\n", life->name, life->name);
    life->started = false;
}

void ModuleLife_Terminate(ModuleLife* life)
{
    ModuleServices* phs = life->phs;
    if (phs) {
        phs->statusPrint("Terminate: %s System.\n", life->name);
        if (!life->initialised)
            phs->errorPrint("%s_SysTerminate: Attempt to terminate non-initialized %s module\n", life->name,
                            life->name);
    }
    life->initialised = false;
    // Nor is it still started: a module terminated without its shutdown
    // (a program or test that skipped it) starts again after its next
    // initialisation.
    life->started = false;
    // A terminated module keeps no pointer to the table it was given (that
    // table may be gone before the module starts again); misuse after this
    // is still reported, through the default table.
    life->phs = Services_GetDefaults();
}

int ModuleLife_TransferDword(SaveTransferFunc transfer, uint32_t* value)
{
    uint8_t bytes[4];
    ByteOrder_PutU32(bytes, *value);
    int result = transfer(bytes, 4);
    *value = ByteOrder_GetU32(bytes);
    return result;
}

int ModuleLife_SaveHeader(ModuleLife* life, SaveTransferFunc transfer, uint32_t tag, const char* savingText)
{
    life->phs->statusPrint("%s", savingText);
    uint32_t words[3] = {tag, 1, 0};
    int result = 0;
    for (uint32_t& word : words)
        result |= ModuleLife_TransferDword(transfer, &word);
    return result;
}

int ModuleLife_RestoreHeader(ModuleLife* life, SaveTransferFunc transfer, uint32_t tag)
{
    char text[96];
    std::snprintf(text, sizeof text, "Restoring: %s System ", life->name);
    return ModuleLife_RestoreHeaderAs(life, transfer, tag, text);
}

int ModuleLife_RestoreHeaderAs(ModuleLife* life, SaveTransferFunc transfer, uint32_t tag, const char* restoringText)
{
    life->phs->statusPrint("%s", restoringText);
    const uint32_t expected[3] = {tag, 1, 0};
    for (uint32_t want : expected) {
        uint32_t word = 0;
        if (ModuleLife_TransferDword(transfer, &word) != 0 || word != want) {
            ModuleLife_Failed(life);
            return 1;
        }
    }
    return 0;
}
