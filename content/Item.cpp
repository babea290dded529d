/*
 * Turns an item text file into one block plus a linked list of keyed nodes, and answers lookups by
 * walking that list. Item_LoadItem opens the file, item_ReadFile parses it through the adders, and
 * the resulting handle becomes the resource data that the getters take. Blocks are linked by
 * handle and find their own texts by offset, so each must be locked before it is read. A preload
 * line starts a separate pass during the load that folds the listed files into one checksum.
 */
#include "content/Item.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "content/ContentName.h"
#include "content/Level.h"
#include "core/ModuleLife.h"
#include "core/Res.h"

static ModuleLife item_life = {"Item", nullptr, false, false};
// Set while a preload list is being walked, so that a nested call to Item_ChecksumFileList returns
// at once instead of starting a second walk.
static bool item_checksumBusy;

static ModuleServices* item_phs(void)
{
    return ModuleLife_Services(&item_life);
}

int Item_SysInitialize(ModuleServices* services, ModuleDesc* desc)
{
    if (ModuleLife_Initialize(&item_life, services, desc, Item_SysInitialize) != 0)
        return 1;
    // The entry points are filled in after the life-cycle step has succeeded; on failure this
    // function leaves the descriptor as it was.
    if (desc) {
        desc->terminate = Item_SysTerminate;
        desc->startup = Item_SysStartup;
        desc->shutdown = Item_SysShutdown;
        desc->save = Item_SysSave;
        desc->restore = Item_SysRestore;
    }
    return 0;
}

void Item_SysTerminate(void)
{
    ModuleLife_Terminate(&item_life);
}

int Item_SysStartup(void)
{
    if (ModuleLife_BeginStartup(&item_life) != 0)
        return 1;
    ModuleLife_Started(&item_life);
    return 0;
}

void Item_SysShutdown(void)
{
    ModuleLife_Shutdown(&item_life);
}

int Item_SysSave(SaveTransferFunc transfer)
{
    if (!item_life.phs)
        return 1;
    // The header is all that is transferred. Item blocks and their nodes are not written, so their
    // layout does not affect a saved game.
    if (ModuleLife_SaveHeader(&item_life, transfer, ModuleTag("ItmB"), "Saving: Item System ") != 0) {
        ModuleLife_Failed(&item_life);
        return 1;
    }
    ModuleLife_Success(&item_life);
    return 0;
}

int Item_SysRestore(SaveTransferFunc transfer)
{
    if (!item_life.phs)
        return 1;
    if (ModuleLife_RestoreHeader(&item_life, transfer, ModuleTag("ItmB")) != 0)
        return 1;
    ModuleLife_Success(&item_life);
    return 0;
}

// ---------------------------------------------------------------- nodes

static int item_AddNode(ItemBlock* item, const char* key, uint32_t kind, const char* text, int32_t intValue,
                        float floatValue)
{
    // The caller must hold the item's block locked, because item is a plain pointer that is still
    // used after the allocation below.
    ModuleServices* phs = item_phs();
    size_t keyLength = strnlen(key, ITEM_LINE);
    size_t textLength = text ? strnlen(text, ITEM_LINE) : 0;
    // Header, key and text share one allocation. With S = sizeof(ItemData), key "SOUND" and text
    // "BANG.WAV" take S + 6 + 9 bytes: the key starts at S and the value at S + 6.
    size_t size = sizeof(ItemData) + keyLength + 1 + (text ? textLength + 1 : 0);
    MHANDLE node = phs->handleAlloc(uint32_t(size));
    // Nothing has been linked yet, so a failed allocation leaves the list as it was.
    if (!node)
        return 1;
    auto* data = static_cast<ItemData*>(phs->handleLock(node));
    memset(data, 0, sizeof(ItemData));
    auto* bytes = reinterpret_cast<char*>(data);
    // Offsets are stored instead of pointers because the node is movable and its address may
    // differ at the next lock.
    data->keyOffset = uint32_t(sizeof(ItemData));
    memcpy(bytes + data->keyOffset, key, keyLength);
    bytes[data->keyOffset + keyLength] = 0;
    data->kind = kind;
    if (text) {
        data->valueOffset = uint32_t(data->keyOffset + keyLength + 1);
        memcpy(bytes + data->valueOffset, text, textLength);
        bytes[data->valueOffset + textLength] = 0;
    }
    data->intValue = intValue;
    data->floatValue = floatValue;
    // The old head goes into the new node before the head is replaced; the other way round the
    // rest of the list would be lost.
    data->hNext = item->hData;
    phs->handleUnlock(node);
    item->hData = node;
    return 0;
}

