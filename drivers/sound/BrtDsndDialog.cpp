// BRTDSND's "Audio Configuration" dialog: the movie sound quality and the
// number of mixing channels, stored as the driver's settings for its next
// Initialize, and a speaker test that plays a sound of the driver's own while
// its pan sweeps from full left to full right. The dialog opens the sound
// device itself (Startup) and closes it again (Shutdown) when it goes.
#include "drivers/sound/BrtDsnd.h"

#include "platform/OsClock.h"
#include "platform/OsDialog.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

enum : int32_t {
    AUDIO_ID_OK = 1,
    AUDIO_ID_CANCEL = 2,
    AUDIO_ID_QUALITY = 1014,
    AUDIO_ID_CHANNELS = 1015,
    AUDIO_ID_TEST = 1017,
    AUDIO_ID_LEFT_SPEAKER = 1018,
    AUDIO_ID_RIGHT_SPEAKER = 1019,
};

enum : uint32_t {
    STR_STOP_TEST = 1046,
    STR_START_TEST = 1047,
    STR_QUALITY_LOW = 1049,
    STR_CHANNELS_FEW = 1052,
};

OS_STRING(1046, "&Stop test");
OS_STRING(1047, "&Start test");
OS_STRING(1049, "Low quality (fastest)");
OS_STRING(1050, "High quality (default)");
OS_STRING(1051, "Very high quality (slowest)");
OS_STRING(1052, "4 channels (fastest)");
OS_STRING(1053, "8 channels (default)");
OS_STRING(1054, "16 channels (slowest)");

// The notes are single-line texts, so each is split over lines of its own.
const OsDialogItem audio_items[] = {
    {OS_CTL_GROUPBOX, -1, "Audio Configuration", 8, 6, 464, 290, 0},
    {OS_CTL_STATIC, -1, "Movie audio quality", 22, 26, 220, 14, 0},
    {OS_CTL_COMBOBOX, AUDIO_ID_QUALITY, nullptr, 22, 42, 230, 22, 0},
    {OS_CTL_STATIC, -1, "If the movies are not running smoothly on your system, you", 22, 68, 440, 14, 0},
    {OS_CTL_STATIC, -1, "should select a lower sound quality.", 22, 82, 440, 14, 0},
    {OS_CTL_STATIC, -1, "Mixer channel count", 22, 106, 220, 14, 0},
    {OS_CTL_COMBOBOX, AUDIO_ID_CHANNELS, nullptr, 22, 122, 230, 22, 0},
    {OS_CTL_STATIC, -1, "The number of mixer channels can impact the smoothness of", 22, 148, 440, 14, 0},
    {OS_CTL_STATIC, -1, "game play.  To make the game play smoother, use fewer mixer", 22, 162, 440, 14, 0},
    {OS_CTL_STATIC, -1, "channels.", 22, 176, 440, 14, 0},
    {OS_CTL_STATIC, AUDIO_ID_LEFT_SPEAKER, "Left", 22, 204, 90, 40, OS_CS_CENTER | OS_CS_NOFOCUS},
    {OS_CTL_BUTTON, AUDIO_ID_TEST, nullptr, 180, 211, 120, 26, 0},
    {OS_CTL_STATIC, AUDIO_ID_RIGHT_SPEAKER, "Right", 368, 204, 90, 40, OS_CS_CENTER | OS_CS_NOFOCUS},
    {OS_CTL_STATIC, -1, "This test plays a sound that moves from the left speaker to", 22, 254, 440, 14, 0},
    {OS_CTL_STATIC, -1, "the right speaker.", 22, 268, 440, 14, 0},
    {OS_CTL_BUTTON, AUDIO_ID_OK, "Ok", 270, 306, 94, 26, OS_CS_DEFAULT},
    {OS_CTL_BUTTON, AUDIO_ID_CANCEL, "Cancel", 374, 306, 94, 26, 0},
};
const OsDialogTemplate audio_template = {
    "CONFIG", "Audio Configuration", 480, 342, 0, audio_items, int32_t(sizeof audio_items / sizeof audio_items[0]),
};

// Speakers: grey while quiet, lit while the sound is on their side.
constexpr uint32_t SPEAKER_QUIET = 0xA0A0A0;
constexpr uint32_t SPEAKER_SOUNDING = 0x30C030;

// The test sound: 22050 Hz, mono, 16-bit, 53,461 samples (about 2.4 s).
constexpr uint32_t TEST_RATE = 22050;
constexpr uint32_t TEST_SAMPLES = 53461;
constexpr uint32_t TEST_BYTES = TEST_SAMPLES * 2;   // 106,922
constexpr uint32_t HALF_MS = 1250;                  // each half of the sweep

enum TestState : int32_t { TEST_IDLE = 0, TEST_LEFT = 1, TEST_RIGHT = 2 };

