/*
 * Keeps named text values under backslash-separated keys in a text file, with a parsed copy cached
 * in the process. A lookup resolves the file's path, refreshes the cache if the file's identity,
 * size or modification time differs, then searches it linearly. A change goes through
 * prefs_Modify, which takes the lock, rereads the file, edits a copy of the store and writes it
 * back only if the edit marked it dirty. Pointers into the store's vectors are good only until the
 * next load or insertion, so they are used at once and not kept between calls.
 */
#include "platform/OsPrefs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both parts are free of NUL bytes: the parser drops lines that contain one, and the setters take
// C strings. OsPrefs_Get relies on this when it copies the text out as a C string.
struct PrefsValue {
    std::string name;
    std::string text;
};

// Only keys that were written or created are stored. A parent such as "A" of "A\B" has no entry of
// its own unless one was made, which is why OsPrefs_KeyExists also looks at what lies below.
struct PrefsKey {
    std::string path;   // components joined by "\", as first written
    std::vector<PrefsValue> values;
};

struct PrefsStore {
    std::vector<PrefsKey> keys;
};

// The store as last read, and what the file looked like then.
struct PrefsCache {
    // The path is part of the cache's identity, because the environment is read on each call and
    // may come to name another store.
    std::string file;
    // False from the start of a load until it succeeds, and after a failed save, so the next
    // access has to read the file again.
    bool valid = false;
    // Lets "there is no file" be cached like any other state: while the file stays absent, the
    // empty store is current.
    bool existed = false;
    // Device and inode catch a store replaced by rename, even if its size and time happen to match
    // the old one's.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    PrefsStore store;
};
PrefsCache prefsCache;

// Folds only ASCII letters, whatever the locale. Bytes of accented letters must match exactly.
char prefs_Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool prefs_SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (prefs_Lower(a[i]) != prefs_Lower(b[i]))
            return false;
    return true;
}

// "a\\b\" -> "a\b": empty components dropped. Empty result = the root.
std::string prefs_CanonicalPath(const char* key)
{
    // A null key gives the same empty result as "" or "\", the root.
    std::string out;
    std::string_view rest(key ? key : "");
    while (!rest.empty()) {
        // For "A\\B\" the parts are "A", "", "B" and "": the empty ones add nothing, and the
        // separator goes in only before a later non-empty part, giving "A\B".
        size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        if (!part.empty()) {
            if (!out.empty())
                out += '\\';
            out.append(part);
        }
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return out;
}

// True when path is key or lies below it.
bool prefs_IsAtOrBelow(std::string_view path, std::string_view key)
{
    // Every path lies below the root.
    if (key.empty())
        return true;
    if (path.size() < key.size() || !prefs_SameText(path.substr(0, key.size()), key))
        return false;
    // The character after the prefix must be a separator, so that "Game\Keys" is below "Game" but
    // "Gamepad" is not.
    return path.size() == key.size() || path[key.size()] == '\\';
}

// Expects a path already in canonical form; a doubled or trailing separator would match nothing.
// The pointer goes stale as soon as a key is added or removed.
PrefsKey* prefs_FindKey(PrefsStore& store, std::string_view path)
{
    for (PrefsKey& key : store.keys)
        if (prefs_SameText(key.path, path))
            return &key;
    return nullptr;
}

PrefsValue* prefs_FindValue(PrefsKey& key, std::string_view name)
{
    for (PrefsValue& value : key.values)
        if (prefs_SameText(value.name, name))
            return &value;
    return nullptr;
}

// The first variable that is set and not empty decides. With none of them the result is empty,
// which the callers treat as having no store.
std::string prefs_StoreFile()
{
    const char* home = getenv("MR_HOME");
    if (home && *home)
        return std::string(home) + "/preferences.txt";
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config)
        return std::string(config) + "/mesarider/preferences.txt";
    const char* user = getenv("HOME");
    if (user && *user)
        return std::string(user) + "/.config/mesarider/preferences.txt";
    return std::string();
}

// ---- The file format ----
// [key path]            control bytes and "%" written as %XX
// "name"="value"        \\ \" \n \r \t, other control bytes \xHH

const char prefsHex[] = "0123456789ABCDEF";

