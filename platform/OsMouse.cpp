/*
 * Keeps the pointer's position, buttons and relative motion, fed by host or injected events, and
 * offers them both as window messages and as state to poll. Moves and buttons update the shared
 * state first and then send a message if a window can take it. Polling maps the position into the
 * pixels of the frame shown. Several readings consume what they return: the click latch, the
 * buttons pressed since the last call, and the summed motion, so a second reader would miss them.
 */
#include "platform/OsMouse.h"

#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "platform/OsSdlInput.h"
#include "platform/OsWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
OsWindow mouseScreen;
int mouseLogicalWidth;
int mouseLogicalHeight;
OsWindow mouseWindow;   // the window under the pointer, 0 outside every window
int mouseX = -1;
int mouseY = -1;
int mouseButtons;
// Set by a left press and kept until read, so a click that starts and ends between two polls is
// still seen.
int mouseLatch;
int mouseCursorCount;   // 0: shown
bool mouseCaptured;
int64_t mouseMotionX, mouseMotionY;
int mousePressedSince;
OsWindow mousePressWindow;  // the last left press, for double clicks
uint32_t mousePressTime;
int mousePressX, mousePressY;

// Puts x in the low and y in the high 16 bits: (10, 20) becomes 0x0014000A.
intptr_t mouse_Pack(int x, int y)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(x & 0xFFFF) | (static_cast<uint32_t>(y & 0xFFFF) << 16));
}
}  // namespace

void OsMouse_SetScreen(OsWindow window, int logicalWidth, int logicalHeight)
{
    mouseScreen = window;
    mouseLogicalWidth = logicalWidth;
    mouseLogicalHeight = logicalHeight;
}

void OsMouse_GetState(int* x, int* y, int* buttons)
{
    int outX = -1, outY = -1, outButtons = 0;
    OsWindow screen = mouseScreen ? mouseScreen : OsWindow_GetActive();
    // Unless the screen window is in the foreground, the reading is -1, -1 and no buttons, and a
    // waiting click latch is left for later.
    if (screen && OsWindow_GetForeground() == screen) {
        // This takes the latch even when the caller passes no buttons pointer.
        outButtons = mouseButtons | (OsMouse_TakeClickLatch() ? OS_BUTTON_LEFT : 0);
        int clientWidth = 0, clientHeight = 0;
        if (mouseWindow == screen && mouseX >= 0 && mouseY >= 0 &&
            OsWindow_GetClientSize(screen, &clientWidth, &clientHeight) == 0 && clientWidth > 0 && clientHeight > 0) {
            // The frame shown last is scaled over the client area: the pointer
            // reads in its pixels, whatever size the window was made for.
            int width = mouseLogicalWidth > 0 ? mouseLogicalWidth : clientWidth;
            int height = mouseLogicalHeight > 0 ? mouseLogicalHeight : clientHeight;
            int frameWidth = 0, frameHeight = 0;
            // Called without a buffer, only to learn the frame's size, which overrides the logical
            // size from OsMouse_SetScreen.
            if (OsWindow_ReadFrame(screen, nullptr, 0, &frameWidth, &frameHeight) == 0 && frameWidth > 0 &&
                frameHeight > 0) {
                width = frameWidth;
                height = frameHeight;
            }
            // With a 640-pixel frame in a client area 1280 wide, a pointer at 639 reads as 640 *
            // 639 / 1280 = 319. The 64-bit product cannot overflow.
            int64_t sx = static_cast<int64_t>(width) * mouseX / clientWidth;
            int64_t sy = static_cast<int64_t>(height) * mouseY / clientHeight;
            // The stored position may lie past the client area, because OsMouse_HostMove records
            // it before checking the size. Such a position reads as -1, -1.
            if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                outX = static_cast<int>(sx);
                outY = static_cast<int>(sy);
            }
        }
    }
    if (x)
        *x = outX;
    if (y)
        *y = outY;
    if (buttons)
        *buttons = outButtons;
}

int OsMouse_TakeClickLatch(void)
{
    int latch = mouseLatch;
    mouseLatch = 0;
    return latch;
}

int OsMouse_ShowCursor(int show)
{
    // Calls nest: two hides take the count from 0 to -2, and only the second show after them
    // brings it back to 0. The back end is called just when the count crosses between -1 and 0.
    bool wasShown = mouseCursorCount >= 0;
    mouseCursorCount += show ? 1 : -1;
    bool shown = mouseCursorCount >= 0;
    if (shown != wasShown)
        OsBackend_Ops()->showCursor(shown ? 1 : 0);
    return mouseCursorCount;
}

