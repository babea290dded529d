/*
 * Checks the network records byte by byte and the timed upkeep that posts them. A table of cases
 * pairs a builder with the bytes it must write and with a function that reads the record and
 * builds it again, and one loop runs them all, so a new record type needs just a new row. The
 * tests after it cover addresses, size limits, counts, texts and the record check. The upkeep
 * tests at the end replace the game with callbacks that log their names, and drive a manual clock
 * so that seconds of play pass without waiting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/OsClock.h"
#include "world/NetMsg.h"
#include "world/Router.h"

namespace {

// The expected layout of a record, written field by field.
struct Bytes {
    std::vector<uint8_t> b;
    // Keeps the low byte alone, which lets the wider writers pass a shifted value without masking
    // it.
    Bytes& u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    // Low byte first, whatever the machine's own order: 300 is 0x012C and becomes 2C 01. u32 does
    // the same with its two halves.
    Bytes& u16(uint32_t v) { u8(v); return u8(v >> 8); }
    Bytes& u32(uint32_t v) { u16(v); return u16(v >> 16); }
    // Writes the float's bit pattern, not a converted number: 1.5f is 0x3FC00000 and gives 00 00
    // C0 3F.
    Bytes& f32(float f) { uint32_t v; std::memcpy(&v, &f, 4); return u32(v); }
    Bytes& vec(const float* v) { return f32(v[0]).f32(v[1]).f32(v[2]); }
    // The closing NUL belongs to the record, so "Ann" takes four bytes and an empty text takes
    // one.
    Bytes& text(const char* s) { for (; *s; ++s) u8(uint8_t(*s)); return u8(0); }
    Bytes& raw(const uint8_t* p, size_t n) { b.insert(b.end(), p, p + n); return *this; }
    Bytes& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
};

// Client 1 sits at bit 11, giving 0x800, and the class of this address is 0.
constexpr uint32_t DBM = 0x800;         // object-database header of client 1
// The same client with class 3 at bit 19: 0x180000 + 0x800.
constexpr uint32_t ROUTER = 0x180800;   // router header of client 1

// Copies the bytes out, because a later build may write over the message they came from.
std::vector<uint8_t> Record(const NetMessage* m) { return {m->bytes, m->bytes + m->size}; }

// Puts the 16-byte header before the payload: source at byte 4, type at byte 12, and zeros in the
// words at 0 and 8. Payload offsets in a record therefore start at 16.
std::vector<uint8_t> Expected(uint32_t source, uint32_t type, const Bytes& payload)
{
    Bytes h;
    h.u32(0).u32(source).u32(0).u32(type);
    h.b.insert(h.b.end(), payload.b.begin(), payload.b.end());
    return h.b;
}

const float kPos[3] = {1.5f, -2.25f, 1000.0f};
const float kDir[3] = {0.0f, 1.0f, -1.0f};
// Sixteen different bytes, so a shifted or reordered copy can't pass for the right one.
const uint8_t kAddr[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// One row of the table. The loop compares the built record with source, type and payload, then
// hands its bytes to rebuild, which returns null when the reader refuses them.
struct Case {
    const char* name;
    uint32_t source;
    uint32_t type;
    std::function<NetMessage*()> build;
    Bytes payload;
    // Reads the record back and builds it again from what was read.
    std::function<NetMessage*(const uint8_t*, uint32_t)> rebuild;
    // False where a shorter record is still sound: three-word records of a
    // type without a payload of its own, and ServerCritical, whose missing
    // parts read as 0.
    bool strict = true;
};

// The rows outlive this function, so their lambdas capture local structs by value. The arrays they
// use are static and need no capture; a plain local array used the same way would not compile.
std::vector<Case> Cases()
{
    // The first member, 7, has no place in the expected payload. The others travel in a different
    // order from the struct: second, fifth, third, fourth, then the name.
    GameInfo info{7, 0x11223344, 5, 3, 0xCAFEBABE, "mission.rcp"};
    StartPosition start{42, 1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.125f};
    NetMsgActorFields actor{};
    // The builder takes the sector as an argument of its own. The rebuild passes the sector the
    // reader stored in the struct, so this field is checked as well. Nearly all the numbers here
    // differ from one another, which makes swapped fields show up.
    actor.sector = 9;
    actor.netId = 0x1803;
    actor.flags = 0x80000001;
    std::memcpy(actor.pos, kPos, sizeof kPos);
    actor.pitch = 100; actor.yaw = 16383; actor.roll = 7;
    actor.repType = 2; actor.eyePitch = 11; actor.eyeYaw = 12; actor.eyeHeight = 5.5f;
    actor.vel[0] = 1; actor.vel[1] = 2; actor.vel[2] = 3;
    actor.accel[0] = -1; actor.accel[1] = -2; actor.accel[2] = -3;
    actor.height = 6.0f; actor.radius = 1.25f;
    actor.auxVector[0] = 9; actor.auxVector[1] = 8; actor.auxVector[2] = 7;
    actor.logicClass = 0x22;
    static const uint16_t teams[2] = {10, 20};
    static const uint16_t clients[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static const uint32_t logicWords[3] = {0x1801, 132, 4};
    static const uint16_t numbers[3] = {5, 6, 2046};
    static const uint16_t states[2] = {0, 3};
    // The 16-bit member comes first and the record has no padding, so the 32-bit values start at
    // byte 18, off their natural alignment.
    NetMsgShotHit hit{0xBEEF, 0x01020304, 0x05060708, 0x090A0B0C, 0x3838, 0x3636};
    // An entry takes 18 bytes in the record: 4 for the first number, 12 for the vector and 2 for
    // the last. How many entries are written depends on the class passed to the builder.
    NetMsgCriticalEntry entries[4] = {{0x801, {1, 2, 3}, 4}, {0x802, {5, 6, 7}, 8}, {0x803, {9, 10, 11}, 12},
                                      {0x804, {13, 14, 15}, 16}};

    // Turns a builder of three words into a rebuild function. A reader returns 0 on success, so a
    // nonzero result becomes null here. The builder is captured by value because the returned
    // lambda is stored in the table.
    auto three = [](auto make) {
        return [make](const uint8_t* r, uint32_t n) {
            uint32_t a, b, c;
            return NetMsg_BreakDbmMessage(r, n, &a, &b, &c) ? nullptr : make(a, b, c);
        };
    };
    // The same for a single word, tied to the reader of FreeClientID.
    auto one = [](auto make) {
        return [make](const uint8_t* r, uint32_t n) {
            uint32_t v;
            return NetMsg_BreakServerFreeClientID(r, n, &v) ? nullptr : make(v);
        };
    };
    // The same for records that are one text. These readers share a signature, so the reader is
    // passed in too. The texts of the table fit the 128 bytes, which matters because a cut text
    // would not rebuild to the same record.
    auto text = [](auto reader, auto make) {
        return [reader, make](const uint8_t* r, uint32_t n) {
            char t[128];
            return reader(r, n, t, sizeof t) ? nullptr : make(t);
        };
    };

    // The two generic rows have no payload, so their records are the bare 16-byte header. Their
    // rebuild has nothing to read and ignores its arguments.
    std::vector<Case> cases = {
        {"DbmGeneric", DBM, 1023, [] { return NetMsg_MakeDbmGeneric(1023); }, Bytes(),
         [](const uint8_t*, uint32_t) { return NetMsg_MakeDbmGeneric(1023); }},
        {"RouterGeneric", ROUTER, 1022, [] { return NetMsg_MakeRouterGeneric(1022); }, Bytes(),
         [](const uint8_t*, uint32_t) { return NetMsg_MakeRouterGeneric(1022); }},
        {"DbmMessage", DBM, 2006, [] { return NetMsg_MakeDbmMessage(2006, 1, 0xFFFFFFFF, 3); },
         Bytes().u32(1).u32(0xFFFFFFFF).u32(3), three([](uint32_t a, uint32_t b, uint32_t c) {
             // The reader gives back the three words but not the type, so the rebuild has to name
             // the type again.
             return NetMsg_MakeDbmMessage(2006, a, b, c); })},
        {"RouterMessage", ROUTER, 1017, [] { return NetMsg_MakeRouterMessage(1017, 4, 5, 6); },
         Bytes().u32(4).u32(5).u32(6), [](const uint8_t* r, uint32_t n) {
             uint32_t a, b, c;
             return NetMsg_BreakRouterMessage(r, n, &a, &b, &c) ? nullptr : NetMsg_MakeRouterMessage(1017, a, b, c);
         }, false},
        {"RequestClientID", ROUTER, 1001, [] { return NetMsg_MakeServerRequestClientID(kAddr, "Player", "pw"); },
         Bytes().raw(kAddr, 16).text("Player").zeros(13).text("pw"), [](const uint8_t* r, uint32_t n) {
             // The name has a fixed field of 20 bytes, here 7 with the NUL and 13 zeros, so the
             // second text starts at byte 52 for names of any length. That last text is not padded
             // and ends the record at its NUL.
             uint8_t a[16];
             char name[20], pw[20];
             return NetMsg_BreakServerRequestClientID(r, n, a, name, sizeof name, pw, sizeof pw)
                        ? nullptr : NetMsg_MakeServerRequestClientID(a, name, pw);
         }},
        {"FreeClientID", ROUTER, 1002, [] { return NetMsg_MakeServerFreeClientID(77); }, Bytes().u32(77),
         one([](uint32_t v) { return NetMsg_MakeServerFreeClientID(v); })},
        {"SetGameInfo", ROUTER, 1004, [info] { return NetMsg_MakeServerSetGameInfo(&info); },
         Bytes().u32(0x11223344).u32(0xCAFEBABE).u16(5).u16(3).text("mission.rcp"),
         [](const uint8_t* r, uint32_t n) {
             // Zeroed first because the record doesn't carry the first member, so the reader has
             // no value for it.
             GameInfo g{};
             return NetMsg_BreakServerSetGameInfo(r, n, &g) ? nullptr : NetMsg_MakeServerSetGameInfo(&g);
         }},
        {"RequestStartPosition", ROUTER, 1009, [] { return NetMsg_MakeServerRequestStartPosition(2); },
         Bytes().u8(2), [](const uint8_t* r, uint32_t n) {
             // Narrow fields come back widened: this number travels as one byte and is read into
             // 32 bits. The same goes for the 16-bit fields in the rows below.
             uint32_t k;
             return NetMsg_BreakServerRequestStartPosition(r, n, &k) ? nullptr
                                                                     : NetMsg_MakeServerRequestStartPosition(k);
         }},
        {"SetStartPosition", ROUTER, 1010, [start] { return NetMsg_MakeServerSetStartPosition(&start); },
         Bytes().u32(42).f32(1).f32(2).f32(3).f32(0.5f).f32(0.25f).f32(0.125f), [](const uint8_t* r, uint32_t n) {
             // Left uninitialised, so the rebuilt record matches only if the reader fills all
             // seven values.
             StartPosition s;
             return NetMsg_BreakServerSetStartPosition(r, n, &s) ? nullptr : NetMsg_MakeServerSetStartPosition(&s);
         }},
        {"AddStartPosition", ROUTER, 1011, [start] { return NetMsg_MakeServerAddStartPosition(&start); },
         Bytes().u32(42).f32(1).f32(2).f32(3).f32(0.5f).f32(0.25f).f32(0.125f), [](const uint8_t* r, uint32_t n) {
             StartPosition s;
             return NetMsg_BreakServerAddStartPosition(r, n, &s) ? nullptr : NetMsg_MakeServerAddStartPosition(&s);
         }},
        {"RequestNewIt", ROUTER, 1012, [] { return NetMsg_MakeServerRequestNewIt(4); }, Bytes().u32(4),
         [](const uint8_t* r, uint32_t n) {
             uint32_t v;
             return NetMsg_BreakServerRequestNewIt(r, n, &v) ? nullptr : NetMsg_MakeServerRequestNewIt(v);
         }},
        {"RequestNewChickenHolder", ROUTER, 1013, [] { return NetMsg_MakeServerRequestNewChickenHolder(5); },
         Bytes().u32(5), [](const uint8_t* r, uint32_t n) {
             uint32_t v;
             return NetMsg_BreakServerRequestNewChickenHolder(r, n, &v) ? nullptr
                                                                        : NetMsg_MakeServerRequestNewChickenHolder(v);
         }},
        {"MakeMeACorpse", ROUTER, 1014, [] { return NetMsg_MakeServerReqMakeMeACorpse("corpse", 3, 65535, kPos); },
         Bytes().u16(3).u16(65535).vec(kPos).text("corpse"), [](const uint8_t* r, uint32_t n) {
             // The text is the first argument but goes last in the record, so its length can't
             // move the fixed fields: 3 at byte 16, 65535 at 18, the vector at 20, the text at 32.
             char t[32];
             uint32_t k, s;
             float p[3];
             return NetMsg_BreakServerReqMakeMeACorpse(r, n, t, sizeof t, &k, &s, p)
                        ? nullptr : NetMsg_MakeServerReqMakeMeACorpse(t, k, s, p);
         }},
        {"SetClientAddress", ROUTER, 1015, [] { return NetMsg_MakeRouterSetClientAddr(7, kAddr, "Ann"); },
         Bytes().u32(7).raw(kAddr, 16).text("Ann"), [](const uint8_t* r, uint32_t n) {
             uint32_t id;
             uint8_t a[16];
             char t[100];
             return NetMsg_BreakRouterSetClientAddr(r, n, &id, a, t, sizeof t) ? nullptr
                                                                               : NetMsg_MakeRouterSetClientAddr(id, a, t);
         }},
        {"RejectJoin", ROUTER, 1019, [] { return NetMsg_MakeRouterRejectJoin("~5130"); }, Bytes().text("~5130"),
         text(NetMsg_BreakRouterRejectJoin, NetMsg_MakeRouterRejectJoin)},
        {"ActorSetPos", DBM, 1020, [] { return NetMsg_MakeDbmActorSetPos(kPos[0], kPos[1], kPos[2], 12); },
         Bytes().vec(kPos).u16(12), [](const uint8_t* r, uint32_t n) {
             float x, y, z;
             uint32_t s;
             return NetMsg_BreakDbmActorSetPos(r, n, &x, &y, &z, &s) ? nullptr : NetMsg_MakeDbmActorSetPos(x, y, z, s);
         }},
        {"ActorCreateNew", DBM, 1021,
         [actor] { return NetMsg_MakeDbmActorCreateNew(&actor, 9, 4, "cost.nwx", "Generic_New", "item"); },
         Bytes().u16(9).u16(4).u32(0x1803).u32(0x80000001).vec(kPos).u16(100).u16(16383).u16(7).u16(2)
             .u16(11).u16(12).f32(5.5f).f32(1).f32(2).f32(3).f32(-1).f32(-2).f32(-3).f32(6).f32(1.25f)
             .f32(9).f32(8).f32(7).u32(0x22).text("cost.nwx").text("Generic_New").text("item"),
         [](const uint8_t* r, uint32_t n) {
             // The fixed part is 88 bytes, so the texts start at byte 104. They follow one another
             // without padding, 9, 12 and 5 bytes with their NULs, and the second and third can be
             // found only by walking past the one before.
             NetMsgActorFields a;
             uint32_t chor;
             char c[32], l[32], i[32];
             return NetMsg_BreakDbmActorCreateNew(r, n, &a, &chor, c, 32, l, 32, i, 32)
                        ? nullptr : NetMsg_MakeDbmActorCreateNew(&a, a.sector, chor, c, l, i);
         }},
        {"WallSetNID", DBM, 1024, [] { return NetMsg_MakeDbmWallSetNID(300, 17); }, Bytes().u16(300).u16(17),
         [](const uint8_t* r, uint32_t n) {
             uint32_t s, w;
             return NetMsg_BreakDbmWallSetNID(r, n, &s, &w) ? nullptr : NetMsg_MakeDbmWallSetNID(s, w);
         }},
        {"SectorSetNID", DBM, 1025, [] { return NetMsg_MakeDbmSectorSetNID(301); }, Bytes().u16(301),
         [](const uint8_t* r, uint32_t n) {
             uint32_t s;
             return NetMsg_BreakDbmSectorSetNID(r, n, &s) ? nullptr : NetMsg_MakeDbmSectorSetNID(s);
         }},
        {"ActorSetChor", DBM, 1027, [] { return NetMsg_MakeDbmActorSetChor(6); }, Bytes().u16(6),
         [](const uint8_t* r, uint32_t n) {
             uint32_t c;
             return NetMsg_BreakDbmActorSetChor(r, n, &c) ? nullptr : NetMsg_MakeDbmActorSetChor(c);
         }},
        {"EndLevel", DBM, 1028, [] { return NetMsg_MakeDBMEndLevel(""); }, Bytes().text(""),
         text(NetMsg_BreakDBMEndLevel, NetMsg_MakeDBMEndLevel)},
        {"SetClientGameInfo", ROUTER, 1030, [info] { return NetMsg_MakeDbmSetGameInfo(&info); },
         Bytes().u32(0x11223344).u32(0xCAFEBABE).u16(5).u16(3).text("mission.rcp"),
         [](const uint8_t* r, uint32_t n) {
             // Has the payload of SetGameInfo under another type. Although the builder is named
             // Dbm, the source expected is the router address; the source column decides, not the
             // name, and other rows below do the same.
             GameInfo g{};
             return NetMsg_BreakDbmSetGameInfo(r, n, &g) ? nullptr : NetMsg_MakeDbmSetGameInfo(&g);
         }},
        {"StartHere", DBM, 1031, [start] { return NetMsg_MakeDbmStartHere(&start); },
         Bytes().u32(42).f32(1).f32(2).f32(3).f32(0.5f).f32(0.25f).f32(0.125f), [](const uint8_t* r, uint32_t n) {
             StartPosition s;
             return NetMsg_BreakDbmStartHere(r, n, &s) ? nullptr : NetMsg_MakeDbmStartHere(&s);
         }},
        {"PostFragDelta", DBM, 1032, [] { return NetMsg_MakeDbmFragDelta(3, 0xFFFFFFFF, 1); },
         Bytes().u32(3).u32(0xFFFFFFFF).u32(1), [](const uint8_t* r, uint32_t n) {
             uint32_t c, t, d;
             return NetMsg_BreakDbmFragDelta(r, n, &c, &t, &d) ? nullptr : NetMsg_MakeDbmFragDelta(c, t, d);
         }},
        {"PostFragUpdate", DBM, 1033, [] { return NetMsg_MakeDbmFragUpdate(2, teams, 5, clients); },
         Bytes().u16(2).u16(5).u16(10).u16(20).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u16(7).u16(8).u16(9).u16(10),
         [](const uint8_t* r, uint32_t n) {
             // Both counts go in as capacities and come back as the numbers read, so they must be
             // set before the call. A client takes two values, which is why 255 clients need 510
             // places and the five here bring ten numbers.
             uint32_t tc = 6, cc = 255;
             uint16_t t[6], c[510];
             return NetMsg_BreakDbmFragUpdate(r, n, &tc, t, &cc, c) ? nullptr : NetMsg_MakeDbmFragUpdate(tc, t, cc, c);
         }},
        {"PostComment", DBM, 1034, [] { return NetMsg_MakeDbmComment("Ann : hello"); }, Bytes().text("Ann : hello"),
         text(NetMsg_BreakDbmComment, NetMsg_MakeDbmComment)},
        {"PostCheat", DBM, 1035, [] { return NetMsg_MakeDbmCheat("code"); }, Bytes().text("code"),
         text(NetMsg_BreakDbmCheat, NetMsg_MakeDbmCheat)},
        {"ActorUseObject", DBM, 1036, [] { return NetMsg_MakeDbmActorUseObject(8, 9); }, Bytes().u32(8).u32(9),
         [](const uint8_t* r, uint32_t n) {
             uint32_t a, b;
             return NetMsg_BreakDbmActorUseObject(r, n, &a, &b) ? nullptr : NetMsg_MakeDbmActorUseObject(a, b);
         }},
        {"InstantActor", DBM, 1037, [] { return NetMsg_MakeDbmInstantActor(3, 4, kPos); },
         Bytes().u16(3).u16(4).vec(kPos), [](const uint8_t* r, uint32_t n) {
             uint32_t k, s;
             float p[3];
             return NetMsg_BreakDbmInstantActor(r, n, &k, &s, p) ? nullptr : NetMsg_MakeDbmInstantActor(k, s, p);
         }},
        {"FXSpawn", DBM, 1038, [] { return NetMsg_MakeDbmFXSpawn(1, 2, 3, kPos); },
         Bytes().u16(1).u16(2).u16(3).vec(kPos), [](const uint8_t* r, uint32_t n) {
             uint32_t k, s, p;
             float v[3];
             return NetMsg_BreakDbmFXSpawn(r, n, &k, &s, &p, v) ? nullptr : NetMsg_MakeDbmFXSpawn(k, s, p, v);
         }},
        {"SetNewIt", ROUTER, 1039, [] { return NetMsg_MakeDbmSetNewIt(6); }, Bytes().u32(6),
         [](const uint8_t* r, uint32_t n) {
             uint32_t v;
             return NetMsg_BreakDbmSetNewIt(r, n, &v) ? nullptr : NetMsg_MakeDbmSetNewIt(v);
         }},
        {"SetNewChickenHolder", ROUTER, 1040, [] { return NetMsg_MakeDbmSetNewChickenHolder(7); }, Bytes().u32(7),
         [](const uint8_t* r, uint32_t n) {
             uint32_t v;
             return NetMsg_BreakDbmSetNewChickenHolder(r, n, &v) ? nullptr : NetMsg_MakeDbmSetNewChickenHolder(v);
         }},
        {"AskForLogicPermission", DBM, 1041, [] { return NetMsg_MakeDbmAskForLogicPermission(3, logicWords); },
         Bytes().u8(3).u32(0x1801).u32(132).u32(4), [](const uint8_t* r, uint32_t n) {
             // The count goes in as the capacity, 15 words. In the record it is a single byte, so
             // the words start at byte 17, unaligned.
             uint32_t count = 15, w[15];
             return NetMsg_BreakDbmAskForLogicPermission(r, n, &count, w)
                        ? nullptr : NetMsg_MakeDbmAskForLogicPermission(count, w);
         }},
        {"GrantLogicPermission", DBM, 1042, [] { return NetMsg_MakeDbmGrantLogicPermission(3, logicWords); },
         Bytes().u8(3).u32(0x1801).u32(132).u32(4), [](const uint8_t* r, uint32_t n) {
             uint32_t count = 15, w[15];
             return NetMsg_BreakDbmGrantLogicPermission(r, n, &count, w)
                        ? nullptr : NetMsg_MakeDbmGrantLogicPermission(count, w);
         }},
        {"CreateCorpse", ROUTER, 1043, [] { return NetMsg_MakeDbmCreateCorpse("body", 2, 5, kPos); },
         Bytes().u16(2).u16(5).vec(kPos).text("body"), [](const uint8_t* r, uint32_t n) {
             char t[32];
             uint32_t k, s;
             float p[3];
             return NetMsg_BreakDbmCreateCorpse(r, n, t, sizeof t, &k, &s, p) ? nullptr
                                                                              : NetMsg_MakeDbmCreateCorpse(t, k, s, p);
         }},
        {"ObjectList", DBM, 1044, [] { return NetMsg_MakeDbmObjectList(3, numbers); },
         Bytes().u16(3).u16(5).u16(6).u16(2046), [](const uint8_t* r, uint32_t n) {
             // Again the capacity on entry and the number read on return: 200 becomes 3, and the
             // rebuild must use the returned value.
             uint32_t count = 200;
             uint16_t v[200];
             return NetMsg_BreakDbmObjectList(r, n, &count, v) ? nullptr : NetMsg_MakeDbmObjectList(count, v);
         }},
        {"HaveServerCreateObject", DBM, 1045, [] { return NetMsg_MakeDBMReqMakeObject("crate", 8, kPos, 99); },
         Bytes().u16(8).vec(kPos).u32(99).text("crate"), [](const uint8_t* r, uint32_t n) {
             // With the text last again, the fixed fields sit at 16 for the 8, 18 for the vector
             // and 30 for the 99, and the text starts at 34.
             char t[32];
             uint32_t s, v;
             float p[3];
             return NetMsg_BreakDBMReqMakeObject(r, n, t, sizeof t, &s, p, &v) ? nullptr
                                                                               : NetMsg_MakeDBMReqMakeObject(t, s, p, v);
         }},
        {"SetAtxState100", ROUTER, 1051, [] { return NetMsg_MakeDbmSetAtxState100(12, 2, states); },
         Bytes().u16(12).u16(2).u16(0).u16(3), [](const uint8_t* r, uint32_t n) {
             // Only count needs a value before the call, as the capacity of s; id is purely an
             // output.
             uint32_t id, count = 100;
             uint16_t s[100];
             return NetMsg_BreakDbmSetAtxState100(r, n, &id, &count, s) ? nullptr
                                                                        : NetMsg_MakeDbmSetAtxState100(id, count, s);
         }},
        {"PlaySoundActor", DBM, 1052, [] { return NetMsg_MakeSoundPlayActor("gun.wav", 0xA1, 0xB2, 0xC3C4C5C6); },
         Bytes().u8(0xB2).u8(0xA1).u32(0xC3C4C5C6).text("gun.wav"), [](const uint8_t* r, uint32_t n) {
             // The two byte values are stored in the reverse of their argument order: 0xA1 is
             // passed first, yet 0xB2 comes first in the record. Different values make an
             // accidental swap in the builder or the reader visible.
             char t[32];
             uint32_t a, b, c;
             return NetMsg_BreakSoundPlayActor(r, n, t, sizeof t, &a, &b, &c) ? nullptr
                                                                              : NetMsg_MakeSoundPlayActor(t, a, b, c);
         }},
        {"PlaySoundPosition", DBM, 1053,
         [] { return NetMsg_MakeSoundPlayPosition("door.wav", 1, 2, 3, 65535, kPos); },
         Bytes().vec(kPos).u16(65535).u8(2).u8(1).u32(3).text("door.wav"), [](const uint8_t* r, uint32_t n) {
             // The same reversal as in PlaySoundActor: 1 and 2 are passed, 2 and 1 are stored.
             // Here the vector and the sector come before them.
             char t[32];
             uint32_t a, b, c, s;
             float p[3];
             return NetMsg_BreakSoundPlayPosition(r, n, t, sizeof t, &a, &b, &c, &s, p)
                        ? nullptr : NetMsg_MakeSoundPlayPosition(t, a, b, c, s, p);
         }},
        {"StopSound", DBM, 1054, [] { return NetMsg_MakeSoundStop("loop.wav"); }, Bytes().text("loop.wav"),
         text(NetMsg_BreakSoundStop, NetMsg_MakeSoundStop)},
        {"SetGameConfiguration", ROUTER, 1055, [] { return NetMsg_MakeSetConfiguration(0x5A); }, Bytes().u32(0x5A),
         [](const uint8_t* r, uint32_t n) {
             uint32_t v;
             return NetMsg_BreakSetGameConfig(r, n, &v) ? nullptr : NetMsg_MakeSetConfiguration(v);
         }},
        {"Explosion", ROUTER, 1057, [] { return NetMsg_MakeDbmExplosion("tnt", 6, kPos); },
         Bytes().u16(6).vec(kPos).text("tnt"), [](const uint8_t* r, uint32_t n) {
             char t[32];
             uint32_t s;
             float p[3];
             return NetMsg_BreakDbmExplosion(r, n, t, sizeof t, &s, p) ? nullptr : NetMsg_MakeDbmExplosion(t, s, p);
         }},
        {"ShatterWall", DBM, 1058, [] { return NetMsg_MakeDbmShatterWall(10, 11); }, Bytes().u16(10).u16(11),
         [](const uint8_t* r, uint32_t n) {
             uint32_t s, w;
             return NetMsg_BreakDbmShatterWall(r, n, &s, &w) ? nullptr : NetMsg_MakeDbmShatterWall(s, w);
         }},
        {"ServerCritical class 1", ROUTER, 1059, [entries] { return NetMsg_MakeServerCritical(1, 3, 4, entries); },
         Bytes().u32(3).u32(4).u32(0x801).f32(1).f32(2).f32(3).u16(4).u32(0x802).f32(5).f32(6).f32(7).u16(8)
             .u32(0x803).f32(9).f32(10).f32(11).u16(12).u32(0x804).f32(13).f32(14).f32(15).u16(16),
         [](const uint8_t* r, uint32_t n) {
             // The reader doesn't return the class, so the rebuild repeats it. Class 1 writes both
             // numbers and all four entries, 8 + 72 bytes of payload.
             uint32_t a, b;
             NetMsgCriticalEntry e[4];
             return NetMsg_BreakServerCritical(r, n, &a, &b, e) ? nullptr : NetMsg_MakeServerCritical(1, a, b, e);
         }, false},
        {"ServerCritical class 3", ROUTER, 1059, [entries] { return NetMsg_MakeServerCritical(3, 5, 9, entries); },
         Bytes().u32(5).u32(0).u32(0x801).f32(1).f32(2).f32(3).u16(4), [](const uint8_t* r, uint32_t n) {
             // Class 3 keeps the first number and one entry. The 9 passed as the second number is
             // written as 0, so b reads back as 0 and the rebuild still gives the same bytes.
             uint32_t a, b;
             NetMsgCriticalEntry e[4];
             return NetMsg_BreakServerCritical(r, n, &a, &b, e) ? nullptr : NetMsg_MakeServerCritical(3, a, b, e);
         }, false},
        {"ServerCritical class 5", ROUTER, 1059, [entries] { return NetMsg_MakeServerCritical(5, 5, 9, entries); },
         Bytes().u32(0).u32(0), [](const uint8_t* r, uint32_t n) {
             // Class 5 writes neither number nor any entry: 5 and 9 both become 0 and the record
             // is 24 bytes, the smallest length the check accepts for this type.
             uint32_t a, b;
             NetMsgCriticalEntry e[4];
             return NetMsg_BreakServerCritical(r, n, &a, &b, e) ? nullptr : NetMsg_MakeServerCritical(5, a, b, e);
         }, false},
        {"DbmShot", DBM, 2001, [hit] { return NetMsg_MakeDbmShot(&hit, kDir, 21, 22); },
         Bytes().u16(0xBEEF).u32(0x01020304).u32(0x05060708).u32(0x090A0B0C).u16(0x3838).u16(0x3636).vec(kDir)
             .u32(21).u32(22),
         [](const uint8_t* r, uint32_t n) {
             // The record is 54 bytes: 16 of header, 18 for the hit, 12 for the direction and 8
             // for the two numbers.
             NetMsgShotHit h;
             float d[3];
             uint32_t a, b;
             return NetMsg_BreakDbmShot(r, n, &h, d, &a, &b) ? nullptr : NetMsg_MakeDbmShot(&h, d, a, b);
         }},
        {"DbmAddVel", DBM, 2002, [] { return NetMsg_MakeDbmAddVel(kPos[0], kPos[1], kPos[2]); }, Bytes().vec(kPos),
         [](const uint8_t* r, uint32_t n) {
             float x, y, z;
             return NetMsg_BreakDbmAddVel(r, n, &x, &y, &z) ? nullptr : NetMsg_MakeDbmAddVel(x, y, z);
         }},
    };
    return cases;
}

// Building, reading and building again tests a reader without comparing its outputs one by one: a
// value it loses or misplaces changes the second record.
TEST(NetMsgTest, EveryBuilderWritesItsLayoutAndItsReaderGivesItBack)
{
    // The source addresses in the table are written for client 1, so with another client number
    // the rows could not match.
    ASSERT_EQ(Router_GetOwnClientID(), 1);
    for (const Case& c : Cases()) {
        // Adds the row's name to a failure, since all rows fail at the same lines.
        SCOPED_TRACE(c.name);
        NetMessage* m = c.build();
        ASSERT_NE(m, nullptr);
        // Copied before the rebuild, which may reuse the builder's buffer and would then overwrite
        // the very bytes it is reading.
        std::vector<uint8_t> built = Record(m);
        EXPECT_EQ(built, Expected(c.source, c.type, c.payload));
        EXPECT_EQ(NetMsg_CheckRecord(built.data(), uint32_t(built.size()), nullptr), 0);
        // Read back from a copy of exactly the record's length, and build anew.
        NetMessage* again = c.rebuild(built.data(), uint32_t(built.size()));
        // Must stop here, as the next line reads through the pointer. A failed ASSERT leaves the
        // whole test, so the rows after it don't run.
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Record(again), built);
        // One byte short is refused by the reader and by the check.
        if (c.strict && built.size() > 16) {
            // Dropping the last byte cuts a fixed field short or takes away a final text's NUL;
            // either must be refused. A bare header is left out here, and the length of 15 is
            // covered by the table of the check test.
            std::vector<uint8_t> shorter(built.begin(), built.end() - 1);
            EXPECT_EQ(c.rebuild(shorter.data(), uint32_t(shorter.size())), nullptr);
            EXPECT_EQ(NetMsg_CheckRecord(shorter.data(), uint32_t(shorter.size()), nullptr), 1);
        }
    }
}

TEST(NetMsgTest, NamesOfTypesAndNumbersOfEverythingElse)
{
    EXPECT_STREQ(NetMsg_GetTypeName(1001), "RequestClientID");
    EXPECT_STREQ(NetMsg_GetTypeName(1038), "FXSpawn");
    EXPECT_STREQ(NetMsg_GetTypeName(1059), "ServerCritical");
    // A type without a name is shown by its number. That doesn't make it invalid: the check
    // accepts 2006 at its proper length.
    EXPECT_STREQ(NetMsg_GetTypeName(1000), "(#1000)");
    EXPECT_STREQ(NetMsg_GetTypeName(2006), "(#2006)");
    uint8_t record[16] = {};
    // GetName takes the type from the record's header, so a zeroed record with the type set is
    // enough.
    NetMsg_SetType(record, 1016);
    EXPECT_STREQ(NetMsg_GetName(record), "MultiplexPacket");
}

TEST(NetMsgTest, AddressesSplitIntoClassClientAndObject)
{
    MsgAddress a = NetMsg_MakeAddress(3, 7, 0x123);
    // The parts are 3 << 19 = 0x180000, 7 << 11 = 0x3800 and 0x123. The object number has the 11
    // bits below the client.
    EXPECT_EQ(a, 0x183923u);
    EXPECT_EQ(NetMsg_AddressClass(a), 3u);
    EXPECT_EQ(NetMsg_AddressClient(a), 7u);
    EXPECT_EQ(NetMsg_AddressObject(a), 0x123u);
    // Clears the client bits and keeps the class and the object number.
    EXPECT_EQ(NetMsg_AddressToAll(a), 0x180123u);
    // A target with object number 0 is global even with client bits set.
    uint8_t record[16] = {};
    NetMsg_SetTarget(record, 5u << 11);
    EXPECT_TRUE(NetMsg_IsGlobal(record));
    // The shift binds tighter than the or, so this is 0x2800 | 1: client 5, object 1.
    NetMsg_SetTarget(record, 5u << 11 | 1);
    EXPECT_FALSE(NetMsg_IsGlobal(record));
}

TEST(NetMsgTest, BuildersReuseTheirBufferAndRefuseWhatCannotTravel)
{
    NetMessage* first = NetMsg_MakeDbmSectorSetNID(1);
    NetMessage* second = NetMsg_MakeDbmSectorSetNID(2);
    // Both calls return the same message, so the first record is gone after the second build, and
    // reading through first gives 2. A caller must be done with a record, or have copied it,
    // before building that type again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(ByteOrder_GetU16(first->bytes + 16), 2);

    uint32_t words[16] = {};
    // Fifteen words are the limit. One more gives null instead of a shortened list, unlike texts,
    // which are cut.
    EXPECT_EQ(NetMsg_MakeDbmAskForLogicPermission(16, words), nullptr);
    EXPECT_NE(NetMsg_MakeDbmAskForLogicPermission(15, words), nullptr);
    uint16_t many[300] = {};
    EXPECT_EQ(NetMsg_MakeDbmObjectList(300, many), nullptr);

    // Two teams and five clients make 44 bytes.
    uint16_t scores[10] = {};
    // The sum is 16 for the header, 4 for the two counts, 4 for the teams and 20 for the clients
    // at two values each.
    EXPECT_EQ(NetMsg_MakeDbmFragUpdate(2, scores, 5, scores)->size, 44u);

    // Texts are cut to their fields: 19 characters of a name, 23 of a recipe.
    NetMessage* join = NetMsg_MakeServerRequestClientID(kAddr, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "");
    // The name starts at byte 32, after the header and the 16-byte address. Its field holds 20
    // bytes with the NUL, so of the 26 letters the last one kept is S.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(join->bytes + 32)), "ABCDEFGHIJKLMNOPQRS");
    GameInfo info{};
    // The struct was zeroed, so the byte after the 23 letters ends the name.
    std::memset(info.name, 'x', 23);
    // 28 is the header plus 12 bytes of numbers, two of 4 and two of 2; the 1 is the NUL.
    EXPECT_EQ(NetMsg_MakeServerSetGameInfo(&info)->size, 28u + 23 + 1);
    // An endless text still leaves a record that fits the limit.
    std::string huge(2000, 'c');
    NetMessage* chat = NetMsg_MakeDbmComment(huge.c_str());
    // The text is cut to fill the record exactly, with the last byte kept for the NUL so that a
    // reader still finds its end.
    EXPECT_EQ(chat->size, uint32_t(NETMSG_MAX_RECORD));
    EXPECT_EQ(chat->bytes[NETMSG_MAX_RECORD - 1], 0);
}

TEST(NetMsgTest, ReadersRefuseCountsBeyondCapacityOrPayload)
{
    uint32_t words[15];
    uint32_t in[16] = {};
    NetMessage* m = NetMsg_MakeDbmAskForLogicPermission(15, in);
    // Byte 16, the first of the payload, holds the count. Patching it makes the record disagree
    // with its own length, which the builder would not produce.
    m->bytes[16] = 16;   // announces sixteen words
    uint32_t count = 15;
    // The record is 77 bytes, and 4 more are claimed so that the length agrees with sixteen words.
    // The refusal then has to come from the count being above 15.
    EXPECT_EQ(NetMsg_BreakDbmAskForLogicPermission(m->bytes, m->size + 4, &count, words), 1);
    m->bytes[16] = 10;
    count = 5;
    EXPECT_EQ(NetMsg_BreakDbmAskForLogicPermission(m->bytes, m->size, &count, words), 1);
    // Though the call fails, count now holds the number the record announces, so a caller can tell
    // how much room it would have needed.
    EXPECT_EQ(count, 10u);

    uint16_t numbers[4] = {1, 2, 3, 4}, out[8];
    m = NetMsg_MakeDbmObjectList(4, numbers);
    // Room for three numbers where the record holds four: refused as a whole, not cut to three.
    count = 3;
    EXPECT_EQ(NetMsg_BreakDbmObjectList(m->bytes, m->size, &count, out), 1);
    ByteOrder_PutU16(m->bytes + 16, 60000);   // count larger than the payload
    count = 8;
    EXPECT_EQ(NetMsg_BreakDbmObjectList(m->bytes, m->size, &count, out), 1);
    // The check takes no capacity, so it refuses on the payload alone: 60000 numbers would need
    // 120000 bytes and the record has 8.
    EXPECT_EQ(NetMsg_CheckRecord(m->bytes, m->size, nullptr), 1);

    uint16_t scores[12] = {};
    m = NetMsg_MakeDbmFragUpdate(2, scores, 5, scores);
    // The room for clients is ample and there is room for one team against the two in the record,
    // so the team count alone causes the refusal.
    uint32_t teams = 1, clients = 255;
    EXPECT_EQ(NetMsg_BreakDbmFragUpdate(m->bytes, m->size, &teams, scores, &clients, scores), 1);
}

TEST(NetMsgTest, TextsAreBoundedAndMustEndInsideTheRecord)
{
    NetMessage* m = NetMsg_MakeRouterRejectJoin("A long reason that does not fit forty characters at all");
    char reason[40];
    // A text longer than the caller's buffer is not an error: the reader returns 0 and cuts it to
    // 39 characters and a NUL. The record itself carries the whole text.
    ASSERT_EQ(NetMsg_BreakRouterRejectJoin(m->bytes, m->size, reason, sizeof reason), 0);
    // This constructor takes the first 39 characters of the literal, which is what should be left
    // in the buffer.
    EXPECT_EQ(std::string(reason), std::string("A long reason that does not fit forty characters at all", 39));
    // Without its NUL the text runs to the record's end: refused.
    EXPECT_EQ(NetMsg_BreakRouterRejectJoin(m->bytes, m->size - 1, reason, sizeof reason), 1);
    EXPECT_EQ(NetMsg_CheckRecord(m->bytes, m->size - 1, nullptr), 1);

    NetMsgActorFields actor{};
    m = NetMsg_MakeDbmActorCreateNew(&actor, 1, 2, "c", "l", "i");
    char a[8], b[8], c[8];
    uint32_t chor;
    // One byte less takes the NUL from the last of the three texts, and that is enough to refuse
    // the record. The null stands for the actor fields; the next call shows that the reader
    // accepts it and still delivers the rest.
    EXPECT_EQ(NetMsg_BreakDbmActorCreateNew(m->bytes, m->size - 1, nullptr, &chor, a, 8, b, 8, c, 8), 1);
    EXPECT_EQ(NetMsg_BreakDbmActorCreateNew(m->bytes, m->size, nullptr, &chor, a, 8, b, 8, c, 8), 0);
    EXPECT_STREQ(c, "i");
}

TEST(NetMsgTest, CheckRefusesUnknownTypesAndStrayFlagBits)
{
    // The lengths sit on either side of a type's minimum: 2006 needs 16 + 12 = 28, 1038 needs 16 +
    // 6 + 12 = 34, 1059 needs 16 + 8 = 24, and 2001 needs 54, so 53 fails. The last two rows test
    // the limits for any record, below the header and above the maximum.
    struct Row {
        uint32_t type;
        uint32_t length;
        int refused;
    } rows[] = {
        {1000, 16, 1}, {1060, 16, 1}, {2000, 16, 1}, {2027, 28, 1},   // unknown
        {1023, 16, 0}, {1023 | MSG_IN_DISPATCH, 16, 0},                // in-dispatch bit stays allowed
        {1023 | MSG_RELIABLE, 16, 1}, {1023 | 0x10000, 16, 1},         // other high bits
        {2006, 27, 1}, {2006, 28, 0}, {2019, 16, 0}, {2001, 53, 1},    // code payloads
        {1038, 33, 1}, {1038, 34, 0}, {1059, 23, 1}, {1059, 24, 0},
        {1023, 15, 1}, {1023, NETMSG_MAX_RECORD + 1, 1},
    };
    // One byte longer than the maximum, so that the length in the last row stays inside the
    // buffer.
    std::vector<uint8_t> record(NETMSG_MAX_RECORD + 1, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // The rows share one zeroed buffer and just the type is rewritten, so nothing but type and
        // length decides the result.
        NetMsg_SetType(record.data(), row.type);
        EXPECT_EQ(NetMsg_CheckRecord(record.data(), row.length, nullptr), row.refused);
    }
}

}  // namespace

namespace {

// The callbacks add their names here in the order they run, which is what the upkeep tests
// compare.
std::vector<std::string> actions;
// Not reset by SetUp, so a test must set it before it calls Run.
int upkeepGameType;
// How many more times PlayerUpdate reports that it acted.
int playerDue;
int GameType() { return upkeepGameType; }
int LevelRuns() { return 1; }
// Returns 1 and logs while updates are due, then 0 without a trace, so a test chooses how many
// passes the player's update takes up.
int PlayerUpdate(uint32_t)
{
    if (!playerDue)
        return 0;
    --playerDue;
    actions.push_back("player");
    return 1;
}
void Announce() { actions.push_back("announce"); }
void Critical() { actions.push_back("critical"); }
void ObjectList() { actions.push_back("objects"); }
void Architecture() { actions.push_back("architecture"); }
void Scores() { actions.push_back("scores"); }
void Configuration() { actions.push_back("config"); }

class UpkeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // From here on time moves only when a test advances it, which makes the intervals exact
        // and the tests quick.
        OsClock_SetManual(1);
        OsClock_SetTime(50000);
        // The members are filled by position, and the last six have the same type. Two of them
        // swapped would still compile and show up just as a wrong order in the log.
        NetMsgUpkeep u{GameType, LevelRuns, PlayerUpdate, Announce, Critical, ObjectList, Architecture, Scores,
                       Configuration};
        NetMsg_SetUpkeep(&u);
        NetMsg_SysOpen();
        // Cleared after the open, so anything logged while opening doesn't count towards a test.
        actions.clear();
        playerDue = 0;
    }
    void TearDown() override
    {
        // Takes the callbacks out before the clock is released, so later tests don't write to this
        // log.
        NetMsg_SetUpkeep(nullptr);
        OsClock_SetManual(0);
    }
    // Runs the upkeep every 10 ms for `ms` milliseconds.
    void Run(uint32_t ms)
    {
        // Processes first and advances afterwards: Run(2000) makes 200 calls, at 0 to 1990 ms, and
        // leaves the clock at 2000. A second Run continues from there without a gap or a repeat.
        for (uint32_t t = 0; t < ms; t += 10) {
            NetMsg_Process();
            OsClock_Advance(10);
        }
    }
};

TEST_F(UpkeepTest, NothingOutsideNetworkGames)
{
    // Game type 1 must keep the log empty although LevelRuns reports 1. Twenty seconds cover
    // several announce intervals.
    upkeepGameType = 1;
    Run(20000);
    EXPECT_TRUE(actions.empty());
}

TEST_F(UpkeepTest, TheHostPostsInItsOrderAtMostThreeTimesASecond)
{
    upkeepGameType = 5;
    // Two seconds are enough for one full round of six postings at three a second, and too short
    // for a second announce.
    Run(2000);
    EXPECT_EQ(actions, (std::vector<std::string>{"announce", "critical", "objects", "architecture", "scores",
                                                 "config"}));
    actions.clear();
    Run(20000);
    // The bound is 60 postings for the 20 seconds. It is an upper limit, so fewer are fine.
    EXPECT_LE(actions.size(), 20u * 3);
    // Every five seconds an announce, never held back by the host's postings.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "announce"), 4);
}

TEST_F(UpkeepTest, ThePlayersUpdateComesFirst)
{
    upkeepGameType = 4;
    playerDue = 2;
    // Both due updates must be logged before the announce. With game type 4 none of the host's
    // other postings may appear, and one second is too short for another announce.
    Run(1000);
    EXPECT_EQ(actions, (std::vector<std::string>{"player", "player", "announce"}));
}

}  // namespace
