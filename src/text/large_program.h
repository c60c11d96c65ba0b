#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/editor_text.h"

namespace perfora {

// A program too big for the editor widget, read straight from its file: read-only, with its
// line index built by a background scan while the first lines are already readable.
//
// Thread safety: every const member may be called from any thread while the index grows.
// line_count() counts the lines indexed so far and reaches the file's count when
// index_complete() turns true. The editing members of EditorText refuse (they raise
// ReadOnlyProgramError); caret and selection are kept as plain values for the window.
class ReadOnlyProgramError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LargeProgram : public EditorText {
  public:
    virtual std::int64_t size_bytes() const = 0;
    // The terminal's lock while a transfer runs (set_read_only), which the window shows as the
    // send marker, as the editor does; is_read_only() is always true, the text takes no edit.
    virtual bool transfer_locked() const = 0;
    virtual bool index_complete() const = 0;
    // 0 … 1, the share of the file the index has scanned.
    virtual double index_progress() const = 0;
    // Blocks until the index is complete (or `stop` turns true); for the CLI and tests.
    virtual void wait_for_index(const std::atomic<bool>* stop = nullptr) const = 0;
    // The first line after `from_line` (forward) or before it (backward) for which `matches`
    // is true; 0 when none or when `stop` turned true. Only lines that hold `needle` (ASCII
    // letters compared without case) are offered to `matches`, so the scan can skip the rest
    // fast. `progress` (may be empty) hears the share of the file searched so far, now and then.
    virtual int find(int from_line, const std::string& needle,
                     const std::function<bool(std::string_view line)>& matches, bool forward,
                     const std::atomic<bool>& stop,
                     const std::function<void(double)>& progress) const = 0;
    // Blocks until line `n` is indexed or the index is complete: a send that has caught up
    // with the index waits here instead of taking the lines so far for the whole program.
    virtual void wait_for_line(int n) const {
        (void)n;
        wait_for_index();
    }
    // Why the index stopped before the file's end (a read error, the file cut short, more
    // lines than a line number holds); empty when it did not.
    virtual std::string index_problem() const { return {}; }
    // The first line that is no longer whole in the file, because the file was cut short on
    // disk after it was opened (found by the index or by a read); 0 when none was found.
    virtual int cut_line() const { return 0; }
    // Another reader of the same open file, with cursors of its own and this one's index when
    // that is complete: for a thread that reads every line while the window reads its own. A
    // file renamed over meanwhile is not what it reads; a file written in place is, and then
    // changed_since_opened() says so. Raises FileError when the file cannot be opened again.
    virtual std::unique_ptr<LargeProgram> open_again() const = 0;
    // Whether the file's size or modification time is no longer what it was when opened (by the
    // program it was opened again from, for a second reader): it was written since, and its
    // lines may no longer be the ones counted.
    virtual bool changed_since_opened() const = 0;
};

// Opens `path` (a regular file) as a large program and starts indexing it. Raises FileError
// with the system's text when it cannot be read, and ReadOnlyProgramError with a clear reason
// when its encoding cannot be read this way.
std::unique_ptr<LargeProgram> open_large_program(const std::string& path);

}  // namespace perfora
