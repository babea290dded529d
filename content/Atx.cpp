// Animated textures: the 'ATXF' reader, running instances, messages,
// network updates and saved games; the default pickup sound and the system
// default texture.
#include "content/Atx.h"

#include <cstdio>
#include <cstring>

#include "content/Level.h"
#include "content/Texture.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "world/DB.h"
#include "world/MechHooks.h"
#include "world/NetMsg.h"
#include "world/Sector.h"
#include "world/Wall.h"
#include "world/Trigger.h"
#include "world/WorldSave.h"

// Runs animated textures as small programs. A resource load turns a text file into an AtxProgram,
// an instruction table behind a handle that instances can share. An AtxInstance keeps its own
// program counter, rate and last tick, and sits both in the atx_running list and on a logic node
// of its sector or wall. Atx_Tick turns elapsed time into steps and atx_UpdateAtx spends them;
// messages and network records move the counter and force one step. Instances are attached only
// while the module is started, and they hold no use of the program, so the resource must outlive
// them.
static ModuleLife atx_life = {"Atx", nullptr, false, false};
static AtxInstance* atx_running;
// Divisor of the step arithmetic, so it must never be 0; Atx_SysInitialize keeps 1000 when the
// timer rate comes out as 0.
static uint32_t atx_ticksPerSecond = 1000;
static intptr_t atx_defaultPickupSound;

static ModuleServices* atx_Services(void) { return ModuleLife_Services(&atx_life); }

// ---- Life cycle ----------------------------------------------------------------------------------

int Atx_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    int result = ModuleLife_Initialize(&atx_life, services, desc, Atx_SysInitialize);
    if (result == 0) {
        uint32_t tps = uint32_t(atx_Services()->fTimerRate);
        atx_ticksPerSecond = tps ? tps : 1000;
        if (desc) {
            desc->terminate = Atx_SysTerminate;
            desc->startup = Atx_SysStartup;
            desc->shutdown = Atx_SysShutdown;
            desc->save = Atx_SysSave;
            desc->restore = Atx_SysRestore;
            desc->pause = []() { return 0; };
            desc->resume = []() {};
        }
    }
    return result;
}

void Atx_SysTerminate(void) { ModuleLife_Terminate(&atx_life); }

int Atx_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&atx_life))
        return 1;
    atx_running = nullptr;
    ModuleLife_Started(&atx_life);
    return 0;
}

void Atx_SysShutdown(void)
{
    // The nodes went with the level; only the records are left.
    while (AtxInstance* a = atx_running) {
        // The head moves on before the record is freed, since next lies inside that record.
        atx_running = a->next;
        atx_Services()->memFree(a);
    }
    if (atx_defaultPickupSound && Level_hooks.unregisterDigi)
        Level_hooks.unregisterDigi(atx_defaultPickupSound);
    atx_defaultPickupSound = 0;
    ModuleLife_Shutdown(&atx_life);
}

// Writes only the module header. The state of an instance goes through Atx_SaveAtx, and the tag
// here must equal the one in Atx_SysRestore.
int Atx_SysSave(SaveTransferFunc transfer)
{
    return ModuleLife_SaveHeader(&atx_life, transfer, ModuleTag("AtxB"), "Saving: Atx System");
}

int Atx_SysRestore(SaveTransferFunc transfer)
{
    if (ModuleLife_RestoreHeader(&atx_life, transfer, ModuleTag("AtxB")))
        return 1;
    ModuleLife_Success(&atx_life);
    return 0;
}

AtxInstance* Atx_GetFirst(void) { return atx_running; }

// ---- Programs ------------------------------------------------------------------------------------

