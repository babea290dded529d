// mkmedia KIND OUT ...: writes one of the game's generated media files.
#include "tools/MediaWriter.h"

int main(int argc, char** argv)
{
    return Mkmedia_Main(argc, argv);
}
