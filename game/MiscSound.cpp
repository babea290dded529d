// Game sounds: registered sounds played at an actor or a point, softened
// when the listener cannot see the source, kept following their actor,
// posted to the machines within hearing, and forgotten when they end.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/Memory.h"
#include "core/MemVirt.h"
#include "devices/Sound.h"
#include "game/MiscPrivate.h"
#include "world/Actor.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/MechHooks.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Router.h"
#include "world/Sector.h"

namespace {

// The pointer is only compared with the list's items, not read, so a caller may ask about an entry
// that has already been removed. A null pointer or a closed list gives false.
bool misc_IsListed(const PlayingSound* entry)
{
    if (!misc_soundList || !entry)
        return false;
    // The list's walk may be in use by a caller: keep its position.
    void* saved = List_GetCurrent(misc_soundList);
    bool found = false;
    for (void* e = List_GetFirst(misc_soundList); e; e = List_GetNext(misc_soundList))
        if (e == entry) {
            found = true;
            break;
        }
    List_SetCurrent(misc_soundList, saved);
    return found;
}

// The entry's instance still plays the entry's sound (ids are reused).
bool misc_InstanceIsOurs(const PlayingSound* e)
{
    return e->instance != 0 && Sound_GetInstDigi(int32_t(e->instance)) == e->sound;
}

// Stops the entry's instance (when it is still ours), drops a play-time
// registration and removes the entry.
void misc_EndEntry(PlayingSound* e, bool stop)
{
    // The callback is detached before the stop, so no event of this instance can come back
    // carrying a pointer to an entry that is about to go. If the id now plays another sound,
    // neither call is made.
    if (stop && misc_InstanceIsOurs(e)) {
        Sound_SetInstCallback(int32_t(e->instance), nullptr, 0);
        Sound_StopInstance(int32_t(e->instance));
    }
    // Only sounds registered for this one play are unregistered here; for the others the
    // registration stays with whoever made it.
    if ((e->flags & MISC_SOUND_REGISTERED) && e->sound)
        Sound_UnregisterDigi(e->sound);
    e->instance = 0;
    e->sound = nullptr;
    List_RemoveItem(misc_soundList, e);
}

float misc_Distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An address whose bytes are all 0xFF counts as unset; a single differing byte is enough to count
// as an address.
bool misc_HasAddress(const ClientRecord* c)
{
    for (uint8_t b : c->address)
        if (b != 0xFF)
            return true;
    return false;
}

// Posts the record to every other client whose player actor is within
// hearing of the point.
void misc_PostToHearers(NetMessage* msg, const float at[3])
{
    const int own = Router_GetOwnClientID();
    const float range = Sound_GetMaxDistance();
    // Ids 0 to 254 are tried, and one message serves all receivers. A client without a record, an
    // address or a player actor is passed over, as is this machine, which plays the sound itself.
    for (uint32_t id = 0; id < 255; ++id) {
        const ClientRecord* c = Router_GetClient(id);
        if (!c || int(id) == own || !misc_HasAddress(c) || !c->pActor)
            continue;
        const auto* player = static_cast<const Actor*>(c->pActor);
        if (misc_Distance(player->pos, at) < range)
            NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, id, 0), 0, msg);
    }
}

// Turns a sector pointer into its place in the level's array, the form in which it can be sent to
// another machine. With 10 sectors the results run from 0 to 9; a null pointer, one outside the
// array or a missing level gives 65535.
uint32_t misc_SectorIndex(const Sector* sector)
{
    const Level* level = DB_GetLevel();
    if (!sector || !level || !level->sectors || sector < level->sectors ||
        sector >= level->sectors + level->sectorCount)
        return 65535;
    return uint32_t(sector - level->sectors);
}

}  // namespace

void misc_StopAllSounds(void)
{
    if (!misc_soundList)
        return;
    // The walk takes the first item again each time because misc_EndEntry removes it, so the loop
    // ends when the list is empty.
    while (auto* e = static_cast<PlayingSound*>(List_PeekFirst(misc_soundList)))
        misc_EndEntry(e, true);
    List_Destroy(misc_soundList);
    // With the pointer cleared, misc_IsListed answers false for any entry pointer a caller still
    // holds.
    misc_soundList = nullptr;
}

