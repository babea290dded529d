// Fills the sprite entries of the world's hook tables (world/WorldHooks.h,
// world/HostHooks.h) with the sprite module's functions; the program's
// wiring calls them before it sets the tables. Other entries are untouched.
#pragma once

struct HostHooks;
struct WorldHooks;

void Wax_FillWorldHooks(WorldHooks* hooks);
void Wax_FillHostHooks(HostHooks* hooks);
