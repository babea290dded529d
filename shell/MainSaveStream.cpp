// The save stream: raw writes and reads through the services' file entries,
// and once packing is on the run-length packer in 1024-byte blocks; the
// single-value transfer functions; statistics and score.
#include <cstring>

#include "core/ByteOrder.h"
#include "shell/Main.h"
#include "shell/MainSave.h"

namespace {

// Moves saved-game bytes to or from an open file, either raw or, once packing is on, through a
// run-length packer. The stream functions share the single stream object below, so
// MainSave_BeginStream must come first and two operations cannot overlap. Written bytes gather in
// the block until it is full or main_SaveFlush is called; reads unpack record by record and
// remember where they stopped. An error stays set until the next MainSave_BeginStream, so a caller
// may check once at the end. The single-value transfers sit on top of this, while the statistics
// functions do not touch the stream.
struct SaveStream {
    MFILE file;
    uint8_t block[MAINSAVE_BLOCK];
    uint32_t fill;           // bytes waiting in the block (writing)
    int readState;           // 0 expecting a control byte, 1 inside a run, 2 inside literals
    uint32_t left;           // bytes left in the current record (reading)
    uint8_t runByte;
    bool packing;
    bool error;
    bool writing;            // a save; a restore reads
};
SaveStream mainSave_stream;

ModuleServices* mainSave_Services(void)
{
    return &Main_services;
}

// A null file or an earlier error fails at once, so nothing more reaches the file after the first
// failure. A partial write counts as a failure; a count of 0 succeeds without calling the service.
bool mainSave_WriteFile(const void* bytes, uint32_t count)
{
    SaveStream& s = mainSave_stream;
    if (!s.file || s.error) {
        s.error = true;
        return false;
    }
    if (count && mainSave_Services()->fileWrite(s.file, bytes, int32_t(count)) != int32_t(count))
        s.error = true;
    return !s.error;
}

// Bytes that did not arrive are zeroed and the error is set: asking for 4 and getting 1 clears the
// last 3. After an earlier error the file is not read and the whole buffer is zeroed.
bool mainSave_ReadFile(void* bytes, uint32_t count)
{
    SaveStream& s = mainSave_stream;
    int32_t got = 0;
    if (s.file && !s.error && count)
        got = mainSave_Services()->fileRead(s.file, bytes, int32_t(count));
    if (got < 0)
        got = 0;
    if (uint32_t(got) != count) {
        std::memset(static_cast<uint8_t*>(bytes) + got, 0, count - uint32_t(got));
        s.error = true;
    }
    return !s.error;
}

// Appends literal records for count bytes of data to out.
uint32_t mainSave_PutLiterals(uint8_t* out, const uint8_t* data, uint32_t count)
{
    uint32_t at = 0;
    // 200 bytes become two records, control 0x7F with 128 bytes and control 0x47 with 72, 202
    // bytes in all. A count of 0 adds nothing, which main_SaveFlush relies on when two runs
    // adjoin.
    while (count) {
        uint32_t n = count > 128 ? 128 : count;
        out[at++] = uint8_t(n - 1);
        for (uint32_t i = 0; i < n; ++i)
            out[at++] = uint8_t(data[i] ^ MAINSAVE_MASK);
        data += n;
        count -= n;
    }
    return at;
}

uint32_t mainSave_PutRun(uint8_t* out, uint8_t value, uint32_t count)
{
    uint32_t at = 0;
    // 300 copies become three records with the controls 0xFF, 0xFF and 0xAB (128 + 128 + 44), six
    // bytes in all.
    while (count) {
        uint32_t n = count > 128 ? 128 : count;
        out[at++] = uint8_t(0x80 | (n - 1));
        out[at++] = value;
        count -= n;
    }
    return at;
}

}  // namespace

void MainSave_BeginStream(MFILE file, bool writing)
{
    mainSave_stream = SaveStream{};
    mainSave_stream.file = file;
    mainSave_stream.writing = writing;
}

