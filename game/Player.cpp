// The player module: the life cycle, the hooks to the shell and the game's
// sound and effect modules, the record built from the character descriptor,
// attaching it to the spawned actor and detaching it, death and revival per
// game type, and the logic function "Player_InputFunc".
#include "game/Player.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/Item.h"
#include "core/Math.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "core/Task.h"
#include "devices/DisplayPalette.h"
#include "devices/Sound.h"
#include "engine/Shade.h"
#include "engine/View.h"
#include "game/Inv.h"
#include "game/PlayerPrivate.h"
#include "ui/Info.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Dbm.h"
#include "world/DbmDispatch.h"
#include "world/NetMsg.h"
#include "world/PhysTune.h"
#include "world/Router.h"
#include "world/Sector.h"

// Static storage starts every slot at null, and the code in this module tests a slot before
// calling it. The small accessors below turn a null slot into a fixed default, so the module also
// runs with no hooks wired.
PlayerHooks Player_hooks;

namespace {

// Life-cycle calls pass this record to ModuleLife, and player_Services gets the service table back
// through it. Memory, handle locks and the clock therefore depend on Player_SysInitialize having
// succeeded first.
ModuleLife player_life = {"Player", nullptr, false, false};
PlayerRecord* player_current;              // CurrentPlayer without a shell
// With 16384 units to the turn, 182 is 182 * 360 / 16384, about 4 degrees. Main_StartPlayer copies
// the pair into each new record, and Player_SetAutoAimAngles changes it.
uint16_t player_defaultAimYaw = 182;
uint16_t player_defaultAimPitch = 182;

constexpr uint32_t kItemType = ResType("ITEM");
constexpr uint32_t kWaveType = ResType("WAVD");

// Default sound file of each entry of the table, in table order.
const char* const kDefaultSounds[PLAYER_SOUND_COUNT] = {
    "jump.wav",   "land.wav",     "landlite.wav", "hithead.wav", "crush.wav",   "splat.wav",    "crunch.wav",
    "die.wav",    "choke.wav",    "waterdie.wav", "light.wav",   "armor1.wav",  "armor2.wav",   "armor3.wav",
    "tired.wav",  "gasp.wav",     "jetpack.wav",  "shriek.wav",  "smsplash.wav", "gotshot.wav",
};
// Descriptor key of each entry; 0 for the jetpack, which has none.
const char* const kSoundKeys[PLAYER_SOUND_COUNT] = {
    "SND_JUMP",   "SND_LAND",      "SND_LANDLT",    "SND_HITHEAD",   "SND_CRUSH", "SND_SPLAT", "SND_CRUNCH",
    "SND_DIE",    "SND_CHOKE",     "SND_WATERDIE",  "SND_LIGHTLAMP", "SND_ARMOR1HIT", "SND_ARMOR2HIT",
    "SND_ARMOR3HIT", "SND_TIRED",   "SND_GASP",      nullptr,         "SND_SHRIEK", "SND_SPLASH", "SND_GOTSHOT",
};
// Registration order: 0..15, 17, 18, 19, then the jetpack.
const int32_t kSoundOrder[PLAYER_SOUND_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 16};

// Indexed by PCHOR_*, in step with kChorDefaults. Reordering one table without the other and the
// enum would pair a key with the wrong default.
const char* const kChorKeys[PLAYER_CHOR_COUNT] = {
    "STAND_CHOR", "WALK_CHOR", "RUN_CHOR", "SHOOT_CHOR", "PUNCH_CHOR", "CROUCHSTAND_CHOR", "CROUCHWALK_CHOR",
    "CROUCHRUN_CHOR", "HIT_CHOR", "DIE_CHOR",
};
// Values used when the descriptor lacks the key. The last one, 21, is the PCHOR_DIE entry that
// Player_Revive sends with its corpse request.
const int16_t kChorDefaults[PLAYER_CHOR_COUNT] = {0, 1, 1, 10, 15, 3, 3, 3, 20, 21};

constexpr char kDefaultCostume[] = "rider.nwx";   // the rider of the demo archive

// The zero fill matters to callers: a half-built record has null members, which Player_Free can
// walk over without special cases. Returns null when memory runs out.
void* player_Alloc(size_t bytes)
{
    void* p = player_Services()->memAlloc(uint32_t(bytes));
    if (p)
        std::memset(p, 0, bytes);
    return p;
}

// Accepts null so that Player_Free can pass members whose allocation failed.
void player_FreeBlock(void* p)
{
    if (p)
        player_Services()->memFree(p);
}

// Copies at most size-1 characters and terminates.
void player_CopyName(char* out, size_t size, const char* in)
{
    // A null input gives an empty string. With size 16 the loop stops at n = 15 at the latest,
    // leaving the last byte for the terminator; size must be at least 1.
    size_t n = 0;
    for (; in && in[n] && n + 1 < size; ++n)
        out[n] = in[n];
    out[n] = 0;
}

// Falls back to the common tuning file and returns 0 when that is missing too. Player_Free
// releases the handle, and Player_GetTuning copes with 0.
intptr_t player_GetTuningResource(const char* first)
{
    intptr_t h = Res_Alloc(PHYSICS_RES_TYPE, first);
    if (!h)
        h = Res_Alloc(PHYSICS_RES_TYPE, "default.phy");
    return h;
}

// Writes the descriptor's overrides into a shared tuning resource.
void player_OverrideTuning(intptr_t tuning, MHANDLE descriptor, const char* accelX, const char* accelZ,
                           const char* velMax, const char* yawRate)
{
    // Without a tuning resource there is nothing to override; Player_GetTuning then hands out the
    // built-in values and the descriptor's keys have no effect on them.
    if (!tuning)
        return;
    auto block = reinterpret_cast<MHANDLE>(tuning);
    auto* params = static_cast<PhysicsParams*>(player_Services()->handleLock(block));
    if (!params)
        return;
    float v;
    // Item_GetDataFloat returns 0 when it delivered a value, so v is read only after that. A
    // missing key keeps what the tuning file says.
    if (Item_GetDataFloat(descriptor, accelX, &v) == 0)
        params->accel[0] = v;
    // Index 2 is the z axis. Index 1, the vertical one, has no key here and keeps the file's
    // value.
    if (Item_GetDataFloat(descriptor, accelZ, &v) == 0)
        params->accel[2] = v;
    if (Item_GetDataFloat(descriptor, velMax, &v) == 0)
        params->maxVel = v;
    if (Item_GetDataFloat(descriptor, yawRate, &v) == 0)
        params->bodyYawRate = v;
    // The values were written into the locked block itself, so later calls of Player_GetTuning
    // read them from the same resource.
    player_Services()->handleUnlock(block);
}

// Turns the names in the table into registered sounds at attach time. An empty name leaves a null
// sound, which player_PlaySound skips silently.
void player_RegisterSounds(PlayerRecord* player)
{
    for (int32_t i = 0; i < PLAYER_SOUND_COUNT; ++i) {
        PlayerSound& s = player->pSounds[kSoundOrder[i]];
        s.sound = s.name[0] ? Sound_RegisterDigi(s.name, kWaveType, 107) : nullptr;
    }
    // Registered last in kSoundOrder. The extra flag is or-ed in so that flags the sound already
    // has survive.
    if (void* jet = player->pSounds[PSND_JETPACK].sound) {
        auto* digi = static_cast<DigiSound*>(jet);
        Sound_SetDigiFlags(digi, Sound_GetDigiFlags(digi) | 1);
    }
}

// Clears each pointer after releasing it, so a second call does nothing and player_PlaySound stays
// silent while detached. The names stay, ready for the next attach.
void player_UnregisterSounds(PlayerRecord* player)
{
    for (int32_t i = 0; i < PLAYER_SOUND_COUNT; ++i) {
        PlayerSound& s = player->pSounds[kSoundOrder[i]];
        if (s.sound)
            Sound_UnregisterDigi(static_cast<DigiSound*>(s.sound));
        s.sound = nullptr;
    }
}

void player_SetClientActor(Actor* actor)
{
    // An id of 0 or below means this machine has no client entry to update. Attach stores the new
    // actor here and detach stores null, so the entry does not keep pointing at an actor the
    // player has left.
    int32_t own = Router_GetOwnClientID();
    if (own <= 0)
        return;
    if (ClientRecord* client = Router_GetClient(uint32_t(own)))
        client->pActor = actor;
}

// The head wave's eye offset of the player's actor, for the views.
float player_EyeBob(const Actor* actor)
{
    // The back pointer must match as well. After Player_DetachActor it is null, so an actor that
    // still carries the record in logicData yields 0.
    const auto* p = static_cast<const PlayerRecord*>(actor->logicData);
    return p && p->pActor == actor ? p->bobOffset : 0.0f;
}

// Tolerates a null actor because Player_Kill may run on a record that is not attached.
void player_MarkChanged(Actor* actor)
{
    if (Player_hooks.markActorChanged && actor)
        Player_hooks.markActorChanged(actor);
}

}  // namespace

