// Reads the input as an animated-texture program and runs it on a sector:
// ticks at several rates, switch and stop messages, a save and a restore.
// Whatever the program, every run ends and the program counter stays inside
// the program.
#include <vector>

#include "fuzz/MechFuzz.h"

namespace {

std::vector<uint8_t> saved;
size_t readAt;
int Save(void* buffer, uint32_t count)
{
    auto* b = static_cast<uint8_t*>(buffer);
    saved.insert(saved.end(), b, b + count);
    return 0;
}
int Restore(void* buffer, uint32_t count)
{
    if (count > saved.size() - readAt)
        return 1;
    std::memcpy(buffer, saved.data() + readAt, count);
    readAt += count;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const files[] = {"fz.atx", "a.pcx"};
    static bool ready = (mechfuzz::setup(files, 2), true);
    (void)ready;
    contentfuzz::writeFile("fz.atx", data, size);
    intptr_t program = Res_Alloc(ResType("ATXF"), "fz.atx");
    if (program) {
        Sector* s = &mechfuzz::level()->sectors[0];
        AtxInstance* a = Atx_AttachToSector(program, s, 1, size ? data[0] % 40 : 12);
        if (a) {
            static const uint32_t codes[] = {MECH_SWITCH_FLIP, MECH_PREV_STOP, MECH_GOTO_STOP, MECH_SWITCH_GOTO};
            for (int i = 0; i < 12; ++i) {
                mechfuzz::run(1);
                const uint32_t words[3] = {0x2000, uint32_t(i * 37 - 5), 0};
                atx_HandleMessage(a, codes[i % 4], words);
            }
            saved.clear();
            readAt = 0;
            if (Atx_SaveAtx(Save, a) == 0) {
                Atx_Free(a);
                if (Atx_RestoreAtx(Restore, s) == 0)
                    mechfuzz::run(3);
            } else {
                Atx_Free(a);
            }
        }
        mechfuzz::reset();
        Res_Free(program);
    }
    Res_FlushByName(ResType("ATXF"), "fz.atx", 1);
    Res_PurgeAll();
    return 0;
}
