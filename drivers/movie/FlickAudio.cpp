// The movie's audio track: interaction records of code 8 carry either audio
// bytes (sub-code 0) or a palette fade (sub-codes 1..5). Audio bytes form
// blocks (big-endian u16 length, shift byte, 1024 stereo sample pairs) that
// may be split across records; each block decodes into 4096 bytes of 16-bit
// stereo PCM at 22050 Hz in the stream ring; a block longer than the longest
// a block can be (every sample escaped) is refused and ends the movie. The
// stream's clock paces the pictures; without a sound driver the system clock
// does.
#include <cstring>

#include "core/ByteOrder.h"
#include "drivers/movie/Flick.h"
#include "platform/OsClock.h"

MovAudio movAudio;

namespace {

constexpr uint32_t IACT_HEADER = 18;
constexpr int IACT_CODE_AUDIO = 8;
constexpr uint32_t MOV_BLOCK_PAIRS = 1024;

// One channel's sample: a signed byte scaled by the channel's shift, or an
// escape 0x80 followed by a big-endian 16-bit value. Missing bytes give 0.
int16_t aud_Sample(const uint8_t* body, uint32_t length, uint32_t* pos, int shift)
{
    if (*pos >= length)
        return 0;
    int8_t v = static_cast<int8_t>(body[(*pos)++]);
    if (v != -128)
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) << shift));
    if (length - *pos < 2) {
        *pos = length;
        return 0;
    }
    int16_t s = static_cast<int16_t>((body[*pos] << 8) | body[*pos + 1]);
    *pos += 2;
    return s;
}

}  // namespace

void mov_audio_decode_block(const uint8_t* body, uint32_t length, SoundStreamBuffer* stream)
{
    if (length < 1 || !stream->pData || stream->size < MOV_AUDIO_BLOCK_PCM)
        return;
    uint8_t pcm[MOV_AUDIO_BLOCK_PCM];
    int shiftLeft = body[0] >> 4;
    int shiftRight = body[0] & 15;
    uint32_t pos = 1;
    for (uint32_t i = 0; i < MOV_BLOCK_PAIRS; ++i) {
        int16_t left = aud_Sample(body, length, &pos, shiftLeft);
        int16_t right = aud_Sample(body, length, &pos, shiftRight);
        ByteOrder_PutU16(pcm + 4 * i, static_cast<uint16_t>(left));
        ByteOrder_PutU16(pcm + 4 * i + 2, static_cast<uint16_t>(right));
    }
    memcpy(stream->pData + movAudio.writePosition % stream->size, pcm, MOV_AUDIO_BLOCK_PCM);
    movAudio.writePosition += MOV_AUDIO_BLOCK_PCM;
}

int mov_on_iact(RenderBitmap*, const AnmView*, int32_t, int32_t, const uint8_t* record, uint32_t size, int)
{
    if (size < IACT_HEADER || static_cast<int16_t>(ByteOrder_GetU16(record)) != IACT_CODE_AUDIO)
        return 0;
    int sub = static_cast<int16_t>(ByteOrder_GetU16(record + 6));
    if (sub == 0) {
        movAudio.mark = flick.currentFrame;
        const uint8_t* p = record + IACT_HEADER;
        uint32_t remain = size - IACT_HEADER;
        while (remain > 0) {
            if (movAudio.collected < 2) {
                movAudio.collect[movAudio.collected++] = *p++;
                --remain;
                continue;
            }
            uint32_t length = (uint32_t{movAudio.collect[0]} << 8) | movAudio.collect[1];
            if (length + 2 > MOV_AUDIO_MAX_BLOCK) {
                msc_error_show("Movie audio: block of %lu bytes refused, the buffer holds %lu",
                               static_cast<unsigned long>(length + 2), static_cast<unsigned long>(MOV_AUDIO_MAX_BLOCK));
                movAudio.collected = 0;
                return 1;
            }
            uint32_t need = length + 2 - movAudio.collected;
            if (remain < need) {
                memcpy(movAudio.collect + movAudio.collected, p, remain);
                movAudio.collected += remain;
                break;
            }
            memcpy(movAudio.collect + movAudio.collected, p, need);
            p += need;
            remain -= need;
            mov_audio_decode_block(movAudio.collect + 2, length, &flick.stream);
            movAudio.collected = 0;
        }
    } else if (sub >= 1 && sub <= 5) {
        if (size < IACT_HEADER + 768)
            return 0;
        const uint8_t* rgb = record + IACT_HEADER;
        memcpy(flick.fadeSource, flick.outputPalette, sizeof flick.fadeSource);
        for (int i = 0; i < 256; ++i)
            flick.fadeTarget[i] = rgb[3 * i] | (uint32_t{rgb[3 * i + 1]} << 8) | (uint32_t{rgb[3 * i + 2]} << 16);
        flick.fadeStart = flick.framesShown;
        flick.fadeLength = flick.fadeRemaining = 5 * sub;
    }
    return 0;
}