float Player_EyeBob(const Actor* actor)
{
    return player_EyeBob(actor);
}

// ---- Module state shared with the other files ------------------------------------------------

int32_t player_absoluteLook;
int32_t player_lookAccumulator;
// A clock value from player_Now. Startup sets it to 0, and a death in game types 4 and 5 moves it
// 3000 clock units ahead.
uint32_t player_reviveNotBefore;
int32_t player_wasDead;
int32_t player_revivePending;
// Carries the LC_IS_IT state from the dead actor to its successor: Player_Revive stores it, and
// the next Player_AttachActor uses it and clears it.
int32_t player_keepIt;
// Worked out again at each attach from the level's name.
int32_t player_trainingLevel;
// Registered by Player_AttachActor and released by Player_DetachActor, independent of the record's
// own sound table.
void* player_blipSound;
// Holds an integer instance handle in pointer form, null while the jetpack is silent.
// player_StopJetpack converts it back.
void* player_jetpackInstance;
float player_stepCounter;
float player_lampFuelTimer;
float player_tiredTimer;
int32_t player_autoPitchActive = 1;

ModuleServices* player_Services(void)
{
    return ModuleLife_Services(&player_life);
}

uint32_t player_Now(void)
{
    return player_Services()->getTime();
}

// The default of 3 takes the non-network path everywhere: player_IsNetGame is false, and
// Player_Kill strips the inventory instead of dropping it.
int32_t player_GameType(void)
{
    return Player_hooks.gameType ? Player_hooks.gameType() : 3;
}

