/*
 * Checks a preferences store kept in one text file: quoting, key handling, failed reads, damaged
 * lines, and several processes writing at once. The fixture points MR_HOME at a new temporary
 * folder, and forked children inherit it, so they work on the same store as the parent. Those that
 * finish report through their exit status, which the parent collects with waitpid before it reads.
 * A child must leave by _exit or be killed: if it returned from the test body, it would run
 * TearDown and delete the store under the parent.
 */
#include "platform/OsPrefs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/TempDir.h"

namespace {

const char* const gameKey = "Software\\Brightmoor Entertainment Company\\Mesarider Demo 1.0W\\v1.0";

// Every test gets a store of its own: tests run in parallel.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = getenv("MR_HOME");
        // An empty MR_HOME counts as unset, and both fall back to /tmp.
        std::string parent = base && *base ? base : "/tmp";
        std::string command = "mkdir -p '" + parent + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        std::string pattern = parent + "/prefsXXXXXX";
        // mkdtemp writes the folder's final name over the six X's, so it needs a writable buffer
        // with its own terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        home = name.data();
        // Copied before the setenv below, which may make the pointer from getenv invalid.
        savedHome = base ? base : "";
        setenv("MR_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        // If MR_HOME was unset before, it comes back as empty text, which SetUp treats the same
        // way.
        setenv("MR_HOME", savedHome.c_str(), 1);
        std::string command = "rm -rf '" + home + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Gives the raw file, for checks on how something is spelled there, which OsPrefs_Get would
    // not show.
    std::string StoreText()
    {
        return testdir::ReadFile(home + "/preferences.txt");
    }
    std::string home;
    std::string savedHome;
};

TEST_F(PrefsTest, AnyTextRoundTripsThroughTheFile)
{
    // The values hold what could be mistaken for the file's own syntax: quotes, backslashes, line
    // ends, and whole texts that look like a key line or a value line. The empty text must come
    // back as a stored value, not as a missing one.
    const char* values[] = {
        "", "YUP", "with \"quotes\" and \\backslashes\\", "line one\nline two\r\n", "tab\there",
        "\x01\x02\x1f\x7f control", "[not a key]", "\"name\"=\"value\"", "; comment-like", "%41 percent",
        "caf\xc3\xa9 \xe2\x82\xac", "  leading and trailing  ",
    };
    int i = 0;
    for (const char* value : values) {
        std::string name = "Value " + std::to_string(i++);
        ASSERT_EQ(OsPrefs_Set(gameKey, name.c_str(), value), OS_PREFS_OK) << name;
    }
    // A second process reads the file from scratch.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child counts its failures instead of asserting and passes the count on as its exit
        // status. With 12 values it fits in the 8 bits the parent gets to see.
        int bad = 0, index = 0;
        for (const char* value : values) {
            std::string name = "Value " + std::to_string(index++);
            // The preset text makes a read that succeeds without writing the buffer fail the
            // comparison, even for the empty value.
            char buffer[256] = "default";
            bad += OsPrefs_Get(gameKey, name.c_str(), buffer, sizeof buffer) != OS_PREFS_OK || strcmp(buffer, value) != 0;
        }
        _exit(bad);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PrefsTest, KeysAndNamesIgnoreCaseAndEmptyComponents)
{
    // The trailing backslash here and the doubled one in the read below are empty components,
    // which are dropped, so both paths name the same key.
    ASSERT_EQ(OsPrefs_Set("Root\\Users\\Default User\\SOUND\\", "Master Volume", "96"), OS_PREFS_OK);
    char buffer[16] = "";
    EXPECT_EQ(OsPrefs_Get("root\\\\users\\default user\\Sound", "MASTER volume", buffer, sizeof buffer), OS_PREFS_OK);
    EXPECT_STREQ(buffer, "96");
    // Writing through another spelling changes the same value.
    ASSERT_EQ(OsPrefs_Set("ROOT\\Users\\Default User\\Sound", "master volume", "50"), OS_PREFS_OK);
    EXPECT_EQ(OsPrefs_Get("Root\\Users\\Default User\\SOUND", "Master Volume", buffer, sizeof buffer), OS_PREFS_OK);
    EXPECT_STREQ(buffer, "50");
    EXPECT_EQ(StoreText().find("master volume"), std::string::npos) << "the first spelling is kept";
}

TEST_F(PrefsTest, FailedReadsLeaveTheCallersDefault)
{
    // The value has 10 characters and needs 11 bytes with its terminator, so size 11 fits and size
    // 10 does not. A size of 0 is reported as a failed call, not as a value that is too long.
    ASSERT_EQ(OsPrefs_Set(gameKey, "Network Name", "Player One"), OS_PREFS_OK);
    struct Case {
        const char* key;
        const char* name;
        int size;
        int result;
        const char* expect;
    } cases[] = {
        {gameKey, "Network Name", 11, OS_PREFS_OK, "Player One"},          // exact fit with the terminator
        {gameKey, "Network Name", 10, OS_PREFS_TOO_LONG, "default"},       // one short: untouched
        {gameKey, "Missing", 64, OS_PREFS_MISSING, "default"},
        {"No\\Such\\Key", "Network Name", 64, OS_PREFS_MISSING, "default"},
        {gameKey, "Network Name", 0, OS_PREFS_FAILED, "default"},
    };
    for (const Case& c : cases) {
        // The real buffer is always 64 bytes; just the size passed on varies. It is filled again
        // for each case, so a write by a failing read would show.
        char buffer[64] = "default";
        EXPECT_EQ(OsPrefs_Get(c.key, c.name, buffer, c.size), c.result) << c.name << " " << c.size;
        EXPECT_STREQ(buffer, c.expect) << c.name << " " << c.size;
    }
}

TEST_F(PrefsTest, CreatingAndDeletingKeys)
{
    std::string user = "Root\\Users\\Default User";
    EXPECT_FALSE(OsPrefs_KeyExists((user + "\\Options").c_str()));
    ASSERT_EQ(OsPrefs_CreateKey((user + "\\Options").c_str()), OS_PREFS_OK);
    EXPECT_TRUE(OsPrefs_KeyExists((user + "\\Options").c_str()));
    EXPECT_TRUE(OsPrefs_KeyExists(user.c_str())) << "a parent of a key exists";
    ASSERT_EQ(OsPrefs_Set((user + "\\Options").c_str(), "AutoAim", "TRUE"), OS_PREFS_OK);
    // Neither this key nor Keys below was created first: setting a value makes the key it needs.
    ASSERT_EQ(OsPrefs_Set((user + "\\Options\\Deeper").c_str(), "X", "1"), OS_PREFS_OK);
    ASSERT_EQ(OsPrefs_Set((user + "\\Keys").c_str(), "Fire", "57"), OS_PREFS_OK);
    ASSERT_EQ(OsPrefs_Set("Root\\Users\\Default User Two\\Options", "AutoAim", "FALSE"), OS_PREFS_OK);

    // The name matches in another case, and the second delete then finds nothing. Removing a key's
    // last value does not remove the key.
    EXPECT_EQ(OsPrefs_DeleteValue((user + "\\Keys").c_str(), "fire"), OS_PREFS_OK);
    EXPECT_EQ(OsPrefs_DeleteValue((user + "\\Keys").c_str(), "Fire"), OS_PREFS_MISSING);
    EXPECT_TRUE(OsPrefs_KeyExists((user + "\\Keys").c_str())) << "an empty key stays";

    EXPECT_EQ(OsPrefs_DeleteKey((user + "\\Options").c_str()), OS_PREFS_OK);
    EXPECT_FALSE(OsPrefs_KeyExists((user + "\\Options").c_str()));
    EXPECT_FALSE(OsPrefs_KeyExists((user + "\\Options\\Deeper").c_str())) << "keys below go too";
    EXPECT_EQ(OsPrefs_DeleteKey((user + "\\Options").c_str()), OS_PREFS_MISSING);
    char buffer[16] = "";
    EXPECT_EQ(OsPrefs_Get("Root\\Users\\Default User Two\\Options", "AutoAim", buffer, sizeof buffer), OS_PREFS_OK)
        << "a sibling whose name begins the same stays";
}

TEST_F(PrefsTest, ChangesOfAnotherProcessAreSeen)
{
    char buffer[32] = "";
    // The parent writes and reads once before the first fork, so anything it keeps in memory is
    // out of date as soon as the child has written.
    ASSERT_EQ(OsPrefs_Set(gameKey, "SafeExit", "NOPE"), OS_PREFS_OK);
    ASSERT_EQ(OsPrefs_Get(gameKey, "SafeExit", buffer, sizeof buffer), OS_PREFS_OK);
    // The store starts with NOPE, so each round changes the value, and an old one cannot pass by
    // chance.
    for (const char* value : {"YUP", "NOPE", "YUP"}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(OsPrefs_Set(gameKey, "SafeExit", value) == OS_PREFS_OK &&
                          OsPrefs_Set(gameKey, "Other", value) == OS_PREFS_OK
                      ? 0
                      : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(OsPrefs_Get(gameKey, "SafeExit", buffer, sizeof buffer), OS_PREFS_OK);
        EXPECT_STREQ(buffer, value);
    }
}

// The writer's number is part of the name, so the two processes never write the same value and a
// lost one shows whose it was: "P1 7" is the child's eighth.
std::string WriterValueName(int writer, int index)
{
    char name[32];
    snprintf(name, sizeof name, "P%d %d", writer, index);
    return name;
}

// Parent and child run the same loop at the same time, each with 40 names of its own. Every write
// must keep what the other process has added since; writing back an older copy of the store would
// lose some of the 80 values.
TEST_F(PrefsTest, WritersInTwoProcessesLoseNothing)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    int mine = child == 0 ? 1 : 0;
    int bad = 0;
    for (int i = 0; i < 40; ++i) {
        std::string name = WriterValueName(mine, i);
        // Failures are counted because the child runs this line too, and a failed ASSERT there
        // would return into the test framework.
        bad += OsPrefs_Set(gameKey, name.c_str(), "x") != OS_PREFS_OK;
    }
    if (child == 0)
        _exit(bad);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bad, 0);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 40; ++i) {
            std::string name = WriterValueName(p, i);
            char buffer[4] = "";
            EXPECT_EQ(OsPrefs_Get(gameKey, name.c_str(), buffer, sizeof buffer), OS_PREFS_OK) << name;
        }
}

