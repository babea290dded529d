/*
 * Exercises the driver and DLL modules on real shared libraries that are copied into a new
 * directory for each test. The recording libraries append a line to a log file for the calls they
 * receive, and the tests compare that log to see which entry points ran and in what order. The
 * other direction is captured by host callbacks, which write to the shared variables printed and
 * hostCalls. A record moves from listing, which runs no driver code, through Drivers_Load and
 * Drivers_Startup to Drivers_Unload, and freeing its list unloads it if it is still bound. The
 * modules live for the whole suite, while the host, directory, environment and display flags are
 * set again before each test.
 */
#include "devices/DLL.h"
#include "devices/Drivers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/List.h"
#include "core/Memory.h"

namespace fs = std::filesystem;

// A locked buffer is drawn through as the host's Bitmap: the same four fields.
#if __has_include("devices/Graph.h")
#include "devices/Graph.h"
#include "tests/TempDir.h"
// Code that casts a BufferInfo to a Bitmap reads these fields by offset, so a field moved in
// either structure has to stop the build.
static_assert(offsetof(BufferInfo, bits) == offsetof(Bitmap, bits));
static_assert(offsetof(BufferInfo, width) == offsetof(Bitmap, width));
static_assert(offsetof(BufferInfo, height) == offsetof(Bitmap, height));
static_assert(offsetof(BufferInfo, bytesPerPixel) == offsetof(Bitmap, bytesPerPixel));
// A Bitmap may end no later than visibleHeight does, so access to a whole Bitmap through the cast
// stays inside the BufferInfo.
static_assert(sizeof(Bitmap) <= offsetof(BufferInfo, visibleHeight) + sizeof(int32_t));
#endif

