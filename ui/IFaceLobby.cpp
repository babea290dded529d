// The lobby (messages, players, the entry line and the start buttons) and
// the one-line text entry over the game (chat lines and taunts).
#include "ui/IFaceLobby.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ui/IFace.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceMultiPrivate.h"
#include "ui/Info.h"
#include "ui/Screen.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"
#include "world/Router.h"

// Runs the multiplayer lobby dialog and the one-line entry used for chat and taunts. Two dialog
// procedures handle creation and commands, while the IFace_ functions open the lobby and refresh
// its title, player list and messages from outside. They share the iflobby record, which holds the
// open dialog and the buffers the entry controls edit; a refresh for a dialog other than the open
// one is ignored. The text lists are chains of lines allocated here and handed to the list
// controls, so this code also fetches and frees the old ones. The slots of IFace_lobby are
// optional and are tested before use.
IFaceLobbyHost IFace_lobby;

using namespace ifmulti;

// The order is top, left, height, width, not the more usual left, top, width, height.
#define IFLOBBY_RECT(t, l, h, w) {t, l, h, w}
#define IFLOBBY_NONE {0, 0, 0, 0}

// The second field is the id that iface_LobbyProc works with, and the zero entry ends the table.
// Some buttons overlap, such as 1000 (columns 46 to 176) and 1001 (152 to 282);
// iflobby_ShowButtons shows one group or the other.
IFACE_CONTROLS iface_lobbyControls[] = {
    {IFACE_CT_TEXT, 0, IFLOBBY_RECT(25, 0, 100, 640), IFLOBBY_NONE, nullptr},
    {IFACE_CT_TEXTLIST, 1, IFLOBBY_RECT(181, 49, 154, 336), IFLOBBY_RECT(164, 27, 190, 378), nullptr},
    {IFACE_CT_TEXTLIST, 2, IFLOBBY_RECT(181, 441, 153, 160), IFLOBBY_RECT(163, 427, 188, 186), nullptr},
    {IFACE_CT_TEXT, 4, IFLOBBY_RECT(365, 68, 22, 75), IFLOBBY_RECT(365, 63, 28, 139), nullptr},
    {IFACE_CT_EDITLINE, 3, IFLOBBY_RECT(365, 143, 22, 431), IFLOBBY_RECT(364, 208, 29, 371), nullptr},
    {IFACE_CT_BUTTON, 8, IFLOBBY_RECT(400, 68, 22, 130), IFLOBBY_RECT(396, 63, 29, 140), nullptr},
    {IFACE_CT_TEXT, 9, IFLOBBY_RECT(398, 214, 22, 360), IFLOBBY_RECT(396, 209, 29, 370), nullptr},
    {IFACE_CT_BUTTON, 1000, IFLOBBY_RECT(437, 46, 22, 130), IFLOBBY_RECT(433, 41, 29, 140), nullptr},
    {IFACE_CT_BUTTON, 1001, IFLOBBY_RECT(437, 152, 22, 130), IFLOBBY_RECT(433, 147, 29, 140), nullptr},
    {IFACE_CT_BUTTON, 6, IFLOBBY_RECT(437, 253, 22, 130), IFLOBBY_RECT(433, 248, 29, 140), nullptr},
    {IFACE_CT_BUTTON, 7, IFLOBBY_RECT(437, 455, 22, 130), IFLOBBY_RECT(433, 450, 29, 140), nullptr},
    {IFACE_CT_BUTTON, 5, IFLOBBY_RECT(437, 354, 22, 130), IFLOBBY_RECT(433, 349, 29, 140), nullptr},
    {0, 0, IFLOBBY_NONE, IFLOBBY_NONE, nullptr},
};

// Not const: IFace_ChatLine fits the rectangle to the screen before it opens the entry.
IFACE_CONTROLS iface_chatLineControls[] = {
    {IFACE_CT_EDITBOX, 3, IFLOBBY_RECT(455, 0, 25, 640), IFLOBBY_NONE, nullptr},
    {0, 0, IFLOBBY_NONE, IFLOBBY_NONE, nullptr},
};

