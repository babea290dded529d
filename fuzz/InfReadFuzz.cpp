// Reads the input as a level's INF file against the standard built level
// (sectors ROOMA, ROOMB, STEP, SLOPE), then runs the elevators it made for a
// few frames and sends each sector the messages an elevator answers. The
// load must end (with or without machinery), and what it made must move
// without reading outside the level.
#include "fuzz/MechFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const files[] = {"fz.inf"};
    static bool ready = (mechfuzz::setup(files, 1), true);
    (void)ready;
    contentfuzz::writeFile("fz.inf", data, size);
    ModuleServices* phs = &contentfuzz::services;
    if (MFILE f = phs->fileOpen("fz.inf", "rt")) {
        Inf_LoadWith(f, mechfuzz::names);
        phs->fileClose(f);
    }
    mechfuzz::run(3);
    Level* level = mechfuzz::level();
    static const uint32_t codes[] = {MECH_EVENT, MECH_NEXT_STOP, MECH_PREV_STOP, MECH_GOTO_STOP, MECH_MASTER_ON};
    for (int i = 0; i < level->sectorCount; ++i)
        for (uint32_t code : codes) {
            const uint32_t words[3] = {DB_EVENT_ENTER, 7, 0};
            DB_SendToLogics(&level->sectors[i], code, words, 0, 0xFFFFFFFFu);
        }
    mechfuzz::run(5);
    mechfuzz::reset();
    return 0;
}
