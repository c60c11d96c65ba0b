#include "text/control_bytes.h"

namespace perfora {
namespace {

bool is_control(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

}  // namespace

void ControlBytes::feed(std::string_view chunk) {
    std::size_t i = 0;
    if (first_line_ == 0) {
        for (; i < chunk.size(); ++i) {
            const auto c = static_cast<unsigned char>(chunk[i]);
            if (c == '\n') ++lines_before_;
            if (is_control(c)) {
                first_line_ = lines_before_ + 1;
                break;
            }
        }
    }
    // Past the first one only the count is wanted: a plain loop the compiler vectorises.
    std::int64_t found = 0;
    for (; i < chunk.size(); ++i) found += is_control(static_cast<unsigned char>(chunk[i]));
    count_ += found;
}

}  // namespace perfora
