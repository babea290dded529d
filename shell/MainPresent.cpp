#include "shell/MainPresent.h"

#include <strings.h>

#include <algorithm>

#include "devices/DisplayPalette.h"
#include "devices/Graph.h"
#include "game/MiscAutoplay.h"
#include "game/MiscIntro.h"
#include "game/MiscModes.h"
#include "game/Misc.h"
#include "game/MoviePlay.h"
#include "platform/OsBackend.h"
#include "platform/OsClock.h"
#include "shell/Main.h"
#include "shell/MainDisplay.h"
#include "shell/Platform.h"
#include "shell/Rcp.h"

namespace {

constexpr uint32_t MAINPRESENT_PASS_MS = 10;             // the pace of an unattended run's passes
constexpr uint32_t MAINPRESENT_UNATTENDED_MS = 1500;     // the longest screen of an unattended run

bool mainPresent_limited;
uint32_t mainPresent_deadline;
// The palette and its protection before an opening screen: the screen after
// it finds them as it left them.
Palette mainPresent_palette;
uint8_t mainPresent_protection[256];

// The user of a presentation value: the current user ("" is the default
// user, as the drivers and the interface name it), except the music
// driver's switch ("MUSIC"), which the configuration program keeps with the
// game-wide values.
const char* mainPresent_User(const char* section)
{
    return section && strcasecmp(section, "MUSIC") == 0 ? nullptr : Main_args.userName;
}

int mainPresent_GetPreference(const char* section, const char* name, char* buffer, int32_t size)
{
    return Platform_GetUserPreference(mainPresent_User(section), section, name, buffer, size);
}

int mainPresent_SetPreference(const char* section, const char* name, const char* text)
{
    return Platform_SetUserPreference(mainPresent_User(section), section, name, text);
}

int mainPresent_QuitRequested(void)
{
    if (Main_status.loopFlags & LOOPFLAG_QUIT)
        return 1;
    return mainPresent_limited && int32_t(OsClock_GetTime() - mainPresent_deadline) >= 0 ? 1 : 0;
}

int mainPresent_LockScreen(Bitmap* screen, ClipRect* visible)
{
    if (MainDisplay_LockBack(screen) != 0)
        return 1;
    int32_t width = 0, height = 0;
    MainDisplay_GetVisibleSize(&width, &height);
    *visible = ClipRect{0, 0, std::min(width, screen->width), std::min(height, screen->height)};
    return 0;
}

void mainPresent_ClearScreens(void)
{
    Misc_ClearScreens();
}

// Around each screen: its time limit in an unattended run; the palette, its
// protection and the brightness as before afterwards.
void mainPresent_BeginScreen(void)
{
    Display_GetPaletteRange(&mainPresent_palette, 0, 256);
    Display_GetPaletteProtection(mainPresent_protection);
    const long passes = Main_GetHeadlessPasses();
    mainPresent_limited = passes >= 0 || OsBackend_IsHeadless();
    if (!mainPresent_limited)
        return;
    const uint32_t budget = passes < 0 ? 0 : uint32_t(std::min<long>(passes, 1000000)) * MAINPRESENT_PASS_MS;
    mainPresent_deadline = OsClock_GetTime() + std::min(budget, MAINPRESENT_UNATTENDED_MS);
}

void mainPresent_EndScreen(void)
{
    mainPresent_limited = false;
    Display_ClearPaletteProtection();
    Display_SetPaletteRange(&mainPresent_palette, 0, 256);
    Display_SetPaletteProtection(mainPresent_protection);
    Display_SetBrightness(255);
}

}  // namespace

// The game's players with the limits of a screen. A movie the user named on
// the command line (MOVIE_FLAG_ANY_PATH) is the whole run and plays in full.
int Main_PlayMovie(const char* name, uint32_t flags)
{
    if (flags & MOVIE_FLAG_ANY_PATH)
        return Movie_Play(name, flags);
    mainPresent_BeginScreen();
    const int result = Movie_Play(name, flags);
    mainPresent_EndScreen();
    return result;
}

int Main_PlayCredits(const char* movie, uint32_t flags, const char* text, int32_t delay)
{
    mainPresent_BeginScreen();
    const int result = Movie_PlayCredits(movie, flags, text, uint32_t(delay));
    mainPresent_EndScreen();
    return result;
}

void Main_PlayIntroText(const char* text, const char* picture)
{
    mainPresent_BeginScreen();
    Misc_PlayIntroText(text, picture);
    mainPresent_EndScreen();
}

void Main_WirePresentation(void)
{
    MiscPresentHost& host = Misc_present;
    host = MiscPresentHost{};
    host.services = &Main_services;
    host.getPreference = mainPresent_GetPreference;
    host.setPreference = mainPresent_SetPreference;
    host.recipeMode = Rcp_GetModuleMode;
    // A frame of a movie, the credits or a story page is a step of a
    // stepped script's held clock.
    host.processMessages = [] {
        Platform_StepScriptClock();
        Platform_ProcessMessages();
    };
    host.quitRequested = mainPresent_QuitRequested;
    host.lockScreen = mainPresent_LockScreen;
    host.showScreen = MainDisplay_UnlockAndFlip;
    host.clearScreens = mainPresent_ClearScreens;
}

void Main_FillPlatformPresentHooks(PlatformHooks* hooks)
{
    // Alt+T, Alt+V and Alt+M switch the presentation modes.
    hooks->toggleTextMode = [] { Misc_ToggleTextMode(); };
    hooks->toggleVoiceMode = [] { Misc_ToggleVoiceMode(); };
    hooks->toggleMusicMode = [] { Misc_ToggleMusicMode(); };
}

void Main_UnwirePresentation(void)
{
    Misc_present = MiscPresentHost{};
}