namespace {

// LOCAL.MSG ids of the character names by character number 0..6.
const int32_t iflobby_characterNames[7] = {5053, 5059, 5057, 5056, 5055, 5054, 5058};

struct LobbyState {
    IFACE_DIALOG open;               // the open lobby, 0 none
    // The edit control is given this address, so the text is read from here when a line is entered
    // and the buffer must outlast the dialog.
    char entry[IFACE_ENTRY_SIZE];    // the lobby's entry line
    // Remembered so that IFace_UpdateLobbyPlayers touches the buttons only when the answer of
    // iflobby_MayStart has changed.
    int32_t startShown;              // the start buttons can be pressed
    int32_t chatSlot;                // the text entry's taunt slot (0 plain chat)
    char chat[IFACE_ENTRY_SIZE];     // the text entry's line
};
LobbyState iflobby;

// The same services must supply both parts of a text line, since IFace_Free later releases them.
ModuleServices* iflobby_Phs(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

// With no slots filled in the result is 0, which gives the plain lobby without team buttons.
uint32_t iflobby_ClassFlags(void)
{
    const int32_t cls = IFace_lobby.gameClass ? IFace_lobby.gameClass() : 0;
    return IFace_lobby.classFlags ? IFace_lobby.classFlags(cls) : 0;
}

void iflobby_Post(const char* text)
{
    // Entering an empty line therefore sends nothing.
    if (!text || !text[0])
        return;
    if (IFace_lobby.postComment)
        IFace_lobby.postComment(text);
    else
        Router_PostComment(text);
}

// Members may start once the host plays; the host always may.
bool iflobby_MayStart(void)
{
    // A missing isHost slot counts as being the host, and a missing gameStarted slot as started,
    // so a lobby without these slots can still start.
    if (!IFace_lobby.isHost || IFace_lobby.isHost())
        return true;
    return !IFace_lobby.gameStarted || IFace_lobby.gameStarted();
}

// Shows the start buttons of the class, disabled while this machine may not start.
void iflobby_ShowButtons(IFACE_DIALOG lobby)
{
    const bool team = (iflobby_ClassFlags() & 1) != 0;
    // SetVisible takes 0 for hidden, 1 for shown and 2 for shown but disabled. A team class shows
    // 1000, 6 and 7; other classes show 1001 and 5.
    const int32_t start = iflobby_MayStart() ? 1 : 2;
    iflobby.startShown = start == 1;
    SetVisible(lobby, 1000, team ? 1 : 0);
    SetVisible(lobby, 6, team ? start : 0);
    SetVisible(lobby, 7, team ? start : 0);
    SetVisible(lobby, 1001, team ? 0 : 1);
    SetVisible(lobby, 5, team ? 0 : start);
}

// The context is the dialog given to setChatReceiver; IFace_AddLobbyMessage drops the text if that
// dialog is no longer the open lobby.
void iflobby_Receive(void* context, const char* text)
{
    IFace_AddLobbyMessage(static_cast<IFACE_DIALOG>(context), text);
}

// Makes an unlinked line with its own copy of the text, which the caller must link into a list or
// free. When either allocation fails it returns null and leaves nothing allocated.
IFACE_TEXTLINE* iflobby_NewLine(const char* text)
{
    ModuleServices* phs = iflobby_Phs();
    auto* line = static_cast<IFACE_TEXTLINE*>(phs->memAlloc(sizeof(IFACE_TEXTLINE)));
    MR_ASSERT(phs, line != nullptr && "tl");
    if (!line)
        return nullptr;
    const size_t length = strlen(text);
    line->szText = static_cast<char*>(phs->memAlloc(length + 1));
    MR_ASSERT(phs, line->szText != nullptr && "tl->szText");
    if (!line->szText) {
        IFace_Free(line);
        return nullptr;
    }
    memcpy(line->szText, text, length + 1);
    line->pNext = nullptr;
    return line;
}

void iflobby_FreeLines(IFACE_TEXTLINE* line)
{
    while (line) {
        // The link has to be read before the line that holds it is freed.
        IFACE_TEXTLINE* next = line->pNext;
        IFace_Free(line->szText);
        IFace_Free(line);
        line = next;
    }
}

// The colour letter of a client's line.
char iflobby_Colour(const Actor* actor, uint32_t classFlags)
{
    if (!actor)
        return 'W';
    const uint32_t team = actor->logicClass & LC_TEAM_MASK;
    // The team bit is tested first, so a class with both bits set uses the three team letters.
    // With bit 1 alone just team 1 stands out.
    if (classFlags & 1)
        return team == 1 ? 'R' : team == 2 ? 'B' : team == 3 ? 'G' : 'W';
    if (classFlags & 2)
        return team == 1 ? 'R' : 'W';
    return 'W';
}

}  // namespace

// ---------------------------------------------------------------- the lobby

uintptr_t iface_LobbyProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    switch (message) {
    case IFACE_DM_CREATE:
        // Emptied before the edit control is attached to it, so text from an earlier lobby does
        // not reappear.
        memset(iflobby.entry, 0, sizeof iflobby.entry);
        SetText(dialog, 0, "&7400");
        SetFont(dialog, 0, IFACE_FONT_FL3X);
        SetText(dialog, 4, "&7401");
        IFace_SendMessage(dialog, 8, IFACE_CM_SET, Ptr("&7403"), 0);
        IFace_SendMessage(dialog, 1000, IFACE_CM_SET, Ptr("&7402"), 0);
        IFace_SendMessage(dialog, 1001, IFACE_CM_SET, Ptr("&7402"), 0);
        IFace_SendMessage(dialog, 6, IFACE_CM_SET, Ptr("&7405"), 0);
        IFace_SendMessage(dialog, 7, IFACE_CM_SET, Ptr("&7406"), 0);
        IFace_SendMessage(dialog, 5, IFACE_CM_SET, Ptr("&7404"), 0);
        for (int32_t i : {1, 2, 4, 3, 8, 9, 1000, 1001, 6, 7, 5})
            SetFont(dialog, i, IFACE_FONT_F24);
        IFace_SendMessage(dialog, 3, IFACE_CM_SET, Ptr(iflobby.entry), IFACE_ENTRY_SIZE);
        iflobby_ShowButtons(dialog);
        break;
    case IFACE_DM_TAB:
        Tab(dialog, p1, p2);
        break;
    case IFACE_DM_COMMAND:
        // Once the dialog is ending, further commands are ignored and cannot change its result.
        if (!dialog->bKeepGoing)
            break;
        // The top bit of p2 is masked off, so 0 and 0x80000000 both post the line while 1 does
        // not. The label beside the entry (id 4) posts it too.
        if ((id == 3 && (uint32_t(p2) & 0x7FFFFFFFu) == 0) || id == 4) {
            iflobby_Post(iflobby.entry);
            memset(iflobby.entry, 0, sizeof iflobby.entry);
        } else if (id == 1000 || id == 1001) {
            End(dialog, IFACE_LOBBY_BACK);
        } else if (id == 5 || id == 6 || id == 7) {
            // A member's start waits for the host's (the button shows disabled).
            if (iflobby_MayStart())
                End(dialog, id == 5 ? IFACE_LOBBY_START : id == 6 ? IFACE_LOBBY_RED : IFACE_LOBBY_BLUE);
        } else if (id == 8) {
            if (IFace_lobby.pickCharacter)
                IFace_lobby.pickCharacter();
        } else if (id == IFACE_ID_CANCEL) {
            // Cancel does not leave the lobby: the dialog is redrawn and the in-game menu is
            // opened over it.
            IFace_DrawDialog(dialog, 0);
            if (IFace_lobby.openInGameMenu)
                IFace_lobby.openInGameMenu();
        }
        break;
    case IFACE_DM_DESTROY:
        // The receiver is withdrawn together with the handle, so chat is not delivered to a
        // destroyed dialog. Another dialog using this procedure would leave the open lobby alone.
        if (iflobby.open == dialog) {
            iflobby.open = nullptr;
            if (IFace_lobby.setChatReceiver)
                IFace_lobby.setChatReceiver(nullptr, nullptr);
        }
        break;
    default:
        break;
    }
    return 0;
}

