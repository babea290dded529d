// The real audio device under the SDL back end (platform units only): an
// output stream of interleaved 16-bit stereo at a rate, pulled from
// OsSound_Mix on SDL's audio thread.
#pragma once

#include <cstdint>

int OsSoundOutput_Open(uint32_t samplesPerSecond);   // 0 when the device plays
void OsSoundOutput_Close(void);                      // waits for the audio thread to leave the mixer
