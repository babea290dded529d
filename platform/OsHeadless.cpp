// The headless back end: windows without a display. Events come only from
// the injection functions; frames are kept by the window records.
#include "platform/OsBackend.h"

#include <cstdint>

namespace {
int headlessWindows;

int headless_Start(void)
{
    return 0;
}

void headless_Stop(void) {}

void* headless_CreateWindow(OsWindow, const char*, uint32_t, int, int, int, int)
{
    // Any unique non-zero value stands for the host window.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(++headlessWindows));
}

void headless_DestroyWindow(void*) {}
void headless_SetTitle(void*, const char*) {}
void headless_SetClientSize(void*, int, int) {}
void headless_Minimize(void*) {}
void headless_Restore(void*) {}
void headless_Raise(void*) {}
void headless_Present(void*, const uint32_t*, int, int) {}
void headless_PollEvents(void) {}
void headless_WaitEvents(uint32_t) {}

int headless_MessageBox(const char*, const char*, int)
{
    return -1;   // the caller answers with the preset answer
}

void headless_Beep(void) {}
}  // namespace

const OsBackendOps osHeadlessOps = {
    "headless",
    headless_Start,
    headless_Stop,
    headless_CreateWindow,
    headless_DestroyWindow,
    headless_SetTitle,
    headless_SetClientSize,
    headless_Minimize,
    headless_Restore,
    headless_Raise,
    headless_Present,
    headless_PollEvents,
    headless_WaitEvents,
    headless_MessageBox,
    headless_Beep,
};