IFACE_DIALOG IFace_OpenLobby(void)
{
    // The entry line and button state exist once, so a second call returns the lobby that is
    // already open.
    if (iflobby.open)
        return iflobby.open;
    const char* picture = (iflobby_ClassFlags() & 1) ? "L2D216.PCX" : "L1D216.PCX";
    IFACE_DIALOG lobby = IFace_CreateDialog(iface_LobbyProc, iface_lobbyControls, picture, nullptr);
    if (!lobby)
        return nullptr;
    // Must be set before the title update, which ignores a dialog that is not the open lobby, and
    // before the receiver is installed, for the same reason.
    iflobby.open = lobby;
    IFace_UpdateLobbyTitle(lobby);
    if (IFace_lobby.setChatReceiver)
        IFace_lobby.setChatReceiver(iflobby_Receive, lobby);
    return lobby;
}

IFACE_DIALOG IFace_GetLobby(void)
{
    return iflobby.open;
}

void IFace_UpdateLobbyTitle(IFACE_DIALOG lobby)
{
    if (!lobby || lobby != iflobby.open)
        return;
    int32_t character = IFace_lobby.character ? IFace_lobby.character() : 0;
    // The number indexes a table of seven names, so a value outside 0 to 6 falls back to the
    // first.
    if (character < 0 || character > 6)
        character = 0;
    char name[IFACE_CHARACTER_NAME] = "";
    Info_GetText(iflobby_characterNames[character], name, int32_t(sizeof name));
    // A text beginning with "&" would be read as a text reference.
    char shown[IFACE_CHARACTER_NAME + 1];
    // The array is one byte longer than the name so that the added space does not cut off the last
    // character.
    snprintf(shown, sizeof shown, "%s%s", name[0] == '&' ? " " : "", name);
    SetText(lobby, 9, shown);
}

