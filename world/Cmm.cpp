/*
 * Ties the script lexer and the function registry into one module life cycle. Initialisation hands
 * the services to both and fills the descriptor with the hooks. Startup starts the lexer, then
 * installs a fresh root symbol table; shutdown stops the lexer and frees that table's symbols.
 * Save, restore, pause and resume pass on to the lexer.
 */
#include "world/Cmm.h"

#include "core/ModuleLife.h"
#include "world/CmmEng.h"
#include "world/CmmLex.h"
#include "world/CmmParse.h"
#include "world/Symbol.h"

static ModuleLife cmm_life = {"Cmm", nullptr, false, false};

int Cmm_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    cmm_life.phs = services;
    CmmEng_SetServices(services);
    // The lexer gets no descriptor here, so its hooks run only when this module calls them. If it
    // fails, this module's own initialisation is not reached.
    if (CmmLex_SysInitialize(services, nullptr))
        return 1;
    int result = ModuleLife_Initialize(&cmm_life, services, desc, Cmm_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Cmm_SysTerminate;
        desc->startup = Cmm_SysStartup;
        desc->shutdown = Cmm_SysShutdown;
        desc->save = Cmm_SysSave;
        desc->restore = Cmm_SysRestore;
        desc->pause = Cmm_SysPause;
        desc->resume = Cmm_SysResume;
    }
    return result;
}

void Cmm_SysTerminate(void)
{
    // The registry's own line comes first, then the lexer's, as at shutdown.
    bool wasInitialised = cmm_life.initialised;
    ModuleLife_Terminate(&cmm_life);
    if (wasInitialised)
        CmmLex_SysTerminate();
}

int Cmm_SysStartup(void)
{
    ModuleServices* phs = cmm_life.phs;
    if (!phs)
        return 1;
    phs->statusPrint("Startup: Cmm System ");
    if (CmmLex_SysStartup())
        return 1;
    if (!cmm_life.initialised) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("Cmm_SysStartup: Attempt to Start uninitialized Cmm system\n");
        return 1;
    }
    if (cmm_life.started) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("Cmm_SysStartup: Attempt to restart Cmm system\n");
        return 1;
    }
    SymbolTable* table = Symbol_NewTable();
    if (!table)
        return 1;
    // CmmEng_AddFunc refuses silently while no root table is set, so modules that register
    // functions must start after this point.
    CmmEng_SetRootTable(table);
    ModuleLife_Started(&cmm_life);
    return 0;
}

void Cmm_SysShutdown(void)
{
    bool wasStarted = cmm_life.started;
    ModuleLife_Shutdown(&cmm_life);
    if (wasStarted) {
        CmmLex_SysShutdown();
        if (CmmEng_GetRootTable())
            Symbol_FreeTable(CmmEng_GetRootTable());
    }
}

// Nothing of the registry is saved: its symbols hold native function addresses, so functions have
// to be registered again in each run.
int Cmm_SysSave(SaveTransferFunc transfer)
{
    CmmLex_SysSave(transfer);
    cmm_life.phs->statusPrint("Saving: Cmm System (Success)\n");
    return 0;
}

int Cmm_SysRestore(SaveTransferFunc transfer)
{
    CmmLex_SysRestore(transfer);
    cmm_life.phs->statusPrint("Restoring: Cmm System (Success)\n");
    return 0;
}

int Cmm_SysPause(void)
{
    CmmLex_SysPause();
    return 0;
}

void Cmm_SysResume(void)
{
    CmmLex_SysResume();
}

void Cmm_Compile(MFILE file)
{
    ModuleServices* phs = CmmEng_GetServices();
    phs->debugPrint("Cmm_Compile: compiling...\n");
    // Opening reads the first character and the next call the first token, because parsing starts
    // from the current token.
    CmmLex_Open(file);
    CmmLex_NextToken();
    CmmParse_Statement();
    phs->debugPrint("done!\n");
}
