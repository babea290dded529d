// The Misc module: where the world's furniture comes into being and makes
// its noise.
//
//   objects  (MiscObject.cpp)  an item name becomes a living actor: a static
//            sprite or model, or whatever the descriptor's logic makes of it;
//            small constructors for sprite, model and one-shot effect actors.
//   corpses  (MiscCorpse.cpp)  a ring of 30 slots (15 in a network game); a
//            full ring evicts the oldest corpse the local player cannot see.
//   sounds   (MiscSound.cpp)   registered sounds played at an actor or a
//            point, halved in volume when the listener cannot see the source,
//            kept following their actor, posted to the machines within
//            hearing in a network game, cleaned up when they end.
//   module   (Misc.cpp)        the life cycle ("MscB"), the per-level open and
//            close of the playing-sound list, the display and save helpers.
//
// Everything runs on the main thread. Actors made here belong to the actor
// module's per-level pool; a PlayingSound handle belongs to this module and
// is valid until its sound ends, is stopped, or the level closes.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Res.h"
#include "core/Services.h"
#include "world/WorldTypes.h"

struct ModuleDesc;
struct DigiSound;
struct DisplayModeInfo;

// ---- Game sounds ----------------------------------------------------------------------

// Play flags.
enum : uint32_t {
    MISC_SOUND_LOOP = 0x1,            // the instance loops
    MISC_SOUND_LOCAL = 0x4,           // never posted to the other machines
    MISC_SOUND_REGISTERED = 0x8,      // registered for this play; unregistered when it ends
    MISC_SOUND_NO_OCCLUSION = 0x10,   // never halved for a hidden source
    MISC_SOUND_POSTED = 0x80000000u,  // set here once posted
};

// One playing sound; its address is the caller's handle.
struct PlayingSound {
    Actor* actor;          // the actor it follows, 0 for a point (or the listener's own)
    uint32_t instance;     // the Sound module's instance id
    uint32_t flags;        // MISC_SOUND_*
    DigiSound* sound;      // the registered sound it plays
};

// (sound, actor or 0, priority, volume 0..127, flags) -> entry, or 0 when
// nothing plays (null sound, no instance) or the list refused an entry.
PlayingSound* Misc_PlaySoundAtActor(DigiSound* sound, Actor* actor, int32_t priority, int32_t volume, uint32_t flags);
// (sound, sector, x y z, priority, volume, flags): a looping or local point sound is never posted.
PlayingSound* Misc_PlaySoundAtPosition(DigiSound* sound, Sector* sector, const float pos[3], int32_t priority,
                                       int32_t volume, uint32_t flags);
// Register a 'WAVD' sound by file name for this one play (flag 0x8 added), never posted.
PlayingSound* Misc_PlayNamedSoundAtActor(const char* name, Actor* actor, int32_t priority, int32_t volume,
                                         uint32_t flags);
PlayingSound* Misc_PlayNamedSoundAtPosition(const char* name, Sector* sector, const float pos[3], int32_t priority,
                                            int32_t volume, uint32_t flags);
// The common start behind the four above (no posting here).
PlayingSound* misc_PlaySound(DigiSound* sound, Actor* actor, Sector* sector, const float pos[3], int32_t priority,
                             int32_t volume, uint32_t flags);
void Misc_StopSound(PlayingSound* entry);          // stops and forgets it; a handle not in the list: nothing
void Misc_StopSoundByName(const char* name);       // every entry whose sound has that name (any letter case)
uint32_t Misc_GetSoundInstance(PlayingSound* entry);   // its instance id, 0 when it is no longer listed
int32_t Misc_CountSounds(void);                    // entries in the playing-sound list (0 when closed)
void Misc_Process(void);                           // per pass: actor-attached sounds follow their actors
int32_t Misc_PlayFootstep(Sector* sector, Actor* actor, int32_t volume);   // the floor sound, local; 0
// The instance callback of every started sound, and the actor-delete callback.
void misc_SoundEvent(uintptr_t entry, int32_t event, int32_t* instance);
void misc_ActorDeleted(Actor* actor);
// The 'WAVD' resource handler: load, free and size through the Sound
// module's wave reader; purge, reload and release through the virtual heap.
int Misc_WaveResourceHandler(ResRequest* request);

