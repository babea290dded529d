// The INF reader: keyword table, item headers, elevator and trigger blocks,
// references to sectors, walls and level objects; and the wiring of the
// level mechanics into the object database and the level loader.
#include "content/Inf.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "content/Atx.h"
#include "content/Level.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "world/Actor.h"
#include "world/DB.h"
#include "world/Elevator.h"
#include "world/Sector.h"
#include "world/Symbol.h"
#include "world/Trigger.h"
#include "world/Wall.h"
#include "world/WorldHooks.h"

// Reads a level's INF text and builds elevators on sectors and triggers on sectors and walls.
// Inf_LoadWith finds the header and the ITEM lines, sectorItem and lineItem walk the CLASS blocks
// of an item, and blockLines hands keyword lines to elevatorLine or triggerLine. They share one
// Reader, which holds the current line and the flag that aborts the load. Sectors and their symbol
// table must exist beforehand, because names become pointers while reading. The functions at the
// end connect triggers, elevators and animated textures to hooks, resource types and delete
// callbacks, and start and stop these modules in order.
static ModuleLife inf_life = {"Inf", nullptr, false, false};

static ModuleServices* inf_Services(void) { return ModuleLife_Services(&inf_life); }

// ---- Life cycle -----------------------------------------------------------------------------

int Inf_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&inf_life, services, desc, Inf_SysInitialize);
    // desc may be null, as in the call from Inf_StartMechanics; there are then no callbacks to
    // fill in and the caller runs startup and shutdown itself.
    if (result == 0 && desc) {
        desc->terminate = Inf_SysTerminate;
        desc->startup = Inf_SysStartup;
        desc->shutdown = Inf_SysShutdown;
        desc->save = Inf_SysSave;
        desc->restore = Inf_SysRestore;
        // The reader keeps nothing running between calls, so pausing just reports success and
        // resuming has nothing to do.
        desc->pause = []() { return 0; };
        desc->resume = []() {};
    }
    return result;
}

void Inf_SysTerminate(void) { ModuleLife_Terminate(&inf_life); }

int Inf_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&inf_life))
        return 1;
    ModuleLife_Started(&inf_life);
    return 0;
}

void Inf_SysShutdown(void) { ModuleLife_Shutdown(&inf_life); }

// Writes a header and no data of its own. The elevators, triggers and animated textures a level
// file created are saved through the functions set in Inf_FillWorldHooks.
int Inf_SysSave(SaveTransferFunc transfer)
{
    return ModuleLife_SaveHeader(&inf_life, transfer, ModuleTag("InfB"), "Saving: Inf System");
}

// Expects the header that Inf_SysSave writes, so the tag must be the same in both; a header that
// is refused makes the restore return 1.
int Inf_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&inf_life, transfer, ModuleTag("InfB")))
        return 1;
    ModuleLife_Success(&inf_life);
    return 0;
}

// ---- Keywords ------------------------------------------------------------------------------------

namespace {

// The position of a word is its keyword number: Kw and the table in createElevator repeat these
// positions as plain numbers. Inserting or removing a word in the middle shifts the ones after it,
// so new words belong at the end, with INF_KEYWORD_COUNT raised. A colon is part of the word:
// "SPEED:" matches, "SPEED" does not.
const char* const kKeywords[INF_KEYWORD_COUNT] = {
    "START:", "STOP_Y:", "STOP:", "SPEED:", "MASTER:", "ANGLE:", "PAUSE:", "ADJOIN:", "TEXTURE:", "SLAVE:",
    "TRIGGER_ACTION:", "CONDITION:", "CLIENT:", "MESSAGE:", "TEXT:", "EVENT:", "EVENT_MASK:", "ENTITY_MASK:",
    "OBJECT_MASK:", "CENTER:", "KEY:", "ADDON:", "FLAGS:", "PAGE:", "SOUND:", "SYSTEM", "SAFE", "LEVEL",
    "AMB_SOUND:", "ELEVATOR", "BASIC", "BASIC_AUTO", "ENCLOSED", "INV", "MID", "DOOR", "SWING", "DOOR_INV",
    "DOOR_MID", "MORPH_SPIN1", "MORPH_SPIN2", "MORPH_MOVE1", "MORPH_MOVE2", "MOVE_CEILING", "MOVE_FLOOR",
    "MOVE_FC", "MOVE_OFFSET", "MOVE_WALL", "ROTATE_WALL", "SCROLL_WALL", "SCROLL_FLOOR", "SCROLL_CEILING",
    "CHANGE_LIGHT", "CHANGE_WALL_LIGHT", "SLOPE_FLOOR", "SLOPE_CEILING", "EXPLODE", "SWITCH1", "TOGGLE",
    "SINGLE", "STANDARD", "TELEPORTER", "ENTITY_ENTER", "SECTOR", "LINE", "TARGET:", "MOVE:", "TRIGGER",
    "NEXT_STOP", "PREV_STOP", "GOTO_STOP", "MASTER_ON", "MASTER_OFF", "DONE", "SET_BITS", "CLEAR_BITS",
    "COMPLETE", "WAKEUP", "USER_MSG", "SEQEND", "OBJECT:", "OBJECT_EXCLUDE:", "OBJECT_SINGLE:", "AUTO",
    "TRIGGER_MOVIE", "CHANGE_FRICTION", "VELOCITY_X", "VELOCITY_Y", "VELOCITY_Z", "DIFFICULTY_LEVEL:",
    "END_LEVEL", "SPAWN_LEVEL",
};

// Positions in kKeywords, counted from 0: K_STOP is 2 because "STOP:" is the third word. Words
// without an enumerator here are either used by number in createElevator or handled like unknown
// words.
enum Kw : int {
    K_START = 0, K_STOP = 2, K_SPEED = 3, K_MASTER = 4, K_ANGLE = 5, K_SLAVE = 9, K_CONDITION = 11,
    K_CLIENT = 12, K_MESSAGE = 13, K_EVENT = 15, K_EVENT_MASK = 16, K_ENTITY_MASK = 17, K_OBJECT_MASK = 18,
    K_CENTER = 19, K_ADDON = 21, K_FLAGS = 22, K_PAGE = 23, K_SOUND = 24, K_SYSTEM = 25, K_LEVEL = 27,
    K_ELEVATOR = 29, K_BASIC = 30, K_EXPLODE = 56, K_SWITCH1 = 57, K_TOGGLE = 58, K_SINGLE = 59,
    K_STANDARD = 60, K_SECTOR = 63, K_LINE = 64, K_TRIGGER = 67, K_NEXT_STOP = 68, K_PREV_STOP = 69,
    K_GOTO_STOP = 70, K_MASTER_ON = 71, K_MASTER_OFF = 72, K_DONE = 73, K_SET_BITS = 74, K_CLEAR_BITS = 75,
    K_COMPLETE = 76, K_WAKEUP = 77, K_USER_MSG = 78, K_SEQEND = 79, K_OBJECT = 80, K_OBJECT_EXCLUDE = 81,
    K_AUTO = 83, K_TRIGGER_MOVIE = 84, K_CHANGE_FRICTION = 85, K_VELOCITY_X = 86, K_VELOCITY_Z = 88,
    K_DIFFICULTY = 89, K_END_LEVEL = 90, K_SPAWN_LEVEL = 91,
};

// Angle units per degree: 90 degrees give 4096.008, cut to 4096, and a full turn gives 16384.
constexpr float kDegrees = 45.5112f;

// The words of one line, copied out so that they outlive the next read into Reader::line. Indexing
// past count gives an empty string, which lets callers convert missing numbers to 0 without a
// check; has() tells a missing word from one that is there.
struct Words {
    int count = 0;
    char w[7][INF_WORD + 1] = {};
    const char* operator[](int i) const { return i < count ? w[i] : ""; }
    bool has(int i) const { return i < count; }
};

// Splits a line into at most `max` blank-separated words; the first holds at
// most INF_FIRST_WORD characters, the others INF_WORD (longer ones are cut).
Words split(const char* line, int max)
{
    Words out;
    const char* p = line;
    while (out.count < max) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p)
            break;
        const size_t limit = out.count == 0 ? INF_FIRST_WORD : INF_WORD;
        size_t n = 0;
        while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n')
            ++n;
        const size_t keep = n < limit ? n : limit;
        memcpy(out.w[out.count], p, keep);
        out.w[out.count][keep] = 0;
        ++out.count;
        // Steps over the whole word, even when only its first part was kept, so the cut-off rest
        // does not turn up as the next word.
        p += n;
    }
    return out;
}

