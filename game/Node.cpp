// Nodes for the enemies: a permanent list filled from the level's objects
// and a temporary one, each node with the nodes seen from it.
#include "game/Node.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "content/Item.h"
#include "core/Path.h"
#include "core/Res.h"
#include "core/ModuleLife.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/Collide.h"
#include "world/DB.h"
#include "world/MechHooks.h"
#include "world/Level.h"
#include "world/Sector.h"

namespace {

// Level objects come in through Node_New or Node_RestoreFromObject, both of which pass through
// node_AddOfItem to node_Add, where storage is allocated and fields get their first values.
// Node_BuildVisibilityLists then links the nodes, so it has to run after they are placed. Lookups
// and walks share the lists' built-in cursors, and node_Position, Node_GetNext and Node_FromIndex
// put back the cursor they move. Node_SysClose and a shutdown after a successful startup free
// nodes and links together.
ModuleLife node_life = {"Node", nullptr, false, false};
// Indexed by NODE_PERM_LIST (0) and NODE_TEMP_LIST (1). A slot stays null until node_Add puts the
// first node in it, so readers test for null before they walk.
LIST node_lists[2];
Level* node_level;

ModuleServices* node_Services(void)
{
    return ModuleLife_Services(&node_life);
}

// The level named through Node_SetLevel wins; otherwise saving, restoring and dumping count
// sectors in the level DB holds at the moment of the call.
Level* node_Level(void)
{
    return node_level ? node_level : DB_GetLevel();
}

// The position (from 1) of the node in its list, 0 when it is not there.
// Walks with the list's own cursor and puts it back.
uint32_t node_Position(const Node* node)
{
    // The range test comes before the array access, because listIndex selects the slot in
    // node_lists.
    if (!node || node->listIndex > NODE_TEMP_LIST)
        return 0;
    LIST list = node_lists[node->listIndex];
    if (!list)
        return 0;
    // A caller may be in the middle of its own walk over this list; without the restore below, its
    // next List_GetNext would continue from the wrong place.
    void* saved = List_GetCurrent(list);
    uint32_t n = 0, found = 0;
    for (void* e = List_GetFirst(list); e; e = List_GetNext(list)) {
        ++n;
        if (e == node) {
            found = n;
            break;
        }
    }
    List_SetCurrent(list, saved);
    return found;
}

// Frees only the list of pointers, not the nodes they point to, and clears the field so a second
// call does nothing.
void node_DestroyVisible(Node* node)
{
    if (node->visible)
        List_Destroy(node->visible);
    node->visible = nullptr;
}

// Ignores lock counts: a locked node goes too, so node pointers held elsewhere are invalid
// afterwards.
void node_DropLists(void)
{
    for (LIST& list : node_lists) {
        if (!list)
            continue;
        // The visible lists are separate allocations reachable only through their nodes, so they
        // must go before the list that holds the nodes.
        for (auto* n = static_cast<Node*>(List_GetFirst(list)); n; n = static_cast<Node*>(List_GetNext(list)))
            node_DestroyVisible(n);
        List_Destroy(list);
        // The loop variable is a reference, so this clears the slot itself and the next node_Add
        // creates a fresh list.
        list = nullptr;
    }
}

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------

int Node_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&node_life, services, desc, Node_SysInitialize))
        return 1;
    node_lists[0] = node_lists[1] = nullptr;
    // The descriptor is optional; without one the module is initialized but no callbacks are
    // handed over.
    if (desc) {
        desc->terminate = Node_SysTerminate;
        desc->startup = Node_SysStartup;
        desc->shutdown = Node_SysShutdown;
        desc->save = Node_SysSave;
        desc->restore = Node_SysRestore;
        desc->pause = Node_Pause;
        desc->resume = Node_Resume;
    }
    return 0;
}

void Node_SysTerminate(void)
{
    ModuleLife_Terminate(&node_life);
}

