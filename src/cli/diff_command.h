#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "text/line_diff.h"

namespace perfora {

struct DiffCommandOptions {
    std::string old_path;
    std::string new_path;
    LineDiffOptions compare;
    std::size_t context = kDefaultDiffContext;
};

// Prints the difference of two program files as a unified diff, as diff -u does: exit 0 when
// they are the same, 1 when they differ, 2 when one cannot be read (said on `err`).
int run_diff_command(const DiffCommandOptions& options, std::ostream& out, std::ostream& err);

// Lists a program's files, oldest first: number, size in bytes, time of the last change (UTC)
// and path, one a line. Exit 1 when there is neither the file nor a revision of it.
int run_revisions_command(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace perfora
