// mkphy PRESET OUT: writes one of the game's physics tuning files.
#include "tools/PhyWriter.h"

int main(int argc, char** argv)
{
    return Mkphy_Main(argc, argv);
}
