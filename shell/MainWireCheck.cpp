// The wiring check: the hook tables that stay in the program (links from a
// lower module up to one it must not call, run-time choices and the services
// tables), listed slot by slot, and the developer-mode report of what the
// program left empty.
//
// Tables that only live while something runs (a level's texture resolver, a
// lobby's chat receiver) and per-call records (a collision query's filters)
// are not listed: they are filled by whoever opens them.
#include "shell/MainWireCheck.h"

#include <string>
#include <utility>
#include <vector>

#include "content/Atx.h"
#include "content/Level.h"
#include "content/Texture.h"
#include "content/Wax.h"
#include "core/Services.h"
#include "core/Term.h"
#include "devices/Config.h"
#include "devices/Control.h"
#include "devices/Display.h"
#include "devices/DisplayPalette.h"
#include "devices/Drivers.h"
#include "devices/Music.h"
#include "devices/TermDraw.h"
#include "engine/Scope.h"
#include "engine/View.h"
#include "game/Gen.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "game/MiscModes.h"
#include "game/Pickup.h"
#include "game/Player.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "net/Net.h"
#include "shell/Main.h"
#include "shell/Platform.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceMulti.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/Elevator.h"
#include "world/HostHooks.h"
#include "world/MechHooks.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Trigger.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// Walks the program's hook tables slot by slot and reports on what they hold. Main_VisitHookSlots
// hands the slots of the listed tables to a visitor in a fixed sequence, and the note, compare and
// empty-slot functions are visitors over it. Main_NoteWiring has to run before
// Main_CheckWiringKept, which matches slots with mainWire_noted by position, so the sequence must
// not depend on anything that changes at run time. A table left out of the list is neither
// compared nor reported as empty. The free-callback report stands apart: it walks the wall and
// sector callbacks through their getters.
void Main_VisitHookSlots(const std::function<void(const HookSlot&)>& visit)
{
    // Core and devices.
    HOOKTABLE_DESCRIBE(ModuleServices, Main_services, MODULE_SERVICES_SLOTS, visit);
    HOOKTABLE_DESCRIBE(TermDrawHooks, *Term_GetDrawHooks(), TERM_DRAW_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(TermKeySource, *Term_GetKeySource(), TERM_KEY_SOURCE_SLOTS, visit);
    HOOKTABLE_DESCRIBE(TermDrawDisplay, *TermDraw_GetDisplay(), TERM_DRAW_DISPLAY_SLOTS, visit);
    HOOKTABLE_DESCRIBE(DriversHost, *Drivers_GetHost(), DRIVERS_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(_AppServices, appServices, APP_SERVICES_SLOTS, visit);
    HOOKTABLE_DESCRIBE(ConfigHost, *Config_GetHost(), CONFIG_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(ControlHost, *Control_GetHost(), CONTROL_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(DisplayPaletteLink, *Display_GetPaletteLink(), DISPLAY_PALETTE_LINK_SLOTS, visit);
    // A lone function pointer has no table type or slot list to take names from, so both names are
    // written by hand; the reports join them as Display.restoreWindow.
    HOOKTABLE_DESCRIBE_ONE("Display", "restoreWindow", Display_GetRestoreWindowFunc(), visit);
    HOOKTABLE_DESCRIBE_ONE("Music", "applyVolumes", Music_GetApplyVolumes(), visit);

    // Content and the world.
    HOOKTABLE_DESCRIBE(LevelHooks, Level_hooks, LEVEL_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(LevelRestoreHooks, Level_restoreHooks, LEVEL_RESTORE_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE_ONE("Texture", "falloffBuilder", Texture_GetFalloffBuilder(), visit);
    HOOKTABLE_DESCRIBE_ONE("Wax", "logicCall", Wax_GetLogicCaller(), visit);
    HOOKTABLE_DESCRIBE_ONE("Wax", "showMessage", Wax_GetMessageShower(), visit);
    HOOKTABLE_DESCRIBE(WorldHooks, *WorldHooks_Get(), WORLD_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(HostHooks, *HostHooks_Get(), HOST_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(MechHooks, Mech_hooks, MECH_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(PhysicsHooks, *Physics_GetHooks(), PHYSICS_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(TriggerGeneratorHooks, Trigger_generatorHooks, TRIGGER_GENERATOR_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(RouterHooks, *Router_GetHooks(), ROUTER_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(NetMsgUpkeep, *NetMsg_GetUpkeep(), NET_MSG_UPKEEP_SLOTS, visit);
    HOOKTABLE_DESCRIBE_ONE("Collide", "pixelTest", Collide_GetPixelTest(), visit);

    // The renderer.
    HOOKTABLE_DESCRIBE(ScopeHooks, Scope_hooks, SCOPE_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE_ONE("View", "eyeBob", View_GetEyeBobHook(), visit);

    // The game.
    HOOKTABLE_DESCRIBE(GenHooks, Gen_hooks, GEN_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(LogicHooks, Logic_hooks, LOGIC_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(MiscHooks, Misc_hooks, MISC_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(MiscPresentHost, Misc_present, MISC_PRESENT_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(PickupHooks, Pickup_hooks, PICKUP_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(PlayerHooks, Player_hooks, PLAYER_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(ShotHooks, *Shot_GetHooks(), SHOT_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(WeaponHooks, *Weapon_GetHooks(), WEAPON_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(WeaponPanelHooks, *Weapon_GetPanelHooks(), WEAPON_PANEL_HOOKS_SLOTS, visit);

    // Network and the interface.
    HOOKTABLE_DESCRIBE(NetworkHost, *Network_GetHost(), NETWORK_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(IFaceHost, IFace_host, IFACE_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(IFaceFrontEndHost, IFace_frontEnd, IFACE_FRONT_END_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(IFaceGameHost, IFace_game, IFACE_GAME_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(IFaceLobbyHost, IFace_lobby, IFACE_LOBBY_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(IFaceMultiHost, IFace_multi, IFACE_MULTI_HOST_SLOTS, visit);
    HOOKTABLE_DESCRIBE(ScreenGameHooks, ScreenGame_hooks, SCREEN_GAME_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(ScreenShellHooks, ScreenShell_hooks, SCREEN_SHELL_HOOKS_SLOTS, visit);
    HOOKTABLE_DESCRIBE(ScreenScoreHooks, ScreenScore_hooks, SCREEN_SCORE_HOOKS_SLOTS, visit);

    // The platform layer (the configuration program hosts the same window layer).
    HOOKTABLE_DESCRIBE(PlatformHooks, Platform_hooks, PLATFORM_HOOKS_SLOTS, visit);
}

namespace {

// The function values of the last noted pass, in visiting order. No names are kept, so an entry's
// index is its only link to a slot; an empty vector means nothing was noted.
std::vector<uintptr_t> mainWire_noted;

}  // namespace

void Main_NoteWiring(void)
{
    mainWire_noted.clear();
    // Empty slots are stored too. Skipping them would shift the later entries, and the compare
    // would then match them with the wrong slots.
    Main_VisitHookSlots([](const HookSlot& slot) { mainWire_noted.push_back(slot.function); });
}

int Main_CheckWiringKept(const char* when)
{
    // Without a noted pass the index test below would fail for each slot and report them all as
    // changed.
    if (mainWire_noted.empty())
        return 0;
    size_t index = 0;
    int changed = 0, kept = 0;
    Main_VisitHookSlots([&](const HookSlot& slot) {
        // The bounds test comes first so that a slot beyond the noted ones is never read from the
        // vector; it counts as changed. With A, B, C noted and A, X, C found, kept ends at 2,
        // changed at 1, and one warning names the second slot.
        if (index < mainWire_noted.size() && mainWire_noted[index] == slot.function) {
            ++kept;
        } else {
            ++changed;
            Main_services.warningPrint("Main_CheckWiring: %s.%s changed after %s\n", slot.table, slot.name, when);
        }
        ++index;
    });
    Main_services.statusPrint("Main_CheckWiring: %d slots kept after %s\n", kept, when);
    // The noted values are not refreshed here, so a slot that stays different is reported again by
    // later checks until Main_NoteWiring runs anew.
    return changed;
}

int Main_LogEmptySlots(void)
{
    int empty = 0;
    Main_VisitHookSlots([&empty](const HookSlot& slot) {
        // A filled slot returns from the lambda only, so the walk goes on to the next slot.
        if (slot.filled)
            return;
        ++empty;
        Main_services.warningPrint("Main_CheckWiring: %s.%s is empty\n", slot.table, slot.name);
    });
    return empty;
}

// One line of the free-callback report: each function of the list by name.
template <typename Func, size_t N>
static void mainWire_LogCallbacks(const char* kind, Func (*get)(int), const std::pair<Func, const char*> (&known)[N])
{
    std::string line;
    // Asks for index 0, 1, 2 and so on until the getter returns null, so the callbacks must be
    // stored without gaps and the getter must answer null past the last one.
    for (int i = 0; Func fn = get(i); ++i) {
        // Stays in place when no entry matches, so an unlisted callback still keeps its position
        // in the printed order.
        const char* name = "other";
        for (const auto& [function, label] : known)
            if (function == fn)
                name = label;
        // The space goes before each name, which is why the format below has none after its colon.
        // Two callbacks give "callbacks: Atx_OnWallFree other"; with none registered the line ends
        // at the colon.
        line += ' ';
        line += name;
    }
    Main_services.statusPrint("Main_CheckWiring: %s free callbacks:%s\n", kind, line.c_str());
}

void Main_LogFreeCallbacks(void)
{
    // These lists only translate addresses into names. Their order does not affect the report, and
    // a listed function that is not registered does not appear in it. A newly registered callback
    // needs an entry here to be printed by name.
    static const std::pair<WallDeleteFunc, const char*> walls[] = {
        {Atx_OnWallFree, "Atx_OnWallFree"},
        {Elevator_OnWallFree, "Elevator_OnWallFree"},
        {Trigger_OnWallFree, "Trigger_OnWallFree"},
    };
    static const std::pair<SectorDeleteFunc, const char*> sectors[] = {
        {actor_FreeSectorActors, "actor_FreeSectorActors"},
        {Gen_OnSectorFree, "Gen_OnSectorFree"},
        {Atx_OnSectorFree, "Atx_OnSectorFree"},
        {Elevator_OnSectorFree, "Elevator_OnSectorFree"},
        {Trigger_OnSectorFree, "Trigger_OnSectorFree"},
    };
    mainWire_LogCallbacks("wall", Wall_GetDeleteCallback, walls);
    mainWire_LogCallbacks("sector", Sector_GetDeleteCallback, sectors);
}
