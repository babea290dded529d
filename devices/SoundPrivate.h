// What the Sound module's two units share: the bound driver and the instance table.
#pragma once

#include "devices/Sound.h"

struct SoundState {
    ModuleServices* phs;
    bool initialised;
    bool started;
    SoundDriverRecord* record;   // the current driver record
    bool open;                   // its library is loaded and started
    float distanceScale;
};
extern SoundState sound_state;
extern SoundInstance sound_instances[SOUND_INSTANCE_COUNT];

ModuleServices* sound_Services(void);
// The open driver's exports, or 0.
const SoundDriverExports* sound_Driver(void);
// A fresh table: every slot clear, ids given out from 1 again.
void sound_StartInstances(void);
// Clears all 200 slots, lowering the instance counts of their sounds.
void sound_ResetInstances(void);
// The GetInstanceParams callback: the slot's parameters, 0 when not in use.
SoundStartParams* sound_GetInstParams(int32_t id);
void sound_DumpInstances(MFILE file);
