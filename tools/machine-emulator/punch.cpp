/*
 * Wraps a program in the chosen framing and hands out bytes one at a time in paced bursts.
 * framed_program() settles the text beforehand; Punch paces whatever bytes it is given and adds
 * none. The caller asks ready_at() for a time and calls take() once it has come, while hold() and
 * release() withhold or postpone that time.
 */
#include "machine-emulator/punch.h"

#include "machine-emulator/handshake.h"

namespace perfora::machine {

std::optional<PunchFraming> parse_punch_framing(std::string_view text) {
    if (text == "none") return PunchFraming::none;
    if (text == "dc2dc4") return PunchFraming::dc2dc4;
    if (text == "percent") return PunchFraming::percent;
    return std::nullopt;
}

namespace {

// A line cut at the newline may still end in a carriage return, so trailing blanks are dropped
// before comparing; a blank before the "%" or text after it makes it an ordinary line.
bool is_percent_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line == "%";
}

std::string_view first_line(std::string_view text) {
    const auto end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// The last line with anything on it; trailing blank lines do not hide a closing "%".
std::string_view last_line(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const auto start = text.rfind('\n');
    return start == std::string_view::npos ? text : text.substr(start + 1);
}

}  // namespace

std::string framed_program(std::string_view program, PunchFraming framing) {
    switch (framing) {
        case PunchFraming::none:
            return std::string(program);
        case PunchFraming::dc2dc4: {
            std::string out;
            out.reserve(program.size() + 2);
            out += static_cast<char>(kDc2);
            out += program;
            out += static_cast<char>(kDc4);
            return out;
        }
        case PunchFraming::percent: {
            // The added lines end the way the program's own lines end.
            const std::string eol = program.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
            std::string out;
            if (!is_percent_line(first_line(program))) out += "%" + eol;
            out += program;
            if (program.empty() || !is_percent_line(last_line(program))) {
                // An unfinished last line is closed first, or the "%" would land on its end: "G0"
                // becomes "%", "G0" and "%" on three lines.
                if (!out.empty() && out.back() != '\n') out += eol;
                out += "%" + eol;
            }
            return out;
        }
    }
    return std::string(program);
}

Punch::Punch(std::string bytes, PunchPacing pacing, Timestamp start)
    : bytes_(std::move(bytes)), pacing_(pacing), ready_(start) {}

std::optional<Timestamp> Punch::ready_at() const {
    if (held_ || finished()) return std::nullopt;
    return ready_;
}

void Punch::release(Timestamp at) {
    if (!held_) return;
    held_ = false;
    // A pause between bursts that runs past `at` still holds, so the later time wins.
    if (ready_ < at) ready_ = at;
}

// Checks neither the hold nor the end of the bytes, so ready_at() must have given a time first.
unsigned char Punch::take(Timestamp at, Duration character_time) {
    const auto byte = static_cast<unsigned char>(bytes_[next_++]);
    ready_ = at;
    // The gap counts from the end of the character: with a chunk of 4, the pause follows bytes 4,
    // 8, 12 and so on.
    if (pacing_.chunk > 0 && next_ % pacing_.chunk == 0) ready_ = at + character_time + pacing_.gap;
    return byte;
}

}  // namespace perfora::machine
