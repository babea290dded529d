/*
 * Keeps the single hook table behind one fixed address, so pointers already fetched see later
 * replacements.
 */
#include "world/WorldHooks.h"

#include <cstring>

// Zeroed at program start, so lookups before any set find empty entries.
static WorldHooks worldHooks_current;

void WorldHooks_Set(const WorldHooks* hooks)
{
    if (hooks)
        worldHooks_current = *hooks;
    else
        std::memset(&worldHooks_current, 0, sizeof worldHooks_current);
}

const WorldHooks* WorldHooks_Get(void) { return &worldHooks_current; }
