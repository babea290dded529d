// The save and load menus: nine slots "SAVEnnn.XSG" in the saved-games
// directory, each with a typed description (shown upper case) and a
// 276 x 208 thumbnail of the game screen. The save menu only chooses: the
// shell writes the file from the name, description and thumbnail handed out
// here; the load menu only names the file to restore.
#pragma once

#include <cstdint>

struct Bitmap;

enum : int32_t {
    IFACE_SAVE_SLOTS = 9,
    IFACE_SAVE_DESCRIPTION = 15,   // bytes of the field, terminator included
    IFACE_SAVE_TYPED = 14,         // characters a player can type
    IFACE_THUMB_WIDTH = 276,
    IFACE_THUMB_HEIGHT = 208,
    IFACE_THUMB_FIRST = 158,       // thumbnail colours: entries 158..206 of the menu picture
    IFACE_THUMB_LAST = 206,
    IFACE_SAVE_CANCEL = 9,         // cursor position of the cancel box
};
// Added to every thumbnail pixel before it is handed out, taken off after reading.
constexpr uint8_t IFACE_THUMB_MASK = 0x3C;
constexpr char IFACE_SAVE_PICTURE[] = "savemenu.pcx";

// The save menu. Returns the file name (valid until the next call) with the
// description (15 bytes) and the thumbnail (276 x 208, masked; the caller
// frees its pixels with Graph_FreeBitmap) written out; 0 when left without
// saving (nothing written, no pixels to free).
const char* IFace_SaveMenu(char* description, Bitmap* thumbnail);
// The load menu: the file to restore (valid until the next call), or 0.
const char* IFace_LoadMenu(void);
// The descriptions of slots 0..count-1 (16 bytes each, upper case, "" for an
// empty slot), then 0. The caller frees each entry and the array
// (iface_FreeSavedGames). 0 without memory.
char** iface_ListSavedGames(int32_t count);
void iface_FreeSavedGames(char** list);
// The file name of a slot in the saved-games directory; false when it does
// not fit (no save then) or the directory cannot be had.
bool iface_SaveSlotName(int32_t slot, char* buffer, int32_t size);
// Reads the thumbnail of a slot file into pixels (276 x 208), unmasked; all
// zero for a missing file, another header, another size or a short file.
void iface_ReadThumbnail(const char* fileName, uint8_t* pixels);
