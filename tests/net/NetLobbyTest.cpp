// The lobby's view of the network game without a session: chat lines that
// arrive are handed to the open lobby and the last sixteen are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/NetLobby.h"

namespace {

std::vector<std::string> netLobbyTest_received;

TEST(NetLobbyTest, ArrivingLinesReachTheReceiverAndTheLastSixteenAreKept)
{
    NetLobby_Reset();
    netLobbyTest_received.clear();
    int context = 7;
    NetLobby_SetChatReceiver(
        [](void* c, const char* text) {
            EXPECT_EQ(*static_cast<int*>(c), 7);
            netLobbyTest_received.push_back(text);
        },
        &context);
    for (int i = 0; i < 20; ++i)
        NetLobby_Deliver(("line " + std::to_string(i)).c_str());
    ASSERT_EQ(netLobbyTest_received.size(), 20u);
    EXPECT_EQ(netLobbyTest_received[19], "line 19");
    ASSERT_EQ(NetLobby_GetKeptLineCount(), NETLOBBY_KEPT_LINES);
    EXPECT_STREQ(NetLobby_GetKeptLine(0), "line 4");
    EXPECT_STREQ(NetLobby_GetKeptLine(NETLOBBY_KEPT_LINES - 1), "line 19");
    EXPECT_EQ(NetLobby_GetKeptLine(NETLOBBY_KEPT_LINES), nullptr);
    EXPECT_EQ(NetLobby_GetKeptLine(-1), nullptr);
    // A long line is cut to the line size; a closed lobby gets nothing.
    NetLobby_SetChatReceiver(nullptr, nullptr);
    NetLobby_Deliver(std::string(300, 'x').c_str());
    EXPECT_EQ(netLobbyTest_received.size(), 20u);
    EXPECT_EQ(std::string(NetLobby_GetKeptLine(NETLOBBY_KEPT_LINES - 1)).size(), size_t(NETLOBBY_LINE_SIZE - 1));
    NetLobby_Reset();
    EXPECT_EQ(NetLobby_GetKeptLineCount(), 0);
}

TEST(NetLobbyTest, WithoutASessionNothingIsSentOrListed)
{
    EXPECT_EQ(NetLobby_IsSessionOpen(), 0);
    EXPECT_EQ(NetLobby_IsHost(), 0);
    EXPECT_EQ(NetLobby_SendChat("hello"), 1);
    EXPECT_EQ(NetLobby_SendChat(""), 1);
    EXPECT_EQ(NetLobby_SendChat(nullptr), 1);
    NetLobbyPlayer player;
    EXPECT_EQ(NetLobby_GetPlayer(-1, &player), 1);
    EXPECT_EQ(NetLobby_GetPlayer(0, nullptr), 1);
}

}  // namespace
