// The 3D model kind of the frame's object list: the collection culls a model
// actor by its model's radius, and the portal pass draws it into the current
// window through Obj3D_DrawActor.

#include "engine/Obj3D.h"
#include "engine/Obj3DO.h"
#include "engine/Poly.h"
#include "world/Actor.h"

#include "engine/Objects.h"

namespace {

int Bounds(const Actor* actor, float* radius)
{
    return Obj3D_Bounds(actor, radius);
}

// The portal pass's window becomes the fillers' window.
void Draw(View* view, Actor* actor)
{
    const RenderObjectClip& c = g_objectClip;
    g_polyWindow = PolyWindow{c.left, c.right, c.top, c.bottom, c.topClip, c.bottomClip, c.wallDepth};
    Obj3D_DrawActor(view, actor);
}

const RenderObjectKind g_kind = {Bounds, Draw};

}   // namespace

int obj3d_RegisterObjectKind(int on)
{
    return Render_SetObjectKind(REP_3DO, on ? &g_kind : nullptr);
}

