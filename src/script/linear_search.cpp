#include "script/linear_search.h"

namespace perfora {

LinearSearch::LinearSearch(std::string_view needle) : needle_(needle) {
    if (needle_.size() <= kShortNeedle) return;
    border_.assign(needle_.size(), 0);
    std::size_t k = 0;
    for (std::size_t i = 1; i < needle_.size(); ++i) {
        while (k > 0 && needle_[i] != needle_[k])
            k = border_[k - 1];
        if (needle_[i] == needle_[k]) ++k;
        border_[i] = k;
    }
}

std::size_t LinearSearch::find(std::string_view text, std::size_t from) const {
    if (border_.empty()) return text.find(needle_, from);
    const std::size_t m = needle_.size();
    std::size_t k = 0;  // how much of the needle ends at the place before i
    for (std::size_t i = from; i < text.size(); ++i) {
        if (k == 0) {
            // Nothing matched yet: memchr to the next place the needle can start.
            i = text.find(needle_[0], i);
            if (i == npos) return npos;
        }
        while (k > 0 && text[i] != needle_[k])
            k = border_[k - 1];
        if (text[i] == needle_[k]) ++k;
        if (k == m) return i + 1 - m;
    }
    return npos;
}

}  // namespace perfora
