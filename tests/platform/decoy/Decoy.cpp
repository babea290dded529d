// A library that looks like a driver. Its constructor leaves a marker file
// (named by MR_DECOY_MARKER), so a test can tell whether any of its code ran.
#include "platform/OsStrings.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

OS_STRING(1000, "BRT EXTENSION DRIVER");
OS_STRING(1010, "BRT DECOY DRIVER");
OS_STRING(1020, "Decoy (Does Nothing)");
OS_STRING(1030, "Version 1.0");
OS_STRING(1040, "1.0");
OS_STRING(2001, "");
OS_STRING(2002, "A longer text that spans more than one record word, with \"quotes\".");

namespace {
[[gnu::constructor]] void decoyStart()
{
    const char* marker = getenv("MR_DECOY_MARKER");
    if (!marker || !*marker)
        return;
    int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)!write(fd, "ran", 3);
        close(fd);
    }
}
}  // namespace

extern "C" [[gnu::visibility("default")]] int Decoy_Answer(void)
{
    return 42;
}
