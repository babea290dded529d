// The use action: from the player's position a segment of the reach along the
// yaw at three quarters of the body's height; the sector the player stands
// in, the walls the segment crosses and the sectors behind them (also a shut
// one, where the walk then stops) get the use event, and the usable actors it
// touches a nudge message. A network client
// asks the host, which runs it for the client's actor.
#include <cmath>
#include <cstring>

#include "core/Math.h"
#include "game/Player.h"
#include "game/PlayerPrivate.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"
#include "world/Wall.h"

namespace {

constexpr uint32_t kUseEvent = 0x10;
constexpr uint32_t kUseAcrossEvent = 0x20;
constexpr uint32_t kNudge = 2003;

// The nudge message to every usable actor of the sector the segment touches.
void use_NudgeActors(Sector* sector, const CollideSegment* segment)
{
    PlayerRecord* local = Player_GetCurrent();
    Actor* from = local ? local->pActor : nullptr;
    for (Actor* a = sector->actors; a; a = a->sectorNext) {
        if (!(a->logicClass & (LC_NUDGE | LC_LOGIC)))
            continue;
        CollideResult r;
        Collide_ResetResult(&r);
        if (Collide_SegmentHitsActor(segment, a, &r) && r.hitType == COLLIDE_HIT_ACTOR)
            Dbm_SendMessage(a->netId, from ? from->netId : 0, kNudge);
    }
}

// The host's use for the actor.
void use_Run(Actor* actor, int32_t useKey, float reach)
{
    if (!std::isfinite(reach) || reach < 0.0f)
        reach = 0.0f;
    const float useY = actor->pos[1] + 0.75f * std::fabs(actor->height);
    float s, c;
    Math_SinCos(actor->yaw, &s, &c);
    CollideSegment seg{};
    seg.x0 = actor->pos[0];
    seg.z0 = actor->pos[2];
    seg.x1 = actor->pos[0] + reach * s;
    seg.z1 = actor->pos[2] + reach * c;
    seg.y0 = seg.y1 = useY;
    Collide_MakeSegment(&seg);

    uint32_t pass = DB_NewPassStamp();
    Sector* sector = actor->pSector;
    Sector_PostTriggerEvent(sector, actor, kUseEvent, uint32_t(useKey));
    use_NudgeActors(sector, &seg);
    sector->passStamp = pass;

    Sector* cur = sector;
    Wall* wall = Sector_FindWallOnSegment(cur, seg.x0, seg.z0, seg.x1, seg.z1);
    for (int guard = 0; wall && guard < 64; ++guard) {
        float fraction = 0, x = 0, z = 0;
        Sector_GetWallCrossing(&fraction, &x, &z);
        float along = Math_Distance2D(x - wall->pV1[0], z - wall->pV1[1]);
        Wall_PostTriggerEvent(wall, actor, kUseEvent, uint32_t(useKey), along, useY);
        Sector* behind = Wall_GetAdjoinAtHeight(wall, useY);
        if (!behind)
            break;
        // The sector behind hears the use before the walk looks at its
        // heights: a closed door (ceiling down at its floor) is used from
        // outside through its wall, and its elevator listens on the sector.
        if (behind->passStamp != pass) {
            Sector_PostTriggerEvent(behind, actor, kUseAcrossEvent, uint32_t(useKey));
            use_NudgeActors(behind, &seg);
            behind->passStamp = pass;
        }
        float floor = Sector_FloorAt(behind, x, z), ceiling = Sector_CeilingAt(behind, x, z);
        if (useY <= floor || useY >= ceiling)
            break;
        cur = behind;
        wall = Sector_FindNextWallOnSegment(cur);
    }
}

}  // namespace

void Player_UseObject(Actor* actor, int32_t useKey, float reach)
{
    if (!Actor_IsValid(actor) || !actor->pSector)
        return;
    int32_t own = Router_GetOwnClientID();
    if (own != 1 && own > 0) {
        uint32_t bits;
        std::memcpy(&bits, &reach, sizeof bits);
        NetMessage* msg = NetMsg_MakeDbmActorUseObject(uint32_t(useKey), bits);
        if (msg) {
            NetMsg_SetTarget(msg->bytes, actor->netId);
            NetMsg_SetSource(msg->bytes, actor->netId);
            NetMsg_Post(NetMsg_MakeAddress(0, 1, 0), 0, msg);
        }
        return;
    }
    use_Run(actor, useKey, reach);
}

void Player_HostUseObject(Actor* actor, uint32_t useKey, uint32_t reachBits)
{
    float reach;
    std::memcpy(&reach, &reachBits, sizeof reach);
    // A client's reach is never longer than the controls send.
    if (!std::isfinite(reach) || reach > PLAYER_USE_REACH)
        reach = PLAYER_USE_REACH;
    if (reach < 0.0f)
        reach = 0.0f;
    if (!Actor_IsValid(actor) || !actor->pSector)
        return;
    use_Run(actor, int32_t(useKey), reach);
}
