// Every test program runs headless with a preference store of its own, also
// when it is started by hand rather than through CTest (which sets both).
#include <cstdlib>
#include <string>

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
    }
};
const TestEnvironment testEnvironment;
}  // namespace
