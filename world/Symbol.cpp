/*
 * Stores named values in tables that are split into 26 chains by first letter. Symbol_NewTable
 * links each table into `symbol_tables`; adding, fetching and removing then work on one chain,
 * chosen by symbol_Bucket, so they agree on where a name lives. Startup has to run before the
 * first table is made, because it resets the list without looking at what was in it. Shutdown
 * walks that list and empties each table through Symbol_FreeTable. Memory and messages go through
 * the module's services.
 */
#include "world/Symbol.h"

#include <cstring>

#include "core/ModuleLife.h"

static ModuleLife symbol_life = {"Symbol", nullptr, false, false};
static SymbolTable* symbol_tables;   // newest first

// Every entry needs the services table; before Initialize the defaults serve.
static ModuleServices* symbol_Services(void)
{
    return ModuleLife_Services(&symbol_life);
}

// A table holds its own address in `id`, so a pointer to some other record, or to a byte copy of a
// table, does not pass.
static void symbol_CheckTable(SymbolTable* table, int line)
{
    if (!table || table->id != table)
        symbol_Services()->assertFail("table->id == table", "symbol", line);
}

// Bucket of a name: 0..25, or -1 when its first byte is not an ASCII letter.
static int symbol_Bucket(const char* name)
{
    // Read as unsigned so that bytes above 127 stay positive and fall outside both letter ranges.
    // "door" gives 'D' - 'A' = 3, as does "Door"; "_door" gives -1.
    uint8_t c = uint8_t(name[0]);
    if (c >= 'a' && c <= 'z')
        c = uint8_t(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

static void symbol_Free(Symbol* symbol)
{
    ModuleServices* phs = symbol_Services();
    // The name goes first, because its pointer is read from the record freed next.
    phs->memFree(symbol->name);
    phs->memFree(symbol);
}

static int symbol_Zero(void) { return 0; }
static void symbol_Nothing(void) {}

static int symbol_Save(SaveTransferFunc)
{
    symbol_Services()->statusPrint("Saving: Symbol System (Success)\n");
    return 0;
}

static int symbol_Restore(SaveTransferFunc)
{
    symbol_Services()->statusPrint("Restoring: Symbol System (Success)\n");
    return 0;
}

int Symbol_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&symbol_life, services, desc, Symbol_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Symbol_SysTerminate;
        desc->startup = Symbol_SysStartup;
        desc->shutdown = Symbol_SysShutdown;
        desc->save = symbol_Save;
        desc->restore = symbol_Restore;
        desc->pause = symbol_Zero;
        desc->resume = symbol_Nothing;
    }
    return result;
}

void Symbol_SysTerminate(void)
{
    // Taken directly from the life record, not through symbol_Services, so that nothing is printed
    // when no services are set.
    ModuleServices* phs = symbol_life.phs;
    if (phs) {
        phs->statusPrint("Terminate: Symbol System.\n");
        if (!symbol_life.initialised)
            phs->errorPrint("Symbol_SysTerminate: Attempt to terminate non-initialized Symbol symbol\n");
    }
    symbol_life.initialised = false;
}

int Symbol_SysStartup(void)
{
    ModuleServices* phs = symbol_Services();
    phs->statusPrint("Startup: Symbol System ");
    if (symbol_life.started) {
        phs->statusPrint("(Fail)\n");
        phs->errorPrint("Symbol_SysStartup: Attempt to restart Symbol system\n");
        return 1;
    }
    symbol_life.started = true;
    symbol_tables = nullptr;
    phs->statusPrint("(Success)\n");
    return 0;
}

void Symbol_SysShutdown(void)
{
    ModuleServices* phs = symbol_Services();
    phs->statusPrint("Shutdown: Symbol System.\n");
    if (!symbol_life.started) {
        phs->errorPrint("Symbol_SysShutdown: Attempt to shutdown stopped Symbol symbol\n");
    } else {
        while (symbol_tables) {
            SymbolTable* table = symbol_tables;
            symbol_CheckTable(table, __LINE__);
            // The head moves on before the table is emptied, so each pass shortens the list and
            // the loop ends.
            symbol_tables = table->next;
            table->next = nullptr;
            Symbol_FreeTable(table);
        }
    }
    symbol_life.started = false;
}

