// Enemies walking node chains: an L of three rooms where the hiding node
// cannot be walked to straight; the enemy plans a chain over the navigation
// nodes, walks it node by node to the hiding node, shows the points ahead to
// the automap, and a saved game in the middle of the walk restores the chain
// (bounded) so the walk goes on.
#include "tests/game/GameFixture.h"

#include <algorithm>

#include "game/Node.h"
#include "tools/WorldBuild.h"

using namespace gametest;
using worldtest::gameTime;

namespace {

class EnemyChainTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // A (0..40 x 0..20) opens north into B (20..40 x 20..60) only east of
        // x 20; B opens west into C (0..20 x 40..60). D, far off, is closed.
        WorldBuild* b = WorldBuild_New(4);
        const float a[] = {0, 0, 0, 20, 20, 20, 40, 20, 40, 0};
        WorldBuild_AddSector(b, a, 5, 0, 20);
        const float bb[] = {20, 20, 20, 40, 20, 60, 40, 60, 40, 20};
        WorldBuild_AddSector(b, bb, 5, 0, 20);
        WorldBuild_AddBox(b, 0, 40, 20, 60, 0, 20);
        WorldBuild_AddBox(b, 200, 200, 240, 240, 0, 20);
        WorldBuild_JoinAll(b);
        WorldBuild_Finish(b);
        UseLevel(b);
        PutItem("bgy", "BGY_New", "enemy.nwx", {"FLOAT HEALTH 4.0"});
        ASSERT_EQ(Node_SysInitialize(&services, nullptr), 0);
        ASSERT_EQ(Node_SysStartup(), 0);
        ASSERT_EQ(Node_SysOpen(), 0);
        Node_SetLevel(level);
        Node* n1 = Node_AddPermanent(S(0), 30, 0, 10);
        Node* n2 = Node_AddPermanent(S(1), 30, 0, 50);
        Node* lost = Node_AddPermanent(S(3), 220, 0, 220);   // reached from nowhere
        hide = Node_AddPermanent(S(2), 10, 0, 50);
        ASSERT_TRUE(n1 && n2 && lost && hide);
        n1->type = n2->type = lost->type = NODE_NAV;
        hide->type = NODE_HIDE;
        Node_BuildVisibilityLists();
    }
    void TearDown() override
    {
        Actor_SysClose();   // the enemies let their chains go before the nodes do
        Node_SysClose();
        Node_SysShutdown();
        Node_SysTerminate();
        GameFixture::TearDown();
    }

    // An enemy in A fighting a player it cannot see, on its way to hide.
    Actor* HidingEnemy()
    {
        MakePlayer(3, 230, 230);
        Actor* e = CreateObject("bgy", S(0), 5, 0, 5);
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        EnemyLogic* l = LogicOf(e);
        Advance(20);
        Tick(e);
        l->target = player;
        l->stance = STANCE_FIGHT;
        l->action = ACTION_HIDE;
        l->currentNode = hide;
        return e;
    }
    // Ticks the enemy until the hide action has arrived (it turns to face).
    bool WalkUntilArrived(Actor* e, int maxTicks, std::vector<float>* zs = nullptr)
    {
        EnemyLogic* l = LogicOf(e);
        for (int i = 0; i < maxTicks; ++i) {
            l->nextShot = l->nextTaunt = gameTime + 100000;
            l->target = player;
            Advance(20);
            Actor_ProcessAll();   // the world's frame time, then the enemy's tick
            if (zs)
                zs->push_back(e->pos[2]);
            if ((l->action & ~STATE_ENTER) != ACTION_HIDE)
                return true;
        }
        return false;
    }
    Node* hide = nullptr;
};

