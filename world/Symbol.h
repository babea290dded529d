// Symbol tables: names in 26 buckets, one per letter.
//
// A name's bucket is its first byte upper-cased minus 'A'; a name that does not
// begin with an ASCII letter has no bucket and is invalid. Within a bucket
// names compare byte for byte, so lookups are case-sensitive except for the
// choice of bucket. A new symbol goes to the front of its chain: a lookup finds
// the newest symbol of a name. Records and names come from the module's
// services allocator. The module keeps a list of the tables it made (newest
// first), emptied by its Startup and freed (symbols only) by its Shutdown.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

struct Symbol {
    char* name;              // the symbol's own copy
    intptr_t value;          // the user's word: a function or record address, an index
    uint32_t type;           // 0 when added; 128 marks a function in the root table
    Symbol* next;            // next symbol of the same bucket
};

struct SymbolTable {
    SymbolTable* id;         // own address, checked by every entry point
    Symbol* buckets[26];
    SymbolTable* next;       // next table of the module's list
};

enum : uint32_t { SYMBOL_TYPE_FUNCTION = 128 };

// Life cycle ("Symbol"): save and restore move nothing.
int Symbol_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Symbol_SysTerminate(void);
int Symbol_SysStartup(void);
void Symbol_SysShutdown(void);

SymbolTable* Symbol_NewTable(void);                       // 0 when no memory (silent)
Symbol* Symbol_AddSymbol(SymbolTable* table, const char* name);    // type 0; 0 on failure (printed)
Symbol* Symbol_Fetch(SymbolTable* table, const char* name);        // newest of that name, 0 none
int Symbol_RemoveSymbol(SymbolTable* table, const char* name);     // removes every symbol of the name; 0
int Symbol_FreeTable(SymbolTable* table);                 // frees every symbol; the table stays; 0
