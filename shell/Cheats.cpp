/*
 * Collects typed characters from a keyboard context of its own, matches them one at a time against
 * a fixed table of code words and runs the effect of a completed word. Cheats_StartCapture or
 * Cheats_FeedText opens the capture, and Cheats_ProcessCode must then be called to drain the
 * waiting keys. A complete word closes the capture and goes to cheats_Dispatch, which checks the
 * word's permission group before cheats_Run offers its number to four themed handlers in turn. The
 * static record cheats carries the capture, the last completed word and the mark of fed text from
 * one call to the next.
 */
#include "shell/Cheats.h"
#include "game/Player.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "content/Item.h"
#include "content/Level.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Res.h"
#include "devices/Kbd.h"
#include "devices/Sound.h"
#include "engine/Render.h"
#include "engine/RenderLevel.h"
#include "game/Logic.h"
#include "game/Misc.h"
#include "shell/Edit.h"
#include "shell/Main.h"
#include "shell/MainCheats.h"
#include "shell/MainLevel.h"
#include "shell/MainSave.h"
#include "shell/Platform.h"
#include "shell/Rcp.h"
#include "ui/Info.h"
#include "ui/Map.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/HostPrivate.h"
#include "world/Level.h"
#include "world/NetMsg.h"
#include "world/Server.h"


