#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace perfora {

// The lines of the editor's text that are too long to show whole.
//
// Scintilla lays a line out whole, character by character, before it paints any of it, at
// about half a microsecond a character: a program that is one line of 50 MB froze the window
// for half a minute at its load and again at every paint. Such a line is kept here byte for
// byte, while the document holds only its start and a marker. Whatever reads the text (a send,
// a save, the core's offsets and selections) reads the whole line from here.
//
// Lines are counted as Scintilla counts them, from 0.
class CutLines {
  public:
    // A line of more bytes than this is cut, and this much of it is shown: a character a byte
    // in an 8-bit program, fewer characters in a UTF-8 one.
    static constexpr std::size_t kMaxShownBytes = 64u << 10;
    // Follows the part of a cut line that is shown. ASCII, so that it is the same bytes in
    // either document and can be written before the load knows which one it fills.
    static constexpr std::string_view kMarker =
        " ... [line cut: longer than 64 KB; sent and saved whole]";
    static_assert(kMaxShownBytes == 64u << 10, "the marker names the length");

    struct Line {
        std::string bytes;      // the whole line in the document's bytes, without its line end
        std::size_t shown = 0;  // bytes of it in the document, before the marker
        long units = 0;         // UTF-16 units of the whole line
        long shown_units = 0;   // UTF-16 units of the part shown
    };

    static bool too_long(std::size_t bytes) { return bytes > kMaxShownBytes; }
    // How many bytes of a line too long are shown: kMaxShownBytes, less the start of a UTF-8
    // character the cut would split.
    static std::size_t shown_bytes(std::string_view line);
    // The document's text for a line too long: the part shown and the marker.
    static std::string shown_line(std::string_view line);

    bool empty() const { return lines_.empty(); }
    const Line* find(int line) const;
    const std::map<int, Line>& lines() const { return lines_; }
    // The document's line `line` now shows `bytes` cut; the units are counted as the
    // document's code page counts them.
    void add(int line, std::string bytes, bool utf8);
    void erase(int line);
    // Every line from `from` on moves by `delta`: lines were inserted or deleted above them.
    void shift(int from, int delta);
    void clear() { lines_.clear(); }
    // Counts the units again: a load learns whether its text is UTF-8 only at its end.
    void count_units(bool utf8);

    // The UTF-16 units the document lacks above `line`: what the offsets past them add.
    long hidden_units_before(int line) const;
    // The units of the document's line that shows the cut line: the part shown and the marker.
    static long document_units(const Line& cut) {
        return cut.shown_units + static_cast<long>(kMarker.size());
    }

  private:
    static void count(Line& cut, bool utf8);

    std::map<int, Line> lines_;
};

}  // namespace perfora
