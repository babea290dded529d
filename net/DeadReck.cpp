/*
 * Keeps player and projectile actors in step between the machines of a network game. An actor's
 * owner posts its place, velocity, angles and flags; the receivers store these in a DeadReckState
 * and carry the actor along that straight line until the next update. DeadReck_ProcessRequests
 * sends out clock queries and drains the message queue into the handlers, while DeadReck_InputFunc
 * moves each actor on its tick. The clock exchange measures how far each client's clock is from
 * the local one, so that a sender's time stamps can be read locally. The deadreck record holds
 * these offsets and the timers, and DeadReck_SysStartup must set them before the first pass.
 */
#include <cmath>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Memory.h"
#include "net/DeadReckPrivate.h"
#include "platform/OsClock.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/DB.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/HostHooks.h"
#include "world/Level.h"
#include "world/MechHooks.h"
#include "world/NetMsg.h"
#include "world/Phys.h"
#include "world/Router.h"

// A clockOffset of 0 stands for a client not measured yet: both the lag query handler and the
// newcomer loop read it that way.
DeadReckModule deadreck;

namespace {

// Received positions and velocities beyond these are refused: no actor of a
// level is that far out, and a bad update must never stop a machine.
constexpr float kPositionLimit = 1000000.0f;
constexpr float kVelocityLimit = 100000.0f;
// Only these bits of an actor's flags follow its owner. The others belong to the local machine and
// survive an update.
constexpr uint32_t kActorFlagsTaken = ACTOR_VISIBLE | ACTOR_SHADE | ACTOR_LIGHTSRC | ACTOR_NO_COLLIDE |
                                      ACTOR_CHEATER | ACTOR_DEAD;   // 0x491c

bool deadreck_Replicated(const Actor* actor)
{
    return (actor->logicClass & (LC_PLAYER | LC_PROJECTILE)) != 0;
}

MsgAddress deadreck_OwnAddress(uint32_t object)
{
    return NetMsg_MakeAddress(MSG_CLASS_DEADRECK, deadreck_OwnClient(), object);
}

bool deadreck_Finite(const float* v, float limit)
{
    // The finite test comes first because a NaN compares false with the limit and would otherwise
    // pass. A value equal to the limit is refused.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(v[i]) || std::fabs(v[i]) >= limit)
            return false;
    return true;
}

// ---- Clock messages --------------------------------------------------------------------

void deadreck_PostLag(MsgAddress to, uint32_t type, uint32_t target, uint32_t flags, uint32_t responder,
                      uint32_t querier)
{
    uint8_t r[DEADRECK_LAG_SIZE] = {};
    NetMsg_SetSource(r, deadreck_OwnAddress(0));
    NetMsg_SetTarget(r, target);
    // After the header come the flags at 16, the responder's clock at 20 and the querier's clock
    // at 24. Bit 0 of the flags asks the receiver to answer once more.
    ByteOrder_PutU32(r + 16, flags);
    ByteOrder_PutU32(r + 20, responder);
    ByteOrder_PutU32(r + 24, querier);
    Router_PostMessage(to, type, r, DEADRECK_LAG_SIZE);
}

void deadreck_OnQuery(const uint8_t* r, uint32_t length)
{
    if (length < DEADRECK_LAG_SIZE)
        return;
    // The asker puts its own address in the target field, so that is where the answer goes.
    uint32_t querier = NetMsg_GetTarget(r);
    uint32_t client = NetMsg_AddressClient(querier);
    // A broadcast address names no single machine to answer, and a query from this machine would
    // only measure its own clock.
    if (client == CLIENT_ALL || client == deadreck_OwnClient())
        return;
    MsgAddress back = NetMsg_MakeAddress(MSG_CLASS_DEADRECK, client, 0);
    // Asks for a return answer while the other side's clock is unknown here, so one query lets
    // both machines measure each other. The querier's time is sent back unchanged, because only
    // the querier can compare it with its own clock.
    uint32_t flags = deadreck.clockOffset[client] == 0 ? 1 : 0;
    deadreck_PostLag(back, MSG_ResponseLagTime, back, flags, deadreck_Now(), ByteOrder_GetU32(r + 24));
}

void deadreck_OnResponse(const uint8_t* r, uint32_t length)
{
    if (length < DEADRECK_LAG_SIZE)
        return;
    uint32_t source = NetMsg_GetSource(r);
    uint32_t client = NetMsg_AddressClient(source);
    if (client == CLIENT_ALL || client == deadreck_OwnClient())
        return;
    uint32_t responder = ByteOrder_GetU32(r + 20);
    deadreck_OnLagResponse(client, responder, ByteOrder_GetU32(r + 24));
    // The responder's own time goes back to it in the querier field, so it can measure the trip as
    // if it had asked. The flags are 0 this time, which ends the exchange after three messages.
    if (ByteOrder_GetU32(r + 16) & 1) {
        MsgAddress back = NetMsg_MakeAddress(MSG_CLASS_DEADRECK, client, 0);
        deadreck_PostLag(back, MSG_ResponseLagTime, back, 0, deadreck_Now(), responder);
    }
}

// ---- Actor updates -------------------------------------------------------------------------

DeadReckState* deadreck_NewState(Actor* actor)
{
    auto* s = static_cast<DeadReckState*>(deadreck_Services()->memAlloc(sizeof(DeadReckState)));
    if (!s)
        return nullptr;
    std::memset(s, 0, sizeof *s);
    s->lastExtrapolated = deadreck_Now();
    // Starts out marked as changed, the same bit DeadReck_MarkActorChanged sets.
    s->flags = 1;
    s->posTolerance = 0.2f;
    s->angleTolerance = 910;
    s->velTolerance = 0.2f;
    // Both positions start at the actor and the velocity at 0. A prediction made before the first
    // update therefore stays in place, however large the time since a lastUpdated of 0 appears.
    std::memcpy(s->basePos, actor->pos, sizeof s->basePos);
    std::memcpy(s->xtrapPos, actor->pos, sizeof s->xtrapPos);
    // The actor now owns the state, and DeadReck_FreeActorState gives it back when the actor is
    // deleted.
    actor->pDeadReck = s;
    return s;
}

uint32_t deadreck_PlayerRecordFlags(Actor* actor)
{
    const HostHooks* h = HostHooks_Get();
    // Only the actor with ACTOR_ISEYE has its flags asked from the host; the rest get 0.
    return (actor->flags & ACTOR_ISEYE) && h->playerRecordFlags ? h->playerRecordFlags(actor) : 0;
}

uint16_t deadreck_Animation(Actor* actor)
{
    const HostHooks* h = HostHooks_Get();
    // The ACTOR_ISEYE actor reports the chor the host gives for the player, ahead of the one on
    // its own sprite. Negative answers are sent as 0, since the field is unsigned.
    if ((actor->flags & ACTOR_ISEYE) && h->playerChor) {
        int chor = h->playerChor(actor);
        return chor < 0 ? 0 : uint16_t(chor);
    }
    if (actor->repType == REP_WAX && actor->pRepInstance && h->waxGetChor) {
        int chor = h->waxGetChor(actor->pRepInstance);
        return chor < 0 ? 0 : uint16_t(chor);
    }
    return 0;
}

void deadreck_OnUpdate(const uint8_t* r, uint32_t length)
{
    // Layout after the header: sector at 16, chor 18, position 20 to 31, angles 32 to 37, velocity
    // 38 to 49, time stamp 50, flags 54, logic class 58. DeadReck_PostActorUpdate writes the same
    // offsets, so the two must change together.
    if (length < DEADRECK_UPDATE_SIZE)
        return;
    uint32_t source = NetMsg_GetSource(r), target = NetMsg_GetTarget(r);
    uint32_t client = NetMsg_AddressClient(target);
    uint32_t object = NetMsg_AddressObject(target);
    // Only an actor's owner speaks for it.
    if (NetMsg_AddressClient(source) != client)
        return;
    void* record = Dbm_GetObjectPtr(client, int32_t(object));
    // An object not known here is requested from the sender and this update is dropped; a later
    // one can then find it. An object of another kind is ignored.
    if (!record || World_ClassOf(record) != WORLD_TAG_ACTOR) {
        if (!record)
            Dbm_RequestObject(source, NetMsg_MakeAddress(0, client, object));
        return;
    }
    Actor* actor = static_cast<Actor*>(record);
    // The address in the message is not enough: the actor found must itself carry the owner's
    // client number and be a player or projectile.
    if (NetMsg_AddressClient(actor->netId) != client || !deadreck_Replicated(actor))
        return;
    Level* level = deadreck_Level();
    uint16_t sectorIndex = ByteOrder_GetU16(r + 16);
    float pos[3], vel[3];
    for (int i = 0; i < 3; ++i) {
        pos[i] = ByteOrder_GetF32(r + 20 + 4 * i);
        vel[i] = ByteOrder_GetF32(r + 38 + 4 * i);
    }
    // Only sound values reach the actor: a sector of the level, finite and
    // bounded position and velocity.
    Sector* sector = Level_SectorAt(level, sectorIndex);
    if (!sector || !deadreck_Finite(pos, kPositionLimit) || !deadreck_Finite(vel, kVelocityLimit)) {
        deadreck_Services()->warningPrint("DeadReck_ProcessRequests: Dropped a bad actor update\n");
        return;
    }
    // Fetched only after every check has passed, so a refused message never allocates a state.
    DeadReckState* s = DeadReck_GetActorState(actor);
    if (!s)
        return;
    s->sectorIndex = sectorIndex;
    std::memcpy(s->basePos, pos, sizeof pos);
    std::memcpy(s->vel, vel, sizeof vel);
    s->pitch = ByteOrder_GetU16(r + 32);
    s->yaw = ByteOrder_GetU16(r + 34);
    s->roll = ByteOrder_GetU16(r + 36);
    s->actorFlags = ByteOrder_GetU32(r + 54);
    s->logicClass = ByteOrder_GetU32(r + 58);
    uint32_t sender = NetMsg_AddressClient(source);
    // The state above is filled for every update, but the actor itself only for those of other
    // machines. An update this machine posted to itself describes an actor it already moves, so it
    // just renews the base for prediction.
    if (sender != deadreck_OwnClient()) {
        // Only the vertical speed is taken over directly. DeadReck_InputFunc works out x and z on
        // each tick from the predicted position.
        actor->vel[1] = vel[1];
        actor->pitch = s->pitch;
        actor->yaw = s->yaw;
        actor->roll = s->roll;
        // Clears the shared bits and then takes them from the owner, so a flag the owner has
        // dropped also goes away here. The cloak bit of logicClass below is merged in the same
        // way.
        actor->flags = (actor->flags & ~kActorFlagsTaken) | (s->actorFlags & kActorFlagsTaken) | ACTOR_FLAGS_DIRTY;
        actor->logicClass = (actor->logicClass & ~LC_CLOAKED) | (s->logicClass & LC_CLOAKED);
        const HostHooks* h = HostHooks_Get();
        uint16_t chor = ByteOrder_GetU16(r + 18);
        // The chor is set only when it differs, so an update naming the one already playing leaves
        // it alone.
        if (actor->repType == REP_WAX && actor->pRepInstance && h->waxGetChor && h->waxSetChor &&
            h->waxGetChor(actor->pRepInstance) != int(chor))
            h->waxSetChor(actor->pRepInstance, chor);
        // Small errors are left for DeadReck_InputFunc to close by moving. The actor jumps
        // straight to the received place when it is over 2.5 off in height or over 10 off in plan,
        // has no sector, or cannot walk the path. With dx 6 and dz 8 the sum is exactly 100 and it
        // still walks; with 7 and 8 it is 113 and it jumps.
        float dx = actor->pos[0] - pos[0], dz = actor->pos[2] - pos[2];
        float to[3] = {pos[0], pos[1], pos[2]};
        if (std::fabs(actor->pos[1] - pos[1]) > 2.5f || dx * dx + dz * dz > 100.0f || !actor->pSector ||
            !Physics_TestPath(actor, actor->pos, to)) {
            std::memcpy(actor->pos, pos, sizeof pos);
            // Position and sector change together, so the actor is not left in a sector that does
            // not match its place.
            Actor_SetSector(actor, sector);
        }
    }
    uint32_t stamp = ByteOrder_GetU32(r + 50);
    // Stamp 0 is what the broadcast copy carries, and it counts from its arrival. Any other stamp
    // is in the sender's clock and is shifted by the measured offset unless it is this machine's
    // own.
    if (stamp == 0)
        s->lastUpdated = deadreck_Now();
    else if (client == deadreck_OwnClient())
        s->lastUpdated = stamp;
    else
        s->lastUpdated = stamp + uint32_t(deadreck.clockOffset[client]);
}

void deadreck_Predict(DeadReckState* s, uint32_t now)
{
    // The signed test turns a stamp that lies ahead of now into 0 elapsed time instead of a huge
    // unsigned one. The result is always built from basePos, so errors do not add up from tick to
    // tick: with a speed of 4 and 500 ms elapsed, the actor is 2 further along.
    float elapsed = int32_t(now - s->lastUpdated) > 0 ? float(now - s->lastUpdated) / 1000.0f : 0.0f;
    for (int i = 0; i < 3; ++i)
        s->xtrapPos[i] = s->basePos[i] + s->vel[i] * elapsed;
}

int deadreck_Pause(void) { return 0; }
void deadreck_Resume(void) {}

}  // namespace

