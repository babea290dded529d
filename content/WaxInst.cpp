// Sprite instances: the list of WaxInstance records, the chor interpreter,
// the frame for a view angle, and an instance's saved state.
#include <cmath>
#include <cstring>

#include "content/ContentName.h"
#include "content/Wax.h"
#include "content/WaxPrivate.h"
#include "core/ModuleLife.h"
#include "core/Res.h"
#include "world/Actor.h"
#include "world/CmmEng.h"
#include "world/WorldSave.h"

namespace {

// Keeps a linked list of sprite instances and plays the chor scripts of their costumes. Wax_Tick
// walks the list and calls wax_NextFrame, which turns elapsed time into steps; AdvanceScript then
// reads script words and RunOpcode carries out the opcodes, reporting to the instance's logic. A
// logic may call back into these functions, so the costume is unlocked before an opcode runs, and
// a free of the running instance is only marked. Wax_CalcFrame reads the word at currentFrame from
// the row that fits the view angle. Saved states are checked against the costume before they are
// applied.
ModuleLife wax_life = {"Wax", nullptr, false, false};
// Newest instance first, linked through next.
WaxInstance* wax_list;
// The instance whose script is advancing, null when none is. Nested runs save the outer value and
// put it back.
WaxInstance* wax_RunningInstance;
// Clock units per second, the divisor when elapsed time becomes script steps, so it must not be 0.
uint32_t WAX_TICKS_PER_SECOND = 1000;
WaxLogicCall wax_logicCall;
WaxShowMessage wax_showMessage;

int32_t DefaultLogicCall(const char* name, int32_t count, intptr_t* words)
{
    return CmmEng_CallFuncArgv(name, count, words);
}

// A listed record holds its own address in ID, and the ID is cleared before the memory goes back;
// a copied record therefore fails here. Reads inst, so null is not allowed.
void CheckId(const WaxInstance* inst)
{
    MR_ASSERT(wax_Services(), inst->ID == reinterpret_cast<uintptr_t>(inst));
}

// Calls the instance's logic with up to ten words.
void wax_CallLogic(const char* name, int32_t count, const intptr_t* words)
{
    // An empty logic name means nobody listens, and events are dropped.
    if (!name || !name[0])
        return;
    // The callee takes a writable array, so it gets a copy of the caller's words. The callers here
    // send at most six.
    intptr_t array[10] = {};
    if (count > 10)
        count = 10;
    for (int32_t i = 0; i < count; ++i)
        array[i] = words[i];
    (wax_logicCall ? wax_logicCall : DefaultLogicCall)(name, count, array);
}

void Event(WaxInstance* inst, int32_t code)
{
    const intptr_t words[2] = {reinterpret_cast<intptr_t>(inst->owner), code};
    wax_CallLogic(inst->logic, 2, words);
}

void Event(WaxInstance* inst, int32_t code, intptr_t value)
{
    const intptr_t words[3] = {reinterpret_cast<intptr_t>(inst->owner), code, value};
    wax_CallLogic(inst->logic, 3, words);
}

// The direction row for an angle on a chor of `dirs` rows: dirs - 1 -
// trunc(angle / 16384 * dirs), held inside the rows.
int32_t DirectionFor(int32_t angle, uint32_t dirs)
{
    if (dirs == 0)
        return 0;   // a chor without directions shows nothing from anywhere
    // With 8 rows, angle 4096 gives t = 2 and row 8 - 1 - 2 = 5; angle 0 gives the last row, 7.
    const float t = float(angle) * (1.0f / 16384.0f) * float(dirs);
    int32_t dir = int32_t(dirs) - 1 - int32_t(t);
    // Both ends go to the last row: with 8 rows, angle 16384 gives -1 and angle -4096 gives 9, and
    // both become 7.
    if (dir < 0 || dir >= int32_t(dirs))
        dir = int32_t(dirs) - 1;
    return dir;
}

// The chor the instance plays, with its costume locked (unlock after use);
// null chor when the costume has none of that number.
struct ChorView {
    const CostumeData* data;
    const CostumeChor* chor;
    const uint16_t* script;   // row 0
};

// The costume is locked even when index names no chor, so the caller unlocks on both paths. The
// pointers hold only until then, because the block can move once unlocked.
ChorView LockChor(const WaxInstance* inst, uint32_t index)
{
    ChorView v{Wax_LockCostume(inst->costume), nullptr, nullptr};
    if (v.data && index < v.data->chorCount) {
        v.chor = &Wax_Chors(v.data)[index];
        v.script = Wax_Script(v.data, v.chor);
    }
    return v;
}

void Unlock(const WaxInstance* inst)
{
    Wax_UnlockCostume(inst->costume);
}

bool Listed(const WaxInstance* inst)
{
    for (WaxInstance* i = wax_list; i; i = i->next)
        if (i == inst)
            return true;
    return false;
}

void Release(WaxInstance* inst)
{
    // Walks the links rather than the records, so the head and a later record are taken out the
    // same way.
    WaxInstance** link = &wax_list;
    while (*link && *link != inst)
        link = &(*link)->next;
    if (*link)
        *link = inst->next;
    // Drops the use that Wax_CreateInstance took.
    Res_Free(reinterpret_cast<intptr_t>(inst->costume));
    inst->ID = 0;
    wax_Services()->memFree(inst);
}

}  // namespace

