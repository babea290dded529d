// The engine module ("Tarn System"): the renderer's one module in the
// registry. It owns the World and creates the two views the game draws: the
// main view (screen size, 90-degree field of view) and the square scope view.
#pragma once

#include <cstdint>

#include "core/Module.h"

// Keeps the services, fills desc (pause and resume answer 0) and
// initialises the World's own life cycle. 0, or 1 when already initialised.
int Tarn_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Tarn_SysTerminate(void);
// Starts the World, builds the math tables, creates the main view
// (screen size, fov 4096) and the scope view (scope size, fov 273), chooses
// the block copy. 1 before initialise, when already started, or when a view
// cannot be made.
int Tarn_SysStartup(void);
void Tarn_SysShutdown(void);   // destroys every view, frees every light
int Tarn_SysSave(SaveTransferFunc transfer);     // header "TarB", 1, 0 only
int Tarn_SysRestore(SaveTransferFunc transfer);  // 0 when the header matches, else 1
// Size of the main view; the scope size becomes width * 53 / 320. Returns 0.
int Tarn_SetScreenSize(int32_t width, int32_t height, int32_t depth);
int32_t Tarn_GetScopeSize(void);
