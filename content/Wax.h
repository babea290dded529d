// Sprite costumes ('WAXF', ".nwx", binary version 2.1) and the instances that
// play them.
//
// A costume holds a table of cells (8-bit images, run-length coded or raw), a
// table of frames (each places up to two cells, "layers", relative to the
// sprite's anchor) and a table of chors (animation scripts: one row of u16
// script words per view direction). The file is read once into movable
// blocks of the handle heap:
//   - the costume block: a CostumeData record followed by its cell handle
//     table, its frames, its chors and their scripts (found by the offsets in
//     the record); the resource system's data word is this block's handle;
//   - one block per cell: a CostumeCell record followed by its data bytes
//     exactly as in the file.
// Lock a block around each use (Wax_LockCostume / Wax_LockCell).
//
// The loader checks everything the drawers and the interpreter later trust:
// section offsets and counts against the file size, every cell's offset
// table against its data size, cell sizes (at most 1024 pixels tall and wide),
// every layer's cell index, every script word that names a frame, and the
// opcode layout of every row. A file that fails is refused with a message
// and no costume; nothing of it stays allocated.
//
// Cell data layouts (the loader does not convert them):
//   - world sprite, CELL_RLE set: `width` u32 column offsets from the start of
//     the data, then per column one run-length line of `height` pixels,
//     bottom pixel first;
//   - world sprite, CELL_RLE clear: `width` raw columns of `height` bytes,
//     bottom pixel first;
//   - 2D cel (CELL_RLE clear): `height` u32 row offsets, then per row one
//     run-length line of `width` pixels, left pixel first.
// A run-length line: control byte c, n = (c >> 1) + 1; odd c repeats the next
// byte n times, even c copies n literal bytes.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct Actor;
struct ModuleDesc;
struct ResRequest;

enum : uint32_t {
    CELL_RLE = 0x1,
    CELL_TRANSPARENT = 0x10,   // cels: colour 0 is not written
    CELL_EFFECT = 0x20,        // colours 1..15 are effect colours
    LAYER_MIRROR = 0x100,
    WAX_MAX_CELL_SIZE = 1024,  // the largest cell width and height accepted
    WAX_MAX_LAYERS = 2,        // layers kept per frame
    WAX_VERSION_MAJOR = 2,
    WAX_VERSION_MINOR = 1,
};

// Flags of a WaxInstance.
enum : uint32_t {
    CHOR_RUNNING = 0x1,
    CHOR_PAUSED = 0x2,
    CHOR_RESTARTED = 0x4,
};

// Chor events sent to an instance's logic: (owner, code[, value]).
enum : int32_t {
    LOGIC_MSG_CHOR_SIGNAL = 2,
    LOGIC_MSG_CHOR_START = 95,
    LOGIC_MSG_CHOR_PAUSE = 97,
    LOGIC_MSG_CHOR_GOTO = 98,
    LOGIC_MSG_CHOR_END = 99,
};

// Script opcodes (a script word with bit 15 set, then a count word and that
// many operands). Words 0x8000 .. 0xFFF4 are illegal opcodes.
enum : uint16_t {
    CHOR_OP_SHADE_ON = 0xFFF5,
    CHOR_OP_SHADE_OFF = 0xFFF6,
    CHOR_OP_MESSAGE = 0xFFF7,
    CHOR_OP_DELETE = 0xFFF8,
    CHOR_OP_PAUSE = 0xFFF9,
    CHOR_OP_GOTO = 0xFFFA,
    CHOR_OP_CALL = 0xFFFB,
    CHOR_OP_SETCHOR = 0xFFFC,
    CHOR_OP_SIGNAL = 0xFFFD,
    CHOR_OP_LOOP = 0xFFFE,
    CHOR_OP_END = 0xFFFF,
};

// One cell: this record, then dataSize bytes of data in the same block.
struct CostumeCell {
    uint32_t width;     // columns
    uint32_t height;    // rows
    uint32_t dataSize;
    uint32_t flags;     // CELL_*
};
inline const uint8_t* Wax_CellData(const CostumeCell* cell) { return reinterpret_cast<const uint8_t*>(cell + 1); }

