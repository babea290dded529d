/*
 * Searches a host directory by name pattern and creates directories. Starting a search splits the
 * pattern at its last separator, resolves the directory part through OsFile_HostPath and opens it.
 * First and next calls both pull entries through nextMatch, which resumes wherever the directory
 * stream stands. The search object owns that stream until OsDir_Close releases both.
 */
#include "platform/OsDir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/OsFile.h"

struct OsDir {
    DIR* dir;
    std::string path;      // host directory with a trailing "/" (empty: current)
    std::string pattern;   // the name pattern
};

namespace {

// Wildcard match without regard to case: "*" any run, "?" one character.
bool matches(const char* pat, const char* name)
{
    // After a mismatch the last "*" takes one more character and matching restarts behind it. With
    // "*.txt" and "a.b.txt", the first "." fits but "t" fails against "b", so the star grows until
    // it covers "a.b".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' ||
                   (*pat && tolower(static_cast<unsigned char>(*pat)) ==
                                tolower(static_cast<unsigned char>(*name)))) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the name match the empty run, so "abc*" accepts "abc".
    while (*pat == '*')
        ++pat;
    return *pat == 0;
}

bool matchesPattern(const std::string& pattern, const char* name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    return matches(pattern.c_str(), name);
}

int nextMatch(OsDir* search, OsDirEntry* entry)
{
    while (dirent* e = readdir(search->dir)) {
        // Names that would not fit the entry with their terminator are passed over rather than cut
        // short.
        size_t len = strlen(e->d_name);
        if (len >= sizeof entry->name || !matchesPattern(search->pattern, e->d_name))
            continue;
        struct stat st;
        std::string full = search->path + e->d_name;
        // stat follows symbolic links, so a link to a directory counts as one. An entry whose stat
        // fails is still reported, with time 0.
        bool haveStat = stat(full.c_str(), &st) == 0;
        memcpy(entry->name, e->d_name, len + 1);
        entry->directory = haveStat && S_ISDIR(st.st_mode);
        entry->time = haveStat ? static_cast<uint32_t>(st.st_mtime) : 0;
        return 1;
    }
    return 0;
}

}  // namespace

OsDir* OsDir_FindFirst(const char* pattern, OsDirEntry* entry)
{
    if (!pattern || !*pattern || !entry)
        return nullptr;
    std::string text(pattern);
    // "DATA\*.LVT" splits into "DATA\" and "*.LVT"; a pattern ending in a separator has no name
    // part and is refused.
    size_t cut = text.find_last_of("\\/");
    std::string dirPart = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string namePart = cut == std::string::npos ? text : text.substr(cut + 1);
    if (namePart.empty())
        return nullptr;

    std::string host;
    if (!dirPart.empty()) {
        char buffer[4096];
        if (!OsFile_HostPath(dirPart.c_str(), buffer, sizeof buffer))
            return nullptr;
        host = buffer;
        if (host.back() != '/')
            host += '/';
    }
    DIR* dir = opendir(host.empty() ? "." : host.c_str());
    if (!dir)
        return nullptr;
    OsDir* search = new OsDir{dir, host, namePart};
    // Without a first match the search ends here, so a null result leaves the caller nothing to
    // close.
    if (!nextMatch(search, entry)) {
        OsDir_Close(search);
        return nullptr;
    }
    return search;
}

int OsDir_FindNext(OsDir* search, OsDirEntry* entry)
{
    if (!search || !entry)
        return 0;
    return nextMatch(search, entry);
}

void OsDir_Close(OsDir* search)
{
    if (!search)
        return;
    closedir(search->dir);
    delete search;
}

int OsDir_Make(const char* path)
{
    if (!path || !*path)
        return -1;
    char host[4096];
    if (!OsFile_HostPath(path, host, sizeof host))
        return -1;
    if (mkdir(host, 0777) == 0)
        return 0;
    struct stat info;   // an existing directory is fine, an existing file is not
    // errno is tested first, before stat can overwrite it.
    return errno == EEXIST && stat(host, &info) == 0 && S_ISDIR(info.st_mode) ? 0 : -1;
}
