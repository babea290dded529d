/*
 * Checks a small script language from three sides: the registry that calls C++ functions by name,
 * the lexer with the parser behind it, and the start and stop of their modules. Script tests write
 * their text to a temporary file for the lexer; Tokens collects the token codes, and Errors runs
 * one statement through the parser. The messages are read back from the console text in printed,
 * which is why the exact wording matters in many tests. The engine keeps one error count across
 * parses until CmmEng_ResetErrors clears it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Module.h"
#include "core/Services.h"
#include "core/Term.h"
#include "world/Cmm.h"
#include "world/CmmEng.h"
#include "world/CmmLex.h"
#include "world/CmmParse.h"
#include "world/Symbol.h"

#include "tests/core/TermLines.h"

namespace {

termlines::Text printed;   // the console's lines since the mark

// Kept at file scope because Recorder is registered as a plain function and is handed nothing but
// the count and the words.
std::vector<intptr_t> received;
int32_t receivedCount;
// Copies the words so that a test can look at them after the call. A count of 0 or less leaves the
// list empty instead of forming a bad range. The result 77 can be told from the 0 of a failed call
// and from Other's 5.
int32_t Recorder(int32_t count, intptr_t* words)
{
    receivedCount = count;
    received.assign(words, words + (count > 0 ? count : 0));
    return 77;
}
int32_t Other(int32_t, intptr_t*) { return 5; }

class CmmTest : public ::testing::Test {
protected:
    ModuleServices services{};
    std::string scriptPath;

    // Brings up Cmm before Symbol, in both the initialize and the startup round. The error count
    // is reset because it belongs to the engine and not to the fixture, and printed is cleared
    // last so that a test sees only its own lines. The process id in the script's name keeps test
    // processes running side by side from sharing one file.
    void SetUp() override
    {
        Services_FillDefaults(&services);
        Services_debugFlags = DEBUGFLAG_LOG;
        printed.clear();
        ModuleDesc desc;
        ASSERT_EQ(Cmm_SysInitialize(&services, &desc), 0);
        EXPECT_EQ(desc.startup, Cmm_SysStartup);
        ASSERT_EQ(Symbol_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Cmm_SysStartup(), 0);
        ASSERT_EQ(Symbol_SysStartup(), 0);
        CmmEng_ResetErrors();
        printed.clear();
        received.clear();
        scriptPath = ::testing::TempDir() + "mr_cmm_script_" + std::to_string(getpid()) + ".txt";
    }
    // Stops the modules in the reverse order, Symbol before Cmm. The root table is still there
    // after both shutdowns, so it is freed here, and the engine's pointer is cleared so that
    // nothing reaches the freed block. A test that stops the modules itself must start them again
    // before it ends.
    void TearDown() override
    {
        Symbol_SysShutdown();
        Cmm_SysShutdown();
        if (CmmEng_GetRootTable())
            services.memFree(CmmEng_GetRootTable());
        CmmEng_SetRootTable(nullptr);
        Symbol_SysTerminate();
        Cmm_SysTerminate();
        Term_ClearMark();
        Services_debugFlags = 0;
    }

    // Opens a script of the given text, lexer ready on its first token.
    MFILE Open(const std::string& text)
    {
        MFILE f = services.fileOpen(scriptPath.c_str(), "w");
        services.fileWrite(f, text.data(), int32_t(text.size()));
        services.fileClose(f);
        // The lexer reads from this second handle, so the caller keeps it open while it takes
        // tokens and closes it afterwards.
        f = services.fileOpen(scriptPath.c_str(), "r");
        CmmLex_Open(f);
        return f;
    }
    // Collects the codes up to and including CMM_TOK_EOF. The limit of 100 turns a lexer that
    // never reaches the end into a failed comparison instead of a hang.
    std::vector<int> Tokens(const std::string& text)
    {
        MFILE f = Open(text);
        std::vector<int> out;
        for (int i = 0; i < 100; ++i) {
            int t = CmmLex_NextToken();
            out.push_back(t);
            if (t == CMM_TOK_EOF)
                break;
        }
        services.fileClose(f);
        return out;
    }
    // The compile errors a script gives, as the texts passed to the error report.
    std::vector<std::string> Errors(const std::string& text)
    {
        MFILE f = Open(text);
        printed.clear();
        // The parser starts from a token that has already been read, so the first one is fetched
        // before the statement.
        CmmLex_NextToken();
        CmmParse_Statement();
        services.fileClose(f);
        std::vector<std::string> out;
        const std::string head = "(E) CmmEng_Error: Type 0 occured: '";
        // The messages can themselves contain a quote, a full stop and a line break, as in
        // "Missing ';'." does. The end is therefore looked for together with the start of the line
        // report that follows; the short ending alone would cut such a message off early.
        for (size_t at = printed.find(head); at != std::string::npos; at = printed.find(head, at + 1)) {
            size_t end = printed.find("'.\n(E) \t line:", at + head.size());
            out.push_back(printed.substr(at + head.size(), end - at - head.size()));
        }
        return out;
    }
};

// The address of a local checks that a word keeps its full pointer width on the way through, and
// -1 that it keeps its sign. A successful call prints nothing.
TEST_F(CmmTest, RegisteredFunctionsAreCalledWithTheirWords)
{
    ASSERT_EQ(CmmEng_AddFunc("Actor_Dispatch", Recorder, 0), 0);
    int local = 0;
    intptr_t pointerWord = reinterpret_cast<intptr_t>(&local);
    EXPECT_EQ(CmmEng_CallFunc("Actor_Dispatch", 3, pointerWord, intptr_t(118), intptr_t(-1)), 77);
    EXPECT_EQ(received, (std::vector<intptr_t>{pointerWord, 118, -1}));

    // The array form takes 15 words, more than the 11 at which CmmEng_CallFunc refuses; the last
    // one is 14 * 1000 = 14000.
    intptr_t words[15];
    for (int i = 0; i < 15; ++i)
        words[i] = i * 1000;
    EXPECT_EQ(CmmEng_CallFuncArgv("Actor_Dispatch", 15, words), 77);
    EXPECT_EQ(receivedCount, 15);
    EXPECT_EQ(received.back(), 14000);

    EXPECT_EQ(CmmEng_CallFunc("Actor_Dispatch", 0), 77);
    EXPECT_EQ(receivedCount, 0);
    EXPECT_EQ(printed, "");
    Symbol* s = CmmEng_FindSymbol("Actor_Dispatch");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, uint32_t(SYMBOL_TYPE_FUNCTION));
}

// A failed registration gives 1 and a failed call gives 0, which a function could also return, so
// the printed line is what tells the cases apart. Names are matched with their case:
// actor_Dispatch does not find Actor_Dispatch. An invalid name gives two lines, one from the
// lookup and one from the attempt to add it.
TEST_F(CmmTest, FailuresPrintTheirLineAndGiveTheirResult)
{
    ASSERT_EQ(CmmEng_AddFunc("Actor_Dispatch", Recorder, 0), 0);
    Symbol_AddSymbol(CmmEng_GetRootTable(), "Sector12");   // a symbol that is not a function
    struct Row {
        const char* what;
        std::function<int()> call;
        int result;
        std::string lines;
    } rows[] = {
        {"conflict", [] { return CmmEng_AddFunc("Actor_Dispatch", Other, 0); }, 1,
         "(E) CmmEng_AddFunc: Can't add func Actor_Dispatch, symbol conflict\n"},
        {"conflict with data", [] { return CmmEng_AddFunc("Sector12", Other, 0); }, 1,
         "(E) CmmEng_AddFunc: Can't add func Sector12, symbol conflict\n"},
        {"invalid name", [] { return CmmEng_AddFunc("9Lives", Other, 0); }, 1,
         "(E) Symbol_Fetch: 9Lives is an invalid symbol\n(E) Symbol_AddSymbol: 9Lives is an invalid symbol\n"},
        {"other case", [] { return CmmEng_CallFunc("actor_Dispatch", 1, intptr_t(0)); }, 0,
         "(E) CmmEng_CallFunc: Function actor_Dispatch, symbol not found\n"},
        {"empty name", [] { return CmmEng_CallFuncArgv("", 0, nullptr); }, 0,
         "(E) CmmEng_CallFunc: Function , symbol not found\n"},
        {"not a function", [] { return CmmEng_CallFunc("Sector12", 0); }, 0,
         "(E) CmmEng_CallFunc: Symbol Sector12 is not a function\n"},
        {"too many words",
         [] { return CmmEng_CallFunc("Actor_Dispatch", 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11); }, 0,
         "(E) CmmEng_CallFunc: Function Actor_Dispatch, too many arguments (11)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        printed.clear();
        EXPECT_EQ(row.call(), row.result);
        EXPECT_EQ(printed, row.lines);
    }
    // The first registration stays.
    EXPECT_EQ(CmmEng_CallFunc("Actor_Dispatch", 0), 77);
}

// Separates two states that both fail a call. After the shutdown the table exists but is empty, so
// the symbol is not found; once the pointer is null, the missing table itself is reported.
// Registering without a table fails with 1 and prints nothing.
TEST_F(CmmTest, WithoutAStartedModuleThereIsNoRootTable)
{
    ASSERT_EQ(CmmEng_AddFunc("Player_InputFunc", Recorder, 0), 0);
    Symbol_SysShutdown();
    Cmm_SysShutdown();
    printed.clear();
    // After the shutdown the root table is empty.
    EXPECT_EQ(CmmEng_CallFunc("Player_InputFunc", 0), 0);
    EXPECT_EQ(printed, "(E) CmmEng_CallFunc: Function Player_InputFunc, symbol not found\n");
    services.memFree(CmmEng_GetRootTable());
    CmmEng_SetRootTable(nullptr);
    printed.clear();
    EXPECT_EQ(CmmEng_CallFunc("Player_InputFunc", 0), 0);
    EXPECT_EQ(printed, "(E) CmmEng_CallFunc: No root symbol table set\n");
    printed.clear();
    EXPECT_EQ(CmmEng_AddFunc("Player_InputFunc", Recorder, 0), 1);
    EXPECT_EQ(printed, "");
    // TearDown shuts both modules down, so they have to be running again by then.
    ASSERT_EQ(Cmm_SysStartup(), 0);
    ASSERT_EQ(Symbol_SysStartup(), 0);
}

// Errors one to six are only reported; from the seventh on the abort line is printed and the abort
// flag is set. The count keeps rising after that, to 8 here.
TEST_F(CmmTest, TheSeventhErrorAbortsTheCompile)
{
    MFILE f = Open("x = 1\n");
    for (int i = 1; i <= 8; ++i) {
        printed.clear();
        CmmEng_Error(0, "boom");
        EXPECT_EQ(CmmEng_GetErrorCount(), i);
        bool abortLine = printed.find("(E) CmmEng_Error: Max error count exceeded... Compile Aborted.\n") !=
                         std::string::npos;
        EXPECT_EQ(abortLine, i >= 7) << i;
        EXPECT_EQ(CmmEng_IsAborted() != 0, i >= 7);
    }
    EXPECT_NE(printed.find("(E) CmmEng_Error: Type 0 occured: 'boom'.\n(E) \t line: 1 - 'x = 1\n'\n"),
              std::string::npos);
    services.fileClose(f);
}

// Comments nest, strings may run over a line end, and a comment or string left open simply ends
// with the file. 32767 is the largest integer accepted. A single character stands for itself as
// its token code, while the keyword and operator rows give their codes as plain numbers, so
// renumbering the tokens fails here. Keywords match whole words in lower case only, and an
// underscore is an error between two names.
TEST_F(CmmTest, LexerTokens)
{
    const int N = CMM_TOK_NUMBER, NAME = CMM_TOK_NAME, S = CMM_TOK_STRING, E = CMM_TOK_EOF, X = CMM_TOK_ERROR;
    struct Row {
        const char* source;
        std::vector<int> tokens;
    } rows[] = {
        {"a /* one /* two */ still */ b", {NAME, NAME, E}},
        {"a/**/b", {NAME, NAME, E}},
        {"a /* open to the end", {NAME, E}},
        {"32767 32768", {N, X, E}},
        {"3.25 123456789012.5", {N, N, E}},
        {"123456789012345678901", {X, E}},
        {"1. x", {X, NAME, E}},
        {"sleep Sleep sleeper continues", {CMM_TOK_SLEEP, NAME, NAME, NAME, E}},
        {"do if for int auto case char long goto void else enum", {316, 312, 317, 296, 292, 310, 294, 297, 318, 304,
                                                                  313, 307, E}},
        {"const break float short while union extern return signed sizeof static struct switch double",
         {302, 320, 300, 295, 315, 306, 290, 321, 298, 266, 291, 305, 314, 301, E}},
        {"default typedef continue register unsigned volatile", {311, 289, 319, 293, 299, 303, E}},
        {"a<<=b>>=c->d", {NAME, CMM_TOK_SHLEQ, NAME, CMM_TOK_SHREQ, NAME, CMM_TOK_ARROW, NAME, E}},
        {"++ -- << >> <= >= == != && || *= /= %= += -= &= ^= |=",
         {268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 285, 286, 287, E}},
        {"( ) , . : ; ? [ ] { } ~ ! % & * + - / < = > ^ |",
         {'(', ')', ',', '.', ':', ';', '?', '[', ']', '{', '}', '~', '!', '%', '&', '*', '+', '-', '/', '<', '=',
          '>', '^', '|', E}},
        {"a_b @", {NAME, X, NAME, X, E}},
        {"\"say \"\"hi\"\"\" x", {S, NAME, E}},
        {"\"open string\nto the end", {S, E}},
        {"tab\tand\nnewline", {NAME, NAME, NAME, E}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(Tokens(row.source), row.tokens);
    }
}

