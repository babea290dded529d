// The interface's generated content: LOCAL.MSG from data/ui/local.txt, the
// menu fonts and the pictures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "tests/ui/UiTest.h"
#include "tools/MediaWriter.h"
#include "tools/UiContent.h"
#include "ui/IFaceOptions.h"

using namespace ui_test;

namespace {

// Builds a four-line source and compares the whole output: the comment and the blank line vanish,
// each id gets a value of 0, a % passes through untouched, and an id with no text still yields a
// line with empty quotes.
TEST(UiContent, TheTextSourceBecomesLinesTheReaderTakes)
{
    std::string out, error;
    ASSERT_TRUE(UiContent_BuildTexts("# comment\n\n12 Hello %d\n13\n", &out, &error)) << error;
    EXPECT_EQ(out, "12 0: \"Hello %d\"\n13 0: \"\"\n");
    const struct {
        std::string source;
        // Only a fragment of the expected error, looked up with find, so the rest of the message
        // can be reworded without breaking the test.
        const char* reason;
    } bad[] = {
        {"12 a\n12 b\n", "again"},
        {"x text\n", "no text id"},
        {"12 say \"no\"\n", "double quote"},
        {"12 " + std::string(1100, 'a') + "\n", "too long"},
    };
    for (const auto& b : bad) {
        const std::string& source = b.source;
        // The source is cut to 20 characters because the too-long case would otherwise put over a
        // thousand letters into the failure output.
        EXPECT_FALSE(UiContent_BuildTexts(source, &out, &error)) << source.substr(0, 20);
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
}

// Builds the real text source and reads the result back through Info_ParseLine, so a line the
// builder accepts but the reader cannot parse fails here too. The wanted ids are a fixed list; the
// test further down gathers its ids from the source code instead.
TEST(UiContent, TheGameTextsHoldEveryIdTheInterfaceReads)
{
    std::string source = content_test::readFile(std::string(MR_SOURCE_DIR) + "/data/ui/local.txt");
    std::string out, error;
    ASSERT_TRUE(UiContent_BuildTexts(source, &out, &error)) << error;
    std::set<int32_t> ids;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int32_t id, value;
        const char* text;
        size_t length;
        ASSERT_TRUE(Info_ParseLine(line.c_str(), &id, &value, &text, &length)) << line;
        ids.insert(id);
    }
    std::vector<int32_t> wanted = {5114, 5115, 5124, 5900, 905, 908, 7008, 671, 672, 6131};
    // The taunts and the classes each take consecutive ids, ten and six of them, counted up from
    // the first id of the block.
    for (int32_t i = 0; i < 10; ++i)
        wanted.push_back(IFACE_TEXT_TAUNT1 + i);
    for (int32_t i = 0; i < 6; ++i)
        wanted.push_back(IFACE_TEXT_CLASS1 + i);
    for (int32_t id : wanted)
        EXPECT_TRUE(ids.count(id)) << id;
}

// The digits at `at` (after blanks) as a number; -1 when there are none.
int32_t NumberAt(const std::string& line, size_t at, size_t* end = nullptr)
{
    while (at < line.size() && line[at] == ' ')
        ++at;
    size_t stop = at;
    // At most seven digits are taken, which keeps the result within int32_t. A longer run stops in
    // the middle, so the character at the end position is still a digit and callers that check for
    // a delimiter there reject it.
    while (stop < line.size() && std::isdigit(uint8_t(line[stop])) && stop - at < 7)
        ++stop;
    // The end is set even when no digit was found; it may equal the line's length, so callers
    // compare it with size() before indexing.
    if (end)
        *end = stop;
    return stop > at ? int32_t(std::stol(line.substr(at, stop - at))) : -1;
}

// The text ids one line of code names: the numbers handed to the message,
// text and load-screen calls (both sides of a choice too), the cheat
// toggles' messages, "&id" and "~id" references, {on, off} message pairs and
// the rank rewards' messages, and every number of a death cause with the
// cause's text to the player (cause + 1).
std::vector<int32_t> TextIdsOfLine(const std::string& line)
{
    std::vector<int32_t> ids;
    // Dropping zero and negative ids here lets callers pass on the -1 of NumberAt without checking
    // it. Duplicates are kept, and the order follows the patterns below rather than the position
    // in the line.
    auto add = [&](int32_t id) {
        if (id > 0)
            ids.push_back(id);
    };
    // The search is case-sensitive, so "loadScreen(" does not match inside "updateLoadScreen(" and
    // one call is not counted twice.
    for (const char* call : {"Info_ShowMessage(", "player_ShowMessage(", "Info_GetText(", "UpdateLoadScreen(",
                             "updateLoadScreen(", "loadScreen("})
        for (size_t at = line.find(call); at != std::string::npos; at = line.find(call, at + 1)) {
            size_t end;
            const int32_t id = NumberAt(line, at + std::strlen(call), &end);
            // The number must be the whole argument. In "Info_GetText(12 + i" the digits are
            // followed by a blank, so 12 is not taken as an id.
            if (id > 0 && end < line.size() && (line[end] == ',' || line[end] == ')'))
                add(id);
        }
    // Handles a choice between two ids. For "ShowMessage(h.on() ? 725 : 726)" the number after the
    // question mark is 725, " : " must follow at once, and 726 is read three characters on. Only
    // the first question mark after the first call counts.
    if (size_t at = line.find("ShowMessage("); at != std::string::npos)
        if (size_t q = line.find('?', at); q != std::string::npos) {
            size_t end;
            const int32_t a = NumberAt(line, q + 1, &end);
            if (a > 0 && line.compare(end, 3, " : ") == 0) {
                add(a);
                add(NumberAt(line, end + 3));
            }
        }
    // The ids sit behind the first comma. The second one is read only if a comma directly follows
    // the first.
    if (size_t at = line.find("cheats_ToggleCheatFlag("); at != std::string::npos)
        if (size_t comma = line.find(',', at); comma != std::string::npos) {
            size_t end;
            add(NumberAt(line, comma + 1, &end));
            if (end < line.size() && line[end] == ',')
                add(NumberAt(line, end + 1));
        }
    // Visits every double quote, opening or closing. The first half treats it as the start of a
    // "&id" reference, the second half as the end of an item's name.
    for (size_t at = 0; (at = line.find('"', at)) != std::string::npos; ++at) {
        size_t from = at + 1;
        if (from < line.size() && line[from] == '|')
            ++from;
        size_t end;
        if (from < line.size() && (line[from] == '&' || line[from] == '~')) {
            const int32_t id = NumberAt(line, from + 1, &end);
            // The closing quote must follow the digits directly, so a longer string that merely
            // begins with & and a number is not a reference.
            if (id > 0 && end < line.size() && line[end] == '"')
                add(id);
        }
        // {score, badge, "item", message}: two numbers before the item's name.
        const size_t open = at > 0 ? line.rfind('"', at - 1) : std::string::npos;
        const size_t brace = open != std::string::npos ? line.rfind('{', open) : std::string::npos;
        if (line.compare(at, 3, "\", ") == 0 && brace != std::string::npos) {
            size_t e1, e2;
            // In {15500, 4, "imarsh", 732} the two numbers must run from the brace right up to the
            // opening quote, and 732 must be followed by the closing brace. {"BLACK", 39} fails
            // because no number follows its brace. The order of the conditions matters: e1 and e2
            // are set by the NumberAt calls before they are used.
            const bool twoNumbers = NumberAt(line, brace + 1, &e1) >= 0 && line.compare(e1, 2, ", ") == 0 &&
                                    NumberAt(line, e1 + 2, &e2) >= 0 && e2 + 2 == open &&
                                    line.compare(e2, 2, ", ") == 0;
            const int32_t id = NumberAt(line, at + 3, &end);
            if (twoNumbers && id > 0 && end < line.size() && line[end] == '}')
                add(id);
        }
    }
    for (size_t at = line.find('{'); at != std::string::npos; at = line.find('{', at + 1)) {
        // The test for column 0 comes first because the character before the brace is read next.
        // Braces after a blank, a digit or a lower-case letter are passed over.
        if (at == 0 || !(std::isupper(uint8_t(line[at - 1])) || line[at - 1] == '_'))
            continue;   // NAME{on, off}
        size_t end;
        const int32_t on = NumberAt(line, at + 1, &end);
        if (on > 0 && line.compare(end, 2, ", ") == 0) {
            const int32_t off = NumberAt(line, end + 2, &end);
            if (off > 0 && end < line.size() && line[end] == '}') {
                add(on);
                add(off);
            }
        }
    }
    if (size_t at = line.find("cause = "); at != std::string::npos)
        for (size_t i = at + 8; i < line.size() && line[i] != ';'; ++i)
            if (std::isdigit(uint8_t(line[i])) && !std::isdigit(uint8_t(line[i - 1]))) {
                const int32_t cause = NumberAt(line, i);
                if (cause > 0) {
                    add(cause);
                    add(cause + 1);
                }
            }
    return ids;
}

// Every text id the program's code or the demo's item descriptors name has
// its line in the table (the ids each line names: TextIdsOfLine; an item's
// pickup messages: its "INT ..._MSG<n> <id>" keys).
TEST(UiContent, TheGameTextsHoldEveryIdTheProgramShows)
{
    namespace fs = std::filesystem;
    std::string out, error;
    ASSERT_TRUE(UiContent_BuildTexts(content_test::readFile(std::string(MR_SOURCE_DIR) + "/data/ui/local.txt"), &out,
                                     &error))
        << error;
    std::set<int32_t> have;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int32_t id, value;
        const char* text;
        size_t length;
        ASSERT_TRUE(Info_ParseLine(line.c_str(), &id, &value, &text, &length)) << line;
        have.insert(id);
    }
    // The scanner itself on lines of the kinds it knows.
    EXPECT_EQ(TextIdsOfLine("    Info_ShowMessage(h.on() ? 725 : 726);"), (std::vector<int32_t>{725, 726}));
    // Main_ShowMessage is not in the list of calls; both ids are found through their quoted
    // references, the second after skipping its bar.
    EXPECT_EQ(TextIdsOfLine("    Main_ShowMessage(\"&6140\", \"|&6141\");"), (std::vector<int32_t>{6140, 6141}));
    EXPECT_EQ(TextIdsOfLine("            cause = net ? (a == b ? 59 : 61) : 57;"),
              (std::vector<int32_t>{59, 60, 61, 62, 57, 58}));
    // The second call passes a variable, so it contributes nothing.
    EXPECT_EQ(TextIdsOfLine("    player_ShowMessage(1098);  Info_GetText(id, t, 9);"), (std::vector<int32_t>{1098}));
    EXPECT_EQ(TextIdsOfLine("    } r[] = {{15500, 4, \"imarsh\", 732}, {\"BLACK\", 39}};"), (std::vector<int32_t>{732}));
    // Maps each absent id to one place. emplace keeps the first entry, so an id used in many files
    // is reported once.
    std::map<int32_t, std::string> missing;
    size_t files = 0;
    // The tests folder is not in the list, so the sample lines above are not scanned as program
    // code.
    for (const char* folder : {"content", "core", "devices", "engine", "game", "net", "shell", "ui", "world"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(MR_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            ++files;
            std::istringstream text(content_test::readFile(entry.path().string()));
            int number = 0;
            for (std::string line; std::getline(text, line);) {
                ++number;
                for (int32_t id : TextIdsOfLine(line))
                    if (!have.count(id))
                        missing.emplace(id, entry.path().string() + ":" + std::to_string(number));
            }
        }
    }
    // Guards against an empty pass: if the scan found hardly any files, nothing would be missing
    // and the test would prove nothing.
    EXPECT_GT(files, 100u);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(MR_SOURCE_DIR) / "data/items")) {
        std::istringstream text(content_test::readFile(entry.path().string()));
        for (std::string line; std::getline(text, line);) {
            std::istringstream words(line);
            std::string type, key;
            int32_t id = 0;
            // The extraction fails when the third word is not a number, which skips the line, and
            // ids of zero or below are ignored.
            if (words >> type >> key >> id && type == "INT" && key.find("_MSG") != std::string::npos && id > 0 &&
                !have.count(id))
                missing.emplace(id, entry.path().string());
        }
    }
    // ADD_FAILURE does not stop the test, so one run lists all the absent ids, in ascending order.
    for (const auto& [id, where] : missing)
        ADD_FAILURE() << "text " << id << " (" << where << ") is not in data/ui/local.txt";
}

