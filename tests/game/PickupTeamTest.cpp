// The team-game objects in an arena of their own: the flags, bases, ball,
// document and safe are made only in their game class while the critical
// state creates them; the host takes and returns flags, hands out the ball
// and the document, posts the critical state after each change, and a base
// or the safe touched by the right carrier asks for the team's win.
#include "tests/game/GameFixture.h"

#include "tools/WorldBuild.h"
#include "world/CmmEng.h"
#include "world/DbmDispatch.h"
#include "world/Server.h"

using namespace gametest;

namespace {

int32_t gameClass;

// What the pickups asked of the server: critical-state posts, and the team of
// each win asked for (0 for a plain end). Read from the message queues.
int postedCount;
std::vector<int32_t> winTeams;
void TakeMessages()
{
    for (uint32_t cls : {uint32_t(MSG_CLASS_SERVER), uint32_t(MSG_CLASS_DBM)})
        while (MHANDLE h = Router_GetMessage(cls)) {
            const uint32_t type = NetMsg_GetType(static_cast<const uint8_t*>(Memory_LockHandle(h))) & MSG_TYPE_MASK;
            Memory_UnlockHandle(h);
            Router_FreeMessage(h);
            if (type == MSG_ServerCritical)
                ++postedCount;
            else if (type == MSG_RequestRedWonLevel || type == MSG_RequestBlueWonLevel || type == MSG_RequestEndLevel)
                winTeams.push_back(type == MSG_RequestRedWonLevel ? 1 : type == MSG_RequestBlueWonLevel ? 2 : 0);
        }
}
int Posted()
{
    TakeMessages();
    return postedCount;
}
const std::vector<int32_t>& Wins()
{
    TakeMessages();
    return winTeams;
}

class PickupTeamTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The red half (0..30) and the blue half (30..60), its floor 2 higher.
        WorldBuild* b = WorldBuild_New(2);
        WorldBuild_AddBox(b, 0, 0, 30, 20, 0, 20);
        WorldBuild_AddBox(b, 30, 0, 60, 20, 2, 20);
        WorldBuild_JoinAll(b);
        WorldBuild_Finish(b);
        UseLevel(b);
        gameClass = 1;
        Pickup_hooks.gameClass = [] { return gameClass; };
        PutItem("grflag", "Inv_GRFlagObject", "thing.nwx", {"STR PICKUP irflag"});
        PutItem("gbflag", "Inv_GBFlagObject", "thing.nwx", {"STR PICKUP ibflag"});
        PutItem("rfbase", "Inv_GRFlagBaseObject", "thing.nwx", {});
        PutItem("bfbase", "Inv_GBFlagBaseObject", "thing.nwx", {});
        PutItem("gball", "Inv_GBallObject", "thing.nwx", {"STR PICKUP iball"});
        PutItem("gdoc", "Inv_GDocObject", "thing.nwx", {"STR PICKUP idoc"});
        PutItem("safe", "Inv_GSafeObject", "thing.nwx", {});
        *Server_GetCriticalState() = CriticalState{};
        *Dbm_GetCriticalCopy() = CriticalState{};
        MakePlayer(0, 15, 10);
        TakeMessages();
        postedCount = 0;
        winTeams.clear();
    }
    void TearDown() override
    {
        *Server_GetCriticalState() = CriticalState{};
        *Dbm_GetCriticalCopy() = CriticalState{};
        GameFixture::TearDown();
    }

    // Made as the critical state makes it: its slot marked while created;
    // listed in the host's state and this machine's copy.
    Actor* Critical(const char* item, uint32_t slot, Actor* CriticalState::*field, int sector, float x, float y,
                    float z)
    {
        Dbm_GetCriticalCopy()->creating |= slot;
        Actor* a = CreateObject(item, S(sector), x, y, z);
        Dbm_GetCriticalCopy()->creating &= ~slot;
        EXPECT_NE(a, nullptr) << item;
        Server_GetCriticalState()->*field = a;
        Dbm_GetCriticalCopy()->*field = a;
        return a;
    }
    void Team(uint32_t team, uint32_t carrying = 0)
    {
        player->logicClass = (player->logicClass & ~(LC_TEAM_MASK | LC_HAS_RED_FLAG | LC_HAS_BLUE_FLAG |
                                                     LC_HAS_DOCUMENT)) |
                             team | carrying;
    }
    int32_t Touch(Actor* a) { return Call(a, LOGIC_MSG_TOUCH, 0, reinterpret_cast<intptr_t>(playerRecord)); }
};

