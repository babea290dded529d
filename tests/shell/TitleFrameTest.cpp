// The game program on an Xvfb server, brought up beside the program entry's
// own start-up steps in this process (which read the demo archive's menu
// picture to compare with): the program's first screen is the front end's
// main menu over the menu picture, a level named on the command line is drawn
// and moves with the keys, the console key lays the console over it, and a
// movie named on the command line plays in the window.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/GameClock.h"
#include "core/List.h"
#include "core/Memory.h"
#include "core/Module.h"
#include "core/Res.h"
#include "core/Term.h"
#include "devices/Control.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Pcx.h"
#include "devices/Drivers.h"
#include "platform/OsBackend.h"
#include "platform/OsKeyboard.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"
#include "ui/IFaceFrontEnd.h"
#include "tools/LevelCompiler.h"

#include "shell/MainDebug.h"
#include "tests/shell/KeyScript.h"
#include "tests/shell/MrRun.h"
#include "tests/shell/ShellGameFixture.h"
#include "tests/shell/XServer.h"

#ifdef MR_HAVE_X11

namespace fs = std::filesystem;

namespace {

constexpr int W = 640, H = 480;
constexpr uint32_t WHITE = 0xFFFFFF, LIGHT_RED = 0xFF5555, LIGHT_GREEN = 0x55FF55;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint32_t toRgb(uint32_t paletteWord)
{
    return (paletteWord & 0xFF) << 16 | (paletteWord & 0xFF00) | (paletteWord >> 16 & 0xFF);
}

bool inside(const ClipRect& box, int x, int y)
{
    return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

// The program entry's start-up steps in this process: the display, the demo
// archive mounted through the resource layer, the device modules and the
// console, as `mr` brings them up.
class TitleFrameTest : public ::testing::Test {
protected:
    fs::path dir;
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;

    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("mr-title-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);

        GameClock_Reset();
        Services_FillDefaults(&Main_services);
        ASSERT_EQ(Module_SysInitialize(&Main_services), 0);
        ASSERT_TRUE(Main_StartModule(Memory_SysInitialize));
        // A heap of this test's own: every module of the run before has
        // given back what it held (the next test starts them again).
        heapData = Memory_Alloc(4 << 20);
        ASSERT_NE(heapData, nullptr);
        heap = Memory_CreateHeap(heapData, 4 << 20, 1024);
        Memory_SetGlobalHeap(heap);
        Main_status = GameStatus{};
        Main_ResetCommandLine();
        Main_runActive = 1;
        Main_exclusiveDisplay = 0;
        Main_windowedDriver = 0;
        Platform_ResetHooks();
        MainPlatform_Wire();   // the platform's table as the program fills it
        Platform_SetProgram(nullptr, MR_GAME_DIR "/mr");
        ASSERT_TRUE(Main_StartFirstModules());

        // As the command line "-df FILE -dev 1" leaves it.
        Services_debugFlags = DEBUGFLAG_LOG | DEBUGFLAG_LOGFILE;
        snprintf(Main_args.logFileName, sizeof Main_args.logFileName, "%s", (dir / "mr.out").c_str());
        Main_optionFlags[OPTION_DEV] = 1;

        MainDisplay_Wire();   // the drivers' host, as the program's wiring fills it first
        ASSERT_EQ(MainDisplay_Startup(nullptr), 0);
        ASSERT_EQ(Platform_CreateMainWindow("Mesarider", 0, 0, W, H), 1);
        ASSERT_EQ(MainDisplay_Open(nullptr, W, H), 0);
        Main_HookResources();
        Main_OpenResources(0);
        Main_WireDevices();
        ASSERT_TRUE(Main_StartDevices());
        MainDisplay_InstallConsole();
        Main_OpenDebugOutput(0);
    }

    void TearDown() override
    {
        if (dir.empty())
            return;
        Main_StopDevices();
        Main_UnwireDevices();
        MainDisplay_RemoveConsole();
        Main_CloseResources();
        Module_Shutdown(nullptr);
        Res_UnhookFileFunctions(&Main_services);
        Module_SysShutdown();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Module_SysTerminate();
        OsBackend_Stop();
        Platform_ResetHooks();
        Services_debugFlags = 0;
        Main_ResetCommandLine();
        Main_runActive = 0;
        fs::remove_all(dir);
    }
};

// The game program on a real X server.
class TitleScreenTest : public TitleFrameTest {
protected:
    xtest::Server server;
    pid_t child = -1;
    std::string gameDir = MR_GAME_DIR;   // where the program runs from
    std::string script;                  // a key script's text; empty: none

    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        TitleFrameTest::TearDown();
    }

    // Runs the program windowed in the server, its output into a file.
    // The arguments after the log options; without any, "-diff 9" makes the
    // log show a complaint in the console's error colour.
    void startProgram(const fs::path& log, std::vector<const char*> arguments = {"-diff", "9"})
    {
        std::string programLog = log.string();
        std::string output = (dir / "output.txt").string();
        // Built before the fork: the child only sets its environment and runs.
        std::string home = (dir / "home").string();
        std::string scriptFile = (dir / "keys.txt").string();
        if (!script.empty())
            std::ofstream(scriptFile, std::ios::binary) << script;
        std::vector<const char*> argv = {"mr", "-w", "-df", programLog.c_str(), "-dev", "1"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(nullptr);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("DISPLAY", server.name.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("MR_PLATFORM", "sdl", 1);
            // A scripted run goes on, on its held clock, until it is ended.
            setenv("MR_RUN_FRAMES", script.empty() ? "3000" : "1000000", 1);
            if (!script.empty())
                setenv("MR_INPUT_SCRIPT", scriptFile.c_str(), 1);
            // A preference store of its own: the other tests of this program
            // write theirs meanwhile (drivers, display, users).
            setenv("MR_HOME", home.c_str(), 1);
            // The leak check's suppressions leave out what the system's
            // libraries keep: a program that ends by itself ends with 0.
            setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
            int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            if (chdir(gameDir.c_str()) != 0)
                _exit(126);
            execv("./mr", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
    }

    // Waits until the program's log holds `line` (true) or the program has
    // ended without it (false), however long a loaded machine takes; the
    // guard only ends the wait on a program that hangs.
    bool waitForLog(const fs::path& log, const std::string& line)
    {
        for (int i = 0; i < 6000; ++i) {
            const bool ended = child <= 0 || waitpid(child, nullptr, WNOHANG) == child;
            if (ended)
                child = -1;
            if (readFile(log).find(line) != std::string::npos)
                return true;
            if (ended)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

// Screenshots of the program's window until accept says yes (about thirty
// seconds at most: a loaded machine starts the program slowly); the last one
// is returned.
template <typename Accept>
std::vector<uint32_t> watchWindow(const std::string& server, Window* window, Accept accept)
{
    std::vector<uint32_t> shot;
    for (int attempt = 0; attempt < 300; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Display* d = XOpenDisplay(server.c_str());
        if (!d)
            continue;
        int x = 0, y = 0;
        bool found = xtest::FindWindow(d, "Mesarider", window, &x, &y);
        XCloseDisplay(d);
        if (!found)
            continue;
        int sw = 0, sh = 0;
        std::vector<uint32_t> screen = xtest::Screenshot(server, &sw, &sh);
        if (x < 0 || y < 0 || x + W > sw || y + H > sh)
            continue;
        shot = xtest::Crop(screen, sw, x, y, W, H);
        if (accept(shot))
            break;
    }
    return shot;
}

// The share of pixels that differ between two screenshots.
double changedShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return double(n) / double(a.size() ? a.size() : 1);
}

// The demo level named on the command line is drawn by the renderer in the
// window, the up arrow moves the camera and Ctrl+F6 lays the console over
// the level. The keys come from a key script on the held clock (20 ms a
// pass), so every pass shows the same scene in every run, however loaded
// the machine: the player's place is logged at the script's passes, and the
// developer's screen-shot key (Ctrl+F10) writes the frames before and after
// the walk. The window is looked at once the script is through: the console
// stays up from then on.
TEST_F(TitleScreenTest, TheDemoLevelIsDrawnAndTheUpArrowMovesTheCamera)
{
    if (!server.Start(800, 600))
        GTEST_SKIP() << "no Xvfb server could be started";
    // A game folder of the test's own: the screen shots land there.
    gameDir = (dir / "program").string();
    ASSERT_TRUE(mrrun::GameCopy(gameDir));
    enum : int { KEY_UP = 0x48, KEY_CTRL = 0x1D, KEY_F6 = 0x40, KEY_F10 = 0x44 };
    auto withCtrl = [](int pass, int key) {
        return std::to_string(pass) + " down " + std::to_string(KEY_CTRL) + "\n" + std::to_string(pass + 1) +
               " tap " + std::to_string(key) + "\n" + std::to_string(pass + 2) + " up " +
               std::to_string(KEY_CTRL) + "\n";
    };
    mrrun::KeyScript keys(20);
    keys.At(110).Hold({KEY_UP}, 30);
    // Once the console is shot: the code that keeps the guards' shots from
    // hurting, so that the scene stays the level's while the window is
    // looked at. The last line of the script, a key let go that is not
    // held, tells the test that the script is through.
    keys.At(200).Code("mrsixteen");
    keys.At(250);
    // A shot before the walk, one after it (the player has stopped by pass
    // 160), the console and a shot of it.
    script = keys.Text() + withCtrl(100, KEY_F10) + withCtrl(170, KEY_F10) + withCtrl(180, KEY_F6) +
             withCtrl(190, KEY_F10) + "250 up " + std::to_string(KEY_UP) + "\n";
    fs::path log = dir / "level.out";
    startProgram(log, {"-level", "demo1", "-diff", "9"});
    ASSERT_TRUE(waitForLog(log, "(S) Main: pass 250,")) << readFile(log) << readFile(dir / "output.txt");
    const std::string text = readFile(log);
    // The walk: from the start (facing north-east) to where the player
    // stops, the same passes and places in every run.
    for (const char* line : {"(S) Main: pass 110, player at (8.00, 0.00, 8.00) facing 2048 in sector 0\n",
                             "(S) Main: pass 140, player at (13.00, 0.00, 18.49) facing 2048 in sector 0\n",
                             "(S) Main: pass 171, player at (15.97, 0.00, 21.92) facing 2048 in sector 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;

    // The two screen shots, in the level's colours.
    const Palette levelPalette = LevelArt_BuildPalette();
    auto shot = [&](int n) {
        char name[64];
        MainDebug_ShotName("demo1", n, name, sizeof name);
        int32_t w = 0, h = 0;
        std::vector<uint8_t> indices = shelltest::ReadShot(gameDir + "/" + name, &w, &h);
        std::vector<uint32_t> rgb;
        if (w == W && h == H)
            for (uint8_t i : indices)
                rgb.push_back(toRgb(levelPalette.entries[i]));
        return rgb;
    };
    const std::vector<uint32_t> before = shot(1), after = shot(2), console = shot(3);
    ASSERT_EQ(before.size(), size_t(W) * H) << text;
    ASSERT_EQ(after.size(), size_t(W) * H) << text;
    ASSERT_EQ(console.size(), size_t(W) * H) << text;
    EXPECT_GT(changedShare(after, before), 0.2) << "the camera did not move";

    // The console over the level: where the frame differs from the one shot
    // before it opened, the log's lines (white, green for the debug lines)
    // and its complaints in light red. The level goes on under it (the rider
    // walks), so a few other pixels differ too.
    auto count = [&](const std::vector<uint32_t>& shot, uint32_t colour) {
        int n = 0;
        for (size_t i = 0; i < shot.size() && i < after.size(); ++i)
            n += shot[i] != after[i] && shot[i] == colour;
        return n;
    };
    EXPECT_GT(count(console, WHITE), 1000) << "no console lines";
    EXPECT_GT(count(console, LIGHT_RED), 100) << "no complaint line";
    EXPECT_GT(count(console, LIGHT_GREEN), 1000) << "no debug lines";
    if (HasFailure()) {
        xtest::WritePng("demo-level.png", before, W, H);
        xtest::WritePng("demo-level-moved.png", after, W, H);
        xtest::WritePng("demo-level-console.png", console, W, H);
    }

    // The window: the level with the console over it, shown through the
    // level's own palette: every pixel is one of its colours (the title
    // picture's palette must not stay in force over the level).
    auto colours = [](const std::vector<uint32_t>& shot) {
        std::vector<uint32_t> sorted = shot;
        std::sort(sorted.begin(), sorted.end());
        return std::unique(sorted.begin(), sorted.end()) - sorted.begin();
    };
    std::vector<uint32_t> levelColours;
    for (uint32_t entry : levelPalette.entries)
        levelColours.push_back(toRgb(entry));
    std::sort(levelColours.begin(), levelColours.end());
    auto foreignPixels = [&](const std::vector<uint32_t>& shot) {
        size_t n = 0;
        for (uint32_t pixel : shot)
            n += !std::binary_search(levelColours.begin(), levelColours.end(), pixel & 0xFFFFFF);
        return n;
    };
    auto isLevelWithConsole = [&](const std::vector<uint32_t>& shot) {
        return colours(shot) > 30 && foreignPixels(shot) == 0 && count(shot, LIGHT_GREEN) > 1000;
    };
    Window window = 0;
    const std::vector<uint32_t> shown = watchWindow(server.name, &window, isLevelWithConsole);
    ASSERT_EQ(shown.size(), size_t(W) * H) << "no window; program output:\n" << readFile(dir / "output.txt");
    EXPECT_GT(colours(shown), 30) << "the window does not show the level";
    EXPECT_EQ(foreignPixels(shown), 0u) << "pixels outside the level's palette";
    EXPECT_GT(count(shown, LIGHT_GREEN), 1000) << "no console in the window";
    if (HasFailure())
        xtest::WritePng("demo-level-window.png", shown, W, H);
}

// The menu picture of the demo archive as the front end shows it, in screen
// colours (the picture through its own palette).
std::vector<uint32_t> menuPicture(const char* name)
{
    std::vector<uint32_t> rgb;
    MFILE file = Main_services.fileOpen(name, "rb");
    if (!file)
        return rgb;
    Bitmap picture{};
    Palette palette{};
    const bool read = Pcx_ReadImage(file, &picture, 0) == 0;
    if (read && Main_services.fileSeek(file, -769, 2) == 0 && Pcx_ReadPal(file, &palette) == 0 &&
        picture.width == W && picture.height == H) {
        const auto* bits = static_cast<const uint8_t*>(Main_services.handleLock(picture.handle));
        rgb.resize(size_t(W) * H);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = toRgb(palette.entries[bits[i]]);
        Main_services.handleUnlock(picture.handle);
    }
    if (read)
        Main_services.handleFree(picture.handle);
    Main_services.fileClose(file);
    return rgb;
}

// The program's first screen is the front end's main menu: its items' texts
// over the menu picture, nothing else changed; closing the window ends the
// program cleanly from the menu.
TEST_F(TitleScreenTest, TheWindowShowsTheMainMenuAndClosingItEndsTheProgram)
{
    if (!server.Start(800, 600))
        GTEST_SKIP() << "no Xvfb server could be started";
    const std::vector<uint32_t> picture = menuPicture(IFace_mainMenu.szPicture);
    ASSERT_EQ(picture.size(), size_t(W) * H) << "no menu picture in the demo archive";
    // The items' boxes, with room for a letter's shadow beside them.
    std::vector<ClipRect> boxes;
    for (const IFACE_HOTSPOT* item = IFace_mainMenu.pHotSpots; item->szName || item->code; ++item)
        boxes.push_back(ClipRect{item->iLeft - 4, item->iTop - 4, item->iRight - item->iLeft + 9,
                                 item->iBottom - item->iTop + 9});
    ASSERT_EQ(boxes.size(), 8u);
    // Changed pixels per item box (the first box that holds the pixel), and
    // changed pixels outside every box.
    std::vector<int> inBox;
    int outside = 0;
    auto count = [&](const std::vector<uint32_t>& shot) {
        inBox.assign(boxes.size(), 0);
        outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                if (shot[i] == picture[i])
                    continue;
                size_t b = 0;
                while (b < boxes.size() && !inside(boxes[b], x, y))
                    ++b;
                if (b < boxes.size())
                    inBox[b]++;
                else
                    outside++;
            }
    };
    // The six choices and the title are written; item 7 (the user's name) is
    // empty for the default user.
    auto isMenu = [&](const std::vector<uint32_t>& shot) {
        count(shot);
        return outside == 0 && *std::min_element(inBox.begin(), inBox.begin() + 7) > 50;
    };

    fs::path log = dir / "program.out";
    startProgram(log);
    Window window = 0;
    std::vector<uint32_t> shot = watchWindow(server.name, &window, isMenu);
    xtest::WritePng("main-menu.png", shot, W, H);
    ASSERT_TRUE(isMenu(shot)) << "the window does not show the main menu (see main-menu.png): " << outside
                              << " pixels changed outside the items; program output:\n"
                              << readFile(dir / "output.txt");

    // Closing the window ends the program cleanly.
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = protocols;
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &close);
    XSync(d, False);
    XCloseDisplay(d);
    int status = -1;
    for (int i = 0; i < 600 && child > 0; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            child = -1;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(child, -1) << "the program did not end when its window was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "output.txt");
    std::string text = readFile(log);
    EXPECT_NE(text.find("(S) Main_RunFrontEnd: the main menu\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(S) Main_RunFrontEnd: left, state 0-0, quit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(S) Main: window 640x480 on the sdl back end\n"), std::string::npos) << text;
}

// The intro movie's band of stripes (rows 400..415): only the two band
// colours, light red and yellow, in runs of 16 pixels. Returns the phase of
// the pattern (the column of the first change), or -1 when the row is not
// the band.
int movieBandPhase(const std::vector<uint32_t>& shot)
{
    const uint32_t red = 0xFF5555, yellow = 0xFFFF55;
    const uint32_t* row = &shot[size_t(408) * W];
    int changes = 0, first = -1;
    for (int x = 0; x < W; ++x) {
        if (row[x] != red && row[x] != yellow)
            return -1;
        if (x > 0 && row[x] != row[x - 1]) {
            if (first < 0)
                first = x;
            ++changes;
        }
    }
    return changes >= 38 ? first : -1;
}

TEST_F(TitleScreenTest, TheMovieOnTheCommandLinePlaysInTheWindowAndTheProgramEnds)
{
    if (!server.Start(800, 600))
        GTEST_SKIP() << "no Xvfb server could be started";
    fs::path log = dir / "program.out";
    startProgram(log, {"intro.flk"});
    Window window = 0;
    // Mid-movie, after the fade from black: the stripes in their full colours.
    std::vector<uint32_t> first = watchWindow(server.name, &window, [&](const auto& shot) {
        return movieBandPhase(shot) >= 0;
    });
    xtest::WritePng("movie-screen.png", first, W, H);
    int phase = movieBandPhase(first);
    ASSERT_GE(phase, 0) << "the window does not show the movie (see movie-screen.png); program output:\n"
                        << readFile(dir / "output.txt");
    // The sun over the mesas: white pixels above the band.
    EXPECT_GT(std::count(first.begin(), first.begin() + 400 * W, WHITE), 1000);
    // The stripes move on; on a machine so busy that the movie ended while
    // it was being watched, the program's log below tells the end instead.
    int status = -1;
    auto ended = [&] {
        if (child > 0 && waitpid(child, &status, WNOHANG) == child)
            child = -1;
        return child <= 0;
    };
    std::vector<uint32_t> later = watchWindow(server.name, &window, [&](const auto& shot) {
        int p = movieBandPhase(shot);
        return (p >= 0 && p != phase) || ended();
    });
    if (!ended()) {
        EXPECT_NE(movieBandPhase(later), phase);
    }
    // The movie is the whole run: when it has ended the program ends, without
    // a main loop.
    for (int i = 0; i < 1200 && child > 0; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            child = -1;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(child, -1) << "the program did not end after the movie";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir / "output.txt");
    std::string text = readFile(log);
    EXPECT_NE(text.find("Movie_Play: <intro.flk> ended"), std::string::npos) << text;
    EXPECT_EQ(text.find("Main: state"), std::string::npos) << text;
}

}  // namespace

#endif
