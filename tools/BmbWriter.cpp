/*
 * Packs a list of files into one archive image in memory and writes it out in a single call.
 * Mkbmb_Main reads and names each input, takes its type from the extension and refuses duplicates
 * before BmbWriter_Build lays out the image. The directory is reserved first and patched member by
 * member, because a data offset is known only once the data before it is in place. The total size
 * is checked before building, since offsets and the write length are 32-bit.
 */
#include "tools/BmbWriter.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

#include "platform/OsFile.h"

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Overwrites four bytes that must already exist: the vector is not grown here, so at + 4 may not
// pass out.size().
void setU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The first letter lands in the highest byte, so the little-endian record field holds "LVTF" as
// the bytes F, T, V, L.
constexpr uint32_t typeWord(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

std::string baseName(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool BmbWriter_ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    OsFile* f = OsFile_Open(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    int32_t n;
    while ((n = OsFile_Read(f, buffer, sizeof buffer)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    OsFile_Close(f);
    return true;
}

std::vector<uint8_t> BmbWriter_Build(const std::vector<BmbMember>& members, uint32_t version)
{
    std::vector<uint8_t> names;
    std::vector<uint32_t> nameOffsets;
    // Offsets count from the start of the name block and each name ends in a zero byte: "A.WAV"
    // and "B.WAV" get 0 and 6.
    for (const BmbMember& m : members) {
        nameOffsets.push_back(uint32_t(names.size()));
        names.insert(names.end(), m.name.begin(), m.name.end());
        names.push_back(0);
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), {'B', 'M', 'B', 'N'});
    putU32(out, version);
    putU32(out, uint32_t(members.size()));
    putU32(out, uint32_t(names.size()));
    size_t directory = out.size();
    out.resize(directory + 16 * members.size());
    out.insert(out.end(), names.begin(), names.end());
    for (size_t i = 0; i < members.size(); ++i) {
        size_t record = directory + 16 * i;
        setU32(out, record, nameOffsets[i]);
        // out.size() is where this member's data is about to begin, so the field must be set
        // before the insert below. A single member named A.WAV starts at 16 + 16 + 6 = 38.
        setU32(out, record + 4, uint32_t(out.size()));
        setU32(out, record + 8, uint32_t(members[i].data.size()));
        setU32(out, record + 12, members[i].type);
        out.insert(out.end(), members[i].data.begin(), members[i].data.end());
    }
    return out;
}

uint32_t BmbWriter_TypeForName(const std::string& name)
{
    struct Kind { const char* extension; uint32_t type; };
    static const Kind kinds[] = {
        {"LVT", typeWord("LVTF")}, {"OBT", typeWord("OBTF")}, {"INF", typeWord("INFF")},
        {"CMP", typeWord("CMPF")}, {"RCP", typeWord("RCPB")}, {"RCS", typeWord("RCPB")},
        {"RCM", typeWord("RCPB")}, {"ATX", typeWord("ATXF")},
        {"NWX", typeWord("WAXF")}, {"ITM", typeWord("ITEM")}, {"PHY", typeWord("PHYS")},
        {"WAV", typeWord("WAVD")}, {"3DO", typeWord("3DOF")}, {"MSC", typeWord("MSCB")},
        {"BMF", typeWord("NFNT")},
        // Pictures serve as textures, palettes and pictures alike: any type.
        {"PCX", 0},
    };
    // A dot that belongs to a directory is no extension: "maps.v2/readme" gives 0.
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos)
        return 0;
    std::string extension;
    for (char c : name.substr(dot + 1))
        extension += char(toupper(static_cast<unsigned char>(c)));
    for (const Kind& k : kinds)
        if (extension == k.extension)
            return k.type;
    return 0;
}

bool BmbWriter_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    OsFile* f = OsFile_Open(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || OsFile_Write(f, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
    // The close stands first in the expression so that it runs even after a failed write.
    ok = OsFile_Close(f) == 0 && ok;
    return ok;
}

int Mkbmb_Main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mkbmb OUT.bmb FILE...\n");
        return 2;
    }
    std::vector<BmbMember> members;
    uint64_t total = 0;
    for (int i = 2; i < argc; ++i) {
        BmbMember m;
        m.name = baseName(argv[i]);
        m.type = BmbWriter_TypeForName(m.name);
        if (m.name.empty() || !BmbWriter_ReadFile(argv[i], m.data)) {
            fprintf(stderr, "mkbmb: cannot read %s\n", argv[i]);
            return 1;
        }
        // Directories are dropped and case is ignored, so a/E1.lvt and b/e1.LVT collide.
        for (const BmbMember& other : members) {
            if (strcasecmp(other.name.c_str(), m.name.c_str()) == 0) {
                fprintf(stderr, "mkbmb: %s is given twice\n", m.name.c_str());
                return 1;
            }
        }
        // 17 is the 16-byte directory record plus the name's closing zero; the 64-bit sum cannot
        // wrap before the limit is tested.
        total += m.data.size() + m.name.size() + 17;
        members.push_back(std::move(m));
    }
    if (total + 16 > 0x7FFFFFFF) {
        fprintf(stderr, "mkbmb: archive too large\n");
        return 1;
    }
    if (!BmbWriter_WriteFile(argv[1], BmbWriter_Build(members))) {
        fprintf(stderr, "mkbmb: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
