// The messaging step that every pass and every modal loop runs, the whole
// service pass of modal loops, and the world step: one frame of world time.
#include "content/Atx.h"
#include "content/Level.h"
#include "core/Task.h"
#include "devices/Sound.h"
#include "game/Misc.h"
#include "game/Shot.h"
#include "game/Weapon.h"
#include "net/DeadReck.h"
#include "shell/Main.h"
#include "shell/MainLoopPrivate.h"
#include "shell/Platform.h"
#include "world/Actor.h"
#include "world/DbmDispatch.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Server.h"

int32_t Main_frameCount;

namespace {

// The world goes on in a network game while a handler runs a menu, a
// dialog or the lobby; a local game stands still then.
void mainTick_NetworkWorldStep(void)
{
    if (!Main_status.insideDispatch || !(Main_status.gameFlags & GAMEFLAG_LEVELLOADED) || !Main_IsNetworkGame())
        return;
    Dbm_ProcessRequests();
    const int32_t game = Main_status.gameState, scenario = Main_status.scenarioState;
    const bool lobbyOrPick = scenario == SCENARIO_LOBBY || scenario == SCENARIO_PICK;
    if ((game == GAMESTATE_PLAY && (scenario == SCENARIO_PLAYING || lobbyOrPick)) ||
        (game == GAMESTATE_SETUP && lobbyOrPick))
        main_WorldStep(0);
}

}  // namespace

void main_TickWorld(void)
{
    if (Main_status.gameFlags & GAMEFLAG_RUNNING) {
        Router_ProcessMessages();
        DeadReck_ProcessRequests();
    }
    if (Server_IsActive())
        Server_ProcessRequests();
    else
        Server_DiscardRequests();
    NetMsg_Process();
    Main_NetPlayTickStats();
    mainTick_NetworkWorldStep();
}

void Main_ServiceFrame(void)
{
    Platform_ProcessMessages();
    main_TickWorld();
    Sound_Update(Main_services.getTime());
    mainLoop_ProcessMusic();
}

void main_WorldStep(int inFrame)
{
    // The costumes' frames advance with the view's scenery (MainView), which
    // also runs their logics before the frame's buffer is locked.
    if (!(Services_debugFlags & DEBUGFLAG_ANIMFREEZE)) {
        if (Main_status.gameType == GAMETYPE_NETCLIENT && Main_frameCount > 10)
            DeadReck_ProcessShatterList();
        Atx_Tick();
    }
    if (Main_status.gameFlags & GAMEFLAG_LEVELLOADED)
        Actor_ProcessAll();
    Misc_Process();
    Shot_Process();
    Weapon_Process();
    if (inFrame)
        return;
    ++Main_frameCount;
    Task_Process();
    main_UpdatePtSounds();
}

void main_UpdatePtSounds(void)
{
    MHANDLE level = Level_GetCurrent();
    if (!level || !(Main_status.gameFlags & GAMEFLAG_LEVELLOADED))
        return;
    Level_UpdatePtSounds(level);
}
