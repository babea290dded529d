/*
 * Stands between the game and one loadable network driver: it picks a driver from a list, binds
 * it, runs one session through its exports and reports errors through the host's hooks. Startup
 * lists the drivers and hands the router a table of callbacks, which turn the router's calls into
 * the public session and packet functions below. The order is startup, open driver, open session,
 * traffic, and the same steps back in reverse. The functions share one state object; the bound
 * driver and, for traffic, a session handle other than -1 decide whether a call reaches the
 * driver.
 */
#include "net/Net.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ModuleLife.h"
#include "devices/Display.h"
#include "devices/Drivers.h"
#include "world/Actor.h"
#include "world/Dbm.h"
#include "world/Router.h"

namespace {

// A session of -1 stands for no session. bound and chosen only point at driver records and own
// nothing, so the list must outlive both. openCount is 0 or 1, because a second open is refused.
struct NetworkState {
    ModuleLife life{"Network", nullptr, false, false};
    NetworkHost host{};
    LIST drivers = nullptr;
    NetworkDriverRecord* chosen = nullptr;
    NetworkDriverRecord* bound = nullptr;
    int32_t openCount = 0;
    int32_t session = -1;
    NetAddress own{};
    char playerName[NETWORK_NAME_SIZE] = "Player";
    char gameName[NETWORK_NAME_SIZE] = {};
    // The ThisPass counts grow as packets move; Network_TickStats folds them into Total and
    // LastPass. The Packets counts start again at each tick.
    uint32_t receivedThisPass = 0, receivedLastPass = 0, receivedTotal = 0, receivedPackets = 0;
    uint32_t sentThisPass = 0, sentLastPass = 0, sentTotal = 0, sentPackets = 0;
    uint32_t passes = 0;
};

NetworkState network;

// Starting value for addresses the driver is to fill in, so one it leaves alone reads as no
// machine.
const NetAddress network_empty = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF}};

ModuleServices* network_Services(void)
{
    return ModuleLife_Services(&network.life);
}

// One locked buffer, front or back, is enough to trip this: the reported condition is the negation
// of the test.
void network_AssertUnlocked(void)
{
    if (Display_IsBufferLocked(DisplayBuffer_Front) || Display_IsBufferLocked(DisplayBuffer_Back))
        network_Services()->assertFail(
            "!Display_IsBufferLocked (DisplayBuffer_Front) && !Display_IsBufferLocked (DisplayBuffer_Back)",
            "network", __LINE__);
}

// The window timer around a call that may block.
struct NetworkTimer {
    // Tied to a scope, so the stop also runs when the block is left by a return.
    // Network_OpenSession and Network_ListSessions end the scope before they show a message box,
    // so the timer covers the driver call alone.
    NetworkTimer()
    {
        if (network.host.startTimer)
            network.host.startTimer();
    }
    ~NetworkTimer()
    {
        if (network.host.stopTimer)
            network.host.stopTimer();
    }
};

void network_Debug(const char* format, const char* text)
{
    // A longer text is cut at 319 characters plus the ending 0. The format must hold exactly one
    // %s.
    char line[320];
    std::snprintf(line, sizeof line, format, text ? text : "");
    if (network.host.debugHook)
        network.host.debugHook(line);
}

void network_Box(const char* text)
{
    if (network.host.messageBox)
        network.host.messageBox(text);
}

const NetworkDriverExports* network_Entry(void)
{
    // Points into the bound record, so the result is good only until network_Unbind; callers fetch
    // it afresh each time.
    return network.bound ? &network.bound->entry : nullptr;
}

void network_Unbind(void)
{
    if (!network.bound)
        return;
    // Shutdown lives in the driver library, so it must run before Drivers_Unload takes that
    // library away.
    if (network.bound->common.Shutdown)
        network.bound->common.Shutdown();
    Drivers_Unload(&network.bound->common);
    network.bound = nullptr;
    // The handle meant something only to the driver that is gone; -1 keeps it from being passed to
    // the next one.
    network.session = -1;
}

// ---- The router's driver ------------------------------------------------------------

int router_OpenSession(void*, int isHost, const char* desc, const char* name, uint8_t address[16])
{
    NetAddress own;
    // own is filled on failure too, with the empty address, so the copy below never reads unset
    // bytes.
    int result = Network_OpenSession(isHost, desc, name, &own);
    std::memcpy(address, own.bytes, 16);
    return result;
}

