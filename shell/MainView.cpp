// The loaded level's view: the renderer draws it from the player's eye (or,
// without a player, from the level's start position).

#include "shell/MainView.h"

#include <cmath>

#include "core/GameClock.h"
#include "core/Math.h"
#include "devices/Graph.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "engine/Scope.h"
#include "engine/Tarn.h"
#include "engine/View.h"
#include "game/Player.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainScenery.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Server.h"

namespace {

constexpr float kEyeHeight = 5.8f;

bool mainView_engineStarted;
MHANDLE mainView_levelHandle;
Level* mainView_level;
bool mainView_sceneryTicked;   // advanced before this frame's lock
Sector* mainView_sector;
float mainView_x, mainView_y, mainView_z;
int32_t mainView_yaw, mainView_pitch;
uint32_t mainView_lastTime;
bool mainView_haveStart;
int32_t mainView_startSector;
float mainView_startX, mainView_startY, mainView_startZ, mainView_startYaw;
// The camera's stand-in actor: the views follow its eye.
Actor mainView_eye;
// The camera of the last frame drawn (the player's actor or the stand-in).
Actor* mainView_camera;

// The player's actor when it stands in the level, else the stand-in eye.
Actor* mainView_Camera(void)
{
    PlayerRecord* player = Main_status.player;
    Actor* actor = player ? player->pActor : nullptr;
    return actor && actor->pSector ? actor : &mainView_eye;
}

}  // namespace

bool MainView_StartEngine(void)
{
    if (mainView_engineStarted)
        return true;
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    Tarn_SetScreenSize(width > 0 ? width : 320, height > 0 ? height : 200, 8);
    mainView_engineStarted = Main_StartModule(Tarn_SysInitialize);
    return mainView_engineStarted;
}

namespace {

// The sector's centre at eye height over its floor.
void mainView_PlaceIn(Sector* sector)
{
    float sx = 0, sz = 0;
    for (int32_t i = 0; i < sector->vertexCount; ++i) {
        sx += sector->vertices[2 * i];
        sz += sector->vertices[2 * i + 1];
    }
    const float n = sector->vertexCount > 0 ? float(sector->vertexCount) : 1.0f;
    mainView_x = sx / n;
    mainView_z = sz / n;
    mainView_y = sector->floorHeight + kEyeHeight;
    mainView_sector = sector;
}

}  // namespace

void MainView_SetStart(int32_t sectorId, float x, float y, float z, float pitch, float yaw, float roll)
{
    // The level's start goes to the server too, which hands it out when the
    // game asks where to spawn.
    StartPosition position{uint32_t(sectorId), x, y, z, pitch, yaw, roll};
    Server_SetStartPosition(&position);
    mainView_haveStart = true;
    mainView_startSector = sectorId;
    mainView_startX = x;
    mainView_startY = y;
    mainView_startZ = z;
    mainView_startYaw = yaw;
}

bool MainView_UseLevel(MHANDLE level)
{
    MainView_ForgetLevel();
    if (!level || !MainView_StartEngine())
        return false;
    mainView_levelHandle = level;
    mainView_level = static_cast<Level*>(Main_services.handleLock(level));
    if (!mainView_level || mainView_level->sectorCount <= 0) {
        MainView_ForgetLevel();
        return false;
    }
    Render_UseLevel(mainView_level, nullptr);
    MainView_GoToStart();
    return true;
}

void MainView_GoToStart(void)
{
    if (!mainView_level)
        return;
    mainView_yaw = 0;
    mainView_pitch = 0;
    Sector* start = nullptr;
    if (mainView_haveStart) {
        start = Sector_FindByID(mainView_level, mainView_startSector);
        if (!start)
            start = Sector_FindFor2DPoint(mainView_level, mainView_startX, mainView_startZ);
    }
    if (start) {
        mainView_x = mainView_startX;
        mainView_z = mainView_startZ;
        mainView_y = (mainView_startY > start->floorHeight ? mainView_startY : start->floorHeight) + kEyeHeight;
        mainView_yaw = Math_FloatToInt(mainView_startYaw * 45.5112f) & 0x3FFF;
        mainView_sector = start;
    } else {
        mainView_PlaceIn(&mainView_level->sectors[0]);
    }
    mainView_lastTime = GameClock_GetTime();
}