// Converts degrees to whole angle units, dropping the fraction. The casts through unsigned types
// keep the low 16 bits, so large values wrap: 720 degrees give 32768, which becomes -32768.
int16_t angleUnits(double degrees) { return int16_t(uint16_t(uint32_t(int32_t(float(degrees) * kDegrees)))); }

// A leading '*' sets all 32 bits. Other text is read as decimal, so "6" selects bits 1 and 2, and
// a missing or non-numeric word gives 0.
uint32_t maskValue(const char* word)
{
    if (word[0] == '*')
        return 0xFFFFFFFFu;
    return uint32_t(strtoul(word, nullptr, 10));
}

// A movie or level name from the file: a plain base name only.
bool plainName(const char* name)
{
    // An extension is allowed, but two dots in a row are refused anywhere in the name: "intro.mov"
    // passes, "a..b" does not.
    return name[0] && !strchr(name, '/') && !strchr(name, '\\') && !strchr(name, ':') && !strstr(name, "..");
}

// State of one load, passed by reference through all the item functions. line is overwritten by
// each next(), and blockLines leaves the next CLASS line in it for its caller to read again.
struct Reader {
    ModuleServices* phs;
    MFILE file;
    SymbolTable* sectors;
    char line[INF_LINE_SIZE];
    bool aborted = false;

    bool next() { return Level_ParseLineWith(phs, file, line, sizeof line, 1) != 0; }
    // The keyword's position in the table; -1 for any other word.
    int keyword(const char* word) const
    {
        // The comparison is exact and case-sensitive. An empty word matches nothing and gives -1,
        // so callers can pass a missing word straight in.
        for (int i = 0; i < INF_KEYWORD_COUNT; ++i)
            if (!strcmp(kKeywords[i], word))
                return i;
        return -1;
    }
};

// A sector by name; prints the error lines of a bad name.
Sector* findSector(Reader& r, const char* name)
{
    // The first character decides which error is printed; an empty name fails here too. The
    // symbol's value is the Sector pointer stored as an integer, with 0 counting as not found. The
    // load goes on unless the caller also calls abortLoad.
    if (name[0] < 'A' || name[0] > 'Z') {
        r.phs->errorPrint("InfLoad - Invalid symbol (must start with A-Z): \"%s\"\n", name);
        return nullptr;
    }
    Symbol* s = r.sectors ? Symbol_Fetch(r.sectors, name) : nullptr;
    if (!s || !s->value) {
        r.phs->errorPrint("InfLoad - Sector symbol not found: \"%s\"\n", name);
        return nullptr;
    }
    return reinterpret_cast<Sector*>(s->value);
}

// Only sets the flag, so the caller must still return. The loops above it test aborted and unwind,
// and Inf_LoadWith then returns 1. Elevators and triggers made before that point are not removed
// here.
void abortLoad(Reader& r)
{
    r.phs->statusPrint("Inf_Load: fail code!\n");
    r.aborted = true;
}

// OBJECT: and OBJECT_EXCLUDE: on a trigger or an elevator.
void keyItem(const Words& w, bool exclude, bool elevator, bool sectorTrigger, int32_t* id, uint32_t* flags,
             const Reader& r)
{
    *id = int32_t(strtol(w[1], nullptr, 10));
    // Elevators and triggers have their own bits for AUTO, while the key bits used below are
    // shared by both.
    const uint32_t autoBit = exclude ? (elevator ? uint32_t(ELEV_AUTO_EXCLUDE) : uint32_t(TRIGGER_AUTO_EXCLUDE))
                                     : (elevator ? uint32_t(ELEV_AUTO_KEY) : uint32_t(TRIGGER_AUTO_KEY));
    // An id alone means the key is required. With a third word only the bits it names are set, so
    // "OBJECT: 5 0" stores id 5 without requiring it.
    if (!w.has(2)) {
        *flags |= TRIGGER_KEY_REQUIRED;
        return;
    }
    if (r.keyword(w[2]) == K_AUTO) {
        *flags |= autoBit;
        return;
    }
    const uint32_t bits = uint32_t(strtoul(w[2], nullptr, 10));
    if (bits & TRIGGER_KEY_REQUIRED)
        *flags |= TRIGGER_KEY_REQUIRED;
    // On a sector trigger a key to be consumed is only required; other triggers and elevators get
    // the consume bit itself.
    if (bits & TRIGGER_KEY_CONSUME)
        *flags |= sectorTrigger ? uint32_t(TRIGGER_KEY_REQUIRED) : uint32_t(TRIGGER_KEY_CONSUME);
    // The two toggle bits exclude each other: when the number holds both, plain toggle wins.
    if (bits & TRIGGER_KEY_TOGGLE)
        *flags |= TRIGGER_KEY_TOGGLE;
    else if (bits & TRIGGER_KEY_TOGGLE_ONCE)
        *flags |= TRIGGER_KEY_TOGGLE_ONCE;
    if (w.has(3) && r.keyword(w[3]) == K_AUTO)
        *flags |= autoBit;
}

