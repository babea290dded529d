// mkbmb OUT.bmb FILE...: builds a BMB archive of the given files.
#include "tools/BmbWriter.h"

int main(int argc, char** argv)
{
    return Mkbmb_Main(argc, argv);
}
