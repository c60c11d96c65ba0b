// Copies of receives cut short. They are kept: none is ever deleted or replaced by the
// system. Only a receive that ended without its end mark makes one, so the folder grows by
// the rare bad day, and the copy is wanted exactly when someone asks weeks later what the
// machine punched out; clearing old ones is the operator's choice.
#include "terminal/received_copies.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "text/new_file.h"
#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

constexpr int kMostCopiesInOneSecond = 1000;

}  // namespace

std::string utc_stamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

std::string received_folder(const std::string& user_data_folder) {
    return with_trailing_separator(user_data_folder) + "received" + kPathSeparator;
}

std::string keep_received_copy(const std::string& folder, const std::string& program_file_name,
                               std::chrono::system_clock::time_point when,
                               std::string_view content) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        throw file_error("Cannot create folder", folder, errno);
    }
    std::string stem = program_file_name.empty() ? "received" : program_file_name;
    std::string extension;
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    const std::string base = with_trailing_separator(folder) + stem + "-" + utc_stamp(when);
    for (int n = 1; n <= kMostCopiesInOneSecond; ++n) {
        const std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + extension;
        if (write_new_file_atomically(path, content)) return path;
    }
    throw file_error("Cannot create file", base + extension, EEXIST);
}

}  // namespace perfora
