/*
 * Cuts a path at its last separator into folder and name, from which normalise_path decides
 * whether to keep it, close it with a separator or put it under a base folder.
 */
#include "text/path_util.h"

namespace perfora {

std::string with_trailing_separator(std::string path) {
    if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
    return path;
}

std::string folder_part(std::string_view path) {
    const std::size_t last = path.rfind(kPathSeparator);
    // The separator stays with the folder: "/a/b" gives "/a/" here and "b" in name_part.
    return last == std::string_view::npos ? std::string{} : std::string{path.substr(0, last + 1)};
}

std::string name_part(std::string_view path) {
    const std::size_t last = path.rfind(kPathSeparator);
    return std::string{last == std::string_view::npos ? path : path.substr(last + 1)};
}

std::string normalise_path(std::string_view path, std::string_view base) {
    // Without this, an empty path would come back as the base folder.
    if (path.empty()) return {};
    const std::string folder = folder_part(path);
    const std::string name = name_part(path);
    if (!folder.empty() && !name.empty()) return std::string{path};
    if (!folder.empty()) return with_trailing_separator(folder);
    return with_trailing_separator(std::string{base}) + name;
}

}  // namespace perfora
