// The network module over the UDP network driver of the drivers folder:
// the user's names, binding and releasing the driver, what a call without a
// driver or a session does, and a session carrying the router's packets, in
// which a member that leaves is dropped from the router's clients.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "core/List.h"
#include "core/Memory.h"
#include "core/ModuleLife.h"
#include "core/Services.h"
#include "core/Term.h"
#include "devices/Drivers.h"
#include "net/Net.h"
#include "platform/OsClock.h"
#include "platform/OsUdp.h"
#include "world/Dbm.h"
#include "world/Router.h"

namespace {

// The host callbacks set in SetUp capture nothing, so the values they read sit here, where a test
// can change them before it starts the module.
std::string computerName;
std::string networkNamePreference;
std::vector<std::string> boxes;

const char* ProgramPath(void) { return MR_GAME_DIR "/mr"; }

// The fixture initializes the modules but leaves Network_SysStartup to the tests, because a test
// may first have to change the names that the startup picks up.
class NetworkTest : public ::testing::Test {
protected:
    ModuleServices services{};

    void SetUp() override
    {
        Services_FillDefaults(&services);
        Term_MarkLines();   // keeps the terminal quiet; the lines are not read
        computerName = "Test_Box_1";
        networkNamePreference.clear();
        boxes.clear();
        // The heap lives inside this 1,048,576-byte block and is made the global one before the
        // first module is initialized. The block has to outlast the heap, so TearDown unsets,
        // destroys and frees in that order.
        heapData = Memory_Alloc(1 << 20);
        heap = Memory_CreateHeap(heapData, 1 << 20, 1024);
        Memory_SetGlobalHeap(heap);
        // A failing ASSERT returns from SetUp at once. The test body is then skipped, but gtest
        // still runs TearDown.
        ASSERT_EQ(List_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(List_SysStartup(), 0);
        DriversHost drivers{};
        drivers.getProgramPath = ProgramPath;
        Drivers_SetHost(&drivers);
        ASSERT_EQ(Drivers_SysInitialize(&services, nullptr), 0);
        NetworkHost host{};
        host.getComputerName = [](char* buffer, int32_t size) {
            std::snprintf(buffer, size_t(size), "%s", computerName.c_str());
        };
        // A result of 1 means "no such preference". It is given for any other section or name
        // (strcmp is nonzero on a difference) and while networkNamePreference is empty, which is
        // how a test asks for the fallback name.
        host.getUserPreference = [](const char* section, const char* name, char* buffer, int32_t size) {
            if (std::strcmp(section, "Multiplayer") || std::strcmp(name, "Network Name") ||
                networkNamePreference.empty())
                return 1;
            std::snprintf(buffer, size_t(size), "%s", networkNamePreference.c_str());
            return 0;
        };
        // The id is put into the text, so a test can see which text was asked for: id 7008 comes
        // back as "text 7008".
        host.getText = [](int id, char* out, uint32_t size) {
            std::snprintf(out, size, "text %d", id);
            return 0;
        };
        host.messageBox = [](const char* text) { boxes.push_back(text); };
        Network_SetHost(&host);
        ASSERT_EQ(Router_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Router_SysStartup(), 0);
        // The object ids a leaving member's objects are dropped from.
        Dbm_SysInitialize(&services, nullptr);
        ASSERT_EQ(Dbm_SysStartup(), 0);
        ASSERT_EQ(Network_SysInitialize(&services, nullptr), 0);
    }

    void TearDown() override
    {
        // The modules go down in the reverse of their order in SetUp, the heap last. The save test
        // never starts the network module and the names test has already shut it down, so this
        // call must also bear a module that is not running.
        Network_SysShutdown();
        Network_SysTerminate();
        Dbm_SysShutdown();
        Dbm_SysTerminate();
        Router_SysShutdown();
        Router_SysTerminate();
        Network_SetHost(nullptr);
        Drivers_SysTerminate();
        Drivers_SetHost(nullptr);
        List_SysShutdown();
        List_SysTerminate();
        Memory_SetGlobalHeap(nullptr);
        Memory_DestroyHeap(heap);
        Memory_Free(heapData);
        Term_ClearMark();
    }
    void* heapData = nullptr;
    HandleHeap* heap = nullptr;

    // Port 0 lets the system pick a port. The socket is closed before the return so that the
    // session under test can take that number itself.
    static int FreePort()
    {
        OsUdp s = OsUdp_Open(OS_UDP_LOOPBACK, 0);
        int port = OsUdp_GetPort(s);
        OsUdp_Close(s);
        return port;
    }
};

TEST_F(NetworkTest, NamesComeFromTheComputerNameOrTheTextsAndThePreferences)
{
    // Underscores of the computer name become spaces in both names. Without a computer name the
    // player falls back to text 7008 and the game to text 6006. A preference replaces the player's
    // name and leaves the game's name alone.
    struct Case {
        const char* computer;
        const char* preference;
        const char* player;
        const char* game;
    } cases[] = {
        {"Test_Box_1", "", "Test Box 1", "Test Box 1"},
        {"", "", "text 7008", "text 6006"},
        {"Box", "Sharpshooter", "Sharpshooter", "Box"},
    };
    for (const Case& c : cases) {
        computerName = c.computer;
        networkNamePreference = c.preference;
        ASSERT_EQ(Network_SysStartup(), 0);
        EXPECT_STREQ(Network_GetPlayerName(), c.player);
        EXPECT_STREQ(Network_GetGameName(), c.game);
        Network_SysShutdown();
    }
}

TEST_F(NetworkTest, DriverIsBoundOnceAndReleasedByItsOwnRelease)
{
    ASSERT_EQ(Network_SysStartup(), 0);
    ASSERT_NE(Network_GetDriverList(), nullptr);
    ASSERT_EQ(Network_OpenDriver(nullptr), 0);
    NetworkStats stats{};
    Network_GetStats(&stats);
    EXPECT_EQ(stats.driverBound, 1u);
    // Binding a driver opens no session; active becomes 1 once a session is open, as the session
    // test checks.
    EXPECT_EQ(stats.active, 0u);
    // A second bind binds nothing and holds nothing: one release unbinds.
    EXPECT_EQ(Network_OpenDriver(nullptr), 1);
    Network_CloseDriver();
    Network_GetStats(&stats);
    EXPECT_EQ(stats.driverBound, 0u);
    // A release too many does nothing; the next bind works.
    Network_CloseDriver();
    EXPECT_EQ(Network_OpenDriver("brtnet.so"), 0);
    Network_CloseDriver();
    EXPECT_EQ(Network_OpenDriver("nosuch.so"), 0);   // an unknown name takes the first listed driver
    Network_CloseDriver();
}

TEST_F(NetworkTest, WithoutADriverOrASessionNothingIsSentOrCounted)
{
    ASSERT_EQ(Network_SysStartup(), 0);
    const uint8_t packet[] = {'G', 1, 2, 3};
    Network_SendBuffer(packet, sizeof packet, nullptr, 0);
    // The word in the buffer is a marker: if the call wrote anything without a driver, the
    // comparison below would fail.
    char list[8] = "kept";
    EXPECT_EQ(Network_ListSessions(list, sizeof list, nullptr), 0);
    EXPECT_STREQ(list, "kept");
    EXPECT_EQ(Network_SetConnectAddress("127.0.0.1", nullptr), 0);
    uint16_t length = 100;
    EXPECT_EQ(Network_GetBuffer(list, &length, nullptr), 0);
    EXPECT_EQ(length, 0);
    NetAddress own;
    EXPECT_EQ(Network_OpenSession(1, "x", "y", &own), 1);
    // A failed open must still leave an empty address behind, so a caller cannot take it for its
    // own.
    EXPECT_TRUE(Network_IsAddressEmpty(&own));
    ASSERT_EQ(Network_OpenDriver(nullptr), 0);
    Network_SendBuffer(packet, sizeof packet, nullptr, 0);   // a driver but no session
    // The tick ends a pass, so bytes wrongly counted by either send above would now show in the
    // total and in the last pass.
    Network_TickStats();
    NetworkStats stats{};
    Network_GetStats(&stats);
    EXPECT_EQ(stats.sentTotal, 0u);
    EXPECT_EQ(stats.sentLastPass, 0u);
    EXPECT_EQ(stats.passes, 1u);
    Network_CloseDriver();
}

// The counters belong to one run of the module: what a session sent before
// a shutdown (counted this pass or added up) is not counted after the next
// startup.
TEST_F(NetworkTest, StartedAgainTheModuleCountsFromNothing)
{
    ASSERT_EQ(Network_SysStartup(), 0);
    ASSERT_EQ(Network_OpenDriver(nullptr), 0);
    char address[32];
    std::snprintf(address, sizeof address, "127.0.0.1:%d", FreePort());
    ASSERT_NE(Network_SetConnectAddress(address, nullptr), 0);
    NetAddress own;
    ASSERT_EQ(Network_OpenSession(1, "Test Game", "Hoster", &own), 0);
    const uint8_t packet[] = {'G', 1, 2, 3};
    Network_SendBuffer(packet, sizeof packet, nullptr, 0);
    // The tick adds the pass's 4 bytes to the total and begins a new pass. The second send stays
    // in sentThisPass, so the total below is 4 and not 8, with one pass ended.
    Network_TickStats();
    Network_SendBuffer(packet, sizeof packet, nullptr, 0);
    NetworkStats stats{};
    Network_GetStats(&stats);
    ASSERT_EQ(stats.sentTotal, sizeof packet);
    ASSERT_EQ(stats.sentThisPass, sizeof packet);
    ASSERT_EQ(stats.passes, 1u);
    Network_SysShutdown();   // closes the session and the driver

    ASSERT_EQ(Network_SysStartup(), 0);
    Network_GetStats(&stats);
    EXPECT_EQ(stats.active, 0u);
    EXPECT_EQ(stats.sentTotal, 0u);
    EXPECT_EQ(stats.sentThisPass, 0u);
    EXPECT_EQ(stats.sentLastPass, 0u);
    EXPECT_EQ(stats.sentPackets, 0u);
    EXPECT_EQ(stats.passes, 0u);
    // A tick moves the current pass into the total, so this one would bring out bytes left over
    // from before the shutdown.
    Network_TickStats();
    Network_GetStats(&stats);
    EXPECT_EQ(stats.sentTotal, 0u);
    EXPECT_EQ(stats.sentLastPass, 0u);
}

TEST_F(NetworkTest, SessionCarriesPacketsAndALeavingMemberIsDropped)
{
    ASSERT_EQ(Network_SysStartup(), 0);
    ASSERT_EQ(Network_OpenDriver(nullptr), 0);
    char address[32], gameName[NETWORK_NAME_SIZE] = {};
    std::snprintf(address, sizeof address, "127.0.0.1:%d", FreePort());
    ASSERT_NE(Network_SetConnectAddress(address, gameName), 0);
    EXPECT_STREQ(gameName, address);
    Router_SetPlayerName("Hoster");
    Router_ResetSessionTable();
    // The router reports success as 1 here, while Network_OpenSession reports it as 0.
    ASSERT_EQ(Router_JoinSession(1, "Test Game"), 1);
    NetworkStats stats{};
    Network_GetStats(&stats);
    EXPECT_EQ(stats.active, 1u);
    EXPECT_FALSE(Network_IsAddressEmpty(&stats.ownAddress));

    // A second machine in this process joins through the driver's own entry,
    // while the host's side takes its datagrams.
    auto* record = reinterpret_cast<NetworkDriverRecord*>(Drivers_FindByName(Network_GetDriverList(), "brtnet.so"));
    ASSERT_NE(record, nullptr);
    // The module is taken up by the host's session, so the second machine calls the driver
    // directly. The entries must be cast back to their exact function types before a call; they
    // return null on success.
    auto open = reinterpret_cast<NetOpenSessionFunc>(record->entry.OpenSession);
    auto send = reinterpret_cast<NetSendBufferFunc>(record->entry.SendBuffer);
    auto close = reinterpret_cast<NetCloseSessionFunc>(record->entry.CloseSession);
    int32_t member = -1;
    NetAddress memberAddress{};
    bool joined = false;
    // The join runs on its own thread so that the main thread can go on taking the host's
    // datagrams meanwhile. It writes to locals by reference, so it must be joined before they go
    // out of scope.
    std::thread joiner([&] {
        joined = open(&member, NETWORK_APP_ID, "", "Member", &memberAddress, 0, 0) == nullptr;
    });
    uint8_t buffer[NETWORK_MAX_PACKET];
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it gives
    // 512.
    uint32_t start = OsClock_GetTime();
    while (member < 0 && OsClock_GetTime() - start < 5000) {
        // The length goes in as the buffer's capacity and comes out as the packet's size, so it is
        // set again before every call.
        uint16_t length = sizeof buffer;
        Network_GetBuffer(buffer, &length, nullptr);
        OsClock_Sleep(2);
    }
    // The join comes before the ASSERT, since returning with a joinable thread would end the
    // process; it also makes joined ready to be read.
    joiner.join();
    ASSERT_TRUE(joined);

    // The member is a client of the router; its packet reaches the host.
    int isNew = 0;
    int id = Router_AssignClientID(memberAddress.bytes, &isNew, "Member");
    ASSERT_GE(id, 3);
    // The member is entered in the object database too, so that the check after it leaves can show
    // that the drop reaches there.
    ASSERT_EQ(Dbm_AddClient(uint32_t(id)), 0);
    // Counted with the member already in, so its leaving must bring the count to clients - 1.
    int clients = Router_GetClientCount();
    const uint8_t packet[] = {'G', 9, 8, 7};
    ASSERT_EQ(send(member, packet, sizeof packet, nullptr, 1), nullptr);
    uint16_t length = 0;
    NetAddress from{};
    start = OsClock_GetTime();
    // Network_GetBuffer returns 0 with or without a packet; a length other than 0 is what tells
    // that one came.
    while (length == 0 && OsClock_GetTime() - start < 3000) {
        length = sizeof buffer;
        ASSERT_EQ(Network_GetBuffer(buffer, &length, &from), 0);
    }
    ASSERT_EQ(length, sizeof packet);
    EXPECT_EQ(std::memcmp(buffer, packet, sizeof packet), 0);
    EXPECT_EQ(std::memcmp(from.bytes, memberAddress.bytes, 16), 0);
    Network_GetStats(&stats);
    // The datagrams of the join passed through the same receive call, yet the counters hold just
    // the member's own packet: 4 bytes, one packet.
    EXPECT_EQ(stats.receivedThisPass, sizeof packet);
    EXPECT_EQ(stats.receivedPackets, 1u);

    // It leaves: the router's receive step drops it from the clients.
    ASSERT_EQ(close(member), nullptr);
    start = OsClock_GetTime();
    while (Router_GetClientCount() == clients && OsClock_GetTime() - start < 3000) {
        Router_ProcessMessages();
        OsClock_Sleep(2);
    }
    EXPECT_EQ(Router_GetClientCount(), clients - 1);
    EXPECT_FALSE(Dbm_HasClient(uint32_t(id)));
    // The router's entry can still be looked up by its id after the drop; its emptied address
    // marks it as free of a member.
    EXPECT_TRUE(Network_IsAddressEmpty(reinterpret_cast<const NetAddress*>(Router_GetClient(uint32_t(id))->address)));
    Router_CloseSession();
    Network_CloseDriver();
}

TEST_F(NetworkTest, ConnectAddressTakesTheFrontEndsForms)
{
    ASSERT_EQ(Network_SysStartup(), 0);
    ASSERT_EQ(Network_OpenDriver(nullptr), 0);
    // The order of the rows matters: "TCP" alone shows the address set by the row before it. Ports
    // 0 and 99999 lie outside 1 to 65535 and are refused, and a refusal leaves the game name
    // empty.
    struct Case {
        const char* text;
        bool taken;
        const char* shown;   // the game name the driver hands back
    } cases[] = {
        {"127.0.0.1:4567", true, "127.0.0.1:4567"},
        {"TCP:localhost:4568", true, "localhost:4568"},
        {"TCP", true, "localhost:4568"},   // the transport alone keeps the address
        {"127.0.0.1:0", false, ""},
        {"127.0.0.1:99999", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        char game[NETWORK_NAME_SIZE] = {};
        EXPECT_EQ(Network_SetConnectAddress(c.text, game) != 0, c.taken) << c.text;
        EXPECT_STREQ(game, c.shown) << c.text;
    }
    Network_CloseDriver();
}

TEST_F(NetworkTest, SaveSectionIsItsHeaderOnly)
{
    // Static, so that the callbacks can use them without a capture. They outlive one run of the
    // test, hence the clear and the resets of readAt.
    static std::vector<uint8_t> stream;
    static size_t readAt;
    stream.clear();
    ASSERT_EQ(Network_Save([](void* p, uint32_t n) {
        stream.insert(stream.end(), static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
        return 0;
    }), 0);
    ASSERT_EQ(stream.size(), 12u);
    // Compared with memcmp, as the header holds zero bytes at which a string comparison would
    // stop.
    EXPECT_EQ(std::memcmp(stream.data(), "NetB\1\0\0\0\0\0\0\0", 12), 0);
    auto read = [](void* p, uint32_t n) {
        // Reading past the end fails: after the 12 bytes, a request for one more gives 13 > 12 and
        // returns 1. The restore can therefore ask for no more than the header.
        if (readAt + n > stream.size())
            return 1;
        std::memcpy(p, stream.data() + readAt, n);
        readAt += n;
        return 0;
    };
    readAt = 0;
    EXPECT_EQ(Network_Restore(read), 0);
    // The byte after the four letters changes from 1 to 2, and the restore must refuse the section
    // although its length is still right.
    stream[4] = 2;
    readAt = 0;
    EXPECT_EQ(Network_Restore(read), 1);
}

}  // namespace
