// Writes sprite costume files (".nwx", 'WAXF' binary 2.1) and their cells;
// mkwax builds the game's costumes from text descriptions with generated art.
//
// Costume description (one statement a line, '#' comments):
//   scale S                  costume scale (world size = pixels * S / 14),
//                            above 0 and below a million
//   art KIND W H             the generator and the cell size: "figure" (a
//                            rider seen from 8 directions, walking),
//                            "badge" (a 2D cel picture: a star badge) or
//                            "puff" (a round cloud that grows and thins
//                            out over its poses, the same from every side)
//   ramp NAME                the puff's colours, or the figure's shirt:
//                            sand, rust, water, lamp, stone, metal, cloud,
//                            dusk, wood, brick, moss, sage, sky, mesa or
//                            adobe (a figure without it wears brick red)
//   poses N                  animation frames per direction (figure)
//   form rle|raw|mixed       world-sprite cells column-coded, raw, or
//                            directions alternating between the two
//   cel transparent|effect   a cel costume: its cell's flag
//   chor RATE walk|still|pause|end|once|fire|firewalk
//                            a chor of 8 directions (1 for a puff): "walk"
//                            shows the poses and loops, "still" shows pose 0
//                            and ends, "pause" shows pose 0 then pauses,
//                            "end" shows every pose once and ends, "once"
//                            shows every pose once and asks its owner to be
//                            deleted (one-shot effects); "fire" shows the
//                            first pose, calls its owner with code 1 (the
//                            firing frame), shows the rest and ends;
//                            "firewalk" does the same and loops
//   art weapon W H           a first-person weapon of the status display: 2D
//                            cels of poses 0 (at rest) and 1 (firing, drawn
//                            higher by a twelfth of its height: the recoil)
//                            for a view 640 pixels wide, anchored at their
//                            bottom centre (the bottom rows lie under the
//                            status bar); its chors have one direction and
//                            call the owner's logic with 1 at their action
//                            frame: "still" (rest), "fire" (action, end),
//                            "cycle" (action, loop), "windup" (pause, then
//                            action, end). Chors 11 and 12 are its shot
//                            icons, unlit and lit (at most 11 chors may be
//                            given; the ones between repeat chor 0)
//   shape NAME               the weapon's picture: pistol, rifle, shotgun,
//                            dbshotgun, sawed, gatling, knife, fist or tnt
//   icon W H                 the size of the weapon's shot icons (8 x 14)
// The figure's frames have two layers: the body, and a lantern the rider
// holds; views from the left are the right-hand views' cells mirrored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaxCellDesc {
    uint32_t width = 0, height = 0, flags = 0;
    std::vector<uint8_t> data;   // exactly as stored in the file
};
struct WaxLayerDesc {
    uint32_t cell = 0;
    int32_t x = 0, y = 0;
    uint32_t flags = 0;
};
struct WaxFrameDesc {
    int32_t x = 0, y = 0;
    std::vector<WaxLayerDesc> layers;
};
struct WaxChorDesc {
    uint32_t rate = 1, dirs = 1, length = 0;
    std::vector<uint16_t> script;   // dirs x length, row d at d * length
};
struct WaxDesc {
    float scale = 1.0f;
    std::vector<WaxCellDesc> cells;
    std::vector<WaxFrameDesc> frames;
    std::vector<WaxChorDesc> chors;
};

// The file image: header, cell, frame and chor sections in that order.
std::vector<uint8_t> WaxWriter_Build(const WaxDesc& desc);
// One run-length coded line of n pixels.
std::vector<uint8_t> WaxWriter_EncodeLine(const uint8_t* pixels, int32_t n);
// Cells from a picture of w x h pixels, rows top first:
//   a world-sprite cell with column offsets (CELL_RLE) or raw columns, both
//   bottom pixel first; a 2D cel with row offsets.
WaxCellDesc WaxWriter_SpriteCell(const uint8_t* pixels, int32_t w, int32_t h, bool rle, uint32_t extraFlags = 0);
WaxCellDesc WaxWriter_CelCell(const uint8_t* pixels, int32_t w, int32_t h, uint32_t flags);

// Generated art, rows top first, colours of the level palette.
// A rider seen at view angle `view` (0..7, 0 = from the front, 2 = from his
// right, 4 = from behind), walking pose `pose` of `poses`; his shirt in the
// named ramp (brick red when null or unknown).
std::vector<uint8_t> WaxArt_Figure(int32_t w, int32_t h, int32_t view, int32_t pose, int32_t poses,
                                   const char* shirt = nullptr);
std::vector<uint8_t> WaxArt_Lantern(int32_t w, int32_t h);
std::vector<uint8_t> WaxArt_Badge(int32_t w, int32_t h, bool effect);
// A first-person weapon of a shape (pose 0 at rest, 1 firing: the muzzle
// flash), and its shot icon (unlit or lit).
std::vector<uint8_t> WaxArt_Weapon(const std::string& shape, int32_t w, int32_t h, int32_t pose);
std::vector<uint8_t> WaxArt_ShotIcon(const std::string& shape, int32_t w, int32_t h, bool lit);
std::vector<uint8_t> WaxArt_Puff(int32_t w, int32_t h, int32_t pose, int32_t poses, const char* ramp);

// A costume from a description; false with a message in *error.
bool WaxWriter_Compile(const std::string& text, WaxDesc* out, std::string* error);
// mkwax DESCRIPTION OUT.nwx. Returns the exit status.
int Mkwax_Main(int argc, char** argv);
