// MRMUSIC, a music driver of the kind "BRT MUSIC DRIVER": plays the pieces a
// music script names from WAV files of the game directory, on the
// platform's sound buffers, and reports each piece that plays to its end.
//
// A piece (name, track) is the file "music/<name>_<track, two digits>.wav"
// (for example music/demo_02.wav), 8- or 16-bit PCM. A name may hold only
// letters, digits, '_' and '-', so a script cannot point outside the folder.
// A missing or unreadable file is refused: that piece stays silent.
#include "drivers/common/DrvLib.h"
#include "platform/OsFile.h"
#include "platform/OsSound.h"

#include "core/ByteOrder.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

DRIVER_IDENTITY(DRIVER_KIND_MUSIC, "WAV Music", "Version 1.0", "1.0");

namespace {
constexpr int32_t kPieces = 8;
constexpr int32_t kMessages = 32;
// Reading stops once this much is held. A longer file is cut there, and a data chunk that claims
// the lost bytes then fails the length check in music_Load.
constexpr uint32_t kMaxFileBytes = 64u << 20;

// One slot of music_pieces. It owns its buffer from MusicOpen until MusicClose or music_CloseAll
// releases the buffer and resets the slot.
struct Piece {
    bool inUse;
    bool playing;              // started and not yet reported or stopped
    OsSoundBuffer buffer;
    float volume;              // 0..127
    char path[64];             // the file it plays
};

struct Message {
    int32_t piece, type, value;
};

// Slot 0 is never filled, so 0 is no valid id and loops over the whole array pass it by.
Piece music_pieces[kPieces + 1];   // ids 1..kPieces
// Messages wait from music_ringRead up to music_ringWrite. Equal indices mean an empty ring, so
// one slot stays free and at most 31 messages are held.
Message music_ring[kMessages];
int32_t music_ringRead, music_ringWrite;
int32_t music_volume = 127;
int32_t music_users;               // Initialize calls not yet terminated
bool music_started;
// While this is set, MusicPlay only marks a piece as playing and leaves the start to Resume.
bool music_paused;

// The limit of 16 characters keeps the longest path at 6 + 16 + 1 + 2 + 4 = 29 characters, well
// inside the 64 that MusicOpen and Piece reserve.
bool music_NameOk(const char* name)
{
    if (!name || !*name || strlen(name) > 16)
        return false;
    // isalnum is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    for (const char* p = name; *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '-')
            return false;
    return true;
}

// Multiplies the piece's volume by the master volume and turns the product into hundredths of a
// decibel. Both at 127 give v = 1 and no attenuation; a piece at 64 under a master of 127 gives v
// = 0.504 and about -595.
int32_t music_Attenuation(float volume)
{
    double v = static_cast<double>(volume) * music_volume / (127.0 * 127.0);
    // Silence has no logarithm and is answered here. The negated test also catches NaN.
    if (!(v > 0.0))
        return OS_SOUND_VOLUME_MIN;
    if (v >= 1.0)
        return 0;
    double h = 2000.0 * std::log10(v);
    return h < static_cast<double>(OS_SOUND_VOLUME_MIN) ? OS_SOUND_VOLUME_MIN : static_cast<int32_t>(h);
}

void music_Post(int32_t piece, int32_t type)
{
    int32_t next = (music_ringWrite + 1) % kMessages;
    // With write at 31 and read at 0, next is 0: read moves to 1 and the oldest message is lost.
    // Without that step the full ring would look empty.
    if (next == music_ringRead)
        music_ringRead = (music_ringRead + 1) % kMessages;   // the oldest goes
    music_ring[music_ringWrite] = {piece, type, 0};
    music_ringWrite = next;
}

// The PCM of a RIFF WAVE file in a new sound buffer, or 0.
OsSoundBuffer music_Load(const char* path)
{
    OsFile* f = OsFile_Open(path, "rb");
    if (!f)
        return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    int32_t n;
    while ((n = OsFile_Read(f, chunk, sizeof chunk)) > 0 && bytes.size() < kMaxFileBytes)
        bytes.insert(bytes.end(), chunk, chunk + n);
    OsFile_Close(f);
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return nullptr;
    OsWaveFormat format{};
    bool haveFormat = false;
    size_t at = 12;
    // Each chunk is a four-byte tag, a four-byte length and a body. The loop asks for a whole
    // header, and the check of size against left keeps later reads of the body inside the bytes
    // loaded.
    while (at + 8 <= bytes.size()) {
        uint32_t size = ByteOrder_GetU32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        size_t left = bytes.size() - at - 8;
        if (size > left)
            return nullptr;
        if (memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (ByteOrder_GetU16(body) != 1)
                return nullptr;   // PCM only
            format = OsSound_Format(ByteOrder_GetU32(body + 4), ByteOrder_GetU16(body + 2),
                                    ByteOrder_GetU16(body + 14));
            haveFormat = OsSound_FormatValid(&format) != 0;
        } else if (memcmp(bytes.data() + at, "data", 4) == 0) {
            // The buffer is created with the format, so a file whose data chunk comes before a
            // valid "fmt " chunk is refused, as is one with less than a single sample block.
            if (!haveFormat || size < format.blockAlign)
                return nullptr;
            OsSoundBuffer buffer = OsSound_CreateBuffer(&format, size, nullptr);
            if (!buffer)
                return nullptr;
            void* p1 = nullptr;
            void* p2 = nullptr;
            uint32_t n1 = 0, n2 = 0;
            if (OsSound_Lock(buffer, 0, 0, &p1, &n1, &p2, &n2) == OS_SOUND_OK) {
                memcpy(p1, body, n1);
                OsSound_Unlock(buffer, p1, n1, p2, n2);
            }
            return buffer;
        }
        // Chunk bodies are padded to an even length, and the pad byte is not counted in size. A
        // 16-byte "fmt " body at offset 12 leads to 36; a body of 5 bytes advances by 14.
        at += 8 + size + (size & 1);
    }
    return nullptr;
}

Piece* music_Piece(int32_t id)
{
    return id >= 1 && id <= kPieces && music_pieces[id].inUse ? &music_pieces[id] : nullptr;
}

// Pieces that played to their end are reported once.
void music_Poll()
{
    for (int32_t id = 1; id <= kPieces; ++id) {
        Piece& p = music_pieces[id];
        uint32_t status = 0;
        // Pause stops the buffers but leaves playing set, so without the music_paused test every
        // paused piece would be reported as finished.
        if (p.inUse && p.playing && !music_paused && OsSound_GetStatus(p.buffer, &status) == OS_SOUND_OK &&
            !(status & OS_SOUND_STATUS_PLAYING)) {
            p.playing = false;
            music_Post(id, MUSIC_MSG_FINISHED);
        }
    }
}

void music_CloseAll()
{
    for (Piece& p : music_pieces) {
        if (p.inUse)
            OsSound_ReleaseBuffer(p.buffer);
        p = Piece{};
    }
    music_ringRead = music_ringWrite = 0;
}

// Runs from Shutdown and again when the library is unloaded or the process exits; music_started
// makes the second run do nothing. The buffers are released before the sound system closes.
[[gnu::destructor]] void music_Detach(void)
{
    if (music_started) {
        music_CloseAll();
        OsSound_Close();
        music_started = false;
    }
}
}  // namespace

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    if (!services)
        return 1;
    // Only the first of several nested Initialize calls copies the services.
    if (music_users++ == 0)
        DrvLib_CopyServices(services);
    return 0;
}