int32_t player_GameClass(void)
{
    return Player_hooks.gameClass ? Player_hooks.gameClass() : 0;
}

uint32_t player_GameFlags(void)
{
    return Player_hooks.gameFlags ? Player_hooks.gameFlags() : 0;
}

uint32_t player_CheatFlags(void)
{
    return Player_hooks.cheatFlags ? Player_hooks.cheatFlags() : 0;
}

// Types 4 and 5 are also the ones for which Player_Kill drops items and Player_Revive asks the
// server for a corpse.
bool player_IsNetGame(void)
{
    int32_t t = player_GameType();
    return t == 4 || t == 5;
}

// An amount of 0 is not passed on, so callers need not test for it.
void player_AddLevelStat(int32_t word, int32_t amount)
{
    if (Player_hooks.addLevelStat && amount)
        Player_hooks.addLevelStat(word, amount);
}

void player_ShowMessage(int32_t id)
{
    Info_ShowMessage(id);
}

void player_WeaponReset(void)
{
    if (Player_hooks.weaponReset)
        Player_hooks.weaponReset();
}

void player_PlaySound(PlayerRecord* player, int32_t entry)
{
    // Checks the index before using it, since the table has exactly PLAYER_SOUND_COUNT entries.
    if (!player || !player->pSounds || entry < 0 || entry >= PLAYER_SOUND_COUNT)
        return;
    void* sound = player->pSounds[entry].sound;
    if (sound && Player_hooks.playSoundAtActor)
        Player_hooks.playSoundAtActor(sound, player->pActor, 127, 127, 0);
}

void player_StopJetpack(void)
{
    // Clearing the handle afterwards makes repeated calls harmless; both death and detaching end
    // up here.
    if (player_jetpackInstance)
        Sound_StopInstance(int32_t(reinterpret_cast<intptr_t>(player_jetpackInstance)));
    player_jetpackInstance = nullptr;
}

// Switches the view's lamp off first, at once or by the ordinary way, then brings the record and
// the actor into line. A null player still darkens the view. The actor trades ACTOR_LIGHTSRC for
// ACTOR_SHADE, so pActor must still be set when this runs.
void player_LampOut(PlayerRecord* player, bool now)
{
    if (now)
        Render_LampOffNow();
    else
        Render_LampOff();
    if (!player)
        return;
    player->playerFlags &= ~uint32_t(PLR_LAMP_ON);
    if (Actor* a = player->pActor) {
        Actor_ClearFlags(a, ACTOR_LIGHTSRC);
        Actor_AddFlags(a, ACTOR_SHADE);
    }
}

void player_AddLampFuel(int32_t amount)
{
    // An installed hook takes over the whole job, so the inventory is left alone in that case.
    if (Player_hooks.addLampFuel) {
        Player_hooks.addLampFuel(amount);
        return;
    }
    PlayerRecord* player = Player_GetCurrent();
    if (!player)
        return;
    // Asks for the first fuel item; counting starts at 1, and slot 0 means there is none.
    int32_t slot = Player_FindItemOfClass(player, INV_CLASS_FUEL, 1);
    if (!slot)
        return;
    if (InvItem* item = Inv_LockItem(player->slots[slot])) {
        // The sum is formed in 64 bits so that it cannot wrap before it is capped. With 90 held, a
        // maximum of 100 and 25 added, 115 becomes 100.
        int64_t count = int64_t(item->count) + amount;
        item->count = int32_t(count > item->maxCount ? item->maxCount : count);
        Inv_UnlockItem(player->slots[slot]);
    }
}

// Puts all slots back to null, so the accessors return to their defaults and the current player is
// again read from player_current.
void Player_ClearHooks(void)
{
    Player_hooks = PlayerHooks{};
}

// ---- Life cycle -------------------------------------------------------------------------------

int Player_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&player_life, services, desc, Player_SysInitialize) != 0)
        return 1;
    // The entry points are filled in only after ModuleLife accepted the module; a caller may also
    // pass no descriptor.
    if (desc) {
        desc->terminate = Player_SysTerminate;
        desc->startup = Player_SysStartup;
        desc->shutdown = Player_SysShutdown;
        desc->save = Player_Save;
        desc->restore = Player_Restore;
    }
    return 0;
}

void Player_SysTerminate(void)
{
    ModuleLife_Terminate(&player_life);
}

int Player_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&player_life) != 0)
        return 1;
    player_reviveNotBefore = 0;
    // The control step turns and moves by the trigonometry tables.
    Math_BuildTables();
    // Player_AttachActor binds actors by this same string, so the name has to be registered before
    // the first attach and the two spellings must agree.
    CmmEng_AddFunc("Player_InputFunc", Player_InputFunc, 0);
    ModuleLife_Started(&player_life);
    return 0;
}

void Player_SysShutdown(void)
{
    ModuleLife_Shutdown(&player_life);
}

