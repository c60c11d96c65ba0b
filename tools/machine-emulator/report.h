#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine-emulator/handshake.h"
#include "machine-emulator/sha256.h"
#include "machine-emulator/wire_model.h"

namespace perfora::machine {

// Everything the machine received from the terminal, boiled down to what the report needs.
class ReceiveLog {
  public:
    void add(unsigned char byte, Timestamp at);

    std::uint64_t bytes() const { return bytes_; }
    std::uint64_t lines() const { return lines_; }
    std::optional<Timestamp> first() const { return first_; }
    std::optional<Timestamp> last() const { return last_; }
    std::string sha256() const { return sha_.hex(); }

  private:
    std::uint64_t bytes_ = 0;
    std::uint64_t lines_ = 0;
    std::optional<Timestamp> first_;
    std::optional<Timestamp> last_;
    Sha256 sha_;
};

// The bytes the control kept: every data byte that found room in its buffer (or went to the
// Mazatrol exchange). Set against the program, its hash says "exact" only when nothing was lost
// to an overrun and nothing came twice.
class KeptLog {
  public:
    void add(unsigned char byte) {
        ++bytes_;
        const char c = static_cast<char>(byte);
        sha_.update(std::string_view(&c, 1));
    }
    std::uint64_t bytes() const { return bytes_; }
    std::string sha256() const { return sha_.hex(); }

  private:
    std::uint64_t bytes_ = 0;
    Sha256 sha_;
};

// What a Mazatrol exchange came to, seen from the control.
struct MazatrolReport {
    std::string mode;  // "send" or "receive"
    std::uint64_t blocks_sent = 0;
    std::uint64_t blocks_received = 0;
    std::uint64_t end_marks_answered = 0;  // "p08" answers to the two end marks: 3 when all came
    std::uint64_t unanswered = 0;          // messages the terminal let pass without an answer
    std::uint64_t unexpected = 0;          // answers that did not fit, ignored
    std::uint64_t bytes_not_sent = 0;      // the file's bytes after its last EOT
    bool done = false;
};

struct Report {
    std::uint64_t bytes_received = 0;
    std::uint64_t lines = 0;
    double duration_s = 0;
    double line_utilisation = 0;
    double line_utilisation_unheld = 0;
    std::uint64_t xoffs_sent = 0;
    std::uint64_t xons_sent = 0;
    std::uint64_t max_slip = 0;
    std::uint64_t overruns = 0;  // bytes lost for want of room: never among the kept bytes
    std::uint64_t bytes_punched = 0;
    std::string received_sha256;
    std::uint64_t kept_bytes = 0;
    std::string kept_sha256;
    // The UART model's FIFO (0: none, slip counted at arrival); with it, slip is counted at the
    // wire and each XOFF notes the bytes the terminal had handed over and not yet delivered.
    std::uint64_t uart_fifo = 0;
    std::vector<std::uint64_t> queued_at_xoffs;
    // The instrument's own punctuality: how late its timed wake-ups came, at worst, and how
    // many came more than a millisecond late. A late emulator reads a burst late and its wire
    // model starts it late: a backlog it counts as the sender's slip.
    double max_wake_late_ms = 0;
    std::uint64_t wakes_late_over_1ms = 0;
    // The most bytes one read took from the pty. A sender that keeps a byte or two ahead of the
    // wire never has more waiting; a bigger burst had waited below it, in the pty.
    std::uint64_t max_read_bytes = 0;
    std::string exit_reason;
    std::optional<MazatrolReport> mazatrol;
};

// How much of the line's capacity `characters` used over `window`: 1.0 is a terminal that
// never left a character time empty.
double line_utilisation(std::uint64_t characters, Duration window, Duration character_time);

// The received side of the report. The window of the utilisation figures runs from the start of
// the first character (a character time before its arrival) to the last arrival, so a line that
// was never idle reads 1.0. The
// unheld figure leaves out the time the machine held the terminal with XOFF and the bytes that
// came during it: it measures how well the terminal uses the line while it may, not the
// control's appetite.
Report make_report(const ReceiveLog& log, const HandshakeMeter& handshake, Duration character_time);

std::string to_json(const Report& report);

}  // namespace perfora::machine