// Keeps the error flag, so the result can still be asked for afterwards. Bytes waiting in the
// block are not written here; a packed save must call main_SaveFlush first.
void MainSave_EndStream(void)
{
    mainSave_stream.file = nullptr;
    mainSave_stream.packing = false;
}

void MainSave_SetPacking(int on)
{
    // Only the reading state is reset, so the next packed read starts at a control byte.
    mainSave_stream.packing = on != 0;
    mainSave_stream.readState = 0;
    mainSave_stream.left = 0;
}

void MainSave_SetFailed(void)
{
    mainSave_stream.error = true;
}

int MainSave_StreamFailed(void)
{
    return mainSave_stream.error ? 1 : 0;
}

// Scans the block for runs; everything between two runs goes out as literals, starting at
// literalStart. A block holding 5, 9, 9, 9, 9 packs to one literal record for the 5 and one run
// record of four 9s.
int main_SaveFlush(void)
{
    SaveStream& s = mainSave_stream;
    // Worst case every 128 literals take a control byte.
    uint8_t out[MAINSAVE_BLOCK + MAINSAVE_BLOCK / 128 + 8];
    uint32_t outLength = 0;
    uint32_t literalStart = 0;
    uint32_t at = 0;
    while (at < s.fill) {
        uint32_t run = 1;
        while (at + run < s.fill && s.block[at + run] == s.block[at])
            ++run;
        // A pair costs two bytes as a run and could split the literals around it, adding a control
        // byte, so runs start at three.
        if (run < 3) {
            ++at;
            continue;
        }
        outLength += mainSave_PutLiterals(out + outLength, s.block + literalStart, at - literalStart);
        outLength += mainSave_PutRun(out + outLength, s.block[at], run);
        at += run;
        literalStart = at;
    }
    outLength += mainSave_PutLiterals(out + outLength, s.block + literalStart, s.fill - literalStart);
    // Emptied even if the write fails: a block left full would give main_SaveWrite no room, and
    // its loop would never end.
    s.fill = 0;
    if (outLength)
        mainSave_WriteFile(out, outLength);
    return s.error ? 1 : 0;
}

// A packed write may only fill the block, so a write error can surface at a later call or at the
// final flush.
int main_SaveWrite(void* buffer, uint32_t count)
{
    SaveStream& s = mainSave_stream;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (!s.packing) {
        mainSave_WriteFile(bytes, count);
        return s.error ? 1 : 0;
    }
    while (count) {
        uint32_t n = MAINSAVE_BLOCK - s.fill;
        if (n > count)
            n = count;
        std::memcpy(s.block + s.fill, bytes, n);
        s.fill += n;
        bytes += n;
        count -= n;
        if (s.fill == MAINSAVE_BLOCK)
            main_SaveFlush();
    }
    return s.error ? 1 : 0;
}

// A record may span several calls. Control 0x85 stands for six copies: a 4-byte read takes four
// and leaves two in left for the next read.
int main_SaveRead(void* buffer, uint32_t count)
{
    SaveStream& s = mainSave_stream;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (!s.packing) {
        mainSave_ReadFile(bytes, count);
        return s.error ? 1 : 0;
    }
    while (count) {
        // A failed read of a control or run byte comes back here through continue, which ends the
        // loop with the remaining bytes zeroed.
        if (s.error) {
            std::memset(bytes, 0, count);
            break;
        }
        if (s.readState == 0) {
            uint8_t control = 0;
            if (!mainSave_ReadFile(&control, 1))
                continue;
            s.left = uint32_t(control & 0x7F) + 1;
            if (control & 0x80) {
                if (!mainSave_ReadFile(&s.runByte, 1))
                    continue;
                s.readState = 1;
            } else {
                s.readState = 2;
            }
        }
        uint32_t n = s.left < count ? s.left : count;
        if (s.readState == 1) {
            std::memset(bytes, s.runByte, n);
        } else {
            mainSave_ReadFile(bytes, n);
            for (uint32_t i = 0; i < n; ++i)
                bytes[i] ^= MAINSAVE_MASK;
        }
        bytes += n;
        count -= n;
        s.left -= n;
        if (s.left == 0)
            s.readState = 0;
    }
    return s.error ? 1 : 0;
}

