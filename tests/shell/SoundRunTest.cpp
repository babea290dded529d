// The game program itself, headless, on the fixed game clock of its key
// script: the demo level's sounds register, the demo's music moves on past
// its first piece, and the interface's stored preferences (volumes,
// invincibility) are read back and applied at the next start.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/shell/MrRun.h"

namespace {

const std::string kRoot = "Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W";
const std::string kUser = kRoot + "\\Users\\Default User";

// The text of value `name` under key `path` in a preference store's text,
// "<missing>" when it is not there.
std::string StoredValue(const std::string& store, const std::string& path, const std::string& name)
{
    // Key names compare without regard to case.
    auto lower = [](std::string text) {
        for (char& c : text)
            c = char(tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string header = lower("[" + path + "]\n");
    size_t at = lower(store).find(header);
    if (at == std::string::npos)
        return "<missing>";
    at += header.size();
    const size_t end = store.find("\n[", at);
    const std::string section = store.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string key = "\"" + name + "\"=\"";
    const size_t found = section.find(key);
    if (found == std::string::npos)
        return "<missing>";
    const size_t from = found + key.size();
    return section.substr(from, section.find('"', from) - from);
}

// A fresh preference store holding one value.
void WriteStore(const std::string& home, const std::string& path, const std::string& name, const std::string& value)
{
    std::filesystem::create_directories(home);
    std::ofstream(home + "/preferences.txt", std::ios::binary)
        << "\n[" << path << "]\n\"" << name << "\"=\"" << value << "\"\n";
}

TEST(SoundRunTest, TheDemoLevelsSoundsRegisterAndItsMusicPlaysOnPastTheFirstPiece)
{
    // 1100 passes of at least 20 ms: more than 22 s of game time, well past
    // the first piece's 16 s.
    const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 1100, .script = "step 20\n"});
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"(S) Loading level file <demo1.lvt>\n"})) << run.log;
    EXPECT_EQ(run.log.find("Registering <"), std::string::npos) << "every sound of the demo level exists" << run.log;
    EXPECT_TRUE(mrrun::InOrder(run.log, {"MRMUSIC: playing music/demo_01.wav\n",
                                         "MRMUSIC: playing music/demo_02.wav\n"}));
}

TEST(SoundRunTest, AStoredVolumeIsReadBackAndAppliedAtTheNextStart)
{
    const std::string home = mrrun::WorkDir() + "volume-home";
    std::filesystem::remove_all(home);
    // As the volume dialog left it: the effects at 37 of 127.
    WriteStore(home, kUser + "\\SOUND", "Unscaled FX Volume", "37");
    const mrrun::MrResult run = mrrun::Run({.args = "-level demo1", .frames = 30, .home = home});
    ASSERT_EQ(run.status, 0) << run.log;
    const std::string store = mrrun::ReadFile(home + "/preferences.txt");
    EXPECT_EQ(StoredValue(store, kUser + "\\SOUND", "Unscaled FX Volume"), "37") << store;
    // Applied: the effects group gets 37 scaled by the master volume of 96.
    EXPECT_EQ(StoredValue(store, kUser + "\\Sound", "Effects Volume"), std::to_string(37 * 96 / 127)) << store;
    // The start wrote back the whole set, with its defaults.
    EXPECT_EQ(StoredValue(store, kUser + "\\SOUND", "Unscaled Music Volume"), "28") << store;
    EXPECT_EQ(StoredValue(store, kUser + "\\Cheats", "Invincibility"), "N") << store;
    EXPECT_EQ(StoredValue(store, kRoot + "\\v1.0", "Saved Game Count"), "9") << store;
}

// The master volume is the default user's ("" names it, as for the drivers
// and the interface): what the program reads, writes back and sets from the
// command line is the default user's value, where the interface keeps it;
// nothing goes to the game-wide values. At the start the sound module gets
// that value, and the effects group its share of it; the value stays stored.
TEST(SoundRunTest, TheMasterVolumeIsTheDefaultUsersForTheProgramAndTheInterface)
{
    const struct {
        const char* args;
        const char* stored;   // as the volume dialog left it; 0: never stored
        int master;           // what the sound module gets
    } cases[] = {{"-level demo1", "50", 50}, {"-volume 70 -level demo1", nullptr, 70}, {"-level demo1", nullptr, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args) + ", stored " + (c.stored ? c.stored : "nothing"));
        const std::string home = mrrun::WorkDir() + "master-home";
        std::filesystem::remove_all(home);
        if (c.stored)
            WriteStore(home, kUser + "\\SOUND", "Master Volume", c.stored);
        const mrrun::MrResult run = mrrun::Run({.args = c.args, .frames = 10, .home = home});
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.log.find("(S) MainSound: master volume " + std::to_string(c.master) + "\n"), std::string::npos)
            << run.log;
        const std::string store = mrrun::ReadFile(home + "/preferences.txt");
        EXPECT_EQ(StoredValue(store, kUser + "\\SOUND", "Master Volume"), std::to_string(c.master)) << store;
        // The effects at their default 58 of 127, scaled by the master volume.
        EXPECT_EQ(StoredValue(store, kUser + "\\Sound", "Effects Volume"), std::to_string(58 * c.master / 127))
            << store;
        EXPECT_EQ(StoredValue(store, kRoot + "\\v1.0\\SOUND", "Master Volume"), "<missing>") << store;
    }
}

TEST(SoundRunTest, InvincibilityStoredByTheGameOptionsIsKeptAcrossARestart)
{
    // The hall's guard fight of the demo level (as in the enemy run): the
    // guard's shots hurt only a player who is not invincible.
    std::string script = "step 20\n100 down 0x11\n118 up 0x11\n275 down 0x1F\n375 up 0x1F\n385 tap 0x03\n";
    for (int pass = 400; pass < 1700; pass += 30)
        script += std::to_string(pass) + " down 0x1D\n" + std::to_string(pass + 3) + " up 0x1D\n";
    const struct {
        const char* stored;   // as the game options left it; 0: never stored
        bool hurt;
    } cases[] = {{"Y", false}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(not stored)");
        const std::string home = mrrun::WorkDir() + "invincible-home";
        std::filesystem::remove_all(home);
        if (c.stored)
            WriteStore(home, kUser + "\\Cheats", "Invincibility", c.stored);
        const mrrun::MrResult run =
            mrrun::Run({.args = "-level demo1", .frames = 1800, .script = script, .home = home});
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.log.find("Enemies: a kill (1 in the level's statistics)"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("Player_TakeDamage: a shot took") != std::string::npos, c.hurt) << run.log;
        const std::string store = mrrun::ReadFile(home + "/preferences.txt");
        EXPECT_EQ(StoredValue(store, kUser + "\\Cheats", "Invincibility"), c.stored ? c.stored : "N") << store;
    }
}

}  // namespace
