// Sprite costume files: the writer, the cell encoders and the description
// compiler of mkwax.
#include "tools/WaxWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "content/Wax.h"
#include "core/ByteOrder.h"
#include "tools/BmbWriter.h"
#include "tools/DescLines.h"
#include "tools/HudArt.h"

namespace {

// Appends v through ByteOrder_PutU32, so the byte layout is the one ByteOrder defines. Signed
// values are cast before they come here and keep their two's complement bits: -20 is stored as
// 0xFFFFFFEC.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    ByteOrder_PutU32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Copies exactly four characters and no terminator, so the tag must be at least four long.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

// Lays the costume out in one pass: a 32-byte header, then the cell, frame and chor tables. Each
// table's start is known only when the ones before it are written, so the header reserves three
// offset words that are filled in along the way.
std::vector<uint8_t> WaxWriter_Build(const WaxDesc& desc)
{
    std::vector<uint8_t> out;
    PutTag(out, "WAXF");
    Put32(out, 2);
    Put32(out, 1);
    uint32_t scaleBits;
    // The scale is stored as its raw float bits. A numeric conversion to uint32_t would turn 0.5
    // into 0.
    std::memcpy(&scaleBits, &desc.scale, 4);
    Put32(out, scaleBits);
    Put32(out, 0);
    // This is 20, after the tag and four words. It is kept as an index, not a pointer, because the
    // vector may move its storage as it grows.
    const size_t offsets = out.size();
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);

    // The cell table follows the three offset words directly, so this offset comes out as 32.
    ByteOrder_PutU32(out.data() + offsets, uint32_t(out.size()));
    PutTag(out, "CELT");
    Put32(out, uint32_t(desc.cells.size()));
    Put32(out, 0);
    // A cell takes 20 bytes of header plus its data, with no padding. With 10 bytes of data, the
    // next cell starts 30 bytes later.
    for (size_t i = 0; i < desc.cells.size(); ++i) {
        const WaxCellDesc& c = desc.cells[i];
        Put32(out, uint32_t(i));
        Put32(out, uint32_t(c.data.size()));
        Put32(out, c.width);
        Put32(out, c.height);
        Put32(out, c.flags);
        out.insert(out.end(), c.data.begin(), c.data.end());
    }

    ByteOrder_PutU32(out.data() + offsets + 4, uint32_t(out.size()));
    PutTag(out, "FRMT");
    Put32(out, uint32_t(desc.frames.size()));
    Put32(out, 0);
    // A frame takes 24 bytes plus 16 for each layer. Layers keep their order in the description,
    // and they name their cell by its index in the table above.
    for (size_t i = 0; i < desc.frames.size(); ++i) {
        const WaxFrameDesc& f = desc.frames[i];
        Put32(out, uint32_t(i));
        Put32(out, uint32_t(f.x));
        Put32(out, uint32_t(f.y));
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, uint32_t(f.layers.size()));
        for (const WaxLayerDesc& l : f.layers) {
            Put32(out, l.cell);
            Put32(out, uint32_t(l.x));
            Put32(out, uint32_t(l.y));
            Put32(out, l.flags);
        }
    }

    ByteOrder_PutU32(out.data() + offsets + 8, uint32_t(out.size()));
    PutTag(out, "CHOT");
    Put32(out, uint32_t(desc.chors.size()));
    Put32(out, 0);
    // A chor is 32 bytes of header followed by its script of 16-bit words, one row of `length`
    // words for each direction.
    for (size_t i = 0; i < desc.chors.size(); ++i) {
        const WaxChorDesc& c = desc.chors[i];
        Put32(out, uint32_t(i));
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, c.rate);
        Put32(out, 0);
        Put32(out, c.dirs);
        Put32(out, c.length);
        // Exactly dirs x length words go out, whatever the script holds: a short script is filled
        // up with zeros and a longer one is cut. The file therefore agrees with the header just
        // written.
        for (size_t k = 0; k < size_t(c.dirs) * c.length; ++k) {
            uint8_t b[2];
            ByteOrder_PutU16(b, k < c.script.size() ? c.script[k] : 0);
            out.insert(out.end(), b, b + 2);
        }
    }
    return out;
}

