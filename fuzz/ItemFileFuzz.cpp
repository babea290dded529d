// Loads the input as an item file and reads keys of every kind back.
#include <cstring>

#include "fuzz/ContentFuzz.h"

using namespace contentfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"fz.itm", "fz.lst"};
    static bool ready = (setup(names, 2), writeText("fz.lst", "1230259533 fz.itm\n1346918739 fz.itm\n"), true);
    (void)ready;
    writeFile("fz.itm", data, size);
    intptr_t item = Res_Alloc(ResType("ITEM"), "fz.itm");
    if (item) {
        auto h = reinterpret_cast<MHANDLE>(item);
        char text[8];
        int32_t i;
        float f;
        for (const char* key : {"COUNT", "A", "NAME", "SOUND", "X"}) {
            Item_GetDataStr(h, key, text, sizeof text);
            if (strnlen(text, sizeof text) == sizeof text)
                __builtin_trap();   // the copy must be terminated
            Item_GetDataInt(h, key, &i);
            Item_GetDataFloat(h, key, &f);
        }
        Res_Free(item);
    }
    Res_FlushByName(ResType("ITEM"), "fz.itm", 1);
    return 0;
}
