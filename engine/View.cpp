// The World (lights and views) and the View's buffers and window.

#include "engine/View.h"

#include <cstring>

#include "core/Math.h"
#include "engine/Camera.h"
#include "engine/Draw.h"
#include "engine/Render.h"
#include "engine/Shade.h"
#include "engine/Vec.h"
#include "world/Actor.h"
#include "world/Sector.h"

// Keeps the World's lights and views, and takes a View from allocation through sizing and drawing
// to release. View_Create relies on View_Resize for the buffers, which in turn resets the window
// through View_SetWindow and so the projection. View_Render places the eye from the camera actor,
// draws, then lets the kick decay and clears the brief light effects. World_SysStartup must run
// before anything is added to the World. The display size, frame time, frame stamp, error code and
// eye-bob hook are shared by all views.
World* g_world = nullptr;

namespace {

World g_worldStatic;
// Holds the latest failure; a later success does not reset it, so read it only after a call has
// failed.
int32_t g_viewError = VIEW_ERR_NONE;
int32_t g_frameStamp = 1;
int32_t g_displayWidth = 0, g_displayHeight = 0;
float g_viewFrameTime = 0.0f;
ViewEyeBobFunc g_eyeBob = nullptr;

void AssertView(const View* view)
{
    // The null test comes first so that id is read only from a real pointer; null also ends in
    // assertFail.
    if (!view || view->id != ViewID(view))
        Tarn_Services()->assertFail("(pView)->id == (ViewID)pView", __FILE__, __LINE__);
}

void AssertWorld(const World* world)
{
    if (!world || world->id != WorldID(world))
        Tarn_Services()->assertFail("(WorldID)(world) == (((World*)(world))->id)", __FILE__, __LINE__);
}

template <typename T>
void FreeBuffer(T*& p)
{
    if (p)
        Tarn_Services()->memFree(p);
    // Resets the view's own field through the reference, so FreeBuffers can run again on a view
    // whose buffers are partly or wholly gone.
    p = nullptr;
}

// The effect table is left out: it does not depend on the size, so it survives a resize and goes
// in View_Destroy.
void FreeBuffers(View* view)
{
    view->buffersValid = 0;
    FreeBuffer(view->rowRecips);
    FreeBuffer(view->columnAngles);
    FreeBuffer(view->ceilingLimits);
    FreeBuffer(view->floorLimits);
    FreeBuffer(view->columnSlopes);
    FreeBuffer(view->columnOffsets);
    FreeBuffer(view->topClip);
    FreeBuffer(view->bottomClip);
    FreeBuffer(view->topClip2);
    FreeBuffer(view->bottomClip2);
    FreeBuffer(view->wallDepths);
    FreeBuffer(view->strips);
    FreeBuffer(view->farthestStrip);
    FreeBuffer(view->stripCounts);
}

template <typename T>
bool AllocBuffer(T*& p, size_t count)
{
    p = static_cast<T*>(Tarn_Services()->memAlloc(count * sizeof(T)));
    if (p)
        std::memset(static_cast<void*>(p), 0, count * sizeof(T));
    return p != nullptr;
}

bool AllocBuffers(View* view)
{
    const size_t w = size_t(view->width), h = size_t(view->height);
    // One row per recursion level: a width of 320 gives 140 x 320 = 44800 entries in each clip and
    // depth buffer.
    const size_t rows = size_t(VIEW_CLIP_LEVELS) * w;
    // The chain stops at the first failure. Buffers not reached are still null, so FreeBuffers
    // releases just those that were made.
    const bool ok = AllocBuffer(view->rowRecips, 32 * h) && AllocBuffer(view->columnAngles, w) &&
                    AllocBuffer(view->ceilingLimits, w) && AllocBuffer(view->floorLimits, w) &&
                    AllocBuffer(view->columnSlopes, w) && AllocBuffer(view->columnOffsets, w) &&
                    AllocBuffer(view->topClip, rows) && AllocBuffer(view->bottomClip, rows) &&
                    AllocBuffer(view->topClip2, rows) && AllocBuffer(view->bottomClip2, rows) &&
                    AllocBuffer(view->wallDepths, rows) &&
                    AllocBuffer(view->strips, size_t(VIEW_STRIPS_PER_COLUMN) * w) &&
                    AllocBuffer(view->farthestStrip, w) && AllocBuffer(view->stripCounts, w);
    if (!ok) {
        FreeBuffers(view);
        return false;
    }
    view->buffersValid = 1;
    return true;
}

}   // namespace

int32_t Render_NextFrameStamp(void)
{
    if (++g_frameStamp <= 0)
        g_frameStamp = 1;
    return g_frameStamp;
}

int32_t Render_GetFrameStamp(void)
{
    return g_frameStamp;
}

// ---- World ---------------------------------------------------------------------------

int World_SysStartup(void)
{
    g_world = &g_worldStatic;
    std::memset(&g_worldStatic, 0, sizeof(g_worldStatic));
    // Written after the memset, which would wipe it.
    g_worldStatic.id = WorldID(&g_worldStatic);
    return 0;
}

