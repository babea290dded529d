// Loads the input as a level file (text, or tokenized when it begins with a
// zero word) through the level's resource handler, then frees it.
#include "fuzz/ContentFuzz.h"

using namespace contentfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"fz.lvt", "fz.itm"};
    static bool ready = (setup(names, 2), writeText("fz.itm", "ITEM 1.0\nDATA 1\nINT FLAGS 32\n"), true);
    (void)ready;
    writeFile("fz.lvt", data, size);
    intptr_t level = Res_Alloc(ResType("LVTF"), "fz.lvt");
    if (level) {
        Level_ChangePalette(reinterpret_cast<MHANDLE>(level), 0, 0);
        Level_ChangeCMap(reinterpret_cast<MHANDLE>(level), 0);
        Res_Free(level);
    }
    Res_FlushByName(ResType("LVTF"), "fz.lvt", 1);
    Res_PurgeAll();
    return 0;
}