// A name that is empty or starts with a digit gives no sound, so a line such as "SOUND: 2 0"
// clears the elevator's move sound. Without a registerDigi hook the result is null as well.
WorldSound registerSound(const char* name, int count)
{
    if (!name[0] || isdigit(static_cast<unsigned char>(name[0])))
        return nullptr;
    const WorldHooks* hooks = WorldHooks_Get();
    return hooks->registerDigi ? hooks->registerDigi(name, 0x57415644u, count) : nullptr;
}

// ENTITY_MASK and OBJECT_MASK both write classMask, so the later of the two lines decides. Without
// a logic node the line has no effect.
void setMasks(LogicNode* node, int kw, const char* value)
{
    if (!node)
        return;
    if (kw == K_EVENT_MASK)
        node->eventMask = maskValue(value);
    else
        node->classMask = maskValue(value);
}

// Classes whose stops and speeds the file gives in degrees; elevatorLine converts them with
// angleUnits.
bool isAngleClass(int32_t c) { return c == ELEV_ROTATE_WALL || c == ELEV_SLOPE_FLOOR || c == ELEV_SLOPE_CEILING; }

// One elevator keyword line. false when the item ends (SEQEND) or the load aborts.
bool elevatorLine(Reader& r, Elevator* e, const Words& w, int32_t* startStop)
{
    const int kw = r.keyword(w[0]);
    switch (kw) {
    case K_SEQEND:
        return false;
    // Only remembered here, because the stops may not have been read yet; sectorItem applies it
    // after the block has ended.
    case K_START:
        *startStop = int32_t(strtol(w[1], nullptr, 10));
        break;
    case K_STOP: {
        const char* v = w[1];
        float value = 0.0f;
        const bool height = e->moverClass == ELEV_MOVE_CEILING || e->moverClass == ELEV_MOVE_FLOOR ||
                            e->moverClass == ELEV_MOVE_FC;
        // '@' makes the value relative for the three height classes: with the elevator's sector
        // floor at 8, "@4" gives a stop at 12. For other classes the '@' changes nothing, so "@90"
        // on ROTATE_WALL gives 4096, as "90" does.
        if (v[0] == '@') {
            const double n = atof(v + 1);
            value = height ? float(n) + e->pSector->floorHeight
                           : isAngleClass(e->moverClass) ? float(angleUnits(n)) : float(n);
        } else if (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-') {
            const double n = atof(v);
            value = isAngleClass(e->moverClass) ? float(angleUnits(n)) : float(n);
        } else {
            // Text that starts with neither '@', a digit nor '-' is taken as a sector name, and
            // the stop lies at that sector's current floor height. This covers a missing word and
            // ".5", which name no sector and so abort the load.
            Sector* s = findSector(r, v);
            if (!s) {
                abortLoad(r);
                return false;
            }
            value = s->floorHeight;
        }
        ElevatorStop* stop = Elevator_AddStop(e, value);
        // The hold word is optional. A number is multiplied by 1000, so "1.5" stores 1500, and the
        // words HOLD, TERMINATE and COMPLETE select special values.
        if (stop && w.has(2)) {
            const char* h = w[2];
            if (isdigit(static_cast<unsigned char>(h[0])) || h[0] == '-' || h[0] == '.')
                stop->hold = int32_t(atof(h) * 1000.0);
            else if (!strcmp(h, "HOLD"))
                stop->hold = ELEV_HOLD_WAIT;
            else if (!strcmp(h, "TERMINATE"))
                stop->hold = ELEV_HOLD_TERMINATE;
            else if (!strcmp(h, "COMPLETE"))
                stop->hold = ELEV_HOLD_COMPLETE;
            // Any other word keeps the default hold.
        }
        break;
    }
    case K_SPEED: {
        const double v = atof(w[1]);
        // For angle classes the speed is cut to whole units: 90 becomes 4096, while 0.01 becomes
        // 0.
        e->speed = isAngleClass(e->moverClass) ? float(angleUnits(v)) : float(v);
        break;
    }
    case K_MASTER:
        // The line's presence is enough to clear the bit; the word after MASTER: is not looked at.
        e->state &= ~ELEV_STATE_MASTER;
        break;
    case K_ANGLE:
        Elevator_SetDirection(e, angleUnits(atof(w[1])));
        break;
    case K_SLAVE: {
        Sector* s = findSector(r, w[1]);
        if (!s) {
            abortLoad(r);
            return false;
        }
        // The angle is optional and 0 without it. Unlike the target of a message, an unknown slave
        // sector aborts the whole load.
        Elevator_AddSlave(e, s, w.has(2) ? angleUnits(atof(w[2])) : 0);
        break;
    }
    case K_MESSAGE: {
        // The number must name a stop that an earlier STOP: line has added. Otherwise the message
        // is dropped without a warning, so the order of lines in the file matters.
        ElevatorStop* stop = Elevator_GetStop(e, int32_t(strtol(w[1], nullptr, 10)));
        if (!stop)
            break;
        Sector* s;
        Wall* wl;
        Actor* a;
        void* g;
        void* target = inf_ParseSymbol(w[2], r.sectors, &s, &wl, &a, &g);
        TargetMessage* m = Elevator_AddStopMessage(stop);
        if (!m)
            break;
        // Null when the target is SYSTEM or could not be resolved; the message is kept either way.
        m->pTarget = target;
        // The words are stop, target, command and up to two numbers. A missing or unlisted command
        // leaves the code at MECH_EVENT.
        const int code = w.has(3) ? r.keyword(w[3]) : -1;
        const int32_t a1 = int32_t(strtol(w[4], nullptr, 10)), b1 = int32_t(strtol(w[5], nullptr, 10));
        m->code = int32_t(MECH_EVENT);
        bool args = false;
        switch (code) {
        case K_NEXT_STOP: m->code = MECH_NEXT_STOP; break;
        case K_PREV_STOP: m->code = MECH_PREV_STOP; break;
        case K_GOTO_STOP: m->code = MECH_GOTO_STOP; args = true; m->data1 = a1; break;
        case K_MASTER_ON: m->code = MECH_MASTER_ON; break;
        case K_MASTER_OFF: m->code = MECH_MASTER_OFF; break;
        case K_DONE: m->code = MECH_DONE; break;
        case K_SET_BITS: m->code = MECH_SET_BITS; args = true; m->data1 = a1; m->data2 = b1; break;
        case K_CLEAR_BITS: m->code = MECH_CLEAR_BITS; args = true; m->data1 = a1; m->data2 = b1; break;
        case K_COMPLETE: m->code = MECH_COMPLETE; args = true; m->data1 = a1; break;
        case K_WAKEUP: m->code = MECH_WAKEUP; break;
        case K_USER_MSG: m->code = MECH_USER_MSG; args = true; m->data1 = a1; break;
        default: break;
        }
        // The first number is data for commands that take arguments and the event for the rest:
        // "MESSAGE: 1 HALL GOTO_STOP 2" stores data1 2 and event 0, while "MESSAGE: 1 HALL
        // NEXT_STOP 4" stores event 4.
        m->event = args ? 0 : a1;
        break;
    }
    case K_EVENT_MASK:
    case K_ENTITY_MASK:
    case K_OBJECT_MASK:
        setMasks(e->pNode, kw, w[1]);
        break;
    case K_CENTER:
        e->centerX = float(atof(w[1]));
        e->centerZ = float(atof(w[2]));
        break;
    case K_FLAGS:
        // Adds bits to those the elevator already has, from its preset or from OBJECT: lines; a
        // FLAGS: line cannot clear any.
        e->flags |= uint32_t(strtoul(w[1], nullptr, 10));
        break;
    case K_PAGE: {
        ElevatorStop* stop = Elevator_GetStop(e, int32_t(strtol(w[1], nullptr, 10)));
        if (stop)
            stop->sound = registerSound(w[2], 127);
        break;
    }
    case K_SOUND: {
        // 1 is the start sound, 2 the move sound and 3 the stop sound; lines with other numbers
        // are ignored.
        const long which = strtol(w[1], nullptr, 10);
        if (which >= 1 && which <= 3) {
            WorldSound s = registerSound(w[2], 12);
            (which == 1 ? e->startSound : which == 2 ? e->moveSound : e->stopSound) = s;
        }
        break;
    }
    case K_OBJECT:
    case K_OBJECT_EXCLUDE:
        keyItem(w, kw == K_OBJECT_EXCLUDE, true, false, kw == K_OBJECT ? &e->keyId : &e->excludeId, &e->flags, r);
        break;
    case K_DIFFICULTY:
        // The mask keeps a number in the file from setting bits of flags that have other meanings.
        e->flags |= uint32_t(strtoul(w[1], nullptr, 10)) & TRIGGER_DIFFICULTY_BITS;
        break;
    case K_ADDON:
        // Accepted without effect, so that it does not reach the warning for unknown keywords.
        break;
    default:
        // Also reached by words that are in kKeywords but have no case here, such as "PAUSE:". The
        // line is skipped and the block goes on.
        r.phs->warningPrint("Inf_Load: Unknown Elevator keyword: %s\n", w[0]);
        break;
    }
    return true;
}