namespace {

// The code words are kept scrambled so that they do not read as plain text in
// the program; the typed text is scrambled the same way before comparing.
constexpr uint8_t cheats_key = 0x6B;

// A scrambled word with its length. The bytes are not a C string: 'k' is 0x6B, the same as the
// key, so it scrambles to 0 in the middle or at the end of a word such as "mrwick". Compare with
// memcmp over length, never with the str functions.
struct CheatsWord {
    char bytes[CHEATS_TEXT_SIZE];
    // One byte is enough only while CHEATS_TEXT_SIZE stays at 256 or below.
    uint8_t length;
};

// XORs each character with the key: "mr" (0x6D 0x72) becomes 0x06 0x19. It is constexpr so that
// the table is built at compile time; Cheats_FindCode calls it at run time too. A word that does
// not fit is cut to CHEATS_TEXT_SIZE - 1 characters without notice, so a caller with outside text
// has to check the length itself.
constexpr CheatsWord cheats_Scramble(const char* word)
{
    CheatsWord out{};
    while (word[out.length] && out.length < CHEATS_TEXT_SIZE - 1) {
        out.bytes[out.length] = char(uint8_t(word[out.length]) ^ cheats_key);
        ++out.length;
    }
    return out;
}

// Code n is entry n - 1. Codes 10 to 15 and 17 to 22 are level names: typing
// one jumps to that level of the running mission's story.
constexpr CheatsWord cheats_codes[CHEATS_CODE_COUNT] = {
    cheats_Scramble("mrreveal"),   cheats_Scramble("mrcentre"),   cheats_Scramble("mrsteady"),
    cheats_Scramble("mrportals"),  cheats_Scramble("mrghost"),    cheats_Scramble("mrarsenal"),
    cheats_Scramble("mrflip"),     cheats_Scramble("mrspring"),   cheats_Scramble("mrwires"),
    cheats_Scramble("demo1"),      cheats_Scramble("demo2"),      cheats_Scramble("demo3"),
    cheats_Scramble("demo4"),      cheats_Scramble("demo5"),      cheats_Scramble("demo6"),
    cheats_Scramble("mrminer"),    cheats_Scramble("demo7"),      cheats_Scramble("demo8"),
    cheats_Scramble("demo9"),      cheats_Scramble("canyon"),     cheats_Scramble("outpost"),
    cheats_Scramble("ridge"),      cheats_Scramble("mrwild"),     cheats_Scramble("mrdone"),
    cheats_Scramble("mrplenty"),   cheats_Scramble("mrneeds"),    cheats_Scramble("mrsixteen"),
    cheats_Scramble("mrsip"),      cheats_Scramble("mrgulp"),     cheats_Scramble("mrfeast"),
    cheats_Scramble("mrscratch"),  cheats_Scramble("mrbruise"),   cheats_Scramble("mrwound"),
    cheats_Scramble("mrrecount"),  cheats_Scramble("mrmovies"),   cheats_Scramble("mrgrid"),
    cheats_Scramble("mrdump"),     cheats_Scramble("mrjet"),      cheats_Scramble("mrwallids"),
    cheats_Scramble("mrline"),     cheats_Scramble("mrtrigger"),  cheats_Scramble("mrroster"),
    cheats_Scramble("mrcart"),     cheats_Scramble("mroil"),      cheats_Scramble("mryield"),
    cheats_Scramble("mrbogus"),    cheats_Scramble("mrwick"),     cheats_Scramble("mrstar"),
    cheats_Scramble("mrbright"),   cheats_Scramble("mrdebuga"),   cheats_Scramble("mrdebugb"),
    cheats_Scramble("mrdebugc"),   cheats_Scramble("mrdebugd"),   cheats_Scramble("mrlog"),
    cheats_Scramble("mreditor"),   cheats_Scramble("mrcloak"),    cheats_Scramble("mrearwax"),
    cheats_Scramble("mrmemory"),   cheats_Scramble("mrnetdump"),  cheats_Scramble("mrfourfold"),
    cheats_Scramble("mrlock"),     cheats_Scramble("mraward"),    cheats_Scramble("mrslot9"),
    cheats_Scramble("mractors"),   cheats_Scramble("mrchecksum"),
};

// The permission group of each code: 1 cheats, 2 single-player and debug,
// 3 always.
constexpr uint8_t cheats_groups[CHEATS_CODE_COUNT] = {
    1, 1, 1, 3, 1, 1, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,   // 1-22
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 3, 2, 2, 3, 3, 1, 3, 3, 1, 3, 3, 1,   // 23-44
    3, 3, 1, 1, 1, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 1, 3, 3, 1, 3, 3,      // 45-65
};

// State of the one capture there can be at a time. As a static object it starts zeroed: not
// capturing, no context, no last code.
struct CheatsState {
    // Exists only while capturing is true; created by Cheats_StartCapture and destroyed by
    // Cheats_StopCapture.
    KbdContext* context;
    bool capturing;
    // Set by Cheats_FeedText. cheats_Dispatch reads it to leave out the network notice for a word
    // that was not typed, and clears it there.
    bool fed;
    char text[CHEATS_TEXT_SIZE];   // scrambled
    int32_t length;
    // The last completed word in plain, lower-case text. It outlives Cheats_StopCapture, because
    // the level jump in cheats_Run reads it after the capture has ended.
    char lastCode[CHEATS_TEXT_SIZE];
};
CheatsState cheats;

PlayerRecord* cheats_Player(void)
{
    return Main_status.player;
}

Actor* cheats_PlayerActor(void)
{
    PlayerRecord* player = cheats_Player();
    return player ? player->pActor : nullptr;
}

// Answers false when there is no player at all, so a caller that goes on to use the player record
// has to test that pointer separately.
bool cheats_PlayerKilled(void)
{
    PlayerRecord* player = cheats_Player();
    return player && (player->playerFlags & PLAYERFLAG_KILLED) != 0;
}

void cheats_MarkCheater(void)
{
    if (Actor* actor = cheats_PlayerActor())
        Actor_AddFlags(actor, ACTOR_CHEATER | ACTOR_FLAGS_DIRTY);
}

void cheats_Line(const char* text)
{
    Info_ShowString(text, 0);
}

// Flips the bit, then picks the message from the new state. A message number of 0 means silence,
// which is how the callers here switch off without a word.
void cheats_ToggleCheatFlag(uint32_t bit, int onMessage, int offMessage)
{
    Main_status.cheatFlags ^= bit;
    const int message = (Main_status.cheatFlags & bit) ? onMessage : offMessage;
    if (message)
        Info_ShowMessage(message);
}

// Opens a dump file through the services table, shows the lines and writes.
void cheats_Dump(const char* file, const char* attempting, const char* activated, const char* failed,
                 void (*write)(MFILE file))
{
    // The parameter failed is used as a printf format with one %s, filled with the program path or
    // an empty string. The file is opened and closed here, so write must leave it open.
    cheats_Line(attempting);
    MFILE f = Main_services.fileOpen(file, "w");
    if (!f) {
        char line[600];
        snprintf(line, sizeof line, failed, Platform_GetProgramPath() ? Platform_GetProgramPath() : "");
        cheats_Line(line);
        return;
    }
    cheats_Line(activated);
    write(f);
    Main_services.fileClose(f);
}

// Adds 200 to totals[2] for good on each use, then awards the highest badge that the new score
// reaches and the player does not yet hold.
void cheats_Award(void)
{
    Info_ShowMessage(728);
    Main_status.totals[2] += 200;
    const int32_t score = Main_ComputeScore(Main_status.totals);
    const struct {
        int32_t score;
        int32_t badge;
        const char* item;
        int message;
    } ranks[] = {{15500, 4, "imarsh", 732}, {12400, 3, "isher", 731}, {9300, 2, "idep", 730}};
    // The ranks run from high to low and the first match ends the search, so one use gives at most
    // one badge and lower ones are passed over: a score of 12400 with badge 0 goes straight to
    // badge 3 and "isher". With badge 3 already held, the same score matches nothing and ends in
    // message 729. The badge can therefore only rise here.
    for (const auto& rank : ranks) {
        if (score >= rank.score && Main_status.badge < rank.badge) {
            Main_status.badge = rank.badge;
            if (cheats_Player())
                Player_PickupItem(cheats_Player(), rank.item, 0);
            Info_ShowMessage(rank.message);
            return;
        }
    }
    Info_ShowMessage(729);
}

// The map, the renderer's and the debug display's switches.
bool cheats_RunViewCode(int code)
{
    switch (code) {
    case 1:
        MainCheats_MapCommand(14);
        Info_ShowMessage(707);
        return true;
    case 2:
        MainCheats_MapCommand(15);
        return true;
    case 3:
        Services_debugFlags ^= 0x4;
        Info_ShowMessage(700);
        return true;
    case 4:
        Render_TogglePortals();
        Info_ShowMessage(711);
        return true;
    case 7:
        Render_FlipTextureOffsets();
        Info_ShowMessage(712);
        return true;
    case 9:
        Services_debugFlags ^= 0x40;
        Info_ShowMessage(706);
        return true;
    case 36:
        Map_ToggleCoordinates();
        return true;
    case 39:
        Map_ToggleWallIds();
        return true;
    case 50:
        Services_debugFlags ^= 0x20;
        return true;
    case 51:
        Services_debugFlags ^= 0x1;
        return true;
    case 52:
        Services_debugFlags ^= 0x800;
        return true;
    case 53:
        Services_debugFlags ^= 0x2;
        return true;
    default:
        return false;
    }
}

// The player's powers, health, weapons and items.
bool cheats_RunPlayerCode(int code)
{
    PlayerRecord* player = cheats_Player();
    switch (code) {
    case 5:
        if (!cheats_PlayerKilled()) {
            Main_status.cheatFlags ^= CHEATS_FLAG_NOCLIP;
            Info_ShowMessage(702);
        }
        return true;
    case 6:
        if (player) {
            Player_PickupItem(player, "iscope", 0);
            MainCheats_GiveWeaponsAndAmmo(player);
        }
        Info_ShowMessage(703);
        return true;
    case 8:
        Player_ToggleFastJump();
        Info_ShowMessage(713);
        return true;
    // Switching on also reloads the weapons at once; switching off only clears the flag. Message
    // 708 is shown both ways.
    case 25:
        if (!(Main_status.cheatFlags & CHEATS_FLAG_AMMO)) {
            Main_status.cheatFlags |= CHEATS_FLAG_AMMO;
            if (player)
                MainCheats_ReloadAllWeapons(player);
        } else {
            Main_status.cheatFlags &= ~CHEATS_FLAG_AMMO;
        }
        Info_ShowMessage(708);
        return true;
    case 28:
    case 29:
    case 30:
        // One body for three strengths: code 28 adds 1, code 29 adds 3 and code 30 adds 10. Codes
        // 31 to 33 take away the same amounts.
        if (!cheats_PlayerKilled()) {
            if (Actor* actor = cheats_PlayerActor())
                Player_AddHealth(actor, code == 28 ? 1.0f : code == 29 ? 3.0f : 10.0f);
        }
        return true;
    case 31:
    case 32:
    case 33:
        // Both tests are needed, since cheats_PlayerKilled is also false without a player.
        if (player && !cheats_PlayerKilled())
            Player_LoseHealth(player, code == 31 ? 1.0f : code == 32 ? 3.0f : 10.0f, 1);
        return true;
    case 38:
        Player_ToggleJetpack();
        Info_ShowMessage(718);
        return true;
    case 43:
        if (player && cheats_PlayerActor()) {
            const int worked = Player_ToggleMineCar(player);
            Info_ShowMessage(worked ? 719 : 720);
        }
        return true;
    case 44:
        Misc_AddLampFuel(30);
        Info_ShowMessage(721);
        return true;
    case 47:
        Player_ToggleInfiniteFuel();
        Info_ShowMessage(722);
        return true;
    case 48:
        if (player && !cheats_PlayerKilled()) {
            Player_StartStar();
            Info_ShowMessage(723);
        }
        return true;
    case 49:
        Info_ShowMessage(Player_ToggleScopeLight() ? 725 : 726);
        return true;
    case 56:
        if (player && !cheats_PlayerKilled()) {
            Player_StartCloak();
            Info_ShowMessage(724);
        }
        return true;
    case 60:
        if (!cheats_PlayerKilled()) {
            Player_ToggleDamageBoost();
            Info_ShowMessage(727);
        }
        return true;
    case 63:
        if (!cheats_PlayerKilled()) {
            Player_ToggleSlot9Movement();
            Info_ShowMessage(733);
        }
        return true;
    default:
        return false;
    }
}

// The game's flow: level jumps, the end of a level, the host's locks and the
// cheat flags of the game.
bool cheats_RunGameCode(int code)
{
    switch (code) {
    case 16:
        // The typed word here is "mrminer", not the level's name, so the name is given outright
        // instead of coming from lastCode. Code 23 does the same with "wilderns".
        Rcp_GotoStoryLevel(reinterpret_cast<MHANDLE>(Main_status.recipe), "miner");
        return true;
    case 23:
        Rcp_GotoStoryLevel(reinterpret_cast<MHANDLE>(Main_status.recipe), "wilderns");
        return true;
    case 24:
        Server_RequestEndLevel();
        return true;
    case 26:
        Cheats_GetRequiredObjects(Main_status.levelName);
        Info_ShowMessage(709);
        // Code 26 is in group 2, and cheats_Dispatch marks the player as a cheater only for group
        // 1, so the mark is set here.
        cheats_MarkCheater();
        return true;
    case 27:
        Main_status.cheatFlags ^= CHEATS_FLAG_0x10;
        Info_ShowMessage(710);
        return true;
    case 34:
        Logic_MarkAllKilled();
        Info_ShowMessage(714);
        return true;
    case 35:
        // Both calls are confined to a local game; elsewhere the code is accepted and does
        // nothing.
        if (Main_status.gameType == GAMETYPE_LOCAL) {
            Rcp_SetModuleMode(1);
            Server_RequestEndLevel();
        }
        return true;
    case 40:
        cheats_ToggleCheatFlag(CHEATS_FLAG_DEBUGLINE, 715, 0);
        return true;
    case 41:
        cheats_ToggleCheatFlag(CHEATS_FLAG_WEAPONS, 717, 0);
        return true;
    case 42:
        cheats_ToggleCheatFlag(CHEATS_FLAG_PLAYERSLINE, 716, 0);
        return true;
    case 45:
        // OPEN grants permission in cheats_Dispatch, so this code has to be in group 3: in another
        // group it could not be used to gain that permission. While LOCK is set, OPEN cannot be
        // changed from here. Only switching on shows a line.
        if (!(Main_status.cheatFlags & CHEATS_FLAG_LOCK)) {
            Main_status.cheatFlags ^= CHEATS_FLAG_OPEN;
            if (Main_status.cheatFlags & CHEATS_FLAG_OPEN)
                cheats_Line("The MPC yields to the user!");
        } else {
            cheats_Line("The host has locked the codes.");
        }
        return true;
    case 61:
        // Without the lock, this sets it in any type of game. Once it is set, only a game of type
        // GAMETYPE_NETHOST can clear it; for others the code does nothing.
        if (!(Main_status.cheatFlags & CHEATS_FLAG_LOCK)) {
            Main_status.cheatFlags |= CHEATS_FLAG_LOCK;
            cheats_Line("Users Disabled!\n");
        } else if (Main_status.gameType == GAMETYPE_NETHOST) {
            Main_status.cheatFlags &= ~CHEATS_FLAG_LOCK;
            cheats_Line("No Users Disabled!\n");
        }
        return true;
    case 62:
        cheats_Award();
        return true;
    default:
        return false;
    }
}

// The developer's dumps, logs and editor.
bool cheats_RunDumpCode(int code)
{
    switch (code) {
    case 37:
        Main_DumpState();
        return true;
    case 46: {
        char line[128];
        // The clearing itself happens in this argument; its result is the count that is shown.
        snprintf(line, sizeof line, "%d bogus textures cleared", Level_ClearBogusTextures());
        cheats_Line(line);
        return true;
    }
    case 54:
        // Steps through states on repeated use. While bit 0x40000 is clear it calls
        // Main_OpenDebugOutput(1); with that bit set, one use sets 0x20000 and the next clears it
        // again and calls Main_OpenDebugOutput(0). Bit 0x40000 is only read here.
        if (!(Services_debugFlags & 0x40000)) {
            Main_OpenDebugOutput(1);
        } else if (!(Services_debugFlags & 0x20000)) {
            Services_debugFlags |= 0x20000;
        } else {
            Services_debugFlags &= ~0x20000u;
            Main_OpenDebugOutput(0);
        }
        return true;
    case 55:
        Edit_WakeEditor();
        return true;
    case 57:
        cheats_Line("Attempting SOUND DUMP\n");
        if (MFILE f = Main_services.fileOpen("mrearwax.txt", "w")) {
            cheats_Line("SOUND DUMP ACTIVATED\n");
            Sound_DumpUsage(f);
            Main_services.fileClose(f);
        } else {
            cheats_Line("failed to open file for SOUND DUMP ");
        }
        return true;
    case 58: {
        cheats_Line("MEMORY DUMP ACTIVATED\n");
        // Stays empty without a program path, which makes the three log names relative to the
        // current directory. The formats below add no separator, so the directory has to end with
        // one.
        char directory[512] = "";
        if (const char* program = Platform_GetProgramPath()) {
            Path_GetDriveAndDirectory(program, directory, sizeof directory);
        }
        char path[600];
        snprintf(path, sizeof path, "%smalloc.log", directory);
        Memory_DumpMallocHeap(0, path);
        snprintf(path, sizeof path, "%sheap.log", directory);
        // Without a global heap, heap.log is not written and the resource dump still follows.
        if (HandleHeap* heap = Memory_GetGlobalHeap())
            Memory_DumpHeap(heap, 0, path);
        snprintf(path, sizeof path, "%sres.log", directory);
        Res_Dump(path, 0);
        return true;
    }
    case 59:
        cheats_Dump("mrnet.dmp", "Attempting NET DUMP \n", "NET DUMP ACTIVATED\n",
                    "Failed to open file for NET DUMP on path %s\n", Dbm_DumpNetUsage);
        return true;
    case 64:
        cheats_Dump("mractor.dmp", "Attempting ACTOR DUMP \n", "ACTOR DUMP ACTIVATED\n",
                    "Failed to open file for ACTOR DUMP on path %s\n", Actor_DumpAll);
        return true;
    case 65:
        Cheats_WriteChecksumError();
        cheats_Line("Checksum data saved\n");
        return true;
    default:
        return false;
    }
}

// A recognised code: each theme's handler takes its own codes.
void cheats_Run(int code)
{
    if (cheats_RunViewCode(code) || cheats_RunPlayerCode(code) || cheats_RunGameCode(code) || cheats_RunDumpCode(code))
        return;
    // Codes 10 to 15 and 17 to 22: the typed word is the level's name.
    if ((code >= 10 && code <= 15) || (code >= 17 && code <= 22))
        Rcp_GotoStoryLevel(reinterpret_cast<MHANDLE>(Main_status.recipe), cheats.lastCode);
}

// Decides by group whether the code runs; code must be 1 to CHEATS_CODE_COUNT. Group 1 needs a
// game option or OPEN, group 2 needs OPEN or a game that is not networked, and group 3 has no
// condition. A code has one group, so it runs at most once. For example, code 5 (group 1) does
// nothing without permission, while code 10 (group 2) still works in a local game.
void cheats_Dispatch(int code)
{
    const int group = cheats_groups[code - 1];
    const bool permitted = Main_status.gameOptions[2] || Main_status.gameOptions[4] ||
                           (Main_status.cheatFlags & CHEATS_FLAG_OPEN);
    if (permitted) {
        if (group == 1) {
            cheats_Run(code);
            cheats_MarkCheater();
        }
        // In a network game a typed code is announced under the player's name, or "PLAYER" when
        // the name is empty. Fed text skips the notice and uses up its mark instead.
        if (!cheats.fed && Main_IsNetworkGame()) {
            char text[120];
            snprintf(text, sizeof text, "%s IS CHEATING", Main_args.playerName[0] ? Main_args.playerName : "PLAYER");
            NetMessage* message = NetMsg_MakeDbmComment(text);
            if (message) {
                NetMsg_SetSource(message->bytes, Host_OwnClient() << 11);
                NetMsg_Post(0, MSG_RELIABLE, message);
            }
        } else if (cheats.fed) {
            cheats.fed = false;
        }
    }
    if (group == 2 && ((Main_status.cheatFlags & CHEATS_FLAG_OPEN) || !Main_IsNetworkGame()))
        cheats_Run(code);
    if (group == 3)
        cheats_Run(code);
}

}  // namespace

