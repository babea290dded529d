// The movie driver brtflick.so: plays Flick movies (.flk) for the host's
// movie player. Its units:
//   FlickStream   the file streamer thread and its ring (fle_*)
//   FlickAnimate  the top-level chunk state machine (anm_animator_*, anm_cmd_*)
//   FlickFrame    frame sub-chunks, togglets, palettes, decoder table (anm_frame_*, fob_decode_*)
//   FlickBlocky   the block codec 47 (FlickBlocky.h)
//   FlickAudio    the audio track, stream feed and movie clock (mov_audio_*, mov_on_iact)
//   FlickPlay     exports, pacing and frame output (ProcessFrame, UpdateFrame, ...)
//
// A Flick file: 8 bytes the reader skips, a header chunk ('A...', big-endian
// u32 payload size, version, frame count, palette, rate), then one frame
// chunk ('F...') per frame holding tagged sub-chunks. Chunk and sub-chunk
// sizes are big-endian, fields inside payloads little-endian.
//
// Everything here runs on the caller's thread except StreamerThread; the
// streamer's ring is shared through atomics (FleStreamer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "drivers/common/DriverContract.h"
#include "drivers/movie/FlickBlocky.h"

struct OsFile;

// ---- Streamer (FlickStream.cpp) ---------------------------------------------------

constexpr uint32_t FLE_UNIT = 2048;             // read unit; also the gap the writer keeps before the reader
constexpr uint32_t FLE_THREAD_STEP = 0x6000;    // bytes per read step of the thread

enum FleStatus {
    FLE_DATA,       // the chunk is there
    FLE_WAIT,       // not in the ring yet: ask again later
    FLE_ERROR,      // a request above the reserve
    FLE_RESTART,    // the reader was just moved to a new file's data: ask again
    FLE_END,        // the file ended (or is missing) before the chunk
};

struct FleStreamer {
    uint8_t* buffer;                // ring + overflow area, one allocation
    uint32_t ringSize;              // multiple of FLE_UNIT; the ring is buffer[0, ringSize)
    uint32_t reserve;               // overflow area behind the ring; largest chunk handed out
    std::atomic<uint32_t> write;    // next byte the thread fills (thread only)
    std::atomic<uint32_t> read;     // start of the chunk last handed out (reader only)
    uint32_t lastSize;              // reader: size of the chunk last handed out
    bool released;                  // reader: the read position already moved past it
    std::atomic<uint32_t> loopStart;    // where the new file's data begins in the ring
    std::atomic<uint32_t> startSkip;    // bytes skipped at the head of the first chunk
    std::atomic<bool> restartForReader;
    std::atomic<bool> dataArrived;
    std::atomic<bool> fileDone;     // no more bytes will come (file read to its end, or preloaded)
    std::atomic<bool> hasSource;    // a file is open, or the buffer was preloaded
    bool startPending;
    std::string pendingName;
    int32_t pendingOffset;
    OsFile* file;
    int32_t fileLength;
    int32_t fileOffset;
    int initCount;
};

int fle_streamer_initialize(uint32_t ringBytes, uint32_t reserve);   // 0 ok, 1 no memory
void fle_streamer_terminate(void);
void fle_streamer_reset(void);
void fle_streamer_start(const char* name, int32_t offset);
// One read step (at most limit bytes; the first after a start up to the reserve).
void fle_streamer_acquire(uint32_t limit);
// The next chunk of size bytes: FLE_DATA with *chunk set, or another status.
FleStatus fle_streamer_dispense(uint32_t size, const uint8_t** chunk);
bool fle_streamer_check(void);
void fle_streamer_max_out(void);
uint8_t* fle_streamer_get_pointer(void);
uint32_t fle_streamer_ring_size(void);
uint32_t fle_streamer_reserve(void);
// The thread body: read steps until *stop is set, then clears it.
void StreamerThread(std::atomic<int>* stop);

// ---- Animator (FlickAnimate.cpp) ----------------------------------------------------

enum : uint16_t {
    ANM_RESULT_FRAME_LATE = 0,      // a frame was processed, counter 10 or more
    ANM_RESULT_REPEAT = 1,          // the last frame was processed again
    ANM_RESULT_FRAME_EARLY = 2,     // a frame was processed, counter below 10
    ANM_RESULT_WAIT = 11,           // the next chunk is not in the ring yet
    ANM_RESULT_ERROR = 0xFFFD,      // invalid chunk, streamer error or the file ended early
    ANM_RESULT_QUIT = 0xFFFF,
};
constexpr uint16_t ANM_RESULT_END_BIT = 0x8000;

