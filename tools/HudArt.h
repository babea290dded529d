// Generated art of the status display's costumes (2D cels, one frame per
// chor), for mkwax's "hud KIND" statement:
//   interfac  the status-bar art (chor 0), the percentage bar (1), the gauge
//             frame (2) and the timer bar (3), for a 640 x 480 screen
//   interflr  the same at half size, for screens below 512 pixels
//   intheart  the current heart (0), a full heart (1), the no-health heart (2)
//   numbers   chor 0 blank, 1..9 leading figures, 10..19 the figures 0..9
//   hbadge    the star badge; sheriff  four rank badges (chors 0..3)
//   croshair  the crosshair
//   cursor    the interface's pointer (cel 0, its tip at the insertion point)
//   weapon    a first-person weapon sprite (chor 0) with its shot icons (11 unlit, 12 lit)
//   item      an item: icon (1), strip slots current (2), previous (3), next (4)
#pragma once

#include <string>

#include "tools/WaxWriter.h"

// false for an unknown kind.
bool HudArt_Build(const std::string& kind, WaxDesc* out);
