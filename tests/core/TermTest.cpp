/*
 * Drives the console module through its public calls and checks what it leaves behind: the log
 * file on disk, the scroll-back lines with their colours, the text drawn on a surface, and the
 * values that typed commands change. Drawing and the keyboard are replaced by hooks that write to
 * and read from the globals here, so a test queues scan codes in one and reads the drawn picture
 * from another. The fixture starts the module, moves into a scratch folder and empties that shared
 * state before a test body runs, then undoes it. A derived fixture adds one variable token per
 * value type and runs command lines against them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Services.h"
#include "core/Term.h"
#include "tests/TempDir.h"
#include "tests/core/TermLines.h"

namespace fs = std::filesystem;

namespace {

termlines::List printed;   // the console's lines since the mark

using testdir::ReadFile;

// A console surface that records what is drawn on it.
struct DrawCall {
    // Pixels on the surface, not rows and columns: with the hooks below, row n stands at y = 2 +
    // 9n.
    int32_t x, y;
    std::string text;
    uint8_t colour;
};
// Holds one picture at a time, because the clear hook empties it at the start of a redraw. Indexes
// into it therefore count the draws of the latest redraw.
std::vector<DrawCall> drawn;
int presents;
int surfacesMade;
int32_t surfaceWidth, surfaceHeight;
// The lambdas capture nothing, so what they record has to live in the globals above. A test may
// replace single hooks in the returned table before installing it.
TermDrawHooks recordingHooks()
{
    TermDrawHooks hooks{};
    hooks.getScreenSize = [](int32_t* w, int32_t* h) { *w = 320; *h = 200; };
    // Returning 0 reports success; a test that wants the console to fail returns 1 here instead.
    hooks.createSurfaces = [](int32_t w, int32_t h) {
        surfacesMade++;
        surfaceWidth = w;
        surfaceHeight = h;
        return 0;
    };
    // With the 200 pixel screen this gives 200 / 9 = 22 full rows.
    hooks.fontHeight = [] { return int32_t(8); };      // line height 8 + 1 = 9
    hooks.fontOffset = [] { return int32_t(2); };
    hooks.clear = [] { drawn.clear(); };
    hooks.drawText = [](int32_t x, int32_t y, const char* text, uint8_t colour) {
        drawn.push_back({x, y, text, colour});
    };
    hooks.present = [](int) { presents++; };
    return hooks;
}

// Typed keys for the console: scan codes handed out one by one.
std::deque<uint32_t> typed;
// Stands in for the keyboard. Term_HandleKey takes keys until it gets 0, so one call works through
// the whole queue, and an empty queue means that nothing was typed.
TermKeySource keySource()
{
    TermKeySource source{};
    source.getTypedKey = [](void*) -> uint32_t {
        if (typed.empty())
            return 0;
        uint32_t key = typed.front();
        typed.pop_front();
        return key;
    };
    source.scanToAscii = [](uint32_t key) -> int {
        // The keys of this row are numbered in sequence, so the code is an index: 0x12 gives
        // row[2], which is 'e'.
        static const char row[] = "qwertyuiop";   // keys 0x10..0x19
        if (key >= 0x10 && key <= 0x19)
            return row[key - 0x10];
        if (key == 0x39)
            return ' ';
        // These are scan codes, not ASCII: 0x0D is the "=" key here, while Enter arrives as 0x1C.
        if (key == 0x0D)
            return '=';
        // The digit keys start at 0x02 for '1', so 0x05 becomes '1' + 3 = '4'. The zero key is not
        // covered.
        if (key >= 0x02 && key <= 0x0A)
            return '1' + int(key - 0x02);
        // Zero means that the key has no character. Page Up, Page Down, Backspace and Enter end up
        // here too, so the console has to recognise them by their scan code.
        return 0;
    };
    return source;
}

// Gives a test an initialised module with no log file, no hooks and an empty scroll-back. Tests
// install the hooks they need themselves, and TearDown takes them out again.
class TermTest : public ::testing::Test {
protected:
    ModuleServices services{};
    fs::path dir;
    fs::path oldCwd;

    void SetUp() override
    {
        Services_FillDefaults(&services);
        Services_debugFlags = DEBUGFLAG_LOG;
        printed.clear();
        drawn.clear();
        typed.clear();
        presents = 0;
        surfacesMade = 0;
        ASSERT_EQ(Term_SysInitialize(&services, nullptr), 0);
        dir = testdir::Make("term");
        ASSERT_FALSE(dir.empty());
        oldCwd = fs::current_path();
        // The help command opens "mrhelp.txt" by a relative name, so the working folder decides
        // which file it finds. In the fresh folder there is none until a test writes one.
        fs::current_path(dir);
        // Initialising prints lines of its own. They are dropped from the scroll-back and from the
        // mark alike, so that index 0 is the first line of the test in both.
        Term_ClearConsole();   // start without the start-up lines
        printed.clear();
    }
    void TearDown() override
    {
        // The module ends while the mark is still set, so its closing line is kept by the mark
        // instead of showing up on the terminal. Clearing the mark first would let it through.
        Term_SysTerminate();
        Term_SetDrawHooks(nullptr);
        Term_SetKeySource(nullptr);
        Term_ClearMark();
        Services_debugFlags = 0;
        // The working folder is left before it is removed; otherwise the process would stand in a
        // deleted folder and the next test could not read its current path.
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }

    // The scroll-back from oldest to newest as plain text. Colour and the open or complete state
    // are left out; tests that need them call Term_GetLine themselves.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < Term_GetLineCount(); ++i)
            out.push_back(Term_GetLine(i, nullptr, nullptr));
        return out;
    }
};

const char kHeader[] =
    "Mesarider Log File\n"
    "-----------------------------------------------------------------------------\n";

TEST_F(TermTest, LogFileHasHeaderAndEveryLineWithItsPrefix)
{
    // Guards the expected text itself: 19 characters for the title line, 77 dashes and a newline.
    // The array's terminating zero is taken off by the - 1.
    ASSERT_EQ(sizeof kHeader - 1, 19u + 77u + 1u);
    fs::path log = dir / "mr.out";
    Term_Open(log.c_str(), 0, nullptr);
    EXPECT_EQ(ReadFile(log), kHeader);
    services.errorPrint("broken %d\n", 7);
    // Each line is on disk as soon as it is printed.
    EXPECT_EQ(ReadFile(log), std::string(kHeader) + "(E) broken 7\n");
    // This text is not a format: the "%" reaches the file unchanged and no prefix is added, unlike
    // with the services' printers.
    Term_PrintText("100% literal\n");
    services.statusPrint("done\n");
    EXPECT_EQ(ReadFile(log), std::string(kHeader) + "(E) broken 7\n100% literal\n(S) done\n");

    // Opening again starts the file afresh; no name stops the logging.
    Term_Open(log.c_str(), 0, nullptr);
    EXPECT_EQ(ReadFile(log), kHeader);
    Term_Open(nullptr, 0, nullptr);
    services.statusPrint("not logged\n");
    EXPECT_EQ(ReadFile(log), kHeader);
}

// Term_Open takes the log name and the console together, so calling it without a name would stop
// the log. Term_OpenConsole changes the console alone.
TEST_F(TermTest, OpeningTheConsoleAloneKeepsTheLogGoing)
{
    fs::path log = dir / "mr.out";
    TermDrawHooks hooks = recordingHooks();
    Term_SetDrawHooks(&hooks);
    Term_Open(log.c_str(), 0, nullptr);
    services.statusPrint("before\n");
    // Open over the screen, then closed again: the file is neither started
    // afresh nor stopped.
    EXPECT_EQ(Term_OpenConsole(1, nullptr), 0);
    EXPECT_EQ(surfacesMade, 1);
    services.statusPrint("while open\n");
    EXPECT_EQ(Term_OpenConsole(0, nullptr), 0);
    services.statusPrint("after\n");
    EXPECT_EQ(ReadFile(log), std::string(kHeader) + "(S) before\n(S) while open\n(S) after\n");
}

// The parent folder is missing, so the file cannot be created. Term_Open still returns 0, and
// lines go to the scroll-back as usual.
TEST_F(TermTest, LogFileThatCannotBeMadeIsSkipped)
{
    fs::path log = dir / "no-such-dir" / "mr.out";
    EXPECT_EQ(Term_Open(log.c_str(), 0, nullptr), 0);
    services.statusPrint("still kept\n");
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(lines(), std::vector<std::string>{"still kept"});
}

// A prefix counts when it is a known letter in brackets followed by a space. The last two cases
// each miss one of these conditions and so stay in the shown text in the normal colour.
TEST_F(TermTest, PrefixChoosesColourAndIsLeftOutOfTheConsole)
{
    struct Case {
        const char* line;
        const char* shown;
        uint8_t colour;
    } cases[] = {
        {"(S) status\n", "status", TERM_COLOUR_NORMAL},
        {"(M) message\n", "message", TERM_COLOUR_NORMAL},
        {"(W) warning\n", "warning", TERM_COLOUR_NORMAL},
        {"(E) error\n", "error", TERM_COLOUR_ERROR},
        {"(D) debug\n", "debug", TERM_COLOUR_DEBUG},
        {"(X) other\n", "(X) other", TERM_COLOUR_NORMAL},
        {"(E)nospace\n", "(E)nospace", TERM_COLOUR_NORMAL},
    };
    for (const Case& c : cases) {
        Term_Print("%s", c.line);
        uint8_t colour = 0;
        int complete = 0;
        const char* text = Term_GetLine(Term_GetLineCount() - 1, &colour, &complete);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.shown) << c.line;
        EXPECT_EQ(colour, c.colour) << c.line;
        EXPECT_EQ(complete, 1) << c.line;
    }
}

TEST_F(TermTest, ScrollBackJoinsOpenLinesAndSplitsAtNewlines)
{
    Term_Print("ab");
    // Starts at the opposite of the expected value, so the check fails if Term_GetLine does not
    // write it.
    int complete = 1;
    Term_GetLine(0, nullptr, &complete);
    EXPECT_EQ(complete, 0);
    Term_Print("(E) c\n");   // the continuation's colour wins
    uint8_t colour = 0;
    EXPECT_STREQ(Term_GetLine(0, &colour, &complete), "abc");
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(colour, TERM_COLOUR_ERROR);

    Term_Print("\n");          // a newline alone after a complete line: one blank line
    Term_Print("x\n\ny\nz");   // empty pieces between newlines are dropped
    // The blank line is stored as a single space rather than as an empty string. "z" had no
    // newline, so it is still open and the next text would join it.
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc", " ", "x", "y", "z"}));
    Term_GetLine(4, nullptr, &complete);
    EXPECT_EQ(complete, 0);
    Term_Print("\n");          // ends the open line, adds nothing
    EXPECT_EQ(Term_GetLineCount(), 5u);
    Term_GetLine(4, nullptr, &complete);
    EXPECT_EQ(complete, 1);

    Term_ClearConsole();
    EXPECT_EQ(Term_GetLineCount(), 0u);
}

// The return value is the length after the cut, not the 2000 characters asked for.
TEST_F(TermTest, LongLineIsCutAt1023Characters)
{
    std::string longText(2000, 'x');
    EXPECT_EQ(Term_Print("%s", longText.c_str()), 1023);
    EXPECT_EQ(std::string(Term_GetLine(0, nullptr, nullptr)).size(), 1023u);
}

TEST_F(TermTest, FewLinesStandFromTheTopWithTheCursorBehind)
{
    TermDrawHooks hooks = recordingHooks();
    Term_SetDrawHooks(&hooks);
    ASSERT_EQ(Term_Open(nullptr, 1, nullptr), 0);
    EXPECT_EQ(Term_GetVisibleRows(), 200 / 9);
    Term_Print("one\n");
    Term_Print("two");
    // Two lines give three draws: the open last line is drawn once plain and once more with the
    // cursor behind it, at the same place.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].text, "one");
    EXPECT_EQ(drawn[0].y, 2);
    EXPECT_EQ(drawn[1].text, "two");
    EXPECT_EQ(drawn[1].y, 2 + 9);
    EXPECT_EQ(drawn[2].text, "two_");   // open last line: cursor appended
    EXPECT_EQ(drawn[2].y, 2 + 9);
    Term_Print("\n");
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2].text, "_");      // complete last line: cursor on the next row
    EXPECT_EQ(drawn[2].x, 0);
    EXPECT_EQ(drawn[2].y, 2 + 2 * 9);
    EXPECT_EQ(drawn[2].colour, TERM_COLOUR_NORMAL);
    EXPECT_GT(presents, 0);
}

// The cursor takes one of the five rows, so four lines show and a page is four rows. With 20 lines
// the offset can reach 20 - 4 = 16, and the top line is 16 minus the offset: 12 after one Page Up.
TEST_F(TermTest, NewestLinesStandAtTheBottomAndPagesScroll)
{
    TermDrawHooks hooks = recordingHooks();
    Term_SetDrawHooks(&hooks);
    TermRect rect{0, 0, 100, 45};   // 5 rows of 9
    ASSERT_EQ(Term_Open(nullptr, 1, &rect), 0);
    ASSERT_EQ(Term_GetVisibleRows(), 5);
    for (int i = 0; i < 20; ++i)
        Term_Print("line %d\n", i);
    // Four lines and the cursor fill the five rows.
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].text, "line 16");
    EXPECT_EQ(drawn[3].text, "line 19");
    EXPECT_EQ(drawn[4].text, "_");
    EXPECT_EQ(drawn[4].y, 2 + 4 * 9);

    TermKeySource source = keySource();
    Term_SetKeySource(&source);
    typed = {0x49};   // Page Up: four rows up
    Term_HandleKey();
    EXPECT_EQ(Term_GetScrollOffset(), 4);
    EXPECT_EQ(drawn[0].text, "line 12");
    // Six more pages would make 4 + 24 = 28, which is held at 16. The five Page Downs below would
    // give 16 - 20 = -4, which is held at 0.
    typed = {0x49, 0x49, 0x49, 0x49, 0x49, 0x49};   // as far as the oldest line
    Term_HandleKey();
    EXPECT_EQ(Term_GetScrollOffset(), 16);
    EXPECT_EQ(drawn[0].text, "line 0");
    typed = {0x51, 0x51, 0x51, 0x51, 0x51};
    Term_HandleKey();
    EXPECT_EQ(Term_GetScrollOffset(), 0);
    EXPECT_EQ(drawn[0].text, "line 16");
}

// Two lines and the cursor fit in the 22 rows, so there is nothing older to scroll to. The offset
// has to stay at 0 instead of following the page size or going below zero.
TEST_F(TermTest, PageUpWithFewLinesKeepsTheView)
{
    TermDrawHooks hooks = recordingHooks();
    Term_SetDrawHooks(&hooks);
    Term_Open(nullptr, 1, nullptr);
    Term_Print("a\n");
    Term_Print("b\n");
    TermKeySource source = keySource();
    Term_SetKeySource(&source);
    typed = {0x49};
    Term_HandleKey();
    EXPECT_EQ(Term_GetScrollOffset(), 0);
    EXPECT_EQ(drawn[0].text, "a");
    typed = {0x51};
    Term_HandleKey();
    EXPECT_EQ(Term_GetScrollOffset(), 0);
}

// The rectangle reaches past the screen on all sides, and the surfaces are still asked for at
// exactly 320 by 200.
TEST_F(TermTest, ConsoleRectangleIsLimitedToTheScreen)
{
    TermDrawHooks hooks = recordingHooks();
    Term_SetDrawHooks(&hooks);
    TermRect rect{-5, -5, 5000, 5000};
    ASSERT_EQ(Term_Open(nullptr, 1, &rect), 0);
    EXPECT_EQ(surfaceWidth, 320);
    EXPECT_EQ(surfaceHeight, 200);
}

// The failure of the surfaces comes back as the result of Term_Open. After it the draw hooks are
// left alone, but printing still fills the scroll-back.
TEST_F(TermTest, ConsoleWithoutSurfacesFailsButStillKeepsLines)
{
    TermDrawHooks hooks = recordingHooks();
    hooks.createSurfaces = [](int32_t, int32_t) { return 1; };
    Term_SetDrawHooks(&hooks);
    EXPECT_EQ(Term_Open(nullptr, 1, nullptr), 1);
    Term_Print("kept\n");
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(Term_GetLineCount(), 1u);
}

TEST_F(TermTest, TypedKeysEchoAndEnterExecutes)
{
    int32_t value = 0;
    ASSERT_EQ(Term_AddToken("qw", TERM_TOKEN_VARIABLE, 0, &value, TERM_VAR_INT, 0), 0);
    // Adding a token prints a line, which would otherwise stand in front of the typed text.
    Term_ClearConsole();
    TermKeySource source = keySource();
    Term_SetKeySource(&source);
    Term_HandleKey();   // nothing typed: nothing happens
    EXPECT_EQ(Term_GetLineCount(), 0u);

    typed = {0x10, 0x11, 0x12, 0x48, 0x3B};   // "qwe", then an arrow and F1, both ignored
    Term_HandleKey();
    EXPECT_STREQ(Term_GetInputLine(), "qwe");
    EXPECT_EQ(lines(), std::vector<std::string>{"qwe"});
    // Backspace takes the "e" off "qwe", the next two keys make it "qw=4", and Enter runs that.
    // The echoed input becomes a complete line, the result follows on its own line, and the input
    // line is empty again.
    typed = {0x0E, 0x0D, 0x05, 0x1C};   // Backspace, "=4", Enter
    Term_HandleKey();
    EXPECT_EQ(value, 4);
    EXPECT_STREQ(Term_GetInputLine(), "");
    EXPECT_EQ(lines(), (std::vector<std::string>{"qw=4", "qw=(INT)4"}));
}

TEST_F(TermTest, WithoutAKeySourceKeysAreIgnored)
{
    Term_HandleKey();
    EXPECT_EQ(Term_GetLineCount(), 0u);
}

// The second start is refused with 1 and leaves the running module in place, so TearDown can still
// end it normally.
TEST_F(TermTest, LifeCycleMisuseIsReported)
{
    EXPECT_EQ(Term_SysInitialize(&services, nullptr), 1);
    EXPECT_EQ(printed, (std::vector<std::string>{"(S) Initialize: Term System ", "(S) (Fail)\n",
                                                 "(E) Term_SysInitialize: Attempt to reinitialize Term system\n"}));
}

// --- The command executor ---------------------------------------------------

struct Variables {
    uint8_t byteValue = 0;
    uint16_t wordValue = 0;
    uint32_t dwordValue = 0;
    float floatValue = 0;
    char text[8] = "old";
    float flexValue = 0;
    int32_t fixedValue = 0;
    int32_t intValue = 0;
    char charValue = 'a';
    int16_t shortValue = 0;
    int32_t boolValue = 0;
};

class TermExecuteTest : public TermTest {
protected:
    // The tokens hold the addresses of these members, and commands write straight through them.
    // The fixture's TearDown ends the module before this object is destroyed.
    Variables v;
    void SetUp() override
    {
        // The base comes first, since tokens can be added only to an initialised module.
        TermTest::SetUp();
        Term_AddToken("b", TERM_TOKEN_VARIABLE, 0, &v.byteValue, TERM_VAR_BYTE, 0);
        Term_AddToken("w", TERM_TOKEN_VARIABLE, 0, &v.wordValue, TERM_VAR_WORD, 0);
        Term_AddToken("dw", TERM_TOKEN_VARIABLE, 0, &v.dwordValue, TERM_VAR_DWORD, 0);
        Term_AddToken("f", TERM_TOKEN_VARIABLE, 0, &v.floatValue, TERM_VAR_FLOAT, 0);
        // Text is the one type registered with a size. The 8 bytes leave room for 7 characters and
        // the terminating zero.
        Term_AddToken("t", TERM_TOKEN_VARIABLE, 0, v.text, TERM_VAR_TEXT, sizeof v.text);
        Term_AddToken("fl", TERM_TOKEN_VARIABLE, 0, &v.flexValue, TERM_VAR_FLEX, 0);
        Term_AddToken("fx", TERM_TOKEN_VARIABLE, 0, &v.fixedValue, TERM_VAR_FIXED, 0);
        Term_AddToken("i", TERM_TOKEN_VARIABLE, 0, &v.intValue, TERM_VAR_INT, 0);
        Term_AddToken("c", TERM_TOKEN_VARIABLE, 0, &v.charValue, TERM_VAR_CHAR, 0);
        Term_AddToken("s", TERM_TOKEN_VARIABLE, 0, &v.shortValue, TERM_VAR_SHORT, 0);
        Term_AddToken("on", TERM_TOKEN_VARIABLE, 0, &v.boolValue, TERM_VAR_BOOL, 0);
        Term_ClearConsole();
        printed.clear();
    }
    // Returns what this one command printed, joined into one string. The single pieces stay in
    // `printed` until the next clear, so a test can still look at the last of them.
    std::string run(const char* line)
    {
        printed.clear();
        Term_Execute(line);
        std::string out;
        for (const std::string& p : printed)
            out += p;
        return out;
    }
};

TEST_F(TermExecuteTest, BuiltInTokensAreRegisteredInOrder)
{
    // The start-up lines of SetUp are already cleared, so the module is started a second time to
    // see them. It has to be ended first, or the start would be refused, and its closing line is
    // dropped by the clear.
    Term_SysTerminate();
    printed.clear();
    ASSERT_EQ(Term_SysInitialize(&services, nullptr), 0);
    EXPECT_EQ(printed, (std::vector<std::string>{"(S) Initialize: Term System ", "(S) (Success)\n",
                                                 "(S) Term_AddToken: Adding Token - \"help\"\n",
                                                 "(S) Term_AddToken: Adding Token - \"?\"\n",
                                                 "(S) Term_AddToken: Adding Token - \"exit\"\n"}));
}

// The cases run in order on the same variables, and some show what an earlier one stored: "i=" and
// "i=zz" both show the -7 set before. Values too large for the type wrap: 300 - 256 = 44, 65537 -
// 65536 = 1, 40000 - 65536 = -25536. The unsigned DWORD is shown as signed.
TEST_F(TermExecuteTest, VariablesAreSetAndShownByType)
{
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"b=300", "(S) b=(BYTE)44\n"},
        {"w = 65537", "(S) w=(WORD)1\n"},
        {"W", "(S) w=(WORD)1\n"},   // found whatever the case, shown under its own name
        {"dw=-2", "(S) dw=(DWORD)-2\n"},
        {"f=2.5", "(S) f=(float)2.500000\n"},
        {"fl=0.25", "(S) fl=(flex)0.250000\n"},
        {"fx=1.5", "(S) fx=(fixed)1.500000\n"},
        {"i\t=\t-7", "(S) i=(INT)-7\n"},
        {"c=xyz", "(S) c=(CHAR)x\n"},
        {"s=40000", "(S) s=(SHORT)-25536\n"},
        {"t=abc", "(S) t=(CHAR *)abc\n"},
        {"t=abcdefghij", "(S) t=(CHAR *)abcdefg\n"},   // cut to the buffer, terminated
        {"on=TRUE", "(S) on=TRUE\n"},
        {"on=off", "(S) on=FALSE\n"},
        {"on=On", "(S) on=TRUE\n"},
        {"on=FaLsE", "(S) on=FALSE\n"},
        {"on=5", "(S) on=TRUE\n"},
        {"on=0", "(S) on=FALSE\n"},
        {"on=maybe", "(S) on=FALSE\n"},   // no truth word: unchanged, no error
        {"i=", "(S) i=(INT)-7\n"},          // nothing after "=": only shown
        {"i=zz", "(E) Error Value: \"zz\"\n(S) i=(INT)-7\n"},
        {"f=nope", "(E) Error Value: \"nope\"\n(S) f=(float)2.500000\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.shown) << c.line;
    }
    EXPECT_EQ(v.byteValue, 44);
    EXPECT_EQ(v.fixedValue, 98304);   // 1.5 x 65536
    EXPECT_EQ(v.shortValue, -25536);
    EXPECT_STREQ(v.text, "abcdefg");
    EXPECT_EQ(v.intValue, -7);
}

TEST_F(TermExecuteTest, TextValueLongerThan511CharactersIsRefused)
{
    std::string line = "t=" + std::string(512, 'y');
    std::string out = run(line.c_str());
    // The printers cut the long error line; the variable stays as it was.
    EXPECT_EQ(out.rfind("(E) Error Value: \"yyyy", 0), 0u) << out;
    EXPECT_EQ(printed.back(), "(S) t=(CHAR *)old\n");
    EXPECT_STREQ(v.text, "old");
    EXPECT_EQ(run("t=1234567"), "(S) t=(CHAR *)1234567\n");   // exactly the buffer's room
}

// The first word alone is named in the error. A line of nothing but white space is no command and
// prints nothing.
TEST_F(TermExecuteTest, UnknownAndEmptyLines)
{
    EXPECT_EQ(run("frobnicate now"), "(E) Unknown command \"frobnicate\"\n");
    EXPECT_EQ(run("  \t\n"), "");
    EXPECT_EQ(run(""), "");
}

int calls;
void countCall() { calls++; }

TEST_F(TermExecuteTest, FunctionsAreCalledByName)
{
    calls = 0;
    // The same untyped pointer parameter takes a variable's address or a function, hence the cast;
    // the token kind tells the console which of the two it holds.
    Term_AddToken("Go", TERM_TOKEN_FUNCTION, 0, reinterpret_cast<void*>(countCall), 0, 0);
    EXPECT_EQ(run("gO"), "(S) Calling \"Go\"...\n(S) Done.\n");
    EXPECT_EQ(calls, 1);
    // Freeing ignores case just as running does. The second attempt finds nothing and reports the
    // name as it was passed in, not as it was registered.
    Term_FreeToken("GO");
    EXPECT_EQ(run("go"), "(E) Unknown command \"go\"\n");
    printed.clear();
    Term_FreeToken("go");
    EXPECT_EQ(printed, std::vector<std::string>{"(E) Term_FreeToken: Could not find token \"go\"\n"});
}

TEST_F(TermExecuteTest, HelpPrintsTheWholeFileLiterally)
{
    std::ofstream("mrhelp.txt", std::ios::binary) << "100% help\nlast line";
    for (const char* line : {"help", "HeLp", "?"}) {
        // The help file ends without a newline, so its last line stays open. Without this clear
        // the next round would continue it as "last line100% help".
        Term_ClearConsole();
        EXPECT_EQ(run(line), "") << line;   // printed literally, not through the printers
        EXPECT_EQ(lines(), (std::vector<std::string>{"100% help", "last line"})) << line;
    }
}

TEST_F(TermExecuteTest, EmptyHelpFileShowsNothing)
{
    std::ofstream("mrhelp.txt", std::ios::binary).flush();
    EXPECT_EQ(run("help"), "");
    EXPECT_EQ(Term_GetLineCount(), 0u);
}

TEST_F(TermExecuteTest, MissingHelpFileIsReported)
{
    EXPECT_EQ(run("help"), "(E) Could not open help file \"mrhelp.txt\"\n");
}

int destroyedSlot;
// Slot 0 means that there is no console window, and then "exit" does not call the hook. With slot
// 2 set, the hook receives that number, and Term_IsOpen returns the slot rather than a plain 1.
TEST_F(TermExecuteTest, ExitClosesOnlyAnExistingConsoleWindow)
{
    destroyedSlot = 0;
    Term_SetDestroyWindowHook([](int slot) { destroyedSlot = slot; });
    Term_Execute("exit");
    EXPECT_EQ(destroyedSlot, 0);
    Term_SetWindowSlot(2);
    EXPECT_EQ(Term_IsOpen(), 2);
    Term_Execute("EXIT");
    EXPECT_EQ(destroyedSlot, 2);
    Term_Close();
    EXPECT_EQ(Term_IsOpen(), 0);
    // The fixture's TearDown does not reset this hook, so the test takes it out itself.
    Term_SetDestroyWindowHook(nullptr);
}

}  // namespace