// One trigger keyword line. false when the item ends or the load aborts.
bool triggerLine(Reader& r, Trigger* t, const Words& w, bool sectorTrigger)
{
    const int kw = r.keyword(w[0]);
    switch (kw) {
    case K_SEQEND:
        return false;
    case K_MASTER:
        // Clears the enabled bit whatever word follows MASTER:.
        t->flags &= ~TRIGGER_ENABLED;
        break;
    case K_CLIENT: {
        Sector* s;
        Wall* wl;
        Actor* a;
        void* g;
        void* target = inf_ParseSymbol(w[1], r.sectors, &s, &wl, &a, &g);
        // The client starts with event -1, which has all bits set, the same value that '*' gives;
        // a third word replaces it.
        TargetMessage* c = Trigger_AddClient(t, target, -1);
        if (c && w.has(2))
            c->event = int32_t(maskValue(w[2]));
        break;
    }
    case K_MESSAGE: {
        // A trigger has one message, so a later line replaces an earlier one. TRIGGER_MOVIE,
        // END_LEVEL and SPAWN_LEVEL leave message alone and can therefore be combined with a
        // command from another line.
        const int code = r.keyword(w[1]);
        const int32_t a1 = int32_t(strtol(w[2], nullptr, 10)), b1 = int32_t(strtol(w[3], nullptr, 10));
        switch (code) {
        case K_NEXT_STOP: t->message = MECH_NEXT_STOP; break;
        case K_PREV_STOP: t->message = MECH_PREV_STOP; break;
        case K_GOTO_STOP: t->message = MECH_GOTO_STOP; t->data1 = a1; break;
        case K_MASTER_ON: t->message = MECH_MASTER_ON; break;
        case K_MASTER_OFF: t->message = MECH_MASTER_OFF; break;
        case K_SET_BITS: t->message = MECH_SET_BITS; t->data1 = a1; t->data2 = b1; break;
        case K_CLEAR_BITS: t->message = MECH_CLEAR_BITS; t->data1 = a1; t->data2 = b1; break;
        case K_USER_MSG: t->message = MECH_USER_MSG; t->data1 = a1; break;
        case K_TRIGGER_MOVIE:
            if (plainName(w[2]))
                Trigger_SetName(&t->movie, w[2]);
            else
                r.phs->warningPrint("Inf_Load: movie name <%s> is not a plain name - ignored\n", w[2]);
            break;
        case K_END_LEVEL: t->flags |= TRIGGER_END_LEVEL; break;
        case K_SPAWN_LEVEL: {
            if (!plainName(w[2])) {
                r.phs->warningPrint("Inf_Load: level name <%s> is not a plain name - ignored\n", w[2]);
                break;
            }
            Trigger_SetName(&t->spawnLevel, w[2]);
            Sector* s;
            Wall* wl;
            Actor* a;
            void* g;
            // The optional fourth word names the client in the same forms as other targets;
            // without it the pointer is null.
            t->pSpawnClient = w.has(3) ? inf_ParseSymbol(w[3], r.sectors, &s, &wl, &a, &g) : nullptr;
            break;
        }
        default: t->message = MECH_EVENT; break;
        }
        break;
    }
    case K_EVENT:
        t->event = int32_t(strtol(w[1], nullptr, 10));
        break;
    case K_EVENT_MASK:
    case K_ENTITY_MASK:
    case K_OBJECT_MASK:
        setMasks(t->pNode, kw, w[1]);
        break;
    case K_OBJECT:
    case K_OBJECT_EXCLUDE:
        keyItem(w, kw == K_OBJECT_EXCLUDE, false, sectorTrigger, kw == K_OBJECT ? &t->keyId : &t->excludeId,
                &t->flags, r);
        break;
    case K_DIFFICULTY:
        t->flags |= uint32_t(strtoul(w[1], nullptr, 10)) & TRIGGER_DIFFICULTY_BITS;
        break;
    case K_SOUND:
        if (!sectorTrigger)
            t->sound = registerSound(w[1], 12);
        else
            r.phs->warningPrint("Inf_Load: Unknown Trigger keyword: %s\n", w[0]);
        break;
    case K_CONDITION:
        if (!sectorTrigger)
            break;
        break;
    default:
        // Only sector triggers report unknown keywords; on a wall trigger the line is skipped
        // silently.
        if (sectorTrigger)
            r.phs->warningPrint("Inf_Load: Unknown Trigger keyword: %s\n", w[0]);
        break;
    }
    return true;
}