ModuleServices* wax_Services(void)
{
    return ModuleLife_Services(&wax_life);
}

void Wax_SetLogicCaller(WaxLogicCall call)
{
    wax_logicCall = call;
}

void Wax_SetMessageShower(WaxShowMessage show)
{
    wax_showMessage = show;
}

WaxLogicCall Wax_GetLogicCaller(void)
{
    return wax_logicCall;
}

WaxShowMessage Wax_GetMessageShower(void)
{
    return wax_showMessage;
}

// ---- Life cycle ---------------------------------------------------------------------

int Wax_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&wax_life, services, desc, Wax_SysInitialize) != 0)
        return 1;
    // A rate below 1 would be cut to 0 and make the step calculation divide by zero, so 1000
    // stands in for it.
    WAX_TICKS_PER_SECOND = uint32_t(services && services->fTimerRate >= 1.0f ? services->fTimerRate : 1000.0f);
    if (desc) {
        desc->terminate = Wax_SysTerminate;
        desc->startup = Wax_SysStartup;
        desc->shutdown = Wax_SysShutdown;
        // Writes the section header alone; instance states go out one by one through
        // Wax_SaveInstance.
        desc->save = [](SaveTransferFunc transfer) {
            if (ModuleLife_SaveHeader(&wax_life, transfer, ModuleTag("WaxB"), "Saving: Wax System ") != 0) {
                ModuleLife_Failed(&wax_life);
                return 1;
            }
            ModuleLife_Success(&wax_life);
            return 0;
        };
        desc->restore = [](SaveTransferFunc transfer) {
            if (ModuleLife_RestoreHeader(&wax_life, transfer, ModuleTag("WaxB")) != 0)
                return 1;
            ModuleLife_Success(&wax_life);
            return 0;
        };
    }
    return 0;
}

void Wax_SysTerminate(void)
{
    ModuleLife_Terminate(&wax_life);
}

int Wax_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&wax_life) != 0)
        return 1;
    ModuleLife_Started(&wax_life);
    return 0;
}

void Wax_SysShutdown(void)
{
    ModuleLife_Shutdown(&wax_life);
    // The costume uses go with the resource system's own shutdown.
    while (wax_list) {
        // Read before the record is freed.
        WaxInstance* next = wax_list->next;
        wax_list->ID = 0;
        wax_Services()->memFree(wax_list);
        wax_list = next;
    }
    wax_RunningInstance = nullptr;
}

// ---- Instances ----------------------------------------------------------------------

