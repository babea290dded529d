// brtflick.so: the identity strings of the movie driver.
#include "drivers/common/DrvLib.h"

DRIVER_IDENTITY(DRIVER_KIND_MOVIE, "Flick Driver", "Version 0.1 (10/10/96)", "0.1");
