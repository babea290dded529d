// What the main loop's files share among themselves.
#pragma once

#include <cstdint>

// A level that did not load: the message for its kind of failure, then back
// to the menu.
void mainLoop_LoadFailed(int result);
// Frees the running recipe (when the recipes are there) and forgets it.
void mainLoop_FreeRecipe(void);
// One step of the loaded level's music script.
void mainLoop_ProcessMusic(void);
// The lobby dialog ended with a choice (0 leave, 1 join, 2 red, 3 blue).
void mainLoop_LobbyChoice(int choice);
// In a network game the player's actor stops where it is.
void mainLoop_StopPlayerActor(void);
// The screen fades to black over ms milliseconds.
void mainLoop_FadeOut(uint32_t ms);
// The level load and unload as the loop runs them: the level-loaded game
// flag and the frame counter follow the result.
int mainLoop_LoadLevel(const char* name, int withObjects);
void mainLoop_UnloadLevel(void);
// A new level: the greetings of network spawns may come again.
void mainGame_ResetLevelGreeting(void);
void main_UpdatePtSounds(void);   // the level's point sounds, when a level is loaded