// Packs n bytes into packets. The low bit of a control byte tells a run (1) from literals (0), and
// the upper seven bits hold the count less one. The bytes 5 5 5 5 7 8 become 7 5 (a run of four)
// and 2 7 8 (two literals). With n at zero the result is empty.
std::vector<uint8_t> WaxWriter_EncodeLine(const uint8_t* p, int32_t n)
{
    std::vector<uint8_t> out;
    int32_t i = 0;
    while (i < n) {
        // A run of three or more equal bytes is repeated; anything else is
        // copied literally, up to the next such run.
        int32_t run = 1;
        // The limit of 128 keeps the control byte within 255. A run of 300 is split into 128, 128
        // and 44.
        while (i + run < n && run < 128 && p[i + run] == p[i])
            ++run;
        // A run packet costs two bytes, so a pair of equal bytes gains nothing from one and stays
        // among the literals.
        if (run >= 3) {
            out.push_back(uint8_t(((run - 1) << 1) | 1));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        int32_t lit = 0;
        // Looks ahead from each byte just far enough to see three equal ones. The test above has
        // already ruled out such a run at i, so at least one byte is taken: the outer loop
        // advances and lit - 1 is not negative.
        while (i + lit < n && lit < 128) {
            int32_t r = 1;
            while (i + lit + r < n && r < 3 && p[i + lit + r] == p[i + lit])
                ++r;
            if (r >= 3)
                break;
            ++lit;
        }
        out.push_back(uint8_t((lit - 1) << 1));
        out.insert(out.end(), p + i, p + i + lit);
        i += lit;
    }
    return out;
}

// Stores the picture by columns, each from the bottom row up, while `pixels` holds rows from the
// top. Without rle the data is simply w x h bytes; with it, a table of w offsets comes first and
// then the packed columns.
WaxCellDesc WaxWriter_SpriteCell(const uint8_t* pixels, int32_t w, int32_t h, bool rle, uint32_t extraFlags)
{
    WaxCellDesc c;
    c.width = uint32_t(w);
    c.height = uint32_t(h);
    c.flags = (rle ? uint32_t(CELL_RLE) : 0u) | extraFlags;
    std::vector<uint8_t> column(size_t(h > 0 ? h : 0));
    // The table's space is claimed before any column is added, since the offsets count from the
    // start of the data. At a width of 40 the first column begins at 160.
    if (rle)
        c.data.resize(size_t(w) * 4);
    for (int32_t x = 0; x < w; ++x) {
        // Turns the column upside down: entry 0 takes picture row h - 1.
        for (int32_t y = 0; y < h; ++y)
            column[size_t(y)] = pixels[size_t(h - 1 - y) * size_t(w) + size_t(x)];
        if (rle) {
            // The offset is recorded before the column is appended, while the data's size is still
            // the column's start. data() is fetched anew for each column because the insert below
            // may move the storage.
            ByteOrder_PutU32(c.data.data() + 4 * x, uint32_t(c.data.size()));
            std::vector<uint8_t> line = WaxWriter_EncodeLine(column.data(), h);
            c.data.insert(c.data.end(), line.begin(), line.end());
        } else {
            c.data.insert(c.data.end(), column.begin(), column.end());
        }
    }
    return c;
}

// Stores the picture by rows from the top, unlike WaxWriter_SpriteCell. The rows are packed in
// every case, behind a table of h offsets, so at a height of 16 the first row begins at 64.
WaxCellDesc WaxWriter_CelCell(const uint8_t* pixels, int32_t w, int32_t h, uint32_t flags)
{
    WaxCellDesc c;
    c.width = uint32_t(w);
    c.height = uint32_t(h);
    // CELL_RLE is removed even if the caller passes it, although the rows are packed.
    c.flags = flags & ~uint32_t(CELL_RLE);
    c.data.resize(size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        ByteOrder_PutU32(c.data.data() + 4 * y, uint32_t(c.data.size()));
        // Each row is packed by itself, so no run crosses into the next row and a row can be
        // unpacked from its own offset.
        std::vector<uint8_t> line = WaxWriter_EncodeLine(pixels + size_t(y) * size_t(w), w);
        c.data.insert(c.data.end(), line.begin(), line.end());
    }
    return c;
}

namespace {

// The view drawn for script row r of 8 (row 7 is seen from the front): the
// art view and whether it is drawn mirrored.
void RowView(int32_t row, int32_t* view, bool* mirrored)
{
    const int32_t angle = 7 - row;   // 0 front, 1..3 from one side, 4 behind, 5..7 the other side
    // Five drawn views serve eight directions. Row 5 gives angle 2, which is view 2 as drawn; row
    // 2 gives angle 5, which is view 3 mirrored.
    if (angle <= 4) {
        *view = angle;
        *mirrored = false;
    } else {
        *view = 8 - angle;
        *mirrored = true;
    }
}

// A chor line of the description: its rate and kind.
struct ChorLine {
    // Goes into the chor's header unchanged.
    uint32_t rate;
    // One of the words ReadPlan accepts. The builders don't tell all of them apart: a kind without
    // a branch of its own takes the builder's last one, so "firewalk" on a weapon holds the first
    // pose.
    std::string kind;
};

// What the description's lines ask for (the scale goes straight into the
// costume).
struct WaxPlan {
    // These values stand when the text is silent, so an empty description gives a rider of 40 x 72
    // in four poses. An empty celKind makes a plain transparent badge.
    std::string art = "figure", form = "rle", celKind, ramp = "sand", shape = "pistol";
    int32_t w = 40, h = 72, poses = 4, iconW = 8, iconH = 14;
    bool rampGiven = false;   // a figure without a ramp wears its default shirt
    // In the order of the text, which is also their numbering in the costume. When it is empty,
    // the puff, weapon and figure builders each add a default chor.
    std::vector<ChorLine> chors;
};

// The outcome of reading the description: build the art, or the costume is
// already whole (status-display art), or the text is wrong.
enum class PlanRead { Build, Whole, Failed };

// Reads line by line and stops at the first bad one, with its number and text in *error. A
// repeated setting replaces the earlier one, while chor lines add up. On failure *out may already
// hold a new scale.
PlanRead ReadPlan(const std::string& text, WaxPlan* plan, WaxDesc* out, std::string* error)
{
    std::string& art = plan->art;
    std::string& form = plan->form;
    std::string& celKind = plan->celKind;
    std::string& ramp = plan->ramp;
    std::string& shape = plan->shape;
    int32_t& w = plan->w;
    int32_t& h = plan->h;
    int32_t& poses = plan->poses;
    int32_t& iconW = plan->iconW;
    int32_t& iconH = plan->iconH;
    DescLines lines(text);
    std::string word;
    while (lines.Next(&word)) {
        std::istringstream& words = lines.Words();
        bool ok = true;
        if (word == "scale") {
            // Below a million, as the reader takes it; the anchors' rounding
            // (pixels x scale) then stays well inside 32 bits.
            ok = bool(words >> out->scale) && out->scale > 0.0f && out->scale < 1.0e6f;
        } else if (word == "art") {
            // The limits hold a picture to 1024 x 1024, about a million pixels, before any canvas
            // is allocated.
            ok = bool(words >> art >> w >> h) && w > 0 && h > 0 && w <= 1024 && h <= 1024 &&
                 (art == "figure" || art == "badge" || art == "puff" || art == "weapon");
        } else if (word == "shape") {
            ok = bool(words >> shape) && (shape == "pistol" || shape == "rifle" || shape == "shotgun" ||
                                          shape == "dbshotgun" || shape == "sawed" || shape == "gatling" ||
                                          shape == "knife" || shape == "fist" || shape == "tnt");
        } else if (word == "icon") {
            ok = bool(words >> iconW >> iconH) && iconW > 0 && iconH > 0 && iconW <= 64 && iconH <= 64;
        } else if (word == "ramp") {
            // The name isn't checked here. The art falls back for an unknown one: to brick for the
            // rider's shirt, to sand for a puff.
            ok = bool(words >> ramp);
            plan->rampGiven = ok;
        } else if (word == "poses") {
            // With at most 16 poses a figure has 8 x 16 = 128 frames, so its frame numbers fit the
            // script's 16-bit words easily.
            ok = bool(words >> poses) && poses >= 1 && poses <= 16;
        } else if (word == "form") {
            // "mixed" matters only to the figure's body cells. The puff and the lantern are packed
            // for anything but "raw".
            ok = bool(words >> form) && (form == "rle" || form == "raw" || form == "mixed");
        } else if (word == "cel") {
            ok = bool(words >> celKind) && (celKind == "transparent" || celKind == "effect");
        } else if (word == "hud") {
            // The status display's art (tools/HudArt.h) makes the whole costume.
            std::string kind;
            // The scale read so far is held over the call and put back, so the text decides it
            // whatever HudArt_Build leaves in *out. Reading ends with this line, so a scale line
            // has to come before it to count.
            const float scale = out->scale;
            if (!(words >> kind) || !HudArt_Build(kind, out)) {
                *error = "line " + std::to_string(lines.Number()) + ": unknown status-display art <" + lines.Line() +
                         ">";
                return PlanRead::Failed;
            }
            out->scale = scale;
            return PlanRead::Whole;
        } else if (word == "chor") {
            ChorLine c;
            ok = bool(words >> c.rate >> c.kind) &&
                 (c.kind == "walk" || c.kind == "still" || c.kind == "pause" || c.kind == "end" ||
                  c.kind == "once" || c.kind == "fire" || c.kind == "firewalk" || c.kind == "cycle" ||
                  c.kind == "windup");
            if (ok)
                plan->chors.push_back(c);
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "line " + std::to_string(lines.Number()) + ": cannot read <" + lines.Line() + ">";
            return PlanRead::Failed;
        }
    }
    return PlanRead::Build;
}

// A badge: one 2D cel, one frame, one chor.
void BuildBadge(const WaxPlan& plan, WaxDesc* out)
{
    const int32_t w = plan.w, h = plan.h;
    // The effect kind changes both the art, which gets specks of colour 15, and the cell's flags.
    const bool effect = plan.celKind == "effect";
    std::vector<uint8_t> px = WaxArt_Badge(w, h, effect);
    out->cells.push_back(
        WaxWriter_CelCell(px.data(), w, h, effect ? uint32_t(CELL_EFFECT | CELL_TRANSPARENT) : uint32_t(CELL_TRANSPARENT)));
    out->frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{0, 0, 0, 0}}});
    // The script is the single frame word 0, without a closing operation, and chor lines in the
    // text are not used.
    out->chors.push_back(WaxChorDesc{1, 1, 1, {0}});
}

