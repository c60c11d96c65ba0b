#include "text/line_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace perfora {

const char* find_line_end(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: NC lines are short, so the loop must be cheap to enter as well
    // as fast over a long line.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n') return p;
    }
    return end;
}

std::int64_t count_line_ends(const char* p, const char* end) {
    if (p >= end) return 0;
    // Branch-free so that the compiler vectorises it: every CR and every LF is an end, less
    // the LFs that complete a CR LF.
    std::int64_t ends = 0;
    const char* last = end - 1;
    for (const char* q = p; q < last; ++q) {
        const bool is_cr = q[0] == '\r';
        const bool is_lf = q[0] == '\n';
        const bool pair = is_cr && q[1] == '\n';
        ends += static_cast<int>(is_cr) + static_cast<int>(is_lf) - static_cast<int>(pair);
    }
    ends += (*last == '\r' || *last == '\n') ? 1 : 0;
    return ends;
}

}  // namespace perfora