int Cheats_IsCapturing(void)
{
    return cheats.capturing ? 1 : 0;
}

const char* Cheats_GetLastCode(void)
{
    return cheats.lastCode;
}

// Returns the code's number from 1, or 0 for a null, empty, overlong or unknown word. The case has
// to match: "MRWICK" is not found, whereas typed text is lowered first in Cheats_ProcessCode.
int Cheats_FindCode(const char* word)
{
    if (!word)
        return 0;
    const CheatsWord scrambled = cheats_Scramble(word);
    // The scrambled copy has been cut to fit, so without this test an overlong word could match a
    // code equal to its first CHEATS_TEXT_SIZE - 1 characters.
    if (strlen(word) >= size_t(CHEATS_TEXT_SIZE))
        return 0;
    for (int n = 0; n < CHEATS_CODE_COUNT; ++n)
        if (cheats_codes[n].length == scrambled.length &&
            memcmp(cheats_codes[n].bytes, scrambled.bytes, scrambled.length) == 0)
            return n + 1;
    return 0;
}

// Undoes the scrambling, as a second XOR with the same key restores the character. The result is
// cut to size - 1 and terminated: number 1 with a size of 5 gives "mrre". A number out of range
// gives an empty string; a null buffer or a size of 0 or less writes nothing.
void Cheats_GetCodeWord(int number, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = 0;
    if (number < 1 || number > CHEATS_CODE_COUNT)
        return;
    const CheatsWord& word = cheats_codes[number - 1];
    int32_t i = 0;
    for (; i < word.length && i < size - 1; ++i)
        buffer[i] = char(uint8_t(word.bytes[i]) ^ cheats_key);
    buffer[i] = 0;
}