void DeadReck_FillWorldHooks(WorldHooks* world)
{
    // Sets only the members this module serves and leaves the rest of the table as the caller had
    // it.
    world->predictPosition = DeadReck_PredictPosition;
    world->getActorState = DeadReck_GetActorState;
    world->postActorUpdate = DeadReck_PostActorUpdate;
    world->queueSectorLight = DeadReck_QueueSectorLight;
    world->queueFloorHeight = DeadReck_QueueFloorHeight;
    world->queueCeilingHeight = DeadReck_QueueCeilingHeight;
    world->queueHeights = DeadReck_QueueHeights;
    world->queueWallVertices = DeadReck_QueueWallVertices;
}

void DeadReck_FillHostHooks(HostHooks* host)
{
    host->sendArchitectureTo = DeadReck_SendArchitectureTo;
    host->queueWallFlags = DeadReck_QueueWallFlags;
    host->queueSectorFlags = DeadReck_QueueSectorFlags;
}

void DeadReck_FillMechHooks(MechHooks* mech)
{
    mech->queueSlopes = DeadReck_QueueSectorSlopes;
}

// ---- Shared helpers ------------------------------------------------------------------------

ModuleServices* deadreck_Services(void)
{
    return ModuleLife_Services(&deadreck.life);
}

uint32_t deadreck_Now(void)
{
    // In milliseconds, and specific to this machine. Times from other clients need
    // DeadReck_ToLocalTime or the same offset first.
    return OsClock_GetTime();
}

