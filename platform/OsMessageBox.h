// Message boxes: OK, OK/Cancel and Yes/No. The sdl back end shows a real
// box; headless prints the caption and text to stderr and answers with the
// preset answer.
#pragma once

#include "platform/OsWindow.h"

enum { OS_MB_OK = 0, OS_MB_OKCANCEL = 1, OS_MB_YESNO = 4 };
enum { OS_ID_NONE = 0, OS_ID_OK = 1, OS_ID_CANCEL = 2, OS_ID_YES = 6, OS_ID_NO = 7 };

// Shows text with caption and the buttons of type; returns the answer's id.
int OsMessageBox_Show(OsWindow owner, const char* text, const char* caption, int type);
// Headless answer of the next boxes (OS_ID_*); OS_ID_NONE = each box's first
// button (OK or Yes), which is also the start value. Answers that a box
// does not offer fall back to its first button.
void OsMessageBox_SetPresetAnswer(int answer);
int OsMessageBox_Count(void);                        // boxes shown so far
int OsMessageBox_LastText(char* buffer, int size);   // the last box's text (terminated); its length
void OsMessageBox_Beep(void);                        // the exclamation sound: a terminal bell at most