int Node_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&node_life))
        return 1;
    // The node logic is normally registered with the enemy logics, which
    // start before this module; a program without them still places nodes.
    if (!CmmEng_FindSymbol("Node_New"))
        CmmEng_AddFunc("Node_New", Node_New, 0);
    ModuleLife_Started(&node_life);
    return 0;
}

void Node_SysShutdown(void)
{
    // Read before ModuleLife_Shutdown, since afterwards the flag would show the state that call
    // leaves. Lists are dropped only for a module that had started.
    const bool wasStarted = node_life.started;
    ModuleLife_Shutdown(&node_life);
    if (wasStarted)
        node_DropLists();
    // The level named for the saved sector indexes may go with this run.
    node_level = nullptr;
}

// Writes the module header alone; node contents are not part of it.
int Node_SysSave(SaveTransferFunc transfer)
{
    if (ModuleLife_SaveHeader(&node_life, transfer, ModuleTag("NodB"), "Saving: Node System"))
        return 1;
    ModuleLife_Success(&node_life);
    return 0;
}

int Node_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&node_life, transfer, ModuleTag("NodB")))
        return 1;
    ModuleLife_Success(&node_life);
    return 0;
}

int Node_Pause(void)
{
    return 0;
}

void Node_Resume(void) {}

int Node_SysOpen(void)
{
    ModuleServices* phs = node_Services();
    phs->statusPrint("Open: Node System ");
    phs->statusPrint("(SUCCESS)\n");
    return 0;
}

int Node_SysClose(void)
{
    ModuleServices* phs = node_Services();
    phs->statusPrint("Close: Node System ");
    node_DropLists();
    node_level = nullptr;   // the level closes with its nodes
    phs->statusPrint("(SUCCESS)\n");
    return 0;
}

void Node_SetLevel(Level* level)
{
    node_level = level;
}

// ---- Nodes -------------------------------------------------------------------------------------

// A permanent node at a place, of the type its item's TYPE names (HIDE, NAV;
// plain without one).
static Node* node_AddOfItem(MHANDLE item, Sector* sector, const float pos[3])
{
    Node* node = Node_AddPermanent(sector, pos[0], pos[1], pos[2]);
    if (!node)
        return nullptr;
    char type[512] = "";
    // A result of 0 means the item has a TYPE string. With no item, no TYPE or an unknown word,
    // the node keeps the NODE_PLAIN that node_Add gave it; the comparison ignores case.
    if (item && Item_GetDataStr(item, "TYPE", type, int32_t(sizeof type)) == 0) {
        if (strcasecmp(type, "HIDE") == 0)
            node->type = NODE_HIDE;
        else if (strcasecmp(type, "NAV") == 0)
            node->type = NODE_NAV;
    }
    if (Mech_hooks.trace) {
        static const char* const kinds[] = {"plain", "", "hiding", "navigation"};
        Mech_hooks.trace("Node: a %s node in sector %d at (%.2f, %.2f, %.2f)\n",
                         node->type < 4 ? kinds[node->type] : "", sector ? sector->index : -1, double(node->x),
                         double(node->y), double(node->z));
    }
    return node;
}

// The words are the actor, the message and, optionally, the item handle. The result is 0 only when
// a node was made; a message other than LOGIC_MSG_CREATE gives 1 and changes nothing.
int32_t Node_New(int32_t count, intptr_t* words)
{
    if (count < 2 || !words)
        return 1;
    auto* actor = reinterpret_cast<Actor*>(words[0]);
    if (!Actor_IsValid(actor)) {
        node_Services()->assertFail("Bad Actor", __FILE__, __LINE__);
        return 1;
    }
    if (words[1] != LOGIC_MSG_CREATE)
        return 1;
    if (!node_AddOfItem(count >= 3 ? reinterpret_cast<MHANDLE>(words[2]) : nullptr, actor->pSector, actor->pos))
        return 1;
    // Set only after the node exists, so an actor whose node could not be made is not turned into
    // a dummy.
    actor->flags |= ACTOR_IS_DUMMY;
    return 0;
}

