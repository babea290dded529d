// The character pick screen.
#include "ui/IFacePick.h"

static const IFacePickEntry iface_pickEntries[] = {
    {"PICK0.SAN", 0, 0, 0, 213, 240, 34, 34, 192, 192},
    {"PICK1.SAN", 1, 213, 0, 426, 240, 240, 34, 397, 192},
    {"PICK2.SAN", 2, 426, 0, 640, 240, 445, 34, 603, 192},
    {"PICK3.SAN", 3, 0, 240, 213, 480, 34, 259, 193, 417},
    {"PICK4.SAN", 4, 213, 240, 426, 480, 238, 260, 395, 417},
    {"PICK5.SAN", 5, 426, 240, 640, 480, 445, 259, 603, 417},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
const IFacePickTable IFace_pickTable = {"PICKSCRN.PCX", "PICKNAME.NWX", iface_pickEntries};
const char* IFace_pickMovieDriver = "brtflick.so";

IFacePickScreen* IFace_OpenPickScreen(void)
{
    return nullptr;
}

int IFace_ProcessPickScreen(IFacePickScreen*)
{
    return 0;
}

int IFace_ClosePickScreen(IFacePickScreen*)
{
    return -1;
}

int32_t IFace_GetPickHighlight(const IFacePickScreen*)
{
    return -1;
}
