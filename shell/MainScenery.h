// The level's sprite characters in the program until the actor module runs
// in it: an object of the level whose item file names a sprite costume
// (ANIM *.nwx) becomes an actor record that the renderer collects and draws,
// walking a slow circle around its place so that it is seen from every side.
#pragma once

#include <cstdint>

struct Level;
struct Sector;

// Starts the sprite module and registers the 'WAXF' costumes (once). false
// when the module does not start.
bool MainScenery_Start(void);
// The level loader's object hook: a character for an object whose item
// names a costume; anything else is left alone.
void MainScenery_CreateObject(const char* name, Sector* sector, float x, float y, float z, int flag,
                              uint32_t objectId, uint32_t flags, int16_t pitch, int16_t yaw, int16_t roll);
// Advances every costume's animation and moves the characters.
void MainScenery_Tick(const Level* level);
// Takes the characters out of their sectors and frees them (before the level goes).
void MainScenery_Clear(void);
int32_t MainScenery_Count(void);
