#include "ui/IFaceFrontEnd.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/Res.h"
#include "devices/DisplayPalette.h"
#include "ui/IFaceHost.h"
#include "ui/IFaceLobby.h"
#include "ui/IFaceMulti.h"
#include "ui/Info.h"
#include "world/NetMsg.h"

IFaceFrontEndHost IFace_frontEnd;

namespace {

char iface_missionName[IFACE_MISSION_NAME];
char iface_missionPattern[16];
char iface_missionExtension[8];
int32_t iface_localGameType = 1;
const char* iface_connectName;   // "TCP" while hosting from the command line
char* iface_userItem;            // "~" + the user's name, made once

ModuleServices* iface_Phs(void)
{
    return IFace_state.phs ? IFace_state.phs : Services_GetDefaults();
}

int iface_MainMenuFailed(void)
{
    char text[257] = "";
    Info_GetText(5900, text, int32_t(sizeof text));
    if (IFace_frontEnd.fatal)
        IFace_frontEnd.fatal(text);
    return -1;
}

int iface_Box(const char* prompt, const char* choice)
{
    const char* items[] = {prompt, choice, nullptr};
    return IFace_frontEnd.messageBox ? IFace_frontEnd.messageBox(items) : -1;
}

}  // namespace

// ---- Menus ----------------------------------------------------------------------------------------

static IFACE_HOTSPOT iface_mainItems[] = {
    {"&6000", 4, 147, 394, 247, 2, 0, 0},
    {"&6001", 8, 218, 398, 328, 2, 0, 0},
    {"&6002", 5, 301, 395, 401, 2, 0, 0},
    {"&6003", 10, 408, 115, 446, 1, 0, 0},
    {"&6004", 135, 408, 290, 446, 1, 0, 0},
    {"&6005", 310, 408, 390, 446, 1, 0, 0},
    {"~&6006", 6, 21, 386, 121, 0, 0, 0},
    {"~", 0, 460, 320, 480, 3, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0},
};
IFACE_MENU IFace_mainMenu = {0, iface_MainMenuFailed, "NMM.PCX", iface_mainItems};

static IFACE_HOTSPOT iface_difficultyItems[] = {
    {"&6010", 355, 155, 475, 240, 2, 0, 0},
    {"&6011", 322, 252, 512, 305, 2, 0, 0},
    {"&6012", 310, 311, 545, 406, 2, 0, 0},
    {"&6013", 466, 405, 636, 480, 1, 0, 0},
    {"~&6014", 240, 31, 610, 111, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0},
};
IFACE_MENU IFace_difficultyMenu = {0, nullptr, "MD220c.PCX", iface_difficultyItems};

static IFACE_HOTSPOT iface_listItems[] = {
    {nullptr, 246, 165, 640, 199, 1, 0, 1},
    {nullptr, 246, 200, 640, 234, 1, 0, 1},
    {nullptr, 246, 235, 640, 269, 1, 0, 1},
    {nullptr, 246, 270, 640, 304, 1, 0, 1},
    {nullptr, 246, 305, 640, 339, 1, 0, 1},
    {nullptr, 246, 340, 640, 374, 1, 0, 1},
    {nullptr, 246, 375, 640, 409, 1, 0, 2},
    {nullptr, 246, 410, 640, 444, 1, 0, 2},
    {"&6080", 246, 383, 640, 463, 2, 0, 3},
    {"~&6020", 366, 41, 506, 121, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0},
};
IFACE_MENU IFace_listMenu = {0, nullptr, "MC220.PCX", iface_listItems};

// ---- The list menu --------------------------------------------------------------------------------

namespace {

bool iface_IsTerminator(const IFACE_HOTSPOT& h)
{
    return !h.szName && h.code == 0;
}

}  // namespace