// A writer killed at any moment leaves the old store or the new one, never a
// mixture: two values always written together stay equal.
TEST_F(PrefsTest, AKilledWriterNeverLeavesATornStore)
{
    // The long tail makes the store thousands of bytes, so a half-written file would show as a cut
    // or damaged value.
    std::string big(4000, 'a');
    ASSERT_EQ(OsPrefs_Set(gameKey, "Before", "kept"), OS_PREFS_OK);
    for (int round = 0; round < 6; ++round) {
        // Each round counts on from its own base, both values one step back.
        int base = (round + 1) * 1000000;
        // Both values start equal, 999999 in the first round, so a child killed before its first
        // write also passes the check below.
        std::string start = std::to_string(base - 1) + big;
        ASSERT_EQ(OsPrefs_Set(gameKey, "Pair", start.c_str()), OS_PREFS_OK);
        ASSERT_EQ(OsPrefs_Set(gameKey, "Mirror", start.c_str()), OS_PREFS_OK);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // This loop has no end; only the SIGKILL from the parent stops it.
            for (int i = base;; ++i) {
                std::string value = std::to_string(i) + big;
                OsPrefs_Set(gameKey, "Pair", value.c_str());
                // A whole extra store write between the two values gives the kill more chances to
                // fall between them.
                OsPrefs_Set("Root\\Elsewhere", "Pair", value.c_str());
                OsPrefs_Set(gameKey, "Mirror", value.c_str());
            }
        }
        // The wait grows from 20 ms in the first round to 55 ms in the last, so the kills fall at
        // different moments.
        usleep(static_cast<useconds_t>(20000 + round * 7000));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so no write of its own can change the store
        // between the reads below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        char pair[5000] = "", mirror[5000] = "", before[8] = "";
        ASSERT_EQ(OsPrefs_Get(gameKey, "Before", before, sizeof before), OS_PREFS_OK);
        EXPECT_STREQ(before, "kept");
        ASSERT_EQ(OsPrefs_Get(gameKey, "Pair", pair, sizeof pair), OS_PREFS_OK);
        ASSERT_EQ(strlen(pair) > big.size(), true);
        EXPECT_EQ(std::string(pair).substr(strlen(pair) - big.size()), big);
        ASSERT_EQ(OsPrefs_Get(gameKey, "Mirror", mirror, sizeof mirror), OS_PREFS_OK);
        // atol stops at the first letter of the tail and gives the counter. Pair is written before
        // Mirror, so a kill in between leaves it one ahead, for example 1000005 and 1000004; any
        // other difference means that a write was lost or mixed.
        long a = atol(pair), b = atol(mirror);
        EXPECT_TRUE(a == b || a == b + 1) << a << " " << b;
    }
    EXPECT_EQ(OsPrefs_Set(gameKey, "After", "ok"), OS_PREFS_OK) << "the lock of a killed writer is free again";
    // A killed process cannot clean up after itself, so its temporary file has to be removed by
    // later calls. That is why the folder is listed after one more successful write.
    std::string listing = home + "/listing";
    std::string command = "ls -a '" + home + "' > '" + listing + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    std::ifstream in(listing);
    std::string line;
    while (std::getline(in, line))
        EXPECT_EQ(line.find(".tmp."), std::string::npos) << "a dead writer's temporary file stays: " << line;
}

