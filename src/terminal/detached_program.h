#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/program_lines.h"

namespace perfora {

class LargeProgram;

// A program read on a thread of its own while the window goes on with the editor and the
// large-program view: a copy of the editor's text, or a large program's file through a reader
// of its own (LargeProgram::open_again), never the window's own objects, which belong to its
// thread or may go away meanwhile. One thread at a time reads it.
class DetachedProgram {
  public:
    // The editor's text as EditorText::text() gives it (its lines joined by CR LF), and its
    // line count, which says whether a last empty line is there.
    static std::shared_ptr<DetachedProgram> of_text(std::string text, int line_count);
    static std::shared_ptr<DetachedProgram> of_large_program(std::unique_ptr<LargeProgram> reader);

    // Makes every line countable: a reader's index, or where each line of the text starts.
    // `progress` (may be empty) hears the share done (0 … 1) now and then; false, unprepared,
    // when `stop` turned true first.
    bool prepare(const std::atomic<bool>& stop, const std::function<void(double)>& progress);
    // The lines, once prepared. They read this object: it must outlive them.
    ProgramLines lines() const;
    // Why the lines read may not be the program the window shows: its file was written since
    // it was opened, or could not be read whole. Empty when they are.
    std::string problem() const;

  private:
    DetachedProgram() = default;

    std::string text_;
    int text_lines_ = 0;
    std::vector<std::size_t> starts_;  // of every line of text_, and one past the end
    std::shared_ptr<LargeProgram> reader_;
    bool prepared_ = false;
};

}  // namespace perfora
