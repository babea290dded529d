// The mouse in the game's logical screen coordinates: the client area of the
// game's window scaled to the logical size; -1, -1 outside it or while
// another program has the focus. Buttons: 1 left, 2 middle, 4 right.
#pragma once

#include "platform/OsWindow.h"

#include <cstdint>

enum : int { OS_BUTTON_LEFT = 1, OS_BUTTON_MIDDLE = 2, OS_BUTTON_RIGHT = 4 };

// The window whose client area the logical screen covers, and the logical size.
void OsMouse_SetScreen(OsWindow window, int logicalWidth, int logicalHeight);
// Position and buttons. A left click that began and ended since the last
// call still reports bit 1 once (the click latch is read and cleared here).
void OsMouse_GetState(int* x, int* y, int* buttons);
int OsMouse_TakeClickLatch(void);                   // 1 when a left press happened since the last take; clears it

// Events from the back end or a test: update the state, queue the mouse
// messages to window (client coordinates; outside = -1, -1).
void OsMouse_HostMove(OsWindow window, int clientX, int clientY, uint32_t time);
void OsMouse_HostButton(OsWindow window, int button, int down, uint32_t time);
void OsMouse_InjectMove(OsWindow window, int clientX, int clientY);   // at OsClock_GetTime()
void OsMouse_InjectButton(OsWindow window, int button, int down);