// A first-person weapon: 2D cels of its two poses anchored at their
// bottom centre (the firing pose higher by the recoil), chors of one
// direction, and the shot icons at chors 11 and 12.
bool BuildWeapon(const WaxPlan& plan, WaxDesc* out, std::string* error)
{
    const int32_t w = plan.w, h = plan.h, iconW = plan.iconW, iconH = plan.iconH;
    const std::string& shape = plan.shape;
    // A copy, so that the default chor can be added without changing the plan.
    std::vector<ChorLine> chors = plan.chors;
    constexpr size_t ICON_CHOR = 11;
    // Tested before anything is drawn, so a refused weapon leaves no cells or frames in *out. The
    // text's chors may fill 0 to 10.
    if (chors.size() > ICON_CHOR) {
        *error = "a weapon has at most 11 chors: 11 and 12 are its shot icons";
        return false;
    }
    // Whole-number division: a height of 72 lifts the firing pose by 6, from -72 to -78, and one
    // below 12 gives no recoil.
    const int32_t n = 2, recoil = h / 12;
    for (int32_t pose = 0; pose < n; ++pose) {
        std::vector<uint8_t> px = WaxArt_Weapon(shape, w, h, pose);
        out->cells.push_back(WaxWriter_CelCell(px.data(), w, h, uint32_t(CELL_TRANSPARENT)));
        out->frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{uint32_t(pose), -w / 2, -h - pose * recoil, 0}}});
    }
    if (chors.empty())
        chors.push_back(ChorLine{8, "still"});
    // The call takes two words after its code, where the pause, loop and end operations are each
    // followed by a single 0.
    const uint16_t CALL1[3] = {CHOR_OP_CALL, 1, 1};
    for (const ChorLine& c : chors) {
        std::vector<uint16_t> r;
        // Frame 1 is the firing pose and frame 0 the resting one. "fire" shows the shot at once,
        // makes the call and settles back.
        if (c.kind == "fire")
            r = {1, CALL1[0], CALL1[1], CALL1[2], 0, CHOR_OP_END, 0};
        else if (c.kind == "cycle")
            r = {0, CALL1[0], CALL1[1], CALL1[2], 0, CHOR_OP_LOOP, 0};
        else if (c.kind == "windup")
            r = {0, CHOR_OP_PAUSE, 0, 1, CALL1[0], CALL1[1], CALL1[2], 0, CHOR_OP_END, 0};
        else if (c.kind == "walk")
            r = {0, uint16_t(n > 1 ? 1 : 0), CHOR_OP_LOOP, 0};
        else {
            // "end" shows every pose once, "still" (and the rest) the first.
            const int32_t shown = c.kind == "end" ? n : 1;
            for (int32_t p = 0; p < shown; ++p)
                r.push_back(uint16_t(p));
            r.insert(r.end(), {CHOR_OP_END, 0});
        }
        out->chors.push_back(WaxChorDesc{c.rate, 1, uint32_t(r.size()), r});
    }
    // The icons must land on chors 11 and 12, so the unused numbers are filled with copies of chor
    // 0. The default added above makes sure there is one: with three chors in the text, 3 to 10
    // are copies.
    while (out->chors.size() < ICON_CHOR)
        out->chors.push_back(out->chors[0]);
    // The order fixes the numbers: the unlit icon becomes chor 11 and the lit one chor 12.
    for (const bool lit : {false, true}) {
        std::vector<uint8_t> px = WaxArt_ShotIcon(shape, iconW, iconH, lit);
        // Taken before the push, so it is the index of the cell about to be added. The frame
        // number below works the same way.
        const uint32_t cell = uint32_t(out->cells.size());
        out->cells.push_back(WaxWriter_CelCell(px.data(), iconW, iconH, uint32_t(CELL_TRANSPARENT)));
        const uint16_t frame = uint16_t(out->frames.size());
        out->frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{cell, -iconW / 2, -iconH, 0}}});
        out->chors.push_back(WaxChorDesc{1, 1, 3, {frame, CHOR_OP_END, 0}});
    }
    return true;
}

