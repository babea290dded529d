// The lobby and the one-line entry: players from the scoreboard, received
// lines, chat typed and sent, taunts, who may start, and peer texts drawn
// literally.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/ui/UiTest.h"
#include "ui/IFaceLobby.h"
#include "ui/ScreenHooks.h"
#include "world/Actor.h"

using namespace ui_test;

namespace {

enum : uint32_t { ESC = 0x01, TAB = 0x0F, ENTER = 0x1C, H = 0x23, I = 0x17 };

// One scoreboard client. With hasActor false the clientActor hook answers null, and logicClass and
// letter are then not read.
struct Peer {
    uint32_t id;
    std::string name;
    int16_t frags;
    bool hasActor;
    uint32_t logicClass;
    uint8_t letter;
};

// Holds both what the host hooks answer from and what they record. The hooks are lambdas without
// captures, so they can reach this state only through the static behind log().
struct LobbyLog {
    std::vector<std::string> posted;
    std::vector<Peer> peers;
    // A map keeps each Actor at its address while others are added, so pointers handed out by
    // clientActor stay valid until the log is reset.
    std::map<uint32_t, Actor> actors;
    int32_t gameClass = 0;
    int isHost = 1, started = 0;
    int menus = 0, picks = 0;
    void (*receive)(void*, const char*) = nullptr;
    void* context = nullptr;
    IFACE_DIALOG_HANDLER pushed = nullptr;
    IFACE_CONTROLS* pushedControls = nullptr;
};
LobbyLog& log()
{
    static LobbyLog l;
    return l;
}

// The pointer leads into the peers vector, so it must not be kept across a push_back. An unknown
// id gives null, which the hooks turn into zero frags, an empty name or no actor.
const Peer* peer(uint32_t id)
{
    for (const Peer& p : log().peers)
        if (p.id == id)
            return &p;
    return nullptr;
}

class Lobby : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const char* picture : {"l1d216.pcx", "l2d216.pcx"})
            writePicture(picture, 1);
        startModules("5003 0: \"Eat dust\"\n5053 0: \"Scout\"\n5054 0: \"Miner\"\n5124 0: \"Lobby:\"\n"
                     "7400 0: \"Lobby\"\n7402 0: \"Leave\"\n7404 0: \"Start\"\n7405 0: \"Red\"\n7406 0: \"Blue\"\n");
        // The log is a function static that outlives each test, so it is reset here before a hook
        // can use it.
        log() = LobbyLog{};
        IFace_lobby = IFaceLobbyHost{};
        IFaceLobbyHost& h = IFace_lobby;
        h.gameClass = [] { return log().gameClass; };
        // Class 1 alone has the flag set, which gives the lobby its "Red" and "Blue" buttons in
        // place of "Start".
        h.classFlags = [](int32_t cls) { return uint32_t(cls == 1 ? 1 : 0); };
        h.gameType = [] { return int32_t(5); };
        h.character = [] { return int32_t(5); };
        h.postComment = [](const char* text) { log().posted.push_back(text); };
        h.pickCharacter = [] { ++log().picks; };
        h.openInGameMenu = [] { ++log().menus; };
        h.pushGameDialog = [](IFACE_DIALOG_HANDLER p, IFACE_CONTROLS* c) {
            log().pushed = p;
            log().pushedControls = c;
            return 0;
        };
        h.isHost = [] { return log().isHost; };
        h.gameStarted = [] { return log().started; };
        h.setChatReceiver = [](void (*fn)(void*, const char*), void* context) {
            log().receive = fn;
            log().context = context;
        };
        // The score hooks are changed in place, so the whole set is saved first and TearDown puts
        // it back.
        saved = ScreenScore_hooks;
        ScreenScoreHooks& s = ScreenScore_hooks;
        s.sortedCount = [] { return int(log().peers.size()); };
        s.sorted = [](int i) { return log().peers[size_t(i)].id; };
        s.frags = [](uint32_t c) { return peer(c) ? peer(c)->frags : int16_t(0); };
        s.clientName = [](uint32_t c) { return peer(c) ? peer(c)->name.c_str() : ""; };
        s.clientActor = [](uint32_t c) -> Actor* {
            const Peer* p = peer(c);
            if (!p || !p->hasActor)
                return nullptr;
            // The actor is made at the first question for this id, and its fields are refreshed
            // from the Peer at each later one.
            Actor& a = log().actors[c];
            a.logicClass = p->logicClass;
            a.playerIdentity = p->letter;
            return &a;
        };
    }
    void TearDown() override
    {
        // Closes a lobby that a test left open, or abandoned at a failed ASSERT. This comes before
        // the hooks are reset, because closing also withdraws the chat receiver through them.
        if (IFACE_DIALOG open = IFace_GetLobby())
            IFace_CloseDialog(open);
        ScreenScore_hooks = saved;
        IFace_lobby = IFaceLobbyHost{};
        UiTest::TearDown();
    }
    // Runs the dialog one frame per key (and a few frames after): 1 while it goes on.
    int run(IFACE_DIALOG dialog, const std::vector<uint32_t>& keys)
    {
        int goesOn = 1;
        // Two frames without a key follow the last one, so an empty list still runs two frames.
        // The loop stops once the dialog ends, and keys left over are not typed.
        for (size_t i = 0; i < keys.size() + 2 && goesOn; ++i) {
            if (i < keys.size())
                typeKey(keys[i]);
            goesOn = IFace_ProcessDialog(dialog);
        }
        return goesOn;
    }
    // IFACE_CM_GET on a list control returns the head of its linked lines. The texts are copied,
    // including the leading "W" each line carries. Control 1 holds the messages and control 2 the
    // players.
    static std::vector<std::string> lines(IFACE_DIALOG lobby, int32_t id)
    {
        std::vector<std::string> out;
        auto* line = reinterpret_cast<IFACE_TEXTLINE*>(IFace_SendMessage(lobby, id, IFACE_CM_GET, 0, 0));
        for (; line; line = line->pNext)
            out.push_back(line->szText);
        return out;
    }
    ScreenScoreHooks saved{};
};

}  // namespace

