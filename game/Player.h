// The local player: one PlayerRecord that outlives levels, built from a
// character descriptor item, bound at each level start to the actor the
// shell spawns (its logic "Player_InputFunc" runs the control step every
// tick), unbound when the level ends. This header gives the record, its
// creation, attachment, death and revival, the control step, damage and
// health with the screen flash, the lamp, mine car, star and cloak, the 25
// inventory slots, the "Options" preferences and the six cheat toggles.
//
// Units: world units, seconds, 14-bit angles (16384 per turn, 0 along +z).
// Health runs from 0 to 10.0; 0 or less is death.
//
// Neighbours reached through PlayerHooks (all nullable): the shell's game
// words, sounds and effects, the weapon module, the automap, the chat line,
// object creation and dead reckoning. The weapons and items are called by
// their logic names through the named-function registry.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct Actor;
struct Sector;
struct Level;
struct TaskRecord;

// ---- Record --------------------------------------------------------------------------------

// playerFlags bits.
enum : uint32_t {
    PLR_ON_GROUND = 0x4,
    PLR_IN_MINECAR = 0x8,
    PLR_STAND = 0x10,
    PLR_WALK = 0x20,
    PLR_RUN = 0x40,
    PLR_CROUCH_STAND = 0x80,
    PLR_CROUCH_WALK = 0x100,
    PLR_CROUCH_RUN = 0x200,
    PLR_DIE_SHOWN = 0x1000,
    PLR_JUMPING = 0x2000,
    PLR_FEET_IN_WATER = 0x4000,
    PLR_HEAD_UNDER_WATER = 0x8000,
    PLR_DEAD = 0x10000000,       // killed; takes no damage; the shell's PLAYERFLAG_KILLED
    PLR_LAMP_ON = 0x20000000,
};

enum : int32_t {
    PLAYER_SLOTS = 26,           // slots 1..25; element 0 is never used
    PLAYER_FIRST_SLOT = 1,
    PLAYER_LAST_SLOT = 25,
    PLAYER_WEAPON_SLOTS = 9,     // 1..9 hold weapons
    PLAYER_FREE_SLOT_FIRST = 11, // pickups without a slot of their own go to 11..25
    PLAYER_NAME_SIZE = 32,       // descriptor and costume names: 31 characters and the terminator
    PLAYER_SOUND_COUNT = 20,
    PLAYER_SOUND_NAME = 16,      // 15 characters and the terminator
    PLAYER_CHOR_COUNT = 10,
};

// Entries of the sound table (descriptor keys SND_*).
enum : int32_t {
    PSND_JUMP = 0, PSND_LAND, PSND_LANDLT, PSND_HITHEAD, PSND_CRUSH, PSND_SPLAT, PSND_CRUNCH, PSND_DIE,
    PSND_CHOKE, PSND_WATERDIE, PSND_LIGHTLAMP, PSND_ARMOR1HIT, PSND_ARMOR2HIT, PSND_ARMOR3HIT, PSND_TIRED,
    PSND_GASP, PSND_JETPACK, PSND_SHRIEK, PSND_SPLASH, PSND_GOTSHOT,
};

// Entries of `chors` (descriptor keys *_CHOR).
enum : int32_t {
    PCHOR_STAND = 0, PCHOR_WALK, PCHOR_RUN, PCHOR_SHOOT, PCHOR_PUNCH, PCHOR_CROUCHSTAND, PCHOR_CROUCHWALK,
    PCHOR_CROUCHRUN, PCHOR_HIT, PCHOR_DIE,
};

// Stamina rates (descriptor keys E_REST, E_MOVE, E_JUMP, E_TURN, E_CROUCH).
struct PlayerEnergy {
    float rest;        // 4.0 per second at rest
    float move;        // -4.0 per second at full movement
    float jump;        // -5.0 per jump
    float turn;        // 0.0
    float veryFast;    // 2.0: factor on the change while very fast
};

struct PlayerSound {
    char name[PLAYER_SOUND_NAME];
    void* sound;       // registered DigiSound, 0 when not registered
};

// Intent flags of ControlIntent.flags.
enum : uint32_t {
    INTENT_SLOW = 0x1,
    INTENT_FAST = 0x2,
    INTENT_VERY_FAST = 0x4,
    INTENT_JUMP = 0x8,
    INTENT_CROUCH = 0x10,
    INTENT_CENTER = 0x20,
    INTENT_LOOK_RIGHT = 0x40,
    INTENT_LOOK_LEFT = 0x80,
    INTENT_LOOK_BACK = 0x100,
    INTENT_TURN_ABSOLUTE = 0x40000,
};