WaxInstance* Wax_CreateInstance(intptr_t costume)
{
    if (!costume)
        return nullptr;
    ModuleServices* phs = wax_Services();
    auto* inst = static_cast<WaxInstance*>(phs->memAlloc(sizeof(WaxInstance)));
    if (!inst)
        return nullptr;
    // Zero bytes select chor 0, row 0 and position 0, with no owner and an empty logic name, which
    // mutes events.
    std::memset(inst, 0, sizeof *inst);
    inst->ID = reinterpret_cast<uintptr_t>(inst);
    // One use of the resource; a costume made outside the resource system
    // (tests, tools) is simply not counted.
    Res_AddRef(ResType("WAXF"), costume);
    inst->costume = reinterpret_cast<MHANDLE>(costume);
    // Starting from now keeps the first tick from counting time before the instance existed.
    inst->lastTime = phs->getTime();
    inst->flags = CHOR_RUNNING;
    // Wax_Tick walks forward from the head, so an instance added by a logic during a tick is first
    // advanced in the next one.
    inst->next = wax_list;
    wax_list = inst;
    return inst;
}

void Wax_FreeInstance(WaxInstance* inst)
{
    if (!inst)
        return;
    CheckId(inst);
    // The script run still uses this record after the logic returns. The mark makes AdvanceScript
    // stop, and Wax_Tick releases the record when it sees the mark.
    if (inst == wax_RunningInstance) {
        inst->freed = 1;
        return;
    }
    if (!Listed(inst))
        return;
    Release(inst);
}

uint32_t Wax_IsPlaying(const WaxInstance* inst)
{
    CheckId(inst);
    return inst->flags & CHOR_RUNNING;
}

uint32_t Wax_IsPaused(const WaxInstance* inst)
{
    CheckId(inst);
    return inst->flags & CHOR_PAUSED;
}

int Wax_SetLogic(WaxInstance* inst, Actor* owner, const char* name)
{
    CheckId(inst);
    // A result of 32 means no terminator within the field: 31 characters fit, 32 are refused
    // before anything is written. A null name counts as empty and removes the logic.
    const size_t n = name ? strnlen(name, sizeof inst->logic) : 0;
    if (n >= sizeof inst->logic)
        return 1;
    std::memcpy(inst->logic, name ? name : "", n);
    inst->logic[n] = 0;
    inst->owner = owner;
    return 0;
}

int Wax_SetOwner(WaxInstance* inst, Actor* owner)
{
    CheckId(inst);
    inst->owner = owner;
    return 0;
}

int Wax_SetColorMap(WaxInstance* inst, MHANDLE colorMap)
{
    CheckId(inst);
    inst->colorMap = colorMap;
    return 0;
}

MHANDLE Wax_GetColorMap(const WaxInstance* inst)
{
    CheckId(inst);
    return inst->colorMap;
}

int32_t Wax_GetChor(const WaxInstance* inst)
{
    if (!inst)
        return -1;
    CheckId(inst);
    return int32_t(inst->chor);
}

int Wax_SetChor(WaxInstance* inst, uint32_t n)
{
    CheckId(inst);
    // A chor whose first opcodes start a chor again (directly or through a
    // logic) would nest without end.
    static int nesting;
    // The count is shared by all instances, so a chain that runs through the logics of several
    // sprites also stops at eight levels.
    if (nesting >= 8) {
        wax_Services()->errorPrint("Wax_SetChor: Chors start each other without end\n");
        return 1;
    }
    // The lock is held just long enough to check the number and fetch the row count, and is given
    // back before any logic runs.
    ChorView v = LockChor(inst, n);
    const uint32_t dirs = v.chor ? v.chor->dirCount : 0;
    Unlock(inst);
    if (!v.chor)
        return 1;
    const uint32_t now = wax_Services()->getTime();
    inst->lastTime = now;
    inst->chor = n;
    inst->position = 0;
    inst->currentFrame = 0;
    inst->modDir = DirectionFor(inst->angle, dirs);
    // CHOR_RESTARTED tells an AdvanceScript already running on this instance that chor and
    // position are new, so it stops instead of writing its old position over them.
    inst->flags = (inst->flags | CHOR_RUNNING | CHOR_RESTARTED) & ~uint32_t(CHOR_PAUSED);
    ++nesting;
    Event(inst, LOGIC_MSG_CHOR_START, intptr_t(n));
    // One explicit step, whatever the clock says, brings up the first frame word at once and runs
    // the opcodes in front of it.
    wax_NextFrame(inst, 1, now);
    --nesting;
    return 0;
}

