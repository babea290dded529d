// The options dialog (view size with a live preview, brightness, the input
// drivers' own configuration dialogs), the volume dialog (previewed at once,
// undone by cancel) and the game-option dialog, with the stored volume set
// and the invincibility preference. All three run modally on the dialog
// engine.
#pragma once

#include <cstdint>

#include "ui/IFaceDialog.h"

struct IFaceVolumes;

// Dialog procedures.
uintptr_t iface_ControlsProc(IFACE_DIALOG dialog, int32_t message, uintptr_t p1, uintptr_t p2);
uintptr_t iface_VolumesProc(IFACE_DIALOG dialog, int32_t message, uintptr_t p1, uintptr_t p2);
uintptr_t iface_GameOptionsProc(IFACE_DIALOG dialog, int32_t message, uintptr_t p1, uintptr_t p2);

// Run the dialogs modally (options: "NC1.PCX", volumes: "VOLUMES.PCX",
// game options: "nc2.PCX"). Each returns when OK, cancel or Esc ends it.
void IFace_OptionsDialog(void);
void IFace_VolumeDialog(void);
void IFace_GameOptionsDialog(void);

// Applies a volume set (0: the stored one): master, the stream, the two
// sound groups and the music (only while the music mode is 1), each scaled
// by master / 127.
void IFace_ApplyVolumes(const IFaceVolumes* volumes);
int IFace_GetInvincibility(void);        // 1 when "Cheats"/"Invincibility" begins with "Y"
int IFace_SetInvincibility(int on);      // writes "Y"/"N"; 1 for "Y"

// The control tables (the tests read them).
extern IFACE_CONTROLS iface_optionsControls[];
extern IFACE_CONTROLS iface_volumeControls[];
extern IFACE_CONTROLS iface_gameOptionControls[];