bool deadreck_IsHost(void)
{
    const WorldHooks* w = WorldHooks_Get();
    // False when no gameKind hook is set.
    return w->gameKind && w->gameKind() == 5;
}

Level* deadreck_Level(void)
{
    return DB_GetLevel();
}

bool deadreck_LevelRunning(void)
{
    const WorldHooks* w = WorldHooks_Get();
    // Without a gameFlags hook, a loaded level alone counts as running.
    return deadreck_Level() && (!w->gameFlags || (w->gameFlags() & 0x20));
}

bool deadreck_SessionOpen(void)
{
    return Router_IsSessionOpen() != 0;
}

uint32_t deadreck_OwnClient(void)
{
    // Cut to one byte so it can be compared with the client part of a message address.
    return uint32_t(Router_GetOwnClientID()) & 255;
}

// ---- Life cycle ------------------------------------------------------------------------------

int DeadReck_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&deadreck.life, services, desc, DeadReck_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = DeadReck_SysTerminate;
        desc->startup = DeadReck_SysStartup;
        desc->shutdown = DeadReck_SysShutdown;
        desc->save = DeadReck_Save;
        desc->restore = DeadReck_Restore;
        desc->pause = deadreck_Pause;
        desc->resume = deadreck_Resume;
    }
    return result;
}