int Node_RestoreFromObject(const char* name, Sector* sector, float x, float y, float z)
{
    char base[64] = "";
    Path_GetBaseName(name, base, sizeof base);
    if (!base[0] || !sector)
        return 0;
    char file[80];
    // The base name has at most 63 characters, so with ".itm" and the terminator it needs 68 of
    // the 80 bytes.
    std::snprintf(file, sizeof file, "%s.itm", base);
    const intptr_t item = Res_Alloc(ResType("ITEM"), file);
    if (!item)
        return 0;
    auto hItem = reinterpret_cast<MHANDLE>(item);
    ModuleServices* phs = node_Services();
    bool isNode = false;
    if (auto* block = static_cast<ItemBlock*>(phs->handleLock(hItem))) {
        // One byte longer than the copied field and zero-filled, so the name is terminated even
        // when the field uses its full width.
        char func[ITEM_NAME_MAX + 1] = "";
        std::memcpy(func, block->func, ITEM_NAME_MAX);
        isNode = strcasecmp(func, "Node_New") == 0;
    }
    phs->handleUnlock(hItem);
    const float pos[3] = {x, y, z};
    // The item must still be loaded here because node_AddOfItem reads its TYPE; it is released
    // only afterwards.
    const bool made = isNode && node_AddOfItem(hItem, sector, pos);
    Res_Free(item);
    return made ? 1 : 0;
}

Node* node_Add(uint32_t listIndex, Sector* sector, float x, float y, float z)
{
    if (listIndex > NODE_TEMP_LIST)
        return nullptr;
    // A reference, so a list created on the next lines is stored in the module's slot.
    LIST& list = node_lists[listIndex];
    if (!list)
        list = List_Create(sizeof(Node), listIndex == NODE_PERM_LIST ? 50 : 10);
    auto* node = list ? static_cast<Node*>(List_AddItem(list)) : nullptr;
    if (!node)
        return nullptr;
    node->type = NODE_PLAIN;
    node->sector = sector;
    node->x = x;
    node->y = y;
    node->z = z;
    node->visible = nullptr;
    // A temporary node made at clock 5000 gets expiry 125000; a permanent one gets 0.
    node->expiry = listIndex == NODE_TEMP_LIST ? node_Services()->getTime() + NODE_TEMP_LIFE_MS : 0;
    node->lockCount = 0;
    node->listIndex = listIndex;
    node->tag = 0;
    return node;
}

Node* Node_AddPermanent(Sector* sector, float x, float y, float z)
{
    return node_Add(NODE_PERM_LIST, sector, x, y, z);
}

Node* Node_AddTemporary(Sector* sector, float x, float y, float z)
{
    return node_Add(NODE_TEMP_LIST, sector, x, y, z);
}

// Other nodes hold plain pointers to this one in their visible lists, so those entries are taken
// out before the node's storage is released. A caller that removes while walking must fetch
// Node_GetNext first.
int Node_Remove(Node* node)
{
    // Position 0 covers both null and a node that is not in its list.
    if (!node_Position(node))
        return 1;
    if (node->lockCount) {
        node_Services()->errorPrint("Node_Remove: node is locked\n");
        return 1;
    }
    for (Node* n = Node_GetFirst(); n; n = Node_GetNext(n)) {
        if (n == node || !n->visible)
            continue;
        for (auto** e = static_cast<Node**>(List_GetFirst(n->visible)); e;
             e = static_cast<Node**>(List_GetNext(n->visible)))
            if (*e == node)
                List_RemoveItem(n->visible, e);
    }
    node_DestroyVisible(node);
    List_RemoveItem(node_lists[node->listIndex], node);
    return 0;
}

