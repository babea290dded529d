/*
 * Wraps C stdio streams behind names that are matched to the host's files without regard to case.
 * Opening, removing and renaming pass their names through hostPath, which OsFile_HostPath also
 * offers to other units. The text flag, set once at opening, decides whether reads go straight to
 * stdio or byte by byte through textGetc. Writes, seeks and positions work on the raw stream in
 * both modes, so a text read may return fewer bytes than the position advances.
 */
#include "platform/OsFile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

struct OsFile {
    FILE* stream;
    bool text;      // reads turn "\r\n" into "\n"
};

namespace {

bool exists(const std::string& path)
{
    // lstat looks at the link itself, so a symbolic link with a missing target still counts as
    // existing and keeps its name.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case, or "".
std::string findFolded(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        // When several entries differ only in case, the first one in directory order wins.
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            // The name is copied because the entry belongs to the directory stream, which is
            // closed below.
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string hostPath(const char* name)
{
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // An exact match needs no directory scan and takes precedence over entries that differ in
    // case.
    if (path.empty() || exists(path))
        return path;

    // Walk the components; the first one that exists in no case ends the
    // resolution and the rest is kept as given.
    std::string out;
    size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool resolving = true;
    // For "DATA\LEVEL.LVT" with data/level.lvt on disk, the first pass turns "DATA" into "data"
    // and appends "/", and the second looks for "LEVEL.LVT" inside "data/". The last component
    // sets pos past the end, which stops the loop.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        bool last = slash == path.size();
        if (!part.empty()) {
            std::string dir = out;
            if (resolving && part != "." && part != ".." && !exists(dir + part)) {
                std::string folded = findFolded(dir, part);
                // A name yet to be created keeps its spelling below the directories already found:
                // "DATA\NEW.SAV" becomes "data/NEW.SAV".
                if (folded.empty())
                    resolving = false;
                else
                    part = folded;
            }
            out += part;
        }
        // Repeated separators collapse into one, since an empty component adds nothing and out
        // already ends in "/".
        if (!last && (out.empty() || out.back() != '/'))
            out += '/';
        pos = slash + 1;
    }
    return out;
}

// Mode letters that mean nothing here ("t", "c") never reach the C library.
std::string hostMode(const char* mode)
{
    // "rt" becomes "r"; a mode of dropped letters alone comes out empty, which OsFile_Open
    // refuses.
    std::string out;
    for (const char* p = mode; *p; ++p)
        if (*p != 't' && *p != 'c')
            out += *p;
    return out;
}

// The next byte of a text-mode stream: a carriage return directly in front
// of a line feed is dropped. EOF at the end.
int textGetc(FILE* stream)
{
    int c = getc(stream);
    if (c == '\r') {
        int next = getc(stream);
        if (next == '\n')
            return next;
        // The byte after a lone carriage return goes back for the next call, so "\r\r\n" reads as
        // "\r\n".
        if (next != EOF)
            ungetc(next, stream);
    }
    return c;
}

}  // namespace

OsFile* OsFile_Open(const char* name, const char* mode)
{
    if (!name || !mode || !*name || !*mode)
        return nullptr;
    std::string cmode = hostMode(mode);
    if (cmode.empty())
        return nullptr;
    FILE* stream = fopen(hostPath(name).c_str(), cmode.c_str());
    if (!stream)
        return nullptr;
    return new OsFile{stream, cmode.find('b') == std::string::npos};
}

int OsFile_Close(OsFile* file)
{
    if (!file)
        return -1;
    // The record is freed even when fclose reports an error, so the handle is finished either way.
    int result = fclose(file->stream);
    delete file;
    return result;
}

int32_t OsFile_Read(OsFile* file, void* buffer, int32_t count)
{
    if (!file || !buffer || count <= 0)
        return 0;
    if (!file->text)
        return static_cast<int32_t>(fread(buffer, 1, static_cast<size_t>(count), file->stream));
    auto* out = static_cast<unsigned char*>(buffer);
    int32_t n = 0;
    // Counts bytes delivered, not bytes consumed, so dropped carriage returns do not shorten the
    // result.
    while (n < count) {
        int c = textGetc(file->stream);
        if (c == EOF)
            break;
        out[n++] = static_cast<unsigned char>(c);
    }
    return n;
}

char* OsFile_Gets(OsFile* file, char* buffer, int32_t size)
{
    if (!file || !buffer || size <= 0)
        return nullptr;
    if (!file->text)
        return fgets(buffer, size, file->stream);
    int32_t n = 0;
    // One byte stays reserved for the terminator. The line feed is kept, as fgets does, and a
    // longer line continues in the next call.
    while (n < size - 1) {
        int c = textGetc(file->stream);
        if (c == EOF)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    return n > 0 ? buffer : nullptr;
}

int32_t OsFile_Write(OsFile* file, const void* buffer, int32_t count)
{
    if (!file || !buffer || count <= 0)
        return 0;
    return static_cast<int32_t>(fwrite(buffer, 1, static_cast<size_t>(count), file->stream));
}

int OsFile_Eof(OsFile* file)
{
    return file ? feof(file->stream) : 1;
}

int32_t OsFile_Tell(OsFile* file)
{
    return file ? static_cast<int32_t>(ftell(file->stream)) : -1;
}

int OsFile_Seek(OsFile* file, int32_t offset, int whence)
{
    // Maps 0, 1 and 2 to the start, the current position and the end, independent of the C
    // library's own values.
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file || whence < 0 || whence > 2)
        return -1;
    return fseek(file->stream, offset, origins[whence]);
}

int OsFile_Flush(OsFile* file)
{
    return file ? fflush(file->stream) : -1;
}

int OsFile_HostPath(const char* name, char* out, size_t size)
{
    if (!name || !out || size == 0)
        return 0;
    std::string path = hostPath(name);
    // The terminator needs a byte too: a path of 4095 characters is the longest that fits 4096
    // bytes.
    if (path.size() >= size) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int OsFile_Remove(const char* name)
{
    if (!name || !*name)
        return -1;
    return unlink(hostPath(name).c_str());
}

int OsFile_Rename(const char* from, const char* to)
{
    if (!from || !*from || !to || !*to)
        return -1;
    // The target is resolved as well, so renaming to "SAVE.DAT" replaces an existing "save.dat"
    // instead of adding a second file beside it.
    return rename(hostPath(from).c_str(), hostPath(to).c_str());
}