struct AnmView {
    int16_t x, y, w, h;
};

// The render bitmap: codec 47 draws into its own buffers, so only its size is used.
struct RenderBitmap {
    uint8_t* bits;
    int16_t width;
    int16_t height;
    int32_t size;
};

typedef void (*AnmFrameCallback)(RenderBitmap* bitmap, const AnmView* view, int32_t x, int32_t y,
                                 int32_t frame, int32_t frameCount);

struct AnmAnimator {
    int state;                      // 0, 'A', 'F', 'e'
    uint32_t pendingSize;
    const uint8_t* chunk;
    uint32_t chunkSize;
    int32_t frameCounter;
    int32_t frameCount;
    int32_t startFlags;
    bool newStart;
    bool quit;
    AnmView view;
    int16_t offsetX, offsetY;
    RenderBitmap* bitmap;
    AnmFrameCallback frameStart;
    AnmFrameCallback frameEnd;
    int initCount;
};
extern AnmAnimator anm;

int anm_animator_initialize(AnmFrameCallback frameStart, AnmFrameCallback frameEnd, int32_t width,
                            int32_t height);
void anm_animator_terminate(void);
void anm_animator_reset(void);
void anm_cmd_newanim(const char* name, int32_t flags, int32_t first, int32_t last, void* preload);
void anm_cmd_quit(void);
uint16_t anm_animator_render(int flags);
void anm_reset_view(void);

// ---- Frame sub-chunks (FlickFrame.cpp) ------------------------------------------------

enum : int {
    ANM_PALETTE_UNCHANGED = 0,
    ANM_PALETTE_STEPPED = 1,
    ANM_PALETTE_REPLACED = 2,
};

typedef int (*AnmIactHandler)(RenderBitmap* bitmap, const AnmView* view, int32_t x, int32_t y,
                              const uint8_t* record, uint32_t size, int flags);
typedef void (*AnmDisplayCallback)(int paletteState, bool noShow);

struct AnmFrame {
    uint8_t palette[768];
    int paletteState;
    uint16_t accumulators[768];
    uint16_t deltas[768];
    uint8_t togglets[128];
    bool rendered;
    bool noShow;
    AnmIactHandler iact;
    AnmDisplayCallback display;
    int initCount;
};
extern AnmFrame anmFrame;

int anm_frame_initialize(AnmIactHandler handler, uint32_t overlaySize, uint32_t preloadSize);
void anm_frame_terminate(void);
// 0 ok; ANM_RESULT_QUIT after an invalid sub-chunk; ANM_RESULT_ERROR when a
// picture object or an interaction record was refused (and reported).
uint16_t anm_frame_render(RenderBitmap* bitmap, const AnmView* view, int32_t x, int32_t y, const uint8_t* payload,
                          uint32_t size, int flags);
void anm_frame_setpal(const uint8_t* palette, bool mark);
const uint8_t* anm_frame_getpal(void);
void anm_frame_setdisplay(AnmDisplayCallback callback);
void anm_frame_display(void);
bool anm_togglet_test(int n);
void anm_togglet_set(int n);
void anm_togglet_reset(int n);

// The decoder table: codec number -> decoder; the driver registers codec 47.
int fob_decode_initialize(int32_t width, int32_t height);
void fob_decode_terminate(void);
// Draws one picture object (FOBJ payload); 0 drawn or nothing, 1 dropped, 0xFFFF no decoder,
// BLOCKY_TOO_LARGE or BLOCKY_RUN_TOO_LONG refused (reported here, once per object).
int fob_decode_render(RenderBitmap* bitmap, const AnmView* view, int32_t x, int32_t y, int flags,
                      const uint8_t* object, uint32_t size);
extern BlockyCodec fobBlocky;
extern bool fobBlockyRegistered;

// ---- Audio (FlickAudio.cpp) ----------------------------------------------------

constexpr uint32_t MOV_AUDIO_RING = 491520;         // 120 blocks of 4096
constexpr uint32_t MOV_AUDIO_BLOCK_PCM = 4096;      // 1024 stereo 16-bit frames
constexpr uint32_t MOV_AUDIO_BYTES_PER_SECOND = 88200;
// The reassembly buffer: the length bytes and the longest body a block has
// (the shift byte and 2048 samples, each escaped to three bytes).
constexpr uint32_t MOV_AUDIO_MAX_BLOCK = 2 + 1 + 2 * 1024 * 3;

