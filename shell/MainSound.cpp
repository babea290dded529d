// The program's sound and music; see MainSound.h.
#include "shell/MainSound.h"

#include "core/Res.h"
#include "devices/MuScript.h"
#include "devices/Music.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "shell/Main.h"
#include "shell/Platform.h"

#include <cstring>

namespace {
DigiSound* mainSound_effects[2];
bool mainSound_started;
}  // namespace

bool MainSound_Start(void)
{
    if (!Main_StartModule(Wav_SysInitialize) || !Main_StartModule(Sound_SysInitialize) ||
        !Main_StartModule(Music_SysInitialize) || !Main_StartModule(MuScript_SysInitialize))
        return false;
    mainSound_started = true;
    // The platform pauses the music while the game is away (minimised, a dialog).
    Platform_hooks.musicPause = [] { Music_Pause(); };
    Platform_hooks.musicResume = [] { Music_Resume(); };
    Sound_SetDebugList(Main_optionFlags[OPTION_SOUNDLIST] ? 1 : 0);
    if (Main_optionFlags[OPTION_NOSOUND]) {
        Main_services.statusPrint("MainSound: sound is off (nosound)\n");
        return true;
    }
    Sound_UseMaxPlayBuffers();
    if (Sound_OpenDriver(nullptr) != 0)
        Main_services.warningPrint("MainSound: no sound driver, the game plays no sounds\n");
    Sound_SetDistanceScale(1.0f);
    Sound_SetMaxDistance(145.0f);
    if (Music_OpenDriver() != 0)
        Main_services.warningPrint("MainSound: no music driver, the game plays no music\n");
    mainSound_effects[0] = Sound_RegisterDigi(MAINSOUND_BLIP, SOUND_RESOURCE_TYPE, 64);
    mainSound_effects[1] = Sound_RegisterDigi(MAINSOUND_BOOM, SOUND_RESOURCE_TYPE, 64);
    // The music plays the running level's own script (Main_LoadLevel).
    MuScript_SetVolume(100);
    Main_services.statusPrint("MainSound: sound driver %s, music %s\n", Sound_IsDriverOpen() ? "open" : "closed",
                              Music_IsOpen() ? "open" : "closed");
    return true;
}

int32_t MainSound_Play(const char* name)
{
    for (DigiSound* sound : mainSound_effects) {
        if (!sound || strcmp(sound->name, name) != 0)
            continue;
        int32_t id = Sound_CreateInstance(sound);
        if (id && Sound_PlayInstance(id) == 0)
            return id;
        return 0;
    }
    return 0;
}

int MainSound_Key(uint32_t key)
{
    if (key == MAINSOUND_KEY_BLIP)
        return MainSound_Play(MAINSOUND_BLIP) ? 1 : 0;
    if (key == MAINSOUND_KEY_BOOM)
        return MainSound_Play(MAINSOUND_BOOM) ? 1 : 0;
    return 0;
}

void MainSound_Stop(void)
{
    if (!mainSound_started)
        return;
    Sound_StopAll();
    for (DigiSound*& sound : mainSound_effects) {
        if (sound)
            Sound_UnregisterDigi(sound);
        sound = nullptr;
    }
    Platform_hooks.musicPause = nullptr;
    Platform_hooks.musicResume = nullptr;
    mainSound_started = false;
}
