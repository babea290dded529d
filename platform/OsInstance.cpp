// The single-instance lock and raise request; see OsInstance.h.
#include "platform/OsInstance.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A value of -1 means this process holds no lock. While it is 0 or more, the open descriptor is
// the lock itself, because flock ties the lock to the open file.
int instance_fd = -1;
char instance_path[512];
// volatile sig_atomic_t is the type the language lets a signal handler write while ordinary code
// reads it.
volatile sig_atomic_t instance_raise;

void instance_OnSignal(int)
{
    instance_raise = 1;
}

bool instance_Directory(char* buffer, size_t size, const char* name)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    int n = runtime && *runtime ? snprintf(buffer, size, "%s", runtime)
                                : snprintf(buffer, size, "/tmp/%s-%u", name, unsigned(getuid()));
    // snprintf returns the length it wanted to write, so a result of size or more means the path
    // was cut and would name another directory.
    if (n <= 0 || size_t(n) >= size)
        return false;
    if (mkdir(buffer, 0700) != 0 && errno != EEXIST)
        return false;
    return true;
}

}  // namespace

int OsInstance_Acquire(const char* name, int32_t* holder)
{
    if (holder)
        *holder = 0;
    // A repeated call keeps the first lock and succeeds whatever name it is given.
    if (instance_fd >= 0)
        return 0;
    char directory[400];
    if (!name || !*name || strchr(name, '/') || !instance_Directory(directory, sizeof directory, name))
        return -1;
    if (snprintf(instance_path, sizeof instance_path, "%s/%s.lock", directory, name) >= int(sizeof instance_path))
        return -1;
    // There is no O_TRUNC because the file may hold the process id of a running holder. O_CLOEXEC
    // keeps the descriptor out of programs started by exec, which would otherwise hold the lock
    // after this process ended.
    int fd = open(instance_path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since pread and close may overwrite errno before the result is chosen.
        const int error = errno;
        // Held: the holder wrote its process id into the file.
        char text[32] = {};
        ssize_t n = pread(fd, text, sizeof text - 1, 0);
        close(fd);
        if (holder && n > 0)
            *holder = int32_t(strtol(text, nullptr, 10));
        return error == EWOULDBLOCK ? 1 : -1;
    }
    // The handler is in place before the process id is published: a raise
    // request must never meet the signal's default action.
    struct sigaction action {};
    action.sa_handler = instance_OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
    char text[32];
    int n = snprintf(text, sizeof text, "%d\n", int(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, size_t(n), 0) != n) {
        close(fd);
        return -1;
    }
    instance_fd = fd;
    return 0;
}

int OsInstance_RequestRaise(int32_t holder)
{
    // kill treats 0 and negative ids as groups of processes, so only a positive id may reach it.
    if (holder <= 0)
        return 1;
    return kill(pid_t(holder), SIGUSR1) == 0 ? 0 : 1;
}

int OsInstance_TakeRaiseRequest(void)
{
    if (!instance_raise)
        return 0;
    instance_raise = 0;
    return 1;
}

void OsInstance_Release(void)
{
    if (instance_fd < 0)
        return;
    // A second copy that has already read this process id may still send its signal; SIGUSR1's
    // default action would end the process. The file stays on disk, and its old id is read only
    // while someone holds the lock.
    signal(SIGUSR1, SIG_IGN);
    close(instance_fd);   // the lock goes with the descriptor
    instance_fd = -1;
}

const char* OsInstance_LockPath(void)
{
    return instance_path;
}