// Turns the type word of a CLASS line into an elevator, through a preset or a plain class. A null
// result ends the item in sectorItem. *noElevator tells the cases apart: true for MID or a failed
// creation, false for an unknown type.
Elevator* createElevator(Reader& r, Sector* sector, const char* word, bool* noElevator)
{
    *noElevator = false;
    const int kw = r.keyword(word);
    // The first column holds positions in kKeywords, for example 30 for BASIC and 43 for
    // MOVE_CEILING. A preset of 0 or more is used and value ignored; -1 means that value is the
    // class to create.
    static const struct {
        int kw;
        int preset;   // -1: a class
        int value;
    } table[] = {
        {30, ELEV_PRESET_BASIC, 0},         {31, ELEV_PRESET_BASIC_AUTO, 0}, {34, ELEV_PRESET_MID, 0},
        {33, ELEV_PRESET_INV, 0},           {35, ELEV_PRESET_DOOR, 0},       {36, ELEV_PRESET_SWING, 0},
        {37, ELEV_PRESET_DOOR_INV, 0},      {38, ELEV_PRESET_DOOR_MID, 0},   {39, ELEV_PRESET_MORPH_SPIN1, 0},
        {40, ELEV_PRESET_MORPH_SPIN2, 0},   {41, ELEV_PRESET_MORPH_MOVE1, 0}, {42, ELEV_PRESET_MORPH_MOVE2, 0},
        {56, ELEV_PRESET_EXPLODE, 0},       {43, -1, ELEV_MOVE_CEILING},     {44, -1, ELEV_MOVE_FLOOR},
        {45, -1, ELEV_MOVE_FC},             {46, -1, ELEV_MOVE_OFFSET},      {47, -1, ELEV_MOVE_WALL},
        {48, -1, ELEV_ROTATE_WALL},         {49, -1, ELEV_SCROLL_WALL},      {50, -1, ELEV_SCROLL_FLOOR},
        {51, -1, ELEV_SCROLL_CEILING},      {52, -1, ELEV_CHANGE_LIGHT},     {53, -1, ELEV_CHANGE_WALL_LIGHT},
        {54, -1, ELEV_SLOPE_FLOOR},         {55, -1, ELEV_SLOPE_CEILING},    {85, -1, ELEV_CHANGE_FRICTION},
        {86, -1, ELEV_VELOCITY_X},          {87, -1, ELEV_VELOCITY_Y},       {88, -1, ELEV_VELOCITY_Z},
    };
    for (const auto& t : table) {
        if (t.kw != kw)
            continue;
        if (t.preset == ELEV_PRESET_MID) {
            *noElevator = true;
            return nullptr;
        }
        Elevator* e = t.preset >= 0 ? Elevator_CreatePreset(sector, t.preset) : Elevator_Create(sector, t.value);
        if (!e)
            *noElevator = true;
        return e;
    }
    r.phs->statusPrint("Level_Load: INVALID ELEVATOR TYPE\n");
    return nullptr;
}

// Reads the keyword lines of one block after its CLASS line. Returns 1 when
// the next block's CLASS line is in r.line, 0 when the item ended (SEQEND,
// end of file, abort). *atEnd tells the end of the file.
int blockLines(Reader& r, Elevator* e, Trigger* t, bool sectorTrigger, int32_t* startStop, bool* closed)
{
    *closed = false;
    while (r.next()) {
        // Tested before any keyword and anywhere in the line, so any line containing "CLASS" ends
        // the block. It stays in r.line for the caller's next pass.
        if (strstr(r.line, "CLASS")) {
            *closed = true;
            return 1;
        }
        // An elevator's MESSAGE: line uses six words, a trigger's longest line four. When neither
        // record was created, the lines are still read and dropped up to the end of the block.
        const Words w = split(r.line, e ? 7 : 5);
        if (r.keyword(w[0]) == K_SEQEND) {
            *closed = true;
            return 0;
        }
        bool go = true;
        if (e)
            go = elevatorLine(r, e, w, startStop);
        else if (t)
            go = triggerLine(r, t, w, sectorTrigger);
        // SEQEND was handled above, so a false here comes from an aborted load and leaves *closed
        // false.
        if (!go) {
            *closed = !r.aborted;
            return 0;
        }
    }
    // The file ended inside the block: *closed stays false, and sectorItem then does not set the
    // start stop.
    return 0;
}