SymbolTable* Symbol_NewTable(void)
{
    auto* table = static_cast<SymbolTable*>(symbol_Services()->memAlloc(sizeof(SymbolTable)));
    if (!table)
        return nullptr;
    table->id = table;
    // Null heads end the chains; walks and frees would otherwise follow whatever the allocator
    // left in the block.
    for (Symbol*& bucket : table->buckets)
        bucket = nullptr;
    table->next = symbol_tables;
    symbol_tables = table;
    return table;
}

Symbol* Symbol_AddSymbol(SymbolTable* table, const char* name)
{
    symbol_CheckTable(table, __LINE__);
    ModuleServices* phs = symbol_Services();
    // The name is judged before anything is allocated, so an invalid one has nothing to give back.
    int bucket = symbol_Bucket(name);
    if (bucket < 0) {
        phs->errorPrint("Symbol_AddSymbol: %s is an invalid symbol\n", name);
        return nullptr;
    }
    auto* symbol = static_cast<Symbol*>(phs->memAlloc(sizeof(Symbol)));
    size_t length = std::strlen(name);
    // `copy` is null when either allocation fails, so the one test below covers both; only the
    // record can then need freeing.
    char* copy = symbol ? static_cast<char*>(phs->memAlloc(length + 1)) : nullptr;
    if (!copy) {
        if (symbol)
            phs->memFree(symbol);
        phs->errorPrint("Symbol_AddSymbol: memory allocation failure adding symbol %s\n", name);
        return nullptr;
    }
    std::memcpy(copy, name, length + 1);
    symbol->name = copy;
    symbol->value = 0;
    symbol->type = 0;
    // No search for an existing name: a second "door" goes in front of the first and hides it from
    // Symbol_Fetch until Symbol_RemoveSymbol takes out both.
    symbol->next = table->buckets[bucket];
    table->buckets[bucket] = symbol;
    return symbol;
}

Symbol* Symbol_Fetch(SymbolTable* table, const char* name)
{
    symbol_CheckTable(table, __LINE__);
    // An empty name is a quiet miss; without this test it would get bucket -1 and print an error.
    if (!name[0])
        return nullptr;
    int bucket = symbol_Bucket(name);
    if (bucket < 0) {
        symbol_Services()->errorPrint("Symbol_Fetch: %s is an invalid symbol\n", name);
        return nullptr;
    }
    for (Symbol* s = table->buckets[bucket]; s; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

int Symbol_RemoveSymbol(SymbolTable* table, const char* name)
{
    symbol_CheckTable(table, __LINE__);
    int bucket = symbol_Bucket(name);
    if (bucket < 0) {
        symbol_Services()->errorPrint("Symbol_RemoveSymbol: %s is an invalid symbol\n", name);
        return 0;
    }
    // `link` points at the pointer that leads to the current symbol, so the head of the chain
    // needs no special case.
    Symbol** link = &table->buckets[bucket];
    while (*link) {
        Symbol* s = *link;
        if (std::strcmp(s->name, name) == 0) {
            *link = s->next;
            // `link` stays put after a removal because it already leads to the following symbol;
            // stepping on would skip a second match right behind the first.
            symbol_Free(s);
        } else {
            link = &s->next;
        }
    }
    return 0;
}

int Symbol_FreeTable(SymbolTable* table)
{
    symbol_CheckTable(table, __LINE__);
    // `bucket` is the table's own head, which ends up null, so the emptied table can take symbols
    // again.
    for (Symbol*& bucket : table->buckets) {
        while (bucket) {
            Symbol* s = bucket;
            bucket = s->next;
            symbol_Free(s);
        }
    }
    return 0;
}
