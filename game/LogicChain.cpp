// Node chains: an enemy that cannot walk straight to a node it wants (a
// hiding node behind a corner) walks a chain of the level's navigation nodes,
// each reached on foot from the one before, ending at the wanted node. The
// chain is the record's own (it travels with pushed states and saved games);
// the automap's reveal view shows the points still ahead.
#include <cstring>
#include <string>

#include "core/Math.h"
#include "core/Memory.h"
#include "game/EnemyPrivate.h"
#include "game/Logic.h"
#include "game/LogicPrivate.h"
#include "game/Node.h"
#include "world/Actor.h"
#include "world/Collide.h"

namespace {

constexpr int32_t kSearchNodes = 64;   // nodes one search looks at (the goal and navigation nodes)

// Whether a walk from node a reaches node b (a step up or a drop the enemy takes).
bool chain_NodesWalkable(const EnemyLogic* logic, const Node* a, const Node* b)
{
    if (!a->sector || !b->sector)
        return false;
    float from[3] = {a->x, a->y + 3.0f, a->z};
    float to[3] = {b->x, a->y + 3.0f, b->z};
    return Collide_WalkSegment(a->sector, from, to, logic->kind->maxStep, -logic->kind->maxDrop) != nullptr;
}

bool chain_Append(EnemyLogic* logic, Node* node)
{
    auto* item = static_cast<EnemyNodeItem*>(logic_NodePool() ? Memory_PoolAlloc(logic_NodePool()) : nullptr);
    if (!item)
        return false;
    Node_Lock(node);
    item->node = node;
    item->next = nullptr;
    item->prev = logic->nodeLast;
    if (logic->nodeLast)
        logic->nodeLast->next = item;
    else
        logic->nodeFirst = item;
    logic->nodeLast = item;
    logic->nodeCount++;
    return true;
}

void chain_GoToCursor(EnemyLogic* logic)
{
    const Node* n = static_cast<const Node*>(logic->nodeCursor->node);
    logic_GoTo(logic, n->x, n->z);
}

// The node as the list holds it: a restored chain names live nodes, found by
// their place (type, sector, position); a node no list has any more comes back
// as a temporary one.
Node* chain_FindOrAdd(const Node& saved)
{
    for (Node* n = Node_GetFirst(); n; n = Node_GetNext(n))
        if (n->type == saved.type && n->sector == saved.sector && n->x == saved.x && n->y == saved.y &&
            n->z == saved.z)
            return n;
    Node* n = Node_AddTemporary(saved.sector, saved.x, saved.y, saved.z);
    if (n)
        n->type = saved.type;
    return n;
}

}  // namespace

int32_t Logic_PlanChain(EnemyLogic* logic, void* goal)
{
    logic_FreeNodeChain(logic);
    auto* target = static_cast<Node*>(goal);
    if (!target || !logic->sector || !logic->kind)
        return -1;
    if (logic_Walkable(logic, target->x, target->z, nullptr))
        return 0;
    // The navigation nodes and the goal; breadth first from those the enemy
    // reaches on foot, each step a walk from one node to the next.
    Node* nodes[kSearchNodes];
    int32_t from[kSearchNodes];
    bool reached[kSearchNodes];
    int32_t count = 0, goalAt = -1;
    nodes[count++] = target;
    for (Node* n = Node_GetFirst(); n && count < kSearchNodes; n = Node_GetNext(n))
        if (n != target && n->type == NODE_NAV && n->sector)
            nodes[count++] = n;
    int32_t queue[kSearchNodes];
    int32_t tail = 0;
    for (int32_t i = 0; i < count; ++i) {
        from[i] = -1;
        reached[i] = i > 0 && logic_Walkable(logic, nodes[i]->x, nodes[i]->z, nullptr);
        if (reached[i])
            queue[tail++] = i;
    }
    for (int32_t head = 0; head < tail && goalAt < 0; ++head) {
        const int32_t at = queue[head];
        for (int32_t i = 0; i < count; ++i) {
            if (reached[i] || !chain_NodesWalkable(logic, nodes[at], nodes[i]))
                continue;
            reached[i] = true;
            from[i] = at;
            queue[tail++] = i;
            if (i == 0) {
                goalAt = 0;
                break;
            }
        }
    }
    if (goalAt < 0)
        return -1;
    int32_t path[LOGIC_MAX_CHAIN];
    int32_t length = 0;
    for (int32_t i = goalAt; i >= 0; i = from[i]) {
        if (length == LOGIC_MAX_CHAIN)
            return -1;
        path[length++] = i;
    }
    for (int32_t i = length - 1; i >= 0; --i) {
        if (!chain_Append(logic, nodes[path[i]])) {
            logic_FreeNodeChain(logic);
            return -1;
        }
    }
    logic->nodeCursor = logic->nodeFirst;
    chain_GoToCursor(logic);
    if (Logic_hooks.trace) {
        std::string nodes;
        for (EnemyNodeItem* item = logic->nodeFirst; item; item = item->next)
            nodes += " " + std::to_string(Node_GetIndex(static_cast<Node*>(item->node)));
        Logic_hooks.trace("Enemy: %s walks a chain of %u nodes:%s\n", logic->kind->name, unsigned(logic->nodeCount),
                          nodes.c_str());
    }
    return logic->nodeCount;
}