// The controls of one step, rebuilt at its start.
struct ControlIntent {
    float forward, strafe, turn, jump, lookUp, lookDown;
    uint32_t flags;    // INTENT_*
};

// The mine-car sound record; the effects module owns its meaning.
enum : uint32_t { PLAYER_MINECAR_BYTES = 128 };

struct PlayerRecord {
    Actor* pActor;                  // the attached actor, 0 while detached
    intptr_t hAirPhysics;           // 'PHYS' "air.phy" else "default.phy"; 0 missing (built-in tuning)
    intptr_t hWaterPhysics;         // 'PHYS' "water.phy" else "default.phy"
    float bodyHeight;               // 6.0 (HEIGHT)
    float headHeight;               // 0.5 (HEAD_HEIGHT): top of the body down to the eye
    float crouchHeight;             // 1.5; bodyHeight / CROUCH_DIV
    float bobOffset;                // head-wave eye offset
    float jumpPeak;                 // height the current jump can reach
    float health;                   // 10.0 at creation and every attach
    float stamina;                  // 0..100, 100.0 at creation and every attach
    float mass;                     // 150.0 (MASS)
    float bodyRadius;               // 1.5 (RADIUS)
    float damageMultiplier;         // 1.0 (DAMAGE_MULTIPLIER)
    PlayerEnergy* pEnergy;
    PlayerSound* pSounds;           // PLAYER_SOUND_COUNT entries
    char identity;                  // the character's letter
    char descriptorName[PLAYER_NAME_SIZE];
    intptr_t hDescriptor;           // 'ITEM' resource, 0 when it could not be opened
    uint16_t autoAimPitch;          // vertical auto-aim tolerance (182 by default)
    uint16_t autoAimYaw;
    float crushDamageScale;         // 0.0
    float impactDamageScale;        // 1.0
    float fallDamageSpeed;          // 45.0
    float fallDamageScale;          // 0.2
    float drownTime;                // 30.0 s
    float drownDamageRate;          // 0.22 per second
    float strideLength;             // 15.0
    int32_t footVolume;             // 127 (VOL_FEET)
    ControlIntent* pIntent;
    float pitchReturnTimer;
    float underwaterTime;           // seconds the eye has been under water
    float slopeSpeed;
    uint32_t playerFlags;           // PLR_*
    uint16_t bodyYaw;               // the actor's yaw after the last control step
    uint8_t* pMineCar;              // PLAYER_MINECAR_BYTES, zeroed
    uint8_t cloakOn, cloakShown, starOn, starShown;
    int32_t currentItem;            // slot of the current usable item, 0 none
    int32_t currentWeapon;          // slot of the drawn weapon, 0 holstered
    int32_t itemCursor;             // slot under the item-selection cursor
    uint8_t selectingItem;          // the cursor is shown
    uint8_t stripShown;             // set when the player steps through the items; the status display clears it
    uint8_t messageView;            // set while the player reads a message
    MHANDLE slots[PLAYER_SLOTS];    // InvItem handles; 0 empty
    int16_t chors[PLAYER_CHOR_COUNT];   // PCHOR_*
    char costumeName[PLAYER_NAME_SIZE]; // PLAYER_WAX
    int32_t chor;                   // the body chor last started on the actor (-1 none)
    char startWeapons[PLAYER_WEAPON_SLOTS][PLAYER_NAME_SIZE];   // weapon names of the start set
};

// Hit record given to Player_TakeDamage (zeroed by its builder).
struct PlayerHit {
    const uint8_t* shot;            // the DbmShot record (header first) that hit the player, or 0
    float impact;                   // landing/ceiling impact plus weighted crush
    uint32_t floorLevel;            // 1, 2 or 4: hurting floor or sector
    float underwaterTime;           // seconds
    float neededHeight;             // head + crouch height when squeezed
    float availableHeight;          // the room then
};

