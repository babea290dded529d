/*
 * Keeps the presentation modes as short decimal strings in the user's preferences, reached through
 * the hooks of Misc_present. No mode is cached: each getter reads the store again, and each toggle
 * reads, flips, writes and then shows a message. Music takes a longer path, because its driver
 * entry is checked before the mode is touched.
 */
#include "game/MiscModes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "ui/Info.h"
#include "ui/IFaceOptions.h"

MiscPresentHost Misc_present;

namespace {

// Enough for any 32-bit number, whose longest form, -2147483648, takes 12 bytes with its
// terminator.
constexpr int32_t MODES_VALUE_SIZE = 20;

// Text table ids of the confirmations: on, off.
struct ModesMessages {
    int32_t on, off;
};
constexpr ModesMessages MODES_TEXT{10, 11}, MODES_VOICE{12, 13}, MODES_MUSIC{14, 15}, MODES_SFX{16, 17};
constexpr int32_t MODES_NO_MUSIC_DRIVER = 20;

// The value into buffer (the default stays when it is missing).
void modes_Read(const char* section, const char* name, const char* fallback, char (&buffer)[MODES_VALUE_SIZE])
{
    // The fallback goes in first because the hook leaves the buffer alone when it finds nothing.
    snprintf(buffer, sizeof buffer, "%s", fallback);
    if (Misc_present.getPreference)
        Misc_present.getPreference(section, name, buffer, MODES_VALUE_SIZE);
    buffer[MODES_VALUE_SIZE - 1] = 0;
}

void modes_Write(const char* section, const char* name, const char* text)
{
    if (Misc_present.setPreference)
        Misc_present.setPreference(section, name, text);
}

// Missing or non-numeric text gives 0, which counts as off.
int32_t modes_GetNumber(const char* name)
{
    char value[MODES_VALUE_SIZE];
    modes_Read(nullptr, name, "", value);
    return int32_t(strtol(value, nullptr, 10));
}

void modes_SetNumber(const char* name, int32_t number)
{
    char value[MODES_VALUE_SIZE];
    snprintf(value, sizeof value, "%d", number);
    modes_Write(nullptr, name, value);
}

// Any non-zero number counts as on, so a stored 5 flips to 0 and then to 1.
int32_t modes_Toggle(const char* name, ModesMessages messages)
{
    const int32_t state = modes_GetNumber(name) == 0 ? 1 : 0;
    modes_SetNumber(name, state);
    Info_ShowMessage(state ? messages.on : messages.off);
    return state;
}

// The fallback decides for a user without the entry: "Y" makes the driver active, an empty string
// inactive. Only the first letter counts, in either case.
bool modes_MusicDriverActive(const char* fallback, bool storeBack)
{
    char active[MODES_VALUE_SIZE];
    modes_Read("MUSIC", "Active", fallback, active);
    if (storeBack)
        modes_Write("MUSIC", "Active", active);
    return toupper(static_cast<unsigned char>(active[0])) == 'Y';
}

}  // namespace

ModuleServices* Misc_PresentServices(void)
{
    return Misc_present.services ? Misc_present.services : Services_GetDefaults();
}

int32_t Misc_GetTextMode(void)
{
    return modes_GetNumber("TextMode");
}

int32_t Misc_GetVoiceMode(void)
{
    return modes_GetNumber("VoiceMode");
}

int32_t Misc_GetSfxMode(void)
{
    return modes_GetNumber("SfxMode");
}

int32_t Misc_ToggleTextMode(void)
{
    return modes_Toggle("TextMode", MODES_TEXT);
}

int32_t Misc_ToggleVoiceMode(void)
{
    return modes_Toggle("VoiceMode", MODES_VOICE);
}

int32_t Misc_ToggleSfxMode(void)
{
    return modes_Toggle("SfxMode", MODES_SFX);
}

int32_t Misc_GetMusicMode(void)
{
    if (!modes_MusicDriverActive("Y", true))
        return -1;
    char mode[MODES_VALUE_SIZE];
    modes_Read(nullptr, "MusicMode", "1", mode);
    modes_Write(nullptr, "MusicMode", mode);
    return int32_t(strtol(mode, nullptr, 10));
}

void Misc_SetMusicMode(int32_t value)
{
    modes_SetNumber("MusicMode", value);
}

int32_t Misc_ToggleMusicMode(void)
{
    // Nothing is stored here, so a missing entry reads as no driver until Misc_GetMusicMode has
    // written its "Y".
    if (!modes_MusicDriverActive("", false)) {
        Info_ShowMessage(MODES_NO_MUSIC_DRIVER);
        return 0;
    }
    const int32_t state = Misc_GetMusicMode() == 0 ? 1 : 0;
    // Stored before the volumes are applied, since that call is not told the new state.
    Misc_SetMusicMode(state);
    Info_ShowMessage(state ? MODES_MUSIC.on : MODES_MUSIC.off);
    // The music follows at once: its stored volume, or silence.
    IFace_ApplyVolumes(nullptr);
    return state;
}