static uint32_t atx_Type(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Drops the trailing carriage return and newline a line read in "rb" keeps.
static void atx_Chomp(char* line)
{
    size_t n = strlen(line);
    // Loops so that both characters of a "\r\n" ending go; testing n first keeps an empty line
    // from being read before its start.
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
}

static void atx_Unknown(ModuleServices* phs, const char* line)
{
    phs->warningPrint("atx_LoadAtxFile: Unknown directive in atx file:\n");
    phs->warningPrint("<%s>\n", line);
}

// One instruction line into the program; returns 1 when it was a TEXTURE line.
static int atx_ReadInstruction(ModuleServices* phs, AtxProgram* p, const char* line)
{
    char word[ATX_LINE_SIZE] = "";
    int number = 0;
    AtxInstruction in{0, 0};
    if (sscanf(line, " TEXTURE %127s", word) == 1) {
        // Each TEXTURE instruction takes its own use of the resource, even when a name repeats,
        // and atx_FreeCode gives each one back.
        intptr_t tex = Res_Alloc(atx_Type("TXTM"), word);
        if (!tex) {
            phs->warningPrint("atx_LoadAtxFile: Unable to load texture element <%s> using system default\n", word);
            tex = Res_Alloc(atx_Type("TXTM"), "DEFAULT.PCX");
        }
        if (!tex) {
            phs->warningPrint("atx_LoadAtxFile: default load failed... serious error\n");
            // Nothing is stored, but the line still counts as a TEXTURE line, so the loader's
            // count against INST stays in step with the file.
            return 1;
        }
        // A borrowed copy of the handle for atx_Attach to show at once; it is not a second use and
        // is not freed separately.
        if (!p->hFirstTexture)
            p->hFirstTexture = tex;
        in = {ATX_OP_TEXTURE, tex};
        p->pCode[p->count++] = in;
        return 1;
    }
    // A negative rate becomes 0, at which Atx_Tick finds no steps and the instance no longer moves
    // by itself.
    if (sscanf(line, " RATE %d", &number) == 1) {
        in = {ATX_OP_RATE, intptr_t(number < 0 ? 0 : number)};
    } else if (sscanf(line, " START_SOUND %d %119s", &number, word) == 2) {
        char file[ATX_LINE_SIZE + 8];
        // The file names the sound without its extension. If no sound hook is set the operand is
        // 0, which atx_PlaySound and atx_FreeCode both skip.
        snprintf(file, sizeof file, "%s.wav", word);
        in = {ATX_OP_START_SOUND, Level_hooks.registerDigi ? Level_hooks.registerDigi(file, number) : 0};
    } else if (sscanf(line, " GOTO %d", &number) == 1) {
        // A target outside the table runs the last instruction.
        in = {ATX_OP_GOTO, intptr_t(number < 0 ? 0x7FFFFFFF : number)};
    } else if (Level_MatchKeyword(line, "STOP")) {
        in = {ATX_OP_STOP, 0};
    } else {
        atx_Unknown(phs, line);
        return 0;
    }
    p->pCode[p->count++] = in;
    return 0;
}

// Gives back what the instructions hold before the table itself goes, because the handles are
// stored only there. It leaves a null table with a count of 0, and the caller still has to unlock
// and free the program's handle.
static void atx_FreeCode(AtxProgram* p)
{
    for (int i = int(p->count) - 1; i >= 0; --i) {
        const AtxInstruction& in = p->pCode[i];
        if (in.op == ATX_OP_TEXTURE && in.operand)
            Res_Free(in.operand);
        else if (in.op == ATX_OP_START_SOUND && in.operand && Level_hooks.unregisterDigi)
            Level_hooks.unregisterDigi(in.operand);
    }
    if (p->pCode)
        atx_Services()->memFree(p->pCode);
    p->pCode = nullptr;
    p->count = 0;
}

// Returns null only when the handle cannot be had or the header is wrong. Trouble further on is
// reported or passed over and still yields a program, possibly one with no instructions, which
// atx_UpdateAtx leaves alone.
MHANDLE atx_LoadAtxFile(MFILE file, const char* name)
{
    ModuleServices* phs = atx_Services();
    MHANDLE h = phs->handleAlloc(sizeof(AtxProgram));
    if (!h) {
        phs->errorPrint("atx_LoadAtxFile: Handle allocation failed, unable to load <%s>\n", name);
        return nullptr;
    }
    auto* p = static_cast<AtxProgram*>(phs->handleLock(h));
    memset(p, 0, sizeof *p);
    p->hSelf = h;
    char line[ATX_LINE_SIZE];
    int major = 0, minor = 0;
    // The comma expression trims the line between reading and parsing and always yields 0, so it
    // never causes the failure itself.
    if (!Level_ParseLineWith(phs, file, line, sizeof line, 0) || (atx_Chomp(line), 0) ||
        sscanf(line, " ATX %d.%d", &major, &minor) != 2) {
        phs->warningPrint("atx_LoadAtxFile: Expecting 'ATX (major#).(minor#)' got <%s>\n", line);
        phs->handleUnlock(h);
        phs->handleFree(h);
        return nullptr;
    }
    if (major != 1 || minor != 0) {
        phs->warningPrint("atx_LoadAtxFile: Invalid version# <%d,%d> supported version is: <%d.%d>\n", major, minor,
                          1, 0);
        phs->handleUnlock(h);
        phs->handleFree(h);
        return nullptr;
    }
    bool haveInst = false;
    while (Level_ParseLineWith(phs, file, line, sizeof line, 0)) {
        atx_Chomp(line);
        int n = 0;
        // Only the first INST line counts; a second one is reported as unknown, so the table is
        // allocated at most once.
        if (haveInst || sscanf(line, " INST %d", &n) != 1) {
            atx_Unknown(phs, line);
            continue;
        }
        haveInst = true;
        if (n <= 0 || n > int(ATX_MAX_INSTRUCTIONS)) {
            phs->warningPrint("atx_LoadAtxFile: INST %d is outside 1..%d in <%s>\n", n, int(ATX_MAX_INSTRUCTIONS),
                              name);
            continue;
        }
        // Room for n + 1 instructions: the n TEXTURE lines and what lies
        // between them must fit; a program that needs more is cut there.
        p->capacity = uint16_t(n + 1);
        p->pCode = static_cast<AtxInstruction*>(phs->memAlloc(sizeof(AtxInstruction) * p->capacity));
        if (!p->pCode) {
            p->capacity = 0;
            continue;
        }
        int textures = 0;
        // Ends after n TEXTURE lines, not n instructions. Lines after the last of them return to
        // the outer loop and are reported as unknown.
        while (textures < n && Level_ParseLineWith(phs, file, line, sizeof line, 0)) {
            atx_Chomp(line);
            if (p->count >= p->capacity) {
                phs->warningPrint("atx_LoadAtxFile: more than %d instructions in <%s>, <%s> dropped\n",
                                  int(p->capacity), name, line);
                // A dropped line does not add to textures, so reading goes on to the end of the
                // file, warning for each further line.
                continue;
            }
            textures += atx_ReadInstruction(phs, p, line);
        }
    }
    phs->handleUnlock(h);
    return h;
}

// Answers the resource system with 1 for done and 0 for failed or not handled. After a successful
// load the resource table keeps the program's handle, and it comes back here in request->data to
// be freed or measured.
int Atx_ResourceHandler(ResRequest* request)
{
    ModuleServices* phs = atx_Services();
    if (!request)
        return 0;
    switch (request->op) {
    case RES_OP_LOAD: {
        MFILE f = phs->fileOpen(request->name, "rb");
        if (!f)
            return 0;
        MHANDLE h = atx_LoadAtxFile(f, request->name);
        phs->fileClose(f);
        if (!h)
            return 0;
        // If the resource is not accepted nobody else knows the handle, so the code and the handle
        // are released here.
        if (Res_AddResource(request->type, request->name, intptr_t(h)) != 1) {
            auto* p = static_cast<AtxProgram*>(phs->handleLock(h));
            atx_FreeCode(p);
            phs->handleUnlock(h);
            phs->handleFree(h);
            return 0;
        }
        request->data = intptr_t(h);
        return 1;
    }
    case RES_OP_FREE: {
        auto h = reinterpret_cast<MHANDLE>(request->data);
        if (!h)
            return 1;
        auto* p = static_cast<AtxProgram*>(phs->handleLock(h));
        atx_FreeCode(p);
        phs->handleUnlock(h);
        phs->handleFree(h);
        return 1;
    }
    case RES_OP_SIZE:
        if (request->data) {
            auto h = reinterpret_cast<MHANDLE>(request->data);
            auto* p = static_cast<AtxProgram*>(phs->handleLock(h));
            // Adds to the result, so sizes from several requests can pile up. It counts the
            // allocated capacity, not the instructions in use.
            request->result += intptr_t(sizeof(AtxProgram) + sizeof(AtxInstruction) * p->capacity);
            phs->handleUnlock(h);
        }
        return 1;
    default:
        return 0;
    }
}

// ---- Instances ------------------------------------------------------------------------------------

static AtxProgram* atx_Lock(intptr_t program)
{
    return program ? static_cast<AtxProgram*>(atx_Services()->handleLock(reinterpret_cast<MHANDLE>(program)))
                   : nullptr;
}
static void atx_Unlock(intptr_t program)
{
    if (program)
        atx_Services()->handleUnlock(reinterpret_cast<MHANDLE>(program));
}

// The flags decide how the untyped target is cast, so ATX_ON_SECTOR must be set exactly when the
// target is a sector. The changed bit is set along with the new texture.
static void atx_Show(AtxInstance* a, intptr_t texture)
{
    const uint32_t slot = a->slot & 3;
    if (a->flags & ATX_ON_SECTOR) {
        auto* s = static_cast<Sector*>(a->target);
        s->textures[slot] = texture;
        s->flags2 |= SECTOR_F2_CHANGED;
    } else {
        auto* w = static_cast<Wall*>(a->target);
        w->textures[slot] = texture;
        w->flags2 |= WALL_F2_CHANGED;
    }
}

static AtxInstance* atx_Attach(intptr_t program, void* target, uint16_t kind, int32_t slot, int32_t rate)
{
    ModuleServices* phs = atx_Services();
    // Only a running module keeps instances: its shutdown frees them, and an
    // instance made while it was stopped would outlive its level and its
    // heap in the list that the next run ticks.
    if (!program || !target || !atx_life.started)
        return nullptr;
    auto* a = static_cast<AtxInstance*>(phs->memAlloc(sizeof(AtxInstance)));
    if (!a)
        return nullptr;
    memset(a, 0, sizeof *a);
    // The record's own address serves as its id; Atx_Free sets it to 0 before releasing the
    // memory.
    a->id = reinterpret_cast<uintptr_t>(a);
    a->rate = rate < 0 ? 0 : uint32_t(rate);
    a->pc = 0;
    // No TEXTURE instruction has run yet. The first texture shown below does not count as a frame.
    a->frame = ATX_NO_FRAME;
    a->lastTick = phs->getTime();
    a->flags = kind;
    a->target = target;
    a->slot = uint32_t(slot) & 3;
    a->hProgram = program;
    // Node and instance point at each other, which atx_FreeOn relies on. The record is linked into
    // atx_running only once the node exists, so a failure here just frees it.
    a->node = DB_AddLogic(target, a, LOGIC_TYPE_ATX, atx_HandleMessage);
    if (!a->node) {
        phs->memFree(a);
        return nullptr;
    }
    a->node->eventMask = 0x2000;
    a->next = atx_running;
    atx_running = a;
    AtxProgram* p = atx_Lock(program);
    if (p && p->hFirstTexture)
        atx_Show(a, p->hFirstTexture);
    atx_Unlock(program);
    return a;
}

AtxInstance* Atx_AttachToSector(intptr_t program, Sector* sector, int32_t slot, int32_t rate)
{
    return atx_Attach(program, sector, ATX_ON_SECTOR, slot, rate);
}

AtxInstance* Atx_AttachToWall(intptr_t program, Wall* wall, int32_t slot, int32_t rate)
{
    return atx_Attach(program, wall, ATX_ON_WALL, slot, rate);
}

static void atx_Unlink(AtxInstance* a)
{
    // Walks the links themselves rather than the records, so removing the head needs no special
    // case. An instance that is not in the list changes nothing.
    for (AtxInstance** p = &atx_running; *p; p = &(*p)->next)
        if (*p == a) {
            *p = a->next;
            return;
        }
}

// Takes the instance off its sector or wall and out of the running list before the memory goes;
// otherwise a message or the next tick would reach a dead record. Null is accepted, and the
// program is not released.
void Atx_Free(void* instance)
{
    auto* a = static_cast<AtxInstance*>(instance);
    if (!a)
        return;
    if (a->node)
        DB_RemoveLogic(a->target, a->node);
    atx_Unlink(a);
    a->id = 0;
    atx_Services()->memFree(a);
}

static void atx_FreeOn(void* object, LogicNode* const* head)
{
    // Starts again from the head after each removal, since the node just removed and its next
    // pointer can no longer be used.
    for (;;) {
        LogicNode* node = *head;
        while (node && !(node->logicType & LOGIC_TYPE_ATX))
            node = node->next;
        if (!node)
            return;
        auto* a = static_cast<AtxInstance*>(node->data);
        // Atx_Free removes the node itself. A node whose data does not point back to it is taken
        // off alone, so no foreign record is freed.
        if (a && a->node == node)
            Atx_Free(a);
        else
            DB_RemoveLogic(object, node);
    }
}

void Atx_OnSectorFree(Sector* sector)
{
    if (sector)
        atx_FreeOn(sector, &sector->logics);
}

void Atx_OnWallFree(Wall* wall)
{
    if (wall)
        atx_FreeOn(wall, &wall->logics);
}

static void atx_PlaySound(AtxInstance* a, intptr_t sound)
{
    if (!sound || !Mech_hooks.playSoundAtPosition)
        return;
    Sector* s;
    float x, z;
    if (a->flags & ATX_ON_SECTOR) {
        s = static_cast<Sector*>(a->target);
        // A sector's sound comes from the middle of its bounds: minX 0 and maxX 64 give x = 32. A
        // wall's comes from its first vertex, whose second number is z.
        x = (s->minX + s->maxX) * 0.5f;
        z = (s->minZ + s->maxZ) * 0.5f;
    } else {
        auto* w = static_cast<Wall*>(a->target);
        s = w->pSectorOwner;
        x = w->pV1 ? w->pV1[0] : 0.0f;
        z = w->pV1 ? w->pV1[1] : 0.0f;
    }
    Mech_hooks.playSoundAtPosition(reinterpret_cast<WorldSound>(sound), s, x, s ? s->floorHeight : 0.0f, z, 64, 127,
                                   4);
    if (Mech_hooks.trace) {
        if (a->flags & ATX_ON_SECTOR)
            Mech_hooks.trace("Mech: animated texture of sector %d plays its sound\n", s ? s->index : -1);
        else
            Mech_hooks.trace("Mech: animated texture of sector %d wall %d plays its sound\n", s ? s->index : -1,
                             static_cast<Wall*>(a->target)->wallIndex);
    }
}

// Runs the program from the instance's counter. Positive steps are timed and halt at a waiting
// instance. Negative steps are forced: -1 runs until one texture is shown, or a STOP is met, even
// while the instance waits. Only a texture or an illegal opcode uses up a step; jumps, rate
// changes and sounds are free.
void atx_UpdateAtx(AtxInstance* a, int32_t steps)
{
    AtxProgram* p = atx_Lock(a->hProgram);
    if (!p || !p->count || !p->pCode) {
        atx_Unlock(a->hProgram);
        return;
    }
    const bool manual = steps < 0;
    int64_t remaining = manual ? -int64_t(steps) : steps;
    int64_t ran = 0;
    // Instructions that use no step may run at most once each in a row: a
    // loop of jumps that never shows a texture or stops ends the run.
    int32_t free = 0;
    const int32_t last = int32_t(p->count) - 1;
    // A rate far above the frame rate asks for more steps than anyone sees:
    // one update runs a bounded number of instructions and the instance
    // goes on from there at the next tick.
    int32_t budget = ATX_MAX_RUN;
    while (remaining > 0 && budget-- > 0) {
        if ((a->flags & ATX_WAITING) && !manual)
            break;
        // Brings a counter outside the program back to its nearest end before it is used as an
        // index.
        if (a->pc < 0 || a->pc > last)
            a->pc = a->pc < 0 ? 0 : last;
        const AtxInstruction& in = p->pCode[a->pc];
        bool advance = true;
        switch (in.op) {
        case ATX_OP_GOTO:
            a->pc = in.operand >= intptr_t(p->count) ? last : int32_t(in.operand);
            advance = false;
            ++free;
            break;
        case ATX_OP_STOP:
            // The counter stays on the STOP itself, so atx_Step counts forward and back from
            // there.
            a->flags |= ATX_WAITING;
            remaining = 0;
            advance = false;
            break;
        case ATX_OP_RATE: {
            const uint32_t now = atx_Services()->getTime();
            const uint32_t r = uint32_t(in.operand);
            if (manual) {
                a->lastTick = now;
            } else if (a->rate) {
                // Charges the steps already run at the old rate, then converts the remaining time
                // at the new one. With 1000 ticks a second, 500 ticks at rate 10 are 5 steps; if
                // RATE 20 comes after 2 of them, lastTick moves on by 200 and the other 300 ticks
                // give 6 steps.
                a->lastTick += uint32_t(uint64_t(ran) * atx_ticksPerSecond / a->rate);
                if (int32_t(now - a->lastTick) < 0)
                    a->lastTick = now;
            } else {
                a->lastTick = now;
            }
            a->rate = r;
            // A forced run keeps its step count, as it was asked for a texture and not for a
            // length of time.
            if (!manual) {
                remaining = int64_t(uint64_t(now - a->lastTick) * r / atx_ticksPerSecond);
                ran = 0;
            }
            ++free;
            break;
        }
        case ATX_OP_TEXTURE:
            atx_Show(a, in.operand);
            // Records the instruction's index, not the texture, which is what lets a saved game
            // find the picture again.
            a->frame = a->pc;
            --remaining;
            ++ran;
            free = 0;
            break;
        case ATX_OP_START_SOUND:
            atx_PlaySound(a, in.operand);
            ++free;
            break;
        default:
            atx_Services()->warningPrint("atx_UpdateAtx: Illegal opcode <%d> !!!\n", int(in.op));
            --remaining;
            ++ran;
            free = 0;
            break;
        }
        // The counter does not move past the last instruction, so a program that ends without a
        // jump repeats it.
        if (advance && a->pc < last)
            ++a->pc;
        // With 3 instructions, the fourth free one in a row ends the run.
        if (free > int32_t(p->count))
            break;
    }
    // Unlocked only after the loop, because in refers straight into the program's table.
    atx_Unlock(a->hProgram);
}

void Atx_Tick(void)
{
    const uint32_t now = atx_Services()->getTime();
    for (AtxInstance* a = atx_running; a; a = a->next) {
        // A clock that stands behind the instance (a restored game) restarts it from now.
        if (int32_t(now - a->lastTick) < 0)
            a->lastTick = now;
        const uint64_t steps = uint64_t(now - a->lastTick) * a->rate / atx_ticksPerSecond;
        // Leaves lastTick alone so that short frames add up. At rate 12 and 1000 ticks a second,
        // 16 ticks give 0 steps, but once 84 have gathered, 84 * 12 / 1000 gives 1.
        if (!steps)
            continue;
        // Capped so the count stays positive as an int32_t; a negative one would be taken for a
        // forced run.
        atx_UpdateAtx(a, int32_t(steps > 0x7FFFFFFF ? 0x7FFFFFFF : steps));
        // Also moves on for a waiting instance, so the time spent waiting is not made up in a
        // burst later.
        a->lastTick = now;
    }
}

// The three ways of stepping a waiting instance: 1 forward, -1 back, or to an index.
static void atx_Step(AtxInstance* a, int32_t how, int32_t index)
{
    AtxProgram* p = atx_Lock(a->hProgram);
    const int32_t count = p ? int32_t(p->count) : 0;
    atx_Unlock(a->hProgram);
    if (count <= 0)
        return;
    // With 5 instructions and a STOP at 2, forward starts at 3 and back at 1; forward from 4 wraps
    // to 0.
    if (how > 0)
        a->pc = a->pc + 1 >= count ? 0 : a->pc + 1;
    else if (how < 0)
        a->pc = a->pc - 1 < 0 ? count - 1 : a->pc - 1;   // back from the first wraps to the last
    else if (index >= 0 && index < count)
        a->pc = index;
    else
        return;
    // A forced step, so the new texture shows at once and does not wait for the next tick.
    atx_UpdateAtx(a, -1);
}

void atx_HandleMessage(void* instance, uint32_t code, const uint32_t* words)
{
    auto* a = static_cast<AtxInstance*>(instance);
    // Messages count only while the program stands at a STOP; a running animation ignores them.
    // The codes that step it clear the flag first, so that later ticks carry on from the new
    // place.
    if (!(a->flags & ATX_WAITING))
        return;
    switch (code) {
    case MECH_NEXT_STOP:
    case MECH_SWITCH_TOGGLE:
    case MECH_SWITCH_FLIP:
        a->flags &= ~ATX_WAITING;
        atx_Step(a, 1, 0);
        break;
    case MECH_PREV_STOP:
    case MECH_SWITCH_BACK:
        a->flags &= ~ATX_WAITING;
        atx_Step(a, -1, 0);
        break;
    case MECH_GOTO_STOP:
    case MECH_SWITCH_GOTO: {
        a->flags &= ~ATX_WAITING;
        // Read as signed, so that 0xFFFFFFFE means -2, one back, and 0xFFFFFFFF means -1, one
        // forward. Other values are instruction indexes, and one outside the program leaves the
        // counter where it was.
        const int32_t d = int32_t(words[1]);
        if (d == -2)
            atx_Step(a, -1, 0);
        else if (d == -1)
            atx_Step(a, 1, 0);
        else
            atx_Step(a, 0, d);
        break;
    }
    default:
        break;
    }
}

int Atx_NetUpdate(const uint8_t* record, uint32_t length)
{
    uint16_t states[512];
    uint32_t first = 0, count = 512;
    if (NetMsg_BreakDbmSetAtxState100(record, length, &first, &count, states))
        return 0;
    AtxInstance* a = atx_running;
    // Instances are known here only by their place in the running list: states[i] belongs to the
    // one at first + i. As new instances go in at the head, an attachment shifts the places of the
    // older ones.
    for (uint32_t i = 0; i < first && a; ++i)
        a = a->next;
    for (uint32_t i = 0; i < count && a; ++i, a = a->next) {
        if (states[i] == ATX_NO_FRAME)
            continue;
        AtxProgram* p = atx_Lock(a->hProgram);
        const uint32_t n = p ? p->count : 0;
        atx_Unlock(a->hProgram);
        // An index past the end of the local program is ignored. A valid one is forced, so it
        // shows even on a waiting instance, whose waiting flag remains set.
        if (states[i] < n) {
            a->pc = states[i];
            atx_UpdateAtx(a, -1);
        }
    }
    return 0;
}

// ---- Saved games -------------------------------------------------------------------------------------

int Atx_SaveAtx(SaveTransferFunc transfer, void* instance)
{
    auto* a = static_cast<AtxInstance*>(instance);
    char name[256] = "";
    // The program is saved by name, since its handle means nothing in a later run; Atx_RestoreAtx
    // loads it again from this name.
    Res_GetName(a->hProgram, name, sizeof name);
    uint16_t flags = a->flags;
    uint32_t slot = a->slot, rate = a->rate, pc = uint32_t(a->pc), frame = uint32_t(a->frame), last = a->lastTick;
    // The order of these fields is the record's layout and must match the reads in Atx_RestoreAtx.
    if (WorldSave_U16(transfer, &flags) || WorldSave_U32(transfer, &slot) || WorldSave_String(transfer, name, sizeof name))
        return 1;
    return WorldSave_U32(transfer, &rate) || WorldSave_U32(transfer, &pc) || WorldSave_U32(transfer, &frame) ||
           WorldSave_U32(transfer, &last);
}

int Atx_RestoreAtx(SaveTransferFunc transfer, void* object)
{
    ModuleServices* phs = atx_Services();
    uint16_t flags = 0;
    uint32_t slot = 0, rate = 0, pc = 0, frame = 0, last = 0;
    char name[256] = "";
    // Everything is read before the program is loaded, so a broken record can return with nothing
    // to release.
    if (WorldSave_U16(transfer, &flags) || WorldSave_U32(transfer, &slot) ||
        WorldSave_String(transfer, name, sizeof name) || WorldSave_U32(transfer, &rate) ||
        WorldSave_U32(transfer, &pc) || WorldSave_U32(transfer, &frame) || WorldSave_U32(transfer, &last))
        return 1;
    intptr_t program = Res_Alloc(atx_Type("ATXF"), name);
    if (!program)
        return 1;
    AtxProgram* p = atx_Lock(program);
    const uint32_t count = p ? p->count : 0;
    // A saved frame must be a TEXTURE instruction, because its operand is shown as a texture
    // below. The count is 0 when there is no program, so the bounds test also guards p.
    const bool frameOk = frame == ATX_NO_FRAME || (frame < count && p->pCode[frame].op == ATX_OP_TEXTURE);
    const intptr_t frameTexture = frame < count && frameOk ? p->pCode[frame].operand : 0;
    atx_Unlock(program);
    // A program with no instructions is let through whatever its counter, as atx_UpdateAtx never
    // runs it.
    if ((count && pc >= count) || !frameOk || slot > 3) {
        phs->errorPrint("Atx_RestoreAtx: Saved state does not fit program <%s>.\n", name);
        Res_Free(program);
        return 1;
    }
    AtxInstance* a = nullptr;
    // The object's own class is checked against the saved flags before the cast. The rate of 12 is
    // only a filler until the saved one is set below.
    if ((flags & ATX_ON_SECTOR) && World_ClassOf(object) == WORLD_TAG_SECTOR)
        a = Atx_AttachToSector(program, static_cast<Sector*>(object), int32_t(slot), 12);
    else if ((flags & ATX_ON_WALL) && World_ClassOf(object) == WORLD_TAG_WALL)
        a = Atx_AttachToWall(program, static_cast<Wall*>(object), int32_t(slot), 12);
    else
        phs->errorPrint("Atx_RestoreAtx: Illegal atx type flags.\n");
    if (!a) {
        Res_Free(program);
        return 1;
    }
    // The level's texture table holds the program; this restore's use is not kept.
    Res_Free(program);
    // Replaces what attaching set up, including the waiting bit, so an animation saved at a STOP
    // still waits there.
    a->flags = flags;
    a->slot = slot;
    a->rate = rate;
    a->pc = int32_t(pc);
    a->frame = int32_t(frame);
    const uint32_t now = phs->getTime();
    // A saved tick later than the present clock would make the elapsed time negative: with now at
    // 5000 and last at 90000, counting starts at 5000.
    a->lastTick = int32_t(now - last) < 0 ? now : last;
    if (frame != ATX_NO_FRAME)
        atx_Show(a, frameTexture);
    return 0;
}

// ---- The default pickup sound and the system default texture -----------------------------------------

int Atx_SetDefaultPickupSound(const char* name)
{
    if (atx_defaultPickupSound && Level_hooks.unregisterDigi)
        Level_hooks.unregisterDigi(atx_defaultPickupSound);
    atx_defaultPickupSound = name && Level_hooks.registerDigi ? Level_hooks.registerDigi(name, 64) : 0;
    return atx_defaultPickupSound ? 0 : 1;
}

intptr_t Atx_GetDefaultPickupSound(void) { return atx_defaultPickupSound; }

void Atx_CreateSystemDefault(void)
{
    ModuleServices* phs = atx_Services();
    MHANDLE info = phs->handleAlloc(sizeof(TextureInfo));
    MHANDLE pixels = phs->handleAlloc(64);
    // The texture needs both blocks, so if one is missing the other is given back and no default
    // is made.
    if (!info || !pixels) {
        if (info)
            phs->handleFree(info);
        if (pixels)
            phs->handleFree(pixels);
        return;
    }
    auto* t = static_cast<TextureInfo*>(phs->handleLock(info));
    memset(t, 0, sizeof *t);
    t->hPixels = pixels;
    t->width = t->height = 7;
    t->bytesPerPixel = 1;
    // 7 * 7 pixels of one byte each.
    t->size = 49;
    t->heightShift = 3;
    t->flags = 6;
    phs->handleUnlock(info);
    auto* px = static_cast<uint8_t*>(phs->handleLock(pixels));
    memset(px, 0, 64);
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y)
            px[x * 7 + y] = (x == 0 || y == 0 || x == 6 || y == 6) ? 17 : 16;
    phs->handleUnlock(pixels);
    // Once added, both handles stay with the resource. If it is refused they are freed here, the
    // pixels separately, since freeing the info handle does not follow hPixels.
    if (Res_AddResource(atx_Type("TXTM"), "sysdef.pcx", intptr_t(info)) != 1) {
        phs->handleFree(pixels);
        phs->handleFree(info);
    }
}