int IFace_ChooseFromList(IFACE_MENU* menu, const char* const* names)
{
    if (!menu || !menu->pHotSpots || !names)
        return -1;
    int32_t count = 0;
    while (names[count])
        ++count;
    if (count == 0)
        return -1;
    if (count == 1)
        return 0;
    int32_t items = 0, rows = 0, pageRows = 0;
    for (const IFACE_HOTSPOT* h = menu->pHotSpots; !iface_IsTerminator(*h); ++h) {
        ++items;
        if (h->code == 1 || h->code == 2)
            ++rows;
        if (h->code == 1)
            ++pageRows;
    }
    ModuleServices* phs = iface_Phs();
    auto* scratch = static_cast<IFACE_HOTSPOT*>(phs->memAlloc(sizeof(IFACE_HOTSPOT) * size_t(items + 1)));
    if (!scratch) {
        phs->assertFail("mhs", __FILE__, __LINE__);
        return -1;
    }
    memcpy(scratch, menu->pHotSpots, sizeof(IFACE_HOTSPOT) * size_t(items + 1));
    IFACE_MENU run = *menu;
    run.pHotSpots = scratch;
    int result = -1;
    if (count <= rows) {
        int32_t next = 0;
        for (int32_t i = 0; i < items; ++i) {
            if (scratch[i].code == 1 || scratch[i].code == 2)
                scratch[i].szName = next < count ? names[next++] : "~";
            else if (scratch[i].code == 3)
                scratch[i].szName = "~";
        }
        result = IFace_RunMenu(&run);
    } else if (pageRows > 0) {
        int32_t start = 0;
        for (;;) {
            int32_t next = start;
            int32_t nextPage = -1;
            for (int32_t i = 0; i < items; ++i) {
                if (scratch[i].code == 1)
                    scratch[i].szName = next < count ? names[next++] : "~";
                else if (scratch[i].code == 2)
                    scratch[i].szName = "~";
                else if (scratch[i].code == 3) {
                    scratch[i].szName = "&6080";
                    nextPage = i;
                }
            }
            const int chosen = IFace_RunMenu(&run);
            if (chosen >= 0 && chosen == nextPage) {
                start += pageRows;
                if (start >= count)
                    start = 0;
                continue;
            }
            result = chosen < 0 ? chosen : start + chosen;
            break;
        }
    }
    menu->iSelected = run.iSelected;
    phs->memFree(scratch);
    return result;
}

// ---- Node handlers --------------------------------------------------------------------------------