void MainView_ForgetLevel(void)
{
    // Every camera goes: the free eye and the player's actor, which the
    // level's actor pool frees right after (a restore or the next level
    // spawns the player anew and sets the cameras again).
    if (g_world)
        for (View* v : g_world->views)
            if (v)
                View_SetCameraActor(v, nullptr);
    if (mainView_levelHandle) {
        Render_UseLevel(nullptr, nullptr);
        Main_services.handleUnlock(mainView_levelHandle);
    }
    mainView_levelHandle = nullptr;
    mainView_level = nullptr;
    mainView_sector = nullptr;
    mainView_camera = nullptr;
}

bool MainView_HasLevel(void)
{
    return mainView_level != nullptr && g_world && g_world->views[0];
}

void MainView_TickScenery(void)
{
    if (!MainView_HasLevel())
        return;
    MainScenery_Tick(mainView_level);
    mainView_sceneryTicked = true;
}

void MainView_Draw(Bitmap* frame, int32_t width, int32_t height)
{
    MainView_DrawInto(frame, 0, 0, width, height);
}

void MainView_DrawInto(Bitmap* frame, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!MainView_HasLevel() || width <= 0 || height <= 0)
        return;
    const uint32_t now = GameClock_GetTime();
    float dt = float(now - mainView_lastTime) * 0.001f;
    mainView_lastTime = now;
    if (dt > 0.1f)
        dt = 0.1f;
    // The camera is the player's eye; without a player the level is seen
    // from its start position.
    Actor* camera = mainView_Camera();
    View* view = g_world->views[0];
    int32_t screenWidth = 0, screenHeight = 0;
    MainDisplay_GetVisibleSize(&screenWidth, &screenHeight);
    if (screenWidth < left + width || screenHeight < top + height) {
        screenWidth = left + width;
        screenHeight = top + height;
    }
    View_SetDisplaySize(screenWidth, screenHeight);
    if (view->width != frame->width || view->height != frame->height || !view->buffersValid) {
        View_Resize(view, frame->width, frame->height, 8);
        View_SetWindow(view, left, top, width, height);
    }
    if (view->winLeft != left || view->winTop != top || view->winWidth != width || view->winHeight != height)
        View_SetWindow(view, left, top, width, height);
    if (!mainView_sceneryTicked)
        MainScenery_Tick(mainView_level);
    mainView_sceneryTicked = false;
    mainView_eye.pos[0] = mainView_x;
    mainView_eye.pos[1] = mainView_y - kEyeHeight;
    mainView_eye.pos[2] = mainView_z;
    mainView_eye.eyeHeight = kEyeHeight;
    mainView_eye.yaw = uint16_t(mainView_yaw);
    mainView_eye.pitch = uint16_t(mainView_pitch & 0x3FFF);
    mainView_eye.pSector = mainView_sector;
    View_SetFrameTime(dt);
    View_SetCameraActor(view, camera);
    mainView_camera = camera;
    View_Render(view, frame->bits);
}

bool MainView_HasCameraActor(void)
{
    return MainView_HasLevel() && mainView_camera && mainView_camera != &mainView_eye &&
           g_world->views[0]->cameraActor == mainView_camera;
}

bool MainView_HasScope(void)
{
    return MainView_HasLevel() && g_world->viewCount > 1 && g_world->views[1] && g_world->views[1]->buffersValid;
}

void MainView_DrawScope(Bitmap* frame, const ClipRect* view, uint8_t* buffer, size_t bytes, int32_t x, int32_t y)
{
    if (!MainView_HasScope() || !buffer || !frame || !view)
        return;
    View* scope = g_world->views[1];
    // The scope picture is the scope view's square; a buffer too small for
    // it draws nothing.
    if (scope->width <= 0 || size_t(scope->width) * size_t(scope->width) > bytes)
        return;
    View_SetCameraActor(scope, mainView_Camera());
    View_RenderScope(scope, buffer, x, y, frame, view);
}
