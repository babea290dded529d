// The Map module: its state, life cycle, modes, keys and commands.
#include "ui/Map.h"

#include <cmath>
#include <initializer_list>

#include "core/ModuleLife.h"
#include "devices/Kbd.h"
#include "engine/View.h"
#include "ui/Info.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Level.h"
#include "world/Sector.h"

namespace {

// Holds the automap's one state record and changes it through modes, keys and numbered commands.
// Opening creates the keyboard context that the key code reads and closing destroys it, while
// zoom, follow and the toggles stay. Mode changes go on to the local player through hooks, so the
// record's mode and the player's mode can differ. On each draw map_ProcessKeys turns keys into
// Map_DoCommand calls, whose scrolling needs the sine and cosine of the current rotation to be set
// beforehand.
ModuleLife map_life{"Map", nullptr, false, false};

AutomapState map_Initial(void)
{
    AutomapState s{};
    s.zoom = 0.75f;
    s.follow = 1;
    return s;
}

AutomapState map_state = map_Initial();

constexpr uint32_t map_ArrowKeys[4] = {0x48, 0x50, 0x4B, 0x4D};   // up, down, left, right

int map_Zero(void)
{
    return 0;
}

void map_Nothing(void) {}

// Sets two masks for each arrow, key state and typed buffer, to give the arrows back.
// map_CloseArrows must clear the same pair, or an arrow would get through in one form.
void map_OpenArrows(void)
{
    if (!map_state.keys)
        return;
    for (uint32_t key : map_ArrowKeys) {
        Kbd_MaskKeyOn(map_state.keys, STATE_OUT, key);
        Kbd_MaskKeyOn(map_state.keys, BUFFER_OUT, key);
    }
}

void map_CloseArrows(void)
{
    if (!map_state.keys)
        return;
    for (uint32_t key : map_ArrowKeys) {
        Kbd_MaskKeyOff(map_state.keys, STATE_OUT, key);
        Kbd_MaskKeyOff(map_state.keys, BUFFER_OUT, key);
    }
}

void map_ShowLayer(float layer)
{
    // Layer 0 maps to message 650, so -3 gives 647, while 25 would give 675 and is held to 670.
    // That keeps clear of 671 and 672, which have other uses.
    int32_t id = 650 + int32_t(std::lrint(layer));
    if (id < 630)
        id = 630;
    if (id > 670)
        id = 670;
    Info_ShowMessage(id);
}

float map_FrameTime(void)
{
    return Actor_GetFrameTime();
}

}  // namespace

AutomapState* Map_GetState(void)
{
    return &map_state;
}

void Map_ResetState(void)
{
    // The context must go before the record is overwritten, since the record holds its pointer.
    if (map_state.keys)
        Kbd_DestroyContext(map_state.keys);
    map_state = map_Initial();
}

// ---------------------------------------------------------------- life cycle

int Map_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&map_life, services, desc, Map_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Map_SysTerminate;
        desc->startup = Map_SysStartup;
        desc->shutdown = Map_SysShutdown;
        desc->save = Map_Save;
        desc->restore = Map_Restore;
        desc->pause = map_Zero;
        desc->resume = map_Nothing;
    }
    return 0;
}

void Map_SysTerminate(void)
{
    ModuleLife_Terminate(&map_life);
}

int Map_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&map_life) != 0)
        return 1;
    map_state.opened = 0;
    ModuleLife_Started(&map_life);
    return 0;
}

void Map_SysShutdown(void)
{
    ModuleLife_Shutdown(&map_life);
}

int Map_Save(SaveTransferFunc)
{
    ModuleLife_Services(&map_life)->statusPrint("Saving: Map System (Success)\n");
    return 0;
}

int Map_Restore(SaveTransferFunc)
{
    ModuleLife_Services(&map_life)->statusPrint("Restoring: Map System (Success)\n");
    return 0;
}

int Map_SysOpen(void)
{
    if (!map_state.opened) {
        map_state.keys = Kbd_CreateContext();
        map_state.opened = 1;
    }
    return 0;
}

int Map_SysClose(void)
{
    if (map_state.opened) {
        Kbd_DestroyContext(map_state.keys);
        // The key functions test this pointer and not opened, so it must be null once the context
        // is gone.
        map_state.keys = nullptr;
        map_state.opened = 0;
    }
    return 0;
}

// ---------------------------------------------------------------- modes