namespace {

int iface_MainMenuNode(void)
{
    char value[16] = "";
    const int found = IFace_host.getPreference && IFace_host.getPreference("Cheats", "Invincibility", value,
                                                                            int32_t(sizeof value)) == 0;
    if (IFace_frontEnd.setInvincible)
        IFace_frontEnd.setInvincible(found && value[0] && value[0] != '0' && value[0] != 'N' && value[0] != 'n');
    if (!iface_userItem) {
        const char* user = IFace_frontEnd.userName ? IFace_frontEnd.userName() : "";
        const size_t length = strlen(user ? user : "") + 2;
        iface_userItem = static_cast<char*>(iface_Phs()->memAlloc(length));
        if (!iface_userItem) {
            iface_Phs()->assertFail("mhsMain[7].szName", __FILE__, __LINE__);
            return -1;
        }
        snprintf(iface_userItem, length, "~%s", user ? user : "");
        iface_mainItems[7].szName = iface_userItem;
    }
    IFace_state.mainMenu = 1;
    const int chosen = IFace_RunMenu(&IFace_mainMenu);
    IFace_state.mainMenu = 0;
    return chosen;
}

int iface_NewGameNode(void)
{
    iface_localGameType = 1;
    if (IFace_frontEnd.setCharacter)
        IFace_frontEnd.setCharacter(0);
    snprintf(iface_missionPattern, sizeof iface_missionPattern, "*%s", ".rcs");
    snprintf(iface_missionExtension, sizeof iface_missionExtension, "%s", ".rcs");
    return -2;
}

int iface_DifficultyNode(void)
{
    static const uint32_t difficulty[] = {IFACE_DIFFICULTY_EASY, IFACE_DIFFICULTY_NORMAL, IFACE_DIFFICULTY_HARD};
    const int chosen = IFace_RunMenu(&IFace_difficultyMenu);
    if (chosen < 0 || chosen > 2)
        return -1;
    if (IFace_frontEnd.setDifficulty)
        IFace_frontEnd.setDifficulty(difficulty[chosen]);
    return 0;
}

int iface_ChooseMissionNode(void)
{
    char** names = iface_ListFiles(iface_missionPattern);
    int chosen = -1;
    if (names)
        chosen = IFace_ChooseFromList(&IFace_listMenu, names);
    if (chosen >= 0)
        snprintf(iface_missionName, sizeof iface_missionName, "%s", names[chosen]);
    else
        iface_missionName[0] = 0;
    if (names) {
        for (char** n = names; *n; ++n)
            iface_Phs()->memFree(*n);
        iface_Phs()->memFree(names);
    }
    return chosen >= 0 ? 0 : -1;
}

// Posts a cleared game description of the type, class and name.
void iface_PostGame(uint32_t type, uint32_t gameClass, uint32_t flags, const char* extension)
{
    GameInfo info{};
    info.gameType = type;
    info.gameClass = gameClass;
    info.flags = flags;
    // The description carries at most 23 characters of the recipe's name.
    char name[IFACE_MISSION_NAME + 16] = {};
    snprintf(name, sizeof name, "%s%s", iface_missionName, extension);
    memcpy(info.name, name, sizeof info.name - 1);
    info.name[sizeof info.name - 1] = 0;
    if (IFace_frontEnd.postGameInfo)
        IFace_frontEnd.postGameInfo(&info);
}

int iface_StartLocalGameNode(void)
{
    if (IFace_frontEnd.activateServer)
        IFace_frontEnd.activateServer("LOCAL");
    if (IFace_frontEnd.freeRecipe)
        IFace_frontEnd.freeRecipe();
    iface_PostGame(uint32_t(iface_localGameType), 0, 0, iface_missionExtension);
    if (IFace_frontEnd.startGame)
        IFace_frontEnd.startGame(iface_localGameType, 1);
    return 0;
}

int iface_UnavailableNode(void)
{
    iface_Box("&6200", "&6201");
    return -1;
}

int iface_LoadGameNode(void)
{
    const char* file = IFace_frontEnd.loadMenu ? IFace_frontEnd.loadMenu() : nullptr;
    if (!file)
        return -1;
    if (IFace_frontEnd.requestRestore)
        IFace_frontEnd.requestRestore(file);
    return -3;
}

int iface_OptionsNode(void)
{
    if (IFace_frontEnd.optionsDialog)
        IFace_frontEnd.optionsDialog();
    return -1;
}

int iface_ConfirmQuitNode(void)
{
    return IFace_frontEnd.confirmQuit ? IFace_frontEnd.confirmQuit() : -1;
}

// The game class the host setup chose (its slot, or the interface's own dialog).
int32_t iface_ChosenClass(void)
{
    return IFace_frontEnd.chosenClass ? IFace_frontEnd.chosenClass() : IFace_GetChosenClass();
}

int iface_HostSetupNode(void)
{
    char** names = iface_ListFiles("*.RCM");
    const bool none = !names || !names[0];
    if (names) {
        for (char** n = names; *n; ++n)
            iface_Phs()->memFree(*n);
        iface_Phs()->memFree(names);
    }
    if (none) {
        iface_Box("&6090", "&6091");
        return -1;
    }
    if (IFace_frontEnd.resetGame)
        IFace_frontEnd.resetGame();
    if (IFace_frontEnd.setInvincible)
        IFace_frontEnd.setInvincible(0);
    const int started = IFace_frontEnd.hostSetupDialog ? IFace_frontEnd.hostSetupDialog() : IFace_HostSetupDialog();
    return started == 1 ? 0 : -1;
}

// The description of a hosted session: the class byte, then the texts.
void iface_PostSessionDesc(void)
{
    if (!IFace_frontEnd.postSessionDesc)
        return;
    const int32_t gameClass = iface_ChosenClass();
    char mission[21] = "", players[21] = "";
    Info_GetText(5107, mission, int32_t(sizeof mission));
    Info_GetText(5074, players, int32_t(sizeof players));
    const char* display = IFace_GetMissionDisplayName();
    const char* className = "";
    if (gameClass >= 1 && gameClass <= IFACE_CLASSES && IFace_state.szMasterTypeMenu[gameClass - 1])
        className = IFace_state.szMasterTypeMenu[gameClass - 1] + 1;
    const char* player = IFace_frontEnd.ownName ? IFace_frontEnd.ownName() : "";
    uint8_t desc[400];
    desc[0] = uint8_t(gameClass);
    const int n = snprintf(reinterpret_cast<char*>(desc + 1), sizeof desc - 1, "%s\n   %s\n\n%s\n\n%s\n   %s", mission,
                           display ? display : "", className, players, player ? player : "");
    const int32_t length = n < 0 ? 0 : (n < int(sizeof desc) - 1 ? n : int(sizeof desc) - 2);
    IFace_frontEnd.postSessionDesc(desc, length + 2);
}

int iface_CreateSessionNode(void)
{
    if (!IFace_frontEnd.openNetwork || IFace_frontEnd.openNetwork() != 0)
        return -1;
    // One character, "*" when a join password is set, then the game's name.
    char session[64];
    const bool password = IFace_JoinPasswordSet() != 0;
    const char* game = IFace_GetGameName();
    snprintf(session, sizeof session, "%c%.62s", password ? '*' : ' ', game ? game : "");
    if (iface_connectName && IFace_frontEnd.setConnectAddress)
        IFace_frontEnd.setConnectAddress(iface_connectName, session);
    if (!IFace_frontEnd.joinSession || IFace_frontEnd.joinSession(1, session) == 0) {
        if (IFace_frontEnd.closeNetwork)
            IFace_frontEnd.closeNetwork();
        return -1;
    }
    iface_PostSessionDesc();
    return 0;
}

int iface_StartHostedGameNode(void)
{
    if (IFace_frontEnd.activateServer)
        IFace_frontEnd.activateServer("HOST");
    if (IFace_frontEnd.freeRecipe)
        IFace_frontEnd.freeRecipe();
    const int32_t gameClass = iface_ChosenClass();
    // Bit 31: start option 1, or a class that is neither a team class nor
    // scored by time (when the class flags are known).
    const bool plain = IFace_lobby.classFlags && (IFace_lobby.classFlags(gameClass) & 3) == 0;
    const uint32_t flags = IFace_state.multiplayer.startOptions[1] || plain ? 0x80000000u : 0u;
    iface_PostGame(5, uint32_t(gameClass), flags, ".RCM");
    if (IFace_frontEnd.startGame)
        IFace_frontEnd.startGame(5, 0);
    return 0;
}

}  // namespace