TEST_F(CmmTest, LexerValuesAndTexts)
{
    MFILE f = Open("12 2.5 \"a\"\"b\" x\n");
    EXPECT_EQ(CmmLex_NextToken(), CMM_TOK_NUMBER);
    EXPECT_EQ(CmmLex_GetValueKind(), CMM_VALUE_INT);
    EXPECT_EQ(CmmLex_GetInt(), 12);
    EXPECT_EQ(CmmLex_NextToken(), CMM_TOK_NUMBER);
    EXPECT_EQ(CmmLex_GetValueKind(), CMM_VALUE_FLOAT);
    EXPECT_FLOAT_EQ(CmmLex_GetFloat(), 2.5f);
    EXPECT_EQ(CmmLex_NextToken(), CMM_TOK_STRING);
    // The token text keeps the source form with its quotes; the string value drops the outer
    // quotes and turns the doubled quote into one.
    EXPECT_STREQ(CmmLex_GetText(), "\"a\"\"b\"");
    EXPECT_STREQ(CmmLex_GetString(), "a\"b");
    EXPECT_EQ(CmmLex_GetLineNumber(), 1);
    services.fileClose(f);

    printed.clear();
    // One pass over four bad tokens shows that the lexer goes on after each error. 36 is the
    // character code of '$', and the line about the empty buffer comes from reaching the end of
    // the file.
    std::vector<int> t = Tokens("32768 123456789012345678901 1.x $");
    EXPECT_NE(printed.find("(E) cmmLex_ReadNumber: Integer out of range.\n"), std::string::npos);
    EXPECT_NE(printed.find("(E) cmmLex_ReadNumber:\tvalue's max digits exceeded.\n"), std::string::npos);
    EXPECT_NE(printed.find("(E) cmmLex_BuildValue: Character 'x' is not a digit.\n"), std::string::npos);
    EXPECT_NE(printed.find("(E) cmmLex_BuildSpecial: Unrecognized character value 36\n"), std::string::npos);
    EXPECT_NE(printed.find("(E) cmmLex_ReadBuffer: EOF, no buffer read\n"), std::string::npos);

    // A name longer than the token text is cut, reported once, and read whole.
    f = Open(std::string(300, 'q') + " next");
    // Of the 300 characters 255 are kept. The other 45 must still be consumed, or they would come
    // back as a second name before "next".
    EXPECT_EQ(CmmLex_NextToken(), CMM_TOK_NAME);
    EXPECT_EQ(std::string(CmmLex_GetText()), std::string(255, 'q'));
    EXPECT_EQ(CmmLex_NextToken(), CMM_TOK_NAME);
    EXPECT_STREQ(CmmLex_GetText(), "next");
    services.fileClose(f);
}