void Map_SetMode(int mode)
{
    const ScreenGameHooks& g = ScreenGame_hooks;
    void* player = g.localPlayer ? g.localPlayer() : nullptr;
    // Bit 8 of the player's map flags belongs to no mode here and survives a mode change: with it
    // set, mode 3 stores 8 | 6 = 14.
    const uint32_t keep = player && g.getMapFlags ? g.getMapFlags(player) & 8 : 0;
    auto set = [&](int playerMode, uint32_t flags) {
        if (!player)
            return;
        if (g.setMapMode)
            g.setMapMode(player, playerMode);
        if (g.setMapFlags)
            g.setMapFlags(player, flags);
    };
    switch (mode) {
    case 0:
        set(0, keep);
        map_OpenArrows();
        map_state.keysCaptured = 0;
        break;
    case 1:
        // Drops keys typed before the map took over, so they do not run as map commands.
        if (map_state.keys)
            Kbd_FlushTyped(map_state.keys);
        map_state.keysCaptured = 1;
        break;
    case 2:
        set(2, keep | 2);
        break;
    case 3:
        set(3, keep | 6);
        break;
    case 4:
        set(4, keep | 1);
        break;
    case 5:
        set(5, keep | 5);
        break;
    default:
        set(0, keep);
        break;
    }
    // After a capture this holds 1 while the player's own mode may be 2 to 5; map_ProcessKeys just
    // needs it nonzero.
    map_state.mode = mode;
}

int Map_GetMode(void)
{
    const ScreenGameHooks& g = ScreenGame_hooks;
    void* player = g.localPlayer ? g.localPlayer() : nullptr;
    return player && g.getMapMode ? g.getMapMode(player) : 0;
}

void Map_ResetReveal(void)
{
    map_state.reveal = 0;
}

void Map_SetBackgroundTexture(intptr_t texture)
{
    map_state.background = texture;
}

intptr_t Map_GetBackgroundTexture(void)
{
    return map_state.background;
}

void Map_ToggleCoordinates(void)
{
    // Flips between 0 and all bits. A value of 1 would become -2 and stay on, so nothing else may
    // be stored here.
    map_state.coordinates = ~map_state.coordinates;
}

void Map_ToggleWallIds(void)
{
    map_state.wallIds = ~map_state.wallIds;
}

// ---------------------------------------------------------------- keys and commands

void map_ProcessKeys(View* view, Level* level)
{
    if (map_state.mode == 0 || !map_state.keys)
        return;
    KbdContext* keys = map_state.keys;
    Actor* actor = view ? view->cameraActor : nullptr;
    // Empties the queue, so several presses in one frame each count. Shift is read as it stands
    // now, not when Tab was typed.
    for (uint32_t typed; (typed = Kbd_GetTypedKey(keys)) != 0;) {
        if (typed == 0x0F && (Kbd_GetKeyState(keys, 0x2A) & KBD_KEY_DOWN))
            Map_DoCommand(view, level, actor, MAP_CMD_ALL_LAYERS);
        else if (typed == 0x27)
            Map_DoCommand(view, level, actor, MAP_CMD_LAYER_DOWN);
        else if (typed == 0x28)
            Map_DoCommand(view, level, actor, MAP_CMD_LAYER_UP);
    }
    // From here on keys are polled by state, so a held key acts on each call. The arrows are
    // withheld while this key is down and given back once it is up.
    if (Kbd_GetKeyState(keys, 0x29) & KBD_KEY_DOWN) {
        map_CloseArrows();
        const struct {
            uint32_t key;
            int32_t command;
        } scroll[4] = {{0x4D, MAP_CMD_RIGHT}, {0x4B, MAP_CMD_LEFT}, {0x48, MAP_CMD_UP}, {0x50, MAP_CMD_DOWN}};
        for (const auto& s : scroll)
            if (Kbd_GetKeyState(keys, s.key) & KBD_KEY_DOWN) {
                // Must precede the command, which ignores scrolling while follow is on.
                map_state.follow = 0;
                Map_DoCommand(view, level, actor, s.command);
            }
    } else {
        map_OpenArrows();
    }
    if (Kbd_GetKeyState(keys, 0x0C) & KBD_KEY_DOWN)
        Map_DoCommand(view, level, actor, MAP_CMD_ZOOM_OUT);
    if (Kbd_GetKeyState(keys, 0x0D) & KBD_KEY_DOWN)
        Map_DoCommand(view, level, actor, MAP_CMD_ZOOM_IN);
}

