// The demo level played headless: the program runs the level from its
// command line with a script of key presses. The bandit holding the hall
// shoots the player (the debug log follows each hit and the health left);
// the player walks over the six-shooter lying ahead, draws it and fires back
// until the bandit falls, and the kill counts in the level's statistics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAndRemove(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    remove(path.c_str());
    return text;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(EnemyRunTest, TheHallsBanditShootsThePlayerAndFallsToThePistol)
{
    const std::string id = std::to_string(getpid());
    const std::string scriptPath = std::string(MR_GAME_DIR) + "/enemy-run-" + id + ".txt";
    const std::string logPath = std::string(MR_GAME_DIR) + "/enemy-run-" + id + ".log";
    // Forward (Up) until the bandit stops the walk, the six-shooter taken on
    // the way; wait for his shots; weapon 2; then Control pressed again and
    // again (each press one shot, the pistol's action frames between).
    std::string script = "5 down 0x48\n60 up 0x48\n";
    script += "150 tap 0x03\n";
    for (int pass = 170; pass < 560; pass += 15)
        script += std::to_string(pass) + " down 0x1D\n" + std::to_string(pass + 5) + " up 0x1D\n";
    if (FILE* f = fopen(scriptPath.c_str(), "w")) {
        fputs(script.c_str(), f);
        fclose(f);
    }
    const std::string command = std::string("cd ") + MR_GAME_DIR +
                                " && MR_PLATFORM=headless MR_RUN_FRAMES=600 MR_INPUT_SCRIPT=" + scriptPath +
                                " ./mr -level demo1 -df " + logPath + " >/dev/null 2>&1";
    const int status = system(command.c_str());
    remove(scriptPath.c_str());
    const std::string log = ReadAndRemove(logPath);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_GE(Count(log, "Player_TakeDamage: a shot took"), 1u) << log;
    EXPECT_NE(log.find("Enemies: a kill (1 in the level's statistics)"), std::string::npos) << log;
}

}  // namespace