TEST_F(Lobby, AJoiningPlayerAndAChatLineAppear)
{
    log().peers = {{1, "Host", 3, true, 0, 'F'}};
    IFACE_DIALOG lobby = IFace_OpenLobby();
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(IFace_GetLobby(), lobby);
    EXPECT_STREQ(reinterpret_cast<const char*>(IFace_SendMessage(lobby, 9, IFACE_CM_GET, 0, 0)), "Miner");
    IFace_UpdateLobbyPlayers(lobby);
    // After the "W" come the frags, the name and the actor's letter: 3, "Host" and 'F' give "W  3
    // : Host-F".
    EXPECT_EQ(lines(lobby, 2), std::vector<std::string>({"W  3 : Host-F"}));

    // A member joins: no actor yet, so it is marked as in the lobby with "?".
    log().peers.push_back({2, "Rider", 0, false, 0, 0});
    IFace_UpdateLobbyPlayers(lobby);
    EXPECT_EQ(lines(lobby, 2), std::vector<std::string>({"W  3 : Host-F", "W  0 : Lobby: Rider-?"}));

    // Lines reach the message list through the receiver the lobby registered.
    ASSERT_NE(log().receive, nullptr);
    log().receive(log().context, "Rider : hello");
    IFace_AddLobbyMessage(lobby, "Host : welcome");
    // The newest line comes first: "welcome" was added after "hello" but stands above it.
    EXPECT_EQ(lines(lobby, 1), std::vector<std::string>({"WHost : welcome", "WRider : hello"}));
    EXPECT_EQ(run(lobby, {}), 1);

    // Typed into the entry line and sent with Enter.
    EXPECT_EQ(run(lobby, {H, I, ENTER}), 1);
    EXPECT_EQ(log().posted, std::vector<std::string>({"hi"}));

    // Esc opens the in-game menu and leaves the lobby open.
    EXPECT_EQ(run(lobby, {ESC}), 1);
    EXPECT_EQ(log().menus, 1);

    IFace_CloseDialog(lobby);
    EXPECT_EQ(IFace_GetLobby(), nullptr);
    EXPECT_EQ(log().receive, nullptr);
}

TEST_F(Lobby, ReceivedLinesAreCutAndOnlyTheNewestKept)
{
    IFACE_DIALOG lobby = IFace_OpenLobby();
    ASSERT_NE(lobby, nullptr);
    const std::string longLine(500, 'x');
    for (int i = 0; i < 100; ++i)
        IFace_AddLobbyMessage(lobby, longLine.c_str());
    const auto kept = lines(lobby, 1);
    EXPECT_EQ(kept.size(), size_t(IFACE_LOBBY_MESSAGES));
    // The 500 characters are cut to IFACE_LOBBY_MESSAGE; the one extra is the leading "W".
    EXPECT_EQ(kept.front().size(), size_t(IFACE_LOBBY_MESSAGE + 1));
    EXPECT_EQ(run(lobby, {}), 1);
    // A lobby that is not open takes nothing.
    IFace_AddLobbyMessage(nullptr, "lost");
}