void DeadReck_SysTerminate(void)
{
    ModuleLife_Terminate(&deadreck.life);
}

int DeadReck_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&deadreck.life))
        return 1;
    // Due at once, so the first pass broadcasts a clock query. Single queries to newcomers start
    // one interval later, giving the answers time to arrive.
    deadreck.nextLagQuery = deadreck_Now();
    deadreck.nextPack = 0;
    deadreck.nextNewcomerQuery = deadreck.nextLagQuery + DEADRECK_NEWCOMER_INTERVAL;
    std::memset(deadreck.clockOffset, 0, sizeof deadreck.clockOffset);
    std::memset(deadreck.roundTrip, 0, sizeof deadreck.roundTrip);
    // Ties each state's life to its actor; without this a deleted actor would leave its
    // DeadReckState allocated.
    Actor_AddDeleteCallback(DeadReck_FreeActorState);
    ModuleLife_Started(&deadreck.life);
    return 0;
}

void DeadReck_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown, which may change the flag. The queue is cleared only when
    // the module had really been started.
    bool wasStarted = deadreck.life.started;
    ModuleLife_Shutdown(&deadreck.life);
    if (!wasStarted)
        return;
    deadreck_ClearQueue();
}

int DeadReck_Save(SaveTransferFunc transfer)
{
    // Only the header is saved. Clock offsets and timers are measured afresh after
    // DeadReck_SysStartup.
    int result = ModuleLife_SaveHeader(&deadreck.life, transfer, ModuleTag("DrkB"), "Saving: DeadReck System");
    if (result)
        ModuleLife_Failed(&deadreck.life);
    else
        ModuleLife_Success(&deadreck.life);
    return result ? 1 : 0;
}

