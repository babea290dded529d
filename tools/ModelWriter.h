// Writer of the game's 3D model files (".3do", text version 2.0) from short
// model descriptions: boxes (crates) and darts (projectiles), in any shade
// kind, for the content build and for tests.
//
// Description, one statement a line ('#' begins a comment):
//   model NAME                      the model's name (required)
//   texture FILE.pcx                a texture of the model (index 0, 1, ...)
//   box W H D SHADE COLOUR [TEX]    a box W wide (x), H high, D deep (z),
//                                   standing on the origin
//   dart L R SHADE COLOUR [TEX]     a double pyramid L long along z, R thick
// SHADE is FLAT, GOURAUD, TEXTURE, GOURTEX, PLANE or VERTEX; COLOUR a
// palette index; TEX the texture index of a textured shape (default 0).
// Each shape becomes one object of the file. Model files have y pointing
// down (the renderer's camera space), so "standing on the origin" means
// y from 0 to -H. Every face is written clockwise as seen from outside.
#pragma once

#include <string>
#include <vector>

struct ModelShape {
    std::string kind;     // "box" or "dart"
    float size[3];        // box: W H D; dart: L R 0
    std::string shade;
    int colour;
    int texture;          // -1 none
};

struct ModelSource {
    std::string name;
    std::vector<std::string> textures;
    std::vector<ModelShape> shapes;
};

// Reads a description; false with a message naming the line when it is not one.
bool ModelWriter_Parse(const std::string& text, ModelSource* out, std::string* error);
// The .3do text of a model.
std::string ModelWriter_Text(const ModelSource& source);
// mk3do SOURCE OUT: writes the model file of a description. Returns the process status.
int Mk3do_Main(int argc, char** argv);
