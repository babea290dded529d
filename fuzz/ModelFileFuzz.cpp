// Loads the input as a 3D model file; a model that loads is drawn from three
// sides into a small view, lit, so that every index it holds is used.
#include <cstring>
#include <vector>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Obj3D.h"
#include "engine/Obj3DO.h"
#include "engine/Poly.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "fuzz/ContentFuzz.h"
#include "world/Actor.h"

using namespace contentfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"fz.3do"};
    static View* view;
    // The sizes belong together: one byte for each pixel of the 96 by 64 view, and 32 rows of 256
    // bytes for the colour map.
    static std::vector<uint8_t> pixels(96 * 64), map(32 * 256), falloff(128, 16);
    static bool ready = [] {
        setup(names, 1);
        Obj3DO_SysInitialize(&services, nullptr);
        Obj3DO_SysStartup();
        Math_BuildTables();
        World_SysStartup();
        view = View_Create(96, 64, 8, 4096);
        // The cast keeps the low byte, so entry 300 holds 2100 mod 256 = 52.
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = uint8_t(i * 7);
        return true;
    }();
    (void)ready;
    writeFile("fz.3do", data, size);
    intptr_t model = Res_Alloc(ResType("3DOF"), "fz.3do");
    if (model && view) {
        Obj3DOInstance* inst = Obj3DO_CreateInstance(model);
        Actor actor;
        std::memset(&actor, 0, sizeof actor);
        actor.repType = REP_3DO;
        actor.pRepInstance = inst;
        // The view only borrows these buffers; the vectors are static and never resized, so the
        // pointers stay valid from input to input.
        view->pixels = pixels.data();
        view->lockedColourMap = map.data();
        view->lockedFalloff = falloff.data();
        view->colourMapsValid = 1;
        view->lampOn = 1;
        Draw_SelectWidth(96);
        // The bounds are inclusive, hence 95 and 63 for a view of 96 by 64.
        g_polyWindow = PolyWindow{0, 95, 0, 63, view->topClip, view->bottomClip, nullptr};
        Render_SetSectorLight(12);
        auto* m = static_cast<Object3D*>(MEMREF(reinterpret_cast<MHANDLE>(model)));
        for (uint16_t yaw : {0, 5000, 11000}) {
            // The distance grows with the model: a radius of 1 gives -5, and the extra 2 keeps the
            // camera off the origin when the radius is 0.
            Render_SetCamera(view, 0, -3.0f * m->radius - 2.0f, 1.0f, 0, 300, nullptr);
            // The camera stays put and the actor turns instead, to 0, 15000 and 33000, which all
            // fit in 16 bits.
            actor.yaw = uint16_t(yaw * 3);
            Obj3D_Draw(view, &actor, m);
        }
        Obj3DO_FreeInstance(inst);
        Res_Free(model);
    }
    // Every input uses the same name, so a copy still held under it could be handed out instead of
    // the next file.
    Res_FlushByName(ResType("3DOF"), "fz.3do", 1);
    return 0;
}