void World_SysShutdown(void)
{
    if (!g_world)
        return;
    AssertWorld(g_world);
    // Walks all slots, not just the used ones: Light_Free takes null, but View_Destroy would
    // assert on it, hence the test in the second loop.
    for (int32_t i = 0; i < WORLD_MAX_LIGHTS; ++i) {
        Light_Free(g_world->lights[i]);
        g_world->lights[i] = nullptr;
    }
    for (int32_t i = 0; i < WORLD_MAX_VIEWS; ++i) {
        if (g_world->views[i])
            View_Destroy(g_world->views[i]);
        g_world->views[i] = nullptr;
    }
    g_world->lightCount = 0;
    g_world->viewCount = 0;
    g_world = nullptr;
}

// On 0 the light stays with the caller, who has to free it.
int World_AddSpotLight(World* world, SpotLight* light)
{
    AssertWorld(world);
    if (world->lightCount < WORLD_MAX_LIGHTS) {
        world->lights[world->lightCount++] = light;
        return 1;
    }
    Tarn_Services()->errorPrint("World_AddSpotLight: Max spotlights exceeded\n");
    return 0;
}

int World_AddView(World* world, View* view)
{
    AssertWorld(world);
    if (world->viewCount < WORLD_MAX_VIEWS) {
        world->views[world->viewCount++] = view;
        return 1;
    }
    Tarn_Services()->errorPrint("World_AddView: Max views exceeded\n");
    return 0;
}

// ---- View ------------------------------------------------------------------------------

View* View_Create(int32_t width, int32_t height, int32_t depth, uint16_t fov)
{
    View* view = static_cast<View*>(Tarn_Services()->memAlloc(sizeof(View)));
    if (!view) {
        g_viewError = VIEW_ERR_NO_MEMORY;
        return nullptr;
    }
    std::memset(static_cast<void*>(view), 0, sizeof(View));
    // The id has to be set before View_Resize, which asserts it, and the fov before the projection
    // is computed there. The memset above lets FreeBuffers see null pointers.
    view->id = ViewID(view);
    view->fov = fov;
    view->frameStamp = 1;
    // View_Resize has already set the error code and holds no buffers on failure, so only the View
    // itself is left to free.
    if (!View_Resize(view, width, height, depth)) {
        Tarn_Services()->memFree(view);
        return nullptr;
    }
    Render_SetupView(view);
    return view;
}

int View_Resize(View* view, int32_t width, int32_t height, int32_t depth)
{
    if (depth != 8) {
        g_viewError = VIEW_ERR_DEPTH_NOT_SUPPORTED;
        return 0;
    }
    AssertView(view);
    // Requires valid buffers as well as equal sizes, so a view that lost its buffers can be
    // retried at the same size.
    if (view->buffersValid && view->width == width && view->height == height && view->depth == depth)
        return 1;
    // The old buffers go before the new size is checked or allocated, so a failed resize cannot
    // fall back to them.
    FreeBuffers(view);
    if (width < 1 || height < 1 || width > VIEW_MAX_DIMENSION || height > VIEW_MAX_DIMENSION) {
        g_viewError = VIEW_ERR_NO_MEMORY;
        view->width = view->height = view->pixelCount = 0;
        return 0;
    }
    view->width = width;
    view->height = height;
    view->depth = 8;
    // Cannot overflow: the largest size allowed, 8192 x 8192, is 67108864.
    view->pixelCount = width * height;
    if (!AllocBuffers(view)) {
        g_viewError = VIEW_ERR_NO_MEMORY;
        Tarn_Services()->errorPrint("View_Resize: Memory allocation failed for %d x %d\n", width, height);
        return 0;
    }
    View_SetWindow(view, 0, 0, width, height);
    return 1;
}

void View_SetDisplaySize(int32_t width, int32_t height)
{
    g_displayWidth = width;
    g_displayHeight = height;
}

int View_SetWindow(View* view, int32_t left, int32_t top, int32_t width, int32_t height)
{
    AssertView(view);
    if (!view->buffersValid)
        return 0;
    // The window comes from preferences: keep it inside the buffer.
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (left > view->width - 1)
        left = view->width - 1;
    if (top > view->height - 1)
        top = view->height - 1;
    // Uses the left edge already clamped above, so the order matters. In a buffer 320 wide, left
    // 300 and width 100 become width 20, and winRight is 319.
    if (width > view->width - left)
        width = view->width - left;
    if (height > view->height - top)
        height = view->height - top;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    view->winLeft = left;
    view->winTop = top;
    view->winWidth = width;
    view->winHeight = height;
    view->winRight = left + width - 1;
    view->winBottom = top + height - 1;
    view->winLeftF = float(view->winLeft);
    view->winTopF = float(view->winTop);
    view->winRightF = float(view->winRight);
    view->winBottomF = float(view->winBottom);
    view->winWidthF = float(width);
    view->winHeightF = float(height);
    view->winArea = width * height;
    view->leftQuarter = left / 4;
    const int32_t displayW = g_displayWidth > 0 ? g_displayWidth : view->width;
    const int32_t displayH = g_displayHeight > 0 ? g_displayHeight : view->height;
    // Zero when the window is centred vertically: display height 200, window height 160 and top 20
    // give 0, while top 0 gives 20.
    view->verticalOffset = (displayH - height) / 2 - top;
    // rowSkip is written only for a narrow window, so it has a meaning only while fullWidth is 0.
    if (width < view->width) {
        view->fullWidth = 0;
        view->rowSkip = view->width - width;
    } else {
        view->fullWidth = 1;
    }
    Render_SetProjection(view, displayW / 2, displayH / 2, width);
    return 0;
}

