#pragma once

#include <cstdint>

namespace perfora {

// The fast loops over raw program bytes that the large-program text and the loader share.
// A line ends at CR LF, LF or a lone CR, as the editor reads a file.

// The first CR or LF in [p, end); `end` when there is none.
const char* find_line_end(const char* p, const char* end);

// The line ends in [p, end), a CR LF counting once. `p` must not point at the LF of a CR LF
// whose CR lies before it; a CR as the last byte counts as one end whatever follows.
std::int64_t count_line_ends(const char* p, const char* end);

}  // namespace perfora
