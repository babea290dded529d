// Item files (".itm", resource type 'ITEM'): a name, a logic function name,
// an animation name, an optional preload list and any number of keyed fields
// (integer, float, text). The Item module reads a file into an ItemBlock and
// offers getters that look a key up without regard to case; every gameplay
// module reads its tunings this way.
//
// Text file, version line "ITEM 1.0", lines read with Level_ParseLine (at
// most 255 characters, '#' comments):
//   NAME <word>            upper-cased, at most 32 characters kept
//   FUNC <word | NULL>     case kept
//   ANIM <word | NULL>     upper-cased
//   PRELOAD: <list file>   checksum of the item and physics files it names
//   DATA <n>               then n lines "INT key v", "FLOAT key v", "STR key word"
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;
struct ResRequest;

enum : uint32_t {
    ITEM_KIND_STR = 1,
    ITEM_KIND_FLOAT = 2,
    ITEM_KIND_INT = 4,
    ITEM_NAME_MAX = 32,      // characters kept of NAME, FUNC and ANIM
    ITEM_LINE = 256,         // line buffer of the reader
};

// The data of an 'ITEM' resource: a movable block, cleared when created.
struct ItemBlock {
    MHANDLE Id;              // the block's own handle (checked by every getter)
    uint32_t checksum;       // of the PRELOAD: list, 0 without one
    char name[ITEM_NAME_MAX + 1];
    char func[ITEM_NAME_MAX + 1];
    char anim[ITEM_NAME_MAX + 1];
    MHANDLE hData;           // first ItemData node, 0 when none
};

// One keyed field: a movable block of its own holding this header, the key
// text with its terminator and, for a text field, the value text. New nodes go
// to the front, so a later duplicate key is found first.
struct ItemData {
    uint32_t keyOffset;      // from the start of the node
    uint32_t kind;           // ITEM_KIND_*
    uint32_t valueOffset;    // text fields: where the value begins; 0 for numbers
    int32_t intValue;
    float floatValue;
    MHANDLE hNext;
};

// Life cycle ("Item"); the saved section is the header "ItmB", 1, 0 alone.
int Item_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Item_SysTerminate(void);
int Item_SysStartup(void);
void Item_SysShutdown(void);
int Item_SysSave(SaveTransferFunc transfer);      // 0 success
int Item_SysRestore(SaveTransferFunc transfer);   // 0 when the header is exactly "ItmB", 1, 0

// The 'ITEM' resource handler. Load (1): reads the file and registers the
// block; 1 when registered, 0 when the file cannot be opened or is refused.
// Free (2): frees every node, then the block; 1. Size (3): the block's size
// into result; 1. Other operations: 0.
int Item_LoadItem(ResRequest* request);

// Getters: 0 when a field with the key exists (any kind), 1 otherwise. The
// output is cleared first; a field of another kind delivers the zero of the
// getter's kind. Item_GetDataStr copies at most size - 1 characters and
// always terminates (nothing is written when size is 0).
int Item_GetDataStr(MHANDLE hItem, const char* key, char* buffer, int32_t size);
int Item_GetDataInt(MHANDLE hItem, const char* key, int32_t* value);
int Item_GetDataFloat(MHANDLE hItem, const char* key, float* value);

// Adders of the reader: a node at the front of the locked block's list;
// 0, or 1 when the node cannot be allocated (reported).
int item_AddDataStr(ItemBlock* item, const char* key, const char* value);
int item_AddDataInt(ItemBlock* item, const char* key, int32_t value);
int item_AddDataFloat(ItemBlock* item, const char* key, float value);

// The checksum of the item and physics files a list file names ("%d %s":
// decimal type word and a plain file name); sounds it names ('WAVD') are
// taken with Res_Get. The seed when the list cannot be opened; 0 when called
// while another call runs.
uint32_t Item_ChecksumFileList(const char* listName);
// Folds the file's non-blank bytes into *checksum (rotate left, then xor).
// A file that cannot be opened leaves it unchanged.
void item_ChecksumFile(const char* fileName, uint32_t* checksum);

enum : uint32_t {
    ITEM_CHECKSUM_SEED = 0x4D52A5C3,
    ITEM_CHECKSUM_ROTATE = 5,
};
