// Every test program runs headless in a folder of its own under /tmp, also
// when it is started by hand rather than through CTest: its working folder
// (so that whatever a test writes by a plain name lands there, never in the
// source tree or the build tree), its preference store and its runtime
// directory. CTest runs several test processes at once, and the game
// programs a test starts write their preferences there and hold their
// single-instance lock there, so tests running side by side never see each
// other's settings nor take each other for a running copy of the game. The
// folder goes when the test program ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {
struct TestEnvironment {
    std::string root;
    pid_t owner = getpid();   // forked children (death tests) leave the folder alone

    TestEnvironment()
    {
        // A folder left by an earlier process of the same id starts empty.
        std::error_code ignored;
        root = "/tmp/mesarider-test-" + std::to_string(owner);
        std::filesystem::remove_all(root, ignored);
        mkdir(root.c_str(), 0700);
        setenv("MR_PLATFORM", "headless", 0);
        if (!getenv("MR_HOME")) {
            const std::string home = root + "/home";
            mkdir(home.c_str(), 0700);
            setenv("MR_HOME", home.c_str(), 1);
        }
        const std::string runtime = root + "/run";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string work = root + "/work";
        mkdir(work.c_str(), 0700);
        if (chdir(work.c_str()) != 0)
            std::abort();
    }
    ~TestEnvironment()
    {
        if (getpid() != owner)
            return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(root, ignored);
    }
};
const TestEnvironment testEnvironment;
}  // namespace
