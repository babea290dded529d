/*
 * Checks which back end the process settles on, first through forked children that choose from a
 * changed environment and report by exit status, then by starting and stopping it in the test
 * process itself.
 */
#include "platform/OsBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The back end a fresh process chooses from its environment.
int ChosenIn(const char* platform, const char* display)
{
    pid_t child = fork();
    if (child == 0) {
        // A back end inherited through the fork would otherwise answer the start below before the
        // new environment was read.
        OsBackend_Stop();
        platform ? setenv("MR_PLATFORM", platform, 1) : unsetenv("MR_PLATFORM");
        display ? setenv("DISPLAY", display, 1) : unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // _exit skips the exit handlers and buffers copied from the test runner.
        _exit(OsBackend_Start());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // An exit status holds 8 bits, so a kind must fit 0 to 255; -1 marks a child that ended by a
    // signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Backend, TheEnvironmentChoosesAndSdlFallsBackWithoutADisplay)
{
    struct Case {
        const char* platform;
        const char* display;
        int kind;
    } cases[] = {
        {"headless", nullptr, OS_BACKEND_HEADLESS},
        {"headless", ":0", OS_BACKEND_HEADLESS},
        {nullptr, nullptr, OS_BACKEND_HEADLESS},          // no display: headless
        {"sdl", ":987", OS_BACKEND_HEADLESS},             // a display that is not there
        {nullptr, ":987", OS_BACKEND_HEADLESS},
        {"bogus", nullptr, OS_BACKEND_HEADLESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChosenIn(c.platform, c.display), c.kind)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-");
}

TEST(Backend, StartsOnceAndStopsCleanly)
{
    EXPECT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
    EXPECT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
    EXPECT_STREQ(OsBackend_Name(), "headless");
    OsBackend_Stop();
    EXPECT_EQ(OsBackend_Kind(), OS_BACKEND_NONE);
    EXPECT_STREQ(OsBackend_Name(), "none");
    EXPECT_EQ(OsBackend_IsHeadless(), 1) << "any use starts it again";
    OsBackend_Stop();
}

}  // namespace
