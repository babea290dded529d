// mklevel DESCRIPTION OUTDIR [ARCHIVE.bmb]: compiles a level description.
#include "tools/LevelCompiler.h"

int main(int argc, char** argv)
{
    return Mklevel_Main(argc, argv);
}
