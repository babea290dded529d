// Small shared helpers of the server, the message dispatch and the scores:
// the game status as the world's hooks tell it and the own client.
#pragma once

#include <cstdint>

#include "platform/OsClock.h"
#include "world/Router.h"
#include "world/WorldHooks.h"

inline int Host_GameKind(void)
{
    const WorldHooks* w = WorldHooks_Get();
    return w->gameKind ? w->gameKind() : 0;
}
inline int Host_GameClass(void)
{
    const WorldHooks* w = WorldHooks_Get();
    return w->gameClass ? w->gameClass() : 0;
}
// A level runs while game flag bit 5 is set.
inline bool Host_LevelRunning(void)
{
    const WorldHooks* w = WorldHooks_Get();
    return !w->gameFlags || (w->gameFlags() & 0x20) != 0;
}
inline uint32_t Host_OwnClient(void) { return uint32_t(Router_GetOwnClientID()) & 255; }
// The own class-c address: (own id | c << 8) << 11.
inline MsgAddress Host_OwnAddress(uint32_t cls) { return (Host_OwnClient() | cls << 8) << 11; }
inline uint32_t Host_Now(void) { return OsClock_GetTime(); }
// A client record with a network address (not all 0xFF).
inline bool Host_ClientHasAddress(const ClientRecord* c)
{
    if (!c)
        return false;
    for (int i = 0; i < 16; ++i)
        if (c->address[i] != 0xFF)
            return true;
    return false;
}
inline Actor* Host_PlayerActor(uint32_t client)
{
    ClientRecord* c = Router_GetClient(client);
    return c ? static_cast<Actor*>(c->pActor) : nullptr;
}
