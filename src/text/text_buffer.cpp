/*
 * Holds a program as UTF-8 lines without their line ends, numbered from 1, while columns, offsets
 * and lengths count UTF-16 units and each line end counts two. offset_of and position_of convert
 * between the two views by walking the lines from the top, and the selection calls rest on them.
 * Edits by line leave caret and selection as they were, so a stored offset may then fall on other
 * text. Loading and saving go through the text file reader and writer, with the encoding kept in
 * between.
 */
#include "text/text_buffer.h"

#include <algorithm>

#include "text/code_page.h"

namespace perfora {

int utf16_length(const std::string& utf8) {
    int units = 0;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes add nothing, so a two-byte or three-byte character counts once, at
        // its lead byte.
        if ((b & 0xC0) != 0x80) ++units;
        if ((b & 0xF8) == 0xF0) ++units;  // outside the BMP: a surrogate pair
    }
    return units;
}

// A column inside a surrogate pair moves on to the next character: with a four-byte character
// before "A", column 1 gives byte 4. A column past the end gives the size.
std::size_t utf8_byte_of_column(const std::string& utf8, int column) {
    int units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80) continue;
        if (units >= column) return i;
        units += (b & 0xF8) == 0xF0 ? 2 : 1;
    }
    return utf8.size();
}

// A final CR LF opens no further line: "A\r\n" gives one line, "A\r\n\r\n" gives "A" and an empty
// one. A lone CR or LF stays inside its line.
std::vector<std::string> split_crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string TextBuffer::line(int n) const {
    if (n < 1 || n > line_count()) return {};
    return lines_[static_cast<std::size_t>(n - 1)];
}

void TextBuffer::replace_line(int n, const std::string& text) {
    if (n >= 1 && n <= line_count()) lines_[static_cast<std::size_t>(n - 1)] = text;
}

void TextBuffer::insert_line(int n, const std::string& text) {
    n = std::clamp(n, 1, line_count() + 1);
    lines_.insert(lines_.begin() + (n - 1), text);
}

void TextBuffer::delete_line(int n) {
    if (n >= 1 && n <= line_count()) lines_.erase(lines_.begin() + (n - 1));
}

void TextBuffer::append_lines(const std::vector<std::string>& lines) {
    lines_.insert(lines_.end(), lines.begin(), lines.end());
}

std::string TextBuffer::text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += "\r\n";
        out += lines_[i];
    }
    return out;
}

// The encoding of the last load is kept, so a later save_file still writes in it.
void TextBuffer::clear() {
    lines_.clear();
    caret_ = {};
    selection_start_ = selection_length_ = 0;
    selection_at_caret_ = false;
}

void TextBuffer::set_caret(TextPosition position) {
    position.line = std::clamp(position.line, 1, std::max(1, line_count()));
    position.column = std::clamp(position.column, 0, utf16_length(line(position.line)));
    caret_ = position;
    selection_at_caret_ = true;
    selection_length_ = 0;
}

int TextBuffer::selection_start() const {
    // set_caret only marks the start as stale; the walk over the lines happens here, once, when
    // somebody asks.
    if (selection_at_caret_) {
        selection_start_ = offset_of(caret_);
        selection_at_caret_ = false;
    }
    return selection_start_;
}

// Counts a line end after the last line too, which text() does not write: "AB" and "C" make 7
// here, 5 there.
int TextBuffer::total_length() const {
    int length = 0;
    for (const auto& l : lines_)
        length += utf16_length(l) + 2;
    return length;
}

void TextBuffer::select(int start, int length) {
    const int total = total_length();
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    selection_start_ = start;
    selection_at_caret_ = false;
    selection_length_ = length;
    caret_ = position_of(start + length);
}

std::string TextBuffer::selected_text() const {
    const TextPosition from = position_of(selection_start());
    const TextPosition to = position_of(selection_start() + selection_length_);
    std::string out;
    for (int n = from.line; n <= to.line && n <= line_count(); ++n) {
        const std::string& l = lines_[static_cast<std::size_t>(n - 1)];
        const std::size_t begin = n == from.line ? utf8_byte_of_column(l, from.column) : 0;
        const std::size_t end = n == to.line ? utf8_byte_of_column(l, to.column) : l.size();
        out += l.substr(begin, end - begin);
        if (n != to.line) out += "\r\n";
    }
    return out;
}

int TextBuffer::offset_of(TextPosition position) const {
    int offset = 0;
    // A line past the end gives the total length, as line() is empty there and the column clamps
    // to 0.
    const int last = std::min(position.line, line_count() + 1);
    for (int n = 1; n < last; ++n)
        offset += utf16_length(lines_[static_cast<std::size_t>(n - 1)]) + 2;
    return offset + std::clamp(position.column, 0, utf16_length(line(position.line)));
}

TextPosition TextBuffer::position_of(int offset) const {
    offset = std::max(offset, 0);
    for (int n = 1; n <= line_count(); ++n) {
        const int length = utf16_length(lines_[static_cast<std::size_t>(n - 1)]);
        // An offset on a line's CR LF counts as the end of that line.
        if (offset <= length + 1) return {n, std::min(offset, length)};
        offset -= length + 2;
    }
    return {line_count() + 1, 0};
}

void TextBuffer::set_text(const std::string& text) {
    lines_ = split_crlf_lines(text);
    caret_ = {};
    selection_start_ = selection_length_ = 0;
    selection_at_caret_ = false;
}

void TextBuffer::load_file(const std::string& path) {
    // The lines are cut from each chunk as it comes: holding the whole text as well as its
    // lines took more than twice the file's size.
    std::vector<std::string> lines;
    // Carries a line's beginning over to the next chunk when no LF has come yet.
    std::string partial;
    ControlBytes controls;
    const TextEncoding encoding = read_text_file(path, false, [&](std::string_view chunk) {
        controls.feed(chunk);
        // The reader's line ends are all CR LF.
        while (!chunk.empty()) {
            const std::size_t lf = chunk.find('\n');
            if (lf == std::string_view::npos) {
                partial.append(chunk);
                break;
            }
            partial.append(chunk.substr(0, lf));
            // Tested on the joined line, because a chunk may end between the CR and its LF.
            if (!partial.empty() && partial.back() == '\r') partial.pop_back();
            lines.push_back(std::move(partial));
            partial.clear();
            chunk.remove_prefix(lf + 1);
        }
    });
    if (!partial.empty()) lines.push_back(std::move(partial));
    // The members change only after the whole read, so an exception during it leaves the old text
    // in place.
    lines_ = std::move(lines);
    caret_ = {};
    selection_start_ = selection_length_ = 0;
    selection_at_caret_ = false;
    encoding_ = encoding;
    control_bytes_ = controls;
}

void TextBuffer::save_file(const std::string& path) const {
    std::size_t next = 0;
    // Hands out one line per call; false tells the writer that there are no more.
    write_text_file(path, encoding_, false, [&](std::string& l) {
        if (next >= lines_.size()) return false;
        l = lines_[next++];
        return true;
    });
}

}  // namespace perfora
