// The frame's objects: collection per visited sector, draw order, the portal
// pass and the depth-tested sprite pass.
#include "engine/Objects.h"

#include <algorithm>
#include <cmath>

#include "content/Wax.h"
#include "core/Math.h"
#include "engine/Render.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "world/Actor.h"
#include "world/Sector.h"

// Collecting a sector turns its actors into view space and appends the accepted ones to g_objects.
// The window pass draws a sector's actors straight from their chain, and the sprite pass sorts
// g_objects and draws the sprites in it. Both passes read viewPos, so a sector must be collected
// before its actors are drawn. A frame has to begin with the reset, which empties the counts the
// passes share.
RenderObjectClip g_objectClip;

namespace {

RenderObject g_objects[RENDER_MAX_OBJECTS];
int32_t g_objectCount;
// Filled by the window pass alone; an actor drawn through two windows is entered twice.
Actor* g_drawn[RENDER_MAX_DRAWN_SPRITES];
int32_t g_drawnCount;
RenderObjectKind g_kinds[RENDER_MAX_KINDS];
bool g_kindSet[RENDER_MAX_KINDS];

bool IsSprite(const Actor* a)
{
    return a->repType == REP_WAX && a->pRepInstance;
}

void ToViewSpace(const View* view, Actor* a)
{
    const float x = a->pos[0], z = a->pos[2];
    a->viewPos[0] = view->rotC * x + view->rotS * z + view->transX;
    a->viewPos[1] = a->pos[1] - view->camY;
    a->viewPos[2] = view->rotC * z - view->rotS * x + view->transZ;
}

// The columns a model of radius r covers when it lies ahead: false when they
// are wholly outside [left, right].
bool ModelColumnsMeet(const View* view, const Actor* a, float r, int32_t left, int32_t right)
{
    const float x = a->viewPos[0], z = a->viewPos[2];
    // A sphere that reaches the camera plane has no usable projection, so it counts as meeting the
    // columns. The negated test sends a NaN the same way.
    if (!(z - r > 0.0f))
        return true;
    // Both sides are projected at the centre's depth. With focal 160, centre column 160, x 10, r 2
    // and z 20 the model covers columns 224 to 256.
    const int32_t c0 = view->centreColumn + Math_FloatToInt(view->focal * (x - r) / z + 0.5f);
    const int32_t c1 = view->centreColumn + Math_FloatToInt(view->focal * (x + r) / z + 0.5f);
    return !(c0 > right || c1 < left);
}

// Whether the collection takes the actor; *model is set for a non-sprite kind.
bool Accept(const View* view, const Actor* a, bool window, bool* model)
{
    *model = false;
    if (!(a->flags & ACTOR_VISIBLE))
        return false;
    // A sprite is tested for depth only; no column test is made, and *model stays false.
    if (IsSprite(a))
        return a->viewPos[2] >= 1.0f;
    if (a->repType >= uint32_t(RENDER_MAX_KINDS) || !g_kindSet[a->repType] || !a->pRepInstance)
        return false;
    float r = 0.0f;
    if (!g_kinds[a->repType].bounds(a, &r) || !(r >= 0.0f))
        return false;
    const float x = a->viewPos[0], z = a->viewPos[2];
    // Drops spheres wholly nearer than depth 1 or outside the wedge |x| <= z, with both sides
    // widened by r. With z 10 and r 2, x 15 gives 13 > 12 and is dropped, while x 14 stays.
    if (z + r < 1.0f || x + r < -(z + r) || x - r > z + r)
        return false;
    if (!ModelColumnsMeet(view, a, r, view->winLeft, view->winRight))
        return false;
    // Collection skips this test because its result serves the whole frame, and a later window may
    // still show the model.
    if (window && (!ModelColumnsMeet(view, a, r, g_frame.rs.winLeft, g_frame.rs.winRight) ||
                   !ModelColumnsMeet(view, a, r, g_frame.rs.clipLeft, g_frame.rs.clipRight)))
        return false;
    *model = true;
    return true;
}

bool SeesVerticalAdjoin(const Sector* s)
{
    // A true result also tells the callers that vadjoin is not null.
    return s->vadjoin && !(s->flags1 & RSEC_UNDER_WATER);
}

void Sort(RenderObject* list, int32_t n)
{
    std::stable_sort(list, list + n, [](const RenderObject& a, const RenderObject& b) {
        return Render_CompareObjects(a.actor, b.actor) < 0;
    });
}

}  // namespace

int Render_SetObjectKind(uint32_t repType, const RenderObjectKind* kind)
{
    if (repType == 0 || repType == REP_WAX || repType >= uint32_t(RENDER_MAX_KINDS))
        return 1;
    if (kind && (!kind->bounds || !kind->draw))
        return 1;
    // The kind is copied, so the caller's struct need not outlive the call.
    g_kindSet[repType] = kind != nullptr;
    g_kinds[repType] = kind ? *kind : RenderObjectKind{};
    return 0;
}

int Render_CompareObjects(const Actor* a, const Actor* b)
{
    float da, db;
    if (!IsSprite(a) && !IsSprite(b)) {
        da = std::sqrt(a->viewPos[0] * a->viewPos[0] + a->viewPos[1] * a->viewPos[1] + a->viewPos[2] * a->viewPos[2]);
        db = std::sqrt(b->viewPos[0] * b->viewPos[0] + b->viewPos[1] * b->viewPos[1] + b->viewPos[2] * b->viewPos[2]);
    } else {
        da = a->viewPos[2];
        db = b->viewPos[2];
    }
    return Math_FloatToInt(db - da);
}

