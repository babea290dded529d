#include "platform/OsFile.h"

#include <cstdio>
#include <cstring>
#include <string>

struct OsFile {
    FILE* stream;
};

namespace {
// "\" separates like "/".
std::string hostPath(const char* name)
{
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Mode letters that mean nothing here ("t", "c") never reach the C library.
std::string hostMode(const char* mode)
{
    std::string out;
    for (const char* p = mode; *p; ++p)
        if (*p != 't' && *p != 'c')
            out += *p;
    return out;
}
}  // namespace

OsFile* OsFile_Open(const char* name, const char* mode)
{
    if (!name || !mode || !*name)
        return nullptr;
    FILE* stream = fopen(hostPath(name).c_str(), hostMode(mode).c_str());
    if (!stream)
        return nullptr;
    return new OsFile{stream};
}

int OsFile_Close(OsFile* file)
{
    if (!file)
        return -1;
    int result = fclose(file->stream);
    delete file;
    return result;
}

int32_t OsFile_Read(OsFile* file, void* buffer, int32_t count)
{
    if (!file || count <= 0)
        return 0;
    return static_cast<int32_t>(fread(buffer, 1, static_cast<size_t>(count), file->stream));
}

char* OsFile_Gets(OsFile* file, char* buffer, int32_t size)
{
    if (!file || size <= 0)
        return nullptr;
    return fgets(buffer, size, file->stream);
}

int32_t OsFile_Write(OsFile* file, const void* buffer, int32_t count)
{
    if (!file || count <= 0)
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
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file || whence < 0 || whence > 2)
        return -1;
    return fseek(file->stream, offset, origins[whence]);
}

int OsFile_Flush(OsFile* file)
{
    return file ? fflush(file->stream) : -1;
}
