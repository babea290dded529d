// The program's sound and music: starts the WAV, Sound, Music and MuScript
// modules, opens the sound driver and the music drivers (the music plays
// the running level's own script), and plays the demo's effects on keys (Space: "blip.wav",
// B: "boom.wav"). Without an audio device (or with the "nosound" option)
// everything runs silently: the drivers' mix then follows the clock.
#pragma once

#include <cstdint>

inline constexpr char MAINSOUND_BLIP[] = "blip.wav";
inline constexpr char MAINSOUND_BOOM[] = "boom.wav";
constexpr uint32_t MAINSOUND_KEY_BLIP = 0x39;   // Space
constexpr uint32_t MAINSOUND_KEY_BOOM = 0x30;   // B

// Gives the modules below the game their sounds: the level's point, floor
// and animated-texture sounds, the world's and the level mechanics' sounds,
// the listener that follows the player, the interface's volumes applied
// when the music drivers open, and the inventory's listed sounds. Called
// once by the program's wiring; MainSound_Unwire empties the same slots.
void MainSound_Wire(void);
void MainSound_Unwire(void);
// Starts the modules and the drivers. False when a module did not start.
bool MainSound_Start(void);
// The music's pause and resume as the platform's hooks; the program's wiring
// (MainPlatform_Wire) takes them.
struct PlatformHooks;
void MainSound_FillPlatformHooks(PlatformHooks* hooks);
// A key typed in the title frame: 1 when it played a sound.
int MainSound_Key(uint32_t key);
// Plays an effect by name: the instance id, 0 when nothing plays.
int32_t MainSound_Play(const char* name);
// Stops the music and drops the demo's sounds (before the modules shut down).
void MainSound_Stop(void);
