// brtflick.so: the identity strings of the movie driver.
#include "drivers/common/DrvLib.h"

DRIVER_IDENTITY(DRIVER_KIND_MOVIE, "Flick Driver", "Flick movie driver 1.0", "1.0");