DRIVER_EXPORT void Terminate(void)
{
    if (music_users > 0)
        --music_users;
}

DRIVER_EXPORT int Startup(void*)
{
    if (music_started)
        return 0;
    if (OsSound_Open() != OS_SOUND_OK)
        return 1;
    music_started = true;
    music_paused = false;
    return 0;
}

DRIVER_EXPORT void Shutdown(void)
{
    music_Detach();
}

DRIVER_EXPORT int Pause(void)
{
    for (Piece& p : music_pieces)
        if (p.inUse && p.playing)
            OsSound_Stop(p.buffer);
    music_paused = true;
    return 0;
}

// Restarts what Pause stopped, and also pieces that MusicPlay marked during the pause. Unlike
// MusicPlay it does not rewind.
DRIVER_EXPORT int Resume(void)
{
    for (Piece& p : music_pieces)
        if (p.inUse && p.playing)
            OsSound_Play(p.buffer, 0);
    music_paused = false;
    return 0;
}

DRIVER_EXPORT int Save(void)
{
    return 1;
}

DRIVER_EXPORT int Restore(void)
{
    return 1;
}

DRIVER_EXPORT int32_t MusicOpen(const MusicPieceDesc* desc)
{
    if (!music_started || !desc || desc->type > 1 || !music_NameOk(desc->name) || desc->track > 99)
        return MUSIC_PIECE_REFUSED;
    // Takes the lowest free slot, so the id of a closed piece is given out again.
    int32_t id = 1;
    while (id <= kPieces && music_pieces[id].inUse)
        ++id;
    if (id > kPieces)
        return MUSIC_PIECE_REFUSED;
    char path[64];
    snprintf(path, sizeof path, "music/%s_%02u.wav", desc->name, static_cast<unsigned>(desc->track));
    OsSoundBuffer buffer = music_Load(path);
    if (!buffer)
        return MUSIC_PIECE_REFUSED;
    music_pieces[id] = Piece{true, false, buffer, 127.0f, {}};
    snprintf(music_pieces[id].path, sizeof music_pieces[id].path, "%s", path);
    // A new buffer knows nothing of a master volume set earlier, so it is applied here.
    OsSound_SetVolume(buffer, music_Attenuation(127.0f));
    return id;
}

