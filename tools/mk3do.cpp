// mk3do SOURCE OUT: writes the 3D model file of a model description.
#include "tools/ModelWriter.h"

int main(int argc, char** argv)
{
    return Mk3do_Main(argc, argv);
}
