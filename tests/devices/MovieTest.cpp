// The movie module over the movie driver of the game directory, headless:
// binding by name, forwarding, and the answers without a driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceTestServices.h"
#include "core/List.h"
#include "devices/Drivers.h"
#include "devices/Movie.h"
#include "devices/Graph.h"
#include "devices/DisplayPalette.h"
#include "platform/OsBackend.h"

namespace {

std::string movieDriverDirectory;   // "" = the game's drivers directory

const char* ProgramPath()
{
    return MR_GAME_DIR "/mr";
}

int GetMachinePref(const char* name, char* buffer, int32_t size)
{
    if (movieDriverDirectory.empty() || std::string(name) != "Drivers Directory")
        return 1;
    snprintf(buffer, size_t(size), "%s", movieDriverDirectory.c_str());
    return 0;
}

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        devtest::Reset(&services);
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        List_SysStartup();
        ASSERT_EQ(Drivers_SysInitialize(&services, nullptr), 0);
        DriversHost host{};
        host.getProgramPath = ProgramPath;
        host.getMachinePreference = GetMachinePref;
        Drivers_SetHost(&host);
        ModuleDesc desc{};
        ASSERT_EQ(Movie_SysInitialize(&services, &desc), 0);
        EXPECT_NE(desc.pause, nullptr);
        EXPECT_NE(desc.resume, nullptr);
        hostServices = MovieHostServices{};
        hostServices.allocate = Movie_HostAllocate;
        hostServices.free = Movie_HostFree;
    }
    void TearDown() override
    {
        Movie_SysShutdown();
        Movie_SysTerminate();
        Drivers_SetHost(nullptr);
        Drivers_SysTerminate();
        List_SysShutdown();
        List_SysTerminate();
        OsBackend_Stop();
        movieDriverDirectory.clear();
    }
    ModuleServices services{};
    MovieHostServices hostServices{};
};

TEST_F(MovieTest, PlaysTheDemoMovieThroughTheBoundDriver)
{
    ASSERT_EQ(Movie_SysStartup(), 0);
    ASSERT_EQ(Movie_OpenDriver("BRTFLICK.SO", &hostServices), 0);
    EXPECT_EQ(Movie_IsDriverOpen(), 1);
    ASSERT_NE(Movie_Allocate(MOVIE_BUDGET_CUTSCENE, 640, 480), nullptr);
    ASSERT_EQ(Movie_Open(MR_GAME_DIR "/intro.flk", MovieOpen_AutoZoom), 0);
    std::vector<uint8_t> screen(640 * 480, 0);
    BufferInfo target{screen.data(), 640, 480, 1, 0, 0, 640, 480};
    int32_t newFrame = 0, finished = 0, textId = 0, paletteChanged = 0;
    Palette* palette = nullptr;
    EXPECT_EQ(Movie_ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette), 0);
    EXPECT_EQ(newFrame, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(paletteChanged, 2);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(Movie_UpdateFrame(&target), 0);
    Bitmap frame{};
    EXPECT_EQ(Movie_GetFrameBitmap(&frame), 0);
    ASSERT_NE(frame.bits, nullptr);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(screen, std::vector<uint8_t>(frame.bits, frame.bits + 640 * 480));
    EXPECT_EQ(Movie_Pause(), 0);
    EXPECT_EQ(Movie_Resume(), 0);
    EXPECT_EQ(Movie_Close(), 0);
    Movie_Free();
    EXPECT_EQ(Movie_CloseDriver(), 0);
    EXPECT_EQ(Movie_IsDriverOpen(), 0);
    EXPECT_EQ(Movie_CloseDriver(), 0);   // the second time does nothing
}

// The stream calls the driver makes while it pauses and resumes.
std::vector<std::string> streamCalls;