// Writes header, star task, cloak task, star blinks and cloak blinks, each task behind a byte that
// says whether it follows. Player_Restore reads in exactly this order, so a change here needs the
// same change there. Errors are gathered in r and reported at the end; a failed transfer does not
// stop the later ones.
int Player_Save(SaveTransferFunc transfer)
{
    int r = ModuleLife_SaveHeader(&player_life, transfer, ModuleTag("PlyB"), "Saving: Player System");
    uint8_t has = player_idStarTask ? 1 : 0;
    r |= transfer(&has, 1);
    if (has)
        r |= Task_SaveTask(transfer, player_idStarTask);
    has = player_idCloakTask ? 1 : 0;
    r |= transfer(&has, 1);
    if (has)
        r |= Task_SaveTask(transfer, player_idCloakTask);
    uint32_t blinks = uint32_t(player_starBlinks);
    r |= ModuleLife_TransferDword(transfer, &blinks);
    blinks = uint32_t(player_cloakBlinks);
    r |= ModuleLife_TransferDword(transfer, &blinks);
    ModuleLife_Success(&player_life);
    return r ? 1 : 0;
}

int Player_Restore(SaveTransferFunc transfer)
{
    // A restore follows a level unload, which removed both tasks; any left
    // over from a game that was not unloaded are removed here.
    if (player_idStarTask || player_idCloakTask) {
        // Both pointers are cleared because the stream may contain neither task, and the restore
        // calls below set a pointer only when its byte says so.
        Task_Remove(player_idStarTask);
        Task_Remove(player_idCloakTask);
        player_idStarTask = player_idCloakTask = nullptr;
    }
    int bad = ModuleLife_RestoreHeader(&player_life, transfer, ModuleTag("PlyB"));
    if (bad)
        return 1;
    uint8_t has = 0;
    if (transfer(&has, 1) != 0)
        return 1;
    // The task function is supplied here, not taken from the stream, and the restored task lands
    // in the module's own pointer so that detach can remove it.
    if (has && Task_RestoreTask(transfer, &player_idStarTask, player_StarTask) != 0)
        return 1;
    if (transfer(&has, 1) != 0)
        return 1;
    if (has && Task_RestoreTask(transfer, &player_idCloakTask, player_CloakTask) != 0)
        return 1;
    uint32_t blinks = 0;
    if (ModuleLife_TransferDword(transfer, &blinks) != 0)
        return 1;
    // The clamp is done unsigned, so a count stored as negative also becomes 6: 0xFFFFFFFF is
    // greater than 6 and gives 6, while 4 stays 4.
    player_starBlinks = int32_t(blinks > 6 ? 6 : blinks);
    if (ModuleLife_TransferDword(transfer, &blinks) != 0)
        return 1;
    player_cloakBlinks = int32_t(blinks > 6 ? 6 : blinks);
    ModuleLife_Success(&player_life);
    return 0;
}

// ---- The current player --------------------------------------------------------------------------

PlayerRecord* Player_GetCurrent(void)
{
    // The get and set hooks should be wired as a pair. With just one of them, writes would go to
    // one place and reads come from another.
    return Player_hooks.getCurrentPlayer ? Player_hooks.getCurrentPlayer() : player_current;
}

void Player_SetCurrent(PlayerRecord* player)
{
    if (Player_hooks.setCurrentPlayer)
        Player_hooks.setCurrentPlayer(player);
    else
        player_current = player;
}

// Changes the defaults for records created later and also the current record, so the setting takes
// effect without a new player.
void Player_SetAutoAimAngles(uint16_t yawTolerance, uint16_t pitchTolerance)
{
    player_defaultAimYaw = yawTolerance;
    player_defaultAimPitch = pitchTolerance;
    if (PlayerRecord* p = Player_GetCurrent()) {
        p->autoAimYaw = yawTolerance;
        p->autoAimPitch = pitchTolerance;
    }
}

void Player_GetTuning(const PlayerRecord* player, int water, PhysicsParams* out)
{
    // A null player counts as having no tuning and gets the built-in values.
    intptr_t h = player ? (water ? player->hWaterPhysics : player->hAirPhysics) : 0;
    if (!h) {
        // No tuning file could be had: the built-in tuning stands in, so the
        // control step never works from an empty one.
        *out = PHYSICS_DEFAULT_PARAMS;
        return;
    }
    auto block = reinterpret_cast<MHANDLE>(h);
    // The block stays locked just long enough to copy it. The caller owns the copy and holds no
    // pointer into the resource.
    const auto* p = static_cast<const PhysicsParams*>(player_Services()->handleLock(block));
    *out = p ? *p : PHYSICS_DEFAULT_PARAMS;
    if (p)
        player_Services()->handleUnlock(block);
}

// ---- Creating and freeing ------------------------------------------------------------------------

