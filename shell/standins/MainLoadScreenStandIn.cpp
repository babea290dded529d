// Until the load screen is built: progress is only counted, and the level's
// palettes stay as the level load set them.
#include "shell/Main.h"

void Main_OpenLoadScreen(int32_t) {}
void Main_CloseLoadScreen(void) {}
void Main_AddLoadProgress(int32_t) {}
void Main_UpdateLoadScreen(int32_t, int32_t, int32_t, int32_t) {}

int Main_LoadPalettes(MHANDLE)
{
    return 0;
}