// ---- Trees ----------------------------------------------------------------------------------------

static IFACE_MENU_NODE iface_startLocalNode = {iface_StartLocalGameNode, 1, {IFACE_TREE_END}};
static IFACE_MENU_NODE iface_chooseMissionNode = {iface_ChooseMissionNode, 1, {&iface_startLocalNode}};
static IFACE_MENU_NODE iface_difficultyNode = {iface_DifficultyNode, 1, {&iface_chooseMissionNode}};
static IFACE_MENU_NODE iface_newGameNode = {iface_NewGameNode, 1, {&iface_difficultyNode}};
static IFACE_MENU_NODE iface_multiplayerNode = {iface_UnavailableNode, 1, {IFACE_TREE_END}};
static IFACE_MENU_NODE iface_unavailableNode = {iface_UnavailableNode, 1, {IFACE_TREE_END}};
static IFACE_MENU_NODE iface_loadGameNode = {iface_LoadGameNode, 1, {IFACE_TREE_END}};
static IFACE_MENU_NODE iface_optionsNode = {iface_OptionsNode, 1, {IFACE_TREE_END}};
static IFACE_MENU_NODE iface_quitNode = {iface_ConfirmQuitNode, 1, {IFACE_TREE_END}};
IFACE_MENU_NODE IFace_frontEndTree = {
    iface_MainMenuNode,
    6,
    {&iface_newGameNode, &iface_multiplayerNode, &iface_unavailableNode, &iface_loadGameNode, &iface_optionsNode,
     &iface_quitNode},
};

static IFACE_MENU_NODE iface_startHostedNode = {iface_StartHostedGameNode, 1, {IFACE_TREE_END}};
static IFACE_MENU_NODE iface_createSessionNode = {iface_CreateSessionNode, 1, {&iface_startHostedNode}};
static IFACE_MENU_NODE iface_hostTree = {iface_HostSetupNode, 1, {&iface_createSessionNode}};

const char* IFace_GetChosenMission(void)
{
    return iface_missionName;
}

void IFace_ResetFrontEnd(void)
{
    for (IFACE_MENU* menu : {&IFace_mainMenu, &IFace_difficultyMenu, &IFace_listMenu})
        menu->iSelected = 0;
    iface_missionName[0] = 0;
}

