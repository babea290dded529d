// Loads the input as the object file (text or tokenized) of a fixed small
// level, then frees it.
#include "fuzz/ContentFuzz.h"

using namespace contentfuzz;

namespace {

// Two sectors that share one edge. A is a 10 by 10 square and B a triangle; A's wall 2 runs from
// (10,10) to (10,0) and B's wall 0 runs back along it. ADJOIN and MIRROR count from zero although
// the sectors are headed 1 and 2: on A's wall 2, ADJOIN 1 with MIRROR 0 means B's wall 0, and B's
// wall 0 answers with 0 and 2.
const char level[] =
    "LVT 1.1\nLEVELNAME fz\nVERSION 1.0\nPALETTES 1\nPALETTE: fz.pcx\nPARALLAX 1024 256\nSHADES 0\n"
    "TEXTURES 1\nTEXTURE: default.pcx\nNUMSECTORS 2\n"
    "SECTOR 1\nNAME A\nAMBIENT 20\nFLOOR Y 0 0 0 0 0\nCEILING Y 16 0 0 0 0\nF_OVERLAY -1 0 0 0\n"
    "C_OVERLAY -1 0 0 0\nFLOOR OFFSETS 0\nFLAGS 0 0\nLAYER 1\nVERTICES 4\nX: 0 Z: 0\nX: 0 Z: 10\nX: 10 Z: 10\n"
    "X: 10 Z: 0\nWALLS 4\n"
    "WALL: 0 V1: 0 V2: 1 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: -1 MIRROR: -1 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n"
    "WALL: 1 V1: 1 V2: 2 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: -1 MIRROR: -1 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n"
    "WALL: 2 V1: 2 V2: 3 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: 1 MIRROR: 0 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n"
    "WALL: 3 V1: 3 V2: 0 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: -1 MIRROR: -1 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n"
    "SECTOR 2\nNAME B\nAMBIENT 20\nFLOOR Y 0 0 0 0 0\nCEILING Y 16 0 0 0 0\nF_OVERLAY -1 0 0 0\n"
    "C_OVERLAY -1 0 0 0\nFLOOR OFFSETS 0\nFLAGS 0 0\nLAYER 2\nVERTICES 3\nX: 10 Z: 0\nX: 10 Z: 10\nX: 20 Z: 5\n"
    "WALLS 3\n"
    "WALL: 0 V1: 0 V2: 1 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: 0 MIRROR: 2 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n"
    "WALL: 1 V1: 1 V2: 2 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: -1 MIRROR: -1 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n"
    "WALL: 2 V1: 2 V2: 0 MID: 0 0 0 TOP: 0 0 0 BOT: 0 0 0 OVERLAY: -1 0 0 ADJOIN: -1 MIRROR: -1 DADJOIN: -1 "
    "DMIRROR: -1 FLAGS: 0 0 LIGHT: 0\n";

// The level's handle, loaded once and kept for the whole process; while it is null, every input
// returns without doing anything.
MHANDLE current;

void loadLevel()
{
    static const char* const names[] = {"fz.lvt", "fz.obt"};
    setup(names, 2);
    writeText("fz.lvt", level);
    // The hooks stand in for the sound and object code: every sound name gets the nonzero value 1,
    // and a request to create an object is dropped, so no actors build up between inputs.
    Level_hooks.registerDigi = [](const char*, int32_t) -> intptr_t { return 1; };
    Level_hooks.createObject = [](const char*, Sector*, float, float, float, int, uint32_t, uint32_t, int16_t,
                                  int16_t, int16_t) {};
    current = reinterpret_cast<MHANDLE>(Res_Alloc(ResType("LVTF"), "fz.lvt"));
    Level_SetCurrent(current);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (loadLevel(), true);
    (void)ready;
    if (!current)
        return 0;
    writeFile("fz.obt", data, size);
    intptr_t objects = Res_Alloc(ResType("OBTF"), "fz.obt");
    if (objects)
        Res_Free(objects);
    // Drops whatever is kept under this name, because the next input reuses it with other
    // contents.
    Res_FlushByName(ResType("OBTF"), "fz.obt", 1);
    // Point sounds pile up in the level: empty the list again.
    auto* lv = static_cast<Level*>(services.handleLock(current));
    // Takes the head afresh each time, since the item just removed can't be used to step on; the
    // loop ends when the list is empty.
    while (void* item = List_GetFirst(lv->ptSounds))
        List_RemoveItem(lv->ptSounds, item);
    services.handleUnlock(current);
    return 0;
}
