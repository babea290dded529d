// The keyboard as the game sees it: key up/down states with the game-clock
// times of the last press and release, and typed keys in small rings, kept
// per keyboard context.
//
// Contexts stack: the newest receives every key event first and decides per
// key, through four masks, whether it records the key's state, whether the
// state change passes on to the next older context, whether it records the
// key as typed, and whether the typed key passes on. Releases always travel
// the whole chain, so no context keeps a released key down. The default
// context, made at start-up, is the oldest and keeps the key states that drive
// the controls.
//
// Keys are PC scan codes (set 1 make codes) 0..127; an event byte carries the
// key in bits 0-6 and bit 7 for a release. A context argument of 0 means the
// default context (except in Kbd_DestroyContext).
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

// Modifier bits, kept per context while the key is down.
enum : uint32_t {
    KBD_MOD_CTRL = 0x80000,     // key 29
    KBD_MOD_LSHIFT = 0x10000,   // key 42
    KBD_MOD_RSHIFT = 0x20000,   // key 54
    KBD_MOD_ALT = 0x40000,      // key 56
    KBD_MOD_SHIFT = KBD_MOD_LSHIFT | KBD_MOD_RSHIFT,
};

// Mask ids.
enum : uint32_t {
    STATE_IN = 0,     // keys whose state this context records
    STATE_OUT = 1,    // keys whose state changes pass on to the next context
    BUFFER_IN = 2,    // keys this context records as typed
    BUFFER_OUT = 3,   // keys whose typed events pass on
};

// Key state word bits.
enum : uint32_t {
    KBD_KEY_DOWN = 0x1,
    KBD_KEY_PRESSED = 0x80000000u,   // pressed since the last read
};
enum : uint32_t { KBD_KEY_RELEASE = 0x80, KBD_KEY_COUNT = 128, KBD_RING_SIZE = 32 };

struct KbdKeyState {
    uint32_t state;         // KBD_KEY_DOWN, KBD_KEY_PRESSED
    uint32_t pressTime;     // game-clock ms of the last press
    uint32_t releaseTime;   // game-clock ms of the last release
};

struct KbdContext {
    uintptr_t id;                  // own address: the validity mark
    KbdContext* next;              // next older context, 0 for the oldest
    KbdContext* prev;              // next newer context, 0 for the head
    uint32_t typed[KBD_RING_SIZE]; // key number | modifier bits; slot = count % 32
    int32_t writeCount;
    int32_t readCount;
    uint32_t modifiers;
    uint8_t masks[4][KBD_KEY_COUNT / 8];   // bit k of byte k/8 for key k
    KbdKeyState keys[KBD_KEY_COUNT];
};

// Life cycle ("Kbd", save tag "KbdB"). Startup makes the default context;
// Terminate frees every context that is left.
int Kbd_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Kbd_SysTerminate(void);
int Kbd_SysStartup(void);
void Kbd_SysShutdown(void);
int Kbd_SysSave(SaveTransferFunc transfer);
int Kbd_SysRestore(SaveTransferFunc transfer);   // clears every context first

// A new context at the head of the chain with every mask open; 0 without memory.
KbdContext* Kbd_CreateContext(void);
void Kbd_DestroyContext(KbdContext* context);   // unlinks and frees; 0 does nothing
KbdContext* Kbd_GetDefaultContext(void);

void Kbd_ResetMask(KbdContext* context, uint32_t mask);     // opens it for every key
void Kbd_ClearMask(KbdContext* context, uint32_t mask);     // closes it for every key
void Kbd_MaskKeyOn(KbdContext* context, uint32_t mask, uint32_t key);
void Kbd_MaskKeyOff(KbdContext* context, uint32_t mask, uint32_t key);

// One press or release from the message pump, with its game-clock time.
void Kbd_KeyEvent(uint32_t event, uint32_t time);

uint32_t Kbd_GetTypedKey(KbdContext* context);     // next typed key number, 0 when none
uint32_t Kbd_GetTypedKeyEx(KbdContext* context);   // the entry with modifier bits, 0 when none
void Kbd_FlushTyped(KbdContext* context);
// Waits for the next typed key, calling idle (the message pump) meanwhile, and
// returns its unshifted character; 0 at once without idle and no key.
int Kbd_WaitTypedChar(KbdContext* context, void (*idle)(void));

// The key's state word without KBD_KEY_PRESSED, which is cleared in the
// context too.
uint32_t Kbd_GetKeyState(KbdContext* context, uint32_t key);
// As Kbd_GetKeyState when the context's modifier bits equal those given with
// the key exactly, else 0.
uint32_t Kbd_GetKeyStateMod(KbdContext* context, uint32_t keyWithModifiers);
// The context's 128 key states (the caller may clear KBD_KEY_PRESSED in them).
KbdKeyState* Kbd_GetKeyStates(KbdContext* context, uint32_t* count);
// Milliseconds the key was down between from and to (game clock).
uint32_t Kbd_GetKeyDownTime(KbdContext* context, uint32_t key, uint32_t from, uint32_t to);

// Characters of the US layout: the shifted table when a Shift bit is given.
int Kbd_ScanToAscii(uint32_t keyWithModifiers);
uint32_t Kbd_AsciiToScan(int character);   // first key giving it unshifted, 0 when none
void Kbd_PushTypedChar(KbdContext* context, int character);

// Forgets typed keys, modifiers and key states in every context (masks stay).
void Kbd_ResetAll(void);
