// mkkeytable OUTPUT: writes the key table "keytable.lst" that the game reads
// beside its program: one line "name, code" per key name with its PC set-1
// scan code (the keyboard module's key number). It holds every name the
// keyboard driver writes and the names the game's default bindings use, and
// refuses to write a table that misses any name of those bindings.
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "devices/Control.h"
#include "drivers/input/KeyCfg.h"
#include "platform/OsFile.h"

namespace {

struct Key {
    std::string name;
    unsigned code;
};

// Names beside the driver's own table: both Shift keys reach the game as the
// left one, and chords write it as plain "Shift".
const Key mkkeytable_extra[] = {
    {"Shift", 42},
};

bool mkkeytable_Has(const std::vector<Key>& keys, const std::string& name)
{
    for (const Key& key : keys)
        if (strcasecmp(key.name.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

// Every key name of a binding value ("A;Alt-Left") that the table lacks.
void mkkeytable_Check(const std::vector<Key>& keys, const char* value, std::vector<std::string>& missing)
{
    std::string name;
    for (const char* p = value;; ++p) {
        if (*p && *p != ';' && *p != '-') {
            name += *p;
            continue;
        }
        if (!name.empty() && !mkkeytable_Has(keys, name))
            missing.push_back(name);
        name.clear();
        if (!*p)
            break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mkkeytable OUTPUT\n");
        return 2;
    }
    std::vector<Key> keys;
    for (unsigned code = 1; code < unsigned(KEYCFG_KEYNAME_COUNT); ++code)
        keys.push_back({KeyNames[code], code});
    for (const Key& key : mkkeytable_extra)
        keys.push_back(key);

    std::vector<std::string> missing;
    for (const char* value : Control_defaultBindings)
        mkkeytable_Check(keys, value, missing);
    for (const KeyCfgAction& action : KeyCfg_actions)
        mkkeytable_Check(keys, action.defaultValue, missing);
    if (!missing.empty()) {
        for (const std::string& name : missing)
            fprintf(stderr, "mkkeytable: no scan code for key \"%s\"\n", name.c_str());
        return 1;
    }
    if (keys.size() > size_t(CONTROL_KEYTABLE_SIZE)) {
        fprintf(stderr, "mkkeytable: more keys than the game reads\n");
        return 1;
    }

    std::string text;
    for (const Key& key : keys)
        text += key.name + ", " + std::to_string(key.code) + "\n";
    OsFile* file = OsFile_Open(argv[1], "wb");
    if (!file) {
        fprintf(stderr, "mkkeytable: cannot write %s\n", argv[1]);
        return 1;
    }
    bool ok = OsFile_Write(file, text.data(), int32_t(text.size())) == int32_t(text.size());
    ok = OsFile_Close(file) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "mkkeytable: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
