// The lobby and the one-line text entry: two non-modal dialogs of the dialog
// engine that accompany a network game. The lobby (picture "L2D216.PCX" in
// team classes, "L1D216.PCX" otherwise) shows the received messages, the
// players, an entry line that sends chat, and the buttons that pick a
// character, go back, or start (choosing a team in team classes). The
// one-line entry sends a chat line or edits a taunt during play.
//
// The shell opens the lobby, runs IFace_ProcessDialog on it once per pass and
// IFace_CloseDialog when that returns 0; the close value is the lobby's
// choice: 0 back to the menus, 1 start, 2 start on the red team, 3 start on
// the blue team.
//
// Texts from peers (player names, chat lines) are drawn literally and cut to
// bounded lengths before they become lines. The player list reads the
// scoreboard through ScreenScore_hooks (ui/ScreenHooks.h).
#pragma once

#include <cstdint>

#include "ui/IFaceDialog.h"

enum : int32_t {
    IFACE_ENTRY_SIZE = 81,          // the entry lines: 80 characters and the terminator
    IFACE_LOBBY_LINE = 80,          // a player-list line: 79 characters and the terminator
    IFACE_LOBBY_MESSAGE = 199,      // a received message keeps at most 199 characters
    IFACE_LOBBY_MESSAGES = 64,      // the message list keeps the newest 64 lines
    IFACE_CHARACTER_NAME = 61,      // the character-name control: 60 characters
};

// The lobby's close values.
enum : int32_t {
    IFACE_LOBBY_BACK = 0,
    IFACE_LOBBY_START = 1,
    IFACE_LOBBY_RED = 2,
    IFACE_LOBBY_BLUE = 3,
};

// What the lobby and the text entry need of the shell and the network. Every
// slot may be 0; the comment says what a 0 slot stands for.
struct IFaceLobbyHost {
    int32_t (*gameClass)(void);             // the running game class 0..6; 0 slot: 0
    uint32_t (*classFlags)(int32_t cls);    // the class flag word (bit 0 team classes, bit 1 red-only colour); 0 slot: 0
    int32_t (*gameType)(void);              // the game type (4, 5 network games); 0 slot: 5
    int32_t (*character)(void);             // the player's character number 0..6; 0 slot: 0
    void (*postComment)(const char* text);  // sends a chat line to the others; 0 slot: Router_PostComment
    void (*pickCharacter)(void);            // previous scenario := scenario, scenario := pick screen; 0 slot: nothing
    void (*openInGameMenu)(void);           // sets the loop's in-game-menu bit; 0 slot: nothing
    // Pushes a dialog onto the shell's game-dialog stack (Main_PushGameDialog):
    // 0 pushed, non-zero when it could not be. 0 slot: the entry is not opened.
    int (*pushGameDialog)(IFACE_DIALOG_HANDLER procedure, IFACE_CONTROLS* controls);
    int (*isHost)(void);                    // non-zero on the hosting machine; 0 slot: host
    // Members may start only once the host plays: non-zero once the host's
    // player has left its lobby. 0 slot: started (every machine may start).
    int (*gameStarted)(void);
    // Registers the receiver of incoming chat lines while the lobby is open
    // (receive 0: none). 0 slot: lines arrive only through IFace_AddLobbyMessage.
    void (*setChatReceiver)(void (*receive)(void* context, const char* text), void* context);
};
// The slots by name, for the wiring check (core/HookTable.h).
#define IFACE_LOBBY_HOST_SLOTS(X) \
    X(gameClass) X(classFlags) X(gameType) X(character) X(postComment) X(pickCharacter) X(openInGameMenu) \
    X(pushGameDialog) X(isHost) X(gameStarted) X(setChatReceiver)
extern IFaceLobbyHost IFace_lobby;

// Dialog procedures.
uintptr_t iface_LobbyProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2);
uintptr_t iface_ChatLineProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2);

// Opens the lobby non-modally; 0 when it cannot be made. Only one lobby is
// open at a time: opening again closes nothing and returns the open one.
IFACE_DIALOG IFace_OpenLobby(void);
// The open lobby, 0 none (IFace_CloseDialog on it forgets it).
IFACE_DIALOG IFace_GetLobby(void);
// Shows the name of the player's character again (after the pick screen).
void IFace_UpdateLobbyTitle(IFACE_DIALOG lobby);
// Rebuilds the player list from the scoreboard.
void IFace_UpdateLobbyPlayers(IFACE_DIALOG lobby);
// Adds a received text at the bottom of the message list (cut to 199
// characters; the list keeps the newest 64). lobby 0 or not the open lobby:
// nothing.
void IFace_AddLobbyMessage(IFACE_DIALOG lobby, const char* text);
// n < 0: sends taunt -n (1..10) at once. n >= 0: opens the one-line entry
// over the game for taunt slot n (0 plain chat, 1..10 edits that taunt).
// Anything outside -10..10 does nothing.
void IFace_ChatLine(int n);

// The control tables (the tests read them).
extern IFACE_CONTROLS iface_lobbyControls[];
extern IFACE_CONTROLS iface_chatLineControls[];