PlayerRecord* Main_StartPlayer(const char* descriptorName, char identity)
{
    // Values come in layers: zeroed memory, then built-in defaults, then whatever the descriptor
    // supplies. Each key is optional, so an incomplete descriptor still gives a usable record. The
    // result is not attached to an actor and has no registered sounds until Player_AttachActor.
    ModuleServices* phs = player_Services();
    auto* player = static_cast<PlayerRecord*>(player_Alloc(sizeof(PlayerRecord)));
    if (!player)
        return nullptr;
    player->health = 10.0f;
    player->stamina = 100.0f;
    player->autoAimPitch = player_defaultAimPitch;
    player->autoAimYaw = player_defaultAimYaw;
    // Minus one stands for no chor, because 0 is a real one: it is the default for standing.
    player->chor = -1;
    player_ResetMapState();

    // The options.
    int32_t mapPreference = Player_LoadMapPreference();
    // The options are handed to module-wide setters that take no record, so they apply to
    // whichever player is current.
    player_SetMapPreference(mapPreference);
    int movePitchReturn = Player_LoadMovePitchReturn();
    int autoPitch = Player_LoadAutoPitch();
    int autoAim = Player_LoadAutoAim();
    int headWave = Player_LoadHeadWave();
    int crosshair = Player_LoadCrosshair();
    player_SetOptionFlags(movePitchReturn, autoPitch, autoAim, headWave, crosshair);

    player->pMineCar = static_cast<uint8_t*>(player_Alloc(PLAYER_MINECAR_BYTES));
    player->pSounds = static_cast<PlayerSound*>(player_Alloc(sizeof(PlayerSound) * PLAYER_SOUND_COUNT));
    player->pIntent = static_cast<ControlIntent*>(player_Alloc(sizeof(ControlIntent)));
    player->pEnergy = static_cast<PlayerEnergy*>(player_Alloc(sizeof(PlayerEnergy)));
    // One test covers all four blocks. Player_Free can take the record in any of these states
    // because members not obtained are null.
    if (!player->pMineCar || !player->pSounds || !player->pIntent || !player->pEnergy) {
        Player_Free(player);
        return nullptr;
    }
    player->playerFlags = PLR_ON_GROUND;
    player->identity = identity;
    player_CopyName(player->descriptorName, sizeof player->descriptorName, descriptorName);

    player->hAirPhysics = player_GetTuningResource("air.phy");
    player->hWaterPhysics = player_GetTuningResource("water.phy");

    player->mass = 150.0f;
    player->bodyHeight = 6.0f;
    player->headHeight = 0.5f;
    // A quarter of the default height: 6.0 * 0.25 = 1.5.
    player->crouchHeight = player->bodyHeight * 0.25f;
    player->bodyRadius = 1.5f;
    player->damageMultiplier = 1.0f;
    player->crushDamageScale = 0.0f;
    player->impactDamageScale = 1.0f;
    player->fallDamageSpeed = 45.0f;
    player->fallDamageScale = 0.2f;
    player->drownTime = 30.0f;
    player->drownDamageRate = 0.22f;
    player->strideLength = 15.0f;
    player->footVolume = 127;
    // The table is filled before the descriptor is read, so a sound whose key is absent keeps its
    // default file.
    for (int32_t i = 0; i < PLAYER_SOUND_COUNT; ++i)
        player_CopyName(player->pSounds[i].name, PLAYER_SOUND_NAME, kDefaultSounds[i]);
    for (int32_t i = 0; i < PLAYER_CHOR_COUNT; ++i)
        player->chors[i] = kChorDefaults[i];
    *player->pEnergy = PlayerEnergy{4.0f, -4.0f, -5.0f, 0.0f, 2.0f};
    player_CopyName(player->costumeName, sizeof player->costumeName, kDefaultCostume);

    // A null or empty name skips the lookup and takes the same path as a descriptor that cannot be
    // opened.
    intptr_t desc = descriptorName && descriptorName[0] ? Res_Alloc(kItemType, descriptorName) : 0;
    if (!desc) {
        // This is reported but not fatal: the caller gets the record with its defaults, and
        // hDescriptor stays 0.
        phs->errorPrint("Main_StartPlayer: Unable to open character descripter: %s\n",
                        descriptorName ? descriptorName : "");
        return player;
    }
    // The record keeps the descriptor open for its whole life; Player_Free releases it.
    player->hDescriptor = desc;
    auto d = reinterpret_cast<MHANDLE>(desc);
    float f;
    int32_t n;
    if (Item_GetDataFloat(d, "MASS", &f) == 0)
        player->mass = f;
    if (Item_GetDataFloat(d, "HEIGHT", &f) == 0)
        player->bodyHeight = f;
    if (Item_GetDataFloat(d, "HEAD_HEIGHT", &f) == 0)
        player->headHeight = f;
    // Has to come after HEIGHT, since the crouch height is derived from the final body height:
    // HEIGHT 8 and CROUCH_DIV 4 give 2.0. The negated test also catches a value that is not a
    // number, so zero, negative and invalid divisors all become 4.
    if (Item_GetDataFloat(d, "CROUCH_DIV", &f) == 0) {
        if (!(f > 0.0f))
            f = 4.0f;
        player->crouchHeight = player->bodyHeight / f;
    }
    if (Item_GetDataFloat(d, "RADIUS", &f) == 0)
        player->bodyRadius = f;
    if (Item_GetDataFloat(d, "DAMAGE_MULTIPLIER", &f) == 0)
        player->damageMultiplier = f;
    player_OverrideTuning(player->hAirPhysics, d, "AIR_ACCEL_X", "AIR_ACCEL_Z", "AIR_VEL_MAX", "AIR_YAWRATE");
    player_OverrideTuning(player->hWaterPhysics, d, "WATER_ACCEL_X", "WATER_ACCEL_Z", "WATER_VEL_MAX",
                          "WATER_YAWRATE");
    if (Item_GetDataInt(d, "VOL_FEET", &n) == 0)
        player->footVolume = n;
    // The descriptor text may be longer than the table's name field; copying it through
    // player_CopyName cuts it to 15 characters. The jetpack has a null key and keeps its default.
    for (int32_t i = 0; i < PLAYER_SOUND_COUNT; ++i) {
        char text[251];
        if (kSoundKeys[i] && Item_GetDataStr(d, kSoundKeys[i], text, sizeof text) == 0)
            player_CopyName(player->pSounds[i].name, PLAYER_SOUND_NAME, text);
    }
    PlayerEnergy& e = *player->pEnergy;
    if (Item_GetDataFloat(d, "E_REST", &f) == 0)
        e.rest = f;
    if (Item_GetDataFloat(d, "E_MOVE", &f) == 0)
        e.move = f;
    if (Item_GetDataFloat(d, "E_JUMP", &f) == 0)
        e.jump = f;
    if (Item_GetDataFloat(d, "E_TURN", &f) == 0)
        e.turn = f;
    // Despite its key, this value goes to the factor applied while moving very fast.
    if (Item_GetDataFloat(d, "E_CROUCH", &f) == 0)
        e.veryFast = f;
    for (int32_t i = 0; i < PLAYER_CHOR_COUNT; ++i)
        if (Item_GetDataInt(d, kChorKeys[i], &n) == 0)
            player->chors[i] = int16_t(n);
    char wax[PLAYER_NAME_SIZE];
    if (Item_GetDataStr(d, "PLAYER_WAX", wax, sizeof wax) == 0)
        player_CopyName(player->costumeName, sizeof player->costumeName, wax);
    return player;
}

