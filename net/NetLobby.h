// What the lobby and the in-game chat line ask of a network game: who is in
// the session (in the score table's ranked order), sending a chat line to
// everybody, the chat lines that arrive, and the session's facts (hosting,
// own id). Starting to play and leaving are the lobby dialog's return value
// (NETLOBBY_CHOICE_*): the shell's lobby scenario acts on it when the dialog
// ends, so the lobby never changes the game-flow words itself.
//
// The shell routes the world's incoming chat (the object database's lobby
// message) to NetLobby_Deliver; a receiver set by the open lobby is called
// with each line, and the last NETLOBBY_KEPT_LINES lines are kept for a lobby
// that opens later (and for unattended runs and tests).
#pragma once

#include <cstdint>

struct Actor;

enum : int32_t {
    NETLOBBY_NAME_SIZE = 80,      // a player's name with its terminator
    NETLOBBY_LINE_SIZE = 80,      // a chat line with its terminator
    NETLOBBY_KEPT_LINES = 16,
};

// The lobby dialog's return values, as the shell's lobby scenario reads them.
enum : int32_t {
    NETLOBBY_CHOICE_LEAVE = 0,    // leave the game, back to the front end
    NETLOBBY_CHOICE_PLAY = 1,     // ask the host for a start position and play
    NETLOBBY_CHOICE_RED = 2,      // play on the red team
    NETLOBBY_CHOICE_BLUE = 3,     // play on the blue team
};

// One machine of the session as the lobby lists it.
struct NetLobbyPlayer {
    uint32_t client;                 // the router's client id, 1..255 (1 = the host)
    char name[NETLOBBY_NAME_SIZE];   // the name it announced, "" not yet known
    int32_t frags;                   // its frag count
    uint32_t team;                   // low four bits of its player actor's logic class; 0 without actor
    const Actor* actor;              // its player actor, 0 none (owned by the world; valid this pass only)
    int inLobby;                     // 1 without actor or while its actor waits in the lobby
    int isSelf;                      // 1 for this machine
};

// Number of listed players (the ranked score list; id 0 entries skipped).
int NetLobby_GetPlayerCount(void);
// The nth listed player (0-based) into out; 0 when filled, 1 when n is out of range.
int NetLobby_GetPlayer(int n, NetLobbyPlayer* out);
// Sends a chat line (cut to 79 characters) to every other machine; 0 sent,
// 1 when empty or no session is open.
int NetLobby_SendChat(const char* text);
// The receiver of incoming chat lines while a lobby is open; 0 removes it.
// The text is only valid during the call.
typedef void (*NetLobbyChatReceiver)(void* context, const char* text);
void NetLobby_SetChatReceiver(NetLobbyChatReceiver receiver, void* context);
// The kept lines, oldest first: count, and the nth (0 outside the range).
int NetLobby_GetKeptLineCount(void);
const char* NetLobby_GetKeptLine(int n);
// An arriving chat line (the shell's route from the object database).
void NetLobby_Deliver(const char* text);
// Forgets the kept lines (a new session).
void NetLobby_Reset(void);
// 1 while a network session is open; 1 when this machine hosts it.
int NetLobby_IsSessionOpen(void);
int NetLobby_IsHost(void);
// This machine's client id (1 hosting, -1 while waiting for one).
int NetLobby_OwnClient(void);
