// Nodes and their visibility lists, the save helpers and sections of the
// three modules, and effects replayed on a second machine.
#include "tests/game/FurnishFixture.h"

#include <array>
#include <cstring>

#include "tests/world/FakeNet.h"
#include "world/DbmDispatch.h"
#include "world/Server.h"

using namespace furnish;

namespace {

// Fixture for tests that put nodes into a fresh level. The four items share one constructor and
// differ only in their TYPE string; the first has none, and the dump below shows it as PLAIN, as
// it does the unfamiliar "lookout".
class Nodes : public FurnishFixture {
protected:
    void SetUp() override
    {
        FurnishFixture::SetUp();
        WriteItem("node", "Node_New", "NULL");
        WriteItem("hide", "Node_New", "NULL", {"STR TYPE hide"});
        WriteItem("nav", "Node_New", "NULL", {"STR TYPE NAV"});
        WriteItem("odd", "Node_New", "NULL", {"STR TYPE lookout"});
        OpenLevel();
    }
    // Null is the expected result, because a node leaves no actor behind. It does not prove that a
    // node was made, so the tests check that through Node_Count, Node_GetFirst or a dump.
    void Place(const char* item, int sector, float x, float z)
    {
        const float at[3] = {x, 0.0f, z};
        EXPECT_EQ(Misc_CreateObject(item, S(sector), at, MISC_MODE_SPRITE, 0), nullptr) << item;
    }
};

// A level named by an earlier run does not outlive the module's shutdown:
// started again, the nodes count their sectors in the current level.
TEST_F(Nodes, StartedAgainTheModuleCountsSectorsInTheCurrentLevel)
{
    // Static, so that the pointer handed to the module stays valid after the shutdown. No second
    // Node_SetLevel follows the restart: sector 1 in the dump is B counted from the open level's
    // own array, which a count from this array would not give.
    static Sector earlierSectors[4];
    static Level earlier;
    earlier.sectors = earlierSectors;
    Node_SetLevel(&earlier);
    Node_SysClose();
    Node_SysShutdown();
    ASSERT_EQ(Node_SysStartup(), 0);
    ASSERT_EQ(Node_SysOpen(), 0);
    Place("nav", B, 15, 5);
    printed.clear();
    Node_Dump(nullptr);
    EXPECT_EQ(printed, "node 1 type NAV sector 1 at (15.00, 0.00, 5.00) sees:\n");
}

// A level loaded for a restored game makes its nodes again from its objects:
// a node object by its item (type and place), nothing for other objects.
TEST_F(Nodes, ALevelObjectReadForARestoreMakesItsNodeAgain)
{
    // The crate is a known item without a constructor, while "missing" is no item at all; both
    // must give 0. Numbers go only to the nodes made, so "nav", third in the table, becomes node
    // 2.
    WriteItem("crate", "NULL", "NULL");
    const int actors = CountActors();
    const struct {
        const char* item;
        int made;
    } objects[] = {{"hide", 1}, {"crate", 0}, {"nav", 1}, {"missing", 0}};
    for (const auto& o : objects)
        EXPECT_EQ(Node_RestoreFromObject(o.item, S(A), 8, 0, 8), o.made) << o.item;
    EXPECT_EQ(CountActors(), actors) << "no actor is made";
    printed.clear();
    Node_Dump(nullptr);
    EXPECT_EQ(printed.find("node 1 type HIDE sector 0 at (8.00, 0.00, 8.00)"), 0u) << printed;
    EXPECT_NE(printed.find("node 2 type NAV sector 0 at (8.00, 0.00, 8.00)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("node 3"), std::string::npos) << printed;
}

TEST_F(Nodes, ADumpListsTypesAndVisibilityLists)
{
    const int actors = CountActors();
    Place("node", A, 2, 2);
    Place("hide", A, 8, 8);
    Place("nav", B, 15, 5);
    Place("odd", H, 5, 25);
    EXPECT_EQ(CountActors(), actors) << "nodes leave no actor";
    EXPECT_EQ(printed.find("Actor Not Created"), std::string::npos) << printed;
    ASSERT_EQ(Node_Count(), 4);
    // The lists are built once all four nodes stand. The temporary node added further down is in
    // none of them.
    Node_BuildVisibilityLists();

    printed.clear();
    Node_Dump(nullptr);
    // Every node sees itself; a pair is tested within the first node's own
    // sector, so the nodes of A see each other but not the one in B.
    EXPECT_EQ(printed,
              "node 1 type PLAIN sector 0 at (2.00, 0.00, 2.00) sees: 1 2\n"
              "node 2 type HIDE sector 0 at (8.00, 0.00, 8.00) sees: 1 2\n"
              "node 3 type NAV sector 1 at (15.00, 0.00, 5.00) sees: 3\n"
              "node 4 type PLAIN sector 2 at (5.00, 0.00, 25.00) sees: 4\n");

    Node* third = Node_FromIndex(3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Node_GetIndex(third), 3u);
    // Indexes start at 1, so 0 means no node, and 9 lies past the four that were placed.
    EXPECT_EQ(Node_FromIndex(0), nullptr);
    EXPECT_EQ(Node_FromIndex(9), nullptr);
    EXPECT_EQ(Node_FromIndex(1u << 16 | 1), nullptr) << "a temporary index from a save is no node, not the end";
    // The first temporary node gets bit 16 plus its place in the temporary list, 65536 + 1 =
    // 65537. The same number found nothing one step earlier, when that list was still empty.
    Node* temp = Node_AddTemporary(S(A), 1, 0, 1);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(Node_GetIndex(temp), 1u << 16 | 1);
    // The expiry is a moment on the clock, not a remaining time, so this equality needs the clock
    // to read the same here as when the node was made.
    EXPECT_EQ(temp->expiry, OsClock_GetTime() + NODE_TEMP_LIFE_MS);
    EXPECT_EQ(Node_GetNext(Node_FromIndex(4)), temp) << "the temporary list follows the permanent one";

    // A locked node stays; an unlocked one leaves every visible list.
    Node* hide = Node_FromIndex(2);
    Node_Lock(hide);
    // Removal returns 1 while the lock is held. The first unlock balances the single lock and
    // returns 0, the second finds nothing to release and returns 1, and only then does the removal
    // succeed.
    EXPECT_EQ(Node_Remove(hide), 1);
    EXPECT_EQ(Node_Unlock(hide), 0);
    EXPECT_EQ(Node_Unlock(hide), 1);
    EXPECT_EQ(Node_Remove(hide), 0);
    printed.clear();
    Node_Dump(nullptr);
    // The newline ends the searched text on purpose: without it "sees: 1" would also match the old
    // list "sees: 1 2". The lists are not rebuilt in between, so the removal itself must have
    // taken node 2 out.
    EXPECT_NE(printed.find("node 1 type PLAIN sector 0 at (2.00, 0.00, 2.00) sees: 1\n"), std::string::npos)
        << printed;

    EXPECT_EQ(Node_SysClose(), 0);
    EXPECT_EQ(Node_GetFirst(), nullptr);
    EXPECT_EQ(Node_SysOpen(), 0);
}

TEST_F(Nodes, NodesAndSectionsRoundTripThroughTheSaveStream)
{
    Place("hide", B, 12, 3);
    Node* node = Node_GetFirst();
    ASSERT_NE(node, nullptr);
    Node_SetTag(node, 0xBEEF);
    BeginSave();
    ASSERT_EQ(Node_SaveNode(Transfer, node), 0);
    ASSERT_EQ(stream.size(), 36u);
    Node back{};
    // A pointer that is not null, so that the null expected after the restore must have been
    // written by it and not left from the initialisation.
    back.visible = reinterpret_cast<LIST>(1);
    BeginRestore();
    ASSERT_EQ(Node_RestoreNode(Transfer, &back), 0);
    EXPECT_EQ(back.type, uint32_t(NODE_HIDE));
    EXPECT_EQ(back.sector, S(B));
    EXPECT_FLOAT_EQ(back.x, 12.0f);
    EXPECT_EQ(back.tag, 0xBEEFu);
    EXPECT_EQ(back.visible, nullptr);
    // A sector index outside the level fails the restore and leaves the node alone.
    stream[4] = 99;
    // Byte 4 is where the saved sector index starts, and it went from 1 (B) to 99. The node starts
    // out zeroed, so a null sector afterwards shows that the failed restore stored none.
    Node bad{};
    BeginRestore();
    EXPECT_EQ(Node_RestoreNode(Transfer, &bad), 1);
    EXPECT_EQ(bad.sector, nullptr);

    // The module sections: tag and version words, nothing else.
    struct Section {
        int (*save)(SaveTransferFunc);
        int (*restore)(SaveTransferFunc);
        const char* tag;
    };
    for (const Section& s : {Section{Misc_SysSave, Misc_SysRestore, "MscB"}, Section{FX_SysSave, FX_SysRestore, "FxmB"},
                             Section{Node_SysSave, Node_SysRestore, "NodB"}}) {
        BeginSave();
        ASSERT_EQ(s.save(Transfer), 0);
        // Three words of four bytes: the tag in reading order, then the version 1, then a word
        // whose first byte is 0.
        ASSERT_EQ(stream.size(), 12u);
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), s.tag);
        EXPECT_EQ(stream[4], 1);
        EXPECT_EQ(stream[8], 0);
        BeginRestore();
        EXPECT_EQ(s.restore(Transfer), 0) << s.tag;
        // Only the version changes, from 1 to 2; the tag still matches, so the refusal comes from
        // the version alone.
        stream[4] = 2;
        BeginRestore();
        printed.clear();
        EXPECT_EQ(s.restore(Transfer), 1) << s.tag;
        EXPECT_NE(printed.find("(Fail)"), std::string::npos);
    }
}

TEST(MiscTransfer, MatrixGoesByColumnsAndComesBackUnchanged)
{
    float m[9];
    // Nine different values, each exact in binary, so a swapped pair shows up and plain equality
    // is enough.
    for (int i = 0; i < 9; ++i)
        m[i] = float(i) + 0.5f;
    BeginSave();
    ASSERT_EQ(Misc_TransferMatrix(Transfer, m), 0);
    ASSERT_EQ(stream.size(), 36u);
    // Entry i names the element written at place i: the second float in the stream is m[3] = 3.5,
    // and m[1] = 1.5 comes fourth.
    const int order[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    for (int i = 0; i < 9; ++i) {
        float v;
        std::memcpy(&v, stream.data() + 4 * i, 4);
        EXPECT_EQ(v, m[order[i]]) << i;
    }
    float back[9] = {};
    BeginRestore();
    ASSERT_EQ(Misc_TransferMatrix(Transfer, back), 0);
    EXPECT_EQ(std::memcmp(back, m, sizeof m), 0);

    uint32_t v[3] = {7, 8, 9}, w[3] = {};
    BeginSave();
    Misc_TransferVector(Transfer, v);
    Misc_TransferDword(Transfer, &v[1]);
    BeginRestore();
    Misc_TransferVector(Transfer, w);
    uint32_t one = 0;
    Misc_TransferDword(Transfer, &one);
    EXPECT_EQ(w[0], 7u);
    EXPECT_EQ(w[2], 9u);
    EXPECT_EQ(one, 8u);
    BeginRestore();
    // Moves the read position to the end, so that not one byte is left for the next word.
    readAt = stream.size();
    EXPECT_NE(Misc_TransferDword(Transfer, &one), 0) << "a stream that ends is a failure";
}

TEST(MiscText, StrUpperChangesInPlace)
{
    // An array and not a pointer to the literal, because the text is changed where it stands. The
    // null passed afterwards has no result to check; the call only has to return.
    char text[] = "dust.nwx";
    Misc_StrUpper(text);
    EXPECT_STREQ(text, "DUST.NWX");
    Misc_StrUpper(nullptr);
}

// ---- Two machines -----------------------------------------------------------------------------

class Replay : public FurnishFixture {};

TEST_F(Replay, TwoLinkedRoutersReplayEffectsOnTheSecondClient)
{
    using namespace fakenet;
    for (const char* name : {"dust.nwx", "blood.nwx", "bubble1.nwx"})
        WriteCostume(name, "scale 1.0\nart puff 4 4\nposes 2\nchor 10 once\n");
    OpenLevel();
    HostHooks hooks{};
    hooks.spawnEffect = FX_SpawnEffect;
    HostHooks_Set(&hooks);

    Endpoint host{}, joiner{};
    for (int i = 0; i < 16; ++i) {
        host.address[i] = uint8_t(0x10 + i);
        joiner.address[i] = uint8_t(0x40 + i);
    }
    network.clear();
    // Keeps the context that was selected before, to be selected again at the end.
    RouterContext* first = Router_SelectContext(nullptr);
    // Router calls work on the selected context, so the new one is selected before it is
    // initialised. It is still selected on return, which is why each join below follows its start
    // directly.
    auto start = [&](Endpoint* e) {
        RouterContext* c = Router_NewContext();
        Router_SelectContext(c);
        EXPECT_EQ(Router_SysInitialize(&phs, nullptr), 0);
        EXPECT_EQ(Router_SysStartup(), 0);
        RouterNetDriver driver = DriverFor(e);
        Router_SetNetDriver(&driver);
        Router_ResetSessionTable();
        network.push_back(e);
        return c;
    };
    RouterContext* hostSide = start(&host);
    ASSERT_EQ(Router_JoinSession(1, "fx"), 1);
    RouterContext* joinerSide = start(&joiner);
    RouterHooks serve{};
    // Static, because the hook below captures nothing and so could not reach the local hostSide.
    static RouterContext* hostContext;
    hostContext = hostSide;
    // Both machines run in this one thread. While the joiner waits to be let in, this hook gives
    // the host its turn, selects the joiner again and moves the clock on by 50 ms; without it the
    // host could not answer.
    serve.serviceFrame = [] {
        RouterContext* back = Router_SelectContext(hostContext);
        Router_ProcessMessages();
        Server_ProcessRequests();
        Router_SelectContext(back);
        OsClock_Advance(50);
    };
    Router_SetHooks(&serve);
    ASSERT_EQ(Router_JoinSession(0, "fx"), 1);
    ASSERT_EQ(Router_GetOwnClientID(), 3);

    // The host makes effects: they show there and are posted.
    Router_SelectContext(hostSide);
    Router_ProcessMessages();
    Dbm_ResetDispatch();
    const float at[3] = {5, 4, 5};
    FX_Blood(S(A), at, 3);
    FX_BulletImpact(S(A), at, -2);
    // Blood with 3 makes three drops and the impact with -2 makes two puffs, 5 actors together.
    const int hostBlood = FX_CountActors();
    EXPECT_EQ(hostBlood, 5);

    // The second client spawns the same from the messages, without posting again.
    Router_SelectContext(joinerSide);
    // Emptied here, so that the count below sees only what the joiner sends after it receives the
    // effects.
    host.sent.clear();
    joiner.sent.clear();
    Router_ProcessMessages();
    Dbm_ProcessRequests();
    // The contexts separate the routers but not the actors: both machines' effects are counted
    // together, so the replay turns 5 into 10.
    EXPECT_EQ(FX_CountActors(), 2 * hostBlood) << "three drops and two puffs more";
    Router_ProcessMessages();
    int fxPosts = 0;
    // The message starts one byte into the packet, so a packet needs more than one byte before its
    // type can be read.
    for (const Packet& p : joiner.sent)
        fxPosts += p.bytes.size() > 1 && (NetMsg_GetType(p.bytes.data() + 1) & MSG_TYPE_MASK) == MSG_FXSpawn;
    EXPECT_EQ(fxPosts, 0);

    // Each context is selected for its own shutdown. Its hooks and driver are detached first, and
    // it is deselected before it is freed, so that the selection never points to a freed context.
    for (RouterContext* c : {joinerSide, hostSide}) {
        Router_SelectContext(c);
        Router_SetHooks(nullptr);
        Router_SetNetDriver(nullptr);
        Router_SysShutdown();
        Router_SysTerminate();
        Router_SelectContext(nullptr);
        Router_FreeContext(c);
    }
    Router_SelectContext(first);
    network.clear();
}

}  // namespace
