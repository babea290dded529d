/*
 * Feeds INF text to the loader and checks the elevators, triggers and messages it leaves on the
 * fixture's sectors and walls. LoadInf writes the text to the scratch folder, opens it through the
 * resource layer and resolves names with the fixture's symbol table, where ROOMA, ROOMB, STEP and
 * SLOPE are S(0) to S(3). The tests then find the results through the logic lists with ElevatorOf
 * and TriggerOf, or look for messages in the shared worldtest::printed text. One test goes through
 * the resource handler instead of LoadInf.
 */
#include "tests/world/MechFiles.h"

using namespace mechtest;

namespace {

class InfTest : public MechFilesFixture {
protected:
    // Searches everything captured so far, so a caller that loads several files must clear
    // worldtest::printed between them or an older message can match.
    bool Printed(const char* text) { return worldtest::printed.find(text) != std::string::npos; }
};

TEST_F(InfTest, DoorLiftAndTriggersFromOneFile)
{
    // The names come from the symbol table, not from the ITEM lines, so ROOMA can refer to STEP
    // before STEP's own item appears. The lift's MESSAGE: 7 names a stop beyond its three, and
    // BOGUS is no trigger keyword; the load must still return 0 with both present.
    const char* text =
        "# the rooms of the standard level\n"
        "INF 1.0\n"
        "ITEMS 4\n"
        "ITEM: SECTOR NAME: ROOMB NUM: 0\n"
        " SEQ\n"
        "  CLASS: ELEVATOR DOOR\n"
        " SEQEND\n"
        "ITEM: SECTOR NAME: ROOMA NUM: 0\n"
        " SEQ\n"
        "  CLASS: TRIGGER\n"
        "   CLIENT: ROOMB\n"
        "   CLIENT: STEP\n"
        "  CLASS: ELEVATOR MOVE_CEILING\n"
        "   SPEED: 4\n"
        "   STOP: @12 2.5\n"
        "   STOP: STEP HOLD\n"
        "   STOP: 3 TERMINATE\n"
        "   MESSAGE: 1 ROOMB(2) NEXT_STOP\n"
        "   MESSAGE: 2 SYSTEM USER_MSG 5\n"
        "   MESSAGE: 7 ROOMB\n"
        "   START: 1\n"
        " SEQEND\n"
        "ITEM: LINE NAME: STEP NUM: 1\n"
        " SEQ\n"
        "  CLASS: TRIGGER SWITCH1\n"
        "   CLIENT: SLOPE\n"
        "   MESSAGE: GOTO_STOP 2\n"
        "   OBJECT: 44 65536 AUTO\n"
        "   SOUND: click.wav\n"
        "   BOGUS: ignored on a line\n"
        " SEQEND\n"
        "ITEM: SECTOR NAME: SLOPE NUM: 0\n"
        " SEQ\n"
        "  CLASS: ELEVATOR ROTATE_WALL\n"
        "   STOP: 90 0\n"
        "   STOP: @-45 -1\n"
        "   SPEED: 30\n"
        "   SLAVE: STEP 180\n"
        " SEQEND\n";
    ASSERT_EQ(LoadInf(text), 0) << worldtest::printed;
    // The DOOR item has no STOP lines, yet it must yield a ceiling mover whose ceiling starts down
    // at the floor.
    Elevator* door = ElevatorOf(S(1));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->moverClass, ELEV_MOVE_CEILING);
    EXPECT_FLOAT_EQ(S(1)->ceilingHeight, S(1)->floorHeight);   // closed
    // ROOMA holds two classes in one SEQ, so the same sector carries both this trigger and the
    // lift fetched below. A TRIGGER without a subtype on a sector gets the sector kind.
    Trigger* plate = TriggerOf(S(0));
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(plate->flags & TRIGGER_KIND_SECTOR);
    auto* client = static_cast<TargetMessage*>(List_GetFirst(plate->pClients));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->pTarget, S(1));
    // A CLIENT line that gives no event leaves -1 here, unlike a stop's message, whose event is 0
    // further down.
    EXPECT_EQ(client->event, -1);
    Elevator* lift = ElevatorOf(S(0));
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(lift->stopCount, 3);
    // Stops are numbered from 0 in file order, and MESSAGE and START use the same numbers. The
    // hold is stored in thousandths of the file's unit, so 2.5 becomes 2500, while the words HOLD
    // and TERMINATE become special values.
    ElevatorStop* s0 = Elevator_GetStop(lift, 0);
    ElevatorStop* s1 = Elevator_GetStop(lift, 1);
    ElevatorStop* s2 = Elevator_GetStop(lift, 2);
    EXPECT_FLOAT_EQ(s0->value, 12.0f);              // @12 over the floor at 0
    EXPECT_EQ(s0->hold, 2500);
    EXPECT_FLOAT_EQ(s1->value, S(2)->floorHeight);  // a sector name: its floor
    EXPECT_EQ(s1->hold, ELEV_HOLD_WAIT);
    EXPECT_EQ(s2->hold, ELEV_HOLD_TERMINATE);
    EXPECT_FLOAT_EQ(lift->speed, 4.0f);
    ASSERT_NE(s1->pMessages, nullptr);
    auto* m = static_cast<TargetMessage*>(List_GetFirst(s1->pMessages));
    // The number in parentheses picks a wall: ROOMB(2) is wall 2 of that sector, not the sector
    // itself.
    EXPECT_EQ(m->pTarget, &S(1)->walls[2]);
    EXPECT_EQ(m->code, int32_t(MECH_NEXT_STOP));
    m = static_cast<TargetMessage*>(List_GetFirst(s2->pMessages));
    // SYSTEM resolves to no object, so the target is null. The 5 after USER_MSG goes to data1 and
    // leaves the event at 0.
    EXPECT_EQ(m->pTarget, nullptr);
    EXPECT_EQ(m->code, int32_t(MECH_USER_MSG));
    EXPECT_EQ(m->data1, 5);
    EXPECT_EQ(m->event, 0);
    EXPECT_FLOAT_EQ(S(0)->ceilingHeight, 1.0f);   // started at stop 1 (STEP's floor)
    // A LINE item is attached to the wall given by NUM, here wall 1 of STEP, so the trigger is
    // looked up on the wall and not on the sector.
    Trigger* sw = TriggerOf(&S(2)->walls[1]);
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->flags & TRIGGER_KIND_SWITCH1);
    EXPECT_EQ(sw->message, int32_t(MECH_GOTO_STOP));
    EXPECT_EQ(sw->data1, 2);
    EXPECT_EQ(sw->keyId, 44);
    EXPECT_TRUE(sw->flags & TRIGGER_KEY_REQUIRED);
    EXPECT_TRUE(sw->flags & TRIGGER_AUTO_KEY);
    Elevator* spin = ElevatorOf(S(3));
    ASSERT_NE(spin, nullptr);
    // Angles are stored with 16384 units to a full turn: 90 * 16384 / 360 = 4096, and -45 gives
    // -2048. The speed is converted in the same way, 30 * 16384 / 360 = 1365.33, and loses its
    // fraction. The slave's 180 degrees become 8192.
    EXPECT_FLOAT_EQ(Elevator_GetStop(spin, 0)->value, 4096.0f);   // 90 degrees, truncated
    EXPECT_FLOAT_EQ(Elevator_GetStop(spin, 1)->value, -2048.0f);
    EXPECT_FLOAT_EQ(spin->speed, 1365.0f);
    ASSERT_NE(spin->pSlaves, nullptr);
    auto* slave = static_cast<ElevatorSlave*>(List_GetFirst(spin->pSlaves));
    EXPECT_EQ(slave->sector, S(2));
    EXPECT_EQ(slave->angle, 8192);
}

