// The level summary and the multiplayer results.
#include "ui/IFaceSummary.h"

void IFace_LevelSummary(int32_t, int32_t) {}
void IFace_MultiplayerResults(void) {}
