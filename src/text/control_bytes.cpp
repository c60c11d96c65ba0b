#include "text/control_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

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

ControlBytes control_bytes_at_start(const std::string& path, std::size_t limit) {
    ControlBytes controls;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return controls;
    std::string head(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::pread(fd, head.data() + got, limit - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    // feed() counts lines by their LF, as the loader hands them on; a CR on its own ends a
    // line too.
    std::string text;
    text.reserve(head.size() + head.size() / 16);
    for (std::size_t i = 0; i < head.size(); ++i) {
        text += head[i];
        if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) text += '\n';
    }
    controls.feed(text);
    return controls;
}

}  // namespace perfora
