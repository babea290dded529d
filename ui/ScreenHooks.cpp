// The status display's reading hooks and their defaults.
#include "ui/ScreenHooks.h"

#include "world/DbmScore.h"
#include "world/Router.h"

ScreenGameHooks ScreenGame_hooks;
ScreenShellHooks ScreenShell_hooks;
ScreenScoreHooks ScreenScore_hooks;

namespace {

const char* screenHooks_ClientName(uint32_t client)
{
    const ClientRecord* record = Router_GetClient(client);
    return record ? record->name : "";
}

Actor* screenHooks_ClientActor(uint32_t client)
{
    const ClientRecord* record = Router_GetClient(client);
    return record ? static_cast<Actor*>(record->pActor) : nullptr;
}

void screenHooks_SetScoreDefaults(void)
{
    ScreenScore_hooks = ScreenScoreHooks{};
    ScreenScore_hooks.sortedCount = Dbm_GetSortedCount;
    ScreenScore_hooks.sorted = Dbm_GetSorted;
    ScreenScore_hooks.frags = Dbm_GetFrags;
    ScreenScore_hooks.holdTime = Dbm_GetHoldTime;
    ScreenScore_hooks.teamScore = Dbm_GetTeamScore;
    ScreenScore_hooks.clientName = screenHooks_ClientName;
    ScreenScore_hooks.clientActor = screenHooks_ClientActor;
    ScreenScore_hooks.ownClient = Router_GetOwnClientID;
    ScreenScore_hooks.defaultLetter = [] { return uint8_t('A'); };
}

// Fills the score table during static initialisation, before main; the comma expression gives the
// constant its 0. Initialisers in other source files may run earlier and still find the slots
// empty.
const int screenHooks_ready = (screenHooks_SetScoreDefaults(), 0);

}  // namespace

// Empties the game and shell tables, so the modules that fill them must do so again afterwards,
// while the score table has its defaults back on return.
void ScreenHooks_Reset(void)
{
    ScreenGame_hooks = ScreenGameHooks{};
    ScreenShell_hooks = ScreenShellHooks{};
    screenHooks_SetScoreDefaults();
}