// Creates, places and starts one instance on this machine; posting is left to the callers. Null
// does not always mean silence: without an open list the instance still plays but has no entry, so
// it cannot be followed or stopped through one.
PlayingSound* misc_PlaySound(DigiSound* sound, Actor* actor, Sector* sector, const float pos[3], int32_t priority,
                             int32_t volume, uint32_t flags)
{
    if (!sound)
        return nullptr;
    Actor* listener = misc_LocalPlayer();
    // The listener's own sounds stay at the listener: no actor, no place.
    if (actor && actor == listener) {
        actor = nullptr;
        sector = nullptr;
        pos = nullptr;
    }
    if (actor && !Actor_IsValid(actor))
        actor = nullptr;
    // A valid actor's own sector and position replace whatever the caller passed, which is why the
    // actor functions pass null for both.
    if (actor) {
        sector = actor->pSector;
        pos = actor->pos;
    }
    // The volume is halved at most once, whichever test fails: 100 becomes 50, never 25. The
    // listener's own sounds had their sector cleared above and so skip the tests.
    if (!(flags & MISC_SOUND_NO_OCCLUSION) && listener && sector && listener->pSector) {
        if (!Collide_SectorInLOS(listener->pSector, sector))
            volume >>= 1;
        else if (actor) {
            if (!Collide_LineOfSight(listener, actor))
                volume >>= 1;
        } else if (pos) {
            // A sound at a point has no actor to test against, so the check runs between the point
            // and the listener's eyes, with eyeHeight added to the second coordinate.
            if (!Collide_SectorsVisible(sector, listener->pSector, pos[0], pos[1], pos[2], listener->pos[0],
                                        listener->pos[1] + listener->eyeHeight, listener->pos[2]))
                volume >>= 1;
        }
    }
    const int32_t id = Sound_CreateInstance(sound);
    if (id == 0)
        return nullptr;
    auto* entry = misc_soundList ? static_cast<PlayingSound*>(List_AddItem(misc_soundList)) : nullptr;
    if (entry) {
        entry->actor = actor;
        entry->instance = uint32_t(id);
        entry->flags = flags;
        entry->sound = sound;
    }
    if (pos)
        Sound_SetInstPosition(id, pos[0], pos[1], pos[2]);
    if (actor)
        Sound_SetInstVelocity(id, actor->vel[0], actor->vel[1], actor->vel[2]);
    if (flags & MISC_SOUND_LOOP)
        Sound_SetInstFlags(id, Sound_GetInstFlags(id) | 1u);
    Sound_SetInstParamValue(id, 0, float(priority));
    Sound_SetInstParamValue(id, 1, float(volume));
    // The entry's address travels as the callback's data, and misc_SoundEvent uses it to find the
    // entry again. It is set before the instance starts, so that an early end is not missed.
    if (entry)
        Sound_SetInstCallback(id, misc_SoundEvent, reinterpret_cast<uintptr_t>(entry));
    // A nonzero result means the start failed, and the entry or the bare instance is then taken
    // back.
    if (Sound_PlayInstance(id) != 0) {
        if (entry) {
            // The named-sound functions unregister when they get null, so leaving the flag set
            // would drop the same registration twice.
            entry->flags &= ~MISC_SOUND_REGISTERED;   // the caller drops its own registration
            misc_EndEntry(entry, true);
        } else {
            Sound_StopInstance(id);
        }
        return nullptr;
    }
    return entry;
}

// Posts the sound to the other machines first, then plays it here. With an actor only clients
// within hearing of it get the message; without one it goes to CLIENT_ALL.
PlayingSound* Misc_PlaySoundAtActor(DigiSound* sound, Actor* actor, int32_t priority, int32_t volume, uint32_t flags)
{
    if (!sound)
        return nullptr;
    if (actor && !Actor_IsValid(actor))
        actor = nullptr;
    if (!(flags & MISC_SOUND_LOCAL) && Router_GetClientCount() > 1) {
        char name[101] = "";
        Sound_GetDigiName(sound, name, sizeof name);
        // The message carries the volume before misc_PlaySound may halve it, since that halving
        // depends on this machine's listener.
        NetMessage* msg = NetMsg_MakeSoundPlayActor(name, uint32_t(priority), uint32_t(volume), flags);
        // The low eight bits of the client id are shifted up by 11 to form the source: id 3 gives
        // 6144.
        NetMsg_SetSource(msg->bytes, uint32_t(Router_GetOwnClientID() & 255) << 11);
        NetMsg_SetTarget(msg->bytes, actor ? actor->netId : 0);
        if (!actor)
            NetMsg_Post(NetMsg_MakeAddress(MSG_CLASS_DBM, CLIENT_ALL, 0), 0, msg);
        else
            misc_PostToHearers(msg, actor->pos);
        // Set after the message is built, so the mark stays on the local entry and is not in the
        // flags sent.
        flags |= MISC_SOUND_POSTED;
    }
    return misc_PlaySound(sound, actor, nullptr, nullptr, priority, volume, flags);
}