void router_CloseSession(void*)
{
    Network_CloseSession();
}

void router_HangUp(void*, const uint8_t* address)
{
    NetAddress who;
    std::memcpy(who.bytes, address, 16);
    Network_DeletePlayer(&who);
}

void router_Send(void*, const uint8_t* packet, uint32_t length, const uint8_t* address, int guaranteed)
{
    // The limit is 1 + 512 = 513 bytes; a longer packet is dropped here. The test also keeps the
    // uint16_t cast below from losing bits.
    if (length > NETWORK_MAX_PACKET)
        return;
    NetAddress to;
    if (address)
        std::memcpy(to.bytes, address, 16);
    // A null address must stay null, since that is how the driver is told to send to all other
    // machines.
    Network_SendBuffer(packet, uint16_t(length), address ? &to : nullptr, guaranteed);
}

// The router's receive step: the next game packet and the machine the driver
// says sent it, with the driver's leave reports handled on the way and never
// handed on.
uint32_t router_Receive(void*, uint8_t* buffer, uint32_t capacity, uint8_t fromAddress[16])
{
    // A game packet returns at once, so only leave reports use up further turns. After 64 of them
    // the call ends with 0, which bounds the work done in one call.
    for (int i = 0; i < 64; ++i) {
        // Clamped, not just cast: a capacity of 70000 becomes 65535, where a plain cast would give
        // 4464.
        uint16_t length = uint16_t(capacity > 0xFFFF ? 0xFFFF : capacity);
        NetAddress from = network_empty;
        // A driver error and an empty queue both end as 0 here; Network_GetBuffer has already
        // printed the error.
        if (Network_GetBuffer(buffer, &length, &from) != 0 || length == 0)
            return 0;
        // Length and value are both tested, since a longer packet may begin with the same byte and
        // still be game data.
        if (length == 1 && buffer[0] == NETWORK_PEER_LEFT) {
            Network_DropPeer(&from);
            continue;
        }
        std::memcpy(fromAddress, from.bytes, 16);
        return length;
    }
    return 0;
}

// The slots are filled by position, so this order must follow the members of RouterNetDriver.
const RouterNetDriver network_routerDriver = {router_OpenSession, router_CloseSession, router_Send, router_Receive,
                                              router_HangUp, nullptr};

int network_Pause(void) { return 0; }
void network_Resume(void) {}

// Also clears the packet and last-pass counts, which Network_ResetStats leaves to the next tick.
void network_ClearStats(void)
{
    network.receivedThisPass = network.receivedLastPass = network.receivedTotal = network.receivedPackets = 0;
    network.sentThisPass = network.sentLastPass = network.sentTotal = network.sentPackets = 0;
    network.passes = 0;
}

}  // namespace

// ---- Life cycle ----------------------------------------------------------------------

void Network_SetHost(const NetworkHost* host)
{
    // Null sets all slots to null, which works because each use in this module tests its slot
    // before the call.
    network.host = host ? *host : NetworkHost{};
}

const NetworkHost* Network_GetHost(void)
{
    return &network.host;
}

void network_EmptyHook(void) {}

int Network_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&network.life, services, desc, Network_SysInitialize);
    if (result == 0 && desc) {
        desc->terminate = Network_SysTerminate;
        desc->startup = Network_SysStartup;
        desc->shutdown = Network_SysShutdown;
        desc->save = Network_Save;
        desc->restore = Network_Restore;
        desc->pause = network_Pause;
        desc->resume = network_Resume;
    }
    return result;
}

void Network_SysTerminate(void)
{
    ModuleLife_Terminate(&network.life);
}

