#pragma once

// A stop line kept for a program file as a send cut at `cut_line` leaves it, for the suites
// that open Resume without running the send that stopped first.

#include <string>

#include "terminal/stop_record.h"
#include "text/text_buffer.h"

namespace perfora::testing {

inline StopRecord kept_stop_line(const std::string& format, const std::string& path,
                                 int cut_line) {
    TextBuffer text;
    text.load_file(path);
    StopRecord r;
    r.format = format;
    r.file = path;
    r.stamp = file_stamp(path);
    r.line_count = text.line_count();
    r.last_sent = cut_line - 1;
    r.cut_line = cut_line;
    r.cut_text = text.line(cut_line);
    r.window_hash = text_window_hash(text, cut_line);
    r.sent_before = lines_sent_before(text, 1, cut_line - 1);
    r.result = "Send Cancelled";
    return r;
}

}  // namespace perfora::testing
