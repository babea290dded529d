/*
 * Shows message boxes through the back end and supplies an answer itself when the back end returns
 * a negative one. Each call first records the count and the text, so both can be queried later
 * however the box was answered. The preset answer persists until it is set again.
 */
#include "platform/OsMessageBox.h"

#include "platform/OsBackend.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
int boxPreset = OS_ID_NONE;
int boxCount;
std::string boxLastText;

// The answer a box of type gives without a user: the preset when the box
// offers it, else its first button.
int box_Preset(int type)
{
    switch (type) {
    // A preset the box does not offer is ignored: with OS_ID_NO set, an OK/Cancel box still
    // answers OK.
    case OS_MB_OKCANCEL:
        return boxPreset == OS_ID_CANCEL ? OS_ID_CANCEL : OS_ID_OK;
    case OS_MB_YESNO:
        return boxPreset == OS_ID_NO ? OS_ID_NO : OS_ID_YES;
    default:
        return OS_ID_OK;
    }
}

const char* box_Name(int answer)
{
    switch (answer) {
    case OS_ID_OK: return "OK";
    case OS_ID_CANCEL: return "Cancel";
    case OS_ID_YES: return "Yes";
    case OS_ID_NO: return "No";
    default: return "?";
    }
}
}  // namespace

int OsMessageBox_Show(OsWindow, const char* text, const char* caption, int type)
{
    // Unknown types become a plain OK box before the back end or box_Preset sees them.
    if (type != OS_MB_OKCANCEL && type != OS_MB_YESNO)
        type = OS_MB_OK;
    text = text ? text : "";
    caption = caption ? caption : "";
    ++boxCount;
    boxLastText = text;
    int answer = OsBackend_Ops()->messageBox(text, caption, type);
    if (answer < 0) {
        answer = box_Preset(type);
        fprintf(stderr, "[%s] %s\n[answered %s]\n", caption, text, box_Name(answer));
        fflush(stderr);
    }
    return answer;
}

void OsMessageBox_SetPresetAnswer(int answer)
{
    boxPreset = answer;
}

int OsMessageBox_Count(void)
{
    return boxCount;
}

int OsMessageBox_LastText(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // One byte is kept for the terminator. A longer text is cut, and the length returned is that
    // of the copied part.
    size_t length = boxLastText.size() < static_cast<size_t>(size - 1) ? boxLastText.size() : static_cast<size_t>(size - 1);
    memcpy(buffer, boxLastText.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

void OsMessageBox_Beep(void)
{
    OsBackend_Ops()->beep();
}
