/*
 * Turns host key events and UTF-8 text into window messages and keeps a table of held keys. A host
 * key is translated from its usage id to a scan code, then keyboard_Key updates the table and
 * sends the message; an injected scan code joins at that second step. Text takes its own path and
 * never touches the table. State queries and modifiers read the same table, so they reflect a key
 * even when no window was there to receive its message.
 */
#include "platform/OsKeyboard.h"

#include "platform/OsClock.h"
#include "platform/OsWindow.h"

#include <cstring>

namespace {

// USB HID keyboard usage -> set-1 scan code; 0x100 marks the extended keys.
constexpr uint16_t keyExt = 0x100;
struct UsageCode {
    uint16_t usage;
    uint16_t code;
};
// Several usages may share one code: 0x31 and 0x32 both give 0x2B, and both Shift keys give 0x2A.
// No entry has the code 0, which leaves 0 free to mean "not found".
constexpr UsageCode keyTable[] = {
    {0x04, 0x1E}, {0x05, 0x30}, {0x06, 0x2E}, {0x07, 0x20}, {0x08, 0x12}, {0x09, 0x21}, {0x0A, 0x22},
    {0x0B, 0x23}, {0x0C, 0x17}, {0x0D, 0x24}, {0x0E, 0x25}, {0x0F, 0x26}, {0x10, 0x32}, {0x11, 0x31},
    {0x12, 0x18}, {0x13, 0x19}, {0x14, 0x10}, {0x15, 0x13}, {0x16, 0x1F}, {0x17, 0x14}, {0x18, 0x16},
    {0x19, 0x2F}, {0x1A, 0x11}, {0x1B, 0x2D}, {0x1C, 0x15}, {0x1D, 0x2C},                // a..z
    {0x1E, 0x02}, {0x1F, 0x03}, {0x20, 0x04}, {0x21, 0x05}, {0x22, 0x06}, {0x23, 0x07}, {0x24, 0x08},
    {0x25, 0x09}, {0x26, 0x0A}, {0x27, 0x0B},                                              // 1..9, 0
    {0x28, 0x1C}, {0x29, 0x01}, {0x2A, 0x0E}, {0x2B, 0x0F}, {0x2C, 0x39}, {0x2D, 0x0C}, {0x2E, 0x0D},
    {0x2F, 0x1A}, {0x30, 0x1B}, {0x31, 0x2B}, {0x32, 0x2B}, {0x33, 0x27}, {0x34, 0x28}, {0x35, 0x29},
    {0x36, 0x33}, {0x37, 0x34}, {0x38, 0x35}, {0x39, 0x3A},
    {0x3A, 0x3B}, {0x3B, 0x3C}, {0x3C, 0x3D}, {0x3D, 0x3E}, {0x3E, 0x3F}, {0x3F, 0x40}, {0x40, 0x41},
    {0x41, 0x42}, {0x42, 0x43}, {0x43, 0x44}, {0x44, 0x57}, {0x45, 0x58},                // F1..F12
    {0x46, 0x37 | keyExt}, {0x47, 0x46}, {0x48, 0x45},                                     // print, scroll, pause
    {0x49, 0x52 | keyExt}, {0x4A, 0x47 | keyExt}, {0x4B, 0x49 | keyExt}, {0x4C, 0x53 | keyExt},
    {0x4D, 0x4F | keyExt}, {0x4E, 0x51 | keyExt},                                          // ins home pgup del end pgdn
    {0x4F, 0x4D | keyExt}, {0x50, 0x4B | keyExt}, {0x51, 0x50 | keyExt}, {0x52, 0x48 | keyExt},  // arrows
    {0x53, 0x45}, {0x54, 0x35 | keyExt}, {0x55, 0x37}, {0x56, 0x4A}, {0x57, 0x4E}, {0x58, 0x1C | keyExt},
    {0x59, 0x4F}, {0x5A, 0x50}, {0x5B, 0x51}, {0x5C, 0x4B}, {0x5D, 0x4C}, {0x5E, 0x4D}, {0x5F, 0x47},
    {0x60, 0x48}, {0x61, 0x49}, {0x62, 0x52}, {0x63, 0x53},                                // keypad
    {0x64, 0x56}, {0x65, 0x5D | keyExt}, {0x67, 0x59},
    {0x87, 0x73}, {0x88, 0x70}, {0x89, 0x7D}, {0x8A, 0x79}, {0x8B, 0x7B},                 // international
    {0xE0, 0x1D}, {0xE1, 0x2A}, {0xE2, 0x38}, {0xE3, 0x5B | keyExt},
    {0xE4, 0x1D | keyExt}, {0xE5, 0x2A}, {0xE6, 0x38 | keyExt}, {0xE7, 0x5C | keyExt},    // right Shift = left
};

constexpr uint32_t keyAlt = 0x38;
constexpr uint32_t keyCtrl = 0x1D;
constexpr uint32_t keyShift = 0x2A;
constexpr uint32_t keyF10 = 0x44;

// Indexed by the 7-bit code without the extended mark, so left and right Ctrl share a slot, as do
// both Alt keys. Releasing either one clears it for both.
uint8_t keyState[128];

OsWindow keyboard_Target()
{
    OsWindow focus = OsWindow_GetFocus();
    return focus ? focus : OsWindow_GetActive();
}

void keyboard_Key(uint32_t code, int extended, int down, uint32_t repeat, uint32_t time)
{
    code &= 0x7F;
    bool wasDown = keyState[code] != 0;
    // Alt is read before the table changes because its own release must still count as a system
    // key. For a press the table is read after the change, so pressing Alt counts as well: both
    // events of a lone Alt become SYSKEY messages.
    bool altBefore = keyState[keyAlt] != 0;
    keyState[code] = down ? 1 : 0;
    bool alt = down ? keyState[keyAlt] != 0 : altBefore;
    OsWindow target = keyboard_Target();
    // The table is already updated here, so a key released while no window can take messages does
    // not stay held.
    if (!target)
        return;
    uint32_t flags = (extended ? OS_KEY_EXTENDED : 0) | (alt ? OS_KEY_ALTDOWN : 0);
    if (down)
        flags |= wasDown ? OS_KEY_PREVIOUS : 0;
    else
        flags |= OS_KEY_PREVIOUS | OS_KEY_RELEASE;
    // F10 sends the system messages without Alt, but OS_KEY_ALTDOWN is set from alt alone.
    bool system = alt || code == keyF10;
    uint32_t message = down ? (system ? OS_MSG_SYSKEYDOWN : OS_MSG_KEYDOWN) : (system ? OS_MSG_SYSKEYUP : OS_MSG_KEYUP);
    OsMessage m{target, message, code, OsKeyboard_MakeKeyParam(down ? repeat : 1, code, flags), time};
    OsWindow_HostEvent(&m);
}

}  // namespace

