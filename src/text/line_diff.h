#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace perfora {

// The lines of a text as the diff compares them: each keeps its own LF (and the CR before it),
// the last may have none, so that the lines put end to end are the text byte for byte. A lone
// CR is part of its line, as diff and patch read text. An empty text has no lines.
std::vector<std::string_view> split_diff_lines(std::string_view text);

// The line without its LF or CR LF.
std::string_view without_line_end(std::string_view line);

struct LineDiffOptions {
    // Lines that differ only in blanks and tabs at their end or in their line end (a control
    // punches CR LF, an office editor writes LF) count as the same.
    bool ignore_trailing_space = false;
};

// A run of old lines that a run of new lines replaces; one of the runs may be empty.
// Positions count from 0.
struct LineChange {
    std::size_t old_begin = 0;
    std::size_t old_count = 0;
    std::size_t new_begin = 0;
    std::size_t new_count = 0;
    bool operator==(const LineChange&) const = default;
};

// The changes that turn the old lines into the new, in order, with at least one line the same
// between two of them. Myers' O(ND) search in linear space, on the lines numbered so that equal
// lines compare as equal integers, after the lines common to both ends and the lines found on
// one side only are set aside (neither can change the result). A search that grows too
// expensive (thousands of edits apart) takes the best split it has found rather than the
// shortest, so a program replaced by an unrelated one still diffs in linear memory and
// bounded time; the result is then correct but may not be the smallest.
std::vector<LineChange> diff_lines(const std::vector<std::string_view>& old_lines,
                                   const std::vector<std::string_view>& new_lines,
                                   const LineDiffOptions& options = {});

enum class DiffLineKind { kSame, kRemoved, kAdded };

struct DiffLine {
    DiffLineKind kind = DiffLineKind::kSame;
    std::size_t old_line = 0;  // from 1; 0 for an added line
    std::size_t new_line = 0;  // from 1; 0 for a removed line
    bool operator==(const DiffLine&) const = default;
};

// Changes close together, with the lines around them. The starts and counts are those of a
// unified diff's "@@ -old_start,old_count +new_start,new_count @@": starts from 1, and a side
// with no lines starts at the line before the hunk (0 at the top).
struct DiffHunk {
    std::size_t old_start = 0;
    std::size_t old_count = 0;
    std::size_t new_start = 0;
    std::size_t new_count = 0;
    std::vector<DiffLine> lines;
};

inline constexpr std::size_t kDefaultDiffContext = 3;

// The changes in hunks, each with up to `context` unchanged lines before and after; changes
// whose contexts meet or overlap share a hunk.
std::vector<DiffHunk> diff_hunks(const std::vector<LineChange>& changes, std::size_t old_size,
                                 std::size_t context = kDefaultDiffContext);

}  // namespace perfora
