// The named-function registry: native functions registered by name in one
// root symbol table and called by name with an argument count and an array of
// pointer-sized argument words. Every failure prints one line on errorPrint
// and answers 1 (registration) or 0 (calls); the caller goes on.
//
// Also the error counter of the script compiler: after the seventh error the
// abort flag stops the parser.
#pragma once

#include <cstdint>

#include "world/Symbol.h"

// A registered function: (argument count, argument words) -> result. By the
// callers' convention word 0 is the owner (an actor), word 1 a message code.
typedef int32_t (*LogicFunc)(int32_t count, intptr_t* words);

enum : int32_t {
    CMMENG_MAX_VARARGS = 10,   // words the variable-argument form carries
    CMMENG_MAX_ERRORS = 6,     // errors tolerated before a compile aborts
};

// Registers function under name (reserved is not read). 0 registered, 1 not:
// no root table (silent), a symbol of that name exists, or an invalid name.
int CmmEng_AddFunc(const char* name, LogicFunc function, intptr_t reserved);
// Calls a registered function with count words that follow (at most ten;
// more are refused). The function's result, or 0 on any failure.
int32_t CmmEng_CallFunc(const char* name, int32_t count, ...);
// The same with the caller's array of count words, passed on unchanged.
int32_t CmmEng_CallFuncArgv(const char* name, int32_t count, intptr_t* words);
int CmmEng_SetRootTable(SymbolTable* table);   // 0
SymbolTable* CmmEng_GetRootTable(void);
Symbol* CmmEng_FindSymbol(const char* name);    // 0 when none or no root table

// Printers of the registry: the Cmm module's services table.
void CmmEng_SetServices(ModuleServices* services);
ModuleServices* CmmEng_GetServices(void);        // never 0: the defaults until set

// Reports one compile error with the lexer's line; sets the abort flag once
// the count exceeds six.
void CmmEng_Error(int type, const char* text);
int CmmEng_GetErrorCount(void);
int CmmEng_IsAborted(void);
void CmmEng_ResetErrors(void);    // a fresh count for a new compile session