// Reads one SECTOR item: a line with SEQ, then one or more CLASS blocks. When it returns early,
// the unread lines do no harm, because Inf_LoadWith passes over lines until the next ITEM:.
void sectorItem(Reader& r, const char* name)
{
    if (!r.next() || !strstr(r.line, "SEQ")) {
        r.phs->statusPrint("Inf_Load: NO INFO FOR SECTOR - SKIPPING SECTOR\n");
        return;
    }
    if (!r.next() || !strstr(r.line, "CLASS")) {
        r.phs->warningPrint("Inf_Load: CLASS FOR ITEM NOT FOUND - SKIPPING SECTOR\n");
        return;
    }
    // Each pass starts with a CLASS line in r.line, first read above and later left there by
    // blockLines. One sector can so get several elevators and triggers.
    for (;;) {
        Sector* sector = findSector(r, name);
        if (!sector) {
            abortLoad(r);
            return;
        }
        const Words w = split(r.line, 7);
        const int cls = r.keyword(w[1]);
        Elevator* e = nullptr;
        Trigger* t = nullptr;
        int32_t startStop = 0;
        if (cls == K_ELEVATOR) {
            bool none = false;
            e = createElevator(r, sector, w[2], &none);
            if (!e)
                return;   // an invalid type (or a MID block) ends the item
        } else if (cls == K_TRIGGER) {
            // Sector triggers have a single kind, so another type word only causes a warning. A
            // missing type word is accepted silently.
            if (w.has(2) && r.keyword(w[2]) != K_STANDARD)
                r.phs->warningPrint(r.keyword(w[2]) == K_SWITCH1
                                        ? "Inf_Load: SECTOR TRIGGER CANNOT BE OF TYPE: SWITCH1 - USING STANDARD\n"
                                        : "Inf_Load: UNRECOGNIZED SWITCH TYPE - USING STANDARD\n");
            t = Trigger_Create(TRIGGER_KIND_SECTOR, sector);
        } else {
            return;
        }
        bool closed = false;
        const int more = blockLines(r, e, t, true, &startStop, &closed);
        // Done last because the stop number refers to stops added by the block's STOP: lines.
        // Without a START: line it is stop 0.
        if (e && closed && Elevator_IsLive(e))
            Elevator_SetStartStop(e, startStop);
        if (!more || r.aborted)
            return;
    }
}

// The counterpart of sectorItem for a wall that Inf_LoadWith has already found. Only TRIGGER
// blocks are taken; another class ends the item.
void lineItem(Reader& r, const char* name, Wall* wall)
{
    if (!r.next() || !strstr(r.line, "SEQ")) {
        r.phs->warningPrint("Level_LoadInfo: NO INFO FOR SECTOR  - SKIPPING SECTOR\n");
        return;
    }
    if (!r.next() || !strstr(r.line, "CLASS")) {
        r.phs->warningPrint("Inf_Load: CLASS FOR ITEM NOT FOUND - SKIPPING SECTOR\n");
        return;
    }
    for (;;) {
        const Words w = split(r.line, 5);
        if (r.keyword(w[1]) != K_TRIGGER)
            return;
        if (!findSector(r, name)) {
            abortLoad(r);
            return;
        }
        uint32_t kind = TRIGGER_KIND_STANDARD;
        if (w.has(2)) {
            switch (r.keyword(w[2])) {
            case K_SWITCH1: kind = TRIGGER_KIND_SWITCH1; break;
            case K_TOGGLE: kind = TRIGGER_KIND_TOGGLE; break;
            case K_SINGLE: kind = TRIGGER_KIND_SINGLE; break;
            case K_STANDARD: break;
            default: r.phs->warningPrint("Inf_Load: UNRECOGNIZED SWITCH TYPE - USING STANDARD\n"); break;
            }
        }
        Trigger* t = Trigger_Create(kind, wall);
        int32_t unused = 0;
        bool closed = false;
        // With a null elevator, blockLines sends the lines to triggerLine. It returns 1 only when
        // another CLASS line is waiting, which is what the next pass needs.
        if (!blockLines(r, nullptr, t, false, &unused, &closed) || r.aborted)
            return;
    }
}

}  // namespace

// Resolves a target to an actor, generator, sector or wall. It sets the matching out pointer,
// leaves the others null and returns the same address. "HALL" is a sector, "HALL(3)" its wall at
// index 3, "HALL(#1F)" its wall numbered 31 and "!#1F" an actor or generator. Empty text and
// SYSTEM give null without an error; a bad name prints one, but does not abort the load.
void* inf_ParseSymbol(const char* text, SymbolTable* sectors, Sector** sector, Wall** wall, Actor** actor,
                      void** generator)
{
    *sector = nullptr;
    *wall = nullptr;
    *actor = nullptr;
    *generator = nullptr;
    if (!text[0] || !strcmp(text, "SYSTEM"))
        return nullptr;
    unsigned id = 0;
    // Actors are searched first, so an id that both an actor and a generator carry gives the
    // actor. The generator hook is optional.
    if (sscanf(text, "!#%X", &id) == 1) {
        if ((*actor = Actor_FindByAcadId(id)))
            return *actor;
        if (Trigger_generatorHooks.findByAcadId && (*generator = Trigger_generatorHooks.findByAcadId(id)))
            return *generator;
        return nullptr;
    }
    char name[INF_WORD + 1];
    // Works on a copy because the name is cut at '(' to look up the sector, and text is const.
    snprintf(name, sizeof name, "%s", text);
    char* open = strchr(name, '(');
    const char* inside = nullptr;
    if (open) {
        *open = 0;
        inside = open + 1;
    }
    ModuleServices* phs = inf_Services();
    if (name[0] < 'A' || name[0] > 'Z') {
        phs->errorPrint("InfLoad - Invalid symbol (must start with A-Z): \"%s\"\n", name);
        return nullptr;
    }
    Symbol* s = sectors ? Symbol_Fetch(sectors, name) : nullptr;
    if (!s || !s->value) {
        phs->errorPrint("InfLoad - Sector symbol not found: \"%s\"\n", name);
        return nullptr;
    }
    Sector* sec = reinterpret_cast<Sector*>(s->value);
    if (!inside) {
        *sector = sec;
        return sec;
    }
    // Wall numbers are hexadecimal and independent of the index. When no wall has the number, the
    // sector itself becomes the target.
    if (sscanf(inside, "#%X", &id) == 1) {
        for (int32_t i = 0; i < sec->wallCount; ++i)
            if (sec->walls[i].wallNumber == id) {
                *wall = &sec->walls[i];
                return *wall;
            }
        *sector = sec;
        return sec;
    }
    int index = -1;
    // An index is checked against wallCount, and one outside it gives null rather than the sector.
    if (sscanf(inside, "%d", &index) == 1 && index >= 0 && index < sec->wallCount) {
        *wall = &sec->walls[index];
        return *wall;
    }
    return nullptr;
}

