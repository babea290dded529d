// State shared by the elevator module's files.
#pragma once

#include "core/List.h"
#include "world/Elevator.h"
#include "world/MechHooks.h"

struct TaskRecord;

extern bool elev_open;
extern LIST elev_list;
extern TaskRecord* elev_task;

void elev_Check(const Elevator* e, int line);
uint32_t elev_Now(void);
// Where the elevator's sounds play (a rotating sector's centre).
void elev_SoundPosition(const Elevator* e, float* x, float* y, float* z);