// ---- What the player asks of its neighbours (every slot may be 0) ------------------------
struct PlayerHooks {
    // The shell's game words.
    PlayerRecord* (*getCurrentPlayer)(void);       // 0: the module's own variable
    void (*setCurrentPlayer)(PlayerRecord* player);
    int32_t (*gameType)(void);                     // 0: 3 (one level from the command line)
    int32_t (*gameClass)(void);                    // 0: 0
    uint32_t (*gameFlags)(void);                   // 0: 0
    void (*setGameFlags)(uint32_t flags);
    uint32_t (*cheatFlags)(void);                  // 0: 0 (bit 2 invincible, bit 4 hits below 200 ignored)
    void (*addLevelStat)(int32_t word, int32_t amount);   // level statistics words 4, 5, 8
    const char* (*levelName)(void);                // the current level's name; 0: ""
    const char* (*defaultWeapon)(int32_t n);       // "WEAPON_n" of the game item file, 1..9; 0 none
    const char* (*defaultAmmo)(int32_t n);         // "AMMO_n"
    void (*requestRestart)(void);                  // Main_RequestRestart; 0: nothing
    // The current user's preferences: 0 when the value was read into buffer
    // (at most size-1 characters, terminated); 0 slots: missing, not written.
    int (*getPreference)(const char* section, const char* key, char* buffer, int32_t size);
    void (*setPreference)(const char* section, const char* key, const char* text);
    void (*invalidateScreen)(void);                // Screen_Invalidate
    void (*setWeaponOffset)(int32_t x, int32_t y); // Screen_SetWeaponOffset
    void (*chatLine)(int32_t n);                   // IFace_ChatLine
    // The automap: switch it (the state lives here: Player_SetMapMode); 0: stored only.
    void (*mapSetMode)(int32_t mode);
    // Sounds and effects (the game's sound and effects modules).
    void* (*playSoundAtActor)(void* sound, Actor* actor, int32_t volume, int32_t priority, uint32_t flags);
    void* (*playSoundAtPosition)(void* sound, Sector* sector, float x, float y, float z, int32_t volume,
                                 int32_t priority, uint32_t flags);
    void (*playFootstep)(Sector* sector, Actor* actor, int32_t volume);
    void (*addLampFuel)(int32_t amount);           // 0: the first FUEL item gains it, capped
    void (*bubbles)(Sector* sector, const float pos[3], int32_t count);
    void (*blood)(Sector* sector, const float pos[3], int32_t count);
    void (*sway)(Actor* actor);                    // the training level's sway
    void (*mineCarStart)(uint8_t* record, Actor* actor);
    void (*mineCarStop)(uint8_t* record);
    void (*mineCarRoll)(uint8_t* record, float distance, float speed, const float pos[3]);
    void (*mineCarPull)(uint8_t* record, const float pos[3]);
    void (*mineCarStopPull)(uint8_t* record);
    int (*mineCarSave)(SaveTransferFunc transfer, uint8_t* record);      // 0: nothing written
    int (*mineCarRestore)(SaveTransferFunc transfer, uint8_t* record);
    // The weapon module.
    void (*weaponReset)(void);                     // Weapon_Reset
    void (*weaponReload)(MHANDLE weapon, int32_t sound);   // Weapon_Reload
    // A weapon item's ammunition: 1 when it needs none; else its loaded
    // rounds and ammunition item name. 0 slot: every weapon needs none.
    int (*weaponAmmo)(MHANDLE weapon, int32_t* loaded, char* ammoName, uint32_t size);
    // The shot module's push for a hit: the velocity to add to the actor.
    void (*shotPush)(const uint8_t* shot, float mass, float strength, float out[3]);
    // Object creation (Misc_CreateObject): the created actor or 0.
    Actor* (*createObject)(const char* itemName, Sector* sector, float x, float y, float z, int32_t flag,
                           uint32_t objectId);
    // Dead reckoning: marks the actor for an update.
    void (*markActorChanged)(Actor* actor);
    int (*trace)(const char* format, ...);   // a line of the developer's trace; 0: none
};
// The slots by name, for the wiring check (core/HookTable.h).
#define PLAYER_HOOKS_SLOTS(X) \
    X(getCurrentPlayer) X(setCurrentPlayer) X(gameType) X(gameClass) X(gameFlags) X(setGameFlags) X(cheatFlags) \
    X(addLevelStat) X(levelName) X(defaultWeapon) X(defaultAmmo) X(requestRestart) X(getPreference) \
    X(setPreference) X(invalidateScreen) X(setWeaponOffset) X(chatLine) X(mapSetMode) X(playSoundAtActor) \
    X(playSoundAtPosition) X(playFootstep) X(addLampFuel) X(bubbles) X(blood) X(sway) X(mineCarStart) \
    X(mineCarStop) X(mineCarRoll) X(mineCarPull) X(mineCarStopPull) X(mineCarSave) X(mineCarRestore) \
    X(weaponReset) X(weaponReload) X(weaponAmmo) X(shotPush) X(createObject) X(markActorChanged) X(trace)
