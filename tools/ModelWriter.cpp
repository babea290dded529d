/*
 * Turns a short text description of boxes and darts into the text of a 3D model file. Parsing
 * fills a ModelSource statement by statement and stops at the first bad line; the text writer then
 * builds a mesh for each shape, turns its faces outward and prints the header, the textures and
 * the objects in turn. The writer makes no checks of its own and relies on what parsing enforced,
 * such as a texture index that exists. The command-line entry opens the output only after the
 * source has parsed.
 */
#include "tools/ModelWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/DescLines.h"

namespace {

// Faces hold indices into v that start at 0 in each mesh, and these same numbers are printed in
// the object's vertex list.
struct Mesh {
    std::vector<std::array<float, 3>> v;
    std::vector<std::vector<int>> faces;
};

// Orders a convex shape's faces clockwise as seen from outside in the y-down
// model space: the face normal (v0 - v1) x (v2 - v1) points away from the
// shape's centre.
void Orient(Mesh& m)
{
    float c[3] = {0, 0, 0};
    // The mean of the vertices lies inside a convex shape, so the direction from it to a corner of
    // a face leads outward.
    for (const auto& p : m.v)
        for (int i = 0; i < 3; ++i)
            c[i] += p[i] / float(m.v.size());
    for (auto& f : m.faces) {
        const auto &a = m.v[f[0]], &b = m.v[f[1]], &d = m.v[f[2]];
        const float e[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const float g[3] = {d[0] - b[0], d[1] - b[1], d[2] - b[2]};
        const float n[3] = {e[1] * g[2] - e[2] * g[1], e[2] * g[0] - e[0] * g[2], e[0] * g[1] - e[1] * g[0]};
        const float out[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
        // The box face 0 1 3 2 on the -z side has its normal along +z, so the product is negative
        // and the face becomes 2 3 1 0. Reversing keeps neighbouring corners next to each other,
        // so a quad stays a plain loop.
        if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0)
            std::reverse(f.begin(), f.end());
    }
}

Mesh Build(const ModelShape& s)
{
    Mesh m;
    if (s.kind == "box") {
        const float w = s.size[0] / 2, h = s.size[1], d = s.size[2] / 2;
        // The bits of i pick the corner: 1 for x, 2 for y, 4 for z. In a box of 4 2 6, corner 5 is
        // (2, 0, 3) and corner 7 is (2, -2, 3).
        for (int i = 0; i < 8; ++i)
            m.v.push_back({(i & 1) ? w : -w, (i & 2) ? -h : 0.0f, (i & 4) ? d : -d});
        m.faces = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {2, 3, 7, 6}, {0, 4, 5, 1}};
    } else {
        const float l = s.size[0] / 2, r = s.size[1];
        m.v = {{0, 0, l}, {0, 0, -l}, {r, 0, 0}, {0, r, 0}, {-r, 0, 0}, {0, -r, 0}};
        // Vertices 0 and 1 are the tips and 2 to 5 the ring between them. The remainder closes the
        // ring: k = 3 joins 5 back to 2. The winding is mixed until Orient has run.
        for (int tip = 0; tip < 2; ++tip)
            for (int k = 0; k < 4; ++k)
                m.faces.push_back({tip, 2 + k, 2 + (k + 1) % 4});
    }
    Orient(m);
    return m;
}

std::string Number(float f)
{
    char b[32];
    snprintf(b, sizeof b, "%.6g", double(f));
    return b;
}

}   // namespace