int DeadReck_Restore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&deadreck.life, transfer, ModuleTag("DrkB")))
        return 1;
    ModuleLife_Success(&deadreck.life);
    return 0;
}

// ---- Clocks ---------------------------------------------------------------------------------

uint32_t DeadReck_ToLocalTime(uint32_t client, uint32_t time)
{
    if (client >= DEADRECK_CLIENTS || client == deadreck_OwnClient())
        return time;
    // The offset is local time minus the client's time. With an offset of 400, a remote stamp of
    // 1000 becomes 1400. An unmeasured client has offset 0, so its times come back unchanged.
    return time + uint32_t(deadreck.clockOffset[client]);
}

void DeadReck_QueryLagTime(uint32_t client)
{
    if (client >= DEADRECK_CLIENTS)
        return;
    // Carries the current time in the querier field, which the answer returns and
    // deadreck_OnLagResponse uses to find the trip time.
    deadreck_PostLag(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, client, 0), MSG_QueryLagTime, deadreck_OwnAddress(0), 0,
                     0, deadreck_Now());
}

void deadreck_OnLagResponse(uint32_t client, uint32_t responderTime, uint32_t querierTime)
{
    if (client >= DEADRECK_CLIENTS)
        return;
    uint32_t now = deadreck_Now();
    uint32_t trip = now - querierTime;
    // A query this machine never sent (its time lies ahead, or longer ago
    // than the query interval) says nothing about the clocks.
    if (int32_t(trip) < 0 || trip > DEADRECK_LAG_INTERVAL)
        return;
    deadreck.roundTrip[client] = trip;
    // Takes the answer to have left halfway through the round trip. Asked at 1000 and answered at
    // 1100 with a responder clock of 5000, the trip is 100 and the offset 1100 - 50 - 5000 =
    // -3950, which puts the remote 5000 at local 1050.
    deadreck.clockOffset[client] = int32_t(now - trip / 2 - responderTime);
}

