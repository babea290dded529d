// The display path, headless.
// BM_DisplayFrame: lock the back buffer of brtddraw.so, draw a full 640 x 480
// frame into it (row copies from a prepared picture), unlock and flip; against
// a plain memcpy of the same frame into a buffer. "ratio" = display / memcpy;
// "ratio_rows" compares with the same frame copied row by row, since one
// large memcpy and 480 short ones take different paths in the C library.
// BM_PaletteConvert: one 640 x 480 frame converted through the palette into
// the window's 32-bit format, as every flip of the sdl back end does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/common/DriverContract.h"
#include "platform/OsBackend.h"
#include "platform/OsLibrary.h"
#include "platform/OsModule.h"
#include "platform/OsSurface.h"
#include "platform/OsWindow.h"

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr int frameWidth = 640;
constexpr int frameHeight = 480;

// Installed as the driver's error, warning and status printer, so messages during the timed frames
// cost no output.
int Quiet(const char*, ...)
{
    return 0;
}

// Answers each lookup with 1 and leaves the output buffer untouched.
int NoKey(int32_t, const char*, const char*, char*, int32_t)
{
    return 1;
}

// Owns the loaded driver and the headless back end for one benchmark. The pointers stay null until
// Open fills them, so the destructor can clean up after an Open that stopped half way.
struct DisplayDriver {
    OsLibrary* library = nullptr;
    OsWindow window = nullptr;
    _AppServices services{};
    int (*LockBuffer)(int32_t, BufferInfo*) = nullptr;
    int (*UnlockBuffer)(int32_t, BufferInfo*) = nullptr;
    int (*PageFlip)(void) = nullptr;
    void (*Terminate)(void) = nullptr;

    // Loads brtddraw.so from the drivers directory beside the platform library.
    bool Open()
    {
        // Comes before the window is created and is undone by the destructor even when Open
        // returns false.
        OsBackend_StartKind(OS_BACKEND_HEADLESS);
        char path[4096];
        // The address of a platform function stands for the library that contains it, which gives
        // that library's path wherever it was loaded from.
        if (!OsModule_GetPath(reinterpret_cast<const void*>(&OsSurface_ConvertFrame), path, sizeof path))
            return false;
        std::string file = path;
        // Cuts the file name but keeps the slash: "/a/b/lib.so" gives "/a/b/drivers/brtddraw.so".
        // With no slash, npos + 1 wraps to 0 and the path becomes the relative
        // "drivers/brtddraw.so".
        file = file.substr(0, file.find_last_of('/') + 1) + "drivers/brtddraw.so";
        library = OsLibrary_Load(file.c_str());
        if (!library)
            return false;
        auto initialize = reinterpret_cast<int (*)(_AppServices*)>(OsLibrary_GetProc(library, "Initialize"));
        auto startup = reinterpret_cast<int (*)(void*)>(OsLibrary_GetProc(library, "Startup"));
        auto allocate = reinterpret_cast<int (*)(DisplayModeInfo*)>(OsLibrary_GetProc(library, "Allocate"));
        LockBuffer = reinterpret_cast<int (*)(int32_t, BufferInfo*)>(OsLibrary_GetProc(library, "LockBuffer"));
        UnlockBuffer = reinterpret_cast<int (*)(int32_t, BufferInfo*)>(OsLibrary_GetProc(library, "UnlockBuffer"));
        PageFlip = reinterpret_cast<int (*)(void)>(OsLibrary_GetProc(library, "PageFlip"));
        Terminate = reinterpret_cast<void (*)(void)>(OsLibrary_GetProc(library, "Terminate"));
        if (!initialize || !startup || !allocate || !LockBuffer || !UnlockBuffer || !PageFlip || !Terminate)
            return false;
        window = OsWindow_Create("Bench", "Bench", OsWindow_DefaultProc, OS_WS_VISIBLE, 0, 0, frameWidth, frameHeight);
        // The table is a member, so it stays valid until Terminate has run in the destructor.
        services.dwAppWnd = window;
        services.errorPrint = services.warningPrint = services.statusPrint = Quiet;
        services.getKey = NoKey;
        initialize(&services);
        DisplayModeInfo mode{};
        mode.width = frameWidth;
        mode.height = frameHeight;
        mode.bitsPerPixel = 8;
        // Both calls report success as 0, and allocate is skipped when startup fails.
        return startup(nullptr) == 0 && allocate(&mode) == 0;
    }
    // Terminate is code inside the library, so it must run before the library is unloaded; the
    // back end goes last.
    ~DisplayDriver()
    {
        if (Terminate)
            Terminate();
        if (library)
            OsLibrary_Free(library);
        OsBackend_Stop();
    }
};

