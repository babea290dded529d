// Every test program runs headless with a preference store of its own, also
// when it is started by hand rather than through CTest (which sets both),
// and with a runtime directory of its own: the programs it starts hold their
// single-instance lock there, so test processes running side by side never
// take each other for a running copy of the game.
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {
struct TestEnvironment {
    TestEnvironment()
    {
        setenv("MR_PLATFORM", "headless", 0);
        if (!getenv("MR_HOME")) {
            std::string home = "/tmp/mesarider-test-" + std::to_string(getpid());
            setenv("MR_HOME", home.c_str(), 1);
        }
        const std::string runtime = "/tmp/mesarider-test-run-" + std::to_string(getpid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
};
const TestEnvironment testEnvironment;
}  // namespace