// Locks are counted: two calls need two Node_Unlock calls before Node_Remove accepts the node
// again.
void Node_Lock(Node* node)
{
    if (node)
        ++node->lockCount;
}

int Node_Unlock(Node* node)
{
    if (!node || node->lockCount == 0) {
        node_Services()->errorPrint("Node_Unlock: node is not locked\n");
        return 1;
    }
    --node->lockCount;
    return 0;
}

void Node_SetTag(Node* node, uint32_t value)
{
    if (node)
        node->tag = value;
}

// Falls through to the temporary list when the permanent one is missing or empty.
Node* Node_GetFirst(void)
{
    for (LIST list : node_lists)
        if (auto* n = list ? static_cast<Node*>(List_PeekFirst(list)) : nullptr)
            return n;
    return nullptr;
}

// Finds the node's position from the list's start on each call, so a full walk costs quadratic
// time. A null or unlisted node ends the walk.
Node* Node_GetNext(Node* node)
{
    const uint32_t position = node_Position(node);
    if (!position)
        return nullptr;
    LIST list = node_lists[node->listIndex];
    void* saved = List_GetCurrent(list);
    // Position 2 passed as a 0-based index yields the third node.
    auto* next = static_cast<Node*>(List_GetNth(list, position));   // 0-based: the one after
    List_SetCurrent(list, saved);
    if (next)
        return next;
    if (node->listIndex == NODE_PERM_LIST && node_lists[NODE_TEMP_LIST])
        return static_cast<Node*>(List_PeekFirst(node_lists[NODE_TEMP_LIST]));
    return nullptr;
}

uint32_t Node_GetIndex(const Node* node)
{
    const uint32_t position = node_Position(node);
    // The third permanent node gives 3, the first temporary one 0x10001. Positions shift when an
    // earlier node is removed, so an index is not a lasting name.
    return position ? node->listIndex << 16 | position : 0;
}

Node* Node_FromIndex(uint32_t index)
{
    // Indexes come back from saved games: anything but a permanent node in
    // range is no node.
    if (index == 0 || (index >> 16) != NODE_PERM_LIST || !node_lists[NODE_PERM_LIST])
        return nullptr;
    LIST list = node_lists[NODE_PERM_LIST];
    void* saved = List_GetCurrent(list);
    // The test above leaves only nonzero low halves, so the subtraction cannot wrap: index 1
    // becomes item 0.
    auto* node = static_cast<Node*>(List_GetNth(list, (index & 0xFFFF) - 1));
    List_SetCurrent(list, saved);
    return node;
}

int32_t Node_Count(void)
{
    int32_t n = 0;
    for (Node* node = Node_GetFirst(); node; node = Node_GetNext(node))
        ++n;
    return n;
}

void Node_BuildVisibilityLists(void)
{
    // One pass gathers the nodes in order (permanent first), so the pair test
    // stays quadratic in the node count.
    std::vector<Node*> nodes;
    for (LIST list : node_lists)
        if (list)
            for (auto* n = static_cast<Node*>(List_GetFirst(list)); n; n = static_cast<Node*>(List_GetNext(list)))
                nodes.push_back(n);
    std::vector<Node*> seen;
    for (Node* n : nodes) {
        // Dropping the old list first lets the function run again after nodes change without
        // leaking.
        node_DestroyVisible(n);
        seen.clear();
        // Both ends are raised by 3.0 in y, so the line is tested at eye height rather than at the
        // placed points.
        for (Node* m : nodes)
            if (Collide_SectorsVisible(n->sector, n->sector, n->x, n->y + 3.0f, n->z, m->x, m->y + 3.0f, m->z))
                seen.push_back(m);
        if (Mech_hooks.trace)
            Mech_hooks.trace("Node: node %u sees %u nodes\n", Node_GetIndex(n), unsigned(seen.size()));
        // A node that sees nothing keeps a null list, which readers treat as empty.
        if (seen.empty())
            continue;
        n->visible = List_Create(sizeof(Node*), uint32_t(seen.size()) + 3);
        if (!n->visible)
            continue;
        for (Node* m : seen)
            if (auto** e = static_cast<Node**>(List_AddItem(n->visible)))
                *e = m;
    }
}

