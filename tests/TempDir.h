// A folder of a test's own under the system's temporary folder, made afresh
// with a unique name (tests run in parallel) and removed with its contents
// when the owner is done: fixtures write their files there, never into the
// current folder. And the bytes of a file a test or a program wrote.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace testdir {

// Makes the folder ("<tmp>/mesarider-<prefix>-XXXXXX/", with a trailing "/");
// "" when it cannot be made.
inline std::string Make(const std::string& prefix)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string pattern = (error ? std::string("/tmp") : base.string()) + "/mesarider-" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "";
    return pattern + "/";
}

// Removes a folder Make gave, with everything in it.
inline void Remove(const std::string& dir)
{
    std::error_code error;
    if (!dir.empty())
        std::filesystem::remove_all(dir, error);
}

// A file's bytes ("" when it is missing).
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testdir
