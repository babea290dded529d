// The level summary's pictures of a boss of the cast (mkcast portrait).
#pragma once

#include <string>

// Writes a 640 x 480 PCX picture with the level palette (entry 0 black,
// 255 white): the character in the shirt's colour as the summary shows him,
// outcome 0 his portrait, 'c' caught, 'k' killed, 'e' escaped; an empty
// shirt draws nobody. False when the file cannot be written.
bool CastPortrait_Write(const std::string& shirt, char outcome, const std::string& path);
