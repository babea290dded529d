// mkui: the interface's content (texts, fonts, pictures) for the demo archive.
#include "tools/UiContent.h"

int main(int argc, char** argv)
{
    return Mkui_Main(argc, argv);
}
