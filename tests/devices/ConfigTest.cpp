/*
 * Runs the driver configuration calls on shared libraries copied into a temporary directory, with
 * a headless backend in place of a display. The host tables are filled with captureless lambdas,
 * so what they read and record lives in file-level variables: the directory, the preferences, the
 * list of calls and the main window. The modules are started once for the suite, while each test
 * gets its own driver directory, empty preferences and a new window. Tests then check return
 * values, stored preferences and the order of host calls.
 */
#include "devices/Config.h"
#include "devices/DLL.h"
#include "devices/Drivers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/List.h"
#include "core/Memory.h"
#include "platform/OsBackend.h"
#include "platform/OsDialog.h"
#include "platform/OsWindow.h"
#include "tests/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string driverDirectory;
std::map<std::string, std::string> userPrefs;
std::vector<std::string> hostCalls;
OsWindow mainWindow;

int Quiet(const char*, ...)
{
    return 0;
}

DriversHost MakeHost()
{
    DriversHost host{};
    host.getMachinePreference = [](const char* name, char* buffer, int32_t size) {
        // A value that does not fit with its terminator counts as missing; both answer 1 and leave
        // the buffer alone.
        if (strcmp(name, "Drivers Directory") != 0 || driverDirectory.size() + 1 > size_t(size))
            return 1;
        strcpy(buffer, driverDirectory.c_str());
        return 0;
    };
    host.getUserPreference = [](const char*, const char* section, const char* name, char* buffer, int32_t size) {
        // The first argument is ignored: the store keeps one set of values under section and name,
        // as in "Keys\Move Forward".
        auto it = userPrefs.find(std::string(section) + "\\" + name);
        if (it == userPrefs.end() || it->second.size() + 1 > size_t(size))
            return 1;
        strcpy(buffer, it->second.c_str());
        return 0;
    };
    host.setUserPreference = [](const char*, const char* section, const char* name, const char* data) {
        userPrefs[std::string(section) + "\\" + name] = data;
        return 0;
    };
    host.getUserName = [] { return "Alice"; };
    host.getMainWindow = [] { return mainWindow; };
    host.pauseControls = [] { hostCalls.push_back("pause controls"); };
    host.resumeControls = [] { hostCalls.push_back("resume controls"); };
    return host;
}

ConfigHost MakeConfigHost()
{
    ConfigHost host{};
    host.startTimer = [] { hostCalls.push_back("start timer"); };
    host.stopTimer = [] { hostCalls.push_back("stop timer"); };
    host.getMainWindow = [] { return mainWindow; };
    host.processMessages = [] { hostCalls.push_back("messages"); };
    host.serviceFrame = [] { hostCalls.push_back("service frame"); };
    host.focusDisplayWindow = [] { hostCalls.push_back("focus"); };
    return host;
}

class ConfigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static ModuleServices services;
        Services_FillDefaults(&services);
        services.statusPrint = Quiet;
        services.errorPrint = Quiet;
        services.warningPrint = Quiet;
        // The heap is laid out inside this block, so the block has to outlive the modules; static
        // storage does that.
        static char heapData[1 << 20];
        Memory_SetGlobalHeap(Memory_CreateHeap(heapData, sizeof heapData, 256));
        List_SysInitialize(&services, nullptr);
        DLL_SysInitialize(&services, nullptr);
        Drivers_SysInitialize(&services, nullptr);
        Config_SysInitialize(&services, nullptr);
    }
    // The modules and the heap go with the suite: the suites after it start
    // their own.
    static void TearDownTestSuite()
    {
        // Reverse of the order of starting, with the heap detached last, after the modules have
        // ended.
        Config_SysTerminate();
        Drivers_SysTerminate();
        DLL_SysTerminate();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
    }
    void SetUp() override
    {
        ASSERT_EQ(OsBackend_Start(), OS_BACKEND_HEADLESS);
        driverDirectory = testdir::Make("config");
        ASSERT_FALSE(driverDirectory.empty());
        // Relies on the path ending in a separator: the parent of "x/y/" is "x/y", but that of
        // "x/y" would be "x", and TearDown deletes whatever this names with its contents.
        directory = fs::path(driverDirectory).parent_path();
        for (const char* name : {"mrjstick.so", "mrkbd.so", "mrm2.so"})
            fs::copy_file(fs::path(MR_GAME_DIR "/drivers") / name, directory / name,
                          fs::copy_options::overwrite_existing);
        userPrefs.clear();
        hostCalls.clear();
        DriversHost host = MakeHost();
        Drivers_SetHost(&host);
        ConfigHost configHost = MakeConfigHost();
        Config_SetHost(&configHost);
        // The size matters: the configure test recognises the main window by 640 x 480.
        mainWindow = OsWindow_Create("MAIN", "Mesarider", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, 640, 480);
    }
    void TearDown() override
    {
        Config_SetHost(nullptr);
        Drivers_SetHost(nullptr);
        OsDialog_SetIdleHook(nullptr, nullptr);
        OsBackend_Stop();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    fs::path directory;
};