// Does nothing if a capture is already running, so a half-typed word is kept. If no context can be
// made, capturing stays false, and that is what Cheats_FeedText tests afterwards. Starting also
// forgets the last code.
void Cheats_StartCapture(void)
{
    if (cheats.capturing)
        return;
    cheats.context = Kbd_CreateContext();
    if (!cheats.context)
        return;
    Kbd_ClearMask(cheats.context, BUFFER_OUT);
    Kbd_ClearMask(cheats.context, STATE_OUT);
    memset(cheats.text, 0, sizeof cheats.text);
    cheats.length = 0;
    memset(cheats.lastCode, 0, sizeof cheats.lastCode);
    cheats.capturing = true;
}

// Wipes the partial word and gives up the context, but leaves lastCode and fed alone, because
// cheats_Dispatch still needs both after the capture has closed.
void Cheats_StopCapture(void)
{
    memset(cheats.text, 0, sizeof cheats.text);
    cheats.length = 0;
    cheats.capturing = false;
    Kbd_DestroyContext(cheats.context);
    cheats.context = nullptr;
}

// Puts the text in the capture's key queue as if it had been typed; nothing is matched until
// Cheats_ProcessCode runs. If a capture is already open, the characters follow whatever was typed
// before them.
void Cheats_FeedText(const char* text)
{
    if (!text)
        return;
    Cheats_StartCapture();
    if (!cheats.capturing)
        return;
    cheats.fed = true;
    // No code is longer than the typed text can hold: more is never needed.
    for (int32_t i = 0; text[i] && i < CHEATS_TEXT_SIZE - 1; ++i)
        Kbd_PushTypedChar(cheats.context, static_cast<unsigned char>(text[i]));
}