void IFace_SetChosenMission(const char* name)
{
    snprintf(iface_missionName, sizeof iface_missionName, "%s", name ? name : "");
}

namespace {

void iface_SavePalette(Palette* saved)
{
    Display_GetPaletteRange(saved, 0, 256);
}

void iface_RestoreScreen(const Palette* saved)
{
    if (IFace_host.blankBuffers)
        IFace_host.blankBuffers(1, 1);
    Display_SetPaletteRange(saved, 0, 256);
}

}  // namespace

int IFace_RunFrontEnd(void)
{
    if (IFace_frontEnd.resetGame)
        IFace_frontEnd.resetGame();
    if (IFace_host.blankBuffers)
        IFace_host.blankBuffers(1, 1);
    if (IFace_host.pauseInput)
        IFace_host.pauseInput();
    iface_missionName[0] = 0;
    IFace_state.fadeStart = 1;
    IFace_state.fadeLength = 500;
    // The pictures of the menus and dialogs, loaded without counting a use.
    static const char* const pictures[] = {"savemenu.pcx", "l2d216.pcx", "l1d216.pcx", "nc1.pcx",
                                           "nc2.pcx",      "smd216.pcx", "jmd216.pcx", "mcd216.pcx",
                                           "mod216.pcx",   "mm220.pcx",  "mc220.pcx",  "md220c.pcx"};
    for (const char* picture : pictures)
        if (iface_Phs()->fileSize(picture) >= 0)
            Res_Get(ResType("PBMP"), picture);
    const int result = iface_RunMenuTree(&IFace_frontEndTree);
    if (IFace_host.resumeInput)
        IFace_host.resumeInput();
    return result;
}

int IFace_RunOptionsMenu(void)
{
    Palette saved{};
    iface_SavePalette(&saved);
    iface_RunMenuTree(&iface_optionsNode);
    iface_RestoreScreen(&saved);
    return 0;
}

int IFace_HostGame(const char* playerName)
{
    Palette saved{};
    iface_SavePalette(&saved);
    if (IFace_frontEnd.setOwnName)
        IFace_frontEnd.setOwnName(playerName ? playerName : "");
    iface_connectName = "TCP";
    const int result = iface_RunMenuTree(&iface_hostTree);
    iface_connectName = nullptr;
    iface_RestoreScreen(&saved);
    return result;
}

int IFace_JoinGame(const char* address, const char* playerName)
{
    char connect[64];
    snprintf(connect, sizeof connect, "TCP:%.59s", address ? address : "");
    if (IFace_frontEnd.setOwnName)
        IFace_frontEnd.setOwnName(playerName ? playerName : "");
    if (IFace_frontEnd.resetGame)
        IFace_frontEnd.resetGame();
    if (!IFace_frontEnd.openNetwork || IFace_frontEnd.openNetwork() != 0)
        return 0;
    if (address) {
        if (!IFace_frontEnd.setConnectAddress || IFace_frontEnd.setConnectAddress(connect, "") == 0) {
            if (IFace_frontEnd.closeNetwork)
                IFace_frontEnd.closeNetwork();
            return 0;
        }
        if (IFace_frontEnd.pumpMessages)
            IFace_frontEnd.pumpMessages();
    }
    if (IFace_frontEnd.openLoadScreen)
        IFace_frontEnd.openLoadScreen(100);
    if (IFace_frontEnd.updateLoadScreen)
        IFace_frontEnd.updateLoadScreen(905);
    const int joined = IFace_frontEnd.joinSession ? IFace_frontEnd.joinSession(0, "") : 0;
    if (joined == 0) {
        if (IFace_frontEnd.closeLoadScreen)
            IFace_frontEnd.closeLoadScreen();
        if (IFace_frontEnd.closeNetwork)
            IFace_frontEnd.closeNetwork();
        return 0;
    }
    if (joined == 2) {
        if (IFace_frontEnd.closeLoadScreen)
            IFace_frontEnd.closeLoadScreen();
    } else {
        if (IFace_frontEnd.updateLoadScreen)
            IFace_frontEnd.updateLoadScreen(908);
        iface_missionName[0] = '!';
    }
    if (IFace_frontEnd.freeRecipe)
        IFace_frontEnd.freeRecipe();
    if (IFace_frontEnd.startGame)
        IFace_frontEnd.startGame(-1, 0);
    return 1;
}
