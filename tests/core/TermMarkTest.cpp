// The console's mark: a reader's direct read of the lines the printers
// formatted since it was set, in order, also before the module is
// initialised and across its restarts; bounded; the terminal stays quiet
// while it is set; clearing it forgets the lines and stops keeping.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/Services.h"
#include "core/Term.h"
#include "tests/TempDir.h"
#include "tests/core/TermLines.h"

namespace {

std::vector<std::string> Marked()
{
    const TermMarkedLines marked = Term_LinesSinceMark();
    return std::vector<std::string>(marked.lines, marked.lines + marked.count);
}

// The module starts uninitialised and without a mark; each test leaves it so.
class TermMarkTest : public ::testing::Test {
protected:
    ModuleServices services{};
    std::string dir;

    void SetUp() override
    {
        Services_FillDefaults(&services);
        Services_debugFlags = DEBUGFLAG_LOG;
        dir = testdir::Make("termmark");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        Term_MarkLines();   // quiet: the module may not be initialised
        Term_SysTerminate();
        Term_ClearMark();
        Services_debugFlags = 0;
        testdir::Remove(dir);
    }

    // What `action` writes on the terminal (stderr), caught in a file of the
    // test's folder.
    std::string TerminalOf(const std::function<void()>& action)
    {
        const std::string file = dir + "stderr.txt";
        fflush(stderr);
        const int saved = dup(2);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        dup2(fd, 2);
        close(fd);
        action();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        return testdir::ReadFile(file);
    }
};

TEST_F(TermMarkTest, KeepsEveryFormattedLineInOrderBeforeDuringAndAfterTheModulesLife)
{
    Term_MarkLines();
    Term_Print("(S) before %d\n", 1);
    ASSERT_EQ(Term_SysInitialize(&services, nullptr), 0);
    ASSERT_EQ(Term_Open((dir + "mr.out").c_str(), 0, nullptr), 0);
    Term_Print("(E) during %s\n", "run");
    Term_Print("open ");
    Term_Print("end\n");
    Term_SysTerminate();
    Term_Print("after\n");

    EXPECT_EQ(Marked(), (std::vector<std::string>{"(S) before 1\n",
                                                  "(S) Initialize: Term System ",
                                                  "(S) (Success)\n",
                                                  "(S) Term_AddToken: Adding Token - \"help\"\n",
                                                  "(S) Term_AddToken: Adding Token - \"?\"\n",
                                                  "(S) Term_AddToken: Adding Token - \"exit\"\n",
                                                  "(E) during run\n",
                                                  "open ",   // a piece of a line is kept as printed
                                                  "end\n",
                                                  "(S) Terminate: Term System.\n",
                                                  "after\n"}));
    EXPECT_EQ(Term_LinesSinceMark().notKept, 0u);
    // The log file goes on as usual while the lines are kept.
    EXPECT_NE(testdir::ReadFile(dir + "mr.out").find("(E) during run\nopen end\n"), std::string::npos);
}

TEST_F(TermMarkTest, MarkingAgainForgetsAndClearingStopsKeeping)
{
    Term_MarkLines();
    Term_Print("old\n");
    Term_MarkLines();
    Term_Print("new\n");
    EXPECT_EQ(Marked(), std::vector<std::string>{"new\n"});

    Term_ClearMark();
    Term_Print("unseen\n");
    const TermMarkedLines none = Term_LinesSinceMark();
    EXPECT_EQ(none.lines, nullptr);
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.notKept, 0u);
    Term_ClearMark();   // nothing to clear: harmless

    Term_MarkLines();   // a mark after a clear starts empty
    EXPECT_TRUE(Marked().empty());
}

TEST_F(TermMarkTest, KeepsTheFirstLinesUpToEachLimitAndCountsTheRest)
{
    struct Case {
        const char* name;
        size_t length;        // characters of each printed line, "\n" included
        uint32_t keptLines;   // what the limits leave
    };
    const Case cases[] = {
        {"lines", 2, TERM_MARK_MAX_LINES},
        // Each kept with its terminating zero; the room left after the last
        // one would still take the short line below.
        {"bytes", 1000, TERM_MARK_MAX_BYTES / 1001},
    };
    for (const Case& c : cases) {
        Term_MarkLines();
        const std::string body(c.length - 1, 'x');
        for (uint32_t i = 0; i < c.keptLines + 3; ++i)
            Term_Print("%s\n", body.c_str());
        Term_Print("y\n");   // would fit the bytes, but after a missed line nothing is kept: no gap
        const TermMarkedLines marked = Term_LinesSinceMark();
        EXPECT_EQ(marked.count, c.keptLines) << c.name;
        EXPECT_EQ(marked.notKept, 4u) << c.name;
        ASSERT_GT(marked.count, 0u) << c.name;
        EXPECT_EQ(marked.lines[marked.count - 1], body + "\n") << c.name;
        Term_MarkLines();   // a fresh mark keeps again
        Term_Print("z\n");
        EXPECT_EQ(Marked(), std::vector<std::string>{"z\n"}) << c.name;
        EXPECT_EQ(Term_LinesSinceMark().notKept, 0u) << c.name;
    }
}

TEST_F(TermMarkTest, TheTerminalIsQuietOnlyWhileAMarkIsSet)
{
    // Before the module runs, a line goes to the terminal unless it is kept.
    EXPECT_EQ(TerminalOf([] { Term_Print("(S) loud\n"); }), "(S) loud\n");
    Term_MarkLines();
    EXPECT_EQ(TerminalOf([] { Term_Print("(S) quiet\n"); }), "");
    // A console that was asked for, without a screen to draw on, is echoed
    // to the terminal too; not while the mark is set.
    ASSERT_EQ(Term_SysInitialize(&services, nullptr), 0);
    Term_Open(nullptr, 1, nullptr);
    EXPECT_EQ(TerminalOf([] { Term_Print("(S) quiet too\n"); }), "");
    Term_ClearMark();
    EXPECT_EQ(TerminalOf([] { Term_Print("(S) loud again\n"); }), "(S) loud again\n");
}

// The tests' reader over the mark: it sees each new line, forgets on
// clear(), fails its test when the mark missed lines, and removes the mark it
// set when it goes.
TEST_F(TermMarkTest, TheTestsReaderFollowsTheMarkAndShowsMissedLines)
{
    {
        termlines::Text printed;
        printed.clear();
        Term_Print("(S) one\n");
        EXPECT_EQ(printed, "(S) one\n");
        Term_Print("(S) two\n");
        EXPECT_EQ(printed, "(S) one\n(S) two\n");
        printed.clear();
        EXPECT_TRUE(printed.empty());
        for (uint32_t i = 0; i <= TERM_MARK_MAX_LINES; ++i)
            Term_Print("x\n");
        EXPECT_NONFATAL_FAILURE(printed.str(), "did not keep 1 line(s)");
        EXPECT_EQ(printed.size(), 2u * TERM_MARK_MAX_LINES);
    }
    EXPECT_EQ(TerminalOf([] { Term_Print("(S) after the reader\n"); }), "(S) after the reader\n");
    EXPECT_EQ(Term_LinesSinceMark().count, 0u);
}

}  // namespace
