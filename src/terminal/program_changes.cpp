/*
 * Compares two revisions of one program and lays the result out as display rows. The revision list
 * is read once, at construction, and positions in it name the pair; compare() does all the work,
 * and the opening and stepping methods only choose positions for it. The rows are views into the
 * two texts and the hunk headings held by the object, so a row taken from rows() must not be used
 * after the next successful compare().
 */
#include "terminal/program_changes.h"

#include "text/line_diff.h"
#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

std::string editor_text(const std::string& path) {
    std::string text;
    read_text_file(path, false, [&text](std::string_view chunk) { text.append(chunk); });
    return text;
}

}  // namespace

ProgramChanges::ProgramChanges(const std::string& path)
    : path_(path), revisions_(program_revisions(path)) {}

void ProgramChanges::open_first_pair() {
    if (!has_pairs()) return;
    // The search starts at 1 so that at - 1 always exists; a path found only at position 0, or not
    // at all, leaves the newest. With three revisions, a path at position 1 gives compare(0, 1),
    // and one at position 0 gives compare(1, 2).
    std::size_t at = revisions_.size() - 1;
    for (std::size_t i = 1; i < revisions_.size(); ++i) {
        if (revisions_[i].path == path_) at = i;
    }
    compare(at - 1, at);
}

void ProgramChanges::compare(std::size_t older, std::size_t newer) {
    if (older >= newer || newer >= revisions_.size()) return;
    // Both files are read into locals first: if either read throws, the previous comparison and
    // its rows stay whole.
    std::string old_text = editor_text(revisions_[older].path);
    std::string new_text = editor_text(revisions_[newer].path);
    old_text_ = std::move(old_text);
    new_text_ = std::move(new_text);
    older_ = older;
    newer_ = newer;
    compared_ = true;

    const std::vector<std::string_view> old_lines = split_diff_lines(old_text_);
    const std::vector<std::string_view> new_lines = split_diff_lines(new_text_);
    const std::vector<DiffHunk> hunks =
        diff_hunks(diff_lines(old_lines, new_lines), old_lines.size());
    rows_.clear();
    hunk_headings_.clear();
    // The rows point into the headings: they must not move once made.
    hunk_headings_.reserve(hunks.size());
    removed_ = added_ = 0;
    for (const DiffHunk& hunk : hunks) {
        hunk_headings_.push_back("@@ -" + std::to_string(hunk.old_start) + ',' +
                                 std::to_string(hunk.old_count) + " +" +
                                 std::to_string(hunk.new_start) + ',' +
                                 std::to_string(hunk.new_count) + " @@");
        rows_.push_back({ChangeRowKind::kHunk, 0, 0, hunk_headings_.back()});
        for (const DiffLine& line : hunk.lines) {
            switch (line.kind) {
                case DiffLineKind::kSame:
                    // Diff line numbers count from 1, the vectors from 0.
                    rows_.push_back({ChangeRowKind::kSame, line.old_line, line.new_line,
                                     without_line_end(old_lines[line.old_line - 1])});
                    break;
                case DiffLineKind::kRemoved:
                    ++removed_;
                    rows_.push_back({ChangeRowKind::kRemoved, line.old_line, 0,
                                     without_line_end(old_lines[line.old_line - 1])});
                    break;
                case DiffLineKind::kAdded:
                    ++added_;
                    rows_.push_back({ChangeRowKind::kAdded, 0, line.new_line,
                                     without_line_end(new_lines[line.new_line - 1])});
                    break;
            }
        }
    }
}

void ProgramChanges::compare_older_pair() {
    // Both positions move by one, so the distance is kept: 1 and 3 become 0 and 2.
    if (has_older_pair()) compare(older_ - 1, newer_ - 1);
}

void ProgramChanges::compare_newer_pair() {
    if (has_newer_pair()) compare(older_ + 1, newer_ + 1);
}

std::string ProgramChanges::pair_caption() const {
    if (!compared_) return {};
    return name_part(revisions_[older_].path) + " to " + name_part(revisions_[newer_].path);
}

std::string ProgramChanges::summary() const {
    if (!compared_) return {};
    if (removed_ == 0 && added_ == 0) return "No differences";
    // Only a count of exactly 1 takes the singular, as in "1 line removed, 3 added".
    const auto lines = [](std::size_t count) {
        return std::to_string(count) + (count == 1 ? " line " : " lines ");
    };
    if (added_ == 0) return lines(removed_) + "removed";
    if (removed_ == 0) return lines(added_) + "added";
    return lines(removed_) + "removed, " + std::to_string(added_) + " added";
}

}  // namespace perfora
