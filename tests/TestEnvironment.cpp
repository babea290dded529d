// Every test program runs headless with a preference store of its own and a
// runtime directory of its own, also when it is started by hand rather than
// through CTest: CTest runs several test processes at once, and the game
// programs a test starts write their preferences there and hold their
// single-instance lock there, so tests running side by side never see each
// other's settings nor take each other for a running copy of the game. Both
// folders go when the test program ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {
struct TestEnvironment {
    std::string ownHome, runtime;
    pid_t owner = getpid();   // forked children (death tests) leave the folders alone

    TestEnvironment()
    {
        // A folder left by an earlier process of the same id starts empty.
        std::error_code ignored;
        setenv("MR_PLATFORM", "headless", 0);
        if (!getenv("MR_HOME")) {
            ownHome = "/tmp/mesarider-test-" + std::to_string(getpid());
            std::filesystem::remove_all(ownHome, ignored);
            setenv("MR_HOME", ownHome.c_str(), 1);
        }
        runtime = "/tmp/mesarider-test-run-" + std::to_string(getpid());
        std::filesystem::remove_all(runtime, ignored);
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~TestEnvironment()
    {
        if (getpid() != owner)
            return;
        std::error_code ignored;
        if (!ownHome.empty())
            std::filesystem::remove_all(ownHome, ignored);
        std::filesystem::remove_all(runtime, ignored);
    }
};
const TestEnvironment testEnvironment;
}  // namespace