int32_t DeadReck_GetClockOffset(uint32_t client)
{
    return client < DEADRECK_CLIENTS ? deadreck.clockOffset[client] : 0;
}

uint32_t DeadReck_GetRoundTrip(uint32_t client)
{
    return client < DEADRECK_CLIENTS ? deadreck.roundTrip[client] : 0;
}

// ---- The pass ---------------------------------------------------------------------------------

int DeadReck_ProcessRequests(void)
{
    // Without a session or a level, messages stay queued and no timer moves.
    if (!deadreck_SessionOpen() || !deadreck_Level())
        return 1;
    uint32_t now = deadreck_Now();
    // Only the host sends the queued level changes, packed together and no more often than the
    // pack interval. The signed difference keeps the comparison right when the millisecond clock
    // wraps.
    if (deadreck_IsHost() && deadreck_OwnClient() == CLIENT_HOST && deadreck.pending &&
        int32_t(now - deadreck.nextPack) > 0) {
        deadreck.nextPack = now + DEADRECK_PACK_INTERVAL;
        deadreck_Flush(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, CLIENT_ALL, 0));
    }
    if (int32_t(now - deadreck.nextLagQuery) >= 0) {
        deadreck_PostLag(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, CLIENT_ALL, 0), MSG_QueryLagTime,
                         deadreck_OwnAddress(0), 0, 0, now);
        deadreck.nextLagQuery = now + DEADRECK_LAG_INTERVAL;
        // Pushed back as well, so clients get a chance to answer the broadcast before they are
        // asked one by one.
        deadreck.nextNewcomerQuery = now + DEADRECK_NEWCOMER_INTERVAL;
    }
    // A machine that came after the last query (or whose answer was lost)
    // is asked on its own, once a second, until its clock is measured.
    if (int32_t(now - deadreck.nextNewcomerQuery) >= 0) {
        deadreck.nextNewcomerQuery = now + DEADRECK_NEWCOMER_INTERVAL;
        uint32_t own = deadreck_OwnClient();
        for (uint32_t c = 1; c < CLIENT_MAX; ++c) {
            const ClientRecord* r = c == own || c == CLIENT_LEVEL ? nullptr : Router_GetClient(c);
            if (!r || deadreck.clockOffset[c] != 0)
                continue;
            bool known = false;
            // An address made up wholly of 0xFF bytes counts as not known yet, and nothing is sent
            // there. One other byte is enough to make it known.
            for (uint8_t byte : r->address)
                known = known || byte != 0xFF;
            if (known)
                DeadReck_QueryLagTime(c);
        }
    }
    while (MHANDLE h = Router_GetMessage(MSG_CLASS_DEADRECK)) {
        uint32_t length = Router_GetMessageLength(h);
        uint8_t record[NETMSG_MAX_RECORD];
        // A message too long for the buffer gets length 0. Nothing is copied and the header test
        // below drops it, but its handle is still unlocked and freed.
        if (length > sizeof record)
            length = 0;
        // The message is copied and its handle freed before any handler runs, so handlers can post
        // new messages without holding the router's memory.
        std::memcpy(record, Memory_LockHandle(h), length);
        Memory_UnlockHandle(h);
        Router_FreeMessage(h);
        if (length < NETMSG_HEADER_SIZE)
            continue;
        switch (NetMsg_GetType(record) & MSG_TYPE_MASK) {
        case MSG_QueryLagTime: deadreck_OnQuery(record, length); break;
        case MSG_ResponseLagTime: deadreck_OnResponse(record, length); break;
        case MSG_PostNewLinearDeadReckInfo: deadreck_OnUpdate(record, length); break;
        case MSG_PostArchitectureChanges:
        case MSG_WallMessage:
        case MSG_SetAtxState100: deadreck_OnLevelMessage(record, length); break;
        default:
            // NetMsg_ReportDue decides by client and type whether an unknown message is printed;
            // either way it is dropped.
            if (NetMsg_ReportDue(NetMsg_AddressClient(NetMsg_GetSource(record)), NetMsg_GetType(record)))
                deadreck_Services()->errorPrint("DeadReck_ProcessRequests: Unhandled message %s\n",
                                                NetMsg_GetName(record));
            break;
        }
    }
    return 0;
}

