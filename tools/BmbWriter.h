// Builds BMB archives: a 16-byte header ("BMBN", version, member count N,
// name block size S), N directory records of 16 bytes (name offset, data
// offset, data size, resource type), the name block, then the members' data.
// All numbers are 32-bit little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BmbMember {
    std::string name;            // stored as given, without a directory
    std::vector<uint8_t> data;
    uint32_t type;               // resource type word, 0 for any
};

constexpr uint32_t BMB_VERSION = 0x10000;

// The archive image of the members, in order.
std::vector<uint8_t> BmbWriter_Build(const std::vector<BmbMember>& members, uint32_t version = BMB_VERSION);
// The resource type of a file name by its extension ("e1.lvt" -> "LVTF"),
// 0 for extensions that name no type or more than one.
uint32_t BmbWriter_TypeForName(const std::string& name);
// Appends a file's bytes to out; false when it cannot be opened.
bool BmbWriter_ReadFile(const std::string& path, std::vector<uint8_t>& out);
// Writes bytes to a file; true on success.
bool BmbWriter_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The archive builder's command line: mkbmb OUT.bmb FILE... Each FILE becomes
// a member named by its file name, typed by its extension. Returns the exit
// status (0 success); errors go to stderr.
int Mkbmb_Main(int argc, char** argv);
