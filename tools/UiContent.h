// Generators of the interface's own content: the text table LOCAL.MSG from a
// plain source, the menu and dialog fonts (glyph values 1..8, so the pictures'
// text colours reach them through colour maps), the menu and dialog pictures
// with the front-end palette layout, and the popup palette picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/DisplayPalette.h"

struct IFACE_CONTROLS;

// Source lines "<id> <text>" (blank lines and lines starting with "#" are
// comments) into LOCAL.MSG lines "<id> 0: "<text>"". false, with the reason,
// for a line without an id, a repeated id, a text holding a double quote or a
// line too long for one read of the reader (1023 characters).
bool UiContent_BuildTexts(const std::string& source, std::string* out, std::string* error);

// The game font with its glyph body at value 8 and its shadow at 1.
std::vector<uint8_t> UiContent_BuildFont(void);

// The front-end palette: picture colours 1..219 (the game palette), normal
// text colours 220..227 (dark to light gold), highlight colours 228..235
// (white to yellow).
Palette UiContent_BuildPalette(void);
// The popup palette: 1..49 a grey ramp for captured screens, 212..219 the
// popup's normal text, 228..235 its highlight colours.
Palette UiContent_BuildPopupPalette(void);

// Draws a dialog picture for a control table over the picture in *pixels
// (width x height): a panel holding every control (the title, control 0,
// on a plate of its own), a sunken track under each slider's knob travel and
// a raised face under each button.
void UiContent_DrawDialog(const IFACE_CONTROLS* controls, std::vector<uint8_t>* pixels, int32_t width, int32_t height);

// Writes a 640 x 480 picture: "menu" (mesas), "dialog" (a panel over the
// mesas) or "dialoglit" (the panel lit, the dialog's highlight picture),
// "options", "volumes" and "gameoptions" (the option dialogs drawn from
// their control tables),
// "savemenu" (the save and load menus' board, with the slot text colours at
// 156 and 157 and a grey thumbnail ramp at 158..206), or "poppal" (a small
// picture carrying the popup palette). false on failure.
bool UiContent_WritePicture(const std::string& kind, const std::string& path);

// mkui texts OUT SOURCE | font OUT | picture OUT KIND. Returns the status.
int Mkui_Main(int argc, char** argv);
