// Reads the input as a sprite costume file; a costume that loads is played:
// every chor is started and stepped, every view angle's frame is taken, and
// every frame's layers are blitted as cels into a small bitmap.
#include <cstdint>
#include <cstring>

#include "content/Wax.h"
#include "engine/Cel.h"
#include "fuzz/FuzzServices.h"

namespace {

// The sprite module over quiet printers and malloc-backed handles; the cel
// blitter reads cells through the same module.
void Setup()
{
    static bool done;
    if (done)
        return;
    static ModuleServices services;
    FuzzServices_Fill(&services);
    FuzzServices_UseMallocHandles(&services);
    Wax_SysInitialize(&services, nullptr);
    Wax_SetLogicCaller([](const char*, int32_t, intptr_t*) { return int32_t(0); });
    done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    MHANDLE costume = Wax_LoadCostumeFromMemory(data, uint32_t(size));
    if (!costume)
        return 0;
    const CostumeData* c = Wax_LockCostume(costume);
    const uint32_t chors = c->chorCount, frames = c->frameCount;
    Wax_UnlockCostume(costume);
    static uint8_t pixels[64 * 48];
    Bitmap bm{};
    bm.bits = pixels;
    bm.width = 64;
    bm.height = 48;
    bm.bytesPerPixel = 1;
    uint8_t blend[16 * 256];
    std::memset(blend, 7, sizeof blend);
    for (uint32_t f = 0; f < frames && f < 64; ++f) {
        CostumeFrame frame;
        if (Wax_GetFrame(costume, f, &frame) != 0)
            continue;
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const ClipRect rect{int32_t(f % 7) - 3, int32_t(f % 5) - 2, int32_t(f % 3) * 20, 0};
            Cel_Draw(&frame, layer, &bm, nullptr, &rect, nullptr, (f & 1) ? blend : nullptr, f % 3);
        }
    }
    WaxInstance* inst = Wax_CreateInstance(intptr_t(costume));
    for (uint32_t n = 0; inst && n < chors && n < 16; ++n) {
        Wax_SetChor(inst, n);
        for (int step = 0; step < 8; ++step) {
            wax_NextFrame(inst, 3, uint32_t(step * 100));
            Wax_Resume(inst);
            CostumeFrame frame;
            for (int32_t angle = 0; angle < 16384; angle += 2048)
                Wax_CalcFrame(inst, angle, &frame);
        }
    }
    Wax_FreeInstance(inst);
    Wax_FreeCostume(costume);
    return 0;
}
