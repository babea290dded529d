// The movie module: the host side of the movie drivers (kind "BRT MOVIE
// DRIVER", the system's one is brtflick.so). It lists the movie drivers at
// start-up, binds one by file name while a movie plays, and forwards the
// movie operations to it.
//
// A player: Movie_OpenDriver("brtflick.so", &services) -> Movie_Allocate
// (1 MB, 640, 480 for cut scenes; 204800, 160, 160 for portraits) ->
// Movie_Open(path, flags) -> each display frame Movie_ProcessFrame and, when
// it reports a new frame, Movie_UpdateFrame into the locked display buffer
// (or Movie_GetFrameBitmap) -> Movie_Close -> Movie_Free ->
// Movie_CloseDriver. The open flags and the frame outputs belong to the
// driver (MOV_OPEN_* in drivers/movie/Flick.h; MovieOpen* below).
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "drivers/common/DriverContract.h"

// Flags of Movie_Open.
enum : uint32_t {
    MovieOpen_AutoZoom = 1u << 0,       // 2x when the target is twice as wide, else doubled lines when taller
    MovieOpen_DoubleLines = 1u << 1,
    MovieOpen_DoublePixels = 1u << 2,
    MovieOpen_CopyAlways = 1u << 3,     // copy on every UpdateFrame, also when behind
};

// Budgets the players use.
enum : uint32_t {
    MOVIE_BUDGET_CUTSCENE = 1048576,    // 640 x 480
    MOVIE_BUDGET_PORTRAIT = 204800,     // 160 x 160
};

// Life cycle ("Movie"): SysStartup lists the movie drivers and succeeds
// without any; SysShutdown frees the list (unloading a driver still bound).
// Pause and resume (entries 6 and 7) reach the bound driver (nested, as
// Movie_Pause and Movie_Resume).
int Movie_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Movie_SysTerminate(void);
int Movie_SysStartup(void);
void Movie_SysShutdown(void);

// Binds the listed driver of that file name (compared without regard to
// case), or the first listed one when no name is given or none matches, and
// starts it with services (copied by the driver). 0 bound; 1 when there is
// no movie driver, it cannot be loaded, or it lacks an entry the module calls.
int Movie_OpenDriver(const char* fileName, MovieHostServices* services);
int Movie_CloseDriver(void);            // 0; Shutdown and unload, nothing when none is bound
int Movie_IsDriverOpen(void);

// Forwarded to the bound driver; the value without one is given.
void* Movie_Allocate(uint32_t budget, int32_t width, int32_t height);   // 0
void Movie_Free(void);
int Movie_Open(const char* path, uint32_t flags);                       // 1
int Movie_Close(void);                                                  // 1
int Movie_ProcessFrame(int32_t* newFrame, int32_t* finished, int32_t* textId, int32_t* paletteChanged,
                       Palette** palette);                              // 1
int Movie_GetFrameBitmap(Bitmap* bitmap);                               // 1
int Movie_UpdateFrame(BufferInfo* target);                              // 1
// Pauses nest: the driver pauses at the first and resumes when every pause
// has been resumed (0 for the calls in between); binding starts unpaused.
int Movie_Pause(void);                                                  // 1
int Movie_Resume(void);                                                 // 1

// The memory slots of a MovieHostServices for the game's players: the
// services table's memAlloc and memFree (the default services before the
// module is initialised).
void* Movie_HostAllocate(size_t size);
void Movie_HostFree(void* block);
