/*
 * Maps names to native functions through one root symbol table, set from outside, and calls them
 * with an array of pointer-sized words. Both call forms look the name up through cmmeng_Find and
 * differ only in where the words come from. The table, the services, the error count and the abort
 * flag are shared by the whole program, so there is one registry and one compile session at a
 * time.
 */
#include "world/CmmEng.h"

#include <cstdarg>

#include "world/CmmLex.h"

static SymbolTable* cmmeng_root;
static ModuleServices* cmmeng_phs;
static int cmmeng_errorCount;
static int cmmeng_abort;

ModuleServices* CmmEng_GetServices(void)
{
    // The fallback lets errors be printed before the Cmm module has set its services.
    return cmmeng_phs ? cmmeng_phs : Services_GetDefaults();
}

void CmmEng_SetServices(ModuleServices* services)
{
    cmmeng_phs = services;
}

int CmmEng_SetRootTable(SymbolTable* table)
{
    cmmeng_root = table;
    return 0;
}

SymbolTable* CmmEng_GetRootTable(void)
{
    return cmmeng_root;
}

Symbol* CmmEng_FindSymbol(const char* name)
{
    return cmmeng_root ? Symbol_Fetch(cmmeng_root, name) : nullptr;
}

int CmmEng_AddFunc(const char* name, LogicFunc function, intptr_t)
{
    if (!cmmeng_root)
        return 1;
    if (Symbol_Fetch(cmmeng_root, name)) {
        CmmEng_GetServices()->errorPrint("CmmEng_AddFunc: Can't add func %s, symbol conflict\n", name);
        return 1;
    }
    Symbol* symbol = Symbol_AddSymbol(cmmeng_root, name);
    if (!symbol)
        return 1;
    // The address is kept as a plain integer; the type set beside it is what allows cmmeng_Find to
    // cast it back.
    symbol->value = reinterpret_cast<intptr_t>(function);
    symbol->type = SYMBOL_TYPE_FUNCTION;
    return 0;
}

// The checks both call forms share; the function, or 0 after printing why not.
static LogicFunc cmmeng_Find(const char* name)
{
    ModuleServices* phs = CmmEng_GetServices();
    if (!cmmeng_root) {
        phs->errorPrint("CmmEng_CallFunc: No root symbol table set\n");
        return nullptr;
    }
    Symbol* symbol = Symbol_Fetch(cmmeng_root, name);
    if (!symbol) {
        phs->errorPrint("CmmEng_CallFunc: Function %s, symbol not found\n", name);
        return nullptr;
    }
    if (symbol->type != SYMBOL_TYPE_FUNCTION) {
        phs->errorPrint("CmmEng_CallFunc: Symbol %s is not a function\n", name);
        return nullptr;
    }
    return reinterpret_cast<LogicFunc>(symbol->value);
}

int32_t CmmEng_CallFunc(const char* name, int32_t count, ...)
{
    LogicFunc function = cmmeng_Find(name);
    if (!function)
        return 0;
    // Checked before the copy, since words has room for ten and an eleventh would be written past
    // its end.
    if (count > CMMENG_MAX_VARARGS) {
        CmmEng_GetServices()->errorPrint("CmmEng_CallFunc: Function %s, too many arguments (%d)\n", name, int(count));
        return 0;
    }
    // Each argument is read as intptr_t, so callers must pass pointer-sized values; a bare int may
    // be narrower. Words not passed stay 0: with count 2, words[2] to words[9] are 0.
    intptr_t words[CMMENG_MAX_VARARGS] = {};
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i)
        words[i] = va_arg(args, intptr_t);
    va_end(args);
    return function(count, words);
}

int32_t CmmEng_CallFuncArgv(const char* name, int32_t count, intptr_t* words)
{
    LogicFunc function = cmmeng_Find(name);
    return function ? function(count, words) : 0;
}

void CmmEng_Error(int type, const char* text)
{
    ModuleServices* phs = CmmEng_GetServices();
    ++cmmeng_errorCount;
    phs->errorPrint("CmmEng_Error: Type %d occured: '%s'.\n", type, text);
    phs->errorPrint("\t line: %d - '%s'\n", CmmLex_GetLineNumber(), CmmLex_GetLine());
    // Six errors are tolerated; the seventh makes 7 > 6 and sets the flag that the expression
    // loops test. Count and flag both last until CmmEng_ResetErrors.
    if (cmmeng_errorCount > CMMENG_MAX_ERRORS) {
        phs->errorPrint("CmmEng_Error: Max error count exceeded... Compile Aborted.\n");
        cmmeng_abort = 1;
    }
}

int CmmEng_GetErrorCount(void) { return cmmeng_errorCount; }
int CmmEng_IsAborted(void) { return cmmeng_abort; }

void CmmEng_ResetErrors(void)
{
    cmmeng_errorCount = 0;
    cmmeng_abort = 0;
}