// Releases everything Main_StartPlayer obtained, and the items picked up since. Registered sounds
// are released by Player_DetachActor, not here, so an attached record has to be detached first.
int Player_Free(PlayerRecord* player)
{
    if (!player)
        return 1;
    if (player->hDescriptor)
        Res_Free(player->hDescriptor);
    if (player->hAirPhysics)
        Res_Free(player->hAirPhysics);
    if (player->hWaterPhysics)
        Res_Free(player->hWaterPhysics);
    // Items still held go with the record.
    for (int32_t s = PLAYER_FIRST_SLOT; s <= PLAYER_LAST_SLOT; ++s)
        if (player->slots[s]) {
            // One item may be held in several slots. All slots from here on with the same handle
            // are emptied before the item is freed, so it is freed once: a handle in slots 3 and 7
            // is cleared from both at s = 3, and s = 7 then finds nothing. Lower slots are already
            // empty.
            MHANDLE h = player->slots[s];
            for (int32_t t = s; t <= PLAYER_LAST_SLOT; ++t)
                if (player->slots[t] == h)
                    player->slots[t] = nullptr;
            Inv_FreeItem(player, h);
        }
    player_FreeBlock(player->pMineCar);
    player_FreeBlock(player->pSounds);
    player_FreeBlock(player->pIntent);
    player_FreeBlock(player->pEnergy);
    // Another player may have become current meanwhile, so the pointer is cleared only when it
    // names this record.
    if (Player_GetCurrent() == player)
        Player_SetCurrent(nullptr);
    player_FreeBlock(player);
    return 0;
}

// ---- Attaching and detaching ----------------------------------------------------------------------

