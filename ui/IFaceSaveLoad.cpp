// The save and load menus.
#include "ui/IFaceSaveLoad.h"

#include "devices/Graph.h"

const char* IFace_SaveMenu(char*, Bitmap*)
{
    return nullptr;
}

const char* IFace_LoadMenu(void)
{
    return nullptr;
}
