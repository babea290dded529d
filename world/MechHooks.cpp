/*
 * Defines the shared mechanics table; static storage starts its entries at 0.
 */
#include "world/MechHooks.h"

MechHooks Mech_hooks;