DRIVER_EXPORT int MusicClose(int32_t id)
{
    Piece* p = music_Piece(id);
    if (!p)
        return 1;
    OsSound_ReleaseBuffer(p->buffer);
    *p = Piece{};
    return 0;
}

DRIVER_EXPORT int MusicPause(void)
{
    return Pause();
}

DRIVER_EXPORT int MusicResume(void)
{
    return Resume();
}

DRIVER_EXPORT int MusicPlay(int32_t id)
{
    Piece* p = music_Piece(id);
    if (!p)
        return 1;
    // Playing a piece that already runs starts it over from the beginning.
    OsSound_SetCurrentPosition(p->buffer, 0);
    if (!music_paused && OsSound_Play(p->buffer, 0) != OS_SOUND_OK)
        return 1;
    p->playing = true;
    // The host's log tells which piece plays when.
    sharedAppServices.statusPrint("MRMUSIC: playing %s\n", p->path);
    return 0;
}

DRIVER_EXPORT int MusicStop(int32_t id)
{
    Piece* p = music_Piece(id);
    if (!p)
        return 1;
    OsSound_Stop(p->buffer);
    p->playing = false;   // stopped on request: no end is reported
    return 0;
}

DRIVER_EXPORT int MusicSetParam(int32_t id, int32_t parameter, int32_t count, float* values)
{
    Piece* p = music_Piece(id);
    if (!p || parameter != MUSIC_PARAM_VOLUME || count < 1 || !values)
        return 1;
    // Clamps to 0..127. NaN fails both comparisons and becomes 0.
    p->volume = values[0] >= 0.0f && values[0] <= 127.0f ? values[0] : (values[0] > 127.0f ? 127.0f : 0.0f);
    OsSound_SetVolume(p->buffer, music_Attenuation(p->volume));
    return 0;
}

DRIVER_EXPORT int MusicGetParam(int32_t id, int32_t parameter, int32_t count, float* values)
{
    Piece* p = music_Piece(id);
    if (!p || parameter != MUSIC_PARAM_VOLUME || count < 1 || !values)
        return 1;
    values[0] = p->volume;
    return 0;
}

// There is no gradual change: the value applies at once, as in MusicSetParam.
DRIVER_EXPORT int MusicSetFadeParam(int32_t id, int32_t parameter, int32_t count, float* values)
{
    return MusicSetParam(id, parameter, count, values);
}

DRIVER_EXPORT int MusicGetMessage(int32_t* piece, int32_t* type, int32_t* value)
{
    // Ends are noticed only here, so a finished piece is reported when the caller next asks for a
    // message.
    music_Poll();
    if (music_ringRead == music_ringWrite)
        return 1;
    const Message& m = music_ring[music_ringRead];
    music_ringRead = (music_ringRead + 1) % kMessages;
    // Any of the pointers may be null; the message is consumed all the same.
    if (piece)
        *piece = m.piece;
    if (type)
        *type = m.type;
    if (value)
        *value = m.value;
    return 0;
}

DRIVER_EXPORT int32_t MusicGetVolume(void)
{
    return music_volume;
}

DRIVER_EXPORT int MusicSetVolume(int32_t volume)
{
    music_volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
    // Each piece keeps its own volume, so raising the master again restores the old balance
    // between pieces.
    for (Piece& p : music_pieces)
        if (p.inUse)
            OsSound_SetVolume(p.buffer, music_Attenuation(p.volume));
    return 0;
}