namespace {

// Tests only copy from here; removing or adding libraries happens in the directory of the test.
const fs::path builtDrivers = MR_TEST_DRIVER_DIR;

std::string printed;          // what the host's status printer received
// Holds one line per host call in the order of arrival, so a test can check the sequence across
// preferences, display, controls and dialogs.
std::vector<std::string> hostCalls;
std::string currentUser = "Alice";

int CaptureStatus(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Larger than the 299 characters that the long line test expects, so the cut seen there cannot
    // have been made by this buffer.
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printed += text;
    return 0;
}

// Takes errors and warnings, so printed holds status lines alone.
int Quiet(const char*, ...)
{
    return 0;
}

std::string testDirectory;    // the "Drivers Directory" preference

int GetMachinePreference(const char* name, char* buffer, int32_t size)
{
    // The length is checked with its terminating zero before strcpy, which has no limit of its
    // own.
    if (strcmp(name, "Drivers Directory") != 0 || testDirectory.empty() ||
        testDirectory.size() + 1 > size_t(size))
        return 1;
    strcpy(buffer, testDirectory.c_str());
    return 0;
}

int GetUserPreference(const char* user, const char* section, const char* name, char* buffer, int32_t size)
{
    // The call is noted before it is answered, so refused lookups appear too. A user is quoted and
    // a null user becomes "game", which keeps the default user, an empty name shown as '', apart
    // from the game-wide store.
    hostCalls.push_back(std::string("get ") + (user ? "'" + std::string(user) + "'" : "game") + " " + section +
                        "\\" + name);
    // The only value this store knows is the game-wide Recorder\Setting, the one the recording
    // drivers ask for while they initialise.
    if (!user && strcmp(section, "Recorder") == 0 && strcmp(name, "Setting") == 0) {
        snprintf(buffer, size_t(size), "%s", "from host");
        return 0;
    }
    return 1;
}

int SetUserPreference(const char* user, const char* section, const char* name, const char* data)
{
    hostCalls.push_back(std::string("set ") + (user ? "'" + std::string(user) + "'" : "game") + " " + section +
                        "\\" + name + "=" + data);
    return 0;
}

// A made-up handle that is only passed around and compared, never used as a window.
OsWindow FakeWindow()
{
    return reinterpret_cast<OsWindow>(uintptr_t{0x1000});
}

// getProgramPath stays null, so a test that needs a program path sets it on its own copy and calls
// Drivers_SetHost again.
DriversHost MakeHost()
{
    DriversHost host{};
    host.getMachinePreference = GetMachinePreference;
    host.getUserPreference = GetUserPreference;
    host.setUserPreference = SetUserPreference;
    host.getUserName = [] { return currentUser.c_str(); };
    host.getMainWindow = FakeWindow;
    host.pauseDisplay = [] { hostCalls.push_back("pause display"); };
    host.resumeDisplay = [] { hostCalls.push_back("resume display"); };
    host.pauseControls = [] { hostCalls.push_back("pause controls"); };
    host.resumeControls = [] { hostCalls.push_back("resume controls"); };
    // Returns 5 so that a caller can tell this result from the usual 0 and 1.
    host.processDialog = [](AppDialog) {
        hostCalls.push_back("dialog frame");
        return 5;
    };
    host.serviceFrame = [] { hostCalls.push_back("service frame"); };
    return host;
}

// The setup has two levels: modules and heap are made once per suite, everything a test can change
// is made anew for each test.
class Drivers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, like the heap block below, so that both stay valid after this function returns
        // and for as long as the modules run.
        static ModuleServices services;
        Services_FillDefaults(&services);
        services.statusPrint = CaptureStatus;
        services.errorPrint = Quiet;
        services.warningPrint = Quiet;
        static char heapData[1 << 20];
        // The global heap is put in place before the modules start, and taken away again only
        // after they have terminated.
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, sizeof heapData, 256));
        List_SysInitialize(&services, nullptr);
        DLL_SysInitialize(&services, nullptr);
        Drivers_SysInitialize(&services, nullptr);
    }
    // The modules and the heap go with the suite: the suites after it start
    // their own.
    static void TearDownTestSuite()
    {
        Drivers_SysTerminate();
        DLL_SysTerminate();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
    }

    void SetUp() override
    {
        testDirectory = testdir::Make("drivers");
        ASSERT_FALSE(testDirectory.empty());
        // The parent of a path that ends in a separator is the same path without it: "a/b/" gives
        // "a/b". This needs testdir::Make to return such an ending, since TearDown removes the
        // resulting directory with all its contents.
        directory = fs::path(testDirectory).parent_path();
        log = (directory / "calls.log").string();
        // The recording libraries find their log through the environment, so it has to be set
        // before one is loaded. The two flag variables are removed so that no test inherits the
        // flags of another.
        setenv("MR_RECORDER_LOG", log.c_str(), 1);
        unsetenv("MR_RECORDER_FLAGS");
        unsetenv("MR_RECORDER_CLEAR_FLAGS");
        printed.clear();
        hostCalls.clear();
        DriversHost host = MakeHost();
        Drivers_SetHost(&host);
        // The flags belong to the module, which outlives the test, so they need their own reset.
        Drivers_SetDisplayFlags(0, 0);

        // Two display drivers (one with an upper-case extension), an input
        // driver, a library that is no driver, a text file named like a
        // library and a file of another extension.
        fs::copy_file(builtDrivers / "recdisplay.so", directory / "recdisplay.so");
        fs::copy_file(builtDrivers / "recdisplay.so", directory / "SECOND.SO");
        fs::copy_file(builtDrivers / "recinput.so", directory / "recinput.so");
        fs::copy_file(builtDrivers / "notdriver.so", directory / "notdriver.so");
        // This text holds the strings that mark a display driver but is no library, so it must not
        // be listed.
        std::ofstream(directory / "x.so") << "BRT EXTENSION DRIVER\nBRT DISPLAY DRIVER\n";
        fs::copy_file(builtDrivers / "recdisplay.so", directory / "recdisplay.txt");
        // A directory with a library's extension must be passed over too.
        fs::create_directories(directory / "folder.so");
    }

    void TearDown() override
    {
        Drivers_SetHost(nullptr);
        // With an error code remove_all does not throw, so a failed cleanup cannot break the test
        // run.
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    // A log file that does not exist gives an empty list, which is how tests show that no library
    // code has run.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::string FileName(const DriverRecord* record)
    {
        return fs::path(Drivers_GetPath(record)).filename().string();
    }

    // Every common and kind entry of a display record is 0.
    static bool AllEntriesClear(const DisplayDriverRecord& record)
    {
        // Compares bytes from the first entry pointer to the end of the record, so the common and
        // the display entries are covered in one pass. This relies on Initialize being declared
        // first among the entries; fields declared before it are left out.
        const char* from = reinterpret_cast<const char*>(&record.common.Initialize);
        const char* to = reinterpret_cast<const char*>(&record + 1);
        for (const char* p = from; p < to; ++p)
            if (*p)
                return false;
        return true;
    }

    fs::path directory;
    std::string log;
};