// Drains the waiting keys and returns when there are none, keeping the partial word for the next
// call. After each character the word so far must be the beginning of some code: "mrw" keeps the
// capture open, while "mrx" fits none and ends it.
void Cheats_ProcessCode(void)
{
    while (cheats.capturing) {
        const uint32_t entry = Kbd_GetTypedKeyEx(cheats.context);
        if (!entry)
            return;
        const int character = Kbd_ScanToAscii(entry);
        if (character <= 0)
            continue;   // Shift and other keys without a character
        if (cheats.length >= CHEATS_TEXT_SIZE - 1) {
            // Longer than any code: the capture ends.
            Cheats_StopCapture();
            return;
        }
        cheats.text[cheats.length++] = char(uint8_t(tolower(character)) ^ cheats_key);
        int found = 0;
        bool agrees = false;
        // The search stops at the first code of exactly the typed length. No code may therefore be
        // the beginning of another, or the longer one could never be completed.
        for (int n = 0; n < CHEATS_CODE_COUNT && !found; ++n) {
            const CheatsWord& word = cheats_codes[n];
            // The length test has to come first. Unused bytes are 0, and so is a scrambled 'k', so
            // "mrjetk" would otherwise agree with the padding after "mrjet".
            if (word.length < cheats.length || memcmp(word.bytes, cheats.text, size_t(cheats.length)) != 0)
                continue;
            agrees = true;
            if (word.length == cheats.length)
                found = n + 1;
        }
        if (found) {
            for (int32_t i = 0; i < cheats.length; ++i)
                cheats.lastCode[i] = char(uint8_t(cheats.text[i]) ^ cheats_key);
            // In bounds because the check above keeps length at CHEATS_TEXT_SIZE - 1 or less.
            cheats.lastCode[cheats.length] = 0;
            // The word is copied out before this call wipes it, and the capture is closed before
            // the code runs, so an effect finds no capture in progress.
            Cheats_StopCapture();
            cheats_Dispatch(found);
            return;
        }
        if (!agrees) {
            Cheats_StopCapture();
            return;
        }
    }
}