extern PlayerHooks Player_hooks;   // written directly by the wiring; cleared by Player_ClearHooks
void Player_ClearHooks(void);

// ---- Life cycle ("Player"; save section "PlyB") ----------------------------------------------
int Player_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Player_SysTerminate(void);
int Player_SysStartup(void);                       // registers "Player_InputFunc"; revive time 0
void Player_SysShutdown(void);
int Player_Save(SaveTransferFunc transfer);        // star and cloak tasks, blink counts
int Player_Restore(SaveTransferFunc transfer);     // 1 when the header differs

// ---- 7.101 record, attachment, death --------------------------------------------------------
PlayerRecord* Player_GetCurrent(void);             // CurrentPlayer, 0 none
void Player_SetCurrent(PlayerRecord* player);
// A complete record from the character descriptor item (defaults when it
// cannot be opened); 0 when out of memory. Does not set CurrentPlayer.
PlayerRecord* Main_StartPlayer(const char* descriptorName, char identity);
int Player_Free(PlayerRecord* player);             // 0, 1 for a null record
// Binds the record to the actor the shell spawned ("Player_InputFunc"),
// resets health, stamina and flags, registers the sounds, gives and strips
// the start items. 0, or 1 when the logic could not be bound.
int Player_AttachActor(PlayerRecord* player, Actor* actor);
int Player_DetachActor(PlayerRecord* player);      // 0, 1 for a null record
// The player's logic: code 118 runs Player_Control, 120 (word 2: the message
// record, header first) handles DbmShot and DbmAddVel.
int32_t Player_InputFunc(int32_t argc, intptr_t* argv);
int Player_Kill(PlayerRecord* player);             // 0
int Player_Revive(PlayerRecord* player);           // 0
// The player part of the actor in a saved game (actor data of logic class PLAYER).
int Player_SaveActorData(SaveTransferFunc transfer, const Level* level, PlayerRecord* player);
// Builds a new record, attaches it, makes it current and reads the data over
// it; *pLogicData receives it. 0, 1 on a stream that does not read back.
int Player_RestoreActorData(SaveTransferFunc transfer, const Level* level, Actor* actor, void** pLogicData);
void Player_SetAutoAimAngles(uint16_t yawTolerance, uint16_t pitchTolerance);
// The physics tuning the step uses for that medium: never 0 (built-in defaults
// stand in for missing files). Copied into out.
struct PhysicsParams;
void Player_GetTuning(const PlayerRecord* player, int water, PhysicsParams* out);

// ---- 7.102 control -------------------------------------------------------------------------
int Player_Control(Actor* actor);                  // 0

// ---- 7.103 damage, health, power-ups ----------------------------------------------------------
float Player_TakeDamage(Actor* actor, PlayerHit* hit);     // the health after the hit
int Player_ArmorAbsorb(Actor* actor, float* damage, uint16_t direction);   // 1 when the armour took it all
float Player_LoseHealth(PlayerRecord* player, float amount, int forced);   // the health lost
float Player_AddHealth(Actor* actor, float amount);        // the health gained
void Player_ToggleLamp(PlayerRecord* player);
int Player_ToggleMineCar(PlayerRecord* player);            // 1 entered or left, 0 not on a rail
void Player_StartStar(void);
void Player_StartCloak(void);
int32_t player_StarTask(intptr_t arg);
int32_t player_CloakTask(intptr_t arg);
int32_t player_FlashTask(intptr_t arg);
int32_t Player_GetFlashLevel(void);                // the damage flash (0 none)