int Player_AttachActor(PlayerRecord* player, Actor* actor)
{
    ModuleServices* phs = player_Services();
    if (!Actor_IsValid(actor))
        phs->assertFail("Bad Actor", __FILE__, __LINE__);
    int result = 0;
    if (player) {
        actor->radius = player->bodyRadius;
        // When binding fails, the record stays unattached and 1 is returned, but the level name
        // and blip sound below are still set up.
        if (Actor_SetLogic(actor, "Player_InputFunc", player) != 0) {
            result = 1;
        } else {
            player->pActor = actor;
            actor->logicClass |= LC_PLAYER;
            // In game class 2 the new actor gets value 1 with LC_IS_IT if the flag was carried
            // over from the previous life, otherwise value 2 without it. The team bits are cleared
            // first so the two values cannot mix.
            if (player_IsNetGame() && player_GameClass() == 2) {
                actor->logicClass &= ~uint32_t(LC_TEAM_MASK);
                if (player_keepIt)
                    actor->logicClass |= 1u | LC_IS_IT;
                else
                    actor->logicClass = (actor->logicClass | 2u) & ~uint32_t(LC_IS_IT);
                player_keepIt = 0;
            }
            actor->lastFloor = ACTOR_NO_FLOOR;
            // A plain assignment: dead, lamp, jumping, water and posture bits left from the
            // previous level or life all go.
            player->playerFlags = PLR_ON_GROUND;
            actor->height = player->bodyHeight;
            // The eye sits below the top of the head; the defaults give 6.0 - 0.5 = 5.5.
            actor->eyeHeight = player->bodyHeight - player->headHeight;
            player->bobOffset = 0.0f;
            actor->logicData = player;
            // With absolute look the view starts level and the accumulated look is dropped;
            // otherwise automatic pitch is made active again.
            if (!player_absoluteLook)
                player_autoPitchActive = 1;
            else
                actor->pitch = 0, player_lookAccumulator = 0;
            player_stepCounter = 0.0f;
            player->underwaterTime = 0.0f;
            player_RegisterSounds(player);
            player->health = 10.0f;
            player->stamina = 100.0f;
            player_CreateFlashTask();

            // Start items are given in full first and then thinned out by the game flags, so the
            // flags below must be tested after this call.
            int32_t startWeapon = Player_GiveStartItems(player);
            uint32_t flags = player_GameFlags();
            // This bit overrides the finer ones: everything goes and default weapon 1 is offered
            // for slot 1. The slot is checked afterwards because the pickup can be refused.
            if (flags & 0x40000) {
                player_RemoveEverything(player);
                if (Player_hooks.defaultWeapon && Player_hooks.defaultWeapon(1))
                    Player_PickupItem(player, Player_hooks.defaultWeapon(1), 1);
                if (player_SlotIsWeapon(player, 1))
                    player_MakeWeaponCurrent(player, 1);
            } else {
                if (flags & 0x4000)
                    player_RemoveClass(player, INV_CLASS_AMMO);
                if (flags & 0x8000) {
                    player_RemoveClass(player, INV_CLASS_WEAP);
                    if (Player_hooks.defaultWeapon && Player_hooks.defaultWeapon(1))
                        Player_PickupItem(player, Player_hooks.defaultWeapon(1), 1);
                    if (player_SlotIsWeapon(player, 1))
                        player_MakeWeaponCurrent(player, 1);
                }
                if (flags & 0x10000)
                    player_RemoveClass(player, INV_CLASS_HEAL);
                if (flags & 0x20000)
                    player_RemoveClass(player, INV_CLASS_FUEL);
            }
            // Reached with nothing drawn, or with a current slot that was emptied by the stripping
            // above. The start weapon is drawn only if its slot still holds a weapon.
            if (player->currentWeapon == 0 || !player->slots[player->currentWeapon]) {
                if (startWeapon == 0) {
                    Player_DeselectWeapon(player);
                } else if (player_SlotIsWeapon(player, startWeapon)) {
                    Player_DeselectWeapon(player);
                    player->currentWeapon = startWeapon;
                    player_WeaponReset();
                }
            }
            if (Player_hooks.invalidateScreen)
                Player_hooks.invalidateScreen();
            player_WeaponReset();
            player->playerFlags &= ~uint32_t(PLR_DEAD);
            if (player_IsNetGame())
                actor->playerIdentity = uint8_t(std::toupper(uint8_t(player->costumeName[0])));
            player_SetClientActor(actor);
            player_MarkChanged(actor);
        }
    }
    // No hook or a null name counts as an ordinary level. The comparison ignores case.
    const char* level = Player_hooks.levelName ? Player_hooks.levelName() : nullptr;
    player_trainingLevel = level && strcasecmp(level, "train") == 0;
    player_blipSound = Sound_RegisterDigi("blip.wav", kWaveType, 64);
    return result;
}

int Player_DetachActor(PlayerRecord* player)
{
    if (player) {
        // Must run before pActor is cleared below, because putting the lamp out also changes the
        // actor's flags.
        player_LampOut(player, true);
        player_SwitchMap(0);
        player_WeaponReset();
        player_StopJetpack();
        player->bobOffset = 0.0f;
        // From here on Player_InputFunc no longer runs the control step for the old actor, and the
        // eye offset for it reads 0.
        player->pActor = nullptr;
        player_SetClientActor(nullptr);
        if (player->pSounds)
            player_UnregisterSounds(player);
        player_RemoveFlashTask();
        player_ClearTint();
        player->cloakOn = player->cloakShown = player->starOn = player->starShown = 0;
    }
    // Done for a null player too, since attaching registers this sound whether or not a record was
    // given.
    if (player_blipSound)
        Sound_UnregisterDigi(static_cast<DigiSound*>(player_blipSound));
    player_blipSound = nullptr;
    Task_Remove(player_idStarTask);
    Task_Remove(player_idCloakTask);
    // Cleared so that a later Player_Save does not write tasks that are gone.
    player_idStarTask = player_idCloakTask = nullptr;
    return player ? 0 : 1;
}

// ---- Death and revival ----------------------------------------------------------------------------

int Player_Kill(PlayerRecord* player)
{
    if (!player)
        return 0;
    // The record may be killed while unattached, so each step that touches the actor tests for it.
    player->playerFlags |= PLR_DEAD;
    Actor* actor = player->pActor;
    if (actor)
        Actor_AddFlags(actor, ACTOR_DEAD);
    player_SwitchMap(0);
    player_LampOut(player, true);
    player->bobOffset = 0.0f;
    player_StopJetpack();
    player_WeaponReset();
    // Selections are reset before the inventory is emptied, so none of them is left naming a slot
    // whose item has gone.
    player->currentItem = player->currentWeapon = player->itemCursor = 0;
    player->selectingItem = 0;
    if (actor)
        Actor_AddFlags(actor, ACTOR_NO_COLLIDE);
    int32_t type = player_GameType();
    switch (type) {
    case 1:
    case 2:
    case 3:
        player_RemoveEverything(player);
        break;
    case 4:
    case 5:
        // Fuel and weapons are removed first, so player_DropAll leaves just the remaining items
        // behind in the world.
        player_RemoveClass(player, INV_CLASS_FUEL);
        player_RemoveClass(player, INV_CLASS_WEAP);
        player_DropAll(player);
        player_reviveNotBefore = player_Now() + 3000;
        player_MarkChanged(actor);
        break;
    default:
        // An unknown type leaves the inventory untouched, but the player is already marked dead
        // and the result is still 0.
        player_Services()->errorPrint("Player_Kill: Unknown game type: %d\n", type);
        break;
    }
    return 0;
}

