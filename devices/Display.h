// The display module: the game's only way to the screen. It chooses and
// binds one display driver library, forwards the display operations to it,
// keeps the lock state of the two buffers (misuse is reported through the
// services table's errorPrint, and the operation goes on), and feeds the
// palette pipeline (devices/DisplayPalette.h) to the driver.
//
// A frame: Display_LockBuffer(DisplayBuffer_Back, &info), draw into the
// Bitmap at the start of info, Display_UnlockBuffer, Display_PageFlip. The
// buffer's bits are valid only between lock and unlock.
#pragma once

#include <cstdint>

#include "core/Module.h"
#include "drivers/common/DriverContract.h"

enum DisplayBuffer : int32_t {
    DisplayBuffer_Back = 0,
    DisplayBuffer_Front = 1,
};

// Life cycle ("Display"). SysInitialize reads the palette preferences;
// SysStartup lists the display drivers and fails (1, silently) when there is
// none; SysShutdown closes the driver; SysTerminate frees the display of a
// driver still open. Pause and resume are the descriptor's entries 6 and 7.
int Display_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Display_SysTerminate(void);
int Display_SysStartup(void);
void Display_SysShutdown(void);

// Driver choice. name is a library file name ("brtgdi.so") or 0: then the
// game-wide preference "Display Driver", then (probe only) "brtddraw.so",
// then the first display driver found.
int Display_ProbeDriver(const char* name);   // binds and unbinds at once: 0 probed, 1 nothing bound
void Display_SetMainWindow(OsWindow window);
// What brings a minimised full-screen main window back before the driver
// touches the screen (the shell's platform module gives its own); 0 puts
// the module's simple one back.
void Display_SetRestoreWindowFunc(void (*restore)(void));
using DisplayRestoreWindow = void (*)(void);
DisplayRestoreWindow Display_GetRestoreWindowFunc(void);
// Binds for good and starts the driver: 0 opened; 1 when none was chosen, one
// is open already, it cannot be bound, or it lacks an entry the module calls.
int Display_OpenDriver(const char* name);
void Display_CloseDriver(void);
int Display_IsDriverOpen(void);
OsWindow Display_GetMainWindow(void);        // the driver's window when it has one, else the one given

// Forwarded to the open driver; without one each returns 1 (or does nothing).
int Display_Allocate(DisplayModeInfo* mode);      // on success: black palette, protection cleared
int Display_Free(void);
int Display_GetDisplayModeList(int32_t* count, DisplayModeInfo** modes);
int Display_SetDisplayMode(DisplayModeInfo* mode); // always ends with a black palette, protection cleared
int Display_GetDisplayMode(DisplayModeInfo** mode);
int Display_LockBuffer(DisplayBuffer which, BufferInfo* info);   // sets the lock flag on 0
void Display_UnlockBuffer(DisplayBuffer which, BufferInfo* info); // clears it on the driver's 0
int Display_DirtyRect(const DriverRect* rect);
int Display_BlankBuffers(int32_t front, int32_t back);
int Display_PageFlip(void);
int Display_Pause(void);                          // 0 always; sets the paused flag
int Display_Resume(void);                         // 0 always; clears it
int Display_IsPaused(void);
int Display_GDIPause(void);                       // 0; only when the driver exports it
int Display_GDIResume(void);
int Display_SetPauseFunc(OsProc callback);        // 1 when a driver is open, else 0
int Display_IsBufferLocked(int32_t which);        // the lock flag; 0 for another id
DisplayDriverRecord* Display_GetDriverRecord(void);  // the bound record, 0 when none