TEST_F(PrefsTest, DamagedLinesAreSkipped)
{
    {
        // The stream lives in a block of its own, so the file is flushed and closed before the
        // first read.
        std::ofstream out(home + "/preferences.txt");
        out << "garbage before any key\n"
               "[A\\B]\n"
               "\"Good\"=\"1\"\n"
               "\"Unterminated=\"2\n"
               "\"Bad escape\"=\"\\q\"\n"
               "\"Trailing\"=\"3\" junk\r\n"
               "[Broken key\n"
               "\"Also\"=\"4\"\r\n"
               "[A\\%4\n"
               "\"Lost\"=\"5\"\n";
    }
    char buffer[8] = "";
    EXPECT_EQ(OsPrefs_Get("A\\B", "Good", buffer, sizeof buffer), OS_PREFS_OK);
    EXPECT_STREQ(buffer, "1");
    // Lost stands under a key line that breaks off inside a percent escape. Such a line must also
    // end the key before it, or the value would land in A\B.
    for (const char* name : {"Unterminated", "Bad escape", "Trailing", "Lost"})
        EXPECT_EQ(OsPrefs_Get("A\\B", name, buffer, sizeof buffer), OS_PREFS_MISSING) << name;
    // A value under a broken key line belongs to no key.
    EXPECT_EQ(OsPrefs_Get("A\\B", "Also", buffer, sizeof buffer), OS_PREFS_MISSING);
    // The next write keeps what could be read.
    ASSERT_EQ(OsPrefs_Set("A\\B", "New", "6"), OS_PREFS_OK);
    // Set rewrites the store from what it could read, so Good has to survive a write that never
    // mentions it.
    EXPECT_EQ(OsPrefs_Get("A\\B", "Good", buffer, sizeof buffer), OS_PREFS_OK);
}

TEST_F(PrefsTest, TheStoreLivesWhereTheEnvironmentSays)
{
    char path[512];
    ASSERT_GT(OsPrefs_GetStorePath(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), home + "/preferences.txt");
    // An empty MR_HOME is passed over and XDG_CONFIG_HOME is used, with a folder for the program
    // below it. It still lies inside home, so TearDown removes it as well.
    setenv("MR_HOME", "", 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ASSERT_GT(OsPrefs_GetStorePath(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), home + "/config/mesarider/preferences.txt");
    ASSERT_EQ(OsPrefs_Set(gameKey, "SafeExit", "YUP"), OS_PREFS_OK) << "missing folders are made";
    EXPECT_EQ(access(path, R_OK), 0);
    // From here on neither variable leads to the test's folder, so the test must not write any
    // more values.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(OsPrefs_GetStorePath(path, 4), 0) << "a path that does not fit is refused";
}

}  // namespace
