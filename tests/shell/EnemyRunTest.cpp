// The demo level played headless: the program runs the level from its
// command line with a script of key presses. The player walks over the
// six-shooter lying ahead, backs into the hall's corner, draws it and fires
// at the guard who keeps his post there with his back to the start; the guard
// turns and shoots the player (the debug log follows each hit and the health
// left) until he falls, and the kill counts in the level's statistics.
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

TEST(EnemyRunTest, TheHallsGuardShootsThePlayerAndFallsToThePistol)
{
    const std::string id = std::to_string(getpid());
    const std::string scriptPath = std::string(MR_GAME_DIR) + "/enemy-run-" + id + ".txt";
    const std::string logPath = std::string(MR_GAME_DIR) + "/enemy-run-" + id + ".log";
    // Every pass is 20 ms of game time ("step"), so the walk and the fight
    // do not depend on how fast or how loaded the machine is. W: forward
    // over the six-shooter lying ahead (taken on the way) behind the guard's
    // back; S: back along the same line until the hall's corner holds the
    // player, still facing the guard; 2: the six-shooter drawn; Control now
    // and then: the shots wake the guard, who turns and shoots back until he
    // falls. The level is in play after its loading passes (about 100).
    std::string script = "step 20\n100 down 0x11\n118 up 0x11\n275 down 0x1F\n375 up 0x1F\n385 tap 0x03\n";
    for (int pass = 400; pass < 850; pass += 30)
        script += std::to_string(pass) + " down 0x1D\n" + std::to_string(pass + 3) + " up 0x1D\n";
    if (FILE* f = fopen(scriptPath.c_str(), "w")) {
        fputs(script.c_str(), f);
        fclose(f);
    }
    // A preference store of its own: other program runs of this suite may run at the same time.
    const std::string home = "/tmp/mesarider-enemy-run-" + id;
    const std::string command = "mkdir -p " + home + " && cd " + MR_GAME_DIR + " && MR_HOME=" + home +
                                " MR_PLATFORM=headless MR_RUN_FRAMES=900 MR_INPUT_SCRIPT=" + scriptPath +
                                " ./mr -level demo1 -df " + logPath + " >/dev/null 2>&1";
    const int status = system(command.c_str());
    remove(scriptPath.c_str());
    const std::string log = ReadAndRemove(logPath);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    const size_t firstHit = log.find("Player_TakeDamage: a shot took");
    const size_t kill = log.find("Enemies: a kill (1 in the level's statistics)");
    ASSERT_NE(firstHit, std::string::npos) << "the guard's shots hurt" << log;
    ASSERT_NE(kill, std::string::npos) << "the guard falls and the kill counts" << log;
    EXPECT_LT(firstHit, kill) << "he hits before he falls" << log;
    EXPECT_EQ(log.find("health -"), std::string::npos) << "the player lives" << log;
}

}  // namespace