// ---- 7.104 inventory ---------------------------------------------------------------------------
// Gives the item of "<name>.itm"; slot 0 takes its SLOT key or the first free
// slot 11..25. The slot, 0 when nothing was given (a SLOT outside 1..25 or
// naming an occupied slot refuses the pickup).
int32_t Player_PickupItem(PlayerRecord* player, const char* name, int32_t slot);
int32_t Player_GiveStartItems(PlayerRecord* player);       // the start-weapon slot
int32_t Player_FindItem(PlayerRecord* player, const char* name);          // 0 none (case ignored)
int32_t Player_FindItemByUseId(PlayerRecord* player, int32_t useId);      // 0 for use id 0
int32_t Player_FindItemByHandle(PlayerRecord* player, MHANDLE item);
int32_t Player_FindItemOfClass(PlayerRecord* player, uint32_t itemClass, int32_t n);   // n from 1
int32_t Player_GetItemCount(PlayerRecord* player, int32_t slot);          // 0 empty or outside 1..25
int32_t Player_SetItemCount(PlayerRecord* player, int32_t slot, int32_t count);   // 1
int32_t Player_CountItems(PlayerRecord* player);           // filled non-weapon slots
int32_t Player_PrevItemSlot(PlayerRecord* player, int32_t slot);          // shown non-weapon, -1 none
int32_t Player_NextItemSlot(PlayerRecord* player, int32_t slot);
void Player_RemoveSlot(PlayerRecord* player, int32_t slot);
int Player_RemoveItem(PlayerRecord* player, MHANDLE item);               // 0, 1 when no slot holds it
int Player_RemoveItemByName(PlayerRecord* player, const char* name);     // 0, 1 when not found
void Player_ClearInventory(PlayerRecord* player, int drop);
int Player_DropItem(PlayerRecord* player, MHANDLE item, int quiet, int32_t spread);   // 0 dropped
int Player_DeselectItem(PlayerRecord* player);             // 1 when there was none
int Player_SelectWeapon(PlayerRecord* player, int32_t slot);   // 0 made current; slot 0 holsters, 1
int Player_DeselectWeapon(PlayerRecord* player);           // 1 when none was current
void Player_SendItemMessage(PlayerRecord* player, MHANDLE item, int32_t code, intptr_t argument);
// The use action: the host follows a segment of `reach` along the yaw; a
// client asks the host (which clamps the reach to 5.0).
void Player_UseObject(Actor* actor, int32_t useKey, float reach);
// The host's side of a client's ActorUseObject (HostHooks.useObject): the
// reach (f32 bits) is clamped to 0..PLAYER_USE_REACH.
void Player_HostUseObject(Actor* actor, uint32_t useKey, uint32_t reachBits);
constexpr float PLAYER_USE_REACH = 5.0f;

// ---- 7.105 options and cheat toggles -------------------------------------------------------------
int Player_LoadMovePitchReturn(void);
int Player_LoadAutoPitch(void);
int Player_LoadAutoAim(void);
int Player_LoadHeadWave(void);
int Player_LoadCrosshair(void);
void Player_SaveMovePitchReturn(int on);
void Player_SaveAutoPitch(int on);
void Player_SaveAutoAim(int on);
void Player_SaveHeadWave(int on);
void Player_SaveCrosshair(int on);
int Player_GetAutoAim(void);
int Player_GetCrosshair(void);
int Player_GetMovePitchReturn(void);
int Player_GetAutoPitch(void);
int Player_GetHeadWave(void);
int32_t Player_LoadMapPreference(void);            // 2..5
void Player_SaveMapPreference(int32_t mode);
int32_t Player_GetMapPreference(void);
int32_t Player_GetMapMode(void);                   // 0 off, 1, 2..5
void Player_SetMapMode(int32_t mode);
uint32_t Player_GetMapFlags(void);                 // 1 off-screen, 2 overlay, 4 oriented, 8 kept
void Player_SetMapFlags(uint32_t flags);
void Player_ToggleFastJump(void);
void Player_SetFastJump(int on);
void Player_ToggleInfiniteFuel(void);
void Player_SetInfiniteFuel(int on);
void Player_ToggleJetpack(void);
void Player_SetJetpack(int on);
void Player_ToggleDamageBoost(void);
void Player_SetDamageBoost(int on);
int Player_GetDamageBoost(void);
void Player_ToggleSlot9Movement(void);
void Player_SetSlot9Movement(int on);
int Player_ToggleScopeLight(void);                 // the new state
void Player_SetScopeLight(int on);
int Player_GetScopeLight(void);
// The head wave's eye offset of the player's actor; the program's wiring gives it to the view.
float Player_EyeBob(const Actor* actor);
int Player_GetFastJump(void);
int Player_GetInfiniteFuel(void);
int Player_GetJetpack(void);
int Player_GetSlot9Movement(void);
