/*
 * Runs directory listing and the module's save and restore against real files in a scratch folder
 * of the running test. The fixture starts the module on services whose printers are captured, so a
 * test can look for a printed line after a failure. Save and restore go through two callbacks that
 * share a byte vector and a read position; the position has to go back to zero before each
 * restore.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/FileUtil.h"
#include "core/ModuleLife.h"
#include "tests/core/ContentFixture.h"

using namespace content_test;

namespace {

class FileUtilTest : public ::testing::Test {
protected:
    // The services table is a member so that its address stays valid until TearDown has terminated
    // the module.
    void SetUp() override
    {
        phs = services();
        ASSERT_EQ(FileUtil_SysInitialize(&phs, nullptr), 0);
    }
    void TearDown() override { FileUtil_SysTerminate(); }
    ModuleServices phs;
};

std::vector<uint8_t> saved;
int saveBytes(void* buffer, uint32_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    saved.insert(saved.end(), p, p + count);
    return 0;
}
size_t restoreAt;
// A request that runs past the saved bytes returns 1, copies nothing and leaves the position where
// it was.
int restoreBytes(void* buffer, uint32_t count)
{
    if (restoreAt + count > saved.size())
        return 1;
    memcpy(buffer, saved.data() + restoreAt, count);
    restoreAt += count;
    return 0;
}

}  // namespace

TEST_F(FileUtilTest, PatternsFollowTheModes)
{
    struct Case { const char* dir; int mode; const char* ext; const char* pattern; };
    // Mode 3 puts the extension in the pattern, with or without its leading dot. Modes 0 and 2
    // ignore it, and the modes 5 and -1 give an empty pattern.
    const Case cases[] = {
        {"drivers\\", 3, "DLL", "drivers\\*.DLL"},
        {"drivers\\", 3, ".DLL", "drivers\\*.DLL"},
        {"", 0, nullptr, "*.*"},
        {"a\\", 2, "x", "a\\*.*"},
        {"a\\", 5, "x", ""},
        {"a\\", -1, "x", ""},
    };
    for (const Case& c : cases) {
        FileUtilDir* d = FileUtil_OpenDir(c.dir, c.mode, c.ext);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->pattern, c.pattern) << c.dir << " " << c.mode;
        EXPECT_EQ(d->readCount, 0u);
        FileUtil_CloseDir(d);  // never read: nothing to end
    }
    // A directory that does not fit the pattern lists nothing rather than
    // a cut path.
    std::string longDir(600, 'd');
    FileUtilDir* d = FileUtil_OpenDir(longDir.c_str(), 0, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->pattern, "");
    DirEntry e;
    EXPECT_EQ(FileUtil_ReadDir(d, &e), 0);
    FileUtil_CloseDir(d);
}

TEST_F(FileUtilTest, ListsEntriesFlagsDirectoriesAndRewinds)
{
    std::string dir = scratch();
    writeFile(dir + "one.dll", "1");
    writeFile(dir + "TWO.Dll", "2");
    writeFile(dir + "three.txt", "3");
    ASSERT_EQ(OsDir_Make((dir + "sub").c_str()), 0);

    FileUtilDir* d = FileUtil_OpenDir(dir.c_str(), 0, nullptr);
    std::set<std::string> names;
    DirEntry e;
    std::string first;
    while (FileUtil_ReadDir(d, &e)) {
        if (first.empty())
            first = e.name;
        names.insert(std::string(e.name) + (e.directory == FILEUTIL_DIRECTORY ? "/" : ""));
        if (!e.directory) {
            EXPECT_NE(e.time, 0u);
        }
    }
    // Names are compared as a set, so the order of the listing does not matter; the folder's own
    // "." and ".." entries are listed too.
    EXPECT_EQ(names, (std::set<std::string>{"./", "../", "one.dll", "TWO.Dll", "three.txt", "sub/"}));
    EXPECT_EQ(FileUtil_ReadDir(d, &e), 0);
    FileUtil_RewindDir(d);
    ASSERT_EQ(FileUtil_ReadDir(d, &e), 1);
    EXPECT_EQ(first, e.name);
    FileUtil_CloseDir(d);

    names.clear();
    // The lower-case extension has to find "TWO.Dll" as well, so matching ignores case.
    d = FileUtil_OpenDir(dir.c_str(), 3, ".dll");
    while (FileUtil_ReadDir(d, &e))
        names.insert(e.name);
    FileUtil_CloseDir(d);
    EXPECT_EQ(names, (std::set<std::string>{"one.dll", "TWO.Dll"}));

    EXPECT_EQ(FileUtil_FindFirst(dir.c_str(), 3, "txt", &e), 1);
    EXPECT_STREQ(e.name, "three.txt");
    EXPECT_EQ(FileUtil_FindFirst((dir + "none\\").c_str(), 0, nullptr, &e), 0);
    EXPECT_EQ(FileUtil_ReadDir(nullptr, &e), 0);
    FileUtil_CloseDir(nullptr);
}

TEST_F(FileUtilTest, SaveWritesTheTagAndRestoreChecksIt)
{
    saved.clear();
    ASSERT_EQ(FileUtil_Save(saveBytes), 0);
    const uint8_t expected[] = {'F', 'U', 'T', 'B', 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(saved.size(), sizeof expected);
    EXPECT_EQ(memcmp(saved.data(), expected, sizeof expected), 0);
    restoreAt = 0;
    EXPECT_EQ(FileUtil_Restore(restoreBytes), 0);
    // Byte 4 follows the four letters of the tag. Turning its 1 into 2 makes the restore fail
    // although the letters still match.
    saved[4] = 2;
    restoreAt = 0;
    EXPECT_EQ(FileUtil_Restore(restoreBytes), 1);
    EXPECT_NE(printed().find("Restoring: FileUtil System (Fail)\n"), std::string::npos);
}
