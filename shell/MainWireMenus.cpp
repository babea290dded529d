// The program's wiring of the interface's menus once the interface has
// started: the in-game menu with its save, load and option screens, the
// question box, the level summary and the results, and what those screens
// read of the shell (game type, pause, view box, statistics, save folder).
//
// The game-options dialog reads and stores the player module's options and
// map preference, the volume dialog the music mode of the presentation.
#include <cstdio>

#include "content/Level.h"
#include "devices/Sound.h"
#include "game/Misc.h"
#include "game/MiscModes.h"
#include "game/Player.h"
#include "shell/Main.h"
#include "shell/MainDebug.h"
#include "shell/MainSave.h"
#include "shell/Platform.h"
#include "shell/Rcp.h"
#include "ui/IFaceFrontEnd.h"
#include "ui/IFaceInGame.h"
#include "ui/IFaceOptions.h"
#include "ui/IFacePopup.h"
#include "ui/IFaceSaveLoad.h"
#include "ui/IFaceSummary.h"
#include "ui/Screen.h"
#include "world/DbmScore.h"

namespace {

// The level's palette number is read first, then its field is overwritten with 255, and last the
// old number is asked for again. With palette 3 the field goes from 3 to 255 and the call asks for
// 3, so the request differs from what the level has stored.
void mainMenus_ReapplyLevelPalette(void)
{
    // Without a current level, or before its loaded flag is set, there is no palette to put back.
    MHANDLE handle = Level_GetCurrent();
    if (!handle || !(Main_status.gameFlags & GAMEFLAG_LEVELLOADED))
        return;
    auto* level = static_cast<Level*>(Main_services.handleLock(handle));
    const int index = level ? level->paletteIndex : 0;
    if (level)
        level->paletteIndex = 255;
    // The level pointer is not used past this point; the palette change takes the handle.
    Main_services.handleUnlock(handle);
    Level_ChangePalette(handle, index, 1);
}

// The player's options in the order of IFACE_OPTION_*.
struct MainMenusOption {
    int (*load)(void);
    void (*save)(int on);
};
// The option number indexes this table directly, so a row out of place would make one option load
// and store another's setting.
const MainMenusOption mainMenus_options[] = {
    {Player_LoadHeadWave, Player_SaveHeadWave},             // IFACE_OPTION_HEADWAVE
    {Player_LoadAutoAim, Player_SaveAutoAim},               // IFACE_OPTION_AUTOAIM
    {Player_LoadAutoPitch, Player_SaveAutoPitch},           // IFACE_OPTION_AUTOPITCH
    {Player_LoadCrosshair, Player_SaveCrosshair},           // IFACE_OPTION_CROSSHAIR
    {Player_LoadMovePitchReturn, Player_SaveMovePitchReturn},   // IFACE_OPTION_PITCHRETURN
};
// Derived from the table, so a new row widens the range checks below; five rows accept options 0
// to 4.
constexpr int32_t mainMenus_optionCount = int32_t(sizeof mainMenus_options / sizeof mainMenus_options[0]);

}  // namespace