TEST(UiContent, MenuFontsUseTheTextColourValuesOnly)
{
    std::vector<uint8_t> font = UiContent_BuildFont();
    MediaWriterModules modules(MEDIAWRITER_TEXT);   // the font reader, for the reading back
    MHANDLE handle = nullptr;
    ASSERT_EQ(Text_ParseNfnt(font.data(), font.size(), &handle), 0);
    // The glyph and pixel pointers are used only between lock and unlock, and the font is freed
    // last.
    Font* f = Text_LockFont(handle);
    std::set<uint8_t> values;
    // Codes in the range without a glyph return null and are skipped.
    for (int code = f->first; code <= f->last; ++code)
        if (const FontGlyph* g = Text_GetGlyph(f, code)) {
            const uint8_t* p = Text_GetGlyphPixels(f, g);
            for (int32_t i = 0; i < g->width * g->height; ++i)
                values.insert(p[i]);
        }
    Text_UnlockFont(handle);
    Text_FreeFont(handle);
    // The sets must be equal, so the test fails on a foreign value and also when one of the three
    // is no longer used.
    EXPECT_EQ(values, (std::set<uint8_t>{0, 1, 8}));
}

TEST(UiContent, ThePalettesFollowTheFrontEndLayout)
{
    Palette menu = UiContent_BuildPalette();
    EXPECT_EQ(menu.entries[219], 0xFFFFFFu);
    EXPECT_NE(menu.entries[220], menu.entries[228]);
    Palette popup = UiContent_BuildPopupPalette();
    EXPECT_EQ(popup.entries[49], 0xFFFFFFu);
    // Only the low byte is checked; the rest of the entry may change freely.
    EXPECT_EQ(popup.entries[1] & 0xFF, 5u);
}