// The node holds its own copies of key and value, so the caller may reuse its line buffers
// straight away.
int item_AddDataStr(ItemBlock* item, const char* key, const char* value)
{
    if (item_AddNode(item, key, ITEM_KIND_STR, value, 0, 0.0f) != 0) {
        item_phs()->errorPrint("item_AddDataStr: Memory allocation failure\n");
        return 1;
    }
    return 0;
}

int item_AddDataInt(ItemBlock* item, const char* key, int32_t value)
{
    if (item_AddNode(item, key, ITEM_KIND_INT, nullptr, value, 0.0f) != 0) {
        item_phs()->errorPrint("item_AddDataInt: Memory allocation failure\n");
        return 1;
    }
    return 0;
}

int item_AddDataFloat(ItemBlock* item, const char* key, float value)
{
    if (item_AddNode(item, key, ITEM_KIND_FLOAT, nullptr, 0, value) != 0) {
        item_phs()->errorPrint("item_AddDataFloat: Memory allocation failure\n");
        return 1;
    }
    return 0;
}

// Expects a handle its caller has already unlocked. It also works on a half-read item, since the
// cleared block starts with an empty list and nodes are linked once complete.
static void item_FreeBlock(MHANDLE hItem)
{
    ModuleServices* phs = item_phs();
    auto* item = static_cast<ItemBlock*>(phs->handleLock(hItem));
    MHANDLE node = item->hData;
    while (node) {
        auto* data = static_cast<ItemData*>(phs->handleLock(node));
        // The link must be read before the node is freed, as it lives inside that node.
        MHANDLE next = data->hNext;
        phs->handleUnlock(node);
        phs->handleFree(node);
        node = next;
    }
    phs->handleUnlock(hItem);
    phs->handleFree(hItem);
}

// ---------------------------------------------------------------- reading

static void item_Upper(char* text)
{
    // The cast keeps characters above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (; *text; ++text)
        *text = char(toupper(static_cast<unsigned char>(*text)));
}

// Copies a name value into a 33-character field, warning when it is 32
// characters or longer.
static void item_SetName(char* field, const char* value, const char* warning, const char* fileName, bool upper)
{
    if (strlen(value) >= ITEM_NAME_MAX)
        item_phs()->warningPrint(warning, int(ITEM_NAME_MAX), fileName);
    // The size includes the terminator, so a 40-character value keeps its first 32 characters.
    snprintf(field, ITEM_NAME_MAX + 1, "%s", value);
    if (upper)
        item_Upper(field);
}

// One data field line; false when it is of no known kind.
static bool item_ReadField(ItemBlock* item, const char* line)
{
    char key[ITEM_LINE], text[ITEM_LINE];
    int32_t intValue;
    float floatValue;
    // Both key and value must convert. "INT SPEED fast" yields one conversion, matches none of the
    // later forms either, and ends as an unknown line.
    if (sscanf(line, " INT %255s %d", key, &intValue) == 2) {
        item_Upper(key);
        item_AddDataInt(item, key, intValue);
        return true;
    }
    if (sscanf(line, " FLOAT %255s %f", key, &floatValue) == 2) {
        item_Upper(key);
        item_AddDataFloat(item, key, floatValue);
        return true;
    }
    // The value is a single word: "STR TITLE big gun" stores "BIG" under "TITLE".
    if (sscanf(line, " STR %255s %255s", key, text) == 2) {
        item_Upper(key);
        item_Upper(text);
        item_AddDataStr(item, key, text);
        return true;
    }
    return false;
}