int Wax_SetAngle(WaxInstance* inst, int16_t angle)
{
    CheckId(inst);
    inst->angle = angle;
    // The row depends on the chor's own direction count. Position stays, so the script goes on at
    // the same place in the new row; without a chor only the angle is stored.
    ChorView v = LockChor(inst, inst->chor);
    if (v.chor)
        inst->modDir = DirectionFor(angle, v.chor->dirCount);
    Unlock(inst);
    return 1;
}

int Wax_Resume(WaxInstance* inst)
{
    CheckId(inst);
    if (!(inst->flags & CHOR_PAUSED))
        return 1;
    // wax_NextFrame keeps moving lastTime during a pause, so the paused time is not caught up.
    inst->flags &= ~uint32_t(CHOR_PAUSED);
    return 0;
}

namespace {

// Runs one opcode of the script, its operand count and first operands read
// (up to five, `have` of them present); the opcodes that end the advance
// clear *steps. True when the opcode moved the position itself (a goto or
// a loop); otherwise the caller steps over its operands.
bool RunOpcode(WaxInstance* inst, uint16_t opcode, uint32_t count, const uint16_t* ops, uint32_t have,
               uint32_t length, uint32_t* steps)
{
    switch (opcode) {
    case CHOR_OP_SHADE_ON:
        if (inst->owner)
            inst->owner->flags |= ACTOR_SHADE | ACTOR_FLAGS_DIRTY;
        return false;
    case CHOR_OP_SHADE_OFF:
        if (inst->owner)
            inst->owner->flags = (inst->owner->flags & ~uint32_t(ACTOR_SHADE)) | ACTOR_FLAGS_DIRTY;
        return false;
    case CHOR_OP_MESSAGE:
        // Operands count messages from 1, the callback from 0: operand 5 shows message 4.
        if (count >= 1 && wax_showMessage)
            wax_showMessage(int32_t(ops[0]) - 1);
        return false;
    case CHOR_OP_DELETE:
        // Code 94 asks the logic to free the instance. As the script is running, Wax_FreeInstance
        // only sets freed, which is what the test after the event looks for. Without a logic the
        // opcode does nothing.
        if (inst->logic[0]) {
            Event(inst, 94);
            if (!inst->freed)
                wax_Services()->warningPrint("Wax terminated but logic did not free the instance!\n");
        }
        return false;
    case CHOR_OP_PAUSE:
        // The caller still moves past the operands, so after Wax_Resume the script goes on with
        // the next word.
        inst->flags |= CHOR_PAUSED;
        *steps = 0;
        Event(inst, LOGIC_MSG_CHOR_PAUSE);
        return false;
    case CHOR_OP_GOTO:
        if (count < 1)
            return false;
        // A target beyond the row is held at length, which AdvanceScript treats as past the end;
        // the logic is told the operand as written.
        inst->position = ops[0] < length ? ops[0] : length;
        Event(inst, LOGIC_MSG_CHOR_GOTO, intptr_t(ops[0]));
        return true;
    case CHOR_OP_CALL: {
        // The owner comes first, then at most five operands, which fills the six places: operands
        // 7 and 9 make a call with three words.
        intptr_t args[6] = {reinterpret_cast<intptr_t>(inst->owner)};
        for (uint32_t k = 0; k < have; ++k)
            args[k + 1] = ops[k];
        wax_CallLogic(inst->logic, int32_t(have + 1), args);
        return false;
    }
    case CHOR_OP_SETCHOR:
        // If Wax_SetChor refuses, the present script goes on after the operands.
        if (count >= 1)
            Wax_SetChor(inst, ops[0]);
        return false;
    case CHOR_OP_SIGNAL:
        if (count >= 1)
            Event(inst, LOGIC_MSG_CHOR_SIGNAL, intptr_t(ops[0]));
        return false;
    case CHOR_OP_LOOP:
        inst->position = 0;
        Event(inst, LOGIC_MSG_CHOR_GOTO);
        return true;
    case CHOR_OP_END:
        // Cleared before the event, so a logic that answers with Wax_SetChor sets the flag again
        // and keeps it. currentFrame is untouched, and the last frame stays visible.
        inst->flags &= ~uint32_t(CHOR_RUNNING);
        *steps = 0;
        Event(inst, LOGIC_MSG_CHOR_END);
        return false;
    default:
        wax_Services()->errorPrint("wax_NextFrame: Illegal opcode (%d)\n", int(opcode));
        return false;
    }
}

// Plays `steps` frame words of the instance's script from its position;
// opcodes on the way run without taking a step. Ends early when the chor
// is gone or empty, an opcode ends the advance, the instance is freed or
// restarted, or a row runs opcodes without ever reaching a frame word.
void AdvanceScript(WaxInstance* inst, uint32_t steps)
{
    // Opcodes take no steps: a row that runs more opcodes than it has
    // words without reaching a frame word would never end.
    uint32_t opsWithoutFrame = 0;
    while (steps > 0 && !inst->freed) {
        // The script is read afresh each round: a logic called by an
        // opcode may have switched the chor.
        ChorView v = LockChor(inst, inst->chor);
        if (!v.chor || v.chor->length == 0) {
            Unlock(inst);
            break;
        }
        const uint32_t L = v.chor->length;
        const uint32_t row = uint32_t(inst->modDir) < v.chor->dirCount ? uint32_t(inst->modDir) : 0;
        const uint16_t* words = v.script + size_t(row) * L;
        // A count or operand beyond the row reads as 0 instead of running into the next row's
        // words.
        auto word = [&](uint32_t k) -> uint16_t { return k < L ? words[k] : 0; };
        if (inst->position >= L) {
            // Past the end of a script without an end opcode: the last
            // frame word shown stays.
            inst->position = L;
            // Still uses up a step, or the loop would not end.
            --steps;
            Unlock(inst);
            continue;
        }
        const uint16_t w = words[inst->position];
        if (!(w & 0x8000)) {
            // Stores the script position, not the frame number, because Wax_CalcFrame reads the
            // same position in whichever row faces the viewer.
            inst->currentFrame = inst->position;
            ++inst->position;
            --steps;
            opsWithoutFrame = 0;
            Unlock(inst);
            continue;
        }
        // With a row of 4 words, five opcodes in succession may run and the sixth stops the
        // advance, which breaks a goto that circles among opcodes.
        if (++opsWithoutFrame > L + 1) {
            Unlock(inst);
            wax_Services()->errorPrint("wax_NextFrame: Script runs no frame\n");
            break;
        }
        // The count is signed: 0xFFFF reads as -1 and is taken as no operands.
        const int16_t signedCount = int16_t(word(inst->position + 1));
        const uint32_t count = signedCount > 0 ? uint32_t(signedCount) : 0;
        inst->position += 2;
        // An opcode at position 4 with 7 operands gives operandsAt = 6; five operands are copied,
        // and the script goes on at 13.
        const uint32_t operandsAt = inst->position;
        uint16_t ops[5] = {};
        const uint32_t have = count < 5 ? count : 5;
        for (uint32_t k = 0; k < have; ++k)
            ops[k] = word(operandsAt + k);
        // The operands are copied by now, so the block need not stay locked while a logic runs.
        Unlock(inst);
        // The flag can linger from an earlier Wax_SetChor; clearing it here makes the test after
        // the opcode see only a restart that happened during it.
        inst->flags &= ~uint32_t(CHOR_RESTARTED);
        const bool jumped = RunOpcode(inst, w, count, ops, have, L, &steps);
        if (inst->flags & CHOR_RESTARTED)
            break;
        // The operands the opcode left unread are skipped.
        if (!jumped)
            inst->position = operandsAt + count;
    }
}

}  // namespace