// A puff: one cell and one frame per pose, anchored at its middle, seen
// the same from every side.
void BuildPuff(const WaxPlan& plan, WaxDesc* out)
{
    const int32_t w = plan.w, h = plan.h, poses = plan.poses;
    std::vector<ChorLine> chors = plan.chors;
    // *out holds no cells or frames yet, so cell, frame and pose share one number, and the scripts
    // below can use the pose as the frame.
    for (int32_t pose = 0; pose < poses; ++pose) {
        std::vector<uint8_t> px = WaxArt_Puff(w, h, pose, poses, plan.ramp.c_str());
        out->cells.push_back(WaxWriter_SpriteCell(px.data(), w, h, plan.form != "raw"));
        // Half the scaled height, upward. A height of 72 at scale 0.5 gives -18.
        const int32_t middle = -int32_t(std::lround(float(h) * out->scale * 0.5f));
        out->frames.push_back(WaxFrameDesc{0, 0, {WaxLayerDesc{uint32_t(pose), -w / 2, middle, 0}}});
    }
    if (chors.empty())
        chors.push_back(ChorLine{10, "once"});
    for (const ChorLine& c : chors) {
        WaxChorDesc d;
        d.rate = c.rate;
        d.dirs = 1;
        if (c.kind == "walk") {
            for (int32_t p = 0; p < poses; ++p)
                d.script.push_back(uint16_t(p));
            d.script.insert(d.script.end(), {CHOR_OP_LOOP, 0});
        } else if (c.kind == "still") {
            d.script = {0, CHOR_OP_END, 0};
        } else if (c.kind == "pause") {
            d.script = {0, CHOR_OP_PAUSE, 0, 0, CHOR_OP_END, 0};
        } else {
            // The remaining kinds run through the poses once. "once" closes with the delete
            // operation and the others with a plain end; "fire" has no call here.
            for (int32_t p = 0; p < poses; ++p)
                d.script.push_back(uint16_t(p));
            d.script.insert(d.script.end(), {c.kind == "once" ? CHOR_OP_DELETE : CHOR_OP_END, 0});
        }
        d.length = uint32_t(d.script.size());
        out->chors.push_back(d);
    }
}

