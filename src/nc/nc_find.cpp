#include "nc/nc_find.h"

#include <algorithm>
#include <cstring>

#include "nc/nc_characters.h"

namespace perfora {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The scans look for the needle's first byte, in either case, with memchr, which runs at
// memory speed, and compare the rest only there: a 100 MB program is searched in well under
// 100 ms. Each case keeps its own next hit, so that a byte rare in one case and frequent in the
// other ("x" among the X words) is not searched for again at every candidate.
class ForwardScan {
  public:
    ForwardScan(const char* from, const char* end, char c)
        : end_(end), upper_(upper_letter(c)), lower_(lower_letter(c)) {
        next_upper_ = find(from, upper_);
        next_lower_ = upper_ == lower_ ? nullptr : find(from, lower_);
    }
    // The next hit, or nullptr; each call moves past the one it returns.
    const char* next() {
        const char* hit = earliest();
        if (!hit) return nullptr;
        if (hit == next_upper_) next_upper_ = find(hit + 1, upper_);
        if (hit == next_lower_) next_lower_ = find(hit + 1, lower_);
        return hit;
    }

  private:
    const char* find(const char* from, char c) const {
        if (from >= end_) return nullptr;
        return static_cast<const char*>(
            std::memchr(from, c, static_cast<std::size_t>(end_ - from)));
    }
    const char* earliest() const {
        if (!next_upper_) return next_lower_;
        if (!next_lower_) return next_upper_;
        return std::min(next_upper_, next_lower_);
    }

    const char* end_;
    char upper_, lower_;
    const char* next_upper_;
    const char* next_lower_;
};

class BackwardScan {
  public:
    BackwardScan(const char* begin, const char* end, char c)
        : begin_(begin), upper_(upper_letter(c)), lower_(lower_letter(c)) {
        last_upper_ = find(end, upper_);
        last_lower_ = upper_ == lower_ ? nullptr : find(end, lower_);
    }
    // The next hit towards the start, or nullptr.
    const char* next() {
        const char* hit = latest();
        if (!hit) return nullptr;
        if (hit == last_upper_) last_upper_ = find(hit, upper_);
        if (hit == last_lower_) last_lower_ = find(hit, lower_);
        return hit;
    }

  private:
    // The last `c` before `end`.
    const char* find(const char* end, char c) const {
        if (end <= begin_) return nullptr;
        return static_cast<const char*>(
            ::memrchr(begin_, c, static_cast<std::size_t>(end - begin_)));
    }
    const char* latest() const {
        if (!last_upper_) return last_lower_;
        if (!last_lower_) return last_upper_;
        return std::max(last_upper_, last_lower_);
    }

    const char* begin_;
    char upper_, lower_;
    const char* last_upper_;
    const char* last_lower_;
};

}  // namespace

bool find_matches_at(std::string_view text, std::size_t at, std::string_view needle,
                     FindMode mode) {
    if (needle.empty() || at > text.size() || text.size() - at < needle.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (upper_letter(text[at + i]) != upper_letter(needle[i])) return false;
    }
    if (mode == FindMode::kAnyText) return true;
    // A word starts at its address letter, never inside a run of letters (a keyword, or the
    // letter before it), and its number runs as far as its digits and point do.
    if (is_address_letter(needle.front()) && at > 0 && is_address_letter(text[at - 1]))
        return false;
    const std::size_t after = at + needle.size();
    if (is_number_char(needle.back()) && after < text.size() && is_number_char(text[after]))
        return false;
    return true;
}

std::size_t find_next(std::string_view text, std::string_view needle, FindMode mode,
                      std::size_t from) {
    if (needle.empty() || from >= text.size()) return npos;
    const char* const begin = text.data();
    ForwardScan scan(begin + from, begin + text.size(), needle.front());
    for (const char* p = scan.next(); p; p = scan.next()) {
        const auto at = static_cast<std::size_t>(p - begin);
        if (text.size() - at < needle.size()) return npos;
        if (find_matches_at(text, at, needle, mode)) return at;
    }
    return npos;
}

std::size_t find_previous(std::string_view text, std::string_view needle, FindMode mode,
                          std::size_t before) {
    if (needle.empty()) return npos;
    const char* const begin = text.data();
    BackwardScan scan(begin, begin + std::min(before, text.size()), needle.front());
    for (const char* p = scan.next(); p; p = scan.next()) {
        const auto at = static_cast<std::size_t>(p - begin);
        if (find_matches_at(text, at, needle, mode)) return at;
    }
    return npos;
}

}  // namespace perfora