int Node_SaveNode(SaveTransferFunc transfer, Node* node)
{
    if (!transfer || !node)
        return 1;
    const Level* level = node_Level();
    uint32_t sector = 0xFFFFFFFFu;
    // The pointer must lie inside the level's sector array before the subtraction means anything;
    // otherwise 0xFFFFFFFF is written. A pointer to the array's thirteenth sector is saved as 12.
    if (level && node->sector && node->sector >= level->sectors && node->sector < level->sectors + level->sectorCount)
        sector = uint32_t(node->sector - level->sectors);
    uint32_t words[9];
    words[0] = node->type;
    words[1] = sector;
    // The floats are copied bit for bit into the words, so the values come back exactly.
    std::memcpy(&words[2], &node->x, 4);
    std::memcpy(&words[3], &node->y, 4);
    std::memcpy(&words[4], &node->z, 4);
    words[5] = node->expiry;
    words[6] = node->lockCount;
    words[7] = node->listIndex;
    words[8] = node->tag;
    // The transfer function takes the address of each word, so saving and restoring use the same
    // loop, and the order of the nine words must match in both.
    for (uint32_t& w : words)
        if (ModuleLife_TransferDword(transfer, &w))
            return 1;
    return 0;
}

int Node_RestoreNode(SaveTransferFunc transfer, Node* node)
{
    if (!transfer || !node)
        return 1;
    uint32_t words[9];
    // All nine words are read before any is checked, so a node refused for its values still leaves
    // the stream at the next record.
    for (uint32_t& w : words)
        if (ModuleLife_TransferDword(transfer, &w))
            return 1;
    Sector* sector = Level_SectorAt(node_Level(), int64_t(words[1]));
    if (!sector || words[7] > NODE_TEMP_LIST)
        return 1;
    node->type = words[0];
    node->sector = sector;
    std::memcpy(&node->x, &words[2], 4);
    std::memcpy(&node->y, &words[3], 4);
    std::memcpy(&node->z, &words[4], 4);
    node->expiry = words[5];
    node->lockCount = words[6];
    node->listIndex = words[7];
    node->tag = words[8];
    // Visibility is not among the saved words, so the node sees nothing until
    // Node_BuildVisibilityLists runs.
    node->visible = nullptr;
    return 0;
}

void Node_Dump(MFILE file)
{
    ModuleServices* phs = node_Services();
    char line[512];
    // Falls back to the status output when there is no file or the services offer no file
    // printing.
    auto out = [&](const char* text) {
        if (file && phs->filePrintf)
            phs->filePrintf(file, "%s", text);
        else
            phs->statusPrint("%s", text);
    };
    static const char* const typeNames[4] = {"PLAIN", "?", "HIDE", "NAV"};
    const Level* level = node_Level();
    for (Node* n = Node_GetFirst(); n; n = Node_GetNext(n)) {
        const char* type = n->type < 4 ? typeNames[n->type] : "?";
        const int32_t sector = level && n->sector ? int32_t(n->sector - level->sectors) : -1;
        int len = std::snprintf(line, sizeof line, "node %u type %s sector %d at (%.2f, %.2f, %.2f) sees:",
                                Node_GetIndex(n), type, sector, double(n->x), double(n->y), double(n->z));
        if (n->visible)
            for (auto** e = static_cast<Node**>(List_GetFirst(n->visible)); e && len < int(sizeof line) - 16;
                 e = static_cast<Node**>(List_GetNext(n->visible)))
                len += std::snprintf(line + len, sizeof line - size_t(len), " %u", Node_GetIndex(*e));
        std::snprintf(line + len, sizeof line - size_t(len), "\n");
        out(line);
    }
}