bool ModelWriter_Parse(const std::string& text, ModelSource* out, std::string* error)
{
    *out = ModelSource{};
    DescLines lines(text);
    std::string word;
    while (lines.Next(&word)) {
        std::istringstream& words = lines.Words();
        bool ok = true;
        if (word == "model") {
            ok = bool(words >> out->name);
        } else if (word == "texture") {
            std::string file;
            ok = bool(words >> file);
            out->textures.push_back(file);
        } else if (word == "box" || word == "dart") {
            ModelShape s{word, {0, 0, 0}, "", 0, -1};
            const int sizes = word == "box" ? 3 : 2;
            for (int i = 0; i < sizes && ok; ++i)
                ok = bool(words >> s.size[i]) && s.size[i] > 0;
            ok = ok && bool(words >> s.shade >> s.colour);
            const bool textured = s.shade == "TEXTURE" || s.shade == "GOURTEX" || s.shade == "PLANE";
            if (ok && textured) {
                // An omitted index leaves the 0 set here. The range check counts the textures read
                // so far, so their lines must come before the shape that uses them; with none
                // listed, even index 0 fails the line.
                s.texture = 0;
                words >> s.texture;
                ok = s.texture >= 0 && s.texture < int(out->textures.size());
            }
            ok = ok && (s.shade == "FLAT" || s.shade == "GOURAUD" || s.shade == "VERTEX" || textured);
            out->shapes.push_back(s);
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "line " + std::to_string(lines.Number()) + ": " + lines.Line();
            return false;
        }
    }
    // Checked after the loop because the name and the shapes may come in either order; an empty
    // description ends here too.
    if (out->name.empty() || out->shapes.empty()) {
        *error = "a model needs a name and a shape";
        return false;
    }
    return true;
}

std::string ModelWriter_Text(const ModelSource& src)
{
    std::vector<Mesh> meshes;
    size_t vertices = 0, polygons = 0;
    for (const ModelShape& s : src.shapes) {
        // The meshes are built ahead of any output because the header needs the totals first: a
        // box (8 vertices, 6 faces) and a dart (6 and 8) give 14 and 14.
        meshes.push_back(Build(s));
        vertices += meshes.back().v.size();
        polygons += meshes.back().faces.size();
    }
    std::ostringstream o;
    o << "# " << src.name << ": written by mk3do\n3DO 2.0\n3DONAME " << src.name << "\nOBJECTS "
      << src.shapes.size() << "\nVERTICES " << vertices << "\nPOLYGONS " << polygons
      << "\nPALETTE demo1pal.pcx\nTEXTURES " << src.textures.size() << "\n";
    for (const std::string& t : src.textures)
        o << "TEXTURE: " << t << "\n";
    for (size_t k = 0; k < src.shapes.size(); ++k) {
        const ModelShape& s = src.shapes[k];
        const Mesh& m = meshes[k];
        const bool textured = s.texture >= 0;
        o << "\nOBJECT \"" << s.kind << k << "\"\nTEXTURE " << s.texture << "\nVERTICES " << m.v.size() << "\n";
        for (size_t i = 0; i < m.v.size(); ++i)
            o << i << ": " << Number(m.v[i][0]) << " " << Number(m.v[i][1]) << " " << Number(m.v[i][2]) << "\n";
        // Build gives all faces of one mesh the same corner count, so the first face decides for
        // the object.
        const bool quads = m.faces[0].size() == 4;
        o << (quads ? "QUADS " : "TRIANGLES ") << m.faces.size() << "\n";
        for (size_t i = 0; i < m.faces.size(); ++i) {
            o << i << ":";
            for (int idx : m.faces[i])
                o << " " << idx;
            o << " " << s.colour << " " << s.shade << " X\n";
        }
        if (!textured)
            continue;
        // Each face takes the whole texture: its first corner at the top
        // left of the picture (texel rows count from the bottom).
        o << "TEXTURE VERTICES 4\n0: 0 1\n1: 1 1\n2: 1 0\n3: 0 0\n";
        o << (quads ? "TEXTURE QUADS " : "TEXTURE TRIANGLES ") << m.faces.size() << "\n";
        for (size_t i = 0; i < m.faces.size(); ++i)
            o << i << (quads ? ": 0 1 2 3\n" : ": 0 1 2\n");
    }
    return o.str();
}

int Mk3do_Main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: mk3do SOURCE OUT.3do\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    ModelSource src;
    std::string error;
    // A source that did not open is caught before parsing, which leaves error empty and so selects
    // the "cannot be read" message.
    if (!in || !ModelWriter_Parse(text.str(), &src, &error)) {
        fprintf(stderr, "mk3do: %s: %s\n", argv[1], error.empty() ? "cannot be read" : error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << ModelWriter_Text(src);
    if (!out) {
        fprintf(stderr, "mk3do: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