TEST_F(ConfigTest, LabelsAndNamePatternsFindTheInputDrivers)
{
    EXPECT_EQ(Config_IsDriverInstalled("Controls", "Joystick"), 1);
    // Driver names match without regard to case, labels do not.
    EXPECT_EQ(Config_IsDriverInstalled("Controls", "joystick"), 1);
    EXPECT_EQ(Config_IsDriverInstalled("controls", "Joystick"), 0);
    // A leading ~ asks for a driver whose name is not among those run together after it. The three
    // copied drivers are all named here; leaving out Mouse makes the answer 1, and so does the
    // fourth library added below.
    EXPECT_EQ(Config_IsDriverInstalled("Controls", "~JoystickMouseKeyboard"), 0);
    EXPECT_EQ(Config_IsDriverInstalled("Controls", "~JoystickKeyboard"), 1);   // the mouse is another one
    EXPECT_EQ(Config_IsDriverInstalled("Music", "Mouse"), 0);
    fs::copy_file(fs::path(MR_TEST_DRIVER_DIR) / "recinput.so", directory / "recinput.so");
    EXPECT_EQ(Config_IsDriverInstalled("Controls", "~JoystickMouseKeyboard"), 1);

    char** labels = Config_ListDriverNames(nullptr);
    ASSERT_TRUE(labels);
    std::vector<std::string> got;
    for (int i = 0; labels[i]; ++i)
        got.emplace_back(labels[i]);
    // Network is listed although no network driver is in the directory, so the labels are not
    // gathered from the installed drivers.
    EXPECT_EQ(got, (std::vector<std::string>{"Network", "Music", "Controls", "Video Playback"}));
    Config_FreeNameList(labels);
    char** names = Config_ListDriverNames("Controls");
    ASSERT_TRUE(names);
    int count = 0;
    while (names[count])
        ++count;
    EXPECT_EQ(count, 4);
    Config_FreeNameList(names);
    EXPECT_EQ(Config_ListDriverNames("Network"), nullptr);
    EXPECT_EQ(Config_ListDriverNames("Nothing"), nullptr);
}

// The network driver's transports, as the program's own network driver
// names them: one, UDP, in use.
TEST_F(ConfigTest, TransportNamesComeFromTheNamedNetworkDriver)
{
    // Both start at -1 to tell a written output from an untouched one: hasConfigure becomes 0 even
    // without a driver.
    int selected = -1, hasConfigure = -1;
    EXPECT_EQ(Config_GetTransportNames("UDP Network", &selected, &hasConfigure), nullptr) << "no network driver";
    EXPECT_EQ(hasConfigure, 0);
    EXPECT_EQ(Config_SetTransportName("UDP Network", "UDP"), 1);

    fs::copy_file(fs::path(MR_GAME_DIR "/drivers") / "brtnet.so", directory / "brtnet.so");
    char** names = Config_GetTransportNames("udp network", &selected, &hasConfigure);
    ASSERT_TRUE(names);
    EXPECT_STREQ(names[0], "UDP") << "the marker is not part of the name";
    EXPECT_EQ(names[1], nullptr);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(hasConfigure, 0);
    Config_FreeNameList(names);
    selected = -1;
    EXPECT_EQ(Config_GetTransportNames("Joystick", &selected, &hasConfigure), nullptr) << "not a network driver";
    // A driver of another kind leaves the selection untouched.
    EXPECT_EQ(selected, -1);

    EXPECT_EQ(Config_SetTransportName("UDP Network", "udp"), 0);
    EXPECT_EQ(Config_SetTransportName("UDP Network", "IPX"), 1);
    EXPECT_EQ(Config_SetTransportName("Other Network", "UDP"), 1);
}

TEST_F(ConfigTest, ConfigureRunsTheDriversDialogAndRestoresTheGamesState)
{
    // Both flags start set so that a dialog which left them cleared would be noticed below.
    Drivers_SetDisplayFlags(1, 1);
    static int turns;
    static OsWindow parentSeen;
    turns = 0;
    parentSeen = nullptr;
    // The hook plays the user while the dialog waits. parentSeen records a match in size, 640 x
    // 480, and is not read from the dialog's parent. The first click restores the defaults and the
    // second accepts, so two turns mean the dialog closed at the accept.
    OsDialog_SetIdleHook(
        [](void*) {
            OsDialog d = OsDialog_Find("CONFIG");
            ++turns;
            int32_t w = 0, h = 0;
            OsDialog_GetClientSize(d, &w, &h);
            if (w == 640 && h == 480)
                parentSeen = mainWindow;
            OsDialog_ClickItem(d, turns == 1 ? 1004 : 1);   // Defaults, then Accept
        },
        nullptr);
    Config_ConfigureDriver("Controls", "Keyboard");
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(parentSeen, mainWindow);
    EXPECT_EQ(Drivers_IsExclusiveDisplay(), 1);
    EXPECT_EQ(Drivers_IsWindowedDriver(), 1);
    // Controls are paused and resumed inside the timer's span, and the display window gets the
    // focus last, after a frame has been serviced.
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"start timer", "pause controls", "resume controls", "messages",
                                                   "stop timer", "messages", "service frame", "focus"}));
    // Accept stored the keyboard's rows in the current user's "Keys".
    EXPECT_EQ(userPrefs["Keys\\Move Forward"], "Up;W");

    // No matching driver: nothing at all.
    hostCalls.clear();
    Config_ConfigureDriver("Controls", "Wheel");
    EXPECT_TRUE(hostCalls.empty());
}

}  // namespace
