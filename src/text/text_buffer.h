#pragma once

#include <string>
#include <vector>

#include "text/editor_text.h"

namespace perfora {

// The editor text held in memory: the headless front end's editor, and the editor of the
// core's tests.
class TextBuffer : public EditorText {
  public:
    int line_count() const override { return static_cast<int>(lines_.size()); }
    std::string line(int n) const override;
    void replace_line(int n, const std::string& text) override;
    void insert_line(int n, const std::string& text) override;
    void delete_line(int n) override;
    void append_lines(const std::vector<std::string>& lines) override;
    std::string text() const override;
    void clear() override;

    TextPosition caret() const override { return caret_; }
    void set_caret(TextPosition position) override;

    int selection_start() const override;
    int selection_length() const override { return selection_length_; }
    void select(int start, int length) override;
    std::string selected_text() const override;
    int offset_of(TextPosition position) const override;
    TextPosition position_of(int offset) const override;

    void load_file(const std::string& path) override;
    ControlBytes control_bytes() const override { return control_bytes_; }
    void save_file(const std::string& path) const override;
    TextEncoding encoding() const override { return encoding_; }

    bool is_text_modified() const override { return modified_; }
    void set_text_modified(bool modified) override { modified_ = modified; }
    void set_read_only(bool read_only) override { read_only_ = read_only; }
    bool is_read_only() const override { return read_only_; }

    // Replaces the text from a string with CR LF line ends, as a load would.
    void set_text(const std::string& text);

  private:
    ControlBytes control_bytes_;
    int total_length() const;

    std::vector<std::string> lines_;
    TextPosition caret_;
    // A caret move leaves an empty selection at the caret; its offset is worked out only when
    // asked for, so that the send loop's caret move on every line costs nothing.
    mutable int selection_start_ = 0;
    mutable bool selection_at_caret_ = false;
    int selection_length_ = 0;
    TextEncoding encoding_ = TextEncoding::kAnsi;
    bool modified_ = false;
    bool read_only_ = false;
};

// Characters of a UTF-8 line as the operator counts them (UTF-16 units).
int utf16_length(const std::string& utf8);
// Byte position in a UTF-8 line of the column `column` (UTF-16 units), clamped to the line.
std::size_t utf8_byte_of_column(const std::string& utf8, int column);

// Splits text with CR LF line ends into lines; a line end after the last line starts none.
std::vector<std::string> split_crlf_lines(const std::string& text);

}  // namespace perfora
