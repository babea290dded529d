// The program's sound and music; see MainSound.h.
#include "shell/MainSound.h"

#include "content/Level.h"
#include "core/Res.h"
#include "devices/MuScript.h"
#include "devices/Music.h"
#include "devices/Sound.h"
#include "devices/Wav.h"
#include "game/Misc.h"
#include "game/Player.h"
#include "shell/Main.h"
#include "shell/Platform.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceOptions.h"
#include "world/Actor.h"
#include "world/MechHooks.h"
#include "world/Sector.h"
#include "world/WorldHooks.h"

#include <cmath>
#include <cstring>

namespace {
DigiSound* mainSound_effects[2];
bool mainSound_started;
int32_t (*mainSound_interfaceMasterVolume)(void);   // the interface's own entry, back at the unwiring

DigiSound* mainSound_Digi(intptr_t sound)
{
    return reinterpret_cast<DigiSound*>(sound);
}

// A point sound of the level: looped at its point, heard from where the
// listener stands.
uint32_t mainSound_StartPoint(const PtSound* point)
{
    const int32_t id = Sound_CreateInstance(mainSound_Digi(point->pSound));
    if (!id)
        return 0;
    Sound_SetInstPosition(id, point->x, point->y, point->z);
    Sound_SetInstFlags(id, Sound_GetInstFlags(id) | SOUND_PLAY_LOOP | SOUND_PLAY_POSITIONED);
    return Sound_PlayInstance(id) == 0 ? uint32_t(id) : 0;
}

// The layer of the sector the player's actor stands in, to the nearest
// whole number; 0 without a player or an actor.
int32_t mainSound_PlayerLayer(void)
{
    const PlayerRecord* player = Main_status.player;
    const Actor* actor = player ? player->pActor : nullptr;
    if (!actor || !actor->pSector)
        return 0;
    return int32_t(std::lround(actor->pSector->layer));
}

// The interface's stored volume set, applied again.
void mainSound_ApplyVolumes(void)
{
    IFace_ApplyVolumes(nullptr);
}
}  // namespace

void MainSound_Wire(void)
{
    // Content: the level's point sounds, sector floor sounds, animated
    // texture sounds and the default pickup sound.
    Level_hooks.registerDigi = [](const char* name, int32_t priority) {
        return reinterpret_cast<intptr_t>(Sound_RegisterDigi(name, SOUND_RESOURCE_TYPE, priority));
    };
    Level_hooks.unregisterDigi = [](intptr_t sound) { Sound_UnregisterDigi(mainSound_Digi(sound)); };
    Level_hooks.startPtSound = mainSound_StartPoint;
    Level_hooks.stopPtSound = [](uint32_t instance) { Sound_StopInstance(int32_t(instance)); };
    Level_hooks.playerLayer = mainSound_PlayerLayer;

    // The world: the trigger, elevator and message sounds, their places in
    // saved games, and the listener following the player's eye.
    WorldHooks world = *WorldHooks_Get();
    world.registerDigi = [](const char* name, uint32_t type, int priority) -> WorldSound {
        return Sound_RegisterDigi(name, type, priority);
    };
    world.unregisterDigi = [](WorldSound sound) { Sound_UnregisterDigi(static_cast<DigiSound*>(sound)); };
    world.saveDigiRef = [](SaveTransferFunc transfer, WorldSound sound) {
        return Sound_SaveDigiRef(transfer, static_cast<DigiSound*>(sound));
    };
    world.restoreDigiRef = [](SaveTransferFunc transfer, WorldSound* sound) {
        DigiSound* restored = nullptr;
        const int result = Sound_RestoreDigiRef(transfer, &restored);
        *sound = restored;
        return result;
    };
    world.setViewerPosition = Sound_SetViewerPosition;
    WorldHooks_Set(&world);

    // The level mechanics' sounds at points: elevators' start, move and
    // stop sounds, animated textures' and triggers' sounds.
    Mech_hooks.playSoundAtPosition = [](WorldSound sound, Sector* sector, float x, float y, float z, int priority,
                                        int volume, int flags) {
        const float pos[3] = {x, y, z};
        return reinterpret_cast<intptr_t>(
            Misc_PlaySoundAtPosition(static_cast<DigiSound*>(sound), sector, pos, priority, volume, uint32_t(flags)));
    };
    Mech_hooks.stopSound = [](intptr_t entry) { Misc_StopSound(reinterpret_cast<PlayingSound*>(entry)); };
    Mech_hooks.setSoundPosition = [](intptr_t entry, float x, float y, float z) {
        if (const uint32_t id = Misc_GetSoundInstance(reinterpret_cast<PlayingSound*>(entry)))
            Sound_SetInstPosition(int32_t(id), x, y, z);
    };

    // The music drivers, once open, take the interface's stored volumes
    // (the music silent while the music mode is off).
    Music_SetApplyVolumes(mainSound_ApplyVolumes);

    // The interface's volume set starts from the program's master volume
    // (the current user's stored one, or the command line's), which it then
    // applies to the sound module.
    if (IFace_host.getMasterVolume != Main_GetMasterVolume)
        mainSound_interfaceMasterVolume = IFace_host.getMasterVolume;
    IFace_host.getMasterVolume = Main_GetMasterVolume;
}

void MainSound_Unwire(void)
{
    Level_hooks.registerDigi = nullptr;
    Level_hooks.unregisterDigi = nullptr;
    Level_hooks.startPtSound = nullptr;
    Level_hooks.stopPtSound = nullptr;
    Level_hooks.playerLayer = nullptr;
    WorldHooks world = *WorldHooks_Get();
    world.registerDigi = nullptr;
    world.unregisterDigi = nullptr;
    world.saveDigiRef = nullptr;
    world.restoreDigiRef = nullptr;
    world.setViewerPosition = nullptr;
    WorldHooks_Set(&world);
    Mech_hooks.playSoundAtPosition = nullptr;
    Mech_hooks.stopSound = nullptr;
    Mech_hooks.setSoundPosition = nullptr;
    Music_SetApplyVolumes(nullptr);
    if (mainSound_interfaceMasterVolume)
        IFace_host.getMasterVolume = mainSound_interfaceMasterVolume;
}

void MainSound_FillPlatformHooks(PlatformHooks* hooks)
{
    // The platform pauses the music while the game is away (minimised, a dialog).
    hooks->musicPause = [] { Music_Pause(); };
    hooks->musicResume = [] { Music_Resume(); };
}

bool MainSound_Start(void)
{
    if (!Main_StartModule(Wav_SysInitialize) || !Main_StartModule(Sound_SysInitialize) ||
        !Main_StartModule(Music_SysInitialize) || !Main_StartModule(MuScript_SysInitialize))
        return false;
    mainSound_started = true;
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
    Main_services.statusPrint("MainSound: master volume %d\n", int(Sound_GetMasterVolume()));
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
    // The run is over: the music driver closes, then the sound driver.
    if (!Main_optionFlags[OPTION_NOSOUND]) {
        const bool music = Music_IsOpen() != 0, sound = Sound_IsDriverOpen() != 0;
        Music_CloseDriver();
        Sound_CloseDriver();
        Main_services.statusPrint("MainSound: music driver %s, sound driver %s\n", music ? "closed" : "was not open",
                                  sound ? "closed" : "was not open");
    }
    mainSound_started = false;
}
