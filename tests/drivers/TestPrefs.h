// The host's preference services as the drivers' tests hand them over: one
// in-memory store of every section, so that a test can also see a write to
// a section the driver does not own.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace testprefs {

// "type:section\name" -> value.
inline std::map<std::string, std::string> prefs;

inline int getKey(int32_t type, const char* section, const char* name, char* buffer, int32_t size)
{
    auto it = prefs.find(std::to_string(type) + ":" + section + "\\" + name);
    if (it == prefs.end() || it->second.size() + 1 > size_t(size))
        return 1;
    memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 0;
}

inline int setKey(int32_t type, const char* section, const char* name, const char* data)
{
    prefs[std::to_string(type) + ":" + section + "\\" + name] = data;
    return 0;
}

}  // namespace testprefs
