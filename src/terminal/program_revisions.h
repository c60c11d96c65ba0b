#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// A program punched again after an edit at the control is kept beside the one it replaces,
// never over it: the revisions of NAME.EXT are NAME.rev2.EXT, NAME.rev3.EXT, ... in the same
// folder (NAME.rev2 ... for a name without an extension; a leading dot starts no extension).
// Names are compared as they are stored: O1234.NC and o1234.nc are two programs, and
// O1234.REV2.NC is no revision. A revision's number has no leading zero and at most nine
// digits; a name with a longer one is a program of its own.
inline constexpr int kLeastRevisionNumber = 2;
inline constexpr int kGreatestRevisionNumber = 999'999'999;

struct ProgramRevision {
    std::string path;
    int number = 1;             // 1 for the file itself
    std::uintmax_t size = 0;    // bytes
    std::int64_t modified = 0;  // seconds since the epoch
};

// The path of revision `number` of the program at `base_path`; the path itself for 1.
std::string revision_path(const std::string& base_path, int number);

// The revision number a path's name carries; 1 for a name that is no revision's.
int revision_number(std::string_view path);

// The file a revision path is a revision of; any other path as it is.
std::string revision_base(const std::string& path);

// The program's files, oldest first: the file itself (when it is a regular file, reached
// through a link too), then its revisions by number, gaps left as they are. A revision is a
// regular file that is no link: a folder, a link or a device named like one is not one we
// wrote and is passed over. `path` may name the file itself or any of its revisions; an
// unreadable folder gives what could be read, which may be nothing.
std::vector<ProgramRevision> program_revisions(const std::string& path);

// Where the next revision of the program at `path` is to be written: the file itself when
// neither it nor any revision is there, else the number after the highest in the folder (a
// folder or link under a revision's name takes its number too), so a number that went is
// never used again below the highest and the path never names anything that exists.
// Raises FileError when the numbers are used up.
std::string next_revision_path(const std::string& path);

// True when `content` is byte for byte the newest of the program's files, so that a program
// punched again unchanged is not kept twice; false when there is none or it cannot be read.
bool same_as_newest_revision(const std::string& path, std::string_view content);

}  // namespace perfora
