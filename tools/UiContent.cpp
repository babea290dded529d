// The interface's content generators.
#include "tools/UiContent.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/Services.h"
#include "tools/BmbWriter.h"
#include "tools/MediaWriter.h"
#include "ui/IFaceOptions.h"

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

namespace {

// The dialog pictures' colours, all of the grey ramp (16..75), which the
// mesas behind never use: black and white texts both read on the panel and
// on the button faces.
enum : uint8_t {
    UIDLG_RIM = 24,
    UIDLG_FACE = 40,
    UIDLG_LIGHT = 54,
    UIDLG_SHADE = 30,
    UIDLG_TRACK = 28,
    UIDLG_GROOVE = 18,
    UIDLG_BUTTON = 47,
    UIDLG_BUTTON_LIGHT = 60,
    UIDLG_BUTTON_DARK = 27,
    UIDLG_TITLE = 22,
};

struct UiCanvas {
    int32_t width, height;
    std::vector<uint8_t>& pixels;
    void Fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t colour)
    {
        for (int32_t y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x0 + w, width); ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
    }
    // A raised (or, swapped, a sunken) box: its top and left edges in
    // `light`, its bottom and right edges in `dark`.
    void Bevel(int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t face, uint8_t light, uint8_t dark)
    {
        Fill(x0, y0, w, h, face);
        Fill(x0, y0, w, 1, light);
        Fill(x0, y0, 1, h, light);
        Fill(x0, y0 + h - 1, w, 1, dark);
        Fill(x0 + w - 1, y0, 1, h, dark);
    }
};

bool uicontent_Empty(const IFACE_RECT& r)
{
    return r.dwWidth <= 0 || r.dwHeight <= 0;
}

}  // namespace

void UiContent_DrawDialog(const IFACE_CONTROLS* controls, std::vector<uint8_t>* pixels, int32_t width, int32_t height)
{
    UiCanvas canvas{width, height, *pixels};
    // The panel holds every control and its highlight border with a margin,
    // centred on the picture; the title (control 0) has a plate of its own.
    int32_t left = width, top = height, right = 0, bottom = 0;
    const IFACE_CONTROLS* title = nullptr;
    for (const IFACE_CONTROLS* c = controls; c && c->ictType; ++c) {
        if (c->iControlID == 0 && (c->ictType == IFACE_CT_TEXT || c->ictType == IFACE_CT_TEXT2)) {
            title = c;
            continue;
        }
        for (const IFACE_RECT& r : {c->irRect, c->irBorderRect}) {
            if (uicontent_Empty(r))
                continue;
            left = std::min(left, r.dwLeft);
            top = std::min(top, r.dwTop);
            right = std::max(right, r.dwLeft + r.dwWidth);
            bottom = std::max(bottom, r.dwTop + r.dwHeight);
        }
    }
    constexpr int32_t margin = 14, rim = 4;
    left = std::max(left - margin, rim);
    right = std::min(right + margin, width - rim);
    left = std::min(left, width - right);
    right = width - left;
    top = std::max(top - margin, rim);
    bottom = std::min(bottom + margin, height - rim);
    if (right > left && bottom > top) {
        canvas.Fill(left - rim, top - rim, right - left + 2 * rim, bottom - top + 2 * rim, UIDLG_RIM);
        canvas.Bevel(left, top, right - left, bottom - top, UIDLG_FACE, UIDLG_LIGHT, UIDLG_SHADE);
    }
    if (title) {
        // A dark plate across the middle of the title's rows.
        const IFACE_RECT& r = title->irRect;
        const int32_t plateW = std::min(r.dwWidth, 400), plateH = std::min(r.dwHeight, 60);
        const int32_t x0 = r.dwLeft + (r.dwWidth - plateW) / 2, y0 = r.dwTop + (r.dwHeight - plateH) / 2;
        canvas.Fill(x0 - rim, y0 - rim, plateW + 2 * rim, plateH + 2 * rim, UIDLG_RIM);
        canvas.Bevel(x0, y0, plateW, plateH, UIDLG_TITLE, UIDLG_SHADE, UIDLG_GROOVE);
    }
    for (const IFACE_CONTROLS* c = controls; c && c->ictType; ++c) {
        const IFACE_RECT& r = c->irRect;
        if (uicontent_Empty(r))
            continue;
        if (c->ictType == IFACE_CT_SLIDER) {
            // A sunken track as long as the knob travels (the knob is 17
            // pixels wide, 10 high, on the middle row), a groove along it
            // and a stop at each end.
            const int32_t m = r.dwTop + r.dwHeight / 2;
            canvas.Bevel(r.dwLeft - 3, m - 8, r.dwWidth + 6, 16, UIDLG_TRACK, UIDLG_SHADE - 8, UIDLG_LIGHT);
            canvas.Fill(r.dwLeft + 4, m - 1, r.dwWidth - 8, 2, UIDLG_GROOVE);
            canvas.Fill(r.dwLeft + 8, m - 6, 1, 12, UIDLG_GROOVE);
            canvas.Fill(r.dwLeft + r.dwWidth - 8, m - 6, 1, 12, UIDLG_GROOVE);
        } else if (c->ictType == IFACE_CT_BUTTON) {
            // A raised face with its shadow.
            canvas.Fill(r.dwLeft + 2, r.dwTop + 2, r.dwWidth, r.dwHeight, UIDLG_RIM);
            canvas.Bevel(r.dwLeft, r.dwTop, r.dwWidth, r.dwHeight, UIDLG_BUTTON, UIDLG_BUTTON_LIGHT, UIDLG_BUTTON_DARK);
        }
    }
}

bool UiContent_WritePicture(const std::string& kind, const std::string& path)
{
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
    } else if (kind == "options" || kind == "volumes" || kind == "gameoptions") {
        // The three option dialogs: their controls on a panel over the mesas.
        pixels = MediaWriter_DrawPicture(width, height);
        const IFACE_CONTROLS* table = kind == "options"   ? iface_optionsControls
                                      : kind == "volumes" ? iface_volumeControls
                                                          : iface_gameOptionControls;
        UiContent_DrawDialog(table, &pixels, width, height);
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
    return MediaWriter_WritePcx(path, pixels, width, height, palette);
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