PlayingSound* Misc_PlaySoundAtPosition(DigiSound* sound, Sector* sector, const float pos[3], int32_t priority,
                                       int32_t volume, uint32_t flags)
{
    if (!sound)
        return nullptr;
    // Unlike sounds at an actor, looping ones are not posted from here, and neither is a sound
    // without a point, as hearing distance could not be measured.
    if (!(flags & (MISC_SOUND_LOOP | MISC_SOUND_LOCAL)) && Router_GetClientCount() > 1 && pos) {
        char name[101] = "";
        Sound_GetDigiName(sound, name, sizeof name);
        NetMessage* msg = NetMsg_MakeSoundPlayPosition(name, uint32_t(priority), uint32_t(volume), flags,
                                                       misc_SectorIndex(sector), pos);
        NetMsg_SetSource(msg->bytes, uint32_t(Router_GetOwnClientID() & 255) << 11);
        NetMsg_SetTarget(msg->bytes, 0);
        misc_PostToHearers(msg, pos);
        flags |= MISC_SOUND_POSTED;
    }
    return misc_PlaySound(sound, nullptr, sector, pos, priority, volume, flags);
}

// Registers the sound for this one play and hands that registration to the entry, which drops it
// when the sound ends or is stopped. Nothing is posted to other machines.
PlayingSound* Misc_PlayNamedSoundAtActor(const char* name, Actor* actor, int32_t priority, int32_t volume,
                                         uint32_t flags)
{
    if (!name)
        return nullptr;
    DigiSound* sound = Sound_RegisterDigi(name, SOUND_RESOURCE_TYPE, priority);
    if (!sound)
        return nullptr;
    if (actor && !Actor_IsValid(actor))
        actor = nullptr;
    PlayingSound* e = misc_PlaySound(sound, actor, nullptr, nullptr, priority, volume, flags | MISC_SOUND_REGISTERED);
    if (!e)
        Sound_UnregisterDigi(sound);   // not playing, or playing without an entry that would drop it
    return e;
}

PlayingSound* Misc_PlayNamedSoundAtPosition(const char* name, Sector* sector, const float pos[3], int32_t priority,
                                            int32_t volume, uint32_t flags)
{
    if (!name)
        return nullptr;
    DigiSound* sound = Sound_RegisterDigi(name, SOUND_RESOURCE_TYPE, priority);
    if (!sound)
        return nullptr;
    // The sector and point are passed on as given; with no actor, Misc_Process will leave this
    // sound where it starts.
    PlayingSound* e = misc_PlaySound(sound, nullptr, sector, pos, priority, volume, flags | MISC_SOUND_REGISTERED);
    if (!e)
        Sound_UnregisterDigi(sound);
    return e;
}

void Misc_StopSound(PlayingSound* entry)
{
    // A stopped entry leaves the list at once: its instance id may be given
    // to another sound, which the upkeep must not move or stop.
    if (misc_IsListed(entry))
        misc_EndEntry(entry, true);
}

void Misc_StopSoundByName(const char* name)
{
    if (!name || !misc_soundList)
        return;
    for (auto* e = static_cast<PlayingSound*>(List_GetFirst(misc_soundList)); e;
         e = static_cast<PlayingSound*>(List_GetNext(misc_soundList))) {
        char own[SOUND_NAME_SIZE + 1] = "";
        // Names match without regard to case, and an entry whose name cannot be read is left
        // playing.
        if (e->sound && Sound_GetDigiName(e->sound, own, sizeof own) && strcasecmp(own, name) == 0)
            misc_EndEntry(e, true);
    }
}

// Gives 0 once the sound has finished, because misc_SoundEvent has then taken the entry off the
// list.
uint32_t Misc_GetSoundInstance(PlayingSound* entry)
{
    return misc_IsListed(entry) ? entry->instance : 0;
}

int32_t Misc_CountSounds(void)
{
    int32_t n = 0;
    if (!misc_soundList)
        return 0;
    for (void* e = List_GetFirst(misc_soundList); e; e = List_GetNext(misc_soundList))
        ++n;
    return n;
}

