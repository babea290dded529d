// The back end under the platform layer: SDL2 for a real display, or a
// headless one for tests, CI and batch runs. Chosen once per process.
//
// Choice: MR_PLATFORM=headless or MR_PLATFORM=sdl; without it, sdl when a
// display exists (DISPLAY or WAYLAND_DISPLAY set and SDL's video starts),
// else headless. Every Os* function that needs a back end starts it first.
#pragma once

#include <cstdint>

enum OsBackendKind {
    OS_BACKEND_NONE = 0,      // not started yet
    OS_BACKEND_HEADLESS = 1,
    OS_BACKEND_SDL = 2,
};

int OsBackend_Start(void);                 // starts the chosen back end once; returns its kind
int OsBackend_StartKind(int kind);         // starts this kind (sdl falls back to headless when it cannot start); returns the kind running
int OsBackend_Kind(void);                  // kind running, OS_BACKEND_NONE before the start
int OsBackend_IsHeadless(void);            // 1 when headless runs (starts the back end)
void OsBackend_Stop(void);                 // destroys every window, stops the back end; a later call starts it again
const char* OsBackend_Name(void);          // "sdl", "headless" or "none"

// ---- For the platform's own units only (the back ends fill this table) ----

typedef struct OsWindowTag* OsWindow;

struct OsBackendOps {
    const char* name;
    int (*start)(void);                                        // 0 when running
    void (*stop)(void);
    void* (*createWindow)(OsWindow window, const char* title, uint32_t style, int x, int y, int width, int height);  // host window or 0
    void (*destroyWindow)(void* host);
    void (*setTitle)(void* host, const char* title);
    void (*setClientSize)(void* host, int width, int height);
    void (*minimize)(void* host);
    void (*restore)(void* host);
    void (*raise)(void* host);                                  // give it the keyboard focus
    void (*present)(void* host, const uint32_t* pixels, int width, int height);  // 0x00RRGGBB, scaled to fit
    void (*pollEvents)(void);                                   // turns waiting host events into platform events
    void (*waitEvents)(uint32_t ms);                            // waits at most ms for a host event
    int (*messageBox)(const char* text, const char* caption, int type);  // the answer id, -1 when no box can be shown
    void (*beep)(void);
};

extern const OsBackendOps osHeadlessOps;
extern const OsBackendOps osSdlOps;
const OsBackendOps* OsBackend_Ops(void);  // the running back end's table (starts it)
