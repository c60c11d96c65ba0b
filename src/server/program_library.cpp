#include "server/program_library.h"

#include <filesystem>

#include "terminal/program_revisions.h"
#include "text/new_file.h"
#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {

KeptProgram keep_in_library(const std::string& folder, const std::string& name,
                            std::string_view content) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string base = with_trailing_separator(folder) + name;
    // Another writer may take the name between the look and the write: the next one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (same_as_newest_revision(base, content)) return {program_revisions(base).back().path, false};
        const std::string path = next_revision_path(base);
        if (write_new_file_atomically(path, content)) return {path, true};
    }
    throw FileError("No free revision name for " + base);
}

}  // namespace perfora
