// A costume an interface screen holds with one sprite instance of it: the
// pointer of the menus, the badges and the crosshair of the status display.
#pragma once

#include <cstdint>

struct WaxInstance;

// Loads the costume `name` (type 'WAXF') into *costume and makes its instance
// on `chor` into *instance; nothing when *costume is already there. A costume
// that cannot be had leaves both 0.
void UiCostume_Load(const char* name, int32_t chor, intptr_t* costume, WaxInstance** instance);
// Frees the instance and the costume (each when there) and clears both.
void UiCostume_Free(intptr_t* costume, WaxInstance** instance);
