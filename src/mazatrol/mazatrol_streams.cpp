#include "mazatrol/mazatrol_streams.h"

#include <cerrno>
#include <filesystem>

#include "text/text_file.h"

namespace perfora {

std::ifstream open_mazatrol_input(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw file_error("Cannot open file", path, EISDIR);
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) throw file_error("Cannot open file", path, errno != 0 ? errno : EIO);
    return in;
}

std::ofstream create_mazatrol_output(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw file_error("Cannot create file", path, EISDIR);
    }
    errno = 0;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) throw file_error("Cannot create file", path, errno != 0 ? errno : EIO);
    return out;
}

}  // namespace perfora