// The figure's cells for views 0..4 and poses, then the lantern; frames
// for every (row, pose): the body (mirrored for rows seen from the left)
// and the lantern held on the body's right.
void BuildFigureFrames(const WaxPlan& plan, WaxDesc* out)
{
    const int32_t w = plan.w, h = plan.h, poses = plan.poses;
    const std::string& form = plan.form;
    // Cells are stored view by view, so a body cell is view x poses + pose. With four poses the
    // bodies are cells 0 to 19 and the lantern is 20.
    for (int32_t view = 0; view <= 4; ++view)
        for (int32_t pose = 0; pose < poses; ++pose) {
            // Without a ramp line a null name is passed, which selects the brick shirt. Passing
            // plan.ramp would dress the rider in its default, sand.
            std::vector<uint8_t> px = WaxArt_Figure(w, h, view, pose, poses,
                                                    plan.rampGiven ? plan.ramp.c_str() : nullptr);
            // "mixed" packs views 0, 2 and 4 and leaves 1 and 3 raw.
            const bool rle = form == "rle" || (form == "mixed" && view % 2 == 0);
            out->cells.push_back(WaxWriter_SpriteCell(px.data(), w, h, rle));
        }
    // A quarter of the figure, but at least 4 x 6: a 40 x 72 rider carries a lantern of 10 x 18.
    const int32_t lw = w / 4 > 4 ? w / 4 : 4, lh = h / 4 > 6 ? h / 4 : 6;
    const uint32_t lantern = uint32_t(out->cells.size());
    std::vector<uint8_t> lpx = WaxArt_Lantern(lw, lh);
    out->cells.push_back(WaxWriter_SpriteCell(lpx.data(), lw, lh, form != "raw", CELL_EFFECT));
    // Frames are added row by row, so a frame's number is row x poses + pose. BuildFigureChors
    // counts on this order.
    for (int32_t row = 0; row < 8; ++row) {
        int32_t view;
        bool mirrored;
        RowView(row, &view, &mirrored);
        for (int32_t pose = 0; pose < poses; ++pose) {
            WaxFrameDesc f;
            // Anchored at the feet: the raw y is not scaled by the costume,
            // so it carries the scale here.
            const int32_t feet = -int32_t(std::lround(float(h) * out->scale));
            WaxLayerDesc body{uint32_t(view * poses + pose), -w / 2, feet, mirrored ? uint32_t(LAYER_MIRROR) : 0u};
            // The lantern hangs at the rider's hip, on his right seen from
            // the front, swinging a little with the walk.
            const int32_t side = view == 0 ? 1 : view == 4 ? -1 : 0;
            // Centres the lantern a third of the width to one side. With w 40 and lw 10 it starts
            // at 8 from the front and at -18 from behind.
            int32_t lx = -w / 2 + w / 2 + side * (w / 3) - lw / 2;
            if (view == 1 || view == 3)
                lx = -lw / 2 + (view == 1 ? w / 5 : -w / 5);
            // Reflects the lantern's span about the centre line. Its left edge becomes the
            // negative of its old right edge, so 3 with a width of 10 turns into -13.
            if (mirrored)
                lx = -lx - lw;
            const int32_t swing = (pose % 2) ? 1 : 0;
            WaxLayerDesc light{lantern, lx, feet / 2 - swing, 0};
            // Seen from his left the lantern is behind the body: the layer
            // is left out rather than drawn over it.
            f.layers.push_back(body);
            // Mirrored view 2 occurs only in row 1, whose frames therefore have a single layer.
            if (view != 2 || !mirrored)
                f.layers.push_back(light);
            out->frames.push_back(f);
        }
    }
}