// Gives the player the objects listed in the level's item resource, named after the level's base
// name with ".itm" added. Without a player or a path it does nothing; a missing resource is
// reported and nothing is given.
void Cheats_GetRequiredObjects(const char* levelPath)
{
    PlayerRecord* player = cheats_Player();
    if (!player || !levelPath)
        return;
    char name[300];
    // Four bytes of the 300 are held back for the ".itm" that strcat appends.
    Path_GetBaseName(levelPath, name, sizeof name - 4);
    strcat(name, ".itm");
    const intptr_t item = Res_Alloc(ResType("ITEM"), name);
    if (!item) {
        Main_services.errorPrint("Cheats_GetRequiredObjects: Can't find <%s>\n", name);
        return;
    }
    // Tries the keys PC_0 to PC_14. A key that gives no string is skipped and does not end the
    // loop, so gaps in the numbering do no harm.
    for (int i = 0; i < 15; ++i) {
        char key[16];
        char object[64];
        snprintf(key, sizeof key, "PC_%d", i);
        if (Item_GetDataStr(reinterpret_cast<MHANDLE>(item), key, object, int32_t(sizeof object)) == 0)
            Player_PickupItem(player, object, 0);
    }
    Res_Free(item);
}

// Writes one line with the level's two checksums, their XOR and the server's value, or 0 without
// game info. If the file cannot be opened it returns silently.
void Cheats_WriteChecksumError(void)
{
    MFILE f = Main_services.fileOpen("checksum.err", "wt");
    if (!f)
        return;
    // These values stand when there is no level or it cannot be locked. The line then reads
    // Level=FFFFFFFF / Data=FFFFFFFF / Final=00000000, as equal values XOR to 0.
    uint32_t level = 0xFFFFFFFFu;
    uint32_t data = 0xFFFFFFFFu;
    if (MHANDLE handle = Main_GetLevel()) {
        if (auto* record = static_cast<Level*>(Main_services.handleLock(handle))) {
            level = record->lvtChecksum;
            data = record->itemChecksum;
            // Unlocked only where the lock succeeded; both values have been copied out by then, so
            // record is not used afterwards.
            Main_services.handleUnlock(handle);
        }
    }
    char line[128];
    snprintf(line, sizeof line, "Level=%08X / Data=%08X / Final=%08X / Server=%08X\n", level, data, level ^ data,
             Server_GetGameInfo() ? Server_GetGameInfo()->levelChecksum : 0u);
    Main_services.fileWrite(f, line, int32_t(strlen(line)));
    Main_services.fileClose(f);
}
