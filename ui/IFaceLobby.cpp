// The lobby and the one-line text entry.
#include "ui/IFaceLobby.h"

IFaceLobbyHost IFace_lobby;

IFACE_CONTROLS iface_lobbyControls[] = {{0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};
IFACE_CONTROLS iface_chatLineControls[] = {{0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};

uintptr_t iface_LobbyProc(IFACE_DIALOG, int, uintptr_t, uintptr_t)
{
    return 0;
}

uintptr_t iface_ChatLineProc(IFACE_DIALOG, int, uintptr_t, uintptr_t)
{
    return 0;
}

IFACE_DIALOG IFace_OpenLobby(void)
{
    return nullptr;
}

IFACE_DIALOG IFace_GetLobby(void)
{
    return nullptr;
}

void IFace_UpdateLobbyTitle(IFACE_DIALOG) {}
void IFace_UpdateLobbyPlayers(IFACE_DIALOG) {}
void IFace_AddLobbyMessage(IFACE_DIALOG, const char*) {}
void IFace_ChatLine(int) {}