// Returns 0 on success and 1 for a missing file, a missing or wrong header, or an aborted load.
// Skipped items only cause warnings. The file stays open; closing it is up to the caller.
int Inf_LoadWith(MFILE file, SymbolTable* sectorTable)
{
    ModuleServices* phs = inf_Services();
    phs->statusPrint("Inf_Load: Loading .inf file...\n");
    if (!file) {
        phs->statusPrint("Inf_Load: COULD NOT OPEN 'INF' FILE - INFO NOT LOADED\n");
        return 1;
    }
    Reader r{phs, file, sectorTable, {}};
    int result = 0;
    bool header = false;
    const WorldHooks* hooks = WorldHooks_Get();
    while (!r.aborted && r.next()) {
        if (!header) {
            float version = 0;
            // Lines before the header are passed over. A wrong version sets the result to 1 and
            // the search goes on, so ITEMS is not accepted until a line gives version 1.0.
            if (sscanf(r.line, "INF %f", &version) != 1)
                continue;
            if (version != 1.0f) {
                phs->warningPrint("Inf_Load: INCORRECT 'INF' FILE VERSION - INFO NOT LOADED\n");
                result = 1;
                continue;
            }
            header = true;
            continue;
        }
        int n = 0;
        if (sscanf(r.line, "ITEMS %d", &n) != 1)
            continue;
        // The count from the file is brought into the range 0 to INF_MAX_ITEMS before it controls
        // the loop and the progress display.
        if (n > INF_MAX_ITEMS) {
            phs->statusPrint("Inf_Load: TOO MANY INFO ITEMS - SKIPPING EXTRA ITEMS\n");
            n = INF_MAX_ITEMS;
        }
        if (n < 0)
            n = 0;
        if (hooks->addLoadProgress)
            hooks->addLoadProgress(10);
        if (hooks->updateLoadScreen)
            hooks->updateLoadScreen(904, 0, n, 0);
        int counted = 0;
        // Lines that are not ITEM lines are skipped without being counted, which also disposes of
        // whatever an item function left unread.
        while (counted < n && !r.aborted && r.next()) {
            char type[INF_FIRST_WORD + 1] = "", name[INF_FIRST_WORD + 1] = "";
            unsigned hex = 0;
            int num = 0;
            bool hexForm = false;
            // The hexadecimal form has to be tried first: for "NUM: #1F" the second format still
            // matches type and name, and would leave num at 0, the first wall. The second format
            // accepts a missing NUM. The width 31 needs buffers of at least 32 characters.
            if (sscanf(r.line, " ITEM: %31s NAME: %31s NUM: #%X", type, name, &hex) == 3)
                hexForm = true;
            else if (sscanf(r.line, " ITEM: %31s NAME: %31s NUM: %d", type, name, &num) < 2)
                continue;
            Wall* wall = nullptr;
            const int kind = r.keyword(type);
            // A wall is looked up for LINE items and for any item with a hexadecimal number. An
            // unknown sector aborts the load, while an unknown wall only skips the item.
            if (hexForm || kind == K_LINE) {
                Sector* sector = findSector(r, name);
                if (!sector) {
                    abortLoad(r);
                    break;
                }
                if (hexForm) {
                    for (int32_t i = 0; i < sector->wallCount; ++i)
                        if (sector->walls[i].wallNumber == hex)
                            wall = &sector->walls[i];
                } else if (num >= 0 && num < sector->wallCount) {
                    wall = &sector->walls[num];
                }
                if (!wall && (hexForm || kind == K_LINE)) {
                    if (hexForm)
                        phs->warningPrint("Level_LoadInfo: COULD NOT FIND WALL #%X in ITEM #%d - SKIPPING ITEM\n",
                                          hex, counted + 1);
                    else
                        phs->warningPrint("Level_LoadInfo: COULD NOT FIND WALL %d in ITEM #%d - SKIPPING ITEM\n",
                                          num, counted + 1);
                    continue;
                }
            }
            // Items skipped for a missing wall do not get here, so they do not use up the count
            // given by ITEMS.
            ++counted;
            if (counted % 4 == 0 && hooks->updateLoadScreen)
                hooks->updateLoadScreen(0, 0, n, counted);
            switch (kind) {
            case K_LEVEL:
                // LEVEL items are read up to SEQEND and ignored; the end of the file stops the
                // loop too.
                if (r.next() && strstr(r.line, "SEQ"))
                    while (r.next() && r.keyword(split(r.line, 1)[0]) != K_SEQEND) {
                    }
                break;
            case K_SECTOR:
                sectorItem(r, name);
                break;
            case K_LINE:
                lineItem(r, name, wall);
                break;
            default:
                phs->warningPrint("Inf_Load: INVALID ITEM TYPE: - SKIPPING ITEM\n");
                break;
            }
        }
        if (hooks->updateLoadScreen)
            hooks->updateLoadScreen(904, 0, n, n);
    }
    if (r.aborted)
        result = 1;
    if (!header)
        result = 1;
    return result;
}

int Inf_Load(MFILE file) { return Inf_LoadWith(file, Level_GetSectorSymbols()); }