TEST_F(Drivers, ListingFindsTheDriversOfAKindWithoutRunningAnyCode)
{
    LIST displays = Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    ASSERT_NE(displays, nullptr);
    // A set, because the order in which the directory yields its files is not part of what is
    // tested.
    std::set<std::string> names;
    for (uint32_t n = 0; DriverRecord* record = Drivers_GetNth(displays, n); ++n) {
        names.insert(FileName(record));
        EXPECT_STREQ(Drivers_GetKind(record), "BRT DISPLAY DRIVER");
        EXPECT_STREQ(Drivers_GetName(record), "Recording DISPLAY");
        EXPECT_STREQ(Drivers_GetVersionText(record), "Version 9.9 (test)");
        EXPECT_STREQ(Drivers_GetVersion(record), "9.9");
        // Listing leaves a record unbound: no module and no entry until Drivers_Load is called.
        EXPECT_EQ(record->hModule, nullptr);
        EXPECT_TRUE(AllEntriesClear(*reinterpret_cast<DisplayDriverRecord*>(record)));
    }
    EXPECT_EQ(names, (std::set<std::string>{"recdisplay.so", "SECOND.SO"}));

    LIST inputs = Drivers_ListDrivers(DRIVER_KIND_INPUT, sizeof(InputDriverRecord));
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(FileName(Drivers_GetNth(inputs, 0)), "recinput.so");
    EXPECT_EQ(Drivers_GetNth(inputs, 1), nullptr);

    // Each row must give a null list and not an empty one, so callers have to test for null.
    struct Case {
        const char* kind;
        uint32_t recordSize;
    } none[] = {
        {"BRT Display Driver", sizeof(DisplayDriverRecord)},    // kinds compare with case
        {"BRT DISPLAY DRIVER ", sizeof(DisplayDriverRecord)},   // and whole
        {DRIVER_KIND_SOUND, sizeof(SoundDriverRecord)},
        {DRIVER_KIND_DISPLAY, sizeof(DriverRecord) - 1},        // no room for the common part
    };
    for (const Case& c : none)
        EXPECT_EQ(Drivers_ListDrivers(c.kind, c.recordSize), nullptr) << c.kind;

    // The message is built only when the check fails, so front() is not called on an empty log.
    EXPECT_TRUE(Log().empty()) << "a listed library ran code: " << Log().front();
    Drivers_FreeList(displays);
    Drivers_FreeList(inputs);
}

TEST_F(Drivers, NoDirectoryOrNoDriversGivesNoList)
{
    testDirectory = (directory / "missing").string();
    EXPECT_EQ(Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord)), nullptr);
    fs::create_directories(directory / "empty");
    testDirectory = (directory / "empty").string();   // the separator is added
    EXPECT_EQ(Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord)), nullptr);
}

