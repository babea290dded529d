// The Music module: the game's side of the music driver libraries (kind
// "BRT MUSIC DRIVER"). Every such library of the drivers directory is loaded
// at once; a piece is offered to each in turn until one accepts it, and is
// then addressed by a handle whose bits 24-31 hold the driver's 1-based
// position in the list and bits 0-23 the driver's own piece id (0 = none).
// The music scripts (MuScript) are the pieces' only users.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

// ---- Life cycle ("Music") ----
int Music_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Music_SysTerminate(void);
int Music_SysStartup(void);
void Music_SysShutdown(void);
int Music_Pause(void);     // nestable; 0
void Music_Resume(void);

int Music_OpenDriver(void);      // 0 when at least one driver loaded
void Music_CloseDriver(void);
int Music_IsOpen(void);

// (type 0 or 1, name, track, reserved) -> piece handle, 0 when no driver took it.
uint32_t Music_OpenPiece(int32_t type, const char* name, uint32_t track, uint32_t reserved);
int Music_ClosePiece(uint32_t piece);    // 0 when the driver answered 0, else 1
int Music_PlayPiece(uint32_t piece);
int Music_StopPiece(uint32_t piece);
int Music_SetParam(uint32_t piece, int32_t parameter, int32_t count, float* values);
int Music_SetFadeParam(uint32_t piece, int32_t parameter, int32_t count, float* values);
int Music_GetParam(uint32_t piece, int32_t parameter, int32_t count, float* values);
int Music_GetVolume(int32_t* volume);    // 0 with the first driver's volume, 1 when not loaded
int Music_SetVolume(int32_t volume);     // 0, 1 when not loaded
// (piece out, type out, value out) -> 0 when a driver gave a message, 1 when none did.
int Music_GetMessage(uint32_t* piece, int32_t* type, int32_t* value);

// Called after Music_OpenDriver to apply the stored volumes (the interface's settings); may be 0.
void Music_SetApplyVolumes(void (*apply)(void));
using MusicApplyVolumes = void (*)(void);
MusicApplyVolumes Music_GetApplyVolumes(void);