TEST_F(PickupTeamTest, TeamObjectsAreMadeOnlyInTheirClassWhileTheCriticalStateCreatesThem)
{
    struct Case {
        const char* item;
        int32_t gameClass;
        uint32_t creating;
        bool made;
    } cases[] = {
        {"grflag", 1, CRITICAL_RED_FLAG, true},   {"grflag", 1, 0, false},
        {"grflag", 0, CRITICAL_RED_FLAG, false},  {"grflag", 3, CRITICAL_RED_FLAG, false},
        {"gbflag", 1, CRITICAL_BLUE_FLAG, true},  {"gbflag", 1, CRITICAL_RED_FLAG, false},
        {"rfbase", 1, CRITICAL_RED_BASE, true},   {"bfbase", 1, CRITICAL_BLUE_BASE, true},
        {"gball", 3, CRITICAL_BALL, true},        {"gball", 1, CRITICAL_BALL, false},
        {"gdoc", 4, CRITICAL_DOCUMENT, true},     {"gdoc", 4, 0, false},
        {"safe", 4, 0, true},                     {"safe", 1, 0, false},
    };
    for (const Case& c : cases) {
        gameClass = c.gameClass;
        Dbm_GetCriticalCopy()->creating = c.creating;
        Actor* a = CreateObject(c.item, S(1), 45, 7, 10);
        Dbm_GetCriticalCopy()->creating = 0;
        EXPECT_EQ(a != nullptr, c.made) << c.item << " class " << c.gameClass << " creating " << c.creating;
        if (!a)
            continue;
        EXPECT_TRUE(a->flags & ACTOR_CRITICAL_ITEM) << c.item;
        EXPECT_TRUE(a->logicClass & LC_ITEM) << c.item;
        if (strstr(c.item, "base")) {
            EXPECT_FLOAT_EQ(a->pos[1], 2.0f) << c.item << " stands on its floor";
        }
    }
}

TEST_F(PickupTeamTest, TheHostReturnsTakesAndCapturesFlags)
{
    Actor* redBase = Critical("rfbase", CRITICAL_RED_BASE, &CriticalState::pRedBase, 0, 5, 0, 10);
    Actor* blueBase = Critical("bfbase", CRITICAL_BLUE_BASE, &CriticalState::pBlueBase, 1, 55, 2, 10);
    Actor* redFlag = Critical("grflag", CRITICAL_RED_FLAG, &CriticalState::pRedFlag, 0, 20, 0, 10);   // away
    Actor* blueFlag = Critical("gbflag", CRITICAL_BLUE_FLAG, &CriticalState::pBlueFlag, 1, 55, 2, 10);
    ASSERT_TRUE(redBase && blueBase && redFlag && blueFlag);
    CriticalState* host = Server_GetCriticalState();

    // A red player at the red base carrying the blue flag while the red flag
    // is away: no capture.
    Team(LC_RED_TEAM, LC_HAS_BLUE_FLAG);
    Touch(redBase);
    EXPECT_TRUE(Wins().empty());

    // A red player touching the red flag away from base sends it home.
    Touch(redFlag);
    EXPECT_EQ(host->pRedFlag, redFlag);
    EXPECT_FLOAT_EQ(redFlag->pos[0], redBase->pos[0]);
    EXPECT_FLOAT_EQ(redFlag->pos[2], redBase->pos[2]);
    EXPECT_EQ(redFlag->pSector, redBase->pSector);
    EXPECT_EQ(Posted(), 1);

    // Now it stands at the base: the carrier captures.
    Touch(redBase);
    ASSERT_EQ(Wins().size(), 1u);
    EXPECT_EQ(Wins()[0], 1);
    // The blue base answers only a blue carrier of the red flag.
    Touch(blueBase);
    EXPECT_EQ(Wins().size(), 1u);

    // A blue player's touch (here asked by client 1 through the permission
    // request) takes the red flag: no actor, the carrier recorded.
    Team(LC_BLUE_TEAM);
    intptr_t ask[4] = {reinterpret_cast<intptr_t>(redFlag), LOGIC_MSG_ASK_PERMISSION, 1, LOGIC_MSG_TOUCH};
    CmmEng_CallFuncArgv(redFlag->logicFunc, 4, ask);
    EXPECT_EQ(host->pRedFlag, nullptr);
    EXPECT_EQ(host->redHolder, 1u);
    EXPECT_EQ(Posted(), 2);
    // A blue player touching his own flag at home leaves it there.
    Touch(blueFlag);
    EXPECT_EQ(host->pBlueFlag, blueFlag);
}

