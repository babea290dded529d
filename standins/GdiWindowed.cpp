// brtgdi.so: the display driver that shows the game in a window whose client
// area is the game's size, beside the other windows.
#include "drivers/display/DDraw.h"

DRIVER_IDENTITY(DRIVER_KIND_DISPLAY, "Windowed Display", "Windowed display driver 1.0", "1.0");

const DDrawFlavour ddrawFlavour = {false, "BRTGDI.DLL"};