// ---- Single values ----

int Main_TransferDword(SaveTransferFunc transfer, uint32_t* value)
{
    // One buffer serves both directions: a write leaves it unchanged, so the value keeps its
    // contents, while a read replaces them.
    uint8_t b[4];
    ByteOrder_PutU32(b, *value);
    int result = transfer(b, 4);
    *value = ByteOrder_GetU32(b);
    return result;
}

int Main_TransferInt(SaveTransferFunc transfer, int32_t* value)
{
    uint32_t v = uint32_t(*value);
    int result = Main_TransferDword(transfer, &v);
    *value = int32_t(v);
    return result;
}

int Main_TransferBool(SaveTransferFunc transfer, uint8_t* value)
{
    // Saving also normalises the value in memory: 7 is written as 1 and becomes 1.
    uint8_t b = *value ? 1 : 0;
    int result = transfer(&b, 1);
    *value = b ? 1 : 0;
    return result;
}

int Main_TransferString(SaveTransferFunc transfer, char* text, uint32_t capacity)
{
    if (capacity == 0)
        return 1;
    // Reading replaces the text whatever it held; writing checks its length.
    // The stream knows which way it goes, whichever function moves the bytes.
    const bool reading = !mainSave_stream.writing;
    size_t n = reading ? 0 : strnlen(text, capacity);
    // With a capacity of 16 the longest text is 15 characters; n equal to capacity means no
    // terminator was found.
    if (n >= 256 || n >= capacity) {
        // The length byte cannot carry it: the save fails instead of writing
        // a stream that reads back as something else.
        mainSave_stream.error = true;
        return 1;
    }
    uint8_t length = uint8_t(n);
    char buffer[256];
    std::memcpy(buffer, text, n);
    int result = transfer(&length, 1);
    if (result == 0 && length)
        result = transfer(buffer, length);
    if (result != 0)
        return result;
    // Checked before text is touched, so a stored length of 200 against a capacity of 64 leaves
    // the old text in place.
    if (length >= capacity) {
        mainSave_stream.error = true;
        return 1;
    }
    std::memcpy(text, buffer, length);
    text[length] = 0;
    return 0;
}

// ---- Statistics ----

void Main_AddLevelStats(void)
{
    // Adding as unsigned makes an overflow wrap instead of being undefined.
    for (uint32_t i = 0; i < MAINSAVE_STATS; ++i)
        Main_status.totals[i] = int32_t(uint32_t(Main_status.totals[i]) + uint32_t(Main_status.levelStats[i]));
}

int32_t Main_ComputeScore(const int32_t* stats)
{
    // 40 kills, 50 gold, 60 health lost and a bonus of 500 give ((40 + 200) * 5 - 60) * 5 + 500 =
    // 6200. The 64-bit sum cannot overflow before it is clamped.
    int64_t score = ((int64_t(stats[STAT_KILLS]) + 4 * int64_t(stats[STAT_GOLD_FOUND])) * 5 -
                     int64_t(stats[STAT_HEALTH_LOST])) * 5 + int64_t(stats[STAT_BONUS]);
    if (score > INT32_MAX)
        return INT32_MAX;
    if (score < INT32_MIN)
        return INT32_MIN;
    return int32_t(score);
}

int32_t MainSave_BadgeForScore(int32_t score)
{
    // Tested from the top, so the highest rank reached wins: 12400 gives BADGE_SHERIFF, 12399
    // BADGE_DEPUTY.
    if (score >= SCORE_MARSHAL)
        return BADGE_MARSHAL;
    if (score >= SCORE_SHERIFF)
        return BADGE_SHERIFF;
    if (score >= SCORE_DEPUTY)
        return BADGE_DEPUTY;
    return 0;
}
