// The network module: the game's side of a network driver library (a driver
// of the kind "BRT NETWORK DRIVER" in the drivers directory). It binds one
// such driver on demand, creates or joins one session through it, lists and
// describes the sessions of this game, sends and receives packets for the
// router, counts traffic and keeps the user's two multiplayer names.
//
// Every call that reaches the driver first checks (fatally) that no display
// buffer is locked; the calls that may block (open and close a session, list
// sessions, read a description, set the connect address) run inside the
// shell's nestable 100 ms world timer, so the world keeps being serviced.
//
// The router's packets: Network_SysStartup installs the module as the
// router's driver (Router_SetNetDriver). The router sends every packet (the
// marker 'G' and one message record) through Network_SendBuffer and drains
// received packets once per Router_ProcessMessages through
// Network_GetBuffer. A one-byte packet NETWORK_PEER_LEFT from a machine is
// the driver's word that the machine left the session (it closed it or fell
// silent); the module then drops that client from the game (its player
// actors, object ids and client record) and never hands the byte on.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Services.h"
#include "drivers/common/DriverContract.h"

struct ModuleDesc;

// 16 bytes that name one machine to the driver; opaque to the game. All 0xFF
// is the empty address (no machine).
struct NetAddress {
    uint8_t bytes[16];
};

inline constexpr char NETWORK_APP_ID[] = "MSC-SB-E96";   // keeps this game's sessions apart
constexpr uint8_t NETWORK_PEER_LEFT = 'L';              // one-byte packet: the sender left
constexpr uint32_t NETWORK_NAME_SIZE = 80;              // player and game name buffers
constexpr uint32_t NETWORK_MAX_PACKET = 1 + 512;        // marker and the longest record

// ---- The driver's exports as the game calls them ----------------------------------
// Results of type const char*: 0 success, else an error text owned by the driver.
extern "C" {
// (session out, app id, session description, player name, own address out, host 1 / join 0, 0)
typedef const char* (*NetOpenSessionFunc)(int32_t* session, const char* appId, const char* sessionDesc,
                                          const char* playerName, NetAddress* own, int32_t host, int32_t reserved);
typedef const char* (*NetCloseSessionFunc)(int32_t session);
// (session, bytes, length, one machine or 0 for every other machine, guaranteed 0/1)
typedef const char* (*NetSendBufferFunc)(int32_t session, const void* buffer, uint32_t length,
                                         const NetAddress* to, int32_t guaranteed);
// (session, buffer, capacity in / length out (0: nothing waits), sender out)
typedef const char* (*NetGetBufferFunc)(int32_t session, void* buffer, uint32_t* length, NetAddress* from);
// (app id, buffer, size, scratch): names one after another, each ended by 0, the
// list by an empty name; a first byte 1 says the driver chose the session itself.
typedef const char* (*NetListSessionsFunc)(const char* appId, char* buffer, uint32_t size, void* scratch);
typedef const char* (*NetDeletePlayerFunc)(int32_t session, const NetAddress* who);
typedef const char* (*NetPostSessionDescFunc)(int32_t session, const void* desc, uint32_t length);
// (app id, session name, buffer, capacity in / length out)
typedef const char* (*NetGetSessionDescFunc)(const char* appId, const char* sessionName, void* buffer,
                                             uint32_t* size);
typedef intptr_t (*NetGetTransportNameFunc)(intptr_t value);
typedef intptr_t (*NetSetTransportNameFunc)(intptr_t value, _AppServices* services);
// (address text, game name buffer of NETWORK_NAME_SIZE bytes) -> non-zero when the address was taken
typedef intptr_t (*NetSetConnectAddressFunc)(const char* address, char* gameName);
}