TEST_F(Lobby, OnlyTheHostStartsFirst)
{
    // Other classes: Tab from the entry line reaches the character button,
    // "Leave" and "Start"; team classes: "Leave", "Red", "Blue".
    const struct {
        int32_t gameClass;
        int isHost, started;
        std::vector<uint32_t> keys;
        int goesOn;
        // Compared only when goesOn is 0, since a lobby still running has not chosen a result.
        uint32_t result;
    } cases[] = {
        {0, 1, 0, {TAB, TAB, TAB, ENTER}, 0, IFACE_LOBBY_START},
        {0, 0, 0, {TAB, TAB, TAB, ENTER}, 1, 0},   // a member before the host: Start cannot be reached
        {0, 0, 1, {TAB, TAB, TAB, ENTER}, 0, IFACE_LOBBY_START},
        {0, 0, 0, {TAB, TAB, ENTER}, 0, IFACE_LOBBY_BACK},
        {1, 1, 0, {TAB, TAB, TAB, ENTER}, 0, IFACE_LOBBY_RED},
        {1, 1, 0, {TAB, TAB, TAB, TAB, ENTER}, 0, IFACE_LOBBY_BLUE},
        {1, 0, 0, {TAB, TAB, TAB, ENTER}, 1, 0},
    };
    for (const auto& c : cases) {
        log().gameClass = c.gameClass;
        log().isHost = c.isHost;
        log().started = c.started;
        IFACE_DIALOG lobby = IFace_OpenLobby();
        ASSERT_NE(lobby, nullptr);
        IFace_UpdateLobbyPlayers(lobby);
        EXPECT_EQ(run(lobby, c.keys), c.goesOn) << c.gameClass << c.isHost << c.started;
        // Closing yields the result and also clears the way for the next case to open its own
        // lobby.
        const uint32_t result = IFace_CloseDialog(lobby);
        if (!c.goesOn) {
            EXPECT_EQ(result, c.result) << c.gameClass << c.isHost << c.started;
        }
    }
    // The character button asks for the pick screen without ending the lobby.
    log().gameClass = 0;
    // isHost and started are still 0 from the last case, so this also shows that a waiting member
    // can reach the character button.
    IFACE_DIALOG lobby = IFace_OpenLobby();
    EXPECT_EQ(run(lobby, {TAB, ENTER}), 1);
    EXPECT_EQ(log().picks, 1);
}

TEST_F(Lobby, TauntsAreSentAndEditedThroughTheEntry)
{
    snprintf(IFace_state.taunts[3], IFACE_TAUNT_SIZE, "%s", "Eat dust");
    // A negative number sends the taunt of that slot at once, without opening the entry; a
    // positive one opens it for editing.
    IFace_ChatLine(-3);
    IFace_ChatLine(-11);   // no such taunt
    IFace_ChatLine(11);
    EXPECT_EQ(log().posted, std::vector<std::string>({"Eat dust"}));
    EXPECT_EQ(log().pushed, nullptr);

    // Slot 3 opens the entry with the taunt; Enter sends and keeps the edit.
    IFace_ChatLine(3);
    ASSERT_NE(log().pushed, nullptr);
    EXPECT_EQ(log().pushedControls[0].irRect.dwWidth, 640);
    EXPECT_EQ(log().pushedControls[0].irRect.dwTop, 480 - 25);
    // The pushGameDialog hook only records its arguments, so the test creates the dialog from them
    // itself.
    IFACE_DIALOG entry = IFace_CreateDialog(log().pushed, log().pushedControls, nullptr, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(run(entry, {0x0E, 0x0E, 0x0E, 0x0E, H, I, ENTER}), 0);
    IFace_CloseDialog(entry);
    EXPECT_EQ(log().posted.back(), "Eat hi");
    EXPECT_STREQ(IFace_state.taunts[3], "Eat hi");
    EXPECT_EQ(world().prefs["Taunts\\Taunt 3"], "Eat hi");
}

TEST_F(Lobby, PeerTextsAreDrawnLiterally)
{
    // The first peer has an actor but is marked "Lobby:" through LC_IN_LOBBY, and keeps its letter
    // instead of "?". The second name contains the number of a loaded text, 7400, and must not be
    // replaced by "Lobby".
    log().peers = {{7, "%s%n%s%n", 1, true, LC_IN_LOBBY, 'B'}, {9, "&7400", 0, true, 0, 'C'}};
    IFACE_DIALOG lobby = IFace_OpenLobby();
    IFace_UpdateLobbyPlayers(lobby);
    IFace_AddLobbyMessage(lobby, "%n%n%n%s");
    EXPECT_EQ(lines(lobby, 2), std::vector<std::string>({"W  1 : Lobby: %s%n%s%n-B", "W  0 : &7400-C"}));
    EXPECT_EQ(lines(lobby, 1), std::vector<std::string>({"W%n%n%n%s"}));
    // Drawn without a format (a format would write through %n).
    EXPECT_EQ(run(lobby, {}), 1);
}
