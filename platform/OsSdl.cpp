// The SDL2 back end: real windows, keyboard, mouse and message boxes.
// SDL stays inside this file.
#include "platform/OsBackend.h"

#include "platform/OsClock.h"
#include "platform/OsKeyboard.h"
#include "platform/OsMessageBox.h"
#include "platform/OsMouse.h"
#include "platform/OsSdlInput.h"
#include "platform/OsWindow.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool sdlRunning;
OsWindow sdlLastFocus;   // the window SDL last reported with the keyboard focus

bool sdl_InitVideo(const char* driver)
{
    if (driver)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    // SDL's stand-ins without a screen are no display: headless does that job.
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || strcmp(current, "offscreen") == 0 || strcmp(current, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // The game draws every frame itself: on X the window's surface goes to
    // the server directly (shared memory), not through a GL texture, so no
    // GL driver is loaded (and none is unloaded at the end with blocks of
    // its own still held, which the leak check cannot tell from ours).
    if (strcmp(current, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return true;
}

// The video driver follows the display the environment names (SDL_VIDEODRIVER,
// when set, decides instead).
bool sdl_OpenDisplay()
{
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen)
        return sdl_InitVideo(nullptr);
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (x && *x && sdl_InitVideo("x11"))
        return true;
    if (wayland && *wayland && sdl_InitVideo("wayland"))
        return true;
    if ((x && *x) || (wayland && *wayland))
        return false;
    return sdl_InitVideo(nullptr);   // a console display (kmsdrm), if any
}

int sdl_Start(void)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!sdl_OpenDisplay())
        return 1;
    SDL_StartTextInput();
    sdlRunning = true;
    sdlLastFocus = nullptr;
    return 0;
}

void sdl_Stop(void)
{
    if (!sdlRunning)
        return;
    OsSdlInput_Stop();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    sdlRunning = false;
}

void* sdl_CreateWindow(OsWindow, const char* title, uint32_t style, int x, int y, int width, int height)
{
    Uint32 flags = (style & OS_WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & OS_WS_FULLSCREEN)
        flags |= SDL_WINDOW_FULLSCREEN;
    else if (!(style & OS_WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!window)
        fprintf(stderr, "Platform: cannot create a window: %s\n", SDL_GetError());
    return window;
}

void sdl_DestroyWindow(void* host)
{
    if (host)
        SDL_DestroyWindow(static_cast<SDL_Window*>(host));
}

void sdl_SetTitle(void* host, const char* title)
{
    SDL_SetWindowTitle(static_cast<SDL_Window*>(host), title);
}

void sdl_SetClientSize(void* host, int width, int height)
{
    SDL_SetWindowSize(static_cast<SDL_Window*>(host), width, height);
}

void sdl_Minimize(void* host)
{
    SDL_MinimizeWindow(static_cast<SDL_Window*>(host));
}

void sdl_Restore(void* host)
{
    SDL_RestoreWindow(static_cast<SDL_Window*>(host));
}

// The window comes to the front with the keyboard focus (a desktop without
// a window manager gives it no focus by itself).
void sdl_Raise(void* host)
{
    auto* window = static_cast<SDL_Window*>(host);
    SDL_RaiseWindow(window);
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)
        SDL_SetWindowInputFocus(window);
}

// Scales the frame over the whole client area through the window surface.
void sdl_Present(void* host, const uint32_t* pixels, int width, int height)
{
    auto* window = static_cast<SDL_Window*>(host);
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                             width * 4, SDL_PIXELFORMAT_RGB888);
    if (!source)
        return;
    if (width == target->w && height == target->h)
        SDL_BlitSurface(source, nullptr, target, nullptr);
    else
        SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

OsWindow sdl_Window(Uint32 windowId)
{
    return OsWindow_FromHost(SDL_GetWindowFromID(windowId));
}

// An SDL time stamp on OsClock's base.
uint32_t sdl_Time(Uint32 stamp)
{
    uint32_t now = OsClock_GetTime();
    if (OsClock_IsManual())
        return now;
    Uint32 age = SDL_GetTicks() - stamp;
    return age < 10000 ? now - age : now;
}

int sdl_Button(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return OS_BUTTON_LEFT;
    case SDL_BUTTON_MIDDLE: return OS_BUTTON_MIDDLE;
    case SDL_BUTTON_RIGHT: return OS_BUTTON_RIGHT;
    default: return 0;
    }
}

