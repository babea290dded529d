/*
 * Drives the symbol table calls and checks the returned records, the status codes and the exact
 * console text. Each test gets a started module and one empty table, and the fixture shuts the
 * module down before it frees the table record. Console lines collect in one shared buffer, so a
 * test clears it before the call whose text it compares. Add stores a number in each new record,
 * which lets a lookup show which of several equal names it found.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Module.h"
#include "core/Services.h"
#include "core/Term.h"
#include "world/Symbol.h"

#include "tests/core/TermLines.h"

namespace {

termlines::Text printed;   // the console's lines since the mark

class SymbolTest : public ::testing::Test {
protected:
    ModuleServices services{};
    SymbolTable* table = nullptr;

    void SetUp() override
    {
        Services_FillDefaults(&services);
        Services_debugFlags = DEBUGFLAG_LOG;
        printed.clear();
        ASSERT_EQ(Symbol_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Symbol_SysStartup(), 0);
        table = Symbol_NewTable();
        ASSERT_NE(table, nullptr);
        // Drops what the setup calls printed, so that a test comparing text sees its own lines
        // alone.
        printed.clear();
    }
    void TearDown() override
    {
        // Shutdown frees the symbols of listed tables, so it has to run while the table record
        // still exists. A test that stopped the module itself costs just an error line here.
        Symbol_SysShutdown();
        Symbol_SysTerminate();
        if (table)
            services.memFree(table);   // table records outlive the module's shutdown
        Term_ClearMark();
        Services_debugFlags = 0;
    }
    Symbol* Add(const char* name, intptr_t value)
    {
        // A refused name gives null, which is passed on with no value stored.
        Symbol* s = Symbol_AddSymbol(table, name);
        if (s)
            s->value = value;
        return s;
    }
};

TEST_F(SymbolTest, NamesMustBeginWithALetter)
{
    struct Row {
        const char* name;
        const char* addLine;   // 0: added
    } rows[] = {
        {"alpha", nullptr}, {"Zeta9", nullptr}, {"z", nullptr},
        {"9lives", "(E) Symbol_AddSymbol: 9lives is an invalid symbol\n"},
        {"_hidden", "(E) Symbol_AddSymbol: _hidden is an invalid symbol\n"},
        {"\xC4rger", "(E) Symbol_AddSymbol: \xC4rger is an invalid symbol\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        printed.clear();
        Symbol* s = Symbol_AddSymbol(table, row.name);
        // A name that cannot be added is refused by the lookup as well, each call naming itself in
        // its line.
        if (row.addLine) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(printed, row.addLine);
            printed.clear();
            EXPECT_EQ(Symbol_Fetch(table, row.name), nullptr);
            EXPECT_EQ(printed, "(E) Symbol_Fetch: " + std::string(row.name) + " is an invalid symbol\n");
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->type, 0u);
            EXPECT_STREQ(s->name, row.name);
            EXPECT_NE(s->name, row.name);   // its own copy
            EXPECT_EQ(Symbol_Fetch(table, row.name), s);
            EXPECT_EQ(printed, "");
        }
    }
    printed.clear();
    // The empty name is the quiet case: no record and no error line, unlike the bad names above.
    EXPECT_EQ(Symbol_Fetch(table, ""), nullptr);
    EXPECT_EQ(printed, "");
}

TEST_F(SymbolTest, LookupIsCaseSensitiveWithinTheLettersBucket)
{
    Symbol* upper = Add("Door", 1);
    Symbol* lower = Add("door", 2);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(Symbol_Fetch(table, "Door"), upper);
    EXPECT_EQ(Symbol_Fetch(table, "door"), lower);
    EXPECT_EQ(Symbol_Fetch(table, "dOOR"), nullptr);
    // Door is a prefix of this name, so the comparison has to cover the whole string.
    EXPECT_EQ(Symbol_Fetch(table, "Doors"), nullptr);
}

TEST_F(SymbolTest, DuplicatesHideOlderOnesAndRemovalTakesEvery)
{
    Add("Lift", 1);
    Add("Ladder", 2);
    Add("Lift", 3);
    Add("Lamp", 4);
    EXPECT_EQ(Symbol_Fetch(table, "Lift")->value, 3);
    // Removing a name in the middle keeps the rest of the chain.
    EXPECT_EQ(Symbol_RemoveSymbol(table, "Ladder"), 0);
    EXPECT_EQ(Symbol_Fetch(table, "Ladder"), nullptr);
    EXPECT_EQ(Symbol_Fetch(table, "Lamp")->value, 4);
    EXPECT_EQ(Symbol_Fetch(table, "Lift")->value, 3);
    // One call has to take both records; if it took just the newer, the next lookup would find the
    // one with value 1.
    EXPECT_EQ(Symbol_RemoveSymbol(table, "Lift"), 0);
    EXPECT_EQ(Symbol_Fetch(table, "Lift"), nullptr);
    EXPECT_EQ(Symbol_Fetch(table, "Lamp")->value, 4);
    printed.clear();
    // A refused name returns 0 just as a removal does, so the printed line is the only sign of it.
    EXPECT_EQ(Symbol_RemoveSymbol(table, "1x"), 0);
    EXPECT_EQ(printed, "(E) Symbol_RemoveSymbol: 1x is an invalid symbol\n");
}

TEST_F(SymbolTest, FreedTablesRefillAndShutdownFreesOnlyListedTables)
{
    Add("Alpha", 1);
    Add("Alpha", 2);
    EXPECT_EQ(Symbol_FreeTable(table), 0);
    EXPECT_EQ(Symbol_Fetch(table, "Alpha"), nullptr);
    // Symbol_FreeTable empties the table but keeps the record usable, so it can be filled again.
    Add("Beta", 3);
    Symbol_SysShutdown();
    EXPECT_EQ(Symbol_Fetch(table, "Beta"), nullptr);   // freed by the shutdown, the table stays

    // A table made before Startup is dropped from the list and survives Shutdown.
    SymbolTable* early = Symbol_NewTable();
    Symbol_AddSymbol(early, "Gamma");
    ASSERT_EQ(Symbol_SysStartup(), 0);
    Symbol_SysShutdown();
    EXPECT_NE(Symbol_Fetch(early, "Gamma"), nullptr);
    Symbol_FreeTable(early);
    services.memFree(early);
    ASSERT_EQ(Symbol_SysStartup(), 0);
    services.memFree(table);
    // Keeps TearDown from freeing the record a second time.
    table = nullptr;
}

TEST_F(SymbolTest, LifeCycleLines)
{
    EXPECT_EQ(Symbol_SysStartup(), 1);
    EXPECT_EQ(printed, "(S) Startup: Symbol System (S) (Fail)\n(E) Symbol_SysStartup: Attempt to restart Symbol system\n");
    Symbol_SysShutdown();
    printed.clear();
    Symbol_SysShutdown();
    EXPECT_EQ(printed, "(S) Shutdown: Symbol System.\n(E) Symbol_SysShutdown: Attempt to shutdown stopped Symbol symbol\n");
    // Leaves the module running for the shutdown in TearDown.
    Symbol_SysStartup();
}

TEST_F(SymbolTest, ABadTableIsFatal)
{
    // A zeroed record does not hold its own address in id, which is what the check compares.
    SymbolTable fake{};
    EXPECT_DEATH(Symbol_Fetch(&fake, "Alpha"), "table->id == table");
}

}  // namespace
