// The host setup and multiplayer options dialogs.
#include "ui/IFaceMulti.h"

#include <cstdio>

IFaceMultiHost IFace_multi;

IFACE_CONTROLS iface_hostSetupControls[] = {{0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};
IFACE_CONTROLS iface_multiplayerOptionControls[] = {{0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr}};

static char ifmulti_password[IFACE_PASSWORD_SIZE];

uintptr_t iface_HostSetupProc(IFACE_DIALOG, int, uintptr_t, uintptr_t)
{
    return 0;
}

uintptr_t iface_MultiplayerOptionsProc(IFACE_DIALOG, int, uintptr_t, uintptr_t)
{
    return 0;
}

int IFace_HostSetupDialog(void)
{
    return 0;
}

int IFace_MultiplayerOptionsDialog(void)
{
    return 0;
}

int32_t IFace_GetChosenClass(void)
{
    return 0;
}

const char* IFace_GetMissionDisplayName(void)
{
    return "";
}

const char* IFace_GetGameName(void)
{
    return "Mesarider";
}

const char* IFace_GetJoinPassword(void)
{
    return ifmulti_password;
}

int IFace_JoinPasswordSet(void)
{
    return ifmulti_password[0] != 0;
}

void IFace_SetJoinPassword(const char* password)
{
    snprintf(ifmulti_password, sizeof ifmulti_password, "%s", password ? password : "");
}

char* IFace_MissionDisplayName(const char* mission, char* out, int32_t size)
{
    if (out && size > 0)
        snprintf(out, size_t(size), "%s", mission ? mission : "");
    return out;
}