// For the first press of the Right arrow (scan code 0x4D, extended) the result is 0x014D0001. Its
// release adds the previous and release bits and gives 0xC14D0001.
intptr_t OsKeyboard_MakeKeyParam(uint32_t repeat, uint32_t scanCode, uint32_t flags)
{
    uint32_t value = (repeat & 0xFFFF) | ((scanCode & 0xFF) << 16) | flags;
    return static_cast<intptr_t>(value);
}

uint32_t OsKeyboard_RepeatCount(intptr_t lParam)
{
    return static_cast<uint32_t>(lParam) & 0xFFFF;
}

uint32_t OsKeyboard_ScanCode(intptr_t lParam)
{
    // The mask keeps seven bits although the builder stores eight, so the result always fits the
    // 128-entry state table.
    return (static_cast<uint32_t>(lParam) >> 16) & 0x7F;
}

uint32_t OsKeyboard_ScanByte(intptr_t lParam)
{
    // The release of the Right arrow, 0xC14D0001, gives 0x4D | 0x80 = 0xCD.
    uint32_t release = (static_cast<uint32_t>(lParam) & OS_KEY_RELEASE) ? 0x80 : 0;
    return OsKeyboard_ScanCode(lParam) | release;
}

uint32_t OsKeyboard_FromUsage(uint32_t usage, int* extended)
{
    for (const UsageCode& entry : keyTable) {
        if (entry.usage == usage) {
            if (extended)
                *extended = (entry.code & keyExt) ? 1 : 0;
            return entry.code & 0x7F;
        }
    }
    if (extended)
        *extended = 0;
    return 0;
}

int OsKeyboard_IsDown(uint32_t scanCode)
{
    return scanCode < 128 && keyState[scanCode] ? 1 : 0;
}

void OsKeyboard_GetState(uint8_t state[128])
{
    // Copies all 128 bytes, so the caller's array must be at least that long.
    memcpy(state, keyState, sizeof keyState);
}

void OsKeyboard_ResetState(void)
{
    // No release messages are sent. The next press of a key that was held counts as a first press,
    // without OS_KEY_PREVIOUS.
    memset(keyState, 0, sizeof keyState);
}

uint32_t OsKeyboard_Modifiers(void)
{
    return (keyState[keyShift] ? OS_KEYMOD_SHIFT : 0) | (keyState[keyCtrl] ? OS_KEYMOD_CTRL : 0) |
           (keyState[keyAlt] ? OS_KEYMOD_ALT : 0);
}

void OsKeyboard_HostKey(uint32_t usage, int down, uint32_t repeat, uint32_t time)
{
    int extended = 0;
    uint32_t code = OsKeyboard_FromUsage(usage, &extended);
    // A key without a scan code changes no state and sends no message.
    if (code == 0)
        return;
    keyboard_Key(code, extended, down, repeat ? repeat : 1, time);
}

void OsKeyboard_HostText(const char* utf8, uint32_t time)
{
    OsWindow target = keyboard_Target();
    if (!utf8 || !target)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes follow. For C3 A9 that is one: C3 & 0x1F
        // gives 3, and (3 << 6) | 0x29 gives 0xE9, sent as one character.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0)
            continue;   // a stray continuation byte
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        bool bad = false;
        for (int i = 0; i < more; ++i) {
            // The terminating zero also fails this test, so a sequence cut off at the end of the
            // string cannot carry the read past it.
            if ((*p & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        // The byte that broke the sequence has not been consumed, so it is decoded next as a start
        // of its own: C3 41 loses the C3 and still sends 41.
        if (bad)
            continue;
        OsMessage m{target, OS_MSG_CHAR, c, 1, time};
        OsWindow_HostEvent(&m);
    }
}

void OsKeyboard_InjectUsage(uint32_t usage, int down, uint32_t repeat)
{
    OsKeyboard_HostKey(usage, down, repeat, OsClock_GetTime());
}

void OsKeyboard_InjectScan(uint32_t scanCode, int extended, int down, uint32_t repeat)
{
    if (scanCode == 0 || scanCode > 0x7F)
        return;
    // Right Shift's own code is folded into left Shift's, as the usage table does, so that both
    // injection routes set the slot OsKeyboard_Modifiers reads.
    if (scanCode == 0x36)
        scanCode = keyShift;
    keyboard_Key(scanCode, extended, down, repeat ? repeat : 1, OsClock_GetTime());
}

void OsKeyboard_InjectText(const char* utf8)
{
    OsKeyboard_HostText(utf8, OsClock_GetTime());
}