int Network_SysStartup(void)
{
    // Leaves before anything is touched, so a refused startup does not wipe the bound driver or
    // the session of a run in progress.
    if (ModuleLife_BeginStartup(&network.life))
        return 1;
    network.bound = nullptr;
    network.session = -1;
    network.openCount = 0;
    network.own = network_empty;
    // The counters of an earlier run (what its last session sent and
    // received) are not this run's.
    network_ClearStats();

    // The names are built in layers: the computer name, or texts 6006 and 7008 when there is none,
    // then the user's preferences on top. A preference that cannot be read leaves its buffer
    // alone, so the layer below stays.
    char computer[NETWORK_NAME_SIZE] = {};
    if (network.host.getComputerName)
        network.host.getComputerName(computer, sizeof computer);
    // The scans below rely on an ending 0, and the hook might fill the buffer to its last byte.
    computer[sizeof computer - 1] = 0;
    if (computer[0] == 0) {
        if (network.host.getText) {
            network.host.getText(6006, network.gameName, sizeof network.gameName);
            network.host.getText(7008, network.playerName, sizeof network.playerName);
        }
    } else {
        // A computer called MY_PC gives the names "MY PC".
        for (char* p = computer; *p; ++p)
            if (*p == '_')
                *p = ' ';
        // The three buffers have the same size, so the whole of computer, ending 0 included, fits
        // both names.
        std::memcpy(network.gameName, computer, sizeof computer);
        std::memcpy(network.playerName, computer, sizeof computer);
    }
    if (network.host.getUserPreference) {
        network.host.getUserPreference("Multiplayer", "Network Name", network.playerName, NETWORK_NAME_SIZE);
        network.host.getUserPreference("Multiplayer", "Default Game", network.gameName, NETWORK_NAME_SIZE);
    }
    network.playerName[NETWORK_NAME_SIZE - 1] = 0;
    network.gameName[NETWORK_NAME_SIZE - 1] = 0;

    // The record size is passed because the entries are later cast to NetworkDriverRecord, which
    // holds the export table beside the common part.
    network.drivers = Drivers_ListDrivers(DRIVER_KIND_NETWORK, sizeof(NetworkDriverRecord));
    network.chosen = nullptr;
    char path[512] = {};
    if (network.host.getMachinePreference)
        network.host.getMachinePreference("Network Driver", path, sizeof path);
    path[sizeof path - 1] = 0;
    // Keeps what follows the last separator, as the preference may hold a path:
    // "C:\drivers\net.dll" gives "net.dll". A path that ends in a separator gives an empty name,
    // and no driver is chosen.
    const char* file = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            file = p + 1;
    if (network.drivers && *file)
        network.chosen = reinterpret_cast<NetworkDriverRecord*>(Drivers_FindByName(network.drivers, file));
    // The router gets its callbacks only once the names, the driver list and the empty session
    // state are in place.
    Router_SetNetDriver(&network_routerDriver);
    ModuleLife_Started(&network.life);
    return 0;
}

void Network_SysShutdown(void)
{
    // Read first, because ModuleLife_Shutdown works on the same record. Without a startup before
    // it, the call leaves the router's driver alone.
    bool wasStarted = network.life.started;
    ModuleLife_Shutdown(&network.life);
    if (!wasStarted)
        return;
    Router_SetNetDriver(nullptr);
    if (network.bound) {
        // The session goes before the driver, since its close function is found through the bound
        // record. The list is freed last, because bound and chosen point into it.
        Network_CloseSession();
        network_Unbind();
    }
    network.openCount = 0;
    if (network.drivers)
        Drivers_FreeList(network.drivers);
    network.drivers = nullptr;
    network.chosen = nullptr;
}

int Network_Save(SaveTransferFunc transfer)
{
    // Driver, session, names and counters are not part of a save; a non-zero header result becomes
    // 1.
    int result = ModuleLife_SaveHeader(&network.life, transfer, ModuleTag("NetB"), "Saving: Network System");
    ModuleLife_Success(&network.life);
    return result ? 1 : 0;
}

int Network_Restore(SaveTransferFunc transfer)
{
    // Success is noted only once the header has matched. A restore leaves the running session as
    // it is.
    if (ModuleLife_RestoreHeader(&network.life, transfer, ModuleTag("NetB")))
        return 1;
    ModuleLife_Success(&network.life);
    return 0;
}

// ---- Driver --------------------------------------------------------------------------