void IFace_UpdateLobbyPlayers(IFACE_DIALOG lobby)
{
    if (!lobby || lobby != iflobby.open)
        return;
    // The start buttons follow the host's start.
    if (iflobby.startShown != (iflobby_MayStart() ? 1 : 0))
        iflobby_ShowButtons(lobby);
    // The old list is fetched, detached from the control and then freed, in that order, so the
    // control does not point at freed lines.
    auto* old = reinterpret_cast<IFACE_TEXTLINE*>(IFace_SendMessage(lobby, 2, IFACE_CM_GET, 0, 0));
    IFace_SendMessage(lobby, 2, IFACE_CM_SET, 0, 0);
    iflobby_FreeLines(old);
    const ScreenScoreHooks& s = ScreenScore_hooks;
    const uint32_t flags = iflobby_ClassFlags();
    // Without the slot the type counts as 5, so the letter comes from the player's own actor.
    const int32_t type = IFace_lobby.gameType ? IFace_lobby.gameType() : 5;
    const int count = s.sortedCount ? s.sortedCount() : 0;
    IFACE_TEXTLINE* first = nullptr;
    IFACE_TEXTLINE** tail = &first;
    for (int i = 0; i < count && i < 256; ++i) {
        const uint32_t client = s.sorted ? s.sorted(i) : 0;
        if (client == 0)
            continue;
        const Actor* actor = s.clientActor ? s.clientActor(client) : nullptr;
        // A client that has no actor yet is listed as being in the lobby.
        const bool inLobby = !actor || (actor->logicClass & LC_IN_LOBBY);
        char letter = '?';
        if (actor)
            letter = (type == 4 || type == 5) ? char(actor->playerIdentity)
                                              : char(s.defaultLetter ? s.defaultLetter() : 'A');
        // Replaces control characters, including an identity of 0, which would otherwise end the
        // text early.
        if (uint8_t(letter) < 32)
            letter = '?';
        const char* name = s.clientName ? s.clientName(client) : "";
        // The name is a peer's text: it goes in as an argument, never as the
        // format; the line keeps 79 characters.
        char full[512];
        // The first character is the colour letter. A client with 12 frags named Ann with letter
        // A, no team colour and no lobby prefix gives "W 12 : Ann-A".
        snprintf(full, sizeof full, "%c%3d : %s%s-%c", iflobby_Colour(actor, flags), int(s.frags ? s.frags(client) : 0),
                 inLobby ? IFace_state.lobbyPrefix : "", name ? name : "", letter);
        char line[IFACE_LOBBY_LINE];
        snprintf(line, sizeof line, "%.79s", full);
        IFACE_TEXTLINE* made = iflobby_NewLine(line);
        // When memory runs out, the lines made so far are still shown.
        if (!made)
            break;
        *tail = made;
        // Pointing at the last link appends in sorted order without walking the list.
        tail = &made->pNext;
    }
    // The control now holds the list; the next update fetches it back to free it.
    IFace_SendMessage(lobby, 2, IFACE_CM_SET, Ptr(first), 0);
}

