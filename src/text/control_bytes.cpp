/*
 * Counts control characters and finds the line of the first, either chunk by chunk through feed,
 * which carries its state from call to call, or over one whole buffer through in_raw.
 * control_bytes_at_start reads the head of a file and hands it to in_raw.
 */
#include "text/control_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "text/line_scan.h"
#include "text/text_file.h"

namespace perfora {
namespace {

// The unsigned parameter matters: as a negative char, a byte from 0x80 up would pass for a control
// character.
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
                // The search stops without stepping past this byte, so the loop below counts it
                // too.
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

ControlBytes ControlBytes::in_raw(std::string_view bytes) {
    ControlBytes controls;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    const auto control = [](char c) { return is_control(static_cast<unsigned char>(c)); };
    const char* first = std::find_if(begin, end, control);
    if (first == end) return controls;
    controls.first_line_ = count_line_ends(begin, first) + 1;
    controls.count_ = std::count_if(first, end, control);
    return controls;
}

ControlBytes control_bytes_at_start(const std::string& path, std::size_t limit) {
    int fd = -1;
    try {
        fd = open_regular_file_for_reading(path);
    } catch (const FileError&) {
        return {};
    }
    std::string head(limit, '\0');
    std::size_t got = 0;
    const bool read = read_fully(fd, head.data(), limit, 0, got);
    ::close(fd);
    if (!read) return {};
    // Drops the unread tail: in a file shorter than the limit, its NUL filler would count as
    // control characters.
    head.resize(got);
    return ControlBytes::in_raw(head);
}

}  // namespace perfora