int Network_OpenDriver(const char* fileName)
{
    // A second bind while one holds the driver binds nothing and keeps no
    // reference, so the count returns to 0 with the releases of the binds
    // that succeeded.
    if (network.openCount > 0)
        return 1;
    // Counted before the load; each failure below takes the count back, or later opens would be
    // refused with nothing bound.
    ++network.openCount;
    network_AssertUnlocked();
    // Tries the named driver, then the chosen one, then the first in the list. A name that is not
    // found is therefore no error by itself.
    NetworkDriverRecord* record = nullptr;
    if (network.drivers && fileName && *fileName)
        record = reinterpret_cast<NetworkDriverRecord*>(Drivers_FindByName(network.drivers, fileName));
    if (!record)
        record = network.chosen;
    if (!record && network.drivers)
        record = reinterpret_cast<NetworkDriverRecord*>(Drivers_GetNth(network.drivers, 0));
    if (!record) {
        --network.openCount;
        return 1;
    }
    network_Unbind();
    // bound is set only after the load, so a failed one leaves network_Entry returning null.
    if (Drivers_Load(&record->common, NETWORK_DRIVER_EXPORTS) != 0) {
        --network.openCount;
        return 1;
    }
    if (record->common.Startup)
        record->common.Startup(nullptr);
    network.bound = record;
    network.session = -1;
    return 0;
}

void Network_CloseDriver(void)
{
    if (network.openCount <= 0)
        return;
    if (--network.openCount == 0) {
        // Checked here even without a session, because unbinding enters the driver as well.
        if (network.bound)
            network_AssertUnlocked();
        Network_CloseSession();
        network_Unbind();
    }
}

int Network_HasDriver(void)
{
    // Tells of the choice, not of the binding: it stays 1 after Network_CloseDriver, and at 0
    // Network_OpenDriver may still bind the first listed driver.
    return network.chosen ? 1 : 0;
}

void Network_SelectDriver(DriverRecord* record)
{
    // Takes effect at the next Network_OpenDriver; a driver already bound stays. Null clears the
    // choice but not the stored preference.
    network.chosen = reinterpret_cast<NetworkDriverRecord*>(record);
    if (record && network.host.setMachinePreference)
        network.host.setMachinePreference("Network Driver", Drivers_GetPath(record));
}

LIST Network_GetDriverList(void)
{
    // Network_SysShutdown frees this list, so neither it nor its records may be used after that.
    return network.drivers;
}

// ---- Sessions ------------------------------------------------------------------------

int Network_OpenSession(int host, const char* sessionDesc, const char* playerName, NetAddress* own)
{
    const NetworkDriverExports* e = network_Entry();
    if (!e || !e->OpenSession) {
        if (network.host.debugHook)
            network.host.debugHook("Network_OpenSession: Driver has no Open Command!");
        if (own)
            *own = network_empty;
        return 1;
    }
    network_AssertUnlocked();
    NetAddress address = network_empty;
    const char* why;
    {
        NetworkTimer timer;
        // The driver writes the handle straight into the module's state, but the address into a
        // local that is taken over only on success.
        why = reinterpret_cast<NetOpenSessionFunc>(e->OpenSession)(&network.session, NETWORK_APP_ID,
                                                                   sessionDesc ? sessionDesc : "",
                                                                   playerName ? playerName : "", &address,
                                                                   host ? 1 : 0, 0);
    }
    if (why) {
        network_Box(why);
        if (own)
            *own = network_empty;
        network_Services()->errorPrint("%s\n", why);
        return 1;
    }
    network.own = address;
    if (own)
        *own = address;
    return 0;
}

void Network_CloseSession(void)
{
    const NetworkDriverExports* e = network_Entry();
    // A repeated call finds -1 and does nothing, so the router, Network_CloseDriver and the
    // shutdown can each call this without asking first.
    if (!e || network.session == -1)
        return;
    network_AssertUnlocked();
    if (e->CloseSession) {
        NetworkTimer timer;
        if (const char* why = reinterpret_cast<NetCloseSessionFunc>(e->CloseSession)(network.session))
            network_Services()->errorPrint("%s\n", why);
    }
    // Dropped even when the driver reports an error, so a failed close is not tried again.
    network.session = -1;
    network.own = network_empty;
}

int Network_IsSessionOpen(void)
{
    return network.bound && network.session != -1 ? 1 : 0;
}

void Network_SendBuffer(const void* buffer, uint16_t length, const NetAddress* to, int guaranteed)
{
    network_AssertUnlocked();
    const NetworkDriverExports* e = network_Entry();
    if (!e || network.session == -1 || !e->SendBuffer)
        return;
    // Counted before the driver call: the figures show what was handed over, not what arrived.
    ++network.sentPackets;
    network.sentThisPass += length;
    reinterpret_cast<NetSendBufferFunc>(e->SendBuffer)(network.session, buffer, length, to, guaranteed ? 1 : 0);
}