void View_SetCameraActor(View* view, Actor* actor)
{
    AssertView(view);
    view->cameraActor = actor;
}

void View_SetFrameTime(float seconds)
{
    // NaN and negative times become 0; a negative one would make the kick grow instead of decay.
    g_viewFrameTime = seconds == seconds && seconds > 0.0f ? seconds : 0.0f;
}

float View_GetFrameTime(void)
{
    return g_viewFrameTime;
}

void View_SetEyeBobHook(ViewEyeBobFunc bob)
{
    g_eyeBob = bob;
}

ViewEyeBobFunc View_GetEyeBobHook(void)
{
    return g_eyeBob;
}

int View_Render(View* view, uint8_t* pixels)
{
    AssertView(view);
    Draw_SelectForWidth(view);
    view->pixels = pixels;
    Actor* actor = view->cameraActor;
    // Returning here skips the decay below, so kick, flash and extra light wait for the next call
    // that has pixels and an actor.
    if (!pixels || !actor)
        return 0;
    // The eye: the actor's position raised by its eye height and the head's
    // wave, looking along the actor's yaw turned by the eye's.
    float x = actor->pos[0], y = actor->pos[1] + actor->eyeHeight, z = actor->pos[2];
    if (g_eyeBob)
        y += g_eyeBob(actor);
    Sector* sector = actor->pSector;
    // Wrapping at 65536 keeps the angle intact, since that is four full turns of 16384.
    const uint16_t yaw = uint16_t(actor->yaw + actor->eyeYaw);
    uint16_t pitch = actor->pitch;
    if (view->kick != 0.0f) {
        // The kick pushes the eye along the look and pitches it up by kick x
        // 5 degrees; a pushed eye outside the actor's sector and its
        // neighbours stays where it was.
        PolarVector v{x, y, z, view->kick, actor->pitch, yaw};
        Math_AddPolar(&v);
        // Without a sector nothing is searched and the eye stays put; the pitch below still
        // changes.
        Sector* moved = sector ? Sector_FindNearPoint(sector, v.x, v.y, v.z) : nullptr;
        if (moved) {
            x = v.x;
            y = v.y;
            z = v.z;
            sector = moved;
        }
        // 45.5112 is 16384 / 360, angle units per degree: a kick of 2 adds 10 degrees, about 455
        // units.
        pitch = uint16_t(pitch + uint16_t(Math_FloatToInt(view->kick * 5.0f * 45.5112f)));
    }
    if (sector) {
        // The height goes third here, after x and z.
        Render_SetCamera(view, x, z, y, yaw, pitch, sector);
        View_RenderFrame(view);
    }
    // Runs even when no sector let a frame be drawn. At 0.05 seconds a kick of 1.0 drops to 0.8.
    // The flash ends with the first kicked frame, not when the kick reaches 0, and stays if there
    // is no kick.
    if (view->kick != 0.0f) {
        view->kick -= g_viewFrameTime * 4.0f;
        if (view->kick < 0.0f)
            view->kick = 0.0f;
        view->flash = 0;
    }
    if (view->extraLight != 0)
        view->extraLight = 0;
    return 0;
}

// Does not clear the World slot that points at the view; the caller must, as World_SysShutdown
// does.
void View_Destroy(View* view)
{
    AssertView(view);
    FreeBuffers(view);
    if (view->effectTable)
        Tarn_Services()->memFree(view->effectTable);
    view->id = 0;
    Tarn_Services()->memFree(view);
}

int32_t View_GetErrorCode(void)
{
    return g_viewError;
}

const char* View_GetErrorString(void)
{
    switch (g_viewError) {
    case VIEW_ERR_NONE: return "NO ERROR";
    case VIEW_ERR_INVALID_DEPTH: return "INVALID BIT DEPTH";
    case VIEW_ERR_DEPTH_NOT_SUPPORTED: return "BIT DEPTH NOT SUPPORTED";
    case VIEW_ERR_INVALID_ID: return "INVALID VIEW ID";
    case VIEW_ERR_NO_MEMORY: return "OUT OF MEMORY / SIZE NOT SUPPORTED";
    default: return "INVALID ERROR CODE";
    }
}
