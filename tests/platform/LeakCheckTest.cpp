// The sanitizer build's leak check: the suppressions compiled into every
// program keep out only what the system's libraries keep to the end, so a
// block our own code loses still fails the program (its exit status is not
// 0), and one that the display library keeps does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "tests/shell/MrRun.h"

namespace {

TEST(LeakCheck, OurLeaksFailTheProgramAndTheDisplayLibrarysDoNot)
{
#ifndef MR_LEAK_PROBE
    GTEST_SKIP() << "no leak check in this build";
#else
    const struct {
        const char* what;
        bool fails;
        const char* named;   // what the report names
    } cases[] = {
        {"none", false, ""},
        {"library", false, "libSDL2"},   // found, and left out by its suppression
        {"ours", true, "4321 byte(s) in 1 object(s) allocated from"},
    };
    for (const auto& c : cases) {
        const std::string out = mrrun::WorkDir() + "probe.out";
        const std::string command = "ASAN_OPTIONS=detect_leaks=1 '" MR_LEAK_PROBE "' " + std::string(c.what) +
                                    " >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string report = mrrun::ReadFile(out);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status) != 0, c.fails) << c.what << ": " << report;
        if (c.fails) {
            EXPECT_NE(report.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << report;
            EXPECT_NE(report.find(c.named), std::string::npos) << report;
            EXPECT_NE(report.find("LoseABlockOfOurOwn"), std::string::npos) << report;
        } else {
            EXPECT_EQ(report.find("LeakSanitizer"), std::string::npos) << c.what << ": " << report;
            EXPECT_EQ(report.find("Suppressions used") != std::string::npos, *c.named != 0) << c.what << ": " << report;
            EXPECT_NE(report.find(c.named), std::string::npos) << c.what << ": " << report;
        }
    }
#endif
}

}  // namespace
