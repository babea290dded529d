// The player's play options, kept as the current user's preferences in the
// section "Options", the automap's mode and flags, and the six cheat toggles.
#include <cstring>
#include <strings.h>

#include "game/Inv.h"
#include "game/Player.h"
#include "game/PlayerPrivate.h"

namespace {

constexpr char kSection[] = "Options";

// The five options and mapPreference have text counterparts in the preferences. The map mode, the
// map flags and the cheat toggles are kept in memory alone.
struct PlayerOptionState {
    int32_t movePitchReturn;
    int32_t autoPitch;
    int32_t autoAim;
    int32_t headWave;
    int32_t crosshair;
    int32_t mapPreference;   // 2..5, 0 before it was read
    int32_t mapMode;         // 0 off, 1, 2..5
    uint32_t mapFlags;
    int32_t fastJump, infiniteFuel, jetpack, damageBoost, slot9Movement, scopeLight;
};
// The option flags start at the defaults the loaders below use, so an option not loaded yet
// behaves like a missing one.
PlayerOptionState opt = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Returns 0 when the text was read. Without a hook the result is 1 and the buffer holds an empty
// string, so callers take their default path. The last byte is forced to 0 so that the text ends
// inside the buffer however much the hook filled.
int opt_Read(const char* key, char* buffer, int32_t size)
{
    buffer[0] = 0;
    if (!Player_hooks.getPreference)
        return 1;
    int r = Player_hooks.getPreference(kSection, key, buffer, size);
    buffer[size - 1] = 0;
    return r;
}

void opt_Write(const char* key, const char* text)
{
    if (Player_hooks.setPreference)
        Player_hooks.setPreference(kSection, key, text);
}

// One boolean option: the stored value; a missing or invalid text is
// replaced by the default, which also sets the flag (or flags).
int opt_LoadBool(const char* key, bool defaultOn, int32_t* flag, int32_t* second)
{
    const char* defaultText = defaultOn ? "TRUE" : "FALSE";
    char text[256];
    if (opt_Read(key, text, sizeof text) != 0) {
        opt_Write(key, defaultText);
        *flag = defaultOn;
        if (second)
            *second = defaultOn;
        // Lets the comparison below return the default.
        std::strcpy(text, defaultText);
    }
    // A valid text, in upper or lower case, is just returned and the flag keeps its old value; the
    // caller has to pass the result on, for instance through player_SetOptionFlags. With AutoPitch
    // stored as "false" the result is 0, while opt.autoPitch stays 1 until then.
    if (strcasecmp(text, "TRUE") == 0)
        return 1;
    if (strcasecmp(text, "FALSE") == 0)
        return 0;
    opt_Write(key, defaultText);
    *flag = defaultOn;
    if (second)
        *second = defaultOn;
    return defaultOn ? 1 : 0;
}

// Keeps a non-zero value as 1 and writes the same words that opt_LoadBool accepts.
void opt_SaveBool(const char* key, int on, int32_t* flag)
{
    opt_Write(key, on ? "TRUE" : "FALSE");
    *flag = on ? 1 : 0;
}

// With the hook set, the mode is handed over and opt.mapMode is not touched here; it changes when
// Player_SetMapMode is called.
void opt_SwitchMap(int32_t mode)
{
    if (Player_hooks.mapSetMode)
        Player_hooks.mapSetMode(mode);
    else
        Player_SetMapMode(mode);
}

}  // namespace

// ---- Options --------------------------------------------------------------------------------

int Player_LoadMovePitchReturn(void) { return opt_LoadBool("MovePitchReturn", false, &opt.movePitchReturn, nullptr); }
int Player_LoadAutoPitch(void) { return opt_LoadBool("AutoPitch", true, &opt.autoPitch, &player_autoPitchActive); }
int Player_LoadAutoAim(void) { return opt_LoadBool("AutoAim", true, &opt.autoAim, nullptr); }
int Player_LoadHeadWave(void) { return opt_LoadBool("HeadWave", true, &opt.headWave, nullptr); }
int Player_LoadCrosshair(void) { return opt_LoadBool("Crosshair", false, &opt.crosshair, nullptr); }

void Player_SaveMovePitchReturn(int on) { opt_SaveBool("MovePitchReturn", on, &opt.movePitchReturn); }
void Player_SaveAutoPitch(int on)
{
    opt_SaveBool("AutoPitch", on, &opt.autoPitch);
    // Switching the option on also activates it at once. Switching it off leaves
    // player_autoPitchActive as it is, unlike player_SetOptionFlags, which copies the value both
    // ways.
    if (on)
        player_autoPitchActive = 1;
}
void Player_SaveAutoAim(int on) { opt_SaveBool("AutoAim", on, &opt.autoAim); }
void Player_SaveHeadWave(int on) { opt_SaveBool("HeadWave", on, &opt.headWave); }
void Player_SaveCrosshair(int on) { opt_SaveBool("Crosshair", on, &opt.crosshair); }