uint8_t wax_NextFrame(WaxInstance* inst, uint32_t steps, uint32_t now)
{
    CheckId(inst);
    // Nothing more runs once a free is marked; returning 1 lets Wax_Tick release the record.
    if (inst->freed)
        return 1;
    // An opcode or logic can start another advance inside this one, so the outer instance is kept
    // and put back at the end.
    WaxInstance* outer = wax_RunningInstance;
    wax_RunningInstance = inst;
    const uint32_t restartedOnEntry = inst->flags & CHOR_RESTARTED;
    bool advanced = false;
    if (!(inst->flags & CHOR_RUNNING) || (inst->flags & CHOR_PAUSED)) {
        // Time spent stopped or paused is discarded here rather than played later.
        inst->lastTime = now;
    } else {
        ChorView v = LockChor(inst, inst->chor);
        const uint32_t rate = v.chor ? v.chor->rate : 0;
        const uint32_t length = v.chor ? v.chor->length : 0;
        Unlock(inst);
        if (steps == 0) {
            // A lastTime ahead of the clock, possible after a restore, would wrap the unsigned
            // difference into a huge step count.
            if (inst->lastTime > now)
                inst->lastTime = now;
            // At rate 10 and 1000 units per second, 250 units give 2500 / 1000 = 2 steps. The
            // 64-bit product keeps long gaps from overflowing.
            steps = uint32_t(uint64_t(rate) * (now - inst->lastTime) / WAX_TICKS_PER_SECOND);
        }
        // With 0 steps lastTime stays, so short ticks add up: at rate 10, ticks of 16 ms yield a
        // step on the seventh, at 112 ms.
        if (steps != 0 && length != 0) {
            advanced = true;
            AdvanceScript(inst, steps);
            inst->lastTime = now;
        }
        if (!advanced && steps != 0)
            inst->lastTime = now;
    }
    // Puts the flag back as found. The advance inside Wax_SetChor clears it while running opcodes,
    // yet the outer AdvanceScript must still see it.
    inst->flags = (inst->flags & ~uint32_t(CHOR_RESTARTED)) | restartedOnEntry;
    wax_RunningInstance = outer;
    return inst->freed;
}

