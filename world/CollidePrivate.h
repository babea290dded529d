// Shared between the collision module's files; not for other modules.
#pragma once

#include "core/Services.h"
#include "world/WorldTypes.h"

ModuleServices* collide_Services(void);
// 1 while the debug flag that freezes logics is set (actors are not hit).
int collide_LogicsFrozen(void);
// The bottom of an actor's body: y, or for a hanging actor (negative height)
// the ceiling above it less its height.
float collide_ActorBottom(const Actor* actor);