int mov_audio_open(int32_t rate, int32_t channels, int32_t bits, SoundStreamBuffer* stream)
{
    if (flick.host.startStream)
        return flick.host.startStream(rate, channels, bits, stream) == 0 ? 0 : 1;
    stream->pData = static_cast<uint8_t*>(mem_buffer_alloc(stream->size));
    return stream->pData ? 0 : 1;
}

void mov_audio_close(SoundStreamBuffer* stream)
{
    if (flick.host.stopStream) {
        flick.host.stopStream(stream);
    } else if (stream->pData) {
        mem_buffer_free(stream->pData);
    }
    stream->pData = nullptr;
}

int mov_audio_pause(SoundStreamBuffer* stream)
{
    if (!flick.host.pauseStream)
        return 1;
    int result = flick.host.pauseStream(stream);
    if (result == 0)
        flick.pacingPaused = true;
    return result;
}

int mov_audio_resume(SoundStreamBuffer* stream)
{
    if (!flick.host.resumeStream)
        return 1;
    int result = flick.host.resumeStream(stream);
    if (result == 0)
        flick.pacingPaused = false;
    return result;
}

void mov_audio_feed(SoundStreamBuffer* stream)
{
    if (!flick.host.processStream) {
        stream->out = stream->in > 1024 ? stream->in - 1024 : 0;
        return;
    }
    // After the movie's last audio, top the ring up with silence so that the
    // stream plays the last real samples out.
    bool audioDone = flick.currentFrame - movAudio.mark > 5 &&
                     static_cast<uint64_t>(stream->in) * static_cast<uint64_t>(flick.rate) / MOV_AUDIO_BYTES_PER_SECOND >=
                         static_cast<uint64_t>(flick.frameCount > 0 ? flick.frameCount - 1 : 0);
    if (audioDone && stream->pData && stream->size >= MOV_AUDIO_BLOCK_PCM) {
        int64_t freeBytes = static_cast<int64_t>(stream->out) + stream->size - stream->in;
        if (freeBytes > MOV_AUDIO_BLOCK_PCM) {
            int64_t blocks = (freeBytes - 1) / MOV_AUDIO_BLOCK_PCM;
            for (int64_t i = 0; i < blocks; ++i) {
                memset(stream->pData + stream->in % stream->size, 0, MOV_AUDIO_BLOCK_PCM);
                stream->in += MOV_AUDIO_BLOCK_PCM;
            }
        }
    }
    flick.host.processStream(stream);
}

uint32_t mov_audio_time(SoundStreamBuffer* stream)
{
    uint32_t now = OsClock_GetTime();
    if (!flick.host.getStreamTime)
        return now;
    uint32_t s = flick.host.getStreamTime(stream);
    if (movAudio.mark != 0 || flick.currentFrame < 3)
        return s;
    if (!movAudio.clockBaseSet) {
        movAudio.clockBaseSet = true;
        movAudio.clockBase = now - static_cast<uint32_t>(static_cast<int64_t>(flick.currentFrame) * 1000 / flick.rate);
    }
    return now + s - movAudio.clockBase;
}
