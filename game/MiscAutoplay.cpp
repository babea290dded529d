#include "game/MiscAutoplay.h"

#include "game/MiscModes.h"

MiscAutoplaySettings Misc_autoplay;

int Misc_LoadAutoplayFile(const char* fileName)
{
    Misc_PresentServices()->errorPrint("Misc_LoadAutoplayFile: Unable to open <%s> for reading\n", fileName);
    return 0;
}