// Does not restore health or flags itself. It settles what the old body leaves behind and requests
// a restart; the fresh values come from the next Player_AttachActor.
int Player_Revive(PlayerRecord* player)
{
    player_ClearTint();
    int32_t type = player_GameType();
    switch (type) {
    case 1:
    case 2:
    case 3:
        break;
    case 4:
    case 5: {
        Actor* actor = player ? player->pActor : nullptr;
        // The request names the sector by its index, so an actor outside any sector leaves no
        // corpse.
        if (actor && actor->pSector) {
            NetMessage* msg = NetMsg_MakeServerReqMakeMeACorpse(
                player->costumeName, uint32_t(player->chors[PCHOR_DIE]), uint32_t(actor->pSector->index),
                actor->pos);
            if (msg) {
                // Target and source are filled in after the message is built: the target is the
                // actor's network id, the source this client's own address.
                NetMsg_SetTarget(msg->bytes, actor->netId);
                uint32_t own = uint32_t(Router_GetOwnClientID());
                NetMsg_SetSource(msg->bytes, NetMsg_MakeAddress(2, own, 0));
                NetMsg_Post(NetMsg_MakeAddress(2, 1, 0), 0, msg);
            }
        }
        // Has to be saved now, while the old actor still exists. A missing actor counts as not
        // carrying the flag.
        if (player_GameClass() == 2)
            player_keepIt = actor && (actor->logicClass & LC_IS_IT) ? 1 : 0;
        break;
    }
    default:
        player_Services()->errorPrint("Player_Revive: Unknown game type: %d\n", type);
        break;
    }
    if (Player_hooks.requestRestart)
        Player_hooks.requestRestart();
    return 0;
}

// ---- The logic function ------------------------------------------------------------------------------

int32_t Player_InputFunc(int32_t argc, intptr_t* argv)
{
    // The arguments are the actor, the message code and, for network messages, a pointer to the
    // record.
    if (argc < 2 || !argv)
        return 0;
    auto* actor = reinterpret_cast<Actor*>(argv[0]);
    if (!Actor_IsValid(actor))
        return 0;
    auto* player = static_cast<PlayerRecord*>(actor->logicData);
    switch (argv[1]) {
    case LOGIC_MSG_TICK:
        // The actor's bit is derived from the record on each tick, so switching the cloak on or
        // off needs no separate update of the actor.
        if (player && player->cloakOn)
            actor->logicClass |= LC_CLOAKED;
        else
            actor->logicClass &= ~uint32_t(LC_CLOAKED);
        // The actor must be the one the record is attached to. An actor left over after detaching
        // keeps its logic but is no longer controlled.
        if (player && player->pActor == actor)
            Player_Control(actor);
        return 0;
    case LOGIC_MSG_NETWORK: {
        // This code needs a third argument, which the general check above does not guarantee.
        if (argc < 3 || !argv[2])
            return 0;
        // The record was checked for its type's length when it arrived.
        const auto* record = reinterpret_cast<const uint8_t*>(argv[2]);
        uint32_t type = NetMsg_GetType(record);
        if (type == MSG_DbmShot) {
            // Shots that arrive during the spawn grace are dropped without an answer to the
            // sender.
            if (!Dbm_IsPastSpawnGrace() || !player)
                return 0;
            // Zeroing leaves impact, floor, water and squeeze at nothing, so the shot is the sole
            // cause in this hit.
            PlayerHit hit{};
            hit.shot = record;
            float health = Player_TakeDamage(actor, &hit);
            // The answer goes back to the source of the shot and depends on the health left: 0 or
            // less reports a kill, anything above it a wound.
            Dbm_SendMessage(NetMsg_GetSource(record), actor->netId, health <= 0.0f ? MSG_DbmShotKilled : MSG_DbmShotWounded);
        } else if (type == MSG_DbmAddVel) {
            float x = 0, y = 0, z = 0;
            if (player && player->pActor &&
                NetMsg_BreakDbmAddVel(record, NETMSG_HEADER_SIZE + 12, &x, &y, &z) == 0) {
                // Added to the present velocity, not put in its place, so several pushes in one
                // step sum up.
                actor->vel[0] += x;
                actor->vel[1] += y;
                actor->vel[2] += z;
            }
        }
        return 0;
    }
    case LOGIC_MSG_DELETE:
    case LOGIC_MSG_CREATE:
    case LOGIC_MSG_FREE:
    case LOGIC_MSG_TOUCH:
        // The actor's own life and the touches of moving bodies need nothing here.
        return 0;
    default:
        // Codes that need no action are listed above, so this line is reached just for codes the
        // function does not know.
        player_Services()->errorPrint("Player_InputFunc: Unknown action specifier\n");
        return 0;
    }
}