void sdl_WindowEvent(const SDL_WindowEvent& e, uint32_t time)
{
    OsWindow window = sdl_Window(e.windowID);
    if (!window)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: {
        OsMessage m{window, OS_MSG_CLOSE, 0, 0, time};
        OsWindow_HostEvent(&m);
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED: {
        OsMessage m{window, OS_MSG_PAINT, 0, 0, time};
        OsWindow_HostEvent(&m);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: OsWindow_HostMinimized(window, 1); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: OsWindow_HostMinimized(window, 0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: OsWindow_HostResized(window, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_LEAVE: OsMouse_HostMove(nullptr, -1, -1, time); break;
    default: break;
    }
}

void sdl_PollEvents(void)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        uint32_t time = sdl_Time(e.common.timestamp);
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            OsKeyboard_HostKey(static_cast<uint32_t>(e.key.keysym.scancode), e.type == SDL_KEYDOWN, 1, time);
            break;
        case SDL_TEXTINPUT:
            OsKeyboard_HostText(e.text.text, time);
            break;
        case SDL_MOUSEMOTION:
            OsMouse_HostMove(sdl_Window(e.motion.windowID), e.motion.x, e.motion.y, time);
            OsMouse_HostRelative(e.motion.xrel, e.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (int button = sdl_Button(e.button.button))
                OsMouse_HostButton(sdl_Window(e.button.windowID), button, e.type == SDL_MOUSEBUTTONDOWN, time);
            break;
        case SDL_WINDOWEVENT:
            sdl_WindowEvent(e.window, time);
            break;
        default:
            break;   // SDL_QUIT: every window hears its own close
        }
    }
    // Activation follows where the keyboard focus ended up after the batch,
    // so that moving between two of our windows never looks like leaving.
    // When our own focused window goes away (a dialog closed) the focus is
    // nowhere for a moment, and without a window manager nothing gives it
    // back: that is not another program taking over, the program stays
    // active until it puts its focus on a window of its own again.
    OsWindow focus = OsWindow_FromHost(SDL_GetKeyboardFocus());
    if (focus != sdlLastFocus) {
        const bool ownWindowClosed = !focus && sdlLastFocus && !OsWindow_IsWindow(sdlLastFocus);
        sdlLastFocus = focus;
        if (!ownWindowClosed)
            OsWindow_HostFocus(focus);
    }
}

void sdl_WaitEvents(uint32_t ms)
{
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

int sdl_MessageBox(const char* text, const char* caption, int type)
{
    SDL_MessageBoxButtonData buttons[2] = {};
    int count = 1;
    switch (type) {
    case OS_MB_OKCANCEL:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_ID_OK, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_ID_CANCEL, "Cancel"};
        count = 2;
        break;
    case OS_MB_YESNO:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_ID_YES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_ID_NO, "No"};
        count = 2;
        break;
    default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_ID_OK, "OK"};
        break;
    }
    SDL_MessageBoxData data = {SDL_MESSAGEBOX_WARNING, nullptr, caption, text, count, buttons, nullptr};
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) != 0)
        return -1;   // no box could be shown: the caller answers
    if (answer < 0)
        answer = type == OS_MB_OK ? OS_ID_OK : buttons[1].buttonid;   // closed without a choice
    return answer;
}

void sdl_Beep(void) {}

// Full screen at the desktop's own mode: every display mode of the game is
// a frame scaled to the screen, so the real mode never changes.
void sdl_SetFullscreen(void* host, int on)
{
    auto* window = static_cast<SDL_Window*>(host);
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

int sdl_DisplayInfo(int index, char* name, int size, int* width, int* height)
{
    if (index < 0 || index >= SDL_GetNumVideoDisplays())
        return 1;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0)
        return 1;
    const char* text = SDL_GetDisplayName(index);
    if (name && size > 0)
        snprintf(name, static_cast<size_t>(size), "%s", text ? text : "Display");
    *width = mode.w;
    *height = mode.h;
    return 0;
}

void sdl_ShowCursor(int on)
{
    SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}
}  // namespace

const OsBackendOps osSdlOps = {
    "sdl",
    sdl_Start,
    sdl_Stop,
    sdl_CreateWindow,
    sdl_DestroyWindow,
    sdl_SetTitle,
    sdl_SetClientSize,
    sdl_Minimize,
    sdl_Restore,
    sdl_Raise,
    sdl_Present,
    sdl_PollEvents,
    sdl_WaitEvents,
    sdl_MessageBox,
    sdl_Beep,
    sdl_SetFullscreen,
    sdl_DisplayInfo,
    sdl_ShowCursor,
};