void Wax_Tick(void)
{
    const uint32_t now = wax_Services()->getTime();
    WaxInstance* inst = wax_list;
    while (inst) {
        const uint8_t freed = wax_NextFrame(inst, 0, now);
        // Read after the advance, because a logic may have freed the neighbour meanwhile.
        WaxInstance* next = inst->next;
        if (freed)
            Release(inst);
        inst = next;
    }
}

int Wax_CalcFrame(const WaxInstance* inst, int32_t viewAngle, CostumeFrame* out)
{
    if (!inst || !out)
        return 1;
    CheckId(inst);
    ChorView v = LockChor(inst, inst->chor);
    int result = 1;
    // A loaded chor has no directions only when its length is 0, so D is at least 1 from here on.
    if (v.chor && v.chor->length && inst->currentFrame < v.chor->length) {
        const uint32_t D = v.chor->dirCount;
        // The view angle is cut to 16 signed bits first: 0xF000 counts as -4096.
        const int32_t diff = int32_t(int16_t(uint16_t(viewAngle))) - int32_t(inst->angle);
        const float t = float(diff) * (1.0f / 16384.0f) * float(D);
        uint32_t dir = uint32_t(int32_t(D) - 1 - int32_t(t));
        // dir is unsigned, so a negative row is caught here too: with 8 rows, a difference of
        // 16384 gives 7 - 8 = -1, a huge value, and the last row is used.
        if (dir >= D) {
            wax_Services()->errorPrint("Wax_CalcFrame: error in calculation, value exceeds ndirs\n");
            dir = D - 1;
        }
        const uint16_t frameIndex = v.script[size_t(dir) * v.chor->length + inst->currentFrame];
        // A chor that has not reached a frame word yet shows nothing.
        if (!(frameIndex & 0x8000) && frameIndex < v.data->frameCount) {
            *out = Wax_Frames(v.data)[frameIndex];
            result = 0;
        }
    }
    Unlock(inst);
    return result;
}

