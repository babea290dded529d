// Until the saved games are built: no game can be pushed, saved or restored.
#include "shell/Main.h"

int main_PushGame(void)
{
    Main_services.errorPrint("main_PushGame: saved games are not available\n");
    return 1;
}

int main_PopGame(void)
{
    Main_status.gameFlags &= ~GAMEFLAG_PUSHED;
    Main_FallBackToMenu();
    return 1;
}

int Main_Restore(MFILE, int)
{
    return 1;
}

int Main_SaveGame(const char*, const char*, Bitmap*)
{
    return 1;
}