int Network_GetBuffer(void* buffer, uint16_t* length, NetAddress* from)
{
    if (!length)
        return 1;
    const NetworkDriverExports* e = network_Entry();
    // No driver or no session is not an error; the caller sees 0 bytes, as with an empty queue.
    if (!e || network.session == -1 || !e->GetBuffer) {
        *length = 0;
        return 0;
    }
    network_AssertUnlocked();
    // The driver overwrites got with the packet's length, so the room is kept apart for the
    // comparison below.
    uint32_t capacity = *length;
    uint32_t got = capacity;
    NetAddress sender = network_empty;
    const char* why = reinterpret_cast<NetGetBufferFunc>(e->GetBuffer)(network.session, buffer, &got, &sender);
    if (why) {
        network_Services()->errorPrint("%s\n", why);
        *length = 0;
        return 1;
    }
    // A driver that claims more than the room it was given has not kept to
    // its word: nothing of that packet is used.
    if (got > capacity) {
        network_Services()->errorPrint("Network_GetBuffer: Dropped a packet of %u bytes (room %u)\n",
                                       unsigned(got), unsigned(capacity));
        *length = 0;
        return 1;
    }
    *length = uint16_t(got);
    // With nothing waiting, from stays untouched, so a caller must look at the length before the
    // address.
    if (got == 0)
        return 0;
    if (from)
        *from = sender;
    // Reached only by a packet that is handed on; failed, oversized and empty reads are not
    // counted.
    network.receivedThisPass += got;
    ++network.receivedPackets;
    return 0;
}

void Network_DeletePlayer(const NetAddress* who)
{
    const NetworkDriverExports* e = network_Entry();
    if (!who || !e || network.session == -1 || !e->DeletePlayer)
        return;
    network_AssertUnlocked();
    if (const char* why = reinterpret_cast<NetDeletePlayerFunc>(e->DeletePlayer)(network.session, who))
        network_Services()->errorPrint("%s\n", why);
}

int Network_ListSessions(char* buffer, uint32_t size, void* scratch)
{
    const NetworkDriverExports* e = network_Entry();
    // Here 0 also covers a missing driver or export, and the buffer is then as the caller left it.
    if (!e || !e->ListSessions)
        return 0;
    network_AssertUnlocked();
    const char* why;
    {
        NetworkTimer timer;
        why = reinterpret_cast<NetListSessionsFunc>(e->ListSessions)(NETWORK_APP_ID, buffer, size, scratch);
    }
    if (why) {
        char line[320];
        std::snprintf(line, sizeof line, "Network_ListSessions: %s", why);
        network_Box(line);
        return 1;
    }
    return 0;
}

int Network_PostSessionDesc(const void* desc, uint32_t length)
{
    const NetworkDriverExports* e = network_Entry();
    if (!e || !e->PostSessionDesc)
        return 0;
    network_AssertUnlocked();
    if (const char* why = reinterpret_cast<NetPostSessionDescFunc>(e->PostSessionDesc)(network.session, desc, length)) {
        network_Debug("Network_PostSessionDesc: %s", why);
        return 1;
    }
    return 0;
}

int Network_GetSessionDesc(const char* name, void* buffer, uint32_t* size)
{
    const NetworkDriverExports* e = network_Entry();
    if (!e || !e->GetSessionDesc)
        return 0;
    network_AssertUnlocked();
    const char* why;
    {
        NetworkTimer timer;
        why = reinterpret_cast<NetGetSessionDescFunc>(e->GetSessionDesc)(NETWORK_APP_ID, name, buffer, size);
    }
    if (why) {
        network_Debug("Network_GetSessionDesc: %s", why);
        return 1;
    }
    return 0;
}

intptr_t Network_SetConnectAddress(const char* address, char* gameName)
{
    const NetworkDriverExports* e = network_Entry();
    if (!e || !e->SetConnectAddress)
        return 0;
    network_AssertUnlocked();
    // Lives until the return value has been worked out, so the driver call lies wholly inside the
    // timer.
    NetworkTimer timer;
    return reinterpret_cast<NetSetConnectAddressFunc>(e->SetConnectAddress)(address, gameName);
}

