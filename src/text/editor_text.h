#pragma once

#include "text/control_bytes.h"

#include <string>
#include <vector>

#include "text/text_file.h"

namespace perfora {

// A place in the text: line counted from 1, column (characters before it) from 0.
struct TextPosition {
    int line = 1;
    int column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The text of the main window's editor as the rest of the system sees it: QScintilla in the
// GUI, an in-memory buffer in the CLI and in tests.
//
// Lines are UTF-8 without line ends, numbered from 1. The text "A CR LF B CR LF" has two lines:
// a line end after the last line does not start another one, and an empty text has no lines.
// Linear offsets count every line's characters (UTF-16 units, as the operator sees them) plus
// 2 for the CR LF that ends it, whatever line ends the file had.
class EditorText {
  public:
    virtual ~EditorText() = default;

    virtual int line_count() const = 0;
    // Line n; empty beyond the last line.
    virtual std::string line(int n) const = 0;
    virtual void replace_line(int n, const std::string& text) = 0;
    // Inserts before line n; n = line_count() + 1 appends.
    virtual void insert_line(int n, const std::string& text) = 0;
    virtual void delete_line(int n) = 0;
    virtual void append_lines(const std::vector<std::string>& lines) = 0;
    // Every line followed by CR LF but the last.
    virtual std::string text() const = 0;
    // Removes every line; the modified flag is left alone.
    virtual void clear() = 0;

    virtual TextPosition caret() const = 0;
    virtual void set_caret(TextPosition position) = 0;

    virtual int selection_start() const = 0;
    virtual int selection_length() const = 0;
    virtual void select(int start, int length) = 0;
    virtual std::string selected_text() const = 0;
    virtual int offset_of(TextPosition position) const = 0;
    virtual TextPosition position_of(int offset) const = 0;

    // Replaces the text with the file's. The encoding comes from its byte-order mark, else the
    // 8-bit code page. Raises FileError with the system's text; the editor keeps its text then.
    virtual void load_file(const std::string& path) = 0;
    // Writes every line with CR LF, in the encoding of the last file loaded, replacing the file
    // in one step. Raises FileError; the file that was there is then left as it was.
    virtual void save_file(const std::string& path) const = 0;
    virtual TextEncoding encoding() const = 0;
    // The control characters the last file loaded held (see ControlBytes).
    virtual ControlBytes control_bytes() const { return {}; }

    virtual bool is_text_modified() const = 0;
    virtual void set_text_modified(bool modified) = 0;
    virtual void set_read_only(bool read_only) = 0;
    virtual bool is_read_only() const = 0;
    virtual void set_focus() {}
};

// The text as a save writes it and the wire carries it: each of the first `lines` lines (all
// when negative) in the wire's code page, with CR LF after it.
std::string wire_text(const EditorText& editor, int lines = -1);

}  // namespace perfora