// Returns the finished block unlocked and not yet registered, so the caller owns it. The file
// stays open for the caller to close.
static MHANDLE item_ReadFile(MFILE file, const char* fileName)
{
    ModuleServices* phs = item_phs();
    MHANDLE hItem = phs->handleAlloc(sizeof(ItemBlock));
    if (!hItem) {
        phs->errorPrint("item_LoadItemFile: Handle allocation failed, unable to load <%s>\n", fileName);
        return nullptr;
    }
    auto* item = static_cast<ItemBlock*>(phs->handleLock(hItem));
    // Clearing leaves the names empty, the checksum 0 and the list without a head, which is what a
    // file lacking those directives delivers.
    memset(item, 0, sizeof(ItemBlock));
    item->Id = hItem;

    char line[ITEM_LINE];
    int32_t major = 0, minor = 0;
    if (!Level_ParseLineWith(phs, file, line, ITEM_LINE, 0) || sscanf(line, " ITEM %d.%d", &major, &minor) != 2) {
        phs->warningPrint("Item_LoadItem: Expecting 'ITEM (major#).(minor#)'\n");
        phs->warningPrint("got <%s>\n", line);
        // Unlocked first because item_FreeBlock takes its own lock and then frees the block.
        phs->handleUnlock(hItem);
        item_FreeBlock(hItem);
        return nullptr;
    }
    // Just 1.0 is accepted; "ITEM 1.1" parses as a version but is refused here.
    if (major != 1 || minor != 0) {
        phs->warningPrint("Item_LoadItem: Invalid version# <%d,%d> supported version is: <%d.%d>\n", major, minor, 1,
                          0);
        phs->handleUnlock(hItem);
        item_FreeBlock(hItem);
        return nullptr;
    }

    char value[ITEM_LINE];
    int32_t count;
    while (Level_ParseLineWith(phs, file, line, ITEM_LINE, 0)) {
        if (sscanf(line, " NAME %255s", value) == 1) {
            item_SetName(item->name, value, "Item_LoadItem: Name exceeds max size of %d in item %s, Name truncated.\n",
                         fileName, true);
        } else if (sscanf(line, " FUNC %255s", value) == 1) {
            // The word NULL in any case means no function and is stored as an empty string, not as
            // a name.
            if (!strcasecmp(value, "NULL"))
                item->func[0] = 0;
            else
                item_SetName(item->func, value,
                             "Item_LoadItem: Func name exceeds max size of %d in item %s, Name truncated.\n",
                             fileName, false);
        } else if (sscanf(line, " ANIM %255s", value) == 1) {
            if (!strcasecmp(value, "NULL"))
                item->anim[0] = 0;
            else
                item_SetName(item->anim, value,
                             "Item_LoadItem: Anim name exceeds max size of %d in item %s, Name truncated.\n",
                             fileName, true);
        } else if (sscanf(line, " PRELOAD: %255s", value) == 1) {
            // Runs while the item file is still open, and may fetch the sounds the list names
            // before this item is registered.
            item->checksum = Item_ChecksumFileList(value);
        } else if (sscanf(line, " DATA %d", &count) == 1) {
            // A negative count never reaches 0: every further line is a field
            // (counted down in 64 bits, so even the lowest count cannot wrap).
            int64_t left = count;
            // The count is tested before the read, so the line after the last field stays for the
            // directive loop. A bad line is reported but not counted: DATA 2 still waits for two
            // good fields after it.
            while (left != 0 && Level_ParseLineWith(phs, file, line, ITEM_LINE, 0)) {
                if (item_ReadField(item, line)) {
                    --left;
                } else {
                    phs->warningPrint("item_LoadItemFile: Unknown directive in Item Data field:\n");
                    phs->warningPrint("<%s>\n", line);
                }
            }
            // Reached with fields missing when the file ends early: DATA 5 with three good lines
            // reports 2. The item is kept with the fields it has.
            if (left != 0)
                phs->warningPrint("item_LoadItemFile: %lld fields in item data field unfilled\n",
                                  static_cast<long long>(left));
        } else {
            phs->warningPrint("item_LoadItemFile: Unknown directive in Item file:\n");
            phs->warningPrint("<%s>\n", line);
        }
    }
    phs->handleUnlock(hItem);
    return hItem;
}