intptr_t Network_GetTransportName(intptr_t value)
{
    const NetworkDriverExports* e = network_Entry();
    if (!e || !e->GetTransportName)
        return 0;
    network_AssertUnlocked();
    return reinterpret_cast<NetGetTransportNameFunc>(e->GetTransportName)(value);
}

intptr_t Network_SetTransportName(intptr_t value)
{
    const NetworkDriverExports* e = network_Entry();
    if (!e)
        return 0;
    // 0 means no driver and 1 a driver without this export; otherwise the driver's own value is
    // returned.
    if (!e->SetTransportName)
        return 1;
    network_AssertUnlocked();
    return reinterpret_cast<NetSetTransportNameFunc>(e->SetTransportName)(value, &appServices);
}

// ---- Names and counters ------------------------------------------------------------------

char* Network_GetPlayerName(void) { return network.playerName; }
// Both name functions give out the live buffers, so a writer must stay within NETWORK_NAME_SIZE
// and keep the ending 0.
char* Network_GetGameName(void) { return network.gameName; }

int Network_TickStats(void)
{
    // With a total of 1000 and 300 bytes in this pass, the tick gives total 1300, last pass 300
    // and this pass 0. The adding must come before the clearing.
    network.receivedTotal += network.receivedThisPass;
    network.receivedLastPass = network.receivedThisPass;
    network.receivedThisPass = 0;
    network.receivedPackets = 0;
    network.sentTotal += network.sentThisPass;
    network.sentLastPass = network.sentThisPass;
    network.sentThisPass = 0;
    network.sentPackets = 0;
    ++network.passes;
    return 0;
}

void Network_ResetStats(void)
{
    // The last-pass and packet counts are not touched; the next tick replaces them.
    network.receivedTotal = network.sentTotal = 0;
    network.receivedThisPass = network.sentThisPass = 0;
    network.passes = 0;
}

int Network_GetStats(NetworkStats* stats)
{
    if (!stats)
        return 0;
    stats->active = Network_IsSessionOpen() ? 1 : 0;
    stats->ownAddress = stats->active ? network.own : network_empty;
    stats->driverBound = network.bound ? 1 : 0;
    // The total lags by the running pass, whose bytes stand in receivedThisPass until the next
    // tick.
    stats->receivedTotal = network.receivedTotal;
    stats->receivedThisPass = network.receivedThisPass;
    stats->receivedLastPass = network.receivedLastPass;
    stats->receivedPackets = network.receivedPackets;
    stats->sentTotal = network.sentTotal;
    stats->sentThisPass = network.sentThisPass;
    stats->sentLastPass = network.sentLastPass;
    stats->sentPackets = network.sentPackets;
    stats->passes = network.passes;
    return 0;
}

int Network_IsAddressEmpty(const NetAddress* address)
{
    // Null gives 0, not 1, so Network_DropPeer tests for null itself.
    return address && std::memcmp(address->bytes, network_empty.bytes, 16) == 0 ? 1 : 0;
}

// ---- Leaving machines --------------------------------------------------------------------

void Network_DropPeer(const NetAddress* address)
{
    if (!address || Network_IsAddressEmpty(address))
        return;
    int own = Router_GetOwnClientID();
    // Goes on after a match, so further clients with the same address are dropped too. This
    // machine's own client and CLIENT_LEVEL are passed over whatever their address.
    for (uint32_t id = 1; id < 255; ++id) {
        ClientRecord* c = Router_GetClient(id);
        if (!c || int(id) == own || id == CLIENT_LEVEL || std::memcmp(c->address, address->bytes, 16) != 0)
            continue;
        network_Services()->statusPrint("Network: client %u (%s) left the game\n", unsigned(id), c->name);
        // Its actors go without being announced: every machine drops them itself.
        std::vector<Actor*> gone;
        // Collected first and deleted afterwards, so the walk never follows worldNext out of a
        // deleted actor. A netId of 0 is skipped before the client is worked out from it.
        for (Actor* a = Actor_GetFirst(); a; a = a->worldNext)
            if (a->netId && NetMsg_AddressClient(a->netId) == id)
                gone.push_back(a);
        // Checked again, in case deleting an earlier actor of the list took this one with it.
        for (Actor* a : gone)
            if (Actor_IsValid(a))
                Actor_Delete(a);
        Dbm_RemoveClient(id);
        // The record goes last, as the search and the message above read the address and name from
        // it.
        Router_DropClient(id);
    }
}
