#include "nc/nc_characters.h"

namespace perfora {

std::string_view value_run(std::string_view line, std::size_t start) {
    if (start >= line.size()) return {};
    std::size_t end = start;
    while (end < line.size() && is_value_char(line[end]))
        ++end;
    return line.substr(start, end - start);
}

}  // namespace perfora
