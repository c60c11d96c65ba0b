#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/program_revisions.h"

namespace perfora {

// One row of the Changes view: a hunk's heading, or a line the same on both sides, removed
// from the older or added in the newer revision, with its numbers on both sides (0 on the side
// that has no such line) and its text without the line end.
enum class ChangeRowKind { kHunk, kSame, kRemoved, kAdded };

struct ChangeRow {
    ChangeRowKind kind = ChangeRowKind::kSame;
    std::size_t old_line = 0;
    std::size_t new_line = 0;
    std::string_view text;
};

// What the Changes view shows: two revisions of one program, compared line by line as the
// editor reads them (every line end the editor's CR LF, the text as the editor shows it), so a
// difference the operator cannot see in the editor is not shown as one.
class ProgramChanges {
  public:
    // The program's revisions, nothing compared yet.
    explicit ProgramChanges(const std::string& path);

    // Two files at least: something to compare.
    bool has_pairs() const { return revisions_.size() >= 2; }
    const std::vector<ProgramRevision>& revisions() const { return revisions_; }

    // The pair the view opens with: the revision at the path against the one before it; for
    // the file itself, which has none before it, the newest against the one before that.
    // Raises FileError when one of the two cannot be read.
    void open_first_pair();
    // The pair of revisions at these positions of revisions(), older first.
    void compare(std::size_t older, std::size_t newer);
    // The neighbouring pairs: one revision back or forward on both sides.
    bool has_older_pair() const { return compared_ && older_ > 0; }
    bool has_newer_pair() const { return compared_ && newer_ + 1 < revisions_.size(); }
    void compare_older_pair();
    void compare_newer_pair();

    std::size_t older() const { return older_; }
    std::size_t newer() const { return newer_; }
    const std::vector<ChangeRow>& rows() const { return rows_; }
    std::size_t removed_count() const { return removed_; }
    std::size_t added_count() const { return added_; }

    // "O1234.rev2.NC to O1234.rev3.NC", and what changed: "2 lines removed, 3 added" or
    // "No differences".
    std::string pair_caption() const;
    std::string summary() const;

  private:
    std::string path_;
    std::vector<ProgramRevision> revisions_;
    bool compared_ = false;
    std::size_t older_ = 0;
    std::size_t newer_ = 0;
    std::string old_text_;
    std::string new_text_;
    std::vector<std::string> hunk_headings_;
    std::vector<ChangeRow> rows_;
    std::size_t removed_ = 0;
    std::size_t added_ = 0;
};

}  // namespace perfora
