/*
 * Checks the path functions from four sides. A table of paths is run through the finders, which
 * return offsets, and the writers, which fill a caller's buffer, so both must agree on where each
 * path splits. Further tests cover counting directories, cutting results to small buffers and one
 * very long path. The last test runs the module's initialize, startup, shutdown and terminate
 * calls in order, repeats each one, and looks for the expected console lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Module.h"
#include "core/Path.h"
#include "core/Services.h"
#include "core/Term.h"
#include "tests/core/TermLines.h"

namespace {

// Offsets index into `path`, with -1 for a part that is absent. In D:\GAME\DATA\LEVEL.LVT the file
// name starts at 13 and the extension at 19, one past the dot. A `drive` of 0 means the path has
// none.
struct PathCase {
    const char* path;
    int fileName, extension, firstDirectory;
    const char* name;
    const char* ext;
    const char* base;
    const char* directory;
    const char* driveAndDirectory;
    char drive;
};

const PathCase pathCases[] = {
    {"D:\\GAME\\DATA\\LEVEL.LVT", 13, 19, 3, "LEVEL.LVT", "LVT", "LEVEL", "GAME\\DATA\\", "D:\\GAME\\DATA\\", 'D'},
    {"LEVEL", 0, -1, -1, "LEVEL", "", "LEVEL", "", "", 0},
    {"D:\\GAME\\", -1, -1, 3, "", "", "", "GAME\\", "D:\\GAME\\", 'D'},
    {"a:file.txt", 2, 7, -1, "file.txt", "txt", "file", "", "A:\\", 'A'},
    {"NAME.", 0, -1, -1, "NAME.", "", "NAME.", "", "", 0},
    {"", -1, -1, -1, "", "", "", "", "", 0},
    {"X.Y.Z", 0, 2, -1, "X.Y.Z", "Y.Z", "X", "", "", 0},
    {"c:", -1, -1, -1, "", "", "", "", "C:\\", 'C'},
    {"\\\\GAME\\\\DATA\\F", 13, -1, 2, "F", "", "F", "GAME\\\\DATA\\", "\\GAME\\\\DATA\\", 0},
    // The names this system hands us use "/".
    {"/usr/games/mr", 11, -1, 1, "mr", "", "mr", "usr/games/", "/usr/games/", 0},
    {"build/game/e1.lvt", 11, 14, 0, "e1.lvt", "lvt", "e1", "build/game/", "build/game/", 0},
    {"./mr", 2, -1, 0, "mr", "", "mr", "./", "./", 0},
    {"/", -1, -1, -1, "", "", "", "", "/", 0},
    {".profile", 0, 1, -1, ".profile", "profile", "", "", "", 0},
};

TEST(PathTest, TakesPathsApart)
{
    for (const PathCase& c : pathCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Path_FindFileName(c.path), c.fileName);
        EXPECT_EQ(Path_FindExtension(c.path), c.extension);
        EXPECT_EQ(Path_FindFirstDirectory(c.path), c.firstDirectory);
        // Directories count from 1, so asking for number 1 must give the same offset as the
        // first-directory finder.
        EXPECT_EQ(Path_FindNthDirectory(c.path, 1), c.firstDirectory);
        EXPECT_EQ(Path_GetDrive(c.path), c.drive);

        char buffer[64];
        // The fill removes any terminator left by an earlier call, so an empty result passes only
        // if the writer stores its own. It also shows that the two Append functions write from the
        // start of the buffer rather than after existing text.
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(Path_AppendFileName(c.path, buffer, sizeof buffer), strlen(c.name));
        EXPECT_STREQ(buffer, c.name);
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(Path_AppendExtension(c.path, buffer, sizeof buffer), strlen(c.ext));
        EXPECT_STREQ(buffer, c.ext);
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(Path_GetBaseName(c.path, buffer, sizeof buffer), strlen(c.base));
        EXPECT_STREQ(buffer, c.base);
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(Path_GetDirectory(c.path, buffer, sizeof buffer), strlen(c.directory));
        EXPECT_STREQ(buffer, c.directory);
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(Path_GetDriveAndDirectory(c.path, buffer, sizeof buffer), strlen(c.driveAndDirectory));
        EXPECT_STREQ(buffer, c.driveAndDirectory);
    }
}

TEST(PathTest, FindsNthDirectory)
{
    struct Case {
        const char* path;
        int n;
        int offset;
        const char* name;
    };
    // In A\\\B\C the second directory is B at offset 4, because the run at offsets 1 to 3 counts
    // as one separator. Numbers of zero or below give -1, as do numbers past the last directory.
    const Case cases[] = {
        {"D:\\GAME\\DATA\\LEVEL.LVT", 1, 3, "GAME"},
        {"D:\\GAME\\DATA\\LEVEL.LVT", 2, 8, "DATA"},
        {"D:\\GAME\\DATA\\LEVEL.LVT", 3, -1, ""},   // the file name has no separator after it
        {"D:\\GAME\\DATA\\LEVEL.LVT", 0, -1, ""},
        {"D:\\GAME\\DATA\\LEVEL.LVT", -2, -1, ""},
        {"A\\\\\\B\\C", 2, 4, "B"},                 // a run of separators is skipped
        {"A\\B\\\\", 2, 2, "B"},
        {"A\\B\\\\", 3, -1, ""},                    // the path ends while skipping
        {"/home/me/e1.lvt", 2, 6, "me"},
        {"", 1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " n=" + std::to_string(c.n));
        EXPECT_EQ(Path_FindNthDirectory(c.path, c.n), c.offset);
        char buffer[16];
        // Where the offset is -1 the writer must still store an empty string over this fill.
        memset(buffer, 'X', sizeof buffer);
        Path_GetNthDirectory(c.path, c.n, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name);
    }
}

// Each writer truncates to the buffer, keeps it terminated, never writes past
// it, and reports the full length so the caller can tell.
TEST(PathTest, TruncatesIntoSmallBuffers)
{
    const char* path = "D:\\GAME\\DATA\\LEVEL.LVT";
    // One signature lets the loop drive each writer alike. The directory writer takes an extra
    // number, so a lambda fixes it at 2 and converts to this pointer type.
    typedef size_t (*Writer)(const char*, char*, size_t);
    struct Case {
        const char* what;
        Writer write;
        const char* full;
    };
    const Case cases[] = {
        {"file name", Path_AppendFileName, "LEVEL.LVT"},
        {"extension", Path_AppendExtension, "LVT"},
        {"base name", Path_GetBaseName, "LEVEL"},
        {"directory", Path_GetDirectory, "GAME\\DATA\\"},
        {"drive and directory", Path_GetDriveAndDirectory, "D:\\GAME\\DATA\\"},
        {"2nd directory", [](const char* p, char* b, size_t s) { return Path_GetNthDirectory(p, 2, b, s); },
         "DATA"},
    };
    for (const Case& c : cases) {
        // The last two sizes sit on either side of a full fit. For LVT, size 3 leaves "LV" and
        // size 4 holds the whole text with its terminator.
        for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(4), strlen(c.full), strlen(c.full) + 1}) {
            SCOPED_TRACE(std::string(c.what) + " size " + std::to_string(size));
            // Eight marker bytes follow the size the writer is told about, so a write past the end
            // changes a '#' instead of foreign memory.
            std::vector<char> guarded(size + 8, '#');
            EXPECT_EQ(c.write(path, guarded.data(), size), strlen(c.full));
            for (size_t i = size; i < guarded.size(); i++) {
                ASSERT_EQ(guarded[i], '#') << "written past the buffer at " << i;
            }
            // With size 0 there is no room for a terminator, so the buffer can't be read as a
            // string.
            if (size > 0) {
                EXPECT_EQ(std::string(guarded.data()), std::string(c.full).substr(0, size - 1));
            }
        }
    }
    // A null buffer of size 0 is never touched.
    EXPECT_EQ(Path_GetDriveAndDirectory(path, nullptr, 0), strlen("D:\\GAME\\DATA\\"));
}

TEST(PathTest, LongProgramPathIsCutNotOverrun)
{
    // The directory part is 1 + 600 + 1 = 602 characters and the base name 600, both far over the
    // 120-byte buffer. The returned lengths stay complete while the stored text stops at 119.
    std::string path = "/" + std::string(600, 'd') + "/" + std::string(600, 'n') + ".lvt";
    char buffer[120];
    EXPECT_EQ(Path_GetDriveAndDirectory(path.c_str(), buffer, sizeof buffer), 602u);
    EXPECT_EQ(strlen(buffer), sizeof buffer - 1);
    EXPECT_EQ(Path_GetBaseName(path.c_str(), buffer, sizeof buffer), 600u);
    EXPECT_EQ(std::string(buffer), std::string(sizeof buffer - 1, 'n'));
}

TEST(PathTest, LifeCycleUsesTheStandardLines)
{
    ModuleServices services{};
    Services_FillDefaults(&services);
    // The flags are global, so they are saved here and put back before the lines are checked,
    // leaving later tests with their old logging.
    uint32_t savedFlags = Services_debugFlags;
    Services_debugFlags = DEBUGFLAG_LOG;
    termlines::Text lifeLines;   // the console's lines since the mark
    lifeLines.clear();

    ModuleDesc desc;
    ASSERT_EQ(Path_SysInitialize(&services, &desc), 0);
    EXPECT_EQ(desc.initialize, Path_SysInitialize);
    ASSERT_NE(desc.pause, nullptr);
    EXPECT_EQ(desc.pause(), 0);
    EXPECT_EQ(desc.save, nullptr);
    EXPECT_EQ(desc.restore, nullptr);
    // A repeated initialize or startup reports 1. Shutdown and terminate return nothing to check,
    // so their repeats show up only as console lines.
    EXPECT_EQ(Path_SysInitialize(&services, nullptr), 1);
    EXPECT_EQ(Path_SysStartup(), 0);
    EXPECT_EQ(Path_SysStartup(), 1);
    Path_SysShutdown();
    Path_SysShutdown();
    Path_SysTerminate();
    Path_SysTerminate();

    Services_debugFlags = savedFlags;
    // The two strings that end in a space leave the rest of their line uncompared. The search also
    // ignores the order of the lines.
    for (const char* line : {"Initialize: Path System ", "Path_SysInitialize: Attempt to reinitialize Path system\n",
                             "Startup: Path System ", "Path_SysStartup: Attempt to restart Path system\n",
                             "Shutdown: Path System.\n",
                             "Path_SysShutdown: Attempt to shutdown stopped Path module\n",
                             "Terminate: Path System.\n",
                             "Path_SysTerminate: Attempt to terminate non-initialized Path module\n"})
        EXPECT_NE(lifeLines.find(line), std::string::npos) << line;
}

}  // namespace
