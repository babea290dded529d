// The WAV reader: one RIFF WAVE file (PCM, 8 or 16 bits) into a WaveData
// block, the sample format followed by the samples as the sound driver
// wants them.
//
// WaveData, one movable block of 20 + n bytes, little-endian:
//   0  u32 n, the number of sample bytes    4  u16 channels     6  u16 0
//   8  u32 samples per second              12  u32 average bytes per second
//  16  u16 block align                     18  u16 bits per sample
//  20  the n sample bytes, unchanged from the file
//
// The reader trusts nothing in the file: a chunk that claims more bytes than
// the file holds, or samples that end early, make it fail (0) with a warning.
#pragma once

#include <cstdint>

#include "core/Services.h"

struct ModuleDesc;

enum : uint32_t {
    WAVEDATA_SIZE = 0,
    WAVEDATA_CHANNELS = 4,
    WAVEDATA_RATE = 8,
    WAVEDATA_AVGBYTES = 12,
    WAVEDATA_ALIGN = 16,
    WAVEDATA_BITS = 18,
    WAVEDATA_SAMPLES = 20,
};

// Life cycle ("Wav"). The reader needs the services table kept by
// Wav_SysInitialize and answers 0 before it has run and after Wav_SysTerminate.
int Wav_SysInitialize(ModuleServices* services, ModuleDesc* desc);
void Wav_SysTerminate(void);
int Wav_SysStartup(void);
void Wav_SysShutdown(void);
int Wav_Pause(void);     // 0
void Wav_Resume(void);

// Reads the file from its current position (the start of the RIFF data) to
// its end. Returns the handle of a new WaveData block (the caller frees it
// with handleFree), or 0 when the file is not a usable RIFF WAVE file.
MHANDLE Wav_Read(MFILE file);
// The same over a file already in memory.
MHANDLE Wav_ReadMemory(const uint8_t* data, int32_t size);
