// Helpers the multiplayer dialogs and the lobby share: control lookup,
// visibility, fonts, Tab handling and label recolouring.
#pragma once

#include <cstdint>

#include "ui/IFaceDialog.h"

namespace ifmulti {

constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t LABEL_STYLE = 0x40000002;   // right-aligned, vertically centred

IFACE_CONTROL Control(IFACE_DIALOG dialog, int32_t id);
void SetVisible(IFACE_DIALOG dialog, int32_t id, int32_t visible);
int32_t Visible(IFACE_DIALOG dialog, int32_t id);
void SetFont(IFACE_DIALOG dialog, int32_t id, int32_t font);
void SetText(IFACE_DIALOG dialog, int32_t id, const char* text);
// Tab and Shift+Tab: from the reporting control through the table, wrapping,
// until one takes the focus.
void Tab(IFACE_DIALOG dialog, uintptr_t p1, uintptr_t p2);
// A label in black, right-aligned and vertically centred; white while lit.
void Label(IFACE_DIALOG dialog, int32_t id, int lit);
void End(IFACE_DIALOG dialog, uint32_t result);
inline uintptr_t Ptr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

}  // namespace ifmulti