// The figure's chors: eight rows each, one per view direction.
void BuildFigureChors(const WaxPlan& plan, WaxDesc* out)
{
    const int32_t poses = plan.poses;
    std::vector<ChorLine> chors = plan.chors;
    if (chors.empty())
        chors.push_back(ChorLine{6, "walk"});
    for (const ChorLine& c : chors) {
        WaxChorDesc d;
        d.rate = c.rate;
        d.dirs = 8;
        std::vector<std::vector<uint16_t>> rows(8);
        for (int32_t row = 0; row < 8; ++row) {
            std::vector<uint16_t>& r = rows[size_t(row)];
            // The row's first frame as BuildFigureFrames numbered them: with four poses, row 3
            // uses frames 12 to 15.
            const uint16_t base = uint16_t(row * poses);
            if (c.kind == "walk") {
                for (int32_t p = 0; p < poses; ++p)
                    r.push_back(uint16_t(base + p));
                r.push_back(CHOR_OP_LOOP);
                r.push_back(0);
            } else if (c.kind == "still") {
                r = {base, CHOR_OP_END, 0};
            } else if (c.kind == "pause") {
                // Holds the first pose, pauses, then goes to the second. With one pose it stays on
                // the first, since base + 1 would belong to the next row.
                r = {base, CHOR_OP_PAUSE, 0, uint16_t(base + (poses > 1 ? 1 : 0)), CHOR_OP_END, 0};
            } else if (c.kind == "fire" || c.kind == "firewalk") {
                // The first pose, then the call to the owner's logic with
                // code 1 (the firing frame), then the other poses.
                r = {base, CHOR_OP_CALL, 1, 1};
                for (int32_t p = 1; p < poses; ++p)
                    r.push_back(uint16_t(base + p));
                r.push_back(c.kind == "fire" ? CHOR_OP_END : CHOR_OP_LOOP);
                r.push_back(0);
            } else {
                for (int32_t p = 0; p < poses; ++p)
                    r.push_back(uint16_t(base + p));
                r.push_back(c.kind == "once" ? CHOR_OP_DELETE : CHOR_OP_END);
                r.push_back(0);
            }
        }
        // A row's length depends on the kind and the number of poses, not on the direction, so the
        // first row speaks for all eight. A walk of four poses has 6 words a row, 48 in the joined
        // script.
        d.length = uint32_t(rows[0].size());
        for (const auto& r : rows)
            d.script.insert(d.script.end(), r.begin(), r.end());
        out->chors.push_back(d);
    }
}

}  // namespace

