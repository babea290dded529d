// The options, volume and game-option dialogs.
#include "ui/IFaceOptions.h"

void IFace_OptionsDialog(void) {}
void IFace_VolumeDialog(void) {}
void IFace_GameOptionsDialog(void) {}