// The user's pause of a movie and the program's pause while it is away nest:
// the movie's stream goes on only when both have ended. The driver's large
// buffers come from the services table's memory entries.
TEST_F(MovieTest, PausesNestAndTheBuffersComeFromTheServices)
{
    static int blocks;
    static void* (*plainAlloc)(size_t);
    static void (*plainFree)(void*);
    blocks = 0;
    plainAlloc = services.memAlloc;
    plainFree = services.memFree;
    services.memAlloc = [](size_t size) {
        void* block = plainAlloc(size);
        blocks += block ? 1 : 0;
        return block;
    };
    services.memFree = [](void* block) {
        blocks -= block ? 1 : 0;
        plainFree(block);
    };
    streamCalls.clear();
    hostServices.pauseStream = [](SoundStreamBuffer*) {
        streamCalls.push_back("pause");
        return 0;
    };
    hostServices.resumeStream = [](SoundStreamBuffer*) {
        streamCalls.push_back("resume");
        return 0;
    };
    ASSERT_EQ(Movie_SysStartup(), 0);
    ASSERT_EQ(Movie_OpenDriver("brtflick.so", &hostServices), 0);
    ASSERT_NE(Movie_Allocate(MOVIE_BUDGET_CUTSCENE, 640, 480), nullptr);
    EXPECT_GT(blocks, 0) << "the movie's buffers are the services table's";
    ASSERT_EQ(Movie_Open(MR_GAME_DIR "/intro.flk", MovieOpen_AutoZoom), 0);

    EXPECT_EQ(Movie_Pause(), 0);    // the user pauses
    EXPECT_EQ(Movie_Pause(), 0);    // the program goes away
    EXPECT_EQ(Movie_Resume(), 0);   // and comes back: still the user's pause
    EXPECT_EQ(streamCalls, std::vector<std::string>{"pause"});
    EXPECT_EQ(Movie_Resume(), 0);   // the user goes on
    EXPECT_EQ(streamCalls, (std::vector<std::string>{"pause", "resume"}));
    EXPECT_EQ(Movie_Resume(), 0);   // one too many changes nothing
    EXPECT_EQ(Movie_Pause(), 0);
    EXPECT_EQ(streamCalls.back(), "pause") << "a single pause pauses at once";

    // A new binding starts unpaused, whatever the last movie left.
    EXPECT_EQ(Movie_Close(), 0);
    Movie_Free();
    EXPECT_EQ(blocks, 0) << "every buffer given back";
    ASSERT_EQ(Movie_OpenDriver("brtflick.so", &hostServices), 0);
    streamCalls.clear();
    EXPECT_EQ(Movie_Pause(), 0);
    EXPECT_EQ(streamCalls, std::vector<std::string>{"pause"});
    EXPECT_EQ(Movie_CloseDriver(), 0);
}

TEST_F(MovieTest, UnlistedNameBindsTheFirstMovieDriver)
{
    ASSERT_EQ(Movie_SysStartup(), 0);
    ASSERT_EQ(Movie_OpenDriver("nosuchmovie.so", &hostServices), 0);
    EXPECT_EQ(Movie_IsDriverOpen(), 1);
    ASSERT_EQ(Movie_OpenDriver(nullptr, &hostServices), 0);
    EXPECT_EQ(Movie_IsDriverOpen(), 1);
    // Shutdown unbinds a driver still bound.
}

TEST_F(MovieTest, WithoutMovieDriversEveryOperationAnswersForNone)
{
    movieDriverDirectory = MR_GAME_DIR "/no-such-directory/";   // lists nothing
    ASSERT_EQ(Movie_SysStartup(), 0);
    EXPECT_EQ(Movie_OpenDriver("brtflick.so", &hostServices), 1);
    EXPECT_EQ(Movie_Allocate(MOVIE_BUDGET_CUTSCENE, 640, 480), nullptr);
    EXPECT_EQ(Movie_Open(MR_GAME_DIR "/intro.flk", 0), 1);
    int32_t a, b, c, d;
    Palette* p;
    EXPECT_EQ(Movie_ProcessFrame(&a, &b, &c, &d, &p), 1);
    EXPECT_EQ(Movie_GetFrameBitmap(nullptr), 1);
    EXPECT_EQ(Movie_UpdateFrame(nullptr), 1);
    EXPECT_EQ(Movie_Close(), 1);
    EXPECT_EQ(Movie_Pause(), 1);
    EXPECT_EQ(Movie_Resume(), 1);
    Movie_Free();
    EXPECT_EQ(Movie_CloseDriver(), 0);
}

}  // namespace
