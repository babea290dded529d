// The free camera over the loaded level and the frame it draws.

#include "shell/MainView.h"

#include <cmath>
#include <vector>

#include "core/GameClock.h"
#include "core/Math.h"
#include "devices/Graph.h"
#include "devices/Kbd.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "engine/Scope.h"
#include "engine/Tarn.h"
#include "engine/View.h"
#include "platform/OsMouse.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/MainScenery.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"
#include "world/Server.h"

namespace {

// Set 1 scan codes of the keys the camera reads.
enum : uint32_t {
    KEY_UP = 0x48,
    KEY_DOWN = 0x50,
    KEY_LEFT = 0x4B,
    KEY_RIGHT = 0x4D,
    KEY_PAGE_UP = 0x49,
    KEY_PAGE_DOWN = 0x51,
    KEY_SCOPE = 0x2C,   // Z: the scope (zoomed view) while held
};

constexpr float kEyeHeight = 5.8f;
constexpr float kMoveSpeed = 30.0f;      // world units per second
constexpr float kTurnSpeed = 8192.0f;    // angle units per second
constexpr float kClimbSpeed = 15.0f;

bool mainView_engineStarted;
MHANDLE mainView_levelHandle;
Level* mainView_level;
Sector* mainView_sector;
float mainView_x, mainView_y, mainView_z;
int32_t mainView_yaw, mainView_pitch;
uint32_t mainView_lastTime;
int mainView_mouseX, mainView_mouseY;
bool mainView_haveStart;
int32_t mainView_startSector;
float mainView_startX, mainView_startY, mainView_startZ, mainView_startYaw;
// The camera's stand-in actor: the views follow its eye.
Actor mainView_eye;
std::vector<uint8_t> mainView_scopeBuffer;

bool mainView_KeyDown(uint32_t key)
{
    return (Kbd_GetKeyState(nullptr, key) & KBD_KEY_DOWN) != 0;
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
    OsMouse_GetState(&mainView_mouseX, &mainView_mouseY, nullptr);
}

void MainView_ForgetLevel(void)
{
    if (g_world)
        for (View* v : g_world->views)
            if (v && v->cameraActor == &mainView_eye)
                View_SetCameraActor(v, nullptr);
    if (mainView_levelHandle) {
        Render_UseLevel(nullptr, nullptr);
        Main_services.handleUnlock(mainView_levelHandle);
    }
    mainView_levelHandle = nullptr;
    mainView_level = nullptr;
    mainView_sector = nullptr;
}

bool MainView_HasLevel(void)
{
    return mainView_level != nullptr && g_world && g_world->views[0];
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
    // Keys: turn, walk, rise and sink.
    if (mainView_KeyDown(KEY_LEFT))
        mainView_yaw -= Math_FloatToInt(kTurnSpeed * dt);
    if (mainView_KeyDown(KEY_RIGHT))
        mainView_yaw += Math_FloatToInt(kTurnSpeed * dt);
    float step = 0.0f;
    if (mainView_KeyDown(KEY_UP))
        step += kMoveSpeed * dt;
    if (mainView_KeyDown(KEY_DOWN))
        step -= kMoveSpeed * dt;
    float climb = 0.0f;
    if (mainView_KeyDown(KEY_PAGE_UP))
        climb += kClimbSpeed * dt;
    if (mainView_KeyDown(KEY_PAGE_DOWN))
        climb -= kClimbSpeed * dt;
    // Mouse: a held button drags the view (turn and look up or down).
    int mx = 0, my = 0, buttons = 0;
    OsMouse_GetState(&mx, &my, &buttons);
    if (buttons) {
        mainView_yaw += (mx - mainView_mouseX) * 16;
        mainView_pitch -= (my - mainView_mouseY) * 16;
        if (mainView_pitch > 3000)
            mainView_pitch = 3000;
        if (mainView_pitch < -3000)
            mainView_pitch = -3000;
    }
    mainView_mouseX = mx;
    mainView_mouseY = my;
    mainView_yaw &= 0x3FFF;
    float nx = mainView_x, nz = mainView_z;
    if (step != 0.0f)
        Math_AddPolar2D(&nx, &nz, mainView_yaw, step);
    const float ny = mainView_y + climb;
    // The camera moves only where a sector holds it: near the current one
    // first, then anywhere in the level.
    Sector* next = Sector_FindNearPoint(mainView_sector, nx, ny, nz);
    if (!next)
        next = Sector_FindFor2DPoint(mainView_level, nx, nz);
    if (next) {
        mainView_x = nx;
        mainView_z = nz;
        mainView_sector = next;
        float y = ny;
        if (y < next->floorHeight + 0.5f)
            y = next->floorHeight + 0.5f;
        if (y > next->ceilingHeight - 0.5f && !(next->flags1 & SECTOR_F1_SKY))
            y = next->ceilingHeight - 0.5f;
        mainView_y = y;
    }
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
    MainScenery_Tick(mainView_level);
    mainView_eye.pos[0] = mainView_x;
    mainView_eye.pos[1] = mainView_y - kEyeHeight;
    mainView_eye.pos[2] = mainView_z;
    mainView_eye.eyeHeight = kEyeHeight;
    mainView_eye.yaw = uint16_t(mainView_yaw);
    mainView_eye.pitch = uint16_t(mainView_pitch & 0x3FFF);
    mainView_eye.pSector = mainView_sector;
    View_SetFrameTime(dt);
    View_SetCameraActor(view, &mainView_eye);
    View_Render(view, frame->bits);
    // The scope: the zoomed view pasted over the middle of the screen.
    View* scope = g_world->viewCount > 1 ? g_world->views[1] : nullptr;
    if (scope && scope->buffersValid && mainView_KeyDown(KEY_SCOPE)) {
        mainView_scopeBuffer.resize(size_t(scope->width) * size_t(scope->height));
        View_SetCameraActor(scope, &mainView_eye);
        Bitmap display = *frame;
        display.height = screenHeight;
        const ClipRect box{0, 0, screenWidth, screenHeight};
        View_RenderScope(scope, mainView_scopeBuffer.data(), screenWidth / 2, screenHeight / 2, &display, &box);
    }
}