TEST_F(Drivers, DirectoryDefaultsToTheProgramsDriversFolder)
{
    testDirectory.clear();
    DriversHost host = MakeHost();
    host.getProgramPath = [] { return "/opt/mesarider/mr"; };
    Drivers_SetHost(&host);
    char buffer[256];
    ASSERT_GT(Drivers_GetDirectory(buffer, sizeof buffer), 0);
    // The program's file name is replaced by the drivers folder, and the separator added at the
    // end is a backslash even after forward slashes.
    EXPECT_STREQ(buffer, "/opt/mesarider/drivers\\");
    testDirectory = "/srv/drv";
    ASSERT_GT(Drivers_GetDirectory(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/srv/drv\\") << "the preference wins, with a separator added";
    char small[4];
    // The text "/srv/drv\" needs 10 bytes with its terminating zero, so 4 are too few and the
    // result is 0 instead of a cut path.
    EXPECT_EQ(Drivers_GetDirectory(small, sizeof small), 0);

    testDirectory.clear();
    host.getProgramPath = nullptr;   // then the running program's own folder
    Drivers_SetHost(&host);
    ASSERT_GT(Drivers_GetDirectory(buffer, sizeof buffer), 0);
    // The expected folder is read from the link /proc/self/exe, which ties this check to Linux.
    EXPECT_EQ(std::string(buffer), fs::read_symlink("/proc/self/exe").parent_path().string() + "/drivers\\");
}

TEST_F(Drivers, FindByNameIgnoresCaseAndGetNthStopsAtTheEnd)
{
    LIST list = Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    ASSERT_NE(list, nullptr);
    DriverRecord* second = Drivers_FindByName(list, "second.so");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FileName(second), "SECOND.SO");
    ASSERT_NE(Drivers_FindByName(list, "RECDISPLAY.SO"), nullptr);
    // The whole file name has to match, extension included; only case is ignored.
    EXPECT_EQ(Drivers_FindByName(list, "recdisplay"), nullptr);
    // The file exists in the directory, but it is an input driver and so not in this list.
    EXPECT_EQ(Drivers_FindByName(list, "recinput.so"), nullptr);
    EXPECT_NE(Drivers_GetNth(list, 0), Drivers_GetNth(list, 1));
    EXPECT_NE(Drivers_GetNth(list, 1), nullptr);
    EXPECT_EQ(Drivers_GetNth(list, 2), nullptr);
    Drivers_FreeList(list);
}

TEST_F(Drivers, BindingAndTheLifeCycleRunInOrder)
{
    LIST list = Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    auto* record = reinterpret_cast<DisplayDriverRecord*>(Drivers_FindByName(list, "recdisplay.so"));
    ASSERT_NE(record, nullptr);
    // Loading opens the library, binds the entries and already runs the driver's Initialize, which
    // is why that line and its preference lookup precede Startup in the log.
    ASSERT_EQ(Drivers_Load(&record->common, DISPLAY_DRIVER_EXPORTS), 0);
    ASSERT_NE(record->common.hModule, nullptr);

    // Exported entries are bound, missing ones are 0.
    EXPECT_NE(record->common.Initialize, nullptr);
    EXPECT_NE(record->common.Terminate, nullptr);
    EXPECT_NE(record->common.Startup, nullptr);
    EXPECT_NE(record->common.Shutdown, nullptr);
    EXPECT_NE(record->common.Pause, nullptr);
    EXPECT_NE(record->common.Resume, nullptr);
    // An export that the library lacks is no error for Drivers_Load, so code that calls an
    // optional entry must test it for null first.
    EXPECT_EQ(record->common.SetKeyPath, nullptr);
    EXPECT_EQ(record->common.Save, nullptr);
    EXPECT_EQ(record->common.Restore, nullptr);
    EXPECT_EQ(record->common.Configure, nullptr);
    EXPECT_NE(record->entry.GetMainWindow, nullptr);
    EXPECT_NE(record->entry.PageFlip, nullptr);
    EXPECT_NE(record->entry.BlankBuffers, nullptr);
    EXPECT_EQ(record->entry.GDIPause, nullptr);
    EXPECT_EQ(record->entry.LockBuffer, nullptr);
    EXPECT_EQ(record->entry.SetPaletteRange, nullptr);
    EXPECT_EQ(record->entry.RasterizerHook, nullptr);

    EXPECT_EQ(Drivers_Startup(&record->common, nullptr), 0);
    EXPECT_EQ(record->entry.GetMainWindow(), FakeWindow()) << "the driver kept the host's window";
    EXPECT_EQ(record->common.Pause(), 0);
    EXPECT_EQ(record->common.Resume(), 0);
    EXPECT_EQ(record->entry.PageFlip(), 0);
    // The caller runs Shutdown through the record. Drivers_Unload then adds Terminate and closes
    // the library, which gives the last two lines of the log.
    record->common.Shutdown();
    Drivers_Unload(&record->common);

    std::vector<std::string> expected = {
        "load",
        "Initialize flags=0 window=1",
        "getKey=0 value=from host",
        "Startup table=none",
        "GetMainWindow",
        "Pause",
        "Resume",
        "PageFlip",
        "Shutdown",
        "Terminate",
        "unload",
    };
    EXPECT_EQ(Log(), expected);
    // The text contains a bare percent sign after formatting, so it must not be used as a format
    // string on its way to the host.
    EXPECT_EQ(printed, "recorder up at 100%\n") << "the driver's line reaches the host printer unchanged";
    EXPECT_EQ(hostCalls, std::vector<std::string>{"get game Recorder\\Setting"});

    // Unbinding clears the kind's entries too: they pointed into the library.
    EXPECT_EQ(record->common.hModule, nullptr);
    EXPECT_TRUE(AllEntriesClear(*record));
    Drivers_Unload(&record->common);   // not loaded: nothing
    EXPECT_EQ(Log().size(), expected.size());
    Drivers_FreeList(list);
}

TEST_F(Drivers, EveryBindRewritesTheDisplayFlags)
{
    // The raise and clear texts are bits that the driver sets or removes in its flag word. In the
    // second row the word starts as 1 because exclusive was set, the driver clears bit 1, and the
    // result is exclusive 0 and windowed 1.
    struct Case {
        const char* name;
        int exclusiveBefore;
        const char* raise;
        const char* clear;
        const char* seen;       // the flag word the driver saw
        int exclusive;
        int windowed;
    } cases[] = {
        {"takes the screen", 0, "1", nullptr, "flags=0", 1, 0},
        {"windowed driver", 1, nullptr, "1", "flags=1", 0, 1},
        {"leaves the bit as given", 1, nullptr, nullptr, "flags=1", 1, 0},
        {"other bits alone", 0, "2", nullptr, "flags=0", 0, 1},
    };
    LIST list = Drivers_ListDrivers(DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    DriverRecord* record = Drivers_FindByName(list, "recdisplay.so");
    ASSERT_NE(record, nullptr);
    for (const Case& c : cases) {
        fs::remove(log);
        Drivers_SetDisplayFlags(c.exclusiveBefore, !c.exclusiveBefore);
        // A null text has to remove the variable, or the value of the round before would stay in
        // force.
        c.raise ? setenv("MR_RECORDER_FLAGS", c.raise, 1) : unsetenv("MR_RECORDER_FLAGS");
        c.clear ? setenv("MR_RECORDER_CLEAR_FLAGS", c.clear, 1) : unsetenv("MR_RECORDER_CLEAR_FLAGS");
        // Without an export list only the common entries are bound, which is enough to run
        // Initialize and Terminate.
        ASSERT_EQ(Drivers_Load(record, nullptr), 0) << c.name;
        Drivers_Unload(record);
        ASSERT_GE(Log().size(), 2u);
        EXPECT_EQ(Log()[1], std::string("Initialize ") + c.seen + " window=1") << c.name;
        EXPECT_EQ(Drivers_IsExclusiveDisplay(), c.exclusive) << c.name;
        EXPECT_EQ(Drivers_IsWindowedDriver(), c.windowed) << c.name;
    }
    // This has to be read before the load that raises bit 4, since the flag stays at 1 afterwards,
    // even through a load that does not raise it.
    EXPECT_EQ(Drivers_GetDriverFlag4(), 0);
    setenv("MR_RECORDER_FLAGS", "4", 1);
    ASSERT_EQ(Drivers_Load(record, nullptr), 0);
    Drivers_Unload(record);
    unsetenv("MR_RECORDER_FLAGS");
    ASSERT_EQ(Drivers_Load(record, nullptr), 0);
    Drivers_Unload(record);
    EXPECT_EQ(Drivers_GetDriverFlag4(), 1) << "driver flag 4 is never cleared again";
    Drivers_FreeList(list);
}

TEST_F(Drivers, AFailedBindLeavesEveryEntryZeroAndTheFlagsAlone)
{
    fs::copy_file(builtDrivers / "noinit.so", directory / "noinit.so");
    struct Case {
        const char* name;
        const char* file;
        bool removeFile;
    } cases[] = {
        {"library gone after listing", "recdisplay.so", true},
        {"no Initialize export", "noinit.so", false},
    };
    for (const Case& c : cases) {
        // The list is made while the file is still there, so in the first row it is the later load
        // that fails and not the listing.
        LIST list = Drivers_GetDriverInfo(c.file, DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
        ASSERT_NE(list, nullptr) << c.name;
        auto* record = reinterpret_cast<DisplayDriverRecord*>(Drivers_GetNth(list, 0));
        if (c.removeFile)
            fs::remove(directory / c.file);
        // Stale values, as a record that was bound before would hold.
        memset(static_cast<void*>(&record->common.Initialize), 0x5A,
               sizeof(DisplayDriverRecord) - offsetof(DriverRecord, Initialize));
        // The flags start as exclusive, so a failed load that rewrote them would be noticed.
        Drivers_SetDisplayFlags(1, 0);
        EXPECT_EQ(Drivers_Load(&record->common, DISPLAY_DRIVER_EXPORTS), 1) << c.name;
        EXPECT_EQ(record->common.hModule, nullptr) << c.name;
        EXPECT_TRUE(AllEntriesClear(*record)) << c.name;
        EXPECT_EQ(Drivers_IsExclusiveDisplay(), 1) << c.name;
        EXPECT_EQ(Drivers_IsWindowedDriver(), 0) << c.name;
        // Starting an unbound record returns 1 and calls nothing, and the unload that follows has
        // to accept such a record as well.
        EXPECT_EQ(Drivers_Startup(&record->common, nullptr), 1) << c.name;
        Drivers_Unload(&record->common);
        Drivers_FreeList(list);
    }
}

TEST_F(Drivers, GetDriverInfoTakesABareNameInTheDriversDirectoryOrAPath)
{
    struct Case {
        std::string name;
        const char* kind;
        bool found;
    } cases[] = {
        {"recdisplay.so", DRIVER_KIND_DISPLAY, true},
        {(directory / "recinput.so").string(), DRIVER_KIND_INPUT, true},
        {"recinput.so", DRIVER_KIND_DISPLAY, false},
        {"notdriver.so", DRIVER_KIND_DISPLAY, false},
        {"x.so", DRIVER_KIND_DISPLAY, false},
        {"absent.so", DRIVER_KIND_DISPLAY, false},
    };
    for (const Case& c : cases) {
        // The size of a display record serves for the input driver too: it must only have room for
        // the common part.
        LIST list = Drivers_GetDriverInfo(c.name.c_str(), c.kind, sizeof(DisplayDriverRecord));
        EXPECT_EQ(list != nullptr, c.found) << c.name;
        if (list) {
            EXPECT_EQ(Drivers_GetNth(list, 1), nullptr);
            EXPECT_EQ(FileName(Drivers_GetNth(list, 0)), fs::path(c.name).filename().string());
        }
        // Also reached with a null list, which Drivers_FreeList has to accept.
        Drivers_FreeList(list);
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(Drivers, APathStoredInAnotherCaseIsListedAndLoaded)
{
    // The folder and the file named in upper case, as a stored preference may have them.
    std::string folder = directory.filename().string();
    // The cast is needed because toupper is undefined for a negative char, which a byte above 127
    // can be.
    for (char& c : folder)
        c = char(toupper(static_cast<unsigned char>(c)));
    std::string path = (directory.parent_path() / folder / "RECDISPLAY.SO").string();
    // If the upper-case path existed as written, the search that ignores case would go untested,
    // so the test ends here on a file system that folds case.
    ASSERT_FALSE(fs::exists(path)) << "the file system folds no case";
    LIST list = Drivers_GetDriverInfo(path.c_str(), DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    ASSERT_NE(list, nullptr);
    auto* record = reinterpret_cast<DisplayDriverRecord*>(Drivers_GetNth(list, 0));
    EXPECT_EQ(Drivers_Load(&record->common, DISPLAY_DRIVER_EXPORTS), 0) << printed;
    EXPECT_NE(record->common.hModule, nullptr);
    EXPECT_NE(record->common.Initialize, nullptr);
    Drivers_Unload(&record->common);
    Drivers_FreeList(list);
}

TEST_F(Drivers, ARecordBindsNoMoreKindEntriesThanItHasRoomFor)
{
    // A record with room for two kind entries, bound with the display list of sixteen.
    const uint32_t size = uint32_t(sizeof(DriverRecord) + 2 * sizeof(void*));
    LIST list = Drivers_ListDrivers(DRIVER_KIND_DISPLAY, size);
    ASSERT_NE(list, nullptr);
    DriverRecord* record = Drivers_FindByName(list, "recdisplay.so");
    // The load succeeds although most of the names do not fit. Binding all sixteen would write
    // fourteen pointers past the end of the record.
    ASSERT_EQ(Drivers_Load(record, DISPLAY_DRIVER_EXPORTS), 0);
    OsProc slots[2];
    // The kind entries begin directly after the common part, at record + 1, and are copied out
    // because this short record has no type of its own.
    memcpy(slots, record + 1, sizeof slots);
    EXPECT_EQ(slots[0], nullptr);   // GDIPause
    EXPECT_EQ(slots[1], nullptr);   // GDIResume
    Drivers_FreeList(list);         // unloads the bound record
    EXPECT_EQ(Log().back(), "unload");
    EXPECT_EQ(Log()[Log().size() - 2], "Terminate");
}

TEST_F(Drivers, TwoRecordsOfOneLibrarySeeTwoInitializeCalls)
{
    LIST first = Drivers_GetDriverInfo("recdisplay.so", DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    LIST second = Drivers_GetDriverInfo("recdisplay.so", DRIVER_KIND_DISPLAY, sizeof(DisplayDriverRecord));
    // Both records share one loaded library, so "load" and "unload" appear once, but Initialize
    // and Terminate run once for each record. A driver must therefore cope with a second
    // Initialize before its first Terminate.
    ASSERT_EQ(Drivers_Load(Drivers_GetNth(first, 0), nullptr), 0);
    ASSERT_EQ(Drivers_Load(Drivers_GetNth(second, 0), nullptr), 0);
    // The library stays loaded after this, because the first record still holds it.
    Drivers_FreeList(second);
    Drivers_FreeList(first);
    std::vector<std::string> expected = {
        "load", "Initialize flags=0 window=1", "getKey=0 value=from host",
        "Initialize flags=0 window=1", "getKey=0 value=from host", "Terminate", "Terminate", "unload",
    };
    EXPECT_EQ(Log(), expected);
}

TEST_F(Drivers, OnlyTheContractNamesAreExportedAndADriverReadsItsOwnStrings)
{
    LIST list = Drivers_GetDriverInfo("recinput.so", DRIVER_KIND_INPUT, sizeof(InputDriverRecord));
    auto* record = reinterpret_cast<InputDriverRecord*>(Drivers_GetNth(list, 0));
    ASSERT_EQ(Drivers_Load(&record->common, INPUT_DRIVER_EXPORTS), 0);
    EXPECT_EQ(record->entry.GetControllerState, nullptr);
    OsLibrary* module = record->common.hModule;
    // These names are internal to the drivers; an exported one could be found from outside or
    // clash with the same name in another library.
    for (const char* hidden : {"Recorder_Hidden", "sharedAppServices", "Stub_GetKey", "CopyResourceString"})
        EXPECT_EQ(DLL_GetProc(module, hidden), nullptr) << hidden;
    auto ownName = reinterpret_cast<char* (*)(void)>(DLL_GetProc(module, "Recorder_OwnName"));
    ASSERT_NE(ownName, nullptr);
    char* name = ownName();
    ASSERT_NE(name, nullptr);
    // The display library calls itself "Recording DISPLAY", so this text shows that a driver reads
    // the strings of its own library.
    EXPECT_STREQ(name, "Recording INPUT");
    // The string was allocated by the library and belongs to the caller.
    free(name);
    Drivers_FreeList(list);
}

TEST_F(Drivers, ReadStringsEmptiesEveryBufferFirst)
{
    char a[120] = "old", b[8] = "old", c[120] = "old";
    // Each row is an id, a buffer and its size. The second id is 66546, whose low 16 bits are
    // 1010; its 8 bytes take 7 characters and the terminating zero. No string has the id 1050, so
    // that buffer ends up empty.
    DllStringEntry table[] = {{1000, a, sizeof a}, {0x10000 + 1010, b, sizeof b}, {1050, c, sizeof c}};
    EXPECT_EQ(DLL_ReadStrings((directory / "recdisplay.so").c_str(), 3, table), 0);
    EXPECT_STREQ(a, "BRT EXTENSION DRIVER");
    EXPECT_STREQ(b, "BRT DIS") << "only the low 16 bits of the id count; cut to the buffer";
    EXPECT_STREQ(c, "");
    for (const char* path : {"missing.so", "x.so", "notdriver.so"}) {
        strcpy(a, "old");
        strcpy(b, "old");
        // The result is 0 even when the file is missing or has no strings, so only an empty buffer
        // tells the caller that nothing was read.
        EXPECT_EQ(DLL_ReadStrings((directory / path).c_str(), 2, table), 0);
        EXPECT_STREQ(a, "") << path;
        EXPECT_STREQ(b, "") << path;
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(Drivers, PreferenceServicesMapTheKeyTypesToUsers)
{
    char buffer[16] = "keep";
    // Key types outside the known ones return 1 before the host is asked, and the buffer keeps its
    // text.
    EXPECT_EQ(appServices.getKey(3, "S", "V", buffer, sizeof buffer), 1);
    EXPECT_EQ(appServices.getKey(-1, "S", "V", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(appServices.setKey(3, "S", "V", "x"), 1);
    EXPECT_TRUE(hostCalls.empty()) << "an unknown type reaches no store";

    // The user type is resolved to the name the host gives at the time of the call. The store has
    // no such value, and its 1 is passed on.
    EXPECT_EQ(appServices.getKey(APP_KEY_USER, "S", "V", buffer, sizeof buffer), 1);
    EXPECT_EQ(appServices.getKey(APP_KEY_GAME, "Recorder", "Setting", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "from host");
    // The default user reaches the store as an empty name, which is different from the null that
    // stands for the game-wide store.
    EXPECT_EQ(appServices.setKey(APP_KEY_DEFAULT_USER, "S", "V", "x"), 0);
    EXPECT_EQ(appServices.setKey(APP_KEY_USER, "S", "V", "y"), 0);
    std::vector<std::string> expected = {
        "get 'Alice' S\\V", "get game Recorder\\Setting", "set '' S\\V=x", "set 'Alice' S\\V=y",
    };
    EXPECT_EQ(hostCalls, expected);
}

TEST_F(Drivers, PreferenceServicesNeverReachTheStoreWithoutANameOrText)
{
    // The store deletes a whole section for a missing text: a driver's
    // service call must never get that far.
    struct Case {
        const char* name;
        const char* data;
    };
    const Case sets[] = {{"V", nullptr}, {nullptr, "x"}, {nullptr, nullptr}};
    // Three rows by three key types make nine calls, and each must return 1 without reaching the
    // store.
    for (const Case& c : sets)
        for (int32_t type : {APP_KEY_USER, APP_KEY_GAME, APP_KEY_DEFAULT_USER})
            EXPECT_EQ(appServices.setKey(type, "Keys", c.name, c.data), 1) << type;
    char buffer[8] = "keep";
    EXPECT_EQ(appServices.getKey(APP_KEY_USER, "Keys", nullptr, buffer, sizeof buffer), 1);
    EXPECT_EQ(appServices.getKey(APP_KEY_USER, "Keys", "V", nullptr, 8), 1);
    // This value does exist in the host's store, so the refusal comes from the size of 0 and not
    // from a missing preference.
    EXPECT_EQ(appServices.getKey(APP_KEY_GAME, "Recorder", "Setting", buffer, 0), 1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_TRUE(hostCalls.empty());
}

TEST_F(Drivers, PauseResumeAndDialogServicesCallTheHostInOrder)
{
    // The display is paused before the controls and resumed after them, so the two pairs are
    // nested.
    EXPECT_EQ(appServices.pauseSystem(), 0);
    EXPECT_EQ(appServices.resumeSystem(), 0);
    // One call runs the dialog frame and then the service frame, and returns the dialog's result
    // of 5.
    EXPECT_EQ(appServices.processDialog(nullptr), 5);
    std::vector<std::string> expected = {
        "pause display", "pause controls", "resume controls", "resume display", "dialog frame", "service frame",
    };
    EXPECT_EQ(hostCalls, expected);

    Drivers_SetHost(nullptr);   // without a host the services do nothing and fail softly
    char buffer[8] = "keep";
    EXPECT_EQ(appServices.pauseSystem(), 0);
    EXPECT_EQ(appServices.getKey(APP_KEY_GAME, "S", "V", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(appServices.processDialog(nullptr), 0);
}

TEST_F(Drivers, PrintServicesFormatOnceAndCutLongLines)
{
    // The argument is itself the text "%s". If the finished line were formatted a second time,
    // that would read an argument nobody passed; formatted once it gives "50% of %s".
    appServices.statusPrint("%d%% of %s", 50, "%s");
    EXPECT_EQ(printed, "50% of %s");
    printed.clear();
    std::string longText(400, 'a');
    EXPECT_EQ(appServices.statusPrint("%s", longText.c_str()), 0);
    // Of the 400 characters 299 arrive, which with the terminating zero makes 300 bytes; the call
    // still returns 0.
    EXPECT_EQ(printed, std::string(299, 'a'));
}

}  // namespace