void OsMouse_HostMove(OsWindow window, int clientX, int clientY, uint32_t time)
{
    if (!window || clientX < 0 || clientY < 0) {
        mouseWindow = nullptr;
        mouseX = mouseY = -1;
        return;
    }
    mouseWindow = window;
    mouseX = clientX;
    mouseY = clientY;
    int width = 0, height = 0;
    if (OsWindow_GetClientSize(window, &width, &height) != 0 || clientX >= width || clientY >= height)
        return;   // over the frame, not the client area
    OsMessage m{window, OS_MSG_MOUSEMOVE, static_cast<uintptr_t>(mouseButtons), mouse_Pack(clientX, clientY), time};
    OsWindow_HostEvent(&m);
}

void OsMouse_HostButton(OsWindow window, int button, int down, uint32_t time)
{
    uint32_t message;
    switch (button) {
    case OS_BUTTON_LEFT: message = down ? OS_MSG_LBUTTONDOWN : OS_MSG_LBUTTONUP; break;
    case OS_BUTTON_MIDDLE: message = down ? OS_MSG_MBUTTONDOWN : OS_MSG_MBUTTONUP; break;
    case OS_BUTTON_RIGHT: message = down ? OS_MSG_RBUTTONDOWN : OS_MSG_RBUTTONUP; break;
    default: return;
    }
    if (down) {
        mouseButtons |= button;
        mousePressedSince |= button;
    } else {
        mouseButtons &= ~button;
    }
    // Done before the window test, so a press outside any window still reaches the polling
    // functions.
    if (down && button == OS_BUTTON_LEFT)
        mouseLatch = 1;
    if (!window)
        return;
    // If the last move was not in this window, its pointer position is unknown and 0, 0 is
    // reported.
    int x = window == mouseWindow ? mouseX : 0;
    int y = window == mouseWindow ? mouseY : 0;
    if (down && button == OS_BUTTON_LEFT && (OsWindow_GetStyle(window) & OS_WS_DBLCLKS)) {
        // The unsigned difference survives a wrap of the clock: presses at 0xFFFFFF00 and 0x64 are
        // 356 apart, within the limit of 500.
        bool second = mousePressWindow == window && time - mousePressTime <= 500 && std::abs(x - mousePressX) <= 4 &&
                      std::abs(y - mousePressY) <= 4;
        if (second)
            message = OS_MSG_LBUTTONDBLCLK;
        mousePressWindow = second ? nullptr : window;   // a third press starts again
        mousePressTime = time;
        mousePressX = x;
        mousePressY = y;
    }
    // The button set is already updated, so a press message includes its own button and a release
    // message does not.
    OsMessage m{window, message, static_cast<uintptr_t>(mouseButtons), mouse_Pack(x, y), time};
    OsWindow_HostEvent(&m);
}

void OsMouse_InjectMove(OsWindow window, int clientX, int clientY)
{
    OsMouse_HostMove(window, clientX, clientY, OsClock_GetTime());
}

void OsMouse_InjectButton(OsWindow window, int button, int down)
{
    OsMouse_HostButton(window, button, down, OsClock_GetTime());
}

int OsMouse_SetCapture(int on)
{
    mouseCaptured = on != 0;
    // Motion summed earlier is dropped on any call, so a new capture starts from zero.
    mouseMotionX = mouseMotionY = 0;
    if (OsBackend_Kind() == OS_BACKEND_SDL)
        OsSdlInput_SetRelativeMouse(on);
    return 0;
}

int OsMouse_IsCaptured(void)
{
    return mouseCaptured ? 1 : 0;
}

void OsMouse_TakeMotion(int* dx, int* dy)
{
    // Totals beyond the int range are held at its ends.
    auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (dx)
        *dx = clampInt(mouseMotionX);
    if (dy)
        *dy = clampInt(mouseMotionY);
    // Both totals are cleared even if one pointer is null, and the motion on that axis is lost.
    mouseMotionX = mouseMotionY = 0;
}

int OsMouse_TakeButtons(void)
{
    // Adds buttons pressed and released since the last call to those held now. This record is
    // separate from the click latch, so taking one leaves the other.
    int buttons = mouseButtons | mousePressedSince;
    mousePressedSince = 0;
    return buttons;
}

int OsMouse_ButtonCount(void)
{
    return 3;
}

void OsMouse_HostRelative(int dx, int dy)
{
    // Relative motion counts only during capture, and that holds for injected motion too.
    if (!mouseCaptured)
        return;
    // The sum is formed in 64 bits and then held to the int range, so long unread motion stops at
    // the limit instead of wrapping.
    mouseMotionX = std::clamp<int64_t>(mouseMotionX + dx, INT32_MIN, INT32_MAX);
    mouseMotionY = std::clamp<int64_t>(mouseMotionY + dy, INT32_MIN, INT32_MAX);
}

void OsMouse_InjectRelative(int dx, int dy)
{
    OsMouse_HostRelative(dx, dy);
}