void Logic_WalkToNode(EnemyLogic* logic, void* node)
{
    auto* n = static_cast<Node*>(node);
    if (!n)
        return;
    if (Logic_PlanChain(logic, node) <= 0)
        logic_GoTo(logic, n->x, n->z);
}

bool logic_ChainStep(EnemyLogic* logic)
{
    // A restored chain has no cursor: the walk is at the node it was heading for.
    if (!logic->nodeCursor)
        for (EnemyNodeItem* item = logic->nodeFirst; item; item = item->next) {
            const Node* n = static_cast<const Node*>(item->node);
            if (n->x == logic->moveTarget[0] && n->z == logic->moveTarget[2]) {
                logic->nodeCursor = item;
                break;
            }
        }
    if (!logic->nodeCursor) {
        logic_FreeNodeChain(logic);
        return false;
    }
    if (logic->nodeCursor->next) {
        logic->nodeCursor = logic->nodeCursor->next;
        if (Logic_hooks.trace)
            Logic_hooks.trace("Enemy: %s walks on to node %u\n", logic->kind->name,
                              unsigned(Node_GetIndex(static_cast<Node*>(logic->nodeCursor->node))));
        chain_GoToCursor(logic);
        return true;
    }
    logic_FreeNodeChain(logic);
    return false;
}

int32_t Logic_GetChainPoints(Actor* actor, const float** points)
{
    static float buffer[2 * LOGIC_MAX_CHAIN];
    *points = buffer;
    if (!actor || !actor->logicData || !logic_IsEnemyActor(actor))
        return 0;
    auto* logic = static_cast<EnemyLogic*>(actor->logicData);
    int32_t n = 0;
    for (EnemyNodeItem* item = logic->nodeCursor; item && n < LOGIC_MAX_CHAIN; item = item->next) {
        const Node* node = static_cast<const Node*>(item->node);
        buffer[2 * n] = node->x;
        buffer[2 * n + 1] = node->z;
        ++n;
    }
    return n;
}

int logic_SaveChain(SaveTransferFunc transfer, EnemyLogic* logic)
{
    for (EnemyNodeItem* item = logic->nodeFirst; item; item = item->next)
        if (Node_SaveNode(transfer, static_cast<Node*>(item->node)) != 0)
            return 1;
    return 0;
}

int logic_RestoreChain(SaveTransferFunc transfer, EnemyLogic* logic, uint32_t count)
{
    logic->nodeCount = 0;
    logic->nodeFirst = logic->nodeLast = logic->nodeCursor = nullptr;
    if (count > LOGIC_MAX_CHAIN)
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        Node saved;
        std::memset(&saved, 0, sizeof saved);
        if (Node_RestoreNode(transfer, &saved) != 0)
            return 1;
        if (saved.visible)
            List_Destroy(saved.visible);
        Node* node = chain_FindOrAdd(saved);
        if (!node || !chain_Append(logic, node))
            return 1;
    }
    return 0;
}
