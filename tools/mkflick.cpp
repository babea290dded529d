// mkflick KIND OUT ...: writes a Flick movie with our encoder.
#include "tools/FlickWriter.h"

int main(int argc, char** argv)
{
    return Mkflick_Main(argc, argv);
}