int Wax_GetExtent(const WaxInstance* inst, float* halfWidth, float* height)
{
    if (!inst)
        return 1;
    CheckId(inst);
    const CostumeData* data = Wax_LockCostume(inst->costume);
    int result = 1;
    // Frame 0 is measured whatever frame is showing, so the extent does not change as the script
    // plays. The outputs stay untouched on failure.
    if (data && data->frameCount && Wax_Frames(data)[0].layerCount) {
        const FrameLayer& l = Wax_Frames(data)[0].layers[0];
        *halfWidth = l.worldWidth * 0.5f;
        *height = l.worldHeight;
        result = 0;
    }
    Wax_UnlockCostume(inst->costume);
    return result;
}

int32_t Wax_FindFramePos(intptr_t costume, uint32_t chor, uint32_t n)
{
    MHANDLE h = reinterpret_cast<MHANDLE>(costume);
    const CostumeData* data = Wax_LockCostume(h);
    int32_t result = -1;
    if (data && chor < data->chorCount) {
        const CostumeChor& c = Wax_Chors(data)[chor];
        const uint16_t* row = Wax_Script(data, &c);
        uint32_t k = 0;
        // Reads straight through without following gotos; n counts from 0. For the words 0xFFFD 1
        // 5 3 4 and n = 1, the opcode is skipped to position 3, that frame word is number 0, and
        // the result is 4.
        for (uint32_t pos = 0; pos < c.length;) {
            const uint16_t w = row[pos];
            if (w & 0x8000) {
                const int16_t count = pos + 1 < c.length ? int16_t(row[pos + 1]) : 0;
                pos += 2 + uint32_t(count > 0 ? count : 0);
            } else if (k == n) {
                result = int32_t(pos);
                break;
            } else {
                ++k;
                ++pos;
            }
        }
    }
    Wax_UnlockCostume(h);
    return result;
}

WaxInstance* Wax_GetFirstInstance(void)
{
    return wax_list;
}

// ---- Saved state --------------------------------------------------------------------

namespace {

struct SavedState {
    uint32_t lastTime;
    uint16_t angle;
    uint32_t modDir, chor, position, currentFrame, flags;
    uint8_t freed;
    char logic[32];
};

// Serves saving and restoring alike, as transfer decides the direction. The order of the calls is
// the stream format.
int TransferState(SaveTransferFunc transfer, SavedState* s)
{
    if (WorldSave_U32(transfer, &s->lastTime) || WorldSave_U16(transfer, &s->angle) ||
        WorldSave_U32(transfer, &s->modDir) || WorldSave_U32(transfer, &s->chor) ||
        WorldSave_U32(transfer, &s->position) || WorldSave_U32(transfer, &s->currentFrame) ||
        WorldSave_U32(transfer, &s->flags) || WorldSave_U8(transfer, &s->freed))
        return 1;
    // A logic name longer than the field is read whole and refused below.
    char name[256];
    std::memcpy(name, s->logic, sizeof s->logic);
    if (WorldSave_String(transfer, name, sizeof name))
        return 1;
    // The stream itself is intact, so this returns 0 and leaves the refusal to StateFits, which
    // takes no freed byte above 1.
    if (std::strlen(name) >= sizeof s->logic) {
        s->logic[0] = 0;
        s->freed = 0xFF;   // marks the state unusable
        return 0;
    }
    std::memcpy(s->logic, name, std::strlen(name) + 1);
    return 0;
}

// The saved fields fit the costume: chor, row and positions inside it.
bool StateFits(MHANDLE costume, const SavedState& s)
{
    if (s.freed > 1)
        return false;
    const CostumeData* data = Wax_LockCostume(costume);
    bool ok = false;
    if (data && s.chor < data->chorCount) {
        const CostumeChor& c = Wax_Chors(data)[s.chor];
        // position may equal length, meaning past the end, but currentFrame is used as an index:
        // in a row of 6 words, position 6 passes and currentFrame 6 does not.
        ok = (c.dirCount == 0 ? s.modDir == 0 : s.modDir < c.dirCount) && s.position <= c.length &&
             (c.length == 0 || s.currentFrame < c.length);
    } else if (data && data->chorCount == 0) {
        ok = s.chor == 0 && s.position == 0 && s.currentFrame == 0;
    }
    Wax_UnlockCostume(costume);
    return ok;
}

// Owner, color map, costume and list link are not part of the saved state and stay as they are.
void Apply(WaxInstance* inst, const SavedState& s)
{
    inst->lastTime = s.lastTime;
    inst->angle = int16_t(s.angle);
    inst->modDir = int32_t(s.modDir);
    inst->chor = s.chor;
    inst->position = s.position;
    inst->currentFrame = s.currentFrame;
    inst->flags = s.flags & (CHOR_RUNNING | CHOR_PAUSED | CHOR_RESTARTED);
    inst->freed = s.freed;
    std::memcpy(inst->logic, s.logic, sizeof inst->logic);
}

// Reads what follows the present byte: the name and the state.
int ReadNameAndState(SaveTransferFunc transfer, char* name, SavedState* s)
{
    name[0] = 0;
    if (WorldSave_String(transfer, name, 256))
        return 1;
    std::memset(s, 0, sizeof *s);
    return TransferState(transfer, s);
}

}  // namespace

