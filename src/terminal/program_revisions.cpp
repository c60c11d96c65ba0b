#include "terminal/program_revisions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>

#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

constexpr std::string_view kMark = ".rev";
constexpr std::size_t kMostDigits = 9;

// The position of a name's extension (its last dot), npos for none; a dot that begins the
// name starts none, so ".profile" has no extension.
std::size_t extension_at(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

std::string revision_name(std::string_view base_name, int number) {
    const std::size_t dot = extension_at(base_name);
    std::string name{base_name.substr(0, dot)};
    name += kMark;
    name += std::to_string(number);
    if (dot != std::string_view::npos) name += base_name.substr(dot);
    return name;
}

// The number of a ".revN" that ends `text`, 0 when it does not end so.
int trailing_mark_number(std::string_view text, std::size_t& mark_at) {
    const std::size_t at = text.rfind(kMark);
    if (at == std::string_view::npos || at == 0) return 0;
    const std::string_view digits = text.substr(at + kMark.size());
    if (digits.empty() || digits.size() > kMostDigits || digits.front() == '0') return 0;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    if (number < kLeastRevisionNumber) return 0;
    mark_at = at;
    return number;
}

struct ParsedName {
    std::string base;
    int number = 1;
};

// A name is a revision's when it is exactly what revision_name makes of a name that is no
// revision's itself; so "A.NC.rev2" (not made from A.NC) and "A.rev2.rev3" (made from no base)
// are programs of their own, and every revision has one base.
ParsedName parse_name(std::string_view name) {
    const auto candidate = [&](std::string base, int number) -> ParsedName {
        if (number == 0 || revision_name(base, number) != name) return {};
        if (parse_name(base).number != 1) return {};
        return {std::move(base), number};
    };
    std::size_t mark = 0;
    // NAME.revN.EXT
    if (const std::size_t dot = extension_at(name); dot != std::string_view::npos) {
        const std::string_view stem = name.substr(0, dot);
        if (const int number = trailing_mark_number(stem, mark)) {
            ParsedName parsed =
                candidate(std::string{stem.substr(0, mark)} + std::string{name.substr(dot)}, number);
            if (parsed.number != 1) return parsed;
        }
    }
    // NAME.revN
    if (const int number = trailing_mark_number(name, mark)) {
        ParsedName parsed = candidate(std::string{name.substr(0, mark)}, number);
        if (parsed.number != 1) return parsed;
    }
    return {std::string{name}, 1};
}

struct FolderEntry {
    std::string name;
    int number = 1;
    bool revision_file = false;  // a regular file, not a link
};

// The entries of the folder that belong to the program named `base_name`, the file itself too
// whatever it is. Names are read with readdir, so a name that is no valid text still compares.
std::vector<FolderEntry> program_entries(const std::string& folder, const std::string& base_name) {
    std::vector<FolderEntry> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return found;
    const std::size_t dot = extension_at(base_name);
    const std::string_view stem = std::string_view{base_name}.substr(0, dot);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(stem)) continue;
        FolderEntry e{std::string{name}, 1, false};
        if (name != base_name) {
            ParsedName parsed = parse_name(name);
            if (parsed.number == 1 || parsed.base != base_name) continue;
            e.number = parsed.number;
            struct stat info {};
            e.revision_file = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISREG(info.st_mode);
        }
        found.push_back(std::move(e));
    }
    ::closedir(dir);
    return found;
}

bool regular_file(const std::string& path, ProgramRevision& revision) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    revision.size = static_cast<std::uintmax_t>(info.st_size);
    revision.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    return true;
}

}  // namespace

std::string revision_path(const std::string& base_path, int number) {
    if (number <= 1) return base_path;
    return folder_part(base_path) + revision_name(name_part(base_path), number);
}

int revision_number(std::string_view path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    return parse_name(slash == std::string_view::npos ? path : path.substr(slash + 1)).number;
}

std::string revision_base(const std::string& path) {
    return folder_part(path) + parse_name(name_part(path)).base;
}

std::vector<ProgramRevision> program_revisions(const std::string& path) {
    const std::string base = revision_base(path);
    const std::string folder = folder_part(base);
    std::vector<ProgramRevision> revisions;
    for (const FolderEntry& e : program_entries(folder, name_part(base))) {
        if (e.number != 1 && !e.revision_file) continue;
        ProgramRevision revision{folder + e.name, e.number};
        if (regular_file(revision.path, revision)) revisions.push_back(std::move(revision));
    }
    std::sort(revisions.begin(), revisions.end(),
              [](const ProgramRevision& a, const ProgramRevision& b) { return a.number < b.number; });
    return revisions;
}

std::string next_revision_path(const std::string& path) {
    const std::string base = revision_base(path);
    int highest = 0;
    for (const FolderEntry& e : program_entries(folder_part(base), name_part(base)))
        highest = std::max(highest, e.number);
    if (highest == 0) {
        // A dangling link or a name readdir did not show: the base is taken all the same.
        struct stat info {};
        if (::lstat(base.c_str(), &info) != 0) return base;
        highest = 1;
    }
    // Something may have come meanwhile under the next number: the one after it, then.
    for (int number = highest + 1; number <= kGreatestRevisionNumber; ++number) {
        const std::string next = revision_path(base, number);
        struct stat info {};
        if (::lstat(next.c_str(), &info) == 0) continue;
        if (errno == ENOENT) return next;
        throw file_error("Cannot keep a revision as", next, errno);
    }
    throw file_error("Cannot keep a revision of", base, "No revision number left");
}

bool same_as_newest_revision(const std::string& path, std::string_view content) {
    const std::vector<ProgramRevision> revisions = program_revisions(path);
    if (revisions.empty() || revisions.back().size != content.size()) return false;
    try {
        return read_file_bytes(revisions.back().path) == content;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace perfora
