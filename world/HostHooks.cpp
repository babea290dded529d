/*
 * Holds one program-wide copy of the host's hook table, handed out by pointer, and tests whether a
 * resource name is plain.
 */
#include "world/HostHooks.h"

#include <cstring>

static HostHooks host_hooks;

void HostHooks_Set(const HostHooks* hooks) { host_hooks = hooks ? *hooks : HostHooks{}; }

const HostHooks* HostHooks_Get(void) { return &host_hooks; }

bool Host_IsPlainName(const char* name, uint32_t cap)
{
    if (!name || !name[0])
        return false;
    size_t n = strnlen(name, cap);
    if (n >= cap)
        return false;
    return !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}
