// The Cmm module: creates the named-function registry's root table at startup
// and frees its symbols at shutdown, and runs the script lexer's life cycle.
// Cmm_Compile checks the syntax of one script file.
#pragma once

#include "core/Services.h"

struct ModuleDesc;

int Cmm_SysInitialize(ModuleServices* services, ModuleDesc* desc);  // 0, or 1
void Cmm_SysTerminate(void);
int Cmm_SysStartup(void);
void Cmm_SysShutdown(void);
int Cmm_SysSave(SaveTransferFunc transfer);
int Cmm_SysRestore(SaveTransferFunc transfer);
int Cmm_SysPause(void);
void Cmm_SysResume(void);

// Lexes and checks one statement of an open script file; errors are printed.
void Cmm_Compile(MFILE file);