TEST_F(InfTest, MalformedFilesLoadWithMessages)
{
    // One malformed file and its expected outcome. A result of 1 means that the load as a whole
    // failed, as for a bad header, an unresolved sector name or an unknown slave. A missing wall,
    // an unknown keyword or a bad class is expected to return 0, with a message where one is
    // listed. A null message means that the printed text is not checked.
    struct Case {
        const char* what;
        const char* text;
        int result;
        const char* message;   // printed, or 0
    } cases[] = {
        {"no header", "ITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n", 1, nullptr},
        {"version 1.1", "INF 1.1\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: ELEVATOR DOOR\n SEQEND\n", 1,
         "INCORRECT 'INF' FILE VERSION"},
        {"version 1 accepted", "INF 1\nITEMS 0\n", 0, nullptr},
        {"unknown sector", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: NOWHERE NUM: 0\n SEQ\n CLASS: ELEVATOR DOOR\n", 1,
         "Sector symbol not found: \"NOWHERE\""},
        {"name not a letter", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: 9ROOM NUM: 0\n SEQ\n CLASS: TRIGGER\n", 1,
         "Invalid symbol (must start with A-Z)"},
        {"unknown slave", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: ELEVATOR MOVE_FLOOR\n"
                          "  SLAVE: NOWHERE\n SEQEND\n",
         1, "Inf_Load: fail code!"},
        {"wall id not found", "INF 1.0\nITEMS 1\nITEM: LINE NAME: ROOMA NUM: #7777\n SEQ\n CLASS: TRIGGER\n SEQEND\n", 0,
         "COULD NOT FIND WALL #7777"},
        {"wall index past the sector", "INF 1.0\nITEMS 1\nITEM: LINE NAME: ROOMA NUM: 4\n SEQ\n CLASS: TRIGGER\n", 0,
         "COULD NOT FIND WALL 4"},
        {"negative wall index", "INF 1.0\nITEMS 1\nITEM: LINE NAME: ROOMA NUM: -1\n SEQ\n CLASS: TRIGGER\n", 0,
         "COULD NOT FIND WALL -1"},
        {"unknown elevator type", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: ELEVATOR ENCLOSED\n"
                                  "  STOP: 5\n SEQEND\n",
         0, "INVALID ELEVATOR TYPE"},
        {"MID has no elevator", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: ELEVATOR MID\n"
                                "  STOP: 5\n  SPEED: 3\n SEQEND\n",
         0, nullptr},
        {"unknown keyword", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: ELEVATOR MOVE_FLOOR\n"
                            "  WOBBLE: 3\n  PAUSE: 1\n SEQEND\n",
         0, "Unknown Elevator keyword: WOBBLE:"},
        {"unknown trigger keyword", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: TRIGGER\n"
                                    "  JUMP: 3\n SEQEND\n",
         0, "Unknown Trigger keyword: JUMP:"},
        {"slope class without slope", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n"
                                      " CLASS: ELEVATOR SLOPE_FLOOR\n  STOP: 5\n SEQEND\n",
         0, "no slope"},
        {"no SEQ", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n CLASS: ELEVATOR DOOR\n", 0,
         "NO INFO FOR SECTOR"},
        {"no CLASS", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n STOP: 4\n", 0,
         "CLASS FOR ITEM NOT FOUND"},
        {"bad item type", "INF 1.0\nITEMS 1\nITEM: THING NAME: ROOMA NUM: 0\n", 0, "INVALID ITEM TYPE"},
        {"message to a stop that is not there", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n"
                                                " CLASS: ELEVATOR MOVE_FLOOR\n  STOP: 1\n  MESSAGE: 9 ROOMB\n"
                                                "  MESSAGE: -1 ROOMB\n  PAGE: 99 x.wav\n  START: 99\n SEQEND\n",
         0, nullptr},
        {"words far too long", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: TRIGGER\n"
                               "  CLIENT: ROOMBXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\n"
                               "  MESSAGE: SPAWN_LEVEL ../../etc/passwd\n  MESSAGE: TRIGGER_MOVIE /tmp/x\n SEQEND\n",
         0, "not a plain name"},
        {"too many items", "INF 1.0\nITEMS 600\n", 0, "TOO MANY INFO ITEMS"},
        {"reference to a wall index past the end", "INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n"
                                                   " CLASS: TRIGGER\n  CLIENT: ROOMB(99)\n  CLIENT: ROOMB(-3)\n"
                                                   "  CLIENT: !#FFFF\n SEQEND\n",
         0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that a message from an earlier file cannot satisfy the check
        // below.
        worldtest::printed.clear();
        EXPECT_EQ(LoadInf(c.text), c.result) << worldtest::printed;
        if (c.message) {
            EXPECT_TRUE(Printed(c.message)) << worldtest::printed;
        }
        // A case that returns 0 may have left elevators or triggers on the level. Closing both
        // systems must detach them from the sectors, and opening them again gives the next case an
        // empty start. The opens are asserted because later cases cannot run without them.
        Elevator_SysClose();
        Trigger_SysClose();
        ASSERT_EQ(Elevator_SysOpen(), 0);
        ASSERT_EQ(Trigger_SysOpen(), 0);
        for (int i = 0; i < level->sectorCount; ++i)
            EXPECT_EQ(S(i)->logics, nullptr);
    }
}

TEST_F(InfTest, UnresolvedClientsAreSystemClients)
{
    // Three clients that lead to no object: the SYSTEM word, a wall id that is not found, and a
    // wall index past the end of ROOMB. The last must not fall back to the sector, although its
    // name is known.
    ASSERT_EQ(LoadInf("INF 1.0\nITEMS 1\nITEM: SECTOR NAME: ROOMA NUM: 0\n SEQ\n CLASS: TRIGGER\n"
                      "  CLIENT: SYSTEM\n  CLIENT: !#1234\n  CLIENT: ROOMB(99)\n  MESSAGE: USER_MSG 5\n SEQEND\n"),
              0);
    Trigger* t = TriggerOf(S(0));
    ASSERT_NE(t, nullptr);
    int clients = 0;
    // List_GetNext takes only the list, so the position is kept in the list itself; another walk
    // of the same list inside this loop would disturb it.
    for (auto* c = static_cast<TargetMessage*>(List_GetFirst(t->pClients)); c;
         c = static_cast<TargetMessage*>(List_GetNext(t->pClients)), ++clients)
        EXPECT_EQ(c->pTarget, nullptr);
    // The count shows that unresolved clients are kept and not dropped; the null checks alone
    // would also pass on an empty list.
    EXPECT_EQ(clients, 3);
}

TEST_F(InfTest, ResourceHandlerReportsFailure)
{
    // The handler must be registered before Res_Alloc can load this type, since the fixture's
    // SetUp registers only the texture type itself.
    Res_RegisterType(ResType("INFF"), Inf_ResourceHandler);
    Put("bad.inf", "INF 2.0\n");
    // The version 2.0 header makes the load fail, and the handler must turn that into a 0 handle
    // as well as a message.
    EXPECT_EQ(Res_Alloc(ResType("INFF"), "bad.inf"), 0);
    EXPECT_TRUE(Printed(".inf load FAILED!!!"));
    // This name was never written to the folder, so the case covers a file that cannot be found,
    // with the same 0 result.
    EXPECT_EQ(Res_Alloc(ResType("INFF"), "missing.inf"), 0);
}

}  // namespace
