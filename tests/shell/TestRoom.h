// Content of a program-run test's own, made with our tools: a level of one
// square room in the level compiler's description, a sprite costume of one
// frame whose chor runs a given script, and the key-script lines of the
// developer's screen-shot key.
//
//     testroom::Room room;
//     room.rest = "object player 1 ROOM 8 0 8 45\n";
//     ASSERT_TRUE(CompileLevel("demo1", room.Text()));
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "content/Wax.h"
#include "tools/WaxWriter.h"

namespace testroom {

// A level of one room, ROOM (sector 0), `side` units square: corners (0, 0),
// (0, side), (side, side), (side, 0), so that wall 1 is the north wall.
struct Room {
    std::string name = "demo1";
    int side = 32;
    int ceiling = 16;
    std::string northWall;                             // the north wall's corner attributes ("over=sign.pcx ...")
    std::string levelItemLines = "  int FLAGS 0\n";    // the level's own item file
    std::string rest;                                  // items, objects and triggers after the room

    std::string Text() const
    {
        const std::string s = std::to_string(side);
        return "level " + name + "\npalette " + name +
               "pal.pcx\n"
               "texture stone.pcx   stone   64 64\n"
               "texture adobe.pcx   adobe   64 64\n"
               "texture beams.pcx   beams   64 64\n"
               "texture sign.pcx    sign    32 32\n"
               "texture default.pcx stone   64 64\n\n"
               "sector ROOM\n  id 10\n  light 28\n  layer 1\n  floor 0 stone.pcx\n  ceiling " +
               std::to_string(ceiling) + " beams.pcx\n  walls adobe.pcx\n  v 0 0\n  v 0 " + s +
               (northWall.empty() ? "" : " " + northWall) + "\n  v " + s + " " + s + "\n  v " + s +
               " 0\nend\n\nitem " + name + ".itm\n" + levelItemLines + "end\n\n" + rest;
    }
};

// A costume of one 8 x 16 cell and one frame; its chor 0, the same from
// every side, runs `script` at 10 frames a second.
inline std::vector<uint8_t> ScriptCostume(const std::vector<uint16_t>& script)
{
    std::vector<uint8_t> pixels(8 * 16, 40);
    WaxDesc d;
    d.scale = 14.0f / 8.0f;
    d.cells.push_back(WaxWriter_SpriteCell(pixels.data(), 8, 16, true));
    d.frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, -4, -28, 0}}});
    d.chors.push_back(WaxChorDesc{10, 1, uint32_t(script.size()), script});
    return WaxWriter_Build(d);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The key-script lines that take a screen shot at `pass` (Ctrl+F10).
inline std::string ShotLines(int pass)
{
    return std::to_string(pass) + " down 29\n" + std::to_string(pass + 1) + " tap 68\n" + std::to_string(pass + 2) +
           " up 29\n";
}

}  // namespace testroom
