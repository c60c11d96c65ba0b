#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace perfora {

// Finds a text in another in time linear in both, whatever they hold. std::string's own find
// compares the needle again at every place where its first character stands, so a script that
// looks for "aaa...ab" in "aaaa..." keeps it busy for the product of their lengths, in one host
// call that neither the time limit nor Reset can end. Short needles still go to that find: its
// cost per place is bounded by their length, and it skips ahead with memchr.
class LinearSearch {
  public:
    explicit LinearSearch(std::string_view needle);

    // The first place of the needle at or after `from`, or npos; an empty needle is found at
    // `from` itself.
    std::size_t find(std::string_view text, std::size_t from = 0) const;

    static constexpr std::size_t npos = std::string_view::npos;
    static constexpr std::size_t kShortNeedle = 16;

  private:
    std::string_view needle_;
    // Knuth-Morris-Pratt: for every prefix of the needle, the longest proper prefix that is also
    // its suffix. Empty for a short needle.
    std::vector<std::size_t> border_;
};

// A search of its own for one look-up.
inline std::size_t find_linear(std::string_view text, std::string_view needle,
                               std::size_t from = 0) {
    if (needle.size() <= LinearSearch::kShortNeedle) return text.find(needle, from);
    return LinearSearch(needle).find(text, from);
}

}  // namespace perfora