void Misc_Process(void)
{
    if (!misc_soundList)
        return;
    for (auto* e = static_cast<PlayingSound*>(List_GetFirst(misc_soundList)); e;
         e = static_cast<PlayingSound*>(List_GetNext(misc_soundList))) {
        // Entries without an actor are sounds at a fixed point or the listener's own, and have
        // nothing to follow.
        if (!e->actor || !e->instance)
            continue;
        const Actor* a = e->actor;
        Sound_SetInstPosVel(int32_t(e->instance), a->pos[0], a->pos[1], a->pos[2], a->vel[0], a->vel[1], a->vel[2]);
    }
}

// The result is 0 whether or not a sound was played. The step is played as a local sound, so it is
// not posted.
int32_t Misc_PlayFootstep(Sector* sector, Actor* actor, int32_t volume)
{
    if (sector && sector->floorSound) {
        Misc_PlaySoundAtActor(static_cast<DigiSound*>(sector->floorSound), actor, 32, volume, MISC_SOUND_LOCAL);
        if (Mech_hooks.trace)
            Mech_hooks.trace("Mech: a footstep in sector %d plays its floor sound\n", sector->index);
    }
    return 0;
}

void misc_SoundEvent(uintptr_t data, int32_t event, int32_t* instance)
{
    if (event != SOUND_EVENT_FINISHED || !instance)
        return;
    auto* entry = reinterpret_cast<PlayingSound*>(data);
    // The entry may have been removed before the event arrives, so it is looked up before being
    // read; the id must match as well.
    if (!misc_IsListed(entry) || entry->instance != uint32_t(*instance))
        return;
    // The Sound module frees the slot itself right after this event.
    if ((entry->flags & MISC_SOUND_REGISTERED) && entry->sound)
        Sound_UnregisterDigi(entry->sound);
    List_RemoveItem(misc_soundList, entry);
}

// Entries hold a bare actor pointer that Misc_Process reads, so those of a deleted actor must go
// with it. The listener's own sounds are stored without an actor and are not matched here.
void misc_ActorDeleted(Actor* actor)
{
    if (!misc_soundList || !actor)
        return;
    for (auto* e = static_cast<PlayingSound*>(List_GetFirst(misc_soundList)); e;
         e = static_cast<PlayingSound*>(List_GetNext(misc_soundList)))
        if (e->actor == actor)
            misc_EndEntry(e, true);
}

// ---- The 'WAVD' resource type ------------------------------------------------------------------

int Misc_WaveResourceHandler(ResRequest* request)
{
    if (!request || request->type != SOUND_RESOURCE_TYPE)
        return 0;
    ModuleServices* phs = misc_Services();
    switch (request->op) {
    case RES_OP_LOAD:
    case RES_OP_FREE:
    case RES_OP_SIZE:
        return Sound_WaveResourceHandler(request);
    // Moves the data from a memory handle into a virtual item. From here until a reload,
    // request->data holds the item and no longer the handle.
    case RES_OP_PURGE: {
        auto h = reinterpret_cast<MHANDLE>(request->data);
        if (!h)
            return 0;
        const uint32_t size = Memory_GetHandleSize(h);
        VirtItem* item = MemVirt_Alloc(nullptr, size);
        // On failure the handle has not been touched, so the resource stays loaded.
        if (!item)
            return 0;
        MemVirt_Write(item, phs->handleLock(h), 0, size);
        phs->handleUnlock(h);
        phs->handleFree(h);
        request->data = reinterpret_cast<intptr_t>(item);
        return 1;
    }
    // The reverse of the purge: the item's contents go into a new handle, which takes the item's
    // place in request->data. The item is freed only after the copy, so a failed allocation leaves
    // it in place.
    case RES_OP_RELOAD: {
        auto* item = reinterpret_cast<VirtItem*>(request->data);
        if (!item)
            return 0;
        const uint32_t size = MemVirt_GetSize(item);
        MHANDLE h = phs->handleAlloc(size);
        if (!h)
            return 0;
        MemVirt_Read(item, phs->handleLock(h), 0, size);
        phs->handleUnlock(h);
        MemVirt_Free(item);
        request->data = reinterpret_cast<intptr_t>(h);
        return 1;
    }
    // Here the data is read as a virtual item, the form a purge leaves behind. Having none still
    // counts as success.
    case RES_OP_RELEASE:
        if (request->data)
            MemVirt_Free(reinterpret_cast<VirtItem*>(request->data));
        return 1;
    default:
        return 0;
    }
}
