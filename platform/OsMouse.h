// The mouse in the game's logical screen coordinates: the client area of the
// game's window scaled to the logical size; -1, -1 outside it or while
// another program has the focus. Buttons: 1 left, 2 middle, 4 right.
#pragma once

#include "platform/OsWindow.h"

#include <cstdint>

enum : int { OS_BUTTON_LEFT = 1, OS_BUTTON_MIDDLE = 2, OS_BUTTON_RIGHT = 4 };

// The window whose client area the logical screen covers, and the logical size.
void OsMouse_SetScreen(OsWindow window, int logicalWidth, int logicalHeight);
// Position and buttons. Once the window has shown a frame, the position is in
// that frame's pixels (the frame is scaled over the client area), else in the
// logical size. A left click that began and ended since the last
// call still reports bit 1 once (the click latch is read and cleared here).
void OsMouse_GetState(int* x, int* y, int* buttons);
int OsMouse_TakeClickLatch(void);
// The pointer's display count: show raises it, hide lowers it; the pointer
// is drawn over our windows while the count is 0 or more. Returns the new count.
int OsMouse_ShowCursor(int show);                   // 1 when a left press happened since the last take; clears it

// Events from the back end or a test: update the state, queue the mouse
// messages to window (client coordinates; outside = -1, -1).
void OsMouse_HostMove(OsWindow window, int clientX, int clientY, uint32_t time);
void OsMouse_HostButton(OsWindow window, int button, int down, uint32_t time);
void OsMouse_InjectMove(OsWindow window, int clientX, int clientY);   // at OsClock_GetTime()
void OsMouse_InjectButton(OsWindow window, int button, int down);

// ---- Capture and relative motion (the game's own mouse steering) ----
// While captured the pointer is hidden and held in the window (sdl: SDL's
// relative mode), and every movement adds to a motion total that
// OsMouse_TakeMotion hands out and clears. 0 ok.
int OsMouse_SetCapture(int on);
int OsMouse_IsCaptured(void);
void OsMouse_TakeMotion(int* dx, int* dy);          // the motion since the last take (right and down positive)
// The buttons down now plus those pressed since the last take (1 left, 2 middle, 4 right).
int OsMouse_TakeButtons(void);
int OsMouse_ButtonCount(void);                      // buttons of the system's mouse (3)
void OsMouse_HostRelative(int dx, int dy);          // from the back end: a movement, counted while captured
void OsMouse_InjectRelative(int dx, int dy);        // tests: the same