TEST_F(EnemyChainTest, TheEnemyWalksTheChainOfNavigationNodesToItsHidingNode)
{
    Actor* e = HidingEnemy();
    ASSERT_NE(e, nullptr);
    EnemyLogic* l = LogicOf(e);
    // Nothing leads to the closed room; the hiding node is three nodes away.
    EnemyLogic probe = *l;
    probe.nodeFirst = probe.nodeLast = probe.nodeCursor = nullptr;
    probe.nodeCount = 0;
    EXPECT_EQ(Logic_PlanChain(&probe, Node_FromIndex(3)), -1);
    ASSERT_EQ(Logic_PlanChain(l, hide), 3);
    ASSERT_EQ(l->nodeCount, 3);
    EXPECT_EQ(l->nodeLast->node, hide);

    // The automap sees the points ahead; a non-enemy actor has none.
    const float* points = nullptr;
    ASSERT_EQ(Logic_GetChainPoints(e, &points), 3);
    const float want[] = {30, 10, 30, 50, 10, 50};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(points[i], want[i]) << i;
    EXPECT_EQ(Logic_GetChainPoints(player, &points), 0);

    std::vector<float> zs;
    ASSERT_TRUE(WalkUntilArrived(e, 3000, &zs)) << e->pos[0] << " " << e->pos[2];
    EXPECT_EQ(e->pSector, S(2)) << "it ends in the room around the corner";
    EXPECT_NEAR(e->pos[0], 10.0f, 1.0f);
    EXPECT_NEAR(e->pos[2], 50.0f, 1.0f);
    EXPECT_GT(*std::max_element(zs.begin(), zs.end()), 45.0f);
    EXPECT_EQ(l->nodeCount, 0) << "the walked chain is let go";
    EXPECT_EQ(Logic_GetChainPoints(e, &points), 0);
    EXPECT_EQ(Node_Remove(hide), 0) << "the chain's locks are undone";
}

TEST_F(EnemyChainTest, ASavedChainIsRestoredAndWalkedOnAndAnOverlongOneIsRefused)
{
    Actor* e = HidingEnemy();
    ASSERT_NE(e, nullptr);
    EnemyLogic* l = LogicOf(e);
    ASSERT_EQ(Logic_PlanChain(l, hide), 3);
    // Walk until past the first node (heading for the second).
    for (int i = 0; i < 3000 && l->nodeCursor == l->nodeFirst; ++i) {
        l->nextShot = l->nextTaunt = gameTime + 100000;
        Advance(20);
        Actor_ProcessAll();
    }
    ASSERT_NE(l->nodeCursor, l->nodeFirst);
    ASSERT_EQ(l->nodeCount, 3);

    worldtest::BeginSave();
    ASSERT_EQ(Call(e, LOGIC_MSG_SAVE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 0);
    const std::vector<uint8_t> whole = worldtest::stream;
    const float at[3] = {e->pos[0], e->pos[1], e->pos[2]};
    Sector* in = e->pSector;
    Actor_Delete(e);
    Actor_ProcessAll();

    Actor* copy = Place(0, 5, 0, 5);
    Actor_SetPosition(copy, at[0], at[1], at[2], in);
    ASSERT_EQ(Actor_SetLogic(copy, "BGY_New", nullptr), 0);
    worldtest::BeginRestore();
    ASSERT_EQ(Call(copy, LOGIC_MSG_RESTORE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 0);
    EXPECT_EQ(worldtest::readAt, worldtest::stream.size());
    EnemyLogic* r = LogicOf(copy);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nodeCount, 3);
    EXPECT_EQ(r->nodeLast->node, hide) << "the chain names the level's nodes again";
    EXPECT_EQ(r->currentNode, hide);
    EXPECT_EQ(Node_Count(), 4) << "no node was added";
    ASSERT_TRUE(WalkUntilArrived(copy, 3000)) << copy->pos[0] << " " << copy->pos[2];
    EXPECT_EQ(copy->pSector, S(2));
    EXPECT_EQ(r->nodeCount, 0);

    // A chain longer than any the enemies plan is refused (owner reference
    // of five bytes, then the count).
    std::vector<uint8_t> bad = whole;
    ASSERT_GT(bad.size(), 6u);
    bad[5] = 200;
    worldtest::stream = bad;
    Actor* third = Place(0, 5, 0, 5);
    ASSERT_EQ(Actor_SetLogic(third, "BGY_New", nullptr), 0);
    worldtest::BeginRestore();
    EXPECT_EQ(Call(third, LOGIC_MSG_RESTORE, 0, reinterpret_cast<intptr_t>(worldtest::Transfer)), 1);
    EXPECT_EQ(third->logicData, nullptr);
}

}  // namespace