std::string prefs_EscapeKey(std::string_view path)
{
    std::string out;
    for (char c : path) {
        // The unsigned value matters: with a signed char, bytes from 0x80 up would be negative,
        // pass the test below 0x20 and be escaped, where UTF-8 text should go out unchanged.
        auto u = static_cast<unsigned char>(c);
        // "%" is escaped too, since it introduces an escape: "50%" is written "50%25", and a line
        // feed becomes "%0A". A "]" needs no escape because the parser takes the last character of
        // the line as the closing one.
        if (u < 0x20 || u == 0x7F || c == '%') {
            out += '%';
            out += prefsHex[u >> 4];
            out += prefsHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The result has no raw line break, so a name and its value fit on one line, which the line-based
// parser depends on. Byte 0x1B, for example, becomes \x1B.
std::string prefs_Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += prefsHex[u >> 4];
                out += prefsHex[u & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

int prefs_HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = prefs_Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses prefs_EscapeKey. A "%" without two hex digits after it fails the whole text, and out
// then holds only the part decoded so far.
bool prefs_UnescapeKey(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int hi = prefs_HexDigit(text[i + 1]), lo = prefs_HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return true;
}

// Reads a quoted text at line[pos]; leaves pos after the closing quote.
bool prefs_Unquote(std::string_view line, size_t& pos, std::string& out)
{
    // Fails on a missing opening or closing quote and on an unknown or cut-off escape. After a
    // failure neither pos nor out is meaningful, so the caller drops the line.
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Two digits must follow the "x". For \x1B, pos is on the "x", the digits are at pos +
            // 1 and pos + 2, and pos ends on the last digit for the loop to step past.
            if (pos + 2 >= line.size())
                return false;
            int hi = prefs_HexDigit(line[pos + 1]), lo = prefs_HexDigit(line[pos + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// Lines that cannot be read (a hand edit gone wrong) are skipped.
void prefs_Parse(std::string_view text, PrefsStore& store)
{
    store.keys.clear();
    PrefsKey* current = nullptr;
    while (!text.empty()) {
        size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        // Accepts files saved with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Cleared before the header is checked, so the values under an unreadable header are
            // skipped and do not land in the key above it.
            current = nullptr;
            std::string raw;
            if (line.back() != ']' || line.size() < 2 || !prefs_UnescapeKey(line.substr(1, line.size() - 2), raw))
                continue;
            // Unescaping comes first, so a separator written as "%5C" splits components like a
            // plain one.
            std::string path = prefs_CanonicalPath(raw.c_str());
            if (raw.find('\0') != std::string::npos)
                continue;
            // A header that repeats an earlier key, in any case, continues that key, so a path
            // occurs once in the store.
            current = prefs_FindKey(store, path);
            if (!current) {
                store.keys.push_back(PrefsKey{path, {}});
                current = &store.keys.back();
            }
            continue;
        }
        if (!current)
            continue;
        size_t pos = 0;
        std::string name, value;
        if (!prefs_Unquote(line, pos, name) || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        // The value's closing quote must end the line; trailing text or blanks make it unreadable.
        if (!prefs_Unquote(line, pos, value) || pos != line.size())
            continue;
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            continue;
        // When a name occurs twice in a key, the later line's text wins and the first spelling of
        // the name stays.
        if (PrefsValue* old = prefs_FindValue(*current, name))
            old->text = std::move(value);
        else
            current->values.push_back(PrefsValue{std::move(name), std::move(value)});
    }
}

// Only keys and values are held in the store, so comments and unreadable lines in the file do not
// survive the next save.
std::string prefs_Format(const PrefsStore& store)
{
    std::string out = "; Mesarider preferences. Written by the game and its drivers; edit only while none runs.\n";
    for (const PrefsKey& key : store.keys) {
        out += '\n';
        out += '[';
        out += prefs_EscapeKey(key.path);
        out += "]\n";
        for (const PrefsValue& value : key.values) {
            out += prefs_Quote(value.name);
            out += '=';
            out += prefs_Quote(value.text);
            out += '\n';
        }
    }
    return out;
}

bool prefs_ReadAll(int fd, std::string& out)
{
    out.clear();
    char chunk[8192];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the read before any data came; try again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        out.append(chunk, static_cast<size_t>(got));
    }
}

// Brings the cache up to date with the file. force: read even when the file
// looks unchanged. False when the file exists but cannot be read.
bool prefs_Load(const std::string& file, bool force)
{
    // This first look only decides whether the cache still holds. The stamps stored below come
    // from the opened file.
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    if (!force && prefsCache.valid && prefsCache.file == file) {
        if (!exists && !prefsCache.existed)
            return true;
        if (exists && prefsCache.existed && st.st_dev == prefsCache.dev && st.st_ino == prefsCache.ino &&
            st.st_size == prefsCache.size && st.st_mtim.tv_sec == prefsCache.mtime.tv_sec &&
            st.st_mtim.tv_nsec == prefsCache.mtime.tv_nsec)
            return true;
    }
    // Invalidated before anything can fail, so an error leaves no half-loaded store marked as
    // current.
    prefsCache.valid = false;
    prefsCache.file = file;
    prefsCache.store.keys.clear();
    if (!exists) {
        prefsCache.existed = false;
        prefsCache.valid = true;
        return true;
    }
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    struct stat opened;
    // Taken from the descriptor, not the path: another process may rename a new store into place
    // after the stat above, and the stamps must describe the file whose text is read.
    bool ok = fstat(fd, &opened) == 0 && prefs_ReadAll(fd, text);
    close(fd);
    if (!ok)
        return false;
    prefs_Parse(text, prefsCache.store);
    prefsCache.existed = true;
    prefsCache.dev = opened.st_dev;
    prefsCache.ino = opened.st_ino;
    prefsCache.size = opened.st_size;
    prefsCache.mtime = opened.st_mtim;
    prefsCache.valid = true;
    return true;
}

// Creates each missing level in turn: "/a/b" tries "/a", then "/a/b". The empty piece before a
// leading slash is skipped.
bool prefs_MakeDirs(const std::string& dir)
{
    std::string path;
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t cut = dir.find('/', pos);
        if (cut == std::string::npos)
            cut = dir.size();
        path = dir.substr(0, cut);
        if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = cut + 1;
    }
    // EEXIST is also reported when a plain file has the name, so the end result is checked to be a
    // directory.
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool prefs_WriteAll(int fd, const std::string& text)
{
    // write may take only part of the text; the loop goes on from what has been accepted.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Writes the whole store beside the file and renames it over the file, so the
// file is always either the old store or the new one.
bool prefs_Save(const std::string& file, const PrefsStore& store)
{
    // In the same directory, and so on the same file system, which rename needs in order to
    // replace the store in one step.
    std::string temp = file + ".tmp." + std::to_string(static_cast<long>(getpid()));
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Flushed before the rename, so that the new name does not come to stand for data not yet on
    // disk.
    bool ok = prefs_WriteAll(fd, prefs_Format(store)) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even when the write failed; its own
    // error also counts as a failed save.
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), file.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

// Temporary files are written only under the lock, so any found while
// holding it were left by a writer that died: they go.
void prefs_RemoveStaleTemporaries(const std::string& file)
{
    // For "/d/preferences.txt" this lists "/d" and removes names starting "preferences.txt.tmp.";
    // the lock file's name does not match.
    size_t slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    std::string prefix = file.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return;
    while (dirent* entry = readdir(listing))
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            unlink((dir + "/" + entry->d_name).c_str());
    closedir(listing);
}

// Runs change on the freshest store under the lock file; saves when change
// reports a modification. change returns an OS_PREFS_* result and sets dirty.
template <typename Change>
int prefs_Modify(Change change)
{
    std::string file = prefs_StoreFile();
    if (file.empty())
        return OS_PREFS_FAILED;
    size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0 && !prefs_MakeDirs(file.substr(0, slash)))
        return OS_PREFS_FAILED;
    // The lock is on a file of its own because a save replaces the store's inode: a lock on the
    // store itself would stay with the old file, and a second writer could lock the new one.
    std::string lockName = file + ".lock";
    int lockFd = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        return OS_PREFS_FAILED;
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return OS_PREFS_FAILED;
        }
    }
    int result = OS_PREFS_FAILED;
    // Read again after the lock is held, so the change builds on what the last writer saved.
    if (prefs_Load(file, true)) {
        // The change works on a copy, so the cache does not show edits that have not reached the
        // file.
        PrefsStore store = prefsCache.store;
        bool dirty = false;
        result = change(store, dirty);
        // An unmodified store is not rewritten, and the result of change is returned as it is.
        if (dirty) {
            prefs_RemoveStaleTemporaries(file);
            if (prefs_Save(file, store)) {
                // Picks up the new file's stamps, so the next lookup can use the cache.
                prefs_Load(file, true);
            } else {
                prefsCache.valid = false;
                result = OS_PREFS_FAILED;
            }
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return result;
}

// Adds just the key itself, no entries for its parents. The reference is good until another key is
// added or removed.
PrefsKey& prefs_Create(PrefsStore& store, const std::string& path, bool& dirty)
{
    if (PrefsKey* key = prefs_FindKey(store, path))
        return *key;
    store.keys.push_back(PrefsKey{path, {}});
    dirty = true;
    return store.keys.back();
}

}  // namespace

int OsPrefs_Get(const char* key, const char* name, char* buffer, int32_t size)
{
    if (!name || !buffer || size <= 0)
        return OS_PREFS_FAILED;
    std::string file = prefs_StoreFile();
    // Without force, so repeated lookups cost a stat and no read while the file is unchanged.
    if (file.empty() || !prefs_Load(file, false))
        return OS_PREFS_FAILED;
    PrefsKey* found = prefs_FindKey(prefsCache.store, prefs_CanonicalPath(key));
    if (!found)
        return OS_PREFS_MISSING;
    PrefsValue* value = prefs_FindValue(*found, name);
    if (!value)
        return OS_PREFS_MISSING;
    // The terminator needs room too: "640" takes a buffer of 4. Checking before the copy keeps a
    // short buffer untouched.
    if (value->text.size() + 1 > static_cast<size_t>(size))
        return OS_PREFS_TOO_LONG;
    memcpy(buffer, value->text.c_str(), value->text.size() + 1);
    return OS_PREFS_OK;
}

int OsPrefs_Set(const char* key, const char* name, const char* value)
{
    if (!name || !value)
        return OS_PREFS_FAILED;
    std::string path = prefs_CanonicalPath(key);
    return prefs_Modify([&](PrefsStore& store, bool& dirty) {
        PrefsKey& target = prefs_Create(store, path, dirty);
        if (PrefsValue* old = prefs_FindValue(target, name)) {
            // Texts compare exactly, unlike names, so changing only the case of a value is saved,
            // and setting the same text again writes nothing.
            if (old->text != value) {
                old->text = value;
                dirty = true;
            }
        } else {
            target.values.push_back(PrefsValue{name, value});
            dirty = true;
        }
        return OS_PREFS_OK;
    });
}

int OsPrefs_CreateKey(const char* key)
{
    std::string path = prefs_CanonicalPath(key);
    // An existing key is answered from the cache, without taking the lock. Otherwise prefs_Create
    // looks again under the lock, as another process may have added it meanwhile.
    std::string file = prefs_StoreFile();
    if (!file.empty() && prefs_Load(file, false) && prefs_FindKey(prefsCache.store, path))
        return OS_PREFS_OK;
    return prefs_Modify([&](PrefsStore& store, bool& dirty) {
        prefs_Create(store, path, dirty);
        return OS_PREFS_OK;
    });
}

int OsPrefs_KeyExists(const char* key)
{
    std::string file = prefs_StoreFile();
    if (file.empty() || !prefs_Load(file, false))
        return 0;
    // A key counts as existing when only something below it is stored: with "A\B" alone, "A" gives
    // 1. The root exists once any key is stored.
    std::string path = prefs_CanonicalPath(key);
    for (const PrefsKey& stored : prefsCache.store.keys)
        if (prefs_IsAtOrBelow(stored.path, path))
            return 1;
    return 0;
}

int OsPrefs_DeleteKey(const char* key)
{
    std::string path = prefs_CanonicalPath(key);
    // The root is refused, since every key lies below it and the whole store would go.
    if (path.empty())
        return OS_PREFS_FAILED;
    return prefs_Modify([&](PrefsStore& store, bool& dirty) {
        size_t before = store.keys.size();
        std::erase_if(store.keys, [&](const PrefsKey& k) { return prefs_IsAtOrBelow(k.path, path); });
        dirty = store.keys.size() != before;
        return dirty ? OS_PREFS_OK : OS_PREFS_MISSING;
    });
}

int OsPrefs_DeleteValue(const char* key, const char* name)
{
    if (!name)
        return OS_PREFS_FAILED;
    std::string path = prefs_CanonicalPath(key);
    return prefs_Modify([&](PrefsStore& store, bool& dirty) {
        PrefsKey* target = prefs_FindKey(store, path);
        if (!target)
            return OS_PREFS_MISSING;
        size_t before = target->values.size();
        // The key stays even when its last value goes, so OsPrefs_KeyExists still reports it.
        std::erase_if(target->values, [&](const PrefsValue& v) { return prefs_SameText(v.name, name); });
        dirty = target->values.size() != before;
        return dirty ? OS_PREFS_OK : OS_PREFS_MISSING;
    });
}

int OsPrefs_GetStorePath(char* buffer, int32_t size)
{
    std::string file = prefs_StoreFile();
    // The length returned leaves out the terminator, but the buffer must hold it: a path of 20
    // bytes needs a size of at least 21.
    if (!buffer || size <= 0 || file.empty() || file.size() + 1 > static_cast<size_t>(size))
        return 0;
    memcpy(buffer, file.c_str(), file.size() + 1);
    return static_cast<int>(file.size());
}
