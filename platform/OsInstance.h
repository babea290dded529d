// One running copy of the program per user: a lock file in the user's
// runtime directory ($XDG_RUNTIME_DIR, else /tmp/<name>-<uid>) held for the
// life of the process, and a raise request that a second copy sends to the
// holder (a signal; the holder sees it at its next message pump).
#pragma once

#include <cstdint>

// Takes the lock "<name>.lock" in the runtime directory. 0 when this process
// holds it now; 1 when another live process holds it (its process id in
// *holder when holder is not 0); -1 when no lock could be made at all (the
// caller runs as if alone).
int OsInstance_Acquire(const char* name, int32_t* holder);
// Asks the holding process to bring its window to the front. 0 sent.
int OsInstance_RequestRaise(int32_t holder);
// 1 once after a raise request arrived (clears it), else 0.
int OsInstance_TakeRaiseRequest(void);
// Gives the lock back (also done by the process's end).
void OsInstance_Release(void);
// The lock file's path (empty before OsInstance_Acquire).
const char* OsInstance_LockPath(void);
