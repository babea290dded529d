// A small input driver for the Control tests: it writes raw head pitch into
// channel 8 every tick and counts the calls it gets, which the test reads
// through StubInput_Counts.
#include "drivers/common/DrvLib.h"

DRIVER_IDENTITY(DRIVER_KIND_INPUT, "Stub Input", "Version 1", "1");

namespace {
struct Counts {
    int initialize, terminate, startup, shutdown, pause, resume, state;
    int channelCount;   // the channel count of the last record seen
};
Counts stub_counts;
}  // namespace

DRIVER_EXPORT Counts* StubInput_Counts(void)
{
    return &stub_counts;
}

DRIVER_EXPORT int Initialize(_AppServices* services)
{
    DrvLib_CopyServices(services);
    ++stub_counts.initialize;
    return 0;
}

DRIVER_EXPORT void Terminate(void) { ++stub_counts.terminate; }
DRIVER_EXPORT int Startup(void*) { ++stub_counts.startup; return 0; }
DRIVER_EXPORT void Shutdown(void) { ++stub_counts.shutdown; }
DRIVER_EXPORT int Pause(void) { ++stub_counts.pause; return 0; }
DRIVER_EXPORT int Resume(void) { ++stub_counts.resume; return 0; }

DRIVER_EXPORT int GetControllerState(CONTROLLER_STATE* state)
{
    ++stub_counts.state;
    stub_counts.channelCount = state->channelCount;
    if (8 < state->channelCount) {
        state->channel[8].value = 77;
        state->channel[8].flags = 0x20;
    }
    return 0;
}