// Reads the text into a plan and hands it to the builder for its art. *out is cleared first, so
// nothing from earlier use survives. It is complete only when the result is true; after a failure
// it may be partly filled.
bool WaxWriter_Compile(const std::string& text, WaxDesc* out, std::string* error)
{
    *out = WaxDesc{};
    WaxPlan plan;
    switch (ReadPlan(text, &plan, out, error)) {
    case PlanRead::Failed: return false;
    case PlanRead::Whole: return true;
    case PlanRead::Build: break;
    }
    if (plan.art == "badge") {
        BuildBadge(plan, out);
        return true;
    }
    // The only builder that can refuse a plan, so its result and message are passed on.
    if (plan.art == "weapon")
        return BuildWeapon(plan, out, error);
    if (plan.art == "puff") {
        BuildPuff(plan, out);
        return true;
    }
    // What remains is "figure", the default.
    BuildFigureFrames(plan, out);
    BuildFigureChors(plan, out);
    return true;
}

// Returns 0 on success, 2 for a wrong argument count and 1 when reading, compiling or writing
// fails. The output is written only after the whole description has compiled, so a bad text leaves
// an existing file as it was.
int Mkwax_Main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkwax DESCRIPTION OUT.nwx\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!BmbWriter_ReadFile(argv[1], text)) {
        std::fprintf(stderr, "mkwax: cannot read %s\n", argv[1]);
        return 1;
    }
    WaxDesc desc;
    std::string error;
    if (!WaxWriter_Compile(std::string(text.begin(), text.end()), &desc, &error)) {
        std::fprintf(stderr, "mkwax: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!BmbWriter_WriteFile(argv[2], WaxWriter_Build(desc))) {
        std::fprintf(stderr, "mkwax: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