// The lambdas capture nothing and read Main_status when a screen calls them, so the wiring can run
// before a game exists. The front end's network slots are filled elsewhere and stay untouched
// here.
void Main_WireMenus(void)
{
    // The front end's boxes and screens are the ones of play.
    IFace_frontEnd.messageBox = IFace_MessageBox;
    IFace_frontEnd.confirmQuit = IFace_ConfirmQuit;
    IFace_frontEnd.loadMenu = IFace_LoadMenu;
    // The front end gets -1 however the dialog ends.
    IFace_frontEnd.optionsDialog = [] {
        IFace_OptionsDialog();
        return -1;
    };

    IFaceGameHost& g = IFace_game;
    g.gameType = [] { return Main_status.gameType; };
    g.classFlags = [] {
        // Classes outside 0 to 6, such as -1 or 7, give no flags instead of reading past the
        // table.
        const int32_t c = Main_status.gameClass;
        return uint32_t(c >= 0 && c <= 6 ? Main_classFlags[c] : 0);
    };
    // This only raises the flag; the interface's modal loops see it through
    // IFace_host.quitRequested and end themselves.
    g.requestQuit = [] { Main_status.loopFlags |= LOOPFLAG_QUIT; };
    g.pauseGame = [] { Main_PauseGame(); };
    g.resumeGame = [] { Main_ResumeGame(); };
    g.invalidateScreen = Screen_Invalidate;
    // A size of zero or less returns 1 here, since -1 cast to size_t would pass as a huge buffer.
    g.makeSaveDir = [](char* buffer, int32_t size) {
        return size > 0 ? Platform_MakeSaveDir(buffer, size_t(size)) : 1;
    };
    g.reapplyLevelPalette = mainMenus_ReapplyLevelPalette;
    g.getViewBox = [] { return Main_viewBoxIndex; };
    g.setViewBox = Main_SetViewBox;
    g.putViewBox = Main_SetViewBoxIndex;
    g.viewBoxCount = Main_GetViewBoxCount;
    g.viewBoxRect = Main_GetViewBoxRect;
    // The shell and the sound module are each told the volume, so both calls are needed to keep
    // them in step.
    g.setMasterVolume = [](int32_t volume) {
        Main_SetMasterVolume(volume);
        Sound_SetMasterVolume(volume);
    };
    g.getModuleMode = [] {
        return int32_t(Rcp_GetModuleMode());
    };
    g.setModuleMode = [](int32_t mode) {
        Rcp_SetModuleMode(mode);
    };
    g.bloodSwitchAllowed = [] { return int((Main_status.gameFlags2 & GAMEFLAG2_GORESWITCH) != 0); };
    g.bloodSuppressed = [] { return int((Main_status.gameFlags2 & GAMEFLAG2_NOBLOOD) != 0); };
    // Only this bit changes; the switch permission read by bloodSwitchAllowed shares the same
    // word.
    g.setBloodSuppressed = [](int on) {
        if (on)
            Main_status.gameFlags2 |= GAMEFLAG2_NOBLOOD;
        else
            Main_status.gameFlags2 &= ~GAMEFLAG2_NOBLOOD;
    };
    g.setInvincibleCheat = [](int on) {
        if (on)
            Main_status.cheatFlags |= CHEATFLAG_INVINCIBLE;
        else
            Main_status.cheatFlags &= ~CHEATFLAG_INVINCIBLE;
    };
    g.levelStats = [] { return Main_status.levelStats; };
    g.gameTotals = [] { return static_cast<const int32_t*>(Main_status.totals); };
    g.addLevelStats = Main_AddLevelStats;
    g.getBadge = [] { return Main_status.badge; };
    g.setBadge = [](int32_t rank) { Main_status.badge = rank; };
    // Returns 1 only when the pickup succeeds; a null name or no player gives 0 without trying.
    g.givePlayerItem = [](const char* name) {
        PlayerRecord* player = Main_status.player;
        return name && player && Player_PickupItem(player, name, 0) ? 1 : 0;
    };
    g.computeScore = Main_ComputeScore;
    // An unknown option reads as 0, and saveOption ignores it.
    g.loadOption = [](int32_t option) {
        return option >= 0 && option < mainMenus_optionCount ? mainMenus_options[option].load() : 0;
    };
    g.saveOption = [](int32_t option, int on) {
        if (option >= 0 && option < mainMenus_optionCount)
            mainMenus_options[option].save(on);
    };
    g.loadMapPreference = Player_LoadMapPreference;
    g.saveMapPreference = Player_SaveMapPreference;
    g.getMusicMode = Misc_GetMusicMode;
    g.setMusicMode = Misc_SetMusicMode;
    g.setFixedColors = Misc_SetFixedColors;
    g.rankedPlayer = [](int32_t rank, char* name, int32_t size, int32_t* team, int32_t* frags, int32_t* time) {
        // One byte longer than the scoreboard's name field, leaving room for a terminator after a
        // name that fills it.
        char entry[sizeof(ScoreboardEntry::name) + 1] = "";
        uint32_t side = 0;
        // With no player at this rank, name and team are left as the caller had them.
        if (!Dbm_GetRankedPlayer(rank, entry, nullptr, &side, frags, time))
            return 0;
        entry[sizeof entry - 1] = 0;
        // A longer name is cut to fit: size 8 keeps seven characters and the terminator. The name
        // may be null, but team may not.
        if (name && size > 0)
            snprintf(name, size_t(size), "%s", entry);
        *team = int32_t(side);
        return 1;
    };
    g.teamScores = [](int32_t* red, int32_t* blue) {
        *red = Dbm_GetTeamScore(TEAM_RED);
        *blue = Dbm_GetTeamScore(TEAM_BLUE);
    };
}

// Clears just the four front-end slots that Main_WireMenus fills; mainWire_Network(false) clears
// the network ones.
void Main_UnwireMenus(void)
{
    IFace_frontEnd.messageBox = nullptr;
    IFace_frontEnd.confirmQuit = nullptr;
    IFace_frontEnd.loadMenu = nullptr;
    IFace_frontEnd.optionsDialog = nullptr;
    IFace_ResetGameHost();
}