int Item_LoadItem(ResRequest* request)
{
    ModuleServices* phs = item_phs();
    if (!request)
        return 0;
    switch (request->op) {
    case RES_OP_LOAD: {
        if (!request->name)
            return 0;
        MFILE file = phs->fileOpen(request->name, "rt");
        if (!file)
            return 0;
        phs->statusPrint("item_LoadItemFile: Loading <%s>...\n", request->name);
        MHANDLE hItem = item_ReadFile(file, request->name);
        phs->fileClose(file);
        if (!hItem)
            return 0;
        // Until registration succeeds nothing else refers to the block, so it has to be freed here
        // on failure.
        if (Res_AddResource(request->type, request->name, intptr_t(hItem)) != 1) {
            item_FreeBlock(hItem);
            return 0;
        }
        request->data = intptr_t(hItem);
        return 1;
    }
    case RES_OP_FREE: {
        auto hItem = reinterpret_cast<MHANDLE>(request->data);
        // A resource without a block counts as freed.
        if (!hItem)
            return 1;
        auto* item = static_cast<ItemBlock*>(phs->handleLock(hItem));
        MR_ASSERT(phs, hItem == item->Id);
        phs->handleUnlock(hItem);
        item_FreeBlock(hItem);
        return 1;
    }
    case RES_OP_SIZE:
        // Adds to the running total, and counts the fixed block alone, not the nodes.
        request->result += intptr_t(sizeof(ItemBlock));
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- lookup

// Finds the node of key; calls use with the locked node. 0 found, 1 not.
template <typename Use>
static int item_Find(MHANDLE hItem, const char* key, Use use)
{
    ModuleServices* phs = item_phs();
    if (!hItem || !key)
        return 1;
    auto* item = static_cast<ItemBlock*>(phs->handleLock(hItem));
    MR_ASSERT(phs, hItem == item->Id);
    // The head is a handle, not an address, so it stays usable after the item is unlocked. From
    // here one node at a time is locked.
    MHANDLE node = item->hData;
    phs->handleUnlock(hItem);
    while (node) {
        auto* data = static_cast<ItemData*>(phs->handleLock(node));
        const char* nodeKey = reinterpret_cast<const char*>(data) + data->keyOffset;
        // The first match ends the search whatever its kind. With "INT SPEED 5" followed by "FLOAT
        // SPEED 2.5", Item_GetDataInt finds the float node and returns 0 with the value 0.
        if (!strcasecmp(nodeKey, key)) {
            // The node is unlocked right afterwards, so the callback must copy what it needs and
            // keep no pointer.
            use(data);
            phs->handleUnlock(node);
            return 0;
        }
        MHANDLE next = data->hNext;
        phs->handleUnlock(node);
        node = next;
    }
    return 1;
}

int Item_GetDataStr(MHANDLE hItem, const char* key, char* buffer, int32_t size)
{
    // Cleared before the search so that a missing key leaves an empty string and not old contents.
    if (buffer && size > 0)
        buffer[0] = 0;
    return item_Find(hItem, key, [&](const ItemData* data) {
        // The kind test also protects the offset: a number's valueOffset is 0 and would point at
        // the node's header.
        if (!buffer || size <= 0 || data->kind != ITEM_KIND_STR)
            return;
        snprintf(buffer, size_t(size), "%s", reinterpret_cast<const char*>(data) + data->valueOffset);
    });
}

int Item_GetDataInt(MHANDLE hItem, const char* key, int32_t* value)
{
    if (value)
        *value = 0;
    // Kinds are not converted: a float field read through this getter gives 0, not its rounded
    // value.
    return item_Find(hItem, key, [&](const ItemData* data) {
        if (value && data->kind == ITEM_KIND_INT)
            *value = data->intValue;
    });
}

int Item_GetDataFloat(MHANDLE hItem, const char* key, float* value)
{
    if (value)
        *value = 0.0f;
    return item_Find(hItem, key, [&](const ItemData* data) {
        if (value && data->kind == ITEM_KIND_FLOAT)
            *value = data->floatValue;
    });
}

// ---------------------------------------------------------------- checksum

void item_ChecksumFile(const char* fileName, uint32_t* checksum)
{
    ModuleServices* phs = item_phs();
    if (!checksum || !Content_IsPlainName(fileName))
        return;
    MFILE file = phs->fileOpen(fileName, "rb");
    if (!file)
        return;
    uint32_t sum = *checksum;
    uint8_t block[512];
    for (;;) {
        int32_t n = phs->fileRead(file, block, int32_t(sizeof block));
        for (int32_t i = 0; i < n; ++i) {
            // Blanks are skipped, so changed indentation or line endings leave the checksum the
            // same.
            if (isspace(block[i]))
                continue;
            // Bits shifted out at the top return at the bottom, which makes byte order count. From
            // 0x80000001 the rotation gives 0x00000030, and folding in 'A' (0x41) gives
            // 0x00000071.
            sum = (sum << ITEM_CHECKSUM_ROTATE) | (sum >> (32 - ITEM_CHECKSUM_ROTATE));
            sum ^= block[i];
        }
        // A short read marks the end. A file of exactly 512 bytes takes one more read, which
        // returns none.
        if (n < int32_t(sizeof block))
            break;
    }
    phs->fileClose(file);
    *checksum = sum;
}

uint32_t Item_ChecksumFileList(const char* listName)
{
    ModuleServices* phs = item_phs();
    if (item_checksumBusy)
        return 0;
    uint32_t sum = ITEM_CHECKSUM_SEED;
    if (!Content_IsPlainName(listName))
        return sum;
    MFILE file = phs->fileOpen(listName, "r");
    if (!file)
        return sum;
    // Set after the early returns, so none of them can leave the flag standing.
    item_checksumBusy = true;
    char line[ITEM_LINE];
    while (Level_ParseLineWith(phs, file, line, ITEM_LINE, 0)) {
        int32_t typeNumber;
        char name[ITEM_LINE];
        if (sscanf(line, "%d %255s", &typeNumber, name) != 2 || !Content_IsPlainName(name))
            continue;
        uint32_t type = uint32_t(typeNumber);
        // A sound is fetched for its loading effect and does not change the sum. Item and physics
        // files are read as raw bytes, not loaded as resources, and each continues from the
        // previous sum, so the order of the list matters.
        if (type == ResType("WAVD"))
            Res_Get(type, name);
        else if (type == ResType("ITEM") || type == ResType("PHYS"))
            item_ChecksumFile(name, &sum);
    }
    phs->fileClose(file);
    // Must be cleared before returning, or later lists would get 0.
    item_checksumBusy = false;
    return sum;
}
