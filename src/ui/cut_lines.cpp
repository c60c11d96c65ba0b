/*
 * Keeps the full bytes of overlong lines in a map ordered by line number, with how much of each
 * the document shows and both lengths in UTF-16 units. Adding a line measures the cut, then the
 * units; later edits renumber the entries, and offset queries add up the differences.
 */
#include "ui/cut_lines.h"

#include <algorithm>
#include <vector>

#include "text/text_buffer.h"

namespace perfora {

std::size_t CutLines::shown_bytes(std::string_view line) {
    // If byte 65536 is the second byte of a character, n drops to 65535 and the whole character
    // stays hidden.
    std::size_t n = std::min(line.size(), kMaxShownBytes);
    // A UTF-8 character has at most three bytes after its first: a continuation byte just past
    // the cut means the character started before it. In an 8-bit program this only shows up
    // to three characters fewer.
    for (int back = 0; back < 3 && n > 0 && n < line.size() &&
                       (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80;
         ++back)
        --n;
    return n;
}

std::string CutLines::shown_line(std::string_view line) {
    std::string shown(line.substr(0, shown_bytes(line)));
    shown += kMarker;
    return shown;
}

const CutLines::Line* CutLines::find(int line) const {
    const auto it = lines_.find(line);
    return it == lines_.end() ? nullptr : &it->second;
}

void CutLines::count(Line& cut, bool utf8) {
    if (!utf8) {
        cut.units = static_cast<long>(cut.bytes.size());
        cut.shown_units = static_cast<long>(cut.shown);
        return;
    }
    cut.units = utf16_length(cut.bytes);
    cut.shown_units = utf16_length(cut.bytes.substr(0, cut.shown));
}

void CutLines::add(int line, std::string bytes, bool utf8) {
    Line cut;
    // Measured before the move below empties the parameter.
    cut.shown = shown_bytes(bytes);
    cut.bytes = std::move(bytes);
    count(cut, utf8);
    lines_[line] = std::move(cut);
}

void CutLines::erase(int line) {
    lines_.erase(line);
}

void CutLines::shift(int from, int delta) {
    if (delta == 0) return;
    std::vector<std::map<int, Line>::node_type> moved;
    for (auto it = lines_.lower_bound(from); it != lines_.end();)
        moved.push_back(lines_.extract(it++));
    for (auto& node : moved) {
        node.key() += delta;
        lines_.insert(std::move(node));
    }
}

void CutLines::count_units(bool utf8) {
    for (auto& [line, cut] : lines_)
        count(cut, utf8);
}

long CutLines::hidden_units_before(int line) const {
    long hidden = 0;
    for (auto it = lines_.begin(); it != lines_.end() && it->first < line; ++it)
        hidden += it->second.units - document_units(it->second);
    return hidden;
}

}  // namespace perfora