void IFace_AddLobbyMessage(IFACE_DIALOG lobby, const char* text)
{
    if (!lobby || lobby != iflobby.open || !text)
        return;
    // The two extra bytes are for the colour letter in front and the terminator.
    char body[IFACE_LOBBY_MESSAGE + 2];
    body[0] = 'W';
    // Reads no further than the limit, so a longer text is cut rather than overrunning the body.
    const size_t length = strnlen(text, IFACE_LOBBY_MESSAGE);
    memcpy(body + 1, text, length);
    body[length + 1] = 0;
    IFACE_TEXTLINE* line = iflobby_NewLine(body);
    if (!line)
        return;
    // The new line goes in front of the current list, so the newest message comes first. If its
    // allocation failed, the existing list was left as it stood.
    line->pNext = reinterpret_cast<IFACE_TEXTLINE*>(IFace_SendMessage(lobby, 1, IFACE_CM_GET, 0, 0));
    // Only the newest lines are kept, shown or not.
    IFACE_TEXTLINE* last = line;
    // n counts the lines kept. If the limit were 3 and the list had five lines, last would stop at
    // the third and the other two would be freed.
    for (int32_t n = 1; last->pNext && n < IFACE_LOBBY_MESSAGES; ++n)
        last = last->pNext;
    iflobby_FreeLines(last->pNext);
    // Ends the list before it is handed over, or the control would follow a link into freed lines.
    last->pNext = nullptr;
    IFace_SendMessage(lobby, 1, IFACE_CM_SET, Ptr(line), 1);
}

// ---------------------------------------------------------------- the one-line entry

uintptr_t iface_ChatLineProc(IFACE_DIALOG dialog, int message, uintptr_t p1, uintptr_t p2)
{
    const int32_t id = int32_t(intptr_t(p1));
    (void)p2;
    switch (message) {
    case IFACE_DM_CREATE:
        // Plain chat (slot 0) starts with an empty line, while a taunt slot starts with its stored
        // text ready to edit.
        memset(iflobby.chat, 0, sizeof iflobby.chat);
        // Taunts hold up to 199 characters; the line keeps 80.
        if (iflobby.chatSlot > 0 && iflobby.chatSlot <= IFACE_TAUNTS)
            snprintf(iflobby.chat, sizeof iflobby.chat, "%s", IFace_state.taunts[iflobby.chatSlot]);
        SetFont(dialog, 3, IFACE_FONT_F24);
        IFace_SendMessage(dialog, 3, IFACE_CM_SET, Ptr(iflobby.chat), IFACE_ENTRY_SIZE);
        break;
    case IFACE_DM_COMMAND:
        if (!dialog->bKeepGoing)
            break;
        // Other commands, cancel among them, skip this block and close the entry without posting
        // or storing anything.
        if (id == 3 && (uint32_t(p2) & 0x7FFFFFFFu) == 0) {
            iflobby_Post(iflobby.chat);
            const int32_t n = iflobby.chatSlot;
            if (n > 0 && n <= IFACE_TAUNTS) {
                // An edited taunt is both sent and kept. If the line was emptied nothing is
                // posted, but the empty text still replaces the taunt.
                snprintf(IFace_state.taunts[n], IFACE_TAUNT_SIZE, "%s", iflobby.chat);
                char name[32];
                // Slot 3 is stored as "Taunt 3" in the section "Taunts".
                snprintf(name, sizeof name, "Taunt %d", int(n));
                if (IFace_host.setPreference)
                    IFace_host.setPreference("Taunts", name, iflobby.chat);
            }
            memset(iflobby.chat, 0, sizeof iflobby.chat);
        }
        End(dialog, 0);
        // The entry was drawn over the game picture, so the screen must be redrawn once it closes.
        Screen_Invalidate();
        break;
    default:
        break;
    }
    return 0;
}

void IFace_ChatLine(int n)
{
    // Only taunts 1..10 (and plain chat) exist.
    if (n < -IFACE_TAUNTS || n > IFACE_TAUNTS)
        return;
    // The sign picks the action: -3 sends taunt 3 at once without a dialog, 3 opens it for
    // editing, and 0 opens an empty chat line. The range test above keeps -n inside the taunt
    // table.
    if (n < 0) {
        iflobby_Post(IFace_state.taunts[-n]);
        return;
    }
    // Must be set before the dialog is pushed, because its create message reads the slot to fill
    // the line.
    iflobby.chatSlot = n;
    int32_t width = 640, height = 480;
    if (IFace_host.getScreenSize)
        IFace_host.getScreenSize(&width, &height);
    IFACE_RECT& r = iface_chatLineControls[0].irRect;
    // Stretches the entry over the full width and rests it on the bottom edge: at its height of 25
    // the top is 455 on a 480-line screen and 575 on a 600-line one.
    r.dwWidth = width;
    r.dwTop = height - r.dwHeight;
    if (IFace_lobby.pushGameDialog)
        IFace_lobby.pushGameDialog(iface_ChatLineProc, iface_chatLineControls);
}
