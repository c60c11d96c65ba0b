/*
 * Gathers figures on the received bytes and turns a finished Report into JSON. ReceiveLog keeps
 * counts, the first and last arrival and a running hash, not the bytes themselves. make_report()
 * combines them with the handshake figures and leaves the other fields at their defaults, so the
 * caller has to fill those before to_json() writes them out.
 */
#include "machine-emulator/report.h"

#include <algorithm>
#include <cstdio>

namespace perfora::machine {

// Bytes must come in order of arrival: the hash depends on it, and the latest call sets the last
// arrival. Lines are counted by their newlines, so an unfinished last line is not among them.
void ReceiveLog::add(unsigned char byte, Timestamp at) {
    ++bytes_;
    if (byte == '\n') ++lines_;
    if (!first_) first_ = at;
    last_ = at;
    const char c = static_cast<char>(byte);
    sha_.update(std::string_view(&c, 1));
}

double line_utilisation(std::uint64_t characters, Duration window, Duration character_time) {
    // Guards the division; the window can be empty when the hold time is taken out of it.
    if (window <= Duration::zero()) return 0;
    return static_cast<double>(characters) * static_cast<double>(character_time.count()) /
           static_cast<double>(window.count());
}

Report make_report(const ReceiveLog& log, const HandshakeMeter& handshake,
                   Duration character_time) {
    Report report;
    report.bytes_received = log.bytes();
    report.lines = log.lines();
    report.xoffs_sent = handshake.xoffs_sent();
    report.xons_sent = handshake.xons_sent();
    report.max_slip = handshake.max_slip();
    report.received_sha256 = log.sha256();
    // With nothing received there are no arrivals to read, and the duration and both utilisations
    // stay 0.
    if (log.first()) {
        // A byte's arrival is the end of its character, so the line was busy with the first one
        // for a character time before.
        const Timestamp from = *log.first() - character_time;
        const Timestamp to = *log.last();
        // Runs from arrival to arrival, without the first character's own time: ten back-to-back
        // bytes of 1 ms last 9 ms here, but fill a 10 ms window below.
        report.duration_s = static_cast<double>((to - *log.first()).count()) / 1e9;
        report.line_utilisation = line_utilisation(log.bytes(), to - from, character_time);
        // Bytes and time are both taken out: 100 bytes of 1 ms in 150 ms, with 2 of them arriving
        // during 50 ms of hold, give 98 / 100 = 0.98 instead of 0.67. The meter must not count
        // more held bytes than the log has, since the subtraction is unsigned.
        report.line_utilisation_unheld =
            line_utilisation(log.bytes() - handshake.arrived_while_held(),
                             (to - from) - handshake.held_within(from, to), character_time);
    }
    return report;
}

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

std::string to_json(const Report& report) {
    std::string out = "{\n";
    // Takes the value as finished JSON text, so callers put the quotes round strings themselves.
    // JSON allows no comma after the last field.
    auto field = [&out](const char* name, const std::string& value, bool last = false) {
        out += "  \"";
        out += name;
        out += "\": ";
        out += value;
        out += last ? "\n" : ",\n";
    };
    auto count = [](std::uint64_t value) { return std::to_string(value); };
    field("bytes_received", count(report.bytes_received));
    field("lines", count(report.lines));
    field("duration_s", number(report.duration_s));
    field("line_utilisation", number(report.line_utilisation));
    field("line_utilisation_unheld", number(report.line_utilisation_unheld));
    field("xoffs_sent", count(report.xoffs_sent));
    field("xons_sent", count(report.xons_sent));
    field("max_slip", count(report.max_slip));
    field("overruns", count(report.overruns));
    field("bytes_punched", count(report.bytes_punched));
    // Every string is made of letters, digits and blanks only, so none needs escaping.
    field("received_sha256", "\"" + report.received_sha256 + "\"");
    field("kept_bytes", count(report.kept_bytes));
    field("kept_sha256", "\"" + report.kept_sha256 + "\"");
    field("uart_fifo", count(report.uart_fifo));
    // One pass finds the maximum and builds the array: 3, 17 and 5 give 17 and [3, 17, 5]. With no
    // entries the fields read 0 and [].
    std::uint64_t most_queued = 0;
    std::string queued = "[";
    for (std::size_t i = 0; i < report.queued_at_xoffs.size(); ++i) {
        most_queued = std::max(most_queued, report.queued_at_xoffs[i]);
        if (i > 0) queued += ", ";
        queued += count(report.queued_at_xoffs[i]);
    }
    field("max_queued_at_xoff", count(most_queued));
    field("queued_at_xoffs", queued + "]");
    field("max_wake_late_ms", number(report.max_wake_late_ms));
    field("wakes_late_over_1ms", count(report.wakes_late_over_1ms));
    field("max_read_bytes", count(report.max_read_bytes));
    if (const auto& m = report.mazatrol) {
        field("mazatrol_mode", "\"" + m->mode + "\"");
        field("mazatrol_blocks_sent", count(m->blocks_sent));
        field("mazatrol_blocks_received", count(m->blocks_received));
        field("mazatrol_end_marks_answered", count(m->end_marks_answered));
        field("mazatrol_unanswered", count(m->unanswered));
        field("mazatrol_unexpected", count(m->unexpected));
        field("mazatrol_bytes_not_sent", count(m->bytes_not_sent));
        field("mazatrol_state", m->done ? "\"done\"" : "\"running\"");
    }
    // Has to stay the last field, as it is the one written without a comma; new fields go above
    // it.
    field("exit_reason", "\"" + report.exit_reason + "\"", true);
    out += "}\n";
    return out;
}

}  // namespace perfora::machine
