// mkwax DESCRIPTION OUT.nwx: builds a sprite costume from a text description.
#include "tools/WaxWriter.h"

int main(int argc, char** argv)
{
    return Mkwax_Main(argc, argv);
}