TEST_F(PickupTeamTest, TheBallAndTheDocumentGoToTheirTakerAndTheSafeWinsForRed)
{
    gameClass = 3;
    Actor* ball = Critical("gball", CRITICAL_BALL, &CriticalState::pBall, 0, 20, 0, 10);
    ASSERT_NE(ball, nullptr);
    Team(LC_BLUE_TEAM);
    Touch(ball);
    EXPECT_EQ(Server_GetCriticalState()->pBall, nullptr);
    EXPECT_EQ(Server_GetCriticalState()->ballHolder, 1u);
    EXPECT_EQ(Posted(), 1);

    gameClass = 4;
    Actor* doc = Critical("gdoc", CRITICAL_DOCUMENT, &CriticalState::pDocument, 0, 20, 0, 5);
    Actor* safe = CreateObject("safe", S(1), 50, 2, 10);
    ASSERT_TRUE(doc && safe);
    // Blue carrying the document at the safe: nothing; red: the win.
    Team(LC_RED_TEAM);
    Touch(safe);
    EXPECT_TRUE(Wins().empty()) << "no document carried";
    Touch(doc);
    EXPECT_EQ(Server_GetCriticalState()->pDocument, nullptr);
    EXPECT_TRUE(player->logicClass & LC_HAS_DOCUMENT);
    Team(LC_BLUE_TEAM, LC_HAS_DOCUMENT);
    Touch(safe);
    EXPECT_TRUE(Wins().empty());
    Team(LC_RED_TEAM, LC_HAS_DOCUMENT);
    Touch(safe);
    ASSERT_EQ(Wins().size(), 1u);
    EXPECT_EQ(Wins()[0], 1);
}

}  // namespace

namespace {

// An ordinary pickup in a network game: the host's grant (133, the asked
// touch after the client's id) is taken as the local player's own touch.
TEST_F(PickupTeamTest, AGrantedTouchIsTheLocalPlayersTouch)
{
    PutItem("ikey", "Inv_GenericObject", "NULL", {"STR ITEM_CLASS KEYS", "INT USE_ID 7"});
    PutItem("key", "Inv_GroundObject", "thing.nwx", {"STR PICKUP ikey"});
    Actor* key = CreateObject("key", S(0), 20, 0, 10);
    ASSERT_NE(key, nullptr);
    intptr_t granted[4] = {reinterpret_cast<intptr_t>(key), LOGIC_MSG_PERMISSION_GRANTED, 1, LOGIC_MSG_TOUCH};
    CmmEng_CallFuncArgv(key->logicFunc, 4, granted);
    EXPECT_GE(Player_FindItem(playerRecord, "ikey"), 1);
    // Another code granted is not a touch: nothing more happens.
    Actor* second = CreateObject("key", S(0), 22, 0, 10);
    ASSERT_NE(second, nullptr);
    intptr_t other[4] = {reinterpret_cast<intptr_t>(second), LOGIC_MSG_PERMISSION_GRANTED, 1, LOGIC_MSG_TICK};
    CmmEng_CallFuncArgv(second->logicFunc, 4, other);
    EXPECT_TRUE(Actor_IsValid(second));
}

}  // namespace
