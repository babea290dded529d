// Until the debug keys and pages are built: the console key of developer
// mode is the only debug key, and no debug information is drawn.
#include "shell/Main.h"
#include "shell/MainFrame.h"

void main_ProcessKeys(void)
{
    MainFrame_ProcessKeys();
}

void main_DrawDebugInfo(Bitmap*, const ClipRect*) {}

void Main_DumpState(void) {}
