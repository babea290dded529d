// Writer of the game's physics tunings (PHY text files): the three presets
// the demo content carries ("air.phy", "water.phy", "default.phy") and the
// text of any tuning, for the content build and for tests.
#pragma once

#include <string>

#include "world/PhysTune.h"

// The preset of a name ("air", "water" or "default"); false for others.
// "default" holds the same values as the physics module's built-in defaults.
bool PhyWriter_Preset(const std::string& name, PhysicsParams* out);
// The PHY text of a tuning: "PHYS 1.0" and the twelve keyword lines, every
// value written so that it reads back exactly.
std::string PhyWriter_Text(const PhysicsParams& params);
// Writes the text to a file; false on failure.
bool PhyWriter_Write(const std::string& path, const PhysicsParams& params);

// mkphy PRESET OUT: writes a preset's PHY file. Returns the process status.
int Mkphy_Main(int argc, char** argv);