// ---- Object creation --------------------------------------------------------------------

enum : int32_t {
    MISC_MODE_SPRITE = 0,        // a static object without descriptor is a sprite
    MISC_MODE_3DO = 1,           // ... a 3D model, tilted to the floor after creation
    MISC_MODE_BY_NAME = 99,      // ... decided by the representation name (".NWX" / ".3DO")
    MISC_NID_LOCAL = -1,         // nid: a purely local actor
    MISC_NID_NEW = 0,            // nid: a fresh id of this machine
    MISC_ACADID_FIRST = int32_t(0x87654321u),
    MISC_EFFECT_COSTUMES = 3,    // "tntboom.nwx", "dust.nwx", "blood.nwx"
};

// "NULL" makes nothing; a network client asks the host and gets 0; otherwise
// the actor (announced to everybody in a network game), or 0.
Actor* Misc_CreateObject(const char* name, Sector* sector, const float pos[3], int32_t mode, uint32_t acadId);
// Mode 99: the enemy drop with the representation name its kind record keeps.
Actor* Misc_CreateObjectRep(const char* name, const char* repName, Sector* sector, const float pos[3],
                            uint32_t acadId);
// From "<base>.itm" (or the static-object road without one). `repName` is
// the representation name mode 99 decides by (copied, never changed); 0
// otherwise. nid as MISC_NID_*, or an id to bind. 0 on failure, after
// "ERROR: Actor Not Created: %s\n" when the logic refused (a dummy made by
// its logic, such as a node, gives 0 without a line).
Actor* Misc_CreateActorFromItem(const char* name, Sector* sector, const float pos[3], int32_t mode, int32_t nid,
                                uint32_t acadId);
Actor* Misc_CreateActorFromItemRep(const char* name, const char* repName, Sector* sector, const float pos[3],
                                   int32_t nid, uint32_t acadId);
// Constructors: the costume or model (a Res data word) gets one more use held
// by the actor. 0 for a null costume or when no actor can be had.
Actor* misc_CreateSpriteActor(intptr_t costume, Sector* sector, const float pos[3], int32_t nid);
Actor* misc_Create3DOActor(intptr_t model, Sector* sector, const float pos[3], int32_t nid);
Actor* Misc_NewSpriteObject(intptr_t costume, Sector* sector, const float pos[3]);
Actor* Misc_New3DOObject(intptr_t model, Sector* sector, const float pos[3]);
// A local, non-colliding one-shot sprite that removes itself at the end of its animation.
Actor* misc_CreateScaledEffectActor(intptr_t costume, Sector* sector, const float pos[3], float scale);
Actor* Misc_CreateEffectActor(intptr_t costume, Sector* sector, const float pos[3]);
// The run-long effect costumes (0 "tntboom.nwx", 1 "dust.nwx", 2 "blood.nwx"); 0 outside or not loaded.
intptr_t Misc_GetEffectCostume(uint32_t kind);
uint32_t Misc_GetNextAcadId(void);   // the AcadId the next constructor hands out

// ---- Corpses ---------------------------------------------------------------------------

enum : int32_t {
    MISC_CORPSE_SLOTS = 30,
    MISC_CORPSE_SLOTS_NET = 15,
};

// A motionless corpse resting on the picture 20 frames into `chor`; nothing
// when no slot can be had or the costume does not load.
void Misc_CreateCorpse(const char* costumeName, uint32_t chor, Sector* sector, const float pos[3]);
void misc_CreateCorpseFromActor(Actor* actor);
Actor** misc_GetCorpseSlot(void);                 // a free (or freed) cell; 0 when every corpse is in sight
int32_t misc_CorpseDispatch(int32_t count, intptr_t* words);   // the "misc_CorpseDispatch" logic
Actor* Misc_GetCorpse(int32_t slot);              // the corpse in a slot (tests, the dump); 0 none