struct MovAudio {
    uint8_t collect[MOV_AUDIO_MAX_BLOCK];
    uint32_t collected;
    uint32_t writePosition;         // running byte count, multiple of 4096
    int32_t mark;                   // frame at which audio last arrived
    uint32_t clockBase;
    bool clockBaseSet;
};
extern MovAudio movAudio;

// 0, or 1 when an audio block is longer than the reassembly buffer (reported).
int mov_on_iact(RenderBitmap* bitmap, const AnmView* view, int32_t x, int32_t y, const uint8_t* record,
                uint32_t size, int flags);
void mov_audio_decode_block(const uint8_t* block, uint32_t length, SoundStreamBuffer* stream);
int mov_audio_open(int32_t rate, int32_t channels, int32_t bits, SoundStreamBuffer* stream);
void mov_audio_close(SoundStreamBuffer* stream);
int mov_audio_pause(SoundStreamBuffer* stream);
int mov_audio_resume(SoundStreamBuffer* stream);
void mov_audio_feed(SoundStreamBuffer* stream);
uint32_t mov_audio_time(SoundStreamBuffer* stream);

// ---- Driver state, pacing and output (FlickPlay.cpp) ------------------------------------

enum : uint32_t {
    MOV_OPEN_AUTO_ZOOM = 1u << 0,
    MOV_OPEN_DOUBLE_LINES = 1u << 1,
    MOV_OPEN_DOUBLE_PIXELS = 1u << 2,
    MOV_OPEN_COPY_ALWAYS = 1u << 3,
};

struct MovDecodedFrame {
    const uint8_t* pixels;
    int32_t rowLength;
    int32_t height;
    int32_t x, y;
    int32_t width;
};

struct FlickDriver {
    bool initialised;
    MovieHostServices host;
    SoundStreamBuffer stream;
    std::atomic<int> stop;          // streamer handshake: Close sets it, the thread clears it
    std::thread thread;
    bool threadRunning;
    bool allocated;
    int32_t width, height;
    uint32_t openFlags;
    bool paused;
    // pacing
    bool ended;
    bool failed;                    // ended by the error result: ProcessFrame answers 1
    bool pending;
    int paletteReport;
    uint32_t outputPalette[256];
    int32_t textId;
    uint32_t lastReport;
    bool pacingPaused;
    int32_t rate;
    uint32_t clockStart;
    bool firstFrame;
    int32_t framesShown;
    bool updated;                   // UpdateFrame ran since Open
    int32_t currentFrame;
    int32_t frameCount;
    bool behind;
    int32_t skipCount;
    uint16_t lastResult;
    // fade
    uint32_t fadeSource[256];
    uint32_t fadeTarget[256];
    int32_t fadeStart;
    int32_t fadeLength;
    int32_t fadeRemaining;
    MovDecodedFrame decoded;
};
extern FlickDriver flick;

void anm_play_setrate(int32_t rate);
void gra_blit_rect_raw(const uint8_t* frame, int32_t x, int32_t y, int32_t leftOffset, int32_t topOffset,
                       int32_t width, int32_t height, int32_t rowLength);
void txt_resource_getstring(int32_t id);
int64_t mov_frames_due(void);
// Reports through the host's error printer (never as a format).
void msc_error_show(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The driver's large buffers, through the host's allocator (zeroed).
void* mem_buffer_alloc(size_t size);
void mem_buffer_free(void* block);

// ---- Exports (FlickPlay.cpp); their forms are the contract's Movie*Func -------------

DRIVER_EXPORT int Initialize(_AppServices* services);   // 0; 1 when already initialised or without a table
DRIVER_EXPORT void Terminate(void);
DRIVER_EXPORT int Startup(void* table);                 // copies the MovieHostServices: 0
DRIVER_EXPORT void Shutdown(void);
DRIVER_EXPORT int Save(void);
DRIVER_EXPORT int Restore(void);
DRIVER_EXPORT int Configure(OsWindow parent);
DRIVER_EXPORT void* Allocate(uint32_t budget, int32_t width, int32_t height);
DRIVER_EXPORT void Free(void);
DRIVER_EXPORT int Open(const char* path, uint32_t flags);
DRIVER_EXPORT int Close(void);
DRIVER_EXPORT int ProcessFrame(int32_t* newFrame, int32_t* finished, int32_t* textId, int32_t* paletteChanged,
                               Palette** palette);
DRIVER_EXPORT int GetFrameBitmap(Bitmap* bitmap);
DRIVER_EXPORT int UpdateFrame(BufferInfo* target);
DRIVER_EXPORT int Pause(void);
DRIVER_EXPORT int Resume(void);
