// The keyboard: host key codes become PC set-1 scan codes (0..127), a key
// state table, and the key messages of the active window.
//
// Scan codes: the extended bit is dropped (so the arrows equal the keypad
// digits 8/4/6/2), right Shift reads as left Shift (0x2A); a release is the
// code with bit 7 set. Auto-repeat reaches the game as further presses.
//
// Key message lParam: bits 0..15 repeat count, 16..23 set-1 scan code,
// bit 24 extended key, bit 29 Alt held, bit 30 previous state (1 = was
// down), bit 31 transition (1 = release). wParam is the scan code too.
#pragma once

#include <cstdint>

constexpr uint32_t OS_KEY_EXTENDED = 1u << 24;
constexpr uint32_t OS_KEY_ALTDOWN = 1u << 29;
constexpr uint32_t OS_KEY_PREVIOUS = 1u << 30;
constexpr uint32_t OS_KEY_RELEASE = 1u << 31;

// Builds and takes apart a key message's lParam.
intptr_t OsKeyboard_MakeKeyParam(uint32_t repeat, uint32_t scanCode, uint32_t flags);
uint32_t OsKeyboard_RepeatCount(intptr_t lParam);   // bits 0..15
uint32_t OsKeyboard_ScanCode(intptr_t lParam);      // bits 16..22: set-1 code without the extended bit
uint32_t OsKeyboard_ScanByte(intptr_t lParam);      // scan code with bit 7 set for a release

// Host keys are USB HID keyboard usage ids (4 = A, 0x29 = Escape, 0x4F = Right
// arrow, 0xE5 = right Shift ...), which is also how the sdl back end numbers them.
// Returns the set-1 code (0..127) and sets *extended; 0 when the key has none.
uint32_t OsKeyboard_FromUsage(uint32_t usage, int* extended);

int OsKeyboard_IsDown(uint32_t scanCode);           // 1 while the key (0..127) is held
void OsKeyboard_GetState(uint8_t state[128]);       // 1 per held key
void OsKeyboard_ResetState(void);                   // forgets every held key (lost focus)
uint32_t OsKeyboard_Modifiers(void);                // OS_KEYMOD_* held now

constexpr uint32_t OS_KEYMOD_SHIFT = 1, OS_KEYMOD_CTRL = 2, OS_KEYMOD_ALT = 4;

// A key event from the back end or a test: updates the state table and
// queues KEYDOWN/KEYUP (SYSKEY* while Alt is held or for F10) to the
// focus window, with time = the event's time on OsClock's base. repeat >= 1.
void OsKeyboard_HostKey(uint32_t usage, int down, uint32_t repeat, uint32_t time);
void OsKeyboard_HostText(const char* utf8, uint32_t time);  // queues one OS_MSG_CHAR per character

// Test injection through the same path, at OsClock_GetTime().
void OsKeyboard_InjectUsage(uint32_t usage, int down, uint32_t repeat);
void OsKeyboard_InjectScan(uint32_t scanCode, int extended, int down, uint32_t repeat);  // by set-1 code
void OsKeyboard_InjectText(const char* utf8);