// What the module asks of the shell. Every slot may be 0 (then: no timer, no
// box, no preference, no computer name, no text).
struct NetworkHost {
    void (*startTimer)(void);
    void (*stopTimer)(void);
    void (*messageBox)(const char* text);
    void (*debugHook)(const char* text);
    void (*getComputerName)(char* buffer, int32_t size);
    // user preference of the current user: 0 when read (buffer untouched otherwise)
    int (*getUserPreference)(const char* section, const char* name, char* buffer, int32_t size);
    int (*getMachinePreference)(const char* name, char* buffer, int32_t size);
    void (*setMachinePreference)(const char* name, const char* data);
    int (*getText)(int id, char* out, uint32_t size);   // 0 when known
};
// The slots by name, for the wiring check (core/HookTable.h).
#define NETWORK_HOST_SLOTS(X) \
    X(startTimer) X(stopTimer) X(messageBox) X(debugHook) X(getComputerName) X(getUserPreference) \
    X(getMachinePreference) X(setMachinePreference) X(getText)
void Network_SetHost(const NetworkHost* host);          // copied; 0 clears
const NetworkHost* Network_GetHost(void);                // never 0

// The debug screen's record: fifteen words.
struct NetworkStats {
    uint32_t active;               // 1 while a session is open
    NetAddress ownAddress;         // this machine's address, empty without a session
    uint32_t driverBound;          // 1 while a driver is bound
    uint32_t receivedTotal, receivedThisPass, receivedLastPass, receivedPackets;
    uint32_t sentTotal, sentThisPass, sentLastPass, sentPackets;
    uint32_t passes;
};
static_assert(sizeof(NetworkStats) == 15 * 4, "fifteen words");

// ---- Life cycle ("Network", save tag "NetB") ---------------------------------------
int Network_SysInitialize(ModuleServices* services, ModuleDesc* desc);  // 0, 1 when already initialised
void Network_SysTerminate(void);
int Network_SysStartup(void);     // names, driver list, chosen driver; router link; 0 / 1 misuse
void Network_SysShutdown(void);   // closes the session, unbinds the driver, frees the list
int Network_Save(SaveTransferFunc transfer);      // the header only
int Network_Restore(SaveTransferFunc transfer);   // 0 for exactly {"NetB", 1, 0}, else 1

// ---- Driver and session ------------------------------------------------------------
int Network_OpenDriver(const char* fileName);     // 0 bound; 1 failed or already bound (nothing held)
void Network_CloseDriver(void);                   // one reference less; unbinds at 0; nothing at 0
int Network_OpenSession(int host, const char* sessionDesc, const char* playerName, NetAddress* own);  // 0 ok
void Network_CloseSession(void);
int Network_IsSessionOpen(void);
void Network_SendBuffer(const void* buffer, uint16_t length, const NetAddress* to, int guaranteed);
// length: capacity in, bytes out (0 nothing); 0, or 1 on a driver error.
int Network_GetBuffer(void* buffer, uint16_t* length, NetAddress* from);
// Sends a machine the game refused out of the session (the driver's
// DeletePlayer); nothing without a session.
void Network_DeletePlayer(const NetAddress* who);
int Network_ListSessions(char* buffer, uint32_t size, void* scratch);           // 0, 1 on error
int Network_PostSessionDesc(const void* desc, uint32_t length);                 // 0, 1 on error
int Network_GetSessionDesc(const char* name, void* buffer, uint32_t* size);     // 0, 1 on error
intptr_t Network_SetConnectAddress(const char* address, char* gameName);        // 0 failed / no driver
intptr_t Network_GetTransportName(intptr_t value);
intptr_t Network_SetTransportName(intptr_t value);
int Network_HasDriver(void);                      // 1 when a driver is chosen
void Network_SelectDriver(DriverRecord* record);  // chosen, stored as "Network Driver"
LIST Network_GetDriverList(void);                 // the listed drivers (the module's)

// ---- Names and counters ------------------------------------------------------------
char* Network_GetPlayerName(void);                // NETWORK_NAME_SIZE bytes, the module's
char* Network_GetGameName(void);
int Network_TickStats(void);                      // once per service pass; 0
void Network_ResetStats(void);                    // at level load
int Network_GetStats(NetworkStats* stats);        // 0; fills it when given
int Network_IsAddressEmpty(const NetAddress* address);   // 1 for all 0xFF

// ---- Leaving machines ----------------------------------------------------------------
// The module's drop of a client that left: its actors, object ids and record.
void Network_DropPeer(const NetAddress* address);