// Each row is one statement with the messages it gives, in order; an empty list means it is
// accepted. The rows also fix how the parser recovers: in "a = 1 ) ) b = 2" the two stray brackets
// give one "Unexpected token", and the missing semicolon is then reported at b. Case labels take a
// number with an optional minus sign, so y and -"c" are refused.
TEST_F(CmmTest, ParserErrors)
{
    struct Row {
        const char* source;
        std::vector<std::string> errors;
    } rows[] = {
        {"a = b + 3 * (c - 1) < 4;", {}},
        {"if a < 3 b = 1 else c = 2;", {}},
        {"while !x sleep;", {}},
        {"do sleep; while a == 1;", {}},
        {"do sleep while a == 1;", {"CmmParse_Statement: Missing ';'.\n"}},
        {"{ a = 1; b = 2; ; }", {}},
        {"switch x { case 1: a = 2; case -3: default: b = 1; }", {}},
        {"a b", {"CmmParse_AssignStat: Missing '='.\n"}},
        {"a = (b + 1", {"CmmExpr_Factor: missing ')'.\n"}},
        {"a = ;", {"CmmExpr_Factor: Illegal expression.\n"}},
        {"do sleep; a = 1", {"CmmParse_DoStat: Missing 'while'.\n", "Unexpected token.\n"}},
        {"a = 1 b = 2", {"CmmParse_Statement: Missing ';'.\n"}},
        {"a = 1 ) ) b = 2", {"Unexpected token.\n", "CmmParse_Statement: Missing ';'.\n"}},
        {"switch x case 1: a = 1; }", {"CmmParse_SwitchStat: Expecting '{'\n."}},
        {"switch x { case y: a = 1; ", {"CmmParse_SwitchBranch: Invalid constant value.\n",
                                        "CmmParse_SwitchStat: Expecting '}'\n."}},
        {"switch x { case 1 a = 1; default: }", {"CmmParse_SwitchBranch: expecting a ':'.\n"}},
        {"switch x { case -\"c\": }", {"CmmParse_SwitchBranch: Invalid constant value.\n"}},
        {"{ a = 1; ", {"Unexpected end of file,\n", "CmmParse_CompoundStat: Expecting a '}'\n"}},
        {"{ a = 1 ) b = 2 }", {"Unexpected token.\n", "CmmParse_Statement: Missing ';'.\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        // Without the reset the errors of earlier rows would add up to seven and abort the later
        // ones.
        CmmEng_ResetErrors();
        EXPECT_EQ(Errors(row.source), row.errors);
    }
    // An unrecognised statement goes to the error printer without counting.
    CmmEng_ResetErrors();
    // 59 is the character code of ';', which is accepted as an empty statement inside braces but
    // not here. The line lacks the heading that Errors looks for, so it is searched for in
    // printed, which still holds the output of that parse.
    Errors("; a = 1");
    EXPECT_NE(printed.find("(E) CmmParse_Statement: Unrecognized statement <59>.\n"), std::string::npos);
}

// 5000 open brackets must end in a reported error and not in a call stack that runs out. The
// second script puts 50 faulty assignments into one block, enough to pass the limit of seven
// within a single statement.
TEST_F(CmmTest, DeepNestingAndEndlessErrorsStop)
{
    EXPECT_FALSE(Errors("a = " + std::string(5000, '(') + "1").empty());
    CmmEng_ResetErrors();
    std::string many;
    for (int i = 0; i < 50; ++i)
        many += "a = ) ";
    Errors("{ " + many + "}");
    EXPECT_EQ(CmmEng_IsAborted(), 1);
}

TEST_F(CmmTest, CompileChecksOneStatement)
{
    // Open serves only to write the file here. Cmm_Compile gets a fresh handle at the start of the
    // text, and the exact comparison at the end shows that no error line was printed.
    MFILE f = Open("a = 1;\n");
    services.fileClose(f);
    f = services.fileOpen(scriptPath.c_str(), "r");
    Services_debugFlags = DEBUGFLAG_LOG;
    printed.clear();
    Cmm_Compile(f);
    services.fileClose(f);
    EXPECT_EQ(printed, "(D) Cmm_Compile: compiling...\n(D) done!\n");
}

// The fixture has already started everything, so a second initialize or startup must be refused
// with 1, and the lexer's own complaint is among the lines. Saving succeeds with a null transfer
// function.
TEST_F(CmmTest, LifeCycleLines)
{
    EXPECT_EQ(Cmm_SysSave(nullptr), 0);
    EXPECT_EQ(printed, "(S) Saving: CmmLex System (Success)\n(S) Saving: Cmm System (Success)\n");
    printed.clear();
    ModuleDesc desc;
    EXPECT_EQ(Cmm_SysInitialize(&services, &desc), 1);
    EXPECT_NE(printed.find("(E) CmmLex_SysInitialize: Attempt to reinitialize CmmLex system\n"), std::string::npos);
    printed.clear();
    EXPECT_EQ(Cmm_SysStartup(), 1);
    EXPECT_NE(printed.find("(E) CmmLex_SysStartup: Attempt to restart CmmLex system\n"), std::string::npos);
}

// Follows the order of the fixture's teardown by hand, clearing printed before each Cmm call so
// that Symbol's lines stay out of the comparison. Cmm announces its own shutdown and termination
// before those of the lexer it contains.
TEST_F(CmmTest, ShutdownAndTerminateLinesComeRegistryFirst)
{
    Symbol_SysShutdown();
    printed.clear();
    Cmm_SysShutdown();
    EXPECT_EQ(printed, "(S) Shutdown: Cmm System.\n(S) Shutdown: CmmLex System.\n");
    // The table outlives the shutdown, so it is freed here, before the startup at the end of the
    // test sets the engine up anew.
    services.memFree(CmmEng_GetRootTable());
    CmmEng_SetRootTable(nullptr);
    Symbol_SysTerminate();
    printed.clear();
    Cmm_SysTerminate();
    EXPECT_EQ(printed, "(S) Terminate: Cmm System.\n(S) Terminate: CmmLex System.\n");
    // A second terminate reports the registry alone; the lexer is not touched again.
    printed.clear();
    Cmm_SysTerminate();
    EXPECT_EQ(printed, "(S) Terminate: Cmm System.\n"
                       "(E) Cmm_SysTerminate: Attempt to terminate non-initialized Cmm module\n");
    // The fixture's own teardown runs on stopped modules: set them up again.
    ASSERT_EQ(Cmm_SysInitialize(&services, nullptr), 0);
    ASSERT_EQ(Symbol_SysInitialize(&services, nullptr), 0);
    ASSERT_EQ(Cmm_SysStartup(), 0);
    ASSERT_EQ(Symbol_SysStartup(), 0);
}

}  // namespace
