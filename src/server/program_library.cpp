#include "server/program_library.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "text/new_file.h"
#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

// NAME.EXT, NAME.rev2.EXT, NAME.rev3.EXT ...: the revision `n` of `base`.
std::string revision_path(const std::string& base, int n) {
    if (n <= 1) return base;
    const std::string name = name_part(base);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    return folder_part(base) + stem + ".rev" + std::to_string(n) + ext;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// True when the file holds exactly `content`; a file that cannot be read is not the same.
bool holds(const std::string& path, std::string_view content) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != content.size())
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(content.size(), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in.gcount() == static_cast<std::streamsize>(bytes.size()) && bytes == content;
}

// The highest revision there is; 0 when there is none.
int newest(const std::string& base) {
    int n = 0;
    while (n < 100000 && exists(revision_path(base, n + 1))) ++n;
    return n;
}

}  // namespace

KeptProgram keep_in_library(const std::string& folder, const std::string& name,
                            std::string_view content) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string base = with_trailing_separator(folder) + name;
    // Another writer may take the name between the look and the write: the next one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int n = newest(base);
        if (n > 0) {
            const std::string last = revision_path(base, n);
            if (holds(last, content)) return {last, false};
        }
        const std::string path = revision_path(base, n + 1);
        if (write_new_file_atomically(path, content)) return {path, true};
    }
    throw FileError("No free revision name for " + base);
}

}  // namespace perfora
