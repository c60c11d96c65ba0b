#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace perfora {

// Control characters in a program's text, other than tab and the line ends: a NUL, a DC1 or a
// DC3 inside a program is a binary file opened by mistake, and on the wire those bytes talk to
// the machine's handshake instead of being text. Counted while a file streams in.
class ControlBytes {
  public:
    // `chunk` is text as the loader hands it on: line ends already CR LF.
    void feed(std::string_view chunk);
    // The same for a file's own bytes, whatever their line ends (CR LF, LF or a lone CR).
    static ControlBytes in_raw(std::string_view bytes);

    std::int64_t count() const { return count_; }
    // The 1-based line of the first one; 0 while there is none.
    std::int64_t first_line() const { return first_line_; }

  private:
    std::int64_t count_ = 0;
    std::int64_t first_line_ = 0;
    std::int64_t lines_before_ = 0;  // line ends seen before the first control character
};

// The control characters in the first `limit` bytes of the file at `path`, its line ends
// counted whatever their kind, as the editor counts them: for a program too big to load,
// whose beginning tells a binary file opened by mistake. None when it cannot be read.
ControlBytes control_bytes_at_start(const std::string& path, std::size_t limit = 1 << 20);

}  // namespace perfora
