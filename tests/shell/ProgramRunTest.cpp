#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the game program with arguments and returns its exit status and
// everything it printed.
int runProgram(const std::string& args, std::string* output)
{
    std::string command = std::string("cd ") + MR_GAME_DIR + " && ./mr " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        *output += buffer;
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramRunTest, LifeCycleLinesInOrderWithTheLogSwitch)
{
    std::string output;
    ASSERT_EQ(runProgram("-ds", &output), 0) << output;
    const char* expected[] = {
        "(S) Initialize: Module System (S) (Success)\n",
        "(S) Initialize: Memory System (S) (Success)\n",
        "(S) Startup: Memory System (S) (Success)\n",
        "(S) Initialize: List System (S) (Success)\n",
        "(S) Startup: Task System (S) (Success)\n",
        "(S) Shutdown: Task System.\n",
        "(S) Shutdown: List System.\n",
        "(S) Shutdown: Memory System.\n",
        "(S) Terminate: Task System.\n",
        "(S) Terminate: List System.\n",
        "(S) Terminate: Memory System.\n",
    };
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << output;
        at = found;
    }
    EXPECT_EQ(output.find("(E) "), std::string::npos) << output;
}

TEST(ProgramRunTest, SilentWithoutDebugSwitches)
{
    std::string output;
    ASSERT_EQ(runProgram("", &output), 0);
    EXPECT_EQ(output.find("(S) "), std::string::npos) << output;
}

}  // namespace

namespace {

std::string readLog(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

TEST(ProgramRunTest, LevelFromTheCommandLineLoadsWithItsPalette)
{
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string log = std::string(cwd) + "/level_run_" + std::to_string(getpid()) + ".log";
    for (const char* args : {"-level demo1", "demo1.lvt"}) {
        std::string printedOut;
        ASSERT_EQ(runProgram("-df " + log + " " + args, &printedOut), 0) << printedOut;
        const std::string output = readLog(log);
        remove(log.c_str());
        const char* expected[] = {
            "(S) Loading level file <demo1.lvt>\n",
            "(S) LOADING LEVEL: demo1.lvB\n",
            "(S) Level_Load: Loading .lvt file...\n",
            "(S) Tokenize_EndParsing: Checksum = 4D455341\n",
            "(S) Main_LoadLevel: level palette <demo1pal.pcx> set\n",
            "(S) Loading object file <demo1.obt>\n",
            "(S) LOADING OBJECTS: demo1.obB\n",
        };
        size_t at = 0;
        for (const char* line : expected) {
            size_t found = output.find(line, at);
            ASSERT_NE(found, std::string::npos) << args << ": missing or out of order: " << line << "\n" << output;
            at = found;
        }
        EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
    }
}

}  // namespace
