/*
 * Measures how far a word's value reaches from a given position and returns that stretch of the
 * line as a view, blanks inside it included.
 */
#include "nc/nc_characters.h"

namespace perfora {

std::string_view value_run(std::string_view line, std::size_t start) {
    if (start >= line.size()) return {};
    std::size_t end = start;
    while (end < line.size() && is_value_char(line[end]))
        ++end;
    return line.substr(start, end - start);
}

std::string_view signed_number_across_blanks(std::string_view line, std::size_t start) {
    const std::size_t n = line.size();
    std::size_t k = start;
    std::size_t end = start;
    const auto skip_blanks = [&] {
        while (k < n && line[k] == ' ')
            ++k;
    };
    skip_blanks();
    if (k < n && (line[k] == '+' || line[k] == '-')) end = ++k;
    skip_blanks();
    // `end` moves only past a character that is taken, so blanks after the last one stay out: "-
    // 12 .5 Y" gives "- 12 .5".
    if (k < n && line[k] == '#') end = ++k;
    for (;;) {
        skip_blanks();
        if (k >= n || !is_number_char(line[k])) break;
        end = ++k;
    }
    return end == start ? std::string_view{} : line.substr(start, end - start);
}

}  // namespace perfora