int Player_GetAutoAim(void) { return opt.autoAim; }
int Player_GetCrosshair(void) { return opt.crosshair; }
int Player_GetMovePitchReturn(void) { return opt.movePitchReturn; }
int Player_GetAutoPitch(void) { return opt.autoPitch; }
int Player_GetHeadWave(void) { return opt.headWave; }

// Takes over values already decided, without writing a preference. They are kept as given, not
// reduced to 0 or 1.
void player_SetOptionFlags(int movePitchReturn, int autoPitch, int autoAim, int headWave, int crosshair)
{
    opt.movePitchReturn = movePitchReturn;
    opt.autoPitch = autoPitch;
    player_autoPitchActive = autoPitch;
    opt.autoAim = autoAim;
    opt.headWave = headWave;
    opt.crosshair = crosshair;
}

// Writes no preference and does not tell the automap hook.
void player_ResetMapState(void)
{
    opt.mapPreference = 0;
    opt.mapMode = 0;
    opt.mapFlags = 0;
}

int32_t Player_LoadMapPreference(void)
{
    char text[256];
    if (opt_Read("MapPreference", text, sizeof text) != 0) {
        opt_Write("MapPreference", "mapoverlay maporiented");
        // The fallback is stored, and a map that is on switches to it at once. A text that was
        // read is only turned into the return value.
        opt.mapPreference = 3;
        if (opt.mapMode != 0)
            opt_SwitchMap(3);
        std::strcpy(text, "mapoverlay maporiented");
    }
    // Substring tests, case as written.
    if (std::strstr(text, "mapoffscreen"))
        return std::strstr(text, "mapaligned") ? 4 : 5;
    // A text with neither word ends up as 3, like the default; "mapoffscreen mapaligned" has given
    // 4 above.
    return std::strstr(text, "mapaligned") ? 2 : 3;
}

void Player_SaveMapPreference(int32_t mode)
{
    const char* text;
    // Each text reads back as its own mode in Player_LoadMapPreference. Mode 3 shares the default
    // with values out of range, so 0 or 7 is kept and saved as 3.
    switch (mode) {
    case 2: text = "mapoverlay mapaligned"; break;
    case 4: text = "mapoffscreen mapaligned"; break;
    case 5: text = "mapoffscreen maporiented"; break;
    default: text = "mapoverlay maporiented"; mode = 3; break;
    }
    opt.mapPreference = mode;
    // A map that is off stays off; the new preference is just remembered.
    if (opt.mapMode != 0)
        opt_SwitchMap(mode);
    opt_Write("MapPreference", text);
}

int32_t Player_GetMapPreference(void) { return opt.mapPreference; }
void player_SetMapPreference(int32_t mode) { opt.mapPreference = mode; }
int32_t Player_GetMapMode(void) { return opt.mapMode; }
void Player_SetMapMode(int32_t mode) { opt.mapMode = mode; }
uint32_t Player_GetMapFlags(void) { return opt.mapFlags; }
void Player_SetMapFlags(uint32_t flags) { opt.mapFlags = flags; }

void player_SwitchMap(int32_t mode)
{
    opt_SwitchMap(mode);
}

// ---- Cheat toggles ------------------------------------------------------------------------------

void Player_ToggleFastJump(void) { opt.fastJump = !opt.fastJump; }
void Player_SetFastJump(int on) { opt.fastJump = on ? 1 : 0; }
int Player_GetFastJump(void) { return opt.fastJump; }

void Player_ToggleInfiniteFuel(void)
{
    opt.infiniteFuel = !opt.infiniteFuel;
    if (opt.infiniteFuel) {
        player_AddLampFuel(100);
        player_AddLampFuel(100);
    }
}
// Adds fuel on each call with a non-zero argument, even if the cheat was already on. Switching off
// takes none back.
void Player_SetInfiniteFuel(int on)
{
    opt.infiniteFuel = on ? 1 : 0;
    if (on)
        player_AddLampFuel(100);
}
int Player_GetInfiniteFuel(void) { return opt.infiniteFuel; }

void Player_ToggleJetpack(void) { opt.jetpack = !opt.jetpack; }
void Player_SetJetpack(int on) { opt.jetpack = on ? 1 : 0; }
int Player_GetJetpack(void) { return opt.jetpack; }

void Player_ToggleDamageBoost(void) { opt.damageBoost = !opt.damageBoost; }
void Player_SetDamageBoost(int on) { opt.damageBoost = on ? 1 : 0; }
int Player_GetDamageBoost(void) { return opt.damageBoost; }

void Player_ToggleSlot9Movement(void) { opt.slot9Movement = !opt.slot9Movement; }
void Player_SetSlot9Movement(int on) { opt.slot9Movement = on ? 1 : 0; }
int Player_GetSlot9Movement(void) { return opt.slot9Movement; }

int Player_ToggleScopeLight(void)
{
    opt.scopeLight = !opt.scopeLight;
    return opt.scopeLight;
}
void Player_SetScopeLight(int on) { opt.scopeLight = on ? 1 : 0; }
int Player_GetScopeLight(void) { return opt.scopeLight; }