// ---- Module life cycle ("Misc", save tag "MscB") ------------------------------------------
int Misc_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Misc_SysTerminate(void);
int Misc_SysStartup(void);        // corpse logic, the three costumes, the actor-delete callback
void Misc_SysShutdown(void);
int Misc_SysSave(SaveTransferFunc transfer);      // the header only; 0
int Misc_SysRestore(SaveTransferFunc transfer);   // 0 when the header matches, else 1
int Misc_Pause(void);             // 0
void Misc_Resume(void);
int Misc_SysOpen(void);           // per level: the playing-sound list; 1 when already open
int Misc_SysClose(void);          // stops every listed sound, then frees the list; 1 when not open

// ---- Display and save helpers -------------------------------------------------------------
// Switches the display mode (fatal when it cannot), clears both buffers,
// sets the fixed colours in 8-bit modes, reopens the sound driver when the
// display driver changed windows, and pumps the window three times.
void Misc_SetDisplayMode(DisplayModeInfo* mode);
void Misc_SetFixedColors(void);   // entries 0-15 (the 16 text colours) and 255 white
void Misc_ClearScreens(void);     // both display buffers black
void Misc_ClearAndFlip(void);
void Misc_ClearBackBuffer(void);
// One, three (x y z) or nine (by columns: 0 3 6 1 4 7 2 5 8) 32-bit words
// through the transfer; saving writes them, restoring replaces them. 0, or
// the transfer's failure.
int Misc_TransferDword(SaveTransferFunc transfer, void* address);
int Misc_TransferVector(SaveTransferFunc transfer, void* address);
int Misc_TransferMatrix(SaveTransferFunc transfer, void* address);
void Misc_StrUpper(char* text);
void Misc_AddLampFuel(int32_t amount);   // "ioil" count + amount, at most its maximum

// ---- What the Misc, FX and Node modules ask of their neighbours ------------------------------
// Every entry may be 0; the plain behaviour is noted beside it. The player,
// enemy and shell modules fill theirs (or the program's wiring does).
struct MiscHooks {
    Actor* (*localPlayer)(void);            // the local player's actor; 0: none (no listener)
    void* (*localPlayerRecord)(void);       // its PlayerRecord; 0: none
    int (*playerOnGround)(void* record);    // the record's on-floor flag; 0: on the ground
    int (*bloodOff)(void);                  // blood switched off by the options; 0: shown
    // Lamp fuel: the item's slot after picking it up (0 none), its count and
    // maximum (0 when known), and a new count.
    int (*pickupItem)(void* record, const char* name);
    int (*getItemCount)(void* record, int slot, uint32_t* count, uint32_t* maxCount);
    void (*setItemCount)(void* record, int slot, uint32_t count);
    // The costume a descriptor names as the actor's representation with its
    // sizes (Logic_LoadCostume); 0 when loaded. 0 entry: the descriptor's ANIM
    // (".nwx" sprite or ".3do" model) is loaded here.
    int (*loadCostume)(Actor* actor, MHANDLE item);
    // Display: sets the mode (0: Display_SetDisplayMode; the shell's setter
    // also learns the new buffer), clears both buffers (0: lock, fill,
    // unlock, flip, twice), pumps the window (0: nothing).
    int (*setMode)(DisplayModeInfo* mode);
    void (*clearScreens)(void);
    void (*processMessages)(void);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define MISC_HOOKS_SLOTS(X) \
    X(localPlayer) X(localPlayerRecord) X(playerOnGround) X(bloodOff) X(pickupItem) X(getItemCount) \
    X(setItemCount) X(loadCostume) X(setMode) X(clearScreens) X(processMessages)
extern MiscHooks Misc_hooks;
