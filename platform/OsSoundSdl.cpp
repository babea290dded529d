// SDL's audio device feeding on the software mixer.
#include "platform/OsSoundOutput.h"

#include "platform/OsSound.h"

#include <SDL.h>

#include <cstdio>

namespace {
// Zero means no open device. Both variables survive a failed open, so a later call can try again.
SDL_AudioDeviceID outputDevice;
bool outputSubsystem;

void SDLCALL output_Callback(void*, Uint8* stream, int len)
{
    // A frame is two 16-bit channels, so 4 bytes: a len of 4096 asks the mixer for 1024 frames.
    OsSound_Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
}
}  // namespace

int OsSoundOutput_Open(uint32_t samplesPerSecond)
{
    if (outputDevice)
        return 0;
    if (!outputSubsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return 1;
        outputSubsystem = true;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(samplesPerSecond);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = output_Callback;
    SDL_AudioSpec have{};
    // SDL converts when the device wants another rate or layout.
    outputDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // The subsystem is given back on failure, so the next open initialises it anew.
    if (!outputDevice) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        outputSubsystem = false;
        return 1;
    }
    // SDL opens a device paused; the callback runs only after this.
    SDL_PauseAudioDevice(outputDevice, 0);
    return 0;
}

void OsSoundOutput_Close(void)
{
    // The device goes before the subsystem it belongs to.
    if (outputDevice) {
        SDL_CloseAudioDevice(outputDevice);
        outputDevice = 0;
    }
    if (outputSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        outputSubsystem = false;
    }
}
