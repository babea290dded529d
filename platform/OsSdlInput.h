// The sdl back end's joystick and relative mouse (OsSdlInput.cpp), for the
// platform's own units only.
#pragma once

#include "platform/OsJoystick.h"

int OsSdlInput_JoystickCaps(int32_t index, OsJoystickCaps* caps);   // 0 ok
int OsSdlInput_JoystickRead(int32_t index, OsJoystickState* state); // 0 ok
void OsSdlInput_SetRelativeMouse(int on);
void OsSdlInput_Stop(void);   // closes the devices opened here
