// brtddraw.so: the display driver that takes the screen exclusively.
#include "drivers/display/DDraw.h"

DRIVER_IDENTITY(DRIVER_KIND_DISPLAY, "DirectDraw (Full Screen)", "Version 1.0", "1.0");

const DDrawFlavour ddrawFlavour = {true, "BRTDDRAW.DLL"};
