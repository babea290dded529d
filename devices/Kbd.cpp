/*
 * Turns raw key events into key states and typed keys for a chain of keyboard contexts.
 * Kbd_KeyEvent offers each event to the contexts from the newest to the oldest, and the masks of
 * each decide what it records and whether a press goes further. Readers then poll a context's key
 * table or take entries from its typed ring. The contexts hang on kbd_head, and kbd_default stands
 * in where an entry point accepts 0. Initialization must supply the services before a context can
 * be created, and start-up creates the default one.
 */
#include "devices/Kbd.h"

#include <array>
#include <cctype>
#include <cstring>

#include "core/ModuleLife.h"

namespace {

typedef std::array<char, KBD_KEY_COUNT> KeyChars;

// Fills a character table of the US layout's main block. Both tables share
// the control characters and the numeric pad's few characters; the left
// arrow of the pad (key 75) erases like backspace.
constexpr KeyChars makeTable(const char* digitRow, const char* topRow, const char* homeRow,
                             const char* bottomRow)
{
    // Keys not set below stay 0, meaning no character. Each row is indexed by scan code: the first
    // character of homeRow lands on key 30 and its last on key 41, so the strings must hold at
    // least 12, 12, 12 and 10 characters.
    KeyChars t{};
    for (int i = 0; i < 12; ++i) t[2 + i] = digitRow[i];
    for (int i = 0; i < 12; ++i) t[16 + i] = topRow[i];
    for (int i = 0; i < 12; ++i) t[30 + i] = homeRow[i];
    for (int i = 0; i < 10; ++i) t[44 + i] = bottomRow[i];
    t[14] = 8;      // backspace
    t[15] = 9;      // tab
    t[28] = 10;     // enter gives a line feed
    t[43] = '\\';   // the same shifted and unshifted
    t[55] = '*';
    t[57] = ' ';
    t[74] = '-';
    t[75] = 8;
    t[78] = '+';
    return t;
}

constexpr KeyChars kbd_unshifted = makeTable("1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./");
constexpr KeyChars kbd_shifted = makeTable("!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"`", "ZXCVBNM<>?");

enum : uint32_t {
    KBD_SCAN_CTRL = 29,
    KBD_SCAN_LSHIFT = 42,
    KBD_SCAN_RSHIFT = 54,
    KBD_SCAN_ALT = 56,
};

}  // namespace

static ModuleLife kbd_life = {"Kbd", nullptr, false, false};
// Head of the doubly linked list, newest context first. The default context is also a member of
// this list.
static KbdContext* kbd_head;
static KbdContext* kbd_default;

// Reports through the installed services when there are any, so checks also work before
// initialization. The line is passed in by the entry point, so the report points there and not at
// the helper.
static void kbd_Fail(const char* expression, int line)
{
    if (kbd_life.phs)
        kbd_life.phs->assertFail(expression, __FILE__, line);
    else
        Services_AssertFail(expression, __FILE__, line);
}

// The context an entry point works on: 0 means the default one.
static KbdContext* kbd_Check(KbdContext* context, int line)
{
    if (!context)
        context = kbd_default;
    if (!context)
        kbd_Fail("pContext != ((void *)0)", line);
    // Kbd_CreateContext stores the block's own address in id, and freeing clears it. A pointer to
    // something else is therefore unlikely to match.
    if (context->id != reinterpret_cast<uintptr_t>(context))
        kbd_Fail("(uintptr_t)(pContext) == (pContext)->id", line);
    return context;
}

static uint32_t kbd_CheckKey(uint32_t key, int line)
{
    if (key >= KBD_KEY_COUNT)
        kbd_Fail("key < 0x80", line);
    return key;
}

// BUFFER_OUT is the highest mask index, so this one comparison bounds the masks array.
static void kbd_CheckMask(uint32_t mask, int line)
{
    if (mask > BUFFER_OUT)
        kbd_Fail("(ULONG)idMask <= BUFFER_OUT", line);
}

// Each mask holds one bit per key, eight to a byte. Key 30 is bit 6 of byte 3, as 30 >> 3 is 3 and
// 30 & 7 is 6.
static bool kbd_InMask(const KbdContext* context, uint32_t mask, uint32_t key)
{
    return (context->masks[mask][key >> 3] >> (key & 7)) & 1;
}

// Leaves the masks, id and links alone, so the context keeps its filters and its place in the
// chain.
static void kbd_ClearState(KbdContext* context)
{
    context->writeCount = 0;
    context->readCount = 0;
    context->modifiers = 0;
    memset(context->keys, 0, sizeof context->keys);
}

static uint32_t kbd_ModifierOf(uint32_t key)
{
    switch (key) {
    case KBD_SCAN_CTRL: return KBD_MOD_CTRL;
    case KBD_SCAN_LSHIFT: return KBD_MOD_LSHIFT;
    case KBD_SCAN_RSHIFT: return KBD_MOD_RSHIFT;
    case KBD_SCAN_ALT: return KBD_MOD_ALT;
    default: return 0;
    }
}

static void kbd_PushTyped(KbdContext* context, uint32_t entry)
{
    // The count goes up before the store, so the first entry lands in slot 1; Kbd_GetTypedKeyEx
    // steps in the same order. The counts themselves are not wrapped, only the slot index is.
    context->writeCount++;
    context->typed[uint32_t(context->writeCount) % KBD_RING_SIZE] = entry;
}

static void kbd_FreeAll(void)
{
    while (kbd_head) {
        KbdContext* context = kbd_head;
        // The link must be read before the block is released.
        kbd_head = context->next;
        context->id = 0;
        kbd_life.phs->memFree(context);
    }
    kbd_default = nullptr;
}

int Kbd_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&kbd_life, services, desc, Kbd_SysInitialize) != 0)
        return 1;
    if (desc) {
        desc->terminate = Kbd_SysTerminate;
        desc->startup = Kbd_SysStartup;
        desc->shutdown = Kbd_SysShutdown;
        desc->save = Kbd_SysSave;
        desc->restore = Kbd_SysRestore;
        // Pausing reports success and changes nothing, so the states and typed keys stay as they
        // are.
        desc->pause = [] { return 0; };
        desc->resume = [] {};
    }
    return 0;
}

void Kbd_SysTerminate(void)
{
    // The flag is taken before ModuleLife_Terminate runs, so the decision to free rests on the
    // earlier state. kbd_FreeAll still goes through kbd_life.phs, which must remain usable after
    // that call.
    bool wasInitialised = kbd_life.initialised;
    ModuleLife_Terminate(&kbd_life);
    if (wasInitialised)
        kbd_FreeAll();
}

int Kbd_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&kbd_life) != 0)
        return 1;
    // Shutdown keeps the contexts, so a later start-up finds the default one still there and
    // reuses it with its masks.
    if (!kbd_default) {
        kbd_default = Kbd_CreateContext();
        if (!kbd_default) {
            ModuleLife_Failed(&kbd_life);
            return 1;
        }
    }
    ModuleLife_Started(&kbd_life);
    return 0;
}

void Kbd_SysShutdown(void)
{
    ModuleLife_Shutdown(&kbd_life);
}

// Only the header goes to the transfer function; key states, typed keys and masks are not written
// by this function.
int Kbd_SysSave(SaveTransferFunc transfer)
{
    int result = ModuleLife_SaveHeader(&kbd_life, transfer, ModuleTag("KbdB"), "Saving: Kbd System ");
    if (result)
        ModuleLife_Failed(&kbd_life);
    else
        ModuleLife_Success(&kbd_life);
    return result ? 1 : 0;
}

int Kbd_SysRestore(SaveTransferFunc transfer)
{
    // The states are cleared before anything is read, so they are empty even when the restore
    // fails.
    Kbd_ResetAll();
    kbd_life.phs->statusPrint("Restoring: Kbd System \n");
    const uint32_t expected[3] = {ModuleTag("KbdB"), 1, 0};
    // The three words must arrive in this order with these values. The first failed transfer or
    // mismatch ends the restore with 1.
    for (uint32_t want : expected) {
        uint32_t word = 0;
        if (ModuleLife_TransferDword(transfer, &word) != 0 || word != want) {
            ModuleLife_Failed(&kbd_life);
            return 1;
        }
    }
    ModuleLife_Success(&kbd_life);
    return 0;
}

// Returns null before initialization, as the memory comes from the services table, and null when
// the allocation fails.
KbdContext* Kbd_CreateContext(void)
{
    if (!kbd_life.phs)
        return nullptr;
    KbdContext* context = static_cast<KbdContext*>(kbd_life.phs->memAlloc(sizeof(KbdContext)));
    if (!context)
        return nullptr;
    memset(context, 0, sizeof *context);
    context->id = reinterpret_cast<uintptr_t>(context);
    // With every bit set, a new context records all keys and passes them all on, so adding it
    // takes nothing from the older ones. This has to follow the memset that zeroes the block.
    memset(context->masks, 0xFF, sizeof context->masks);
    // Linking at the head puts the new context first in line for events, which lets its masks hold
    // keys back from the contexts created earlier.
    context->next = kbd_head;
    context->prev = nullptr;
    if (kbd_head)
        kbd_head->prev = context;
    kbd_head = context;
    return context;
}

// Here 0 means nothing to do, unlike the entry points where it selects the default context.
void Kbd_DestroyContext(KbdContext* context)
{
    if (!context)
        return;
    kbd_Check(context, __LINE__);
    if (kbd_head == context)
        kbd_head = context->next;
    if (context->prev)
        context->prev->next = context->next;
    if (context->next)
        context->next->prev = context->prev;
    // Forgetting the default keeps kbd_default from pointing at freed memory; the next start-up
    // then creates another.
    if (kbd_default == context)
        kbd_default = nullptr;
    context->id = 0;
    kbd_life.phs->memFree(context);
}

KbdContext* Kbd_GetDefaultContext(void)
{
    return kbd_default;
}

void Kbd_ResetMask(KbdContext* context, uint32_t mask)
{
    context = kbd_Check(context, __LINE__);
    kbd_CheckMask(mask, __LINE__);
    memset(context->masks[mask], 0xFF, sizeof context->masks[mask]);
}

void Kbd_ClearMask(KbdContext* context, uint32_t mask)
{
    context = kbd_Check(context, __LINE__);
    kbd_CheckMask(mask, __LINE__);
    memset(context->masks[mask], 0, sizeof context->masks[mask]);
}

// After Kbd_ClearMask, this builds up a mask that lets through chosen keys only; Kbd_MaskKeyOff
// does the reverse from a full mask.
void Kbd_MaskKeyOn(KbdContext* context, uint32_t mask, uint32_t key)
{
    context = kbd_Check(context, __LINE__);
    kbd_CheckMask(mask, __LINE__);
    key = kbd_CheckKey(key, __LINE__);
    context->masks[mask][key >> 3] |= uint8_t(1u << (key & 7));
}

void Kbd_MaskKeyOff(KbdContext* context, uint32_t mask, uint32_t key)
{
    context = kbd_Check(context, __LINE__);
    kbd_CheckMask(mask, __LINE__);
    key = kbd_CheckKey(key, __LINE__);
    context->masks[mask][key >> 3] &= uint8_t(~(1u << (key & 7)));
}

void Kbd_KeyEvent(uint32_t event, uint32_t time)
{
    if (!kbd_head)
        return;
    uint32_t key = event & 0x7F;
    bool release = (event & KBD_KEY_RELEASE) != 0;
    uint32_t modifier = kbd_ModifierOf(key);

    // Key states: a press travels while STATE_OUT lets it; a release always
    // travels the whole chain.
    for (KbdContext* context = kbd_head; context; context = context->next) {
        KbdKeyState& state = context->keys[key];
        if (!release) {
            if (kbd_InMask(context, STATE_IN, key)) {
                // A repeated press while the key is held keeps the first press time, so hold times
                // run from the start, but it raises KBD_KEY_PRESSED again.
                if (!(state.state & KBD_KEY_DOWN))
                    state.pressTime = time;
                state.state = KBD_KEY_DOWN | KBD_KEY_PRESSED;
            }
        } else if (state.state & 0xFFFF) {
            // Releases are recorded only where a press was, so a context that never saw the press
            // keeps its old releaseTime.
            state.state = 0;
            state.releaseTime = time;
        }
        if (release)
            context->modifiers &= ~modifier;
        else
            context->modifiers |= modifier;
        // Tested after the context has been updated, so the context that blocks a press can still
        // record it. Releases go on regardless, which keeps a key or modifier from sticking down
        // further along.
        if (!release && !kbd_InMask(context, STATE_OUT, key))
            break;
    }
    if (release)
        return;
    // Typed keys, with each context's modifier bits of the moment.
    for (KbdContext* context = kbd_head; context; context = context->next) {
        // This walk has its own pair of masks, so a key that STATE_OUT stopped can still be typed
        // in a later context. The modifiers were updated by the first walk and are already
        // current.
        if (kbd_InMask(context, BUFFER_IN, key))
            kbd_PushTyped(context, key | context->modifiers);
        if (!kbd_InMask(context, BUFFER_OUT, key))
            break;
    }
}

uint32_t Kbd_GetTypedKeyEx(KbdContext* context)
{
    context = kbd_Check(context, __LINE__);
    // Equal counts mean the ring is empty, and 0 is the answer for no key.
    if (context->readCount >= context->writeCount)
        return 0;
    context->readCount++;
    return context->typed[uint32_t(context->readCount) % KBD_RING_SIZE];
}

uint32_t Kbd_GetTypedKey(KbdContext* context)
{
    return Kbd_GetTypedKeyEx(context) & 0x7F;
}

void Kbd_FlushTyped(KbdContext* context)
{
    context = kbd_Check(context, __LINE__);
    context->writeCount = 0;
    context->readCount = 0;
}

// Without idle this is a single poll that returns 0 if nothing was typed. With idle it loops until
// a key arrives, so idle has to let key events come in or the loop doesn't end.
int Kbd_WaitTypedChar(KbdContext* context, void (*idle)(void))
{
    for (;;) {
        uint32_t key = Kbd_GetTypedKey(context);
        if (key)
            return Kbd_ScanToAscii(key);
        if (!idle)
            return 0;
        idle();
    }
}

uint32_t Kbd_GetKeyState(KbdContext* context, uint32_t key)
{
    context = kbd_Check(context, __LINE__);
    key = kbd_CheckKey(key, __LINE__);
    context->keys[key].state &= ~KBD_KEY_PRESSED;
    return context->keys[key].state;
}

uint32_t Kbd_GetKeyStateMod(KbdContext* context, uint32_t keyWithModifiers)
{
    context = kbd_Check(context, __LINE__);
    // The whole modifier set must match: asking for a key with left shift gives 0 if ctrl is held
    // as well. Bits in the low byte take no part in the comparison.
    if (context->modifiers != (keyWithModifiers & ~0xFFu))
        return 0;
    return Kbd_GetKeyState(context, keyWithModifiers & 0x7F);
}

// Hands out the context's own table, not a copy, so it changes with later events and writes to it
// change the state. count may be null.
KbdKeyState* Kbd_GetKeyStates(KbdContext* context, uint32_t* count)
{
    context = kbd_Check(context, __LINE__);
    if (count)
        *count = KBD_KEY_COUNT;
    return context->keys;
}

// Measures how much of the latest press falls between from and to. Pressed at 100 and released at
// 160, the window 120 to 150 gives 30, and 120 to 400 gives 160 - 120 = 40.
uint32_t Kbd_GetKeyDownTime(KbdContext* context, uint32_t key, uint32_t from, uint32_t to)
{
    context = kbd_Check(context, __LINE__);
    key = kbd_CheckKey(key, __LINE__);
    uint32_t now = kbd_life.phs ? kbd_life.phs->getTime() : 0;
    if (from > now)
        return 0;
    const KbdKeyState& state = context->keys[key];
    // While the key is down (its last release is older than its press) the
    // window has no end of its own.
    int64_t end = state.releaseTime < state.pressTime ? INT64_MAX : int64_t(state.releaseTime);
    if (int64_t(from) >= end)
        return 0;
    // The 64-bit values leave room for INT64_MAX as the open end, and let a window that misses the
    // press come out negative and return 0.
    int64_t stop = end < int64_t(to) ? end : int64_t(to);
    int64_t start = state.pressTime > from ? state.pressTime : from;
    return stop > start ? uint32_t(stop - start) : 0;
}

// Masking to 7 bits keeps the index inside the tables. Keys without a character give 0.
int Kbd_ScanToAscii(uint32_t keyWithModifiers)
{
    uint32_t key = keyWithModifiers & 0x7F;
    return (keyWithModifiers & KBD_MOD_SHIFT) ? kbd_shifted[key] : kbd_unshifted[key];
}

// Finds the key, not the shift state: 'A' and 'a' both give 30, while '!' gives 0 because only the
// unshifted table is searched.
uint32_t Kbd_AsciiToScan(int character)
{
    if (character <= 0 || character > 127)
        return 0;
    char wanted = char(tolower(character));
    // The lowest key wins where a character appears twice, so '-' gives 12 and not the pad's 74.
    for (uint32_t key = 1; key < KBD_KEY_COUNT; ++key)
        if (kbd_unshifted[key] == wanted)
            return key;
    return 0;
}

// Puts the key straight into one context's ring, without modifiers and without asking its
// BUFFER_IN mask. A character with no unshifted key is dropped.
void Kbd_PushTypedChar(KbdContext* context, int character)
{
    context = kbd_Check(context, __LINE__);
    uint32_t key = Kbd_AsciiToScan(character);
    if (key)
        kbd_PushTyped(context, key);
}

void Kbd_ResetAll(void)
{
    for (KbdContext* context = kbd_head; context; context = context->next)
        kbd_ClearState(context);
}
