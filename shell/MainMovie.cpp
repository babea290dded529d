/*
 * Plays one movie at a time through a driver that is loaded for it and released after it. Opening
 * binds the driver, allocates its buffers and opens the path, in that order, and only then sets
 * the playing flag; closing undoes these steps in reverse. The pass and the close test that flag
 * first, so either may be called when nothing plays. The caller drives playback by repeating the
 * pass until it returns 0, at which point everything has been released.
 */
#include "shell/MainMovie.h"

#include "core/Services.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "devices/Movie.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"

namespace {

constexpr char MAINMOVIE_DRIVER[] = "brtflick.so";
constexpr int32_t MAINMOVIE_WIDTH = 640, MAINMOVIE_HEIGHT = 480;
constexpr uint32_t MAINMOVIE_KEY_ESCAPE = 0x01;

bool mainMovie_playing;
void (*mainMovie_fillStreams)(MovieHostServices* services);

}  // namespace

void MainMovie_SetStreamSource(void (*fill)(MovieHostServices* services))
{
    mainMovie_fillStreams = fill;
}

int MainMovie_Open(const char* path)
{
    // Ends a running movie before the path is checked, so a call with a null or empty path also
    // stops the current one.
    MainMovie_Close();
    if (!path || !path[0])
        return 1;
    MovieHostServices services{};
    if (mainMovie_fillStreams)
        mainMovie_fillStreams(&services);
    // Set after the filler has run, so a filler cannot replace the memory entries.
    services.allocate = Movie_HostAllocate;
    services.free = Movie_HostFree;
    ModuleServices* phs = &Main_services;
    if (Movie_OpenDriver(MAINMOVIE_DRIVER, &services) != 0) {
        phs->warningPrint("MainMovie: no movie driver for %s\n", path);
        return 1;
    }
    // The playing flag is still false, so MainMovie_Close would do nothing here; each failure path
    // releases by hand what has succeeded so far.
    if (!Movie_Allocate(MOVIE_BUDGET_CUTSCENE, MAINMOVIE_WIDTH, MAINMOVIE_HEIGHT)) {
        phs->warningPrint("MainMovie: the movie driver could not allocate its buffers\n");
        Movie_CloseDriver();
        return 1;
    }
    if (Movie_Open(path, MovieOpen_AutoZoom) != 0) {
        phs->warningPrint("MainMovie: cannot play %s\n", path);
        Movie_Free();
        Movie_CloseDriver();
        return 1;
    }
    phs->statusPrint("MainMovie: playing %s\n", path);
    mainMovie_playing = true;
    return 0;
}

int MainMovie_Pass(void)
{
    if (!mainMovie_playing)
        return 0;
    bool abort = false;
    // Reads the queue until it is empty, so keys typed during the movie do not reach whatever
    // reads the keyboard next.
    while (uint32_t key = Kbd_GetTypedKeyEx(nullptr))
        abort = abort || key == MAINMOVIE_KEY_ESCAPE;
    int32_t newFrame = 0, finished = 0, textId = 0, paletteChanged = 0;
    Palette* palette = nullptr;
    Movie_ProcessFrame(&newFrame, &finished, &textId, &paletteChanged, &palette);
    if (finished || abort) {
        Main_services.statusPrint(abort ? "MainMovie: movie stopped\n" : "MainMovie: movie finished\n");
        MainMovie_Close();
        return 0;
    }
    // The palette goes out before the frame, so the new picture is not shown in the old colours.
    if (paletteChanged && palette)
        Display_SetPaletteRange(palette, 0, 256);
    if (newFrame) {
        Bitmap frame{};
        if (MainDisplay_LockBack(&frame) == 0) {
            int32_t width = 0, height = 0;
            MainDisplay_GetVisibleSize(&width, &height);
            BufferInfo target{frame.bits, frame.width, frame.height, 1, 0, 0, width, height};
            Movie_UpdateFrame(&target);
            MainDisplay_UnlockAndFlip();
        } else {
            Movie_UpdateFrame(nullptr);
        }
    }
    return 1;
}

void MainMovie_Close(void)
{
    if (!mainMovie_playing)
        return;
    mainMovie_playing = false;
    Movie_Close();
    Movie_Free();
    Movie_CloseDriver();
    Main_services.statusPrint("MainMovie: movie closed\n");
}

int MainMovie_IsPlaying(void)
{
    return mainMovie_playing ? 1 : 0;
}