// One layer of a frame, with its world sizes derived from the costume scale s
// and the cell's w x h: offsetX = -rawX * s / 14, top = (rawY + h * s) / 14,
// worldWidth = w * s / 14, worldHeight = h * s / 14.
struct FrameLayer {
    MHANDLE cell;       // the cell's block (never 0 in a loaded costume)
    int32_t rawX, rawY;
    float offsetX, top;
    float worldWidth, worldHeight;
    uint32_t flags;     // LAYER_MIRROR
};

struct CostumeFrame {
    float x, y;
    uint32_t layerCount;          // as in the file; at most WAX_MAX_LAYERS are kept and drawn
    FrameLayer layers[WAX_MAX_LAYERS];
};

struct CostumeChor {
    uint32_t word0, word1;
    uint32_t rate;                // script steps per second
    uint32_t word3;
    uint32_t dirCount;            // script rows, one per view direction (0 only when length is 0)
    uint32_t length;              // words per row
    uint32_t scriptOffset;        // from the start of the costume block: dirCount x length u16
};

// The costume block's record; its tables follow it in the same block.
struct CostumeData {
    float scale;
    uint32_t kept;
    uint32_t cellCount, frameCount, chorCount;
    uint32_t cellOffset;          // MHANDLE[cellCount]
    uint32_t frameOffset;         // CostumeFrame[frameCount]
    uint32_t chorOffset;          // CostumeChor[chorCount]
    uint32_t blockSize;
};
inline const MHANDLE* Wax_Cells(const CostumeData* c)
{
    return reinterpret_cast<const MHANDLE*>(reinterpret_cast<const uint8_t*>(c) + c->cellOffset);
}
inline const CostumeFrame* Wax_Frames(const CostumeData* c)
{
    return reinterpret_cast<const CostumeFrame*>(reinterpret_cast<const uint8_t*>(c) + c->frameOffset);
}
inline const CostumeChor* Wax_Chors(const CostumeData* c)
{
    return reinterpret_cast<const CostumeChor*>(reinterpret_cast<const uint8_t*>(c) + c->chorOffset);
}
inline const uint16_t* Wax_Script(const CostumeData* c, const CostumeChor* chor)
{
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(c) + chor->scriptOffset);
}

// ---- Costume files ---------------------------------------------------------------
// Reads a whole costume from the bytes of a file. The costume block's handle,
// or 0 after a message through the services' error printer.
MHANDLE Wax_LoadCostumeFromMemory(const uint8_t* bytes, uint32_t size);
// Reads the costume from an open file (the services' file operations).
MHANDLE wax_LoadCostume(MFILE file);
// Frees every block of a costume.
void Wax_FreeCostume(MHANDLE costume);
// The bytes of its tables and cells; not the costume record, not the scripts.
uint32_t Wax_CostumeSize(MHANDLE costume);
// The handler of 'WAXF': load (1 when loaded and registered), free (1), size
// (adds the bytes to the result; 1); any other request 0.
int Wax_ResourceHandler(ResRequest* request);

// Locking: the record's address while locked. Null handles give null.
const CostumeData* Wax_LockCostume(MHANDLE costume);
void Wax_UnlockCostume(MHANDLE costume);
const CostumeCell* Wax_LockCell(MHANDLE cell);
void Wax_UnlockCell(MHANDLE cell);
// Copies frame `index` of the costume into out: 0, or 1 when out of range.
int Wax_GetFrame(MHANDLE costume, uint32_t index, CostumeFrame* out);

// ---- Instances --------------------------------------------------------------------
// Calls a named logic with count argument words; the default reaches the
// script engine's registry (CmmEng_CallFuncArgv).
typedef int32_t (*WaxLogicCall)(const char* name, int32_t count, intptr_t* words);
// Shows the message text numbered `number` (0 based); the default does nothing.
typedef void (*WaxShowMessage)(int32_t number);
void Wax_SetLogicCaller(WaxLogicCall call);       // 0: the default
void Wax_SetMessageShower(WaxShowMessage show);   // 0: nothing is shown
WaxLogicCall Wax_GetLogicCaller(void);            // what is set (0: the default)
WaxShowMessage Wax_GetMessageShower(void);