// ---- Actors --------------------------------------------------------------------------------------

DeadReckState* DeadReck_GetActorState(Actor* actor)
{
    if (!actor)
        return nullptr;
    // Created on first use, so callers must expect null when memory runs out.
    if (actor->pDeadReck)
        return static_cast<DeadReckState*>(actor->pDeadReck);
    return deadreck_NewState(actor);
}

void DeadReck_MarkActorChanged(Actor* actor)
{
    // Actors that are never replicated are turned away first, so marking them does not allocate a
    // state.
    if (!actor || !deadreck_Replicated(actor))
        return;
    if (DeadReckState* s = DeadReck_GetActorState(actor))
        s->flags |= 1;
}

void DeadReck_FreeActorState(Actor* actor)
{
    if (!actor || !actor->pDeadReck)
        return;
    deadreck_Services()->memFree(actor->pDeadReck);
    // Cleared so that a second call does nothing, and a later DeadReck_GetActorState makes a fresh
    // state.
    actor->pDeadReck = nullptr;
}

int DeadReck_PredictPosition(Actor* actor)
{
    // Does not create a state: an actor without one has nothing to predict from and gives 1. Only
    // xtrapPos changes; the actor itself is not moved.
    if (!actor || !actor->pDeadReck)
        return 1;
    deadreck_Predict(static_cast<DeadReckState*>(actor->pDeadReck), deadreck_Now());
    return 0;
}

int DeadReck_PostActorUpdate(Actor* actor)
{
    if (!actor)
        return 1;
    uint8_t r[DEADRECK_UPDATE_SIZE] = {};
    uint32_t object = NetMsg_AddressObject(actor->netId);
    // Source and target are both this machine's address for the object, which satisfies the
    // receivers' test that only the owner speaks for an actor.
    MsgAddress self = deadreck_OwnAddress(object);
    NetMsg_SetSource(r, self);
    NetMsg_SetTarget(r, self);
    // An actor without a valid sector index is sent as being in sector 0.
    ByteOrder_PutU16(r + 16, actor->pSector && actor->pSector->index >= 0 ? uint32_t(actor->pSector->index) : 0);
    ByteOrder_PutU16(r + 18, deadreck_Animation(actor));
    for (int i = 0; i < 3; ++i) {
        ByteOrder_PutF32(r + 20 + 4 * i, actor->pos[i]);
        ByteOrder_PutF32(r + 38 + 4 * i, actor->vel[i]);
    }
    // A jumping player sends the vertical velocity it will have after this
    // frame's pull of its sector's gravity.
    if (deadreck_PlayerRecordFlags(actor) & DEADRECK_PLAYER_JUMPING && actor->pSector)
        ByteOrder_PutF32(r + 42, actor->vel[1] - actor->pSector->gravity * Actor_GetFrameTime());
    ByteOrder_PutU16(r + 32, actor->pitch);
    ByteOrder_PutU16(r + 34, actor->yaw);
    ByteOrder_PutU16(r + 36, actor->roll);
    // The broadcast copy carries no stamp, so each receiver counts from the moment it arrives.
    ByteOrder_PutU32(r + 50, 0);
    ByteOrder_PutU32(r + 54, actor->flags);
    ByteOrder_PutU32(r + 58, actor->logicClass);
    Router_PostMessage(NetMsg_MakeAddress(MSG_CLASS_DEADRECK, CLIENT_ALL, object), MSG_PostNewLinearDeadReckInfo, r,
                       DEADRECK_UPDATE_SIZE);
    // The second copy goes back to this machine with its real time, so the local base for
    // prediction dates from the posting and not from when the queue is read.
    ByteOrder_PutU32(r + 50, deadreck_Now());
    Router_PostMessage(self, MSG_PostNewLinearDeadReckInfo, r, DEADRECK_UPDATE_SIZE);
    // The time is noted only in a state that already exists. DeadReck_PostPlayerUpdate reads it to
    // space its updates.
    if (DeadReckState* s = static_cast<DeadReckState*>(actor->pDeadReck))
        s->lastPosted = deadreck_Now();
    return 0;
}

