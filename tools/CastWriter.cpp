// The enemy cast table into item descriptors and costumes (tools/CastWriter.h).
#include "tools/CastWriter.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/BmbWriter.h"
#include "tools/DescLines.h"
#include "tools/WaxWriter.h"

namespace {

// "INT", "FLOAT" or "STR" for a value as the table writes it.
const char* KeyType(const std::string& value)
{
    char* end = nullptr;
    // A point alone does not make a float: strtod must consume the whole value, so "1.5" is FLOAT
    // while "door.wav" is STR.
    if (value.find('.') != std::string::npos) {
        std::strtod(value.c_str(), &end);
        return end && *end == '\0' ? "FLOAT" : "STR";
    }
    // strtol must stop at the closing zero: "-3" is INT, "12a" is STR. It would stop there on an
    // empty value too, hence the separate test.
    std::strtol(value.c_str(), &end, 10);
    return !value.empty() && end && *end == '\0' ? "INT" : "STR";
}

}  // namespace

// Rows keep the table's order. Reading stops at the first bad line, and *rows then holds the rows
// accepted before it.
bool CastWriter_Read(const std::string& table, std::vector<CastRow>* rows, std::string* error)
{
    rows->clear();
    DescLines lines(table);
    std::string name;
    while (lines.Next(&name)) {
        std::istringstream& words = lines.Words();
        CastRow row;
        row.name = name;
        std::string word;
        // The range tests run only when all three words were read, so scale is compared only after
        // it has been parsed. It must be above 0 and at most 8.
        bool ok = bool(words >> row.func >> row.shirt >> row.scale) && row.scale > 0.0f && row.scale <= 8.0f &&
                  row.name.size() <= 8;
        while (ok && words >> word) {
            // The first '=' splits the word, so A=B=C is key A with value B=C. An empty key or an
            // empty value fails the whole line.
            const size_t eq = word.find('=');
            ok = eq != std::string::npos && eq > 0 && eq + 1 < word.size();
            if (ok)
                row.keys.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
        if (!ok) {
            *error = "line " + std::to_string(lines.Number()) + ": cannot read <" + lines.Line() + ">";
            return false;
        }
        for (const CastRow& before : *rows)
            if (before.name == row.name) {
                *error = "line " + std::to_string(lines.Number()) + ": " + row.name + " comes twice";
                return false;
            }
        rows->push_back(row);
    }
    return true;
}

// The DATA count and the key lines after it both come from row.keys, so they agree; a row without
// keys gives DATA 0.
std::string CastWriter_Item(const CastRow& row)
{
    std::string text = "ITEM 1.0\nNAME " + row.name + "\nFUNC " + row.func + "\nANIM " + row.name + ".nwx\nDATA " +
                       std::to_string(row.keys.size()) + "\n";
    for (const auto& [key, value] : row.keys)
        text += std::string(KeyType(value)) + " " + key + " " + value + "\n";
    return text;
}

std::string CastWriter_Costume(const CastRow& row)
{
    // The chors the enemy kinds play: 0 watch, 1 walk, 2 run, 3 duck,
    // 10 shoot (fires at its second pose), 20 hit, 21..23 deaths, 31 and 32
    // shoot while walking and running, 33 alert, 34 a burst's shot, 35 the
    // rest after a burst; the others stand.
    std::string chors[36];
    // The chor lines carry no number, so their position is what tells them apart. Filling all 36
    // first keeps 10 or 31 in its place even though the entries between are not set below.
    for (std::string& c : chors)
        c = "1 still";
    chors[1] = "6 walk";
    chors[2] = "10 walk";
    chors[10] = "5 fire";
    chors[20] = "6 end";
    chors[21] = chors[22] = chors[23] = "4 end";
    chors[31] = "6 firewalk";
    chors[32] = "10 firewalk";
    chors[33] = "2 pause";
    chors[34] = "5 fire";
    char scale[32];
    // %g leaves out trailing zeros: 1.5 is written as "1.5" and 2 as "2".
    std::snprintf(scale, sizeof scale, "%g", double(row.scale));
    std::string text = "scale " + std::string(scale) + "\nart figure 40 80\nposes 4\nform rle\nramp " + row.shirt + "\n";
    for (const std::string& c : chors)
        text += "chor " + c + "\n";
    return text;
}

int Mkcast_Main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: mkcast TABLE NAME OUT.itm OUT.nwx\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!BmbWriter_ReadFile(argv[1], bytes)) {
        std::fprintf(stderr, "mkcast: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<CastRow> rows;
    std::string error;
    if (!CastWriter_Read(std::string(bytes.begin(), bytes.end()), &rows, &error)) {
        std::fprintf(stderr, "mkcast: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // CastWriter_Read refuses repeated names, so the first match is the only one. The comparison
    // is case-sensitive.
    for (const CastRow& row : rows) {
        if (row.name != argv[2])
            continue;
        const std::string item = CastWriter_Item(row);
        WaxDesc costume;
        // The costume is compiled before either output is opened, so a description error leaves
        // both files untouched.
        if (!WaxWriter_Compile(CastWriter_Costume(row), &costume, &error)) {
            std::fprintf(stderr, "mkcast: %s: %s\n", row.name.c_str(), error.c_str());
            return 1;
        }
        if (!BmbWriter_WriteFile(argv[3], std::vector<uint8_t>(item.begin(), item.end())) ||
            !BmbWriter_WriteFile(argv[4], WaxWriter_Build(costume))) {
            std::fprintf(stderr, "mkcast: cannot write %s or %s\n", argv[3], argv[4]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "mkcast: %s has no row %s\n", argv[1], argv[2]);
    return 1;
}
