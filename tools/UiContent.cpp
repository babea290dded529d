// The interface's content generators.
#include "tools/UiContent.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/Services.h"
#include "devices/Graph.h"
#include "devices/Pcx.h"
#include "tools/BmbWriter.h"
#include "tools/MediaWriter.h"

bool UiContent_BuildTexts(const std::string& source, std::string* out, std::string* error)
{
    std::istringstream in(source);
    std::string line;
    std::set<long> ids;
    int number = 0;
    out->clear();
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        char* end = nullptr;
        long id = strtol(line.c_str() + start, &end, 10);
        if (end == line.c_str() + start || (*end != ' ' && *end != '\t' && *end != 0)) {
            *error = "line " + std::to_string(number) + ": no text id";
            return false;
        }
        std::string text = *end ? std::string(end + 1) : std::string();
        if (!ids.insert(id).second) {
            *error = "line " + std::to_string(number) + ": id " + std::to_string(id) + " again";
            return false;
        }
        if (text.find('"') != std::string::npos) {
            *error = "line " + std::to_string(number) + ": a text cannot hold a double quote";
            return false;
        }
        std::string entry = std::to_string(id) + " 0: \"" + text + "\"\n";
        if (entry.size() > 1023) {
            *error = "line " + std::to_string(number) + ": too long";
            return false;
        }
        *out += entry;
    }
    return true;
}

std::vector<uint8_t> UiContent_BuildFont(void)
{
    std::vector<uint8_t> font = MediaWriter_BuildFont();
    // Header of 8 words, the map of 95 codes and 95 glyph records, then pixels.
    const size_t pixels = 32 + 95 * 2 + 95 * 16;
    for (size_t i = pixels; i < font.size(); ++i)
        font[i] = font[i] == 255 ? 8 : font[i];
    return font;
}

static uint32_t uicontent_Rgb(int r, int g, int b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

Palette UiContent_BuildPalette(void)
{
    Palette palette = MediaWriter_BuildPalette();
    for (int i = 0; i < 8; ++i) {
        palette.entries[220 + i] = uicontent_Rgb(90 + i * 20, 70 + i * 18, 20 + i * 4);
        palette.entries[228 + i] = uicontent_Rgb(255, 255, 255 - i * 30);
    }
    // The dialog engine sets 218 grey and 219 white; the picture agrees.
    palette.entries[218] = uicontent_Rgb(127, 127, 127);
    palette.entries[219] = uicontent_Rgb(255, 255, 255);
    return palette;
}

Palette UiContent_BuildPopupPalette(void)
{
    Palette palette{};
    for (int i = 1; i <= 49; ++i)
        palette.entries[i] = uicontent_Rgb(i * 255 / 49, i * 255 / 49, i * 255 / 49);
    for (int i = 0; i < 8; ++i) {
        palette.entries[212 + i] = uicontent_Rgb(120 + i * 16, 100 + i * 16, 40 + i * 8);
        palette.entries[228 + i] = uicontent_Rgb(255, 255, 200 - i * 20);
    }
    return palette;
}

bool UiContent_WritePicture(const std::string& kind, const std::string& path)
{
    ModuleServices* phs = MediaWriter_Services();
    int32_t width = 640, height = 480;
    Palette palette = UiContent_BuildPalette();
    std::vector<uint8_t> pixels;
    if (kind == "poppal") {
        width = height = 8;
        palette = UiContent_BuildPopupPalette();
        pixels.assign(64, 1);
    } else if (kind == "menu" || kind == "dialog" || kind == "dialoglit") {
        pixels = MediaWriter_DrawPicture(width, height);
        if (kind != "menu") {
            // A grey panel (grey ramp 16..75) with a darker rim.
            const uint8_t face = kind == "dialog" ? 40 : 60, rim = kind == "dialog" ? 24 : 70;
            for (int32_t y = 60; y < 440; ++y)
                for (int32_t x = 60; x < 580; ++x)
                    pixels[size_t(y * width + x)] = (y < 64 || y >= 436 || x < 64 || x >= 576) ? rim : face;
        }
    } else if (kind == "savemenu") {
        // The save and load menus' picture: a dark board, a panel for the
        // nine slots, a frame for the thumbnail and the cancel box. Entries
        // 156 and 157 are the slot texts (normal, selected), 158..206 a grey
        // ramp for thumbnails, 255 the slot being edited.
        palette.entries[1] = uicontent_Rgb(48, 32, 18);
        palette.entries[2] = uicontent_Rgb(104, 76, 40);
        palette.entries[3] = uicontent_Rgb(24, 16, 8);
        palette.entries[156] = uicontent_Rgb(230, 210, 150);
        palette.entries[157] = uicontent_Rgb(255, 255, 120);
        for (int i = 158; i <= 206; ++i)
            palette.entries[i] = uicontent_Rgb((i - 158) * 255 / 48, (i - 158) * 255 / 48, (i - 158) * 255 / 48);
        palette.entries[255] = uicontent_Rgb(255, 255, 255);
        pixels.assign(size_t(width) * size_t(height), 1);
        auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    pixels[size_t(y * width + x)] = colour;
        };
        fill(394, 34, 608, 404, 2);
        fill(52, 201, 340, 421, 3);
        fill(436, 407, 574, 436, 2);
    } else {
        return false;
    }
    Bitmap bitmap{};
    bitmap.bits = pixels.data();
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bytesPerPixel = 1;
    MFILE file = phs->fileOpen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = Pcx_WriteImage(file, &bitmap, &palette) == 0;
    phs->fileClose(file);
    return ok;
}

int Mkui_Main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: mkui texts OUT SOURCE | font OUT | picture OUT KIND\n");
        return 2;
    }
    const std::string kind = argv[1], out = argv[2];
    if (kind == "texts" && argc > 3) {
        FILE* f = fopen(argv[3], "rb");
        if (!f) {
            fprintf(stderr, "mkui: cannot read %s\n", argv[3]);
            return 1;
        }
        std::string source;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            source.append(buffer, n);
        fclose(f);
        std::string texts, error;
        if (!UiContent_BuildTexts(source, &texts, &error)) {
            fprintf(stderr, "mkui: %s: %s\n", argv[3], error.c_str());
            return 1;
        }
        return BmbWriter_WriteFile(out, std::vector<uint8_t>(texts.begin(), texts.end())) ? 0 : 1;
    }
    if (kind == "font")
        return BmbWriter_WriteFile(out, UiContent_BuildFont()) ? 0 : 1;
    if (kind == "picture" && argc > 3)
        return UiContent_WritePicture(argv[3], out) ? 0 : 1;
    fprintf(stderr, "mkui: unknown kind %s\n", kind.c_str());
    return 2;
}
