#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/cut_lines.h"

class QsciScintillaBase;

namespace perfora {

// Appends a loaded text to the editor's document as the reader delivers it (every line end
// CR LF, none split between two pieces) and keeps the lines too long to show out of it: the
// document gets each one's start and the marker, `cut` the whole line.
//
// Finding them costs one search for the last line end in each stretch of
// CutLines::kMaxShownBytes, not a look at every byte: an ordinary program loads as fast as
// before. The line numbers recorded are the document's, so the document must be empty or end
// with a line end when the load starts.
class LongLineCutter {
  public:
    LongLineCutter(QsciScintillaBase& editor, CutLines& cut);

    void feed(std::string_view text);
    // The text has ended: a long last line without a line end gets its marker.
    void finish();

  private:
    void append(std::string_view bytes);
    // The current line, whose bytes from `at` on in `text` are not in the document yet, is too
    // long: the document keeps its start only. Returns where the text goes on.
    std::size_t start_cut(std::string_view text, std::size_t at);
    // Takes the bytes of the line being cut up to its CR, or to the end of the text: returns
    // where it stopped.
    std::size_t take_cut_bytes(std::string_view text, std::size_t at);
    void end_cut();

    QsciScintillaBase& editor_;
    CutLines& cut_;
    // Bytes of the current line already in the document.
    std::size_t run_ = 0;
    // The line being cut, while its end has not come yet.
    bool cutting_ = false;
    int cut_line_ = 0;
    std::string cut_bytes_;
};

}  // namespace perfora
