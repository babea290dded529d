// What the FX module's files share.
#pragma once

#include "core/ModuleLife.h"
#include "game/FX.h"

extern ModuleLife fx_life;

inline ModuleServices* fx_Services(void)
{
    return ModuleLife_Services(&fx_life);
}

// A particle: a local actor with one more use of the sprite, a random size,
// NO_COLLIDE, the FX bit and the named logic. 0 when no actor can be had.
Actor* fx_NewParticle(intptr_t sprite, Sector* sector, const float pos[3], const char* logic);
// The per-level sprites the logics need.
intptr_t fx_Sprite(int index);
enum : int {
    FX_SPRITE_SPLASH_SMALL,
    FX_SPRITE_SPLASH,
    FX_SPRITE_BULLET_HOLE,
    FX_SPRITE_DUST,
    FX_SPRITE_BLOOD,
    FX_SPRITE_BUBBLE,
    FX_SPRITE_FIRE1,
    FX_SPRITE_FIRE2,
    FX_SPRITES,
};
// Level cars: drop every record (level close).
void fx_ForgetMineCars(void);