struct AudioDialog {
    OsDialog dialog;
    int32_t test;              // TestState; bit 0 lights the left speaker, bit 1 the right
    uint32_t halfStart;        // system ms when the current half began
    OsSoundBuffer buffer;      // the test sound, 0 when it could not be made
    std::string startText;
    std::string stopText;
    int32_t flags;             // "Flags" as read: no control edits it
};
AudioDialog audio;

// A chord of two tones under a slow tremolo, faded in and out, made once.
const int16_t* audio_TestSound()
{
    static int16_t samples[TEST_SAMPLES];
    static bool made = false;
    if (made)
        return samples;
    const double twoPi = 6.283185307179586;
    const uint32_t fade = TEST_RATE / 20;
    for (uint32_t i = 0; i < TEST_SAMPLES; ++i) {
        double t = double(i) / TEST_RATE;
        double v = 0.6 * std::sin(twoPi * 523.25 * t) + 0.4 * std::sin(twoPi * 784.0 * t);
        v *= 0.8 + 0.2 * std::sin(twoPi * 4.0 * t);
        double envelope = 1.0;
        if (i < fade)
            envelope = double(i) / fade;
        else if (TEST_SAMPLES - i < fade)
            envelope = double(TEST_SAMPLES - i) / fade;
        samples[i] = static_cast<int16_t>(std::lround(v * envelope * 12000.0));
    }
    made = true;
    return samples;
}

// A string of the library's table; "" when it cannot be read.
std::string audio_String(uint32_t id)
{
    char* text = CopyResourceString(DrvLib_GetInstance(), id);
    std::string copy = text ? text : "";
    free(text);
    return copy;
}