// The sum wraps to a byte: x = 100, y = 50 gives 850, stored as 82.
std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> picture(size_t(frameWidth) * frameHeight);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            picture[size_t(y) * frameWidth + size_t(x)] = uint8_t(x * 7 + y * 3);
    return picture;
}

// Each iteration times three stretches one after another, so the display path and both baselines
// run under the same conditions. The display stretch alone is handed to the library as the
// iteration's time.
void BM_DisplayFrame(benchmark::State& state)
{
    DisplayDriver driver;
    if (!driver.Open()) {
        state.SkipWithError("brtddraw.so could not be opened");
        return;
    }
    const std::vector<uint8_t> picture = Picture();
    // The target sits 64 bytes off the picture's page offset: two large blocks
    // at the same offset slow every copy between them (4K aliasing).
    std::vector<uint8_t> plainBlock(picture.size() + 64);
    uint8_t* plain = plainBlock.data() + 64;
    double displaySeconds = 0, copySeconds = 0, rowSeconds = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        // Cleared for each frame, so nothing from the previous lock carries over.
        BufferInfo info{};
        driver.LockBuffer(DISPLAY_BUFFER_BACK, &info);
        // The locked buffer's rows are info.width bytes apart while the picture's are frameWidth,
        // so the two offsets are computed separately.
        for (int y = 0; y < info.visibleHeight; ++y)
            memcpy(info.bits + ptrdiff_t(y) * info.width, picture.data() + size_t(y) * frameWidth, frameWidth);
        driver.UnlockBuffer(DISPLAY_BUFFER_BACK, &info);
        driver.PageFlip();
        auto t1 = BenchClock::now();
        memcpy(plain, picture.data(), picture.size());
        // Nothing reads the plain buffer, so without these two barriers the compiler could drop
        // the copy and the baseline would measure nothing.
        benchmark::DoNotOptimize(plain);
        benchmark::ClobberMemory();
        auto t2 = BenchClock::now();
        for (int y = 0; y < frameHeight; ++y)
            memcpy(plain + size_t(y) * frameWidth, picture.data() + size_t(y) * frameWidth, frameWidth);
        benchmark::DoNotOptimize(plain);
        benchmark::ClobberMemory();
        auto t3 = BenchClock::now();
        rowSeconds += std::chrono::duration<double>(t3 - t2).count();
        double displayTime = std::chrono::duration<double>(t1 - t0).count();
        displaySeconds += displayTime;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(displayTime);
    }
    const double frames = double(state.iterations());
    // Seconds summed over all frames become microseconds for one: 0.05 s over 1000 frames is 50.
    state.counters["display_us_per_frame"] = displaySeconds * 1e6 / frames;
    state.counters["memcpy_us_per_frame"] = copySeconds * 1e6 / frames;
    state.counters["memcpy_rows_us_per_frame"] = rowSeconds * 1e6 / frames;
    // The test avoids a division by zero when the clock saw no time pass.
    state.counters["ratio"] = copySeconds > 0 ? displaySeconds / copySeconds : 0;
    state.counters["ratio_rows"] = rowSeconds > 0 ? displaySeconds / rowSeconds : 0;
}

// Needs no driver or window: the conversion is called directly on memory, with the same picture in
// each iteration.
void BM_PaletteConvert(benchmark::State& state)
{
    const std::vector<uint8_t> picture = Picture();
    std::vector<uint32_t> out(picture.size());
    OsPaletteEntry palette[256];
    // The third component wraps past 85: entry 100 is 100, 155, 44.
    for (int i = 0; i < 256; ++i)
        palette[i] = OsPaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        OsSurface_ConvertFrame(picture.data(), frameWidth, frameWidth, frameHeight, palette, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        auto t1 = BenchClock::now();
        double time = std::chrono::duration<double>(t1 - t0).count();
        seconds += time;
        state.SetIterationTime(time);
    }
    // The cast makes the whole product floating point, so many iterations cannot overflow it:
    // 0.3072 s over 1000 frames is 1 ns per pixel.
    state.counters["ns_per_pixel"] = seconds * 1e9 / (double(state.iterations()) * frameWidth * frameHeight);
}

}  // namespace

// Manual time makes the library use the values given to SetIterationTime, which leaves the
// baseline copies out of its figure.
BENCHMARK(BM_DisplayFrame)->UseManualTime();
BENCHMARK(BM_PaletteConvert)->UseManualTime();