int Wax_SaveInstance(SaveTransferFunc transfer, const WaxInstance* inst)
{
    uint8_t present = inst ? 1 : 0;
    if (WorldSave_U8(transfer, &present))
        return 1;
    if (!inst)
        return 0;
    CheckId(inst);
    char name[512] = "";
    // A costume whose name cannot be had is written with an empty name, so the fields after it
    // keep their places.
    if (!Res_GetName(reinterpret_cast<intptr_t>(inst->costume), name, sizeof name))
        name[0] = 0;
    if (WorldSave_String(transfer, name, 256))
        return 1;
    SavedState s{inst->lastTime, uint16_t(inst->angle), uint32_t(inst->modDir), inst->chor, inst->position,
                 inst->currentFrame, inst->flags, inst->freed, {}};
    std::memcpy(s.logic, inst->logic, sizeof s.logic);
    return TransferState(transfer, &s);
}

int Wax_RestoreInstance(SaveTransferFunc transfer, WaxInstance** out)
{
    *out = nullptr;
    uint8_t present = 0;
    if (WorldSave_U8(transfer, &present))
        return 1;
    if (!present)
        return 0;
    char name[256];
    SavedState s;
    // Name and state are read in full before the costume is requested, so a missing costume still
    // leaves the stream at the end of this record.
    if (ReadNameAndState(transfer, name, &s))
        return 1;
    // A costume is a member of the game's archives: a plain name, never a path.
    if (!Content_IsPlainName(name)) {
        wax_Services()->errorPrint("Wax_RestoreInstance: Costume name <%s> refused.\n", name);
        return 1;
    }
    const intptr_t costume = Res_Alloc(ResType("WAXF"), name);
    if (!costume) {
        wax_Services()->errorPrint("Wax_RestoreInstance: Can't load costume <%s>\n", name);
        return 0;
    }
    WaxInstance* inst = StateFits(reinterpret_cast<MHANDLE>(costume), s) ? Wax_CreateInstance(costume) : nullptr;
    // Drops the use from Res_Alloc after Wax_CreateInstance has taken its own, so the costume
    // stays in use in between; when no instance was made, no use from here remains.
    Res_Free(costume);
    if (!inst) {
        wax_Services()->errorPrint("Wax_RestoreInstance: Saved state of <%s> refused\n", name);
        return 0;
    }
    Apply(inst, s);
    *out = inst;
    return 0;
}

int Wax_RestoreInto(SaveTransferFunc transfer, WaxInstance* inst)
{
    uint8_t present = 0;
    if (WorldSave_U8(transfer, &present))
        return 1;
    if (!present)
        return 0;
    char name[256];
    SavedState s;
    if (ReadNameAndState(transfer, name, &s))
        return 1;
    if (!inst)
        return 0;
    CheckId(inst);
    // The check is made against the costume the instance already has; the saved name serves only
    // the message. A refused state leaves the instance unchanged, and 0 lets the restore go on.
    if (!StateFits(inst->costume, s)) {
        wax_Services()->errorPrint("Wax_RestoreInstance: Saved state of <%s> refused\n", name);
        return 0;
    }
    Apply(inst, s);
    return 0;
}