// A sector of the shown layer at the map centre: the one that holds it in
// plan view, or, on another layer, the nearest one found up and down from its
// floor in steps of 10 units to 200. 0 when none.
Sector* map_SectorAtCentre(const Level* level)
{
    if (!level)
        return nullptr;
    Sector* sector = Sector_FindFor2DPoint(level, map_state.centreX, map_state.centreZ);
    if (!sector || map_state.allLayers || sector->layer == map_state.layer)
        return sector;
    const float floor = Sector_FloorAt(sector, map_state.centreX, map_state.centreZ);
    for (int d = 10; d <= 200; d += 10) {
        // Tries above before below at each distance: from a floor at 100 the heights are 110, 90,
        // 120, 80 and on to 300 and -100, so a tie goes to the upper sector.
        for (float y : {floor + float(d), floor - float(d)}) {
            Sector* s = Sector_FindForPoint(level, map_state.centreX, y, map_state.centreZ);
            if (s && s->layer == map_state.layer)
                return s;
        }
    }
    return nullptr;
}

void Map_DoCommand(View*, Level* level, Actor* actor, int32_t command)
{
    AutomapState& m = map_state;
    // Scroll distance in world units, scaled by time: a frame time of 0.5 gives 30 units.
    const float step = map_FrameTime() * 60.0f;
    switch (command) {
    case MAP_CMD_RECENTRE:
        if (actor) {
            if (actor->pSector)
                m.layer = actor->pSector->layer;
            m.centreX = m.drawnX = actor->pos[0];
            m.centreZ = m.drawnZ = actor->pos[2];
        }
        break;
    case MAP_CMD_UP:
        if (!m.follow) {
            // Screen up is (-sine, cosine) in world x and z. Unrotated, with sine 0 and cosine 1,
            // this just adds step to z.
            m.centreZ += m.cosine * step;
            m.centreX -= m.sine * step;
        }
        break;
    case MAP_CMD_DOWN:
        if (!m.follow) {
            m.centreZ -= m.cosine * step;
            m.centreX += m.sine * step;
        }
        break;
    case MAP_CMD_LEFT:
        if (!m.follow) {
            m.centreX -= m.cosine * step;
            m.centreZ -= m.sine * step;
        }
        break;
    case MAP_CMD_RIGHT:
        if (!m.follow) {
            m.centreX += m.cosine * step;
            m.centreZ += m.sine * step;
        }
        break;
    case MAP_CMD_ZOOM_IN:
        // Grows by a share of the current zoom: 0.75 with a frame time of 0.1 becomes 0.825.
        // Zooming out relies on its lower bound to stay above 0.
        m.zoom = std::min(m.zoom + m.zoom * map_FrameTime(), 32.0f);
        break;
    case MAP_CMD_ZOOM_OUT:
        m.zoom = std::max(m.zoom - m.zoom * map_FrameTime(), 0.025f);
        break;
    case MAP_CMD_LAYER_UP:
    case MAP_CMD_LAYER_DOWN:
        if (m.allLayers) {
            Info_ShowMessage(671);
        } else {
            if (level) {
                // Held to the level's range; without a level the layer stays put but is still
                // announced.
                if (command == MAP_CMD_LAYER_UP)
                    m.layer = std::min(m.layer + 1.0f, float(level->maxLayer));
                else
                    m.layer = std::max(m.layer - 1.0f, float(level->minLayer));
            }
            map_ShowLayer(m.layer);
        }
        break;
    case MAP_CMD_FOLLOW_ON:
        m.follow = 1;
        break;
    case MAP_CMD_FOLLOW_OFF:
        m.follow = 0;
        break;
    case MAP_CMD_FOLLOW_TOGGLE:
        m.follow = !m.follow;
        break;
    case MAP_CMD_ALL_LAYERS:
        m.allLayers = ~m.allLayers;
        if (m.allLayers)
            Info_ShowMessage(671);
        else
            map_ShowLayer(m.layer);
        break;
    case MAP_CMD_REVEAL:
        m.reveal = m.reveal + 1 > 1 ? 0 : m.reveal + 1;
        break;
    case MAP_CMD_MOVE_TO_CENTRE: {
        // With all layers shown a point outside every sector fails as well.
        Sector* sector = map_SectorAtCentre(level);
        if (!sector || !actor) {
            Info_ShowMessage(672);
            break;
        }
        Actor_SetSector(actor, sector);
        actor->pos[0] = m.centreX;
        actor->pos[2] = m.centreZ;
        // Height and lastFloor take the same floor value, so they agree after the jump. If the map
        // was scrolled, the next draw notices the new position and follows again.
        actor->pos[1] = actor->lastFloor = Sector_FloorAt(sector, m.centreX, m.centreZ);
        break;
    }
    default:
        break;
    }
}