struct WaxInstance {
    uintptr_t ID;                 // the instance's own address while it lives
    MHANDLE costume;              // one use of the 'WAXF' resource is held
    uint32_t lastTime;            // game-clock ms of the last script advance
    int16_t angle;                // reference angle (14-bit)
    int32_t modDir;               // the script row the interpreter walks
    uint32_t chor;
    uint32_t position;            // next script position
    uint32_t currentFrame;        // the script position of the frame word shown
    uint32_t flags;               // CHOR_*
    uint8_t freed;                // a free was asked for while the script ran
    Actor* owner;
    char logic[32];
    MHANDLE colorMap;             // 0: the view's own
    WaxInstance* next;
};

// Life cycle ("Wax"; save section "WaxB" 1 0 alone).
int Wax_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Wax_SysTerminate(void);
int Wax_SysStartup(void);
void Wax_SysShutdown(void);      // frees every instance still listed

// A new instance of the costume ('WAXF' data word) at the list head, playing
// chor 0 from the next tick; 0 when out of memory or for a null costume.
WaxInstance* Wax_CreateInstance(intptr_t costume);
// Frees the instance and drops its costume use; inside its own script run
// the free is deferred to the tick. Unknown instances are ignored.
void Wax_FreeInstance(WaxInstance* inst);
uint32_t Wax_IsPlaying(const WaxInstance* inst);
uint32_t Wax_IsPaused(const WaxInstance* inst);
// 0; 1 when the name does not fit in 31 characters (nothing is changed).
int Wax_SetLogic(WaxInstance* inst, Actor* owner, const char* name);
int Wax_SetOwner(WaxInstance* inst, Actor* owner);
int Wax_SetColorMap(WaxInstance* inst, MHANDLE colorMap);
MHANDLE Wax_GetColorMap(const WaxInstance* inst);
int Wax_SetChor(WaxInstance* inst, uint32_t chor);   // 0; 1 when out of range
int Wax_SetAngle(WaxInstance* inst, int16_t angle);  // 1
int Wax_Resume(WaxInstance* inst);                   // 0 resumed; 1 not paused
int32_t Wax_GetChor(const WaxInstance* inst);        // -1 for a null instance
// Advances the script by `steps` frame words (0: by the time since the last
// advance). Returns the freed byte.
uint8_t wax_NextFrame(WaxInstance* inst, uint32_t steps, uint32_t now);
// Advances every instance to the game clock; frees those whose script ended
// in a deferred free.
void Wax_Tick(void);
// Copies the frame to show for the view angle (14-bit; 0 = seen from the
// front) into out. 0; 1 when no frame can be shown (nothing copied).
int Wax_CalcFrame(const WaxInstance* inst, int32_t viewAngle, CostumeFrame* out);
// Frame 0, first layer: half its world width and its world height. 0; 1 none.
int Wax_GetExtent(const WaxInstance* inst, float* halfWidth, float* height);
// Script position of the n-th frame word of row 0 of the chor; -1 when none.
int32_t Wax_FindFramePos(intptr_t costume, uint32_t chor, uint32_t n);
WaxInstance* Wax_GetFirstInstance(void);

// Saved state of one instance (u8 present, u8 name length + the costume's
// resource name, u32 last time, u16 angle, u32 modDir, chor, position,
// current frame, flags, u8 freed, u8 logic name length + name). A restore
// whose costume cannot be had, or whose fields do not fit the costume, leaves
// *out 0 and logs a line; it returns 1 only when the stream itself failed.
int Wax_SaveInstance(SaveTransferFunc transfer, const WaxInstance* inst);
int Wax_RestoreInstance(SaveTransferFunc transfer, WaxInstance** out);
// The same stream read into an instance made by the caller (the actor restore
// makes it from the costume it names); 0 inst reads and drops the state.
int Wax_RestoreInto(SaveTransferFunc transfer, WaxInstance* inst);