// The option dialogs' pictures as the demo archive ships them: every control
// lies on the panel, each slider has a track along its knob's travel and each
// button a face of its own.
class ShippedDialogArt : public UiTest {};

TEST_F(ShippedDialogArt, EveryControlHasItsPlaceOnThePanel)
{
    ASSERT_NE(res_FileOpen(MR_GAME_DIR "/mesarider.bmb"), nullptr);
    // The same drawing made afresh serves as reference: a dialog pixel equal to it at the same
    // position counts as uncovered background.
    const std::vector<uint8_t> mesas = MediaWriter_DrawPicture(640, 480);
    const struct {
        const char* picture;   // as the dialogs name it
        const IFACE_CONTROLS* controls;
    } dialogs[] = {{"NC1.PCX", iface_optionsControls},
                   {"VOLUMES.PCX", iface_volumeControls},
                   {"nc2.PCX", iface_gameOptionControls}};
    for (const auto& dialog : dialogs) {
        IFaceHeldPicture held;
        ASSERT_EQ(iface_HoldPicture(dialog.picture, &held), 0) << dialog.picture;
        // The lookup below assumes rows of 640 pixels, so a picture of another size must end the
        // test before any pixel is read.
        ASSERT_EQ(held.locked.width, 640);
        ASSERT_EQ(held.locked.height, 480);
        const uint8_t* px = static_cast<const uint8_t*>(held.locked.bits);
        auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 640 + size_t(x)]; };
        // The control table ends at the entry whose type is zero.
        for (const IFACE_CONTROLS* c = dialog.controls; c->ictType; ++c) {
            const std::string name = std::string(dialog.picture) + " control " + std::to_string(c->iControlID);
            // Nothing of the control or of its highlight border shows the
            // mesas behind the panel (a few pixels may match them by chance).
            for (const IFACE_RECT& r : {c->irRect, c->irBorderRect}) {
                if (c->iControlID == 0 || r.dwWidth <= 0 || r.dwHeight <= 0)
                    continue;
                int onMesas = 0;
                for (int32_t y = r.dwTop; y < r.dwTop + r.dwHeight; ++y)
                    for (int32_t x = r.dwLeft; x < r.dwLeft + r.dwWidth; ++x)
                        onMesas += at(x, y) == mesas[size_t(y) * 640 + size_t(x)];
                // Fewer than one pixel in fifty may match: a 100 x 20 rectangle has 2000 pixels,
                // so the limit is 40 and 39 matches still pass.
                EXPECT_LT(onMesas, r.dwWidth * r.dwHeight / 50) << name;
            }
            const IFACE_RECT& r = c->irRect;
            const int32_t middle = r.dwTop + r.dwHeight / 2;
            if (c->ictType == IFACE_CT_SLIDER) {
                // The knob's middle row differs from the panel a few rows above it.
                int track = 0;
                // Eight columns at each end are left out, and every remaining one must differ. For
                // a width of 116 that is 100 columns, the same as width - 16.
                for (int32_t x = r.dwLeft + 8; x < r.dwLeft + r.dwWidth - 8; ++x)
                    track += at(x, middle) != at(x, r.dwTop + 2);
                EXPECT_EQ(track, r.dwWidth - 16) << name;
            }
            if (c->ictType == IFACE_CT_BUTTON) {
                // The face differs from the panel beside it.
                EXPECT_NE(at(r.dwLeft + r.dwWidth / 2, middle), at(r.dwLeft - 3, middle)) << name;
                // Two points four pixels in from either side must match, so the face spans the
                // button's width.
                EXPECT_EQ(at(r.dwLeft + 4, middle), at(r.dwLeft + r.dwWidth - 4, middle)) << name;
            }
        }
        // The pixel pointer refers to the held picture, so the release comes after the last
        // control has been checked.
        iface_ReleasePicture(&held);
    }
}

}  // namespace