// Loads an INF file as a resource. Load and free return 1 on success; a null request, a failed
// load and other operations return 0.
int Inf_ResourceHandler(ResRequest* request)
{
    ModuleServices* phs = inf_Services();
    if (!request)
        return 0;
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE f = phs->fileOpen(request->name, "rt");
        int failed = Inf_Load(f);
        // The sector names are freed whether or not the load worked. The records made from the
        // file hold pointers to sectors, so they do not depend on the table, but a later lookup by
        // name would.
        if (SymbolTable* names = Level_GetSectorSymbols())
            Symbol_FreeTable(names);
        if (f)
            phs->fileClose(f);
        if (!f || failed) {
            phs->statusPrint(".inf load FAILED!!!\n");
            return 0;
        }
        // The load produces level objects rather than a data block, so 1 is stored as the data and
        // RES_OP_FREE has nothing to release.
        Res_AddResource(request->type, request->name, 1);
        request->data = 1;
        return 1;
    }
    case RES_OP_FREE:
        return 1;
    default:
        return 0;
    }
}

// ---- Wiring ------------------------------------------------------------------------------------------

void Inf_FillWorldHooks(WorldHooks* hooks)
{
    // The hooks let the object database save, restore and free these three kinds of record without
    // calling their modules directly.
    hooks->triggerSave = Trigger_Save;
    hooks->elevatorSave = Elevator_SaveElevator;
    hooks->atxSave = Atx_SaveAtx;
    hooks->triggerRestore = Trigger_RestoreTrigger;
    hooks->elevatorRestore = Elevator_RestoreElevator;
    hooks->atxRestore = Atx_RestoreAtx;
    hooks->triggerFree = [](void* t) { Trigger_Free(static_cast<Trigger*>(t)); };
    // The pointer may belong to an elevator that is already gone; the check keeps it from being
    // freed a second time.
    hooks->elevatorFree = [](void* e) {
        if (Elevator_IsLive(static_cast<Elevator*>(e)))
            Elevator_Free(static_cast<Elevator*>(e));
    };
    hooks->atxFree = Atx_Free;
}

// Gives the level loader its way to create animated textures, swing doors and shatter triggers.
// The wrappers drop the returned pointers, so the loader does not learn of a failed creation.
void Inf_FillLevelHooks(LevelHooks* hooks)
{
    hooks->atxAttachToSector = [](intptr_t atx, Sector* s, int32_t slot, int32_t rate) {
        Atx_AttachToSector(atx, s, slot, rate);
    };
    hooks->atxAttachToWall = [](intptr_t atx, Wall* w, int32_t slot, int32_t rate) {
        Atx_AttachToWall(atx, w, slot, rate);
    };
    hooks->createSwingDoor = [](Sector* s) { Elevator_CreatePreset(s, ELEV_PRESET_SWING); };
    hooks->createShatterTrigger = [](Wall* w) { Trigger_Create(TRIGGER_KIND_SHATTER, w); };
}

// Must be called separately, since Inf_StartMechanics does not do it. Without these callbacks,
// deleting a wall or sector would leave records that still point to it.
void Inf_AddFreeCallbacks(void)
{
    // The level mechanics' records on a wall or sector go with it, in this
    // order.
    Wall_AddDeleteCallback(Atx_OnWallFree);
    Wall_AddDeleteCallback(Elevator_OnWallFree);
    Wall_AddDeleteCallback(Trigger_OnWallFree);
    Sector_AddDeleteCallback(Atx_OnSectorFree);
    Sector_AddDeleteCallback(Elevator_OnSectorFree);
    Sector_AddDeleteCallback(Trigger_OnSectorFree);
}

void Inf_WireMechanics(void)
{
    Res_RegisterType(0x494E4646u /* 'INFF' */, Inf_ResourceHandler);
    Res_RegisterType(0x41545846u /* 'ATXF' */, Atx_ResourceHandler);
}

// Loads the INF file that goes with a level's object file by replacing the extension: "town.lvt"
// leads to "town.inf". Returns 1 when the name is null or has no dot, or when the file cannot be
// opened or loaded. Unlike the resource handler, it leaves the sector names in place.
int Inf_LoadLevelInfo(const char* objectFile)
{
    ModuleServices* phs = inf_Services();
    if (!objectFile)
        return 1;
    char name[INF_LINE_SIZE];
    snprintf(name, sizeof name, "%s", objectFile);
    char* dot = strrchr(name, '.');
    // ".inf" with its terminator takes 5 bytes from the dot on, so the dot may stand at index
    // INF_LINE_SIZE - 5 at the latest.
    if (!dot || dot - name > INF_LINE_SIZE - 5)
        return 1;
    strcpy(dot, ".inf");
    MFILE f = phs->fileOpen(name, "rt");
    if (!f) {
        phs->statusPrint("Inf_Load: COULD NOT OPEN 'INF' FILE - INFO NOT LOADED\n");
        return 1;
    }
    const int failed = Inf_Load(f);
    phs->fileClose(f);
    if (failed)
        phs->statusPrint(".inf load FAILED!!!\n");
    return failed;
}

// Starts the four modules and returns 1 at the first failure, leaving those already started as
// they are. The resource types are registered only once all of them run. Inf_OpenLevel is still
// needed before a level's triggers and elevators.
int Inf_StartMechanics(ModuleServices* services)
{
    if (Trigger_SysInitialize(services, nullptr) || Trigger_SysStartup() ||
        Elevator_SysInitialize(services, nullptr) || Elevator_SysStartup() || Atx_SysInitialize(services, nullptr) ||
        Atx_SysStartup() || Inf_SysInitialize(services, nullptr) || Inf_SysStartup())
        return 1;
    Inf_WireMechanics();
    Atx_CreateSystemDefault();
    return 0;
}

// Takes things down in the reverse order of Inf_StartMechanics. The level is closed first, while
// the trigger and elevator modules are still running.
void Inf_StopMechanics(void)
{
    Inf_CloseLevel();
    Inf_SysShutdown();
    Inf_SysTerminate();
    Atx_SysShutdown();
    Atx_SysTerminate();
    Elevator_SysShutdown();
    Elevator_SysTerminate();
    Trigger_SysShutdown();
    Trigger_SysTerminate();
}

// Closes a level that is still open before opening the new one. If the triggers fail to open, the
// elevators are not tried; either failure returns 1.
int Inf_OpenLevel(void)
{
    Inf_CloseLevel();
    return Trigger_SysOpen() || Elevator_SysOpen();
}

// Closes in the reverse order of opening. The checks allow a call with nothing open, or with only
// the triggers open after a failed Inf_OpenLevel.
void Inf_CloseLevel(void)
{
    if (Elevator_IsOpen())
        Elevator_SysClose();
    if (Trigger_IsOpen())
        Trigger_SysClose();
}