int32_t DeadReck_InputFunc(int32_t count, intptr_t* words)
{
    // Acts on ticks alone, with words[0] as the actor and words[1] as the message code.
    if (count < 2 || !words || int32_t(words[1]) != LOGIC_MSG_TICK || !deadreck_Level())
        return 0;
    Actor* actor = reinterpret_cast<Actor*>(words[0]);
    // An actor with no state has never received an update, so there is nothing to steer it by.
    if (!actor || !Actor_IsValid(actor) || (actor->logicClass & LC_IN_LOBBY) || !actor->pDeadReck)
        return 0;
    auto* s = static_cast<DeadReckState*>(actor->pDeadReck);
    uint32_t now = deadreck_Now();
    deadreck_Predict(s, now);
    s->lastExtrapolated = now;
    float t = Actor_GetFrameTime();
    // A frame time of 0 would divide by zero below, and physics needs a sector to step in.
    if (t > 0.0f && actor->pSector) {
        float before[3];
        std::memcpy(before, actor->pos, sizeof before);
        // Chooses the speed that covers the gap to the predicted place in exactly this frame: from
        // x 10.0 to 10.5 in 0.05 s gives 10 per second. Going through physics, not setting pos,
        // lets the step deal with the level on the way. The vertical speed is left as it is.
        actor->vel[0] = (s->xtrapPos[0] - actor->pos[0]) / t;
        actor->vel[2] = (s->xtrapPos[2] - actor->pos[2]) / t;
        Physics_StepActor(actor, 0x11, 0);
        // A step that leaves the world puts the actor back where it was.
        if (!deadreck_Finite(actor->pos, kPositionLimit))
            std::memcpy(actor->pos, before, sizeof before);
    }
    // Angles are not predicted; the last received ones are applied again on each tick, after the
    // physics step.
    actor->pitch = s->pitch;
    actor->yaw = s->yaw;
    actor->roll = s->roll;
    return 0;
}

void DeadReck_RegisterSymbols(void)
{
    // Logic handlers are found by this name, so it must match the name given wherever actors are
    // bound to it.
    CmmEng_AddFunc("DRECK_PEX", DeadReck_InputFunc, 0);
}

// Repeats the local player's update when it has been silent for more than a second, so other
// machines keep a fresh base even if nothing changed. Returns 1 only when one was posted. The time
// passed in must come from the same clock as deadreck_Now, which sets lastPosted.
int DeadReck_PostPlayerUpdate(uint32_t now)
{
    uint32_t own = deadreck_OwnClient();
    for (Actor* a = Actor_GetFirstPlayer(); a; a = Actor_GetNextPlayer()) {
        // Passes over everyone but this machine's own player: no view flag, no network id, another
        // client's id, or still in the lobby.
        if (!(a->flags & ACTOR_ISEYE) || !a->netId || NetMsg_AddressClient(a->netId) != own ||
            (a->logicClass & LC_IN_LOBBY))
            continue;
        DeadReckState* s = DeadReck_GetActorState(a);
        // The first matching actor settles the result, so at most one update goes out per call. At
        // exactly 1000 ms it still waits; at 1001 it posts.
        if (!s || now - s->lastPosted <= 1000)
            return 0;
        DeadReck_PostActorUpdate(a);
        return 1;
    }
    return 0;
}