int32_t Render_SpriteViewAngle(const View* view, const Actor* actor)
{
    const int32_t toCamera = Math_ArcTan2(view->camX - actor->pos[0], view->camZ - actor->pos[2]);
    // The mask wraps negative differences: 0x1000 - 0x3000 becomes 0x2000.
    return (toCamera - int32_t(actor->yaw)) & 0x3FFF;
}

int32_t Render_GetObjects(const RenderObject** list)
{
    if (list)
        *list = g_objects;
    return g_objectCount;
}

int32_t Render_GetDrawnSprites(Actor* const** list)
{
    if (list)
        *list = g_drawn;
    return g_drawnCount;
}

void render_ResetObjects(void)
{
    g_objectCount = 0;
    g_drawnCount = 0;
    g_objectClip = RenderObjectClip{};
}

void render_CollectSectorObjects(View* view, Sector* sector)
{
    const bool vertical = SeesVerticalAdjoin(sector);
    // Every actor is transformed before any is accepted, including those the list has no room for,
    // because the window pass walks the chain again and relies on viewPos.
    for (Actor* a = sector->actors; a; a = a->sectorNext)
        ToViewSpace(view, a);
    if (vertical)
        for (Actor* a = sector->vadjoin->actors; a; a = a->sectorNext)
            ToViewSpace(view, a);
    bool modelInView = false;
    for (int pass = 0; pass < (vertical ? 2 : 1); ++pass) {
        int32_t taken = 0;
        for (Actor* a = (pass ? sector->vadjoin : sector)->actors;
             a && taken < RENDER_MAX_SECTOR_OBJECTS && g_objectCount < RENDER_MAX_OBJECTS; a = a->sectorNext) {
            bool model;
            if (!Accept(view, a, false, &model))
                continue;
            g_objects[g_objectCount++] = RenderObject{a, 0};
            ++taken;
            // Models of the vertical adjoin are listed but do not mark this sector.
            if (model && pass == 0)
                modelInView = true;
        }
    }
    if (modelInView)
        sector->flags2 |= RSEC2_OBJECT_IN_VIEW;
    else
        sector->flags2 &= ~uint32_t(RSEC2_OBJECT_IN_VIEW);
}

void render_DrawWindowObjects(View* view, Sector* sector)
{
    RenderObject list[RENDER_MAX_WINDOW_OBJECTS];
    int32_t n = 0;
    const bool vertical = SeesVerticalAdjoin(sector);
    for (int pass = 0; pass < (vertical ? 2 : 1); ++pass)
        for (Actor* a = (pass ? sector->vadjoin : sector)->actors; a && n < RENDER_MAX_WINDOW_OBJECTS;
             a = a->sectorNext) {
            bool model;
            if (Accept(view, a, true, &model))
                list[n++] = RenderObject{a, 0};
        }
    if (!n)
        return;
    const RenderState& rs = g_frame.rs;
    g_objectClip = RenderObjectClip{rs.clipLeft, rs.clipRight, rs.winTop, rs.winBottom,
                                    rs.topClip, rs.bottomClip, rs.wallDepthRow};
    Sort(list, n);
    for (int32_t i = 0; i < n; ++i) {
        Actor* a = list[i].actor;
        if (IsSprite(a)) {
            CostumeFrame frame;
            const auto* inst = static_cast<const WaxInstance*>(a->pRepInstance);
            if (Wax_CalcFrame(inst, Render_SpriteViewAngle(view, a), &frame) != 0)
                continue;
            // Drawing comes first in the condition, so a full list stops only the recording, not
            // the drawing.
            if (Sprite_DrawClipped(view, &frame, Wax_GetColorMap(inst), a) && g_drawnCount < RENDER_MAX_DRAWN_SPRITES)
                g_drawn[g_drawnCount++] = a;
        } else if (a->repType < uint32_t(RENDER_MAX_KINDS) && g_kindSet[a->repType]) {
            g_kinds[a->repType].draw(view, a);
        }
    }
    g_objectClip = RenderObjectClip{};
}

void render_DrawSpritePass(View* view)
{
    if (!g_objectCount)
        return;
    // Sorts in place, so readers of the list after this pass find it farthest first.
    Sort(g_objects, g_objectCount);
    // Wall depths are kept times 16: 800 means 50 units, and a sprite at 50 or beyond is hidden
    // without computing its frame.
    const float farthest = float(g_frame.farthestWallDepth) / 16.0f;
    for (int32_t i = 0; i < g_objectCount; ++i) {
        RenderObject& o = g_objects[i];
        Actor* a = o.actor;
        // Models stay in the list with hidden at 0; the window pass draws them.
        if (!IsSprite(a) || !(a->flags & ACTOR_VISIBLE))
            continue;
        if (a->viewPos[2] >= farthest) {
            o.hidden = 1;
            continue;
        }
        CostumeFrame frame;
        const auto* inst = static_cast<const WaxInstance*>(a->pRepInstance);
        if (Wax_CalcFrame(inst, Render_SpriteViewAngle(view, a), &frame) != 0)
            continue;
        if (!Sprite_DrawZBuffered(view, &frame, Wax_GetColorMap(inst), a))
            o.hidden = 1;
    }
}