// Control texts keep the table's "&" mnemonic marks out of sight: "&&" shows one "&".
std::string audio_Shown(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

void audio_SetButtonText(const std::string& text)
{
    OsDialog_SetItemText(audio.dialog, AUDIO_ID_TEST, audio_Shown(text).c_str());
}

// The speakers are drawn from the test state at every paint.
void DrawSpeakerIcons()
{
    OsDialog_Redraw(audio.dialog);
}

void audio_SetTest(int32_t state)
{
    audio.test = state;
    audio.halfStart = OsClock_GetTime();
    DrawSpeakerIcons();
}

int32_t audio_QualityIndex(int32_t quality)
{
    return quality <= 1 ? 0 : (quality == 2 ? 1 : 2);
}

int32_t audio_ChannelsIndex(int32_t channels)
{
    return channels <= 4 ? 0 : (channels < 16 ? 1 : 2);
}

void audio_Fill(OsDialog dialog, int32_t list, uint32_t firstString, int32_t selection)
{
    for (uint32_t id = firstString; id < firstString + 3; ++id)
        OsDialog_AddString(dialog, list, audio_String(id).c_str());
    OsDialog_SetSelection(dialog, list, selection);
}

void audio_CreateTestBuffer()
{
    OsWaveFormat format = OsSound_Format(TEST_RATE, 1, 16);
    int32_t result = 0;
    audio.buffer = OsSound_CreateBuffer(&format, TEST_BYTES, &result);
    if (!audio.buffer) {
        DSCHECK(result);
        return;
    }
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (DSCHECK(OsSound_Lock(audio.buffer, 0, 0, &first, &firstBytes, &second, &secondBytes)) != 0)
        return;
    FastCopy(first, audio_TestSound(), firstBytes < TEST_BYTES ? firstBytes : TEST_BYTES);
    DSCHECK(OsSound_Unlock(audio.buffer, first, firstBytes, second, secondBytes));
}

void audio_Init(OsDialog dialog, OsWindow parent)
{
    audio = AudioDialog{};
    audio.dialog = dialog;
    DrvLib_FitDialogOld(dialog, parent);
    audio_Fill(dialog, AUDIO_ID_QUALITY, STR_QUALITY_LOW,
               audio_QualityIndex(Dsnd_ReadStoredSetting(DSND_MOVIE_QUALITY)));
    audio_Fill(dialog, AUDIO_ID_CHANNELS, STR_CHANNELS_FEW,
               audio_ChannelsIndex(Dsnd_ReadStoredSetting(DSND_MIXING_BUFFERS)));
    audio.flags = Dsnd_ReadStoredSetting(DSND_FLAGS);
    audio.test = TEST_IDLE;
    audio.startText = audio_String(STR_START_TEST);
    audio.stopText = audio_String(STR_STOP_TEST);
    audio_SetButtonText(audio.startText);
    sharedAppServices.dwAppWnd = parent;
    Startup(nullptr);
    SetPrimaryFormat(2);
    audio_CreateTestBuffer();
}

void audio_Accept(OsDialog dialog)
{
    int32_t quality = OsDialog_GetSelection(dialog, AUDIO_ID_QUALITY) + 1;
    quality = quality < 1 ? 1 : (quality > 3 ? 3 : quality);
    static const int32_t channels[3] = {4, 8, 16};
    int32_t index = OsDialog_GetSelection(dialog, AUDIO_ID_CHANNELS);
    Dsnd_StoreSetting(DSND_MOVIE_QUALITY, quality);
    Dsnd_StoreSetting(DSND_MIXING_BUFFERS, index >= 0 && index < 3 ? channels[index] : 8);
    // No control edits "Flags": the stored value stays as it was.
    Dsnd_StoreSetting(DSND_FLAGS, audio.flags);
}

void audio_ToggleTest()
{
    if (audio.test != TEST_IDLE) {
        if (audio.buffer)
            DSCHECK(OsSound_Stop(audio.buffer));
        audio_SetTest(TEST_IDLE);
        audio_SetButtonText(audio.startText);
        return;
    }
    if (audio.buffer)
        DSCHECK(OsSound_Stop(audio.buffer));
    audio_SetButtonText(audio.stopText);
    audio_SetTest(TEST_LEFT);
    // Sound buffers of this platform keep their data, so none needs restoring.
    if (!audio.buffer)
        return;
    DSCHECK(OsSound_SetVolume(audio.buffer, OS_SOUND_VOLUME_MAX));
    DSCHECK(OsSound_SetPan(audio.buffer, OS_SOUND_PAN_LEFT));
    DSCHECK(OsSound_SetCurrentPosition(audio.buffer, 0));
    DSCHECK(OsSound_Play(audio.buffer, 0));
}

void audio_SetPan(int32_t pan)
{
    if (audio.buffer)
        DSCHECK(OsSound_SetPan(audio.buffer, pan));
}

// One step of the sweep, once per pass of the dialog's loop: full left to
// the centre in the first half, on to full right in the second.
void audio_Advance(void*)
{
    if (audio.test == TEST_IDLE)
        return;
    uint32_t t = OsClock_GetTime() - audio.halfStart;
    if (audio.test == TEST_LEFT) {
        if (t > HALF_MS)
            audio_SetTest(TEST_RIGHT);
        else
            audio_SetPan(static_cast<int32_t>(t) * 8 + OS_SOUND_PAN_LEFT);
        return;
    }
    if (t <= HALF_MS) {
        audio_SetPan(static_cast<int32_t>(t) * 8);
        return;
    }
    audio_SetTest(TEST_IDLE);
    audio_SetButtonText(audio.startText);
    if (audio.buffer)
        DSCHECK(OsSound_Stop(audio.buffer));
}

// Closing from any state: the test sound goes before the device closes.
void audio_Close()
{
    audio.test = TEST_IDLE;
    if (audio.buffer) {
        DSCHECK(OsSound_Stop(audio.buffer));
        OsSound_ReleaseBuffer(audio.buffer);
        audio.buffer = nullptr;
    }
    Shutdown();
}

intptr_t AudioConfigDlgProc(OsDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case OS_MSG_INITDIALOG:
        audio_Init(dialog, reinterpret_cast<OsWindow>(lParam));
        return 1;
    case OS_MSG_COMMAND:
        switch (OsWindow_LoWord(wParam)) {
        case AUDIO_ID_OK:
            audio_Accept(dialog);
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case AUDIO_ID_CANCEL:
            OsWindow_Post(OsDialog_Window(dialog), OS_MSG_CLOSE, 0, 0);
            return 1;
        case AUDIO_ID_TEST:
            audio_ToggleTest();
            return 1;
        default:
            return 0;
        }
    case OS_MSG_CTLCOLOR: {
        auto* colours = reinterpret_cast<OsDialogColours*>(lParam);
        int32_t id = static_cast<int32_t>(wParam);
        if (!colours || (id != AUDIO_ID_LEFT_SPEAKER && id != AUDIO_ID_RIGHT_SPEAKER))
            return 0;
        int32_t bit = id == AUDIO_ID_LEFT_SPEAKER ? 1 : 2;
        colours->background = (audio.test & bit) ? SPEAKER_SOUNDING : SPEAKER_QUIET;
        return 1;
    }
    case OS_MSG_CLOSE:
        OsDialog_Destroy(dialog);
        return 1;
    case OS_MSG_DESTROY:
        audio_Close();
        return 1;
    default:
        return 0;
    }
}

}  // namespace

DRIVER_EXPORT int Configure(OsWindow parent)
{
    OsDialog dialog =
        OsDialog_Create(&audio_template, parent, AudioConfigDlgProc, reinterpret_cast<intptr_t>(parent));
    DrvLib_RunDialog(dialog, audio_Advance, nullptr);
    audio = AudioDialog{};
    return 0;
}
