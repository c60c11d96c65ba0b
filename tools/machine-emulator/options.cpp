/*
 * Turns command-line words into one checked set of settings. parse_options() looks each name up in
 * the handlers() table, whose entries validate the text and write it to a member of Options; rules
 * that span several options are tested after the loop, and the first problem ends the parse with a
 * message. Marks left unset stay unset in Options and are worked out by buffer_settings(), so the
 * order of the options does not affect them. check_marks() calls that same function and therefore
 * judges the values the buffer will really get.
 */
#include "machine-emulator/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <type_traits>

namespace perfora::machine {

BufferSettings Options::buffer_settings() const {
    BufferSettings settings;
    settings.capacity = buffer;
    // Integer arithmetic, multiplied before dividing: a buffer of 256 gives 192 here and 64 below.
    settings.xoff_at = xoff_at.value_or(buffer * 3 / 4);
    // A buffer under 4 bytes would give 0 by division, a mark that check_marks() refuses, hence
    // the floor of 1.
    settings.xon_at = xon_at.value_or(std::max<std::size_t>(1, buffer / 4));
    settings.consume_cps = consume_cps;
    settings.handshake = handshake;
    return settings;
}

MachineSettings Options::machine_settings() const {
    MachineSettings settings;
    settings.character_time = character_time();
    settings.buffer = buffer_settings();
    settings.request_at = request_after;
    settings.uart_fifo = uart_fifo;
    settings.uart_driver_stops = uart_driver_stops;
    return settings;
}

// Names and defaults are plain text here, not generated from handlers() or Options, so a change in
// either has to be repeated by hand.
std::string usage() {
    return "Usage: perfora-machine --link PATH [options]\n"
           "A CNC control on the far end of a pseudo-terminal; PATH becomes a symlink to it.\n"
           "\n"
           "Line:\n"
           "  --baud N                 line speed, 9600\n"
           "  --frame F                data bits, parity, stop bits: 7E2 (7E1, 8N1, 8E1, 8N2...)\n"
           "  --handshake xon|none     XON/XOFF, xon\n"
           "  --uart-fifo N            model the terminal's UART: a transmit FIFO of N bytes\n"
           "                           that its driver stops refilling at XOFF; slip is then\n"
           "                           counted at the wire (bytes starting after the XOFF came in)\n"
           "  --uart-driver xoff|none  xoff: the driver stops at the DC3 (a tty with ixon: cat);\n"
           "                           none: it never does, as for a sender that reads XON/XOFF\n"
           "                           itself, so all it wrote before it stopped counts; xoff\n"
           "Control:\n"
           "  --buffer N               receive buffer in bytes, 256\n"
           "  --xoff-at N              DC3 above this level, 3/4 of the buffer\n"
           "  --xon-at N               DC1 below this level after a DC3, 1/4 of the buffer\n"
           "  --consume CPS            characters per second executed; 0 takes all at once\n"
           "  --request-after MS       send DC1 once, MS after the start\n"
           "Punch:\n"
           "  --punch FILE             punch FILE to the terminal\n"
           "  --punch-after MS         start it MS after the start, 0\n"
           "  --punch-framing F        none, dc2dc4 or percent, none\n"
           "  --punch-chunk N          bursts of N bytes ...\n"
           "  --punch-gap MS           ... with MS of silence between them\n"
           "Mazatrol (the block protocol instead of a punch; no XON/XOFF):\n"
           "  --mazatrol-send FILE     send FILE's blocks (STX..EOT) once the terminal is ready\n"
           "  --mazatrol-receive FILE  ask the terminal for blocks and store them in FILE\n"
           "Output:\n"
           "  --record FILE            every byte received, in arrival order\n"
           "  --report FILE            JSON report at exit; - for stdout\n"
           "Ending:\n"
           "  --exit-after-idle MS     after MS of silence once something was received or punched\n"
           "  --exit-after-bytes N     once N bytes were received\n"
           "  --timeout S              hard limit in seconds\n"
           "\n"
           "Commands on stdin, one a line: request, xon, xoff, punch FILE, quit.\n";
}

namespace {

bool parse_count(const std::string& text, std::uint64_t& out) {
    // strtoull accepts a sign and wraps negative numbers, turning "-1" into the largest value, so
    // a leading sign is refused beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoull sets errno on overflow but does not clear it on success; an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // A stop before the terminator means trailing text, as in "12x". Text without digits stops at
    // its first character and fails the same test. On failure out keeps its old value.
    if (errno != 0 || *end != '\0') return false;
    out = value;
    return true;
}

bool parse_real(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which no rate or duration here can use. Fractions and
    // exponents such as "2.5" or "1e3" pass.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0) return false;
    out = value;
    return true;
}

Duration from_seconds(double seconds) {
    // One tick of Duration is taken as a nanosecond, so 0.0015 s becomes 1,500,000 ticks. Rounding
    // keeps a binary fraction just below a whole tick from losing it.
    return Duration(static_cast<Duration::rep>(std::llround(seconds * 1e9)));
}

// Each option takes a value; the handler returns false when the value is no good.
using Handler = std::function<bool(Options&, const std::string&)>;

// Builds a handler for a count member from a pointer to it. It sets no range of its own, so zero
// passes here; for the buffer, check_marks() catches it later.
Handler count_into(auto member) {
    return [member](Options& o, const std::string& v) {
        std::uint64_t n;
        if (!parse_count(v, n)) return false;
        // Applying the pointer yields a reference type, which has to be stripped before the cast.
        // For an optional member the cast makes a filled optional, so an explicit 0 differs from
        // an option not given.
        o.*member = static_cast<std::remove_reference_t<decltype(o.*member)>>(n);
        return true;
    };
}

Handler milliseconds_into(auto member) {
    return [member](Options& o, const std::string& v) {
        double ms;
        if (!parse_real(v, ms)) return false;
        o.*member = from_seconds(ms / 1000.0);
        return true;
    };
}

Handler text_into(std::string Options::*member) {
    return [member](Options& o, const std::string& v) {
        // An empty string in these members means the option was not given, so "--punch=" is
        // refused instead of passing for no punch at all.
        if (v.empty()) return false;
        o.*member = v;
        return true;
    };
}

const std::map<std::string, Handler>& handlers() {
    // Built on the first call and kept, so every call returns the same map; the lookup compares an
    // iterator from one call with end() from another.
    static const std::map<std::string, Handler> table = {
        {"link", text_into(&Options::link)},
        {"baud",
         [](Options& o, const std::string& v) {
             std::uint64_t n;
             // The upper bound also guarantees that the value fits a long on every platform.
             if (!parse_count(v, n) || n == 0 || n > 10'000'000) return false;
             o.baud = static_cast<long>(n);
             return true;
         }},
        {"frame",
         [](Options& o, const std::string& v) {
             const auto frame = parse_frame(v);
             if (!frame) return false;
             o.frame = *frame;
             return true;
         }},
        {"handshake",
         [](Options& o, const std::string& v) {
             // Both words are checked first, so the comparison below can take anything but "xon"
             // as "none".
             if (v != "xon" && v != "none") return false;
             o.handshake = v == "xon";
             return true;
         }},
        {"uart-fifo",
         [](Options& o, const std::string& v) {
             std::uint64_t n;
             // In Options a FIFO of 0 stands for no UART model, which is chosen by leaving the
             // option out, not by passing 0.
             if (!parse_count(v, n) || n == 0 || n > 65536) return false;
             o.uart_fifo = static_cast<std::size_t>(n);
             return true;
         }},
        {"uart-driver",
         [](Options& o, const std::string& v) {
             if (v != "xoff" && v != "none") return false;
             o.uart_driver_stops = v == "xoff";
             return true;
         }},
        {"buffer", count_into(&Options::buffer)},
        {"xoff-at", count_into(&Options::xoff_at)},
        {"xon-at", count_into(&Options::xon_at)},
        {"consume", [](Options& o, const std::string& v) { return parse_real(v, o.consume_cps); }},
        {"request-after", milliseconds_into(&Options::request_after)},
        {"punch", text_into(&Options::punch_file)},
        {"punch-after", milliseconds_into(&Options::punch_after)},
        {"punch-framing",
         [](Options& o, const std::string& v) {
             const auto framing = parse_punch_framing(v);
             if (!framing) return false;
             o.punch_framing = *framing;
             return true;
         }},
        {"punch-chunk",
         [](Options& o, const std::string& v) {
             // The chunk sits inside punch_pacing, out of reach of a pointer to a member of
             // Options, so count_into() cannot serve. The gap below is written out for the same
             // reason.
             std::uint64_t n;
             if (!parse_count(v, n)) return false;
             o.punch_pacing.chunk = static_cast<std::size_t>(n);
             return true;
         }},
        {"punch-gap",
         [](Options& o, const std::string& v) {
             double ms;
             if (!parse_real(v, ms)) return false;
             o.punch_pacing.gap = from_seconds(ms / 1000.0);
             return true;
         }},
        {"mazatrol-send", text_into(&Options::mazatrol_send_file)},
        {"mazatrol-receive", text_into(&Options::mazatrol_receive_file)},
        {"record", text_into(&Options::record_file)},
        {"report", text_into(&Options::report_file)},
        {"exit-after-idle", milliseconds_into(&Options::exit_after_idle)},
        {"exit-after-bytes", count_into(&Options::exit_after_bytes)},
        {"timeout",
         [](Options& o, const std::string& v) {
             double s;
             if (!parse_real(v, s)) return false;
             // Given in seconds, unlike the other durations in this table, which are in
             // milliseconds.
             o.timeout = from_seconds(s);
             return true;
         }},
    };
    return table;
}

// The marks must leave the handshake something to do: a DC3 the level can reach, and a DC1
// below it that draining can reach.
std::string check_marks(const Options& o) {
    if (o.buffer == 0) return "--buffer must be at least 1";
    // Without the handshake the marks are not checked, whatever was given for them.
    if (!o.handshake) return {};
    // Defaults are judged like given marks. A buffer of 1 yields 0 and 1 and fails the last test;
    // with the handshake on, 2 is the smallest that passes, with both marks at 1.
    const BufferSettings b = o.buffer_settings();
    if (b.xoff_at >= b.capacity) return "--xoff-at must be below --buffer";
    if (b.xon_at == 0) return "--xon-at must be at least 1";
    if (b.xon_at > b.xoff_at) return "--xon-at must not be above --xoff-at";
    return {};
}

}  // namespace

// Handlers write to a local Options that is handed over only at the very end, so a result carries
// options, the help flag or an error, not a half-filled mixture. Arguments count from left to
// right: a repeated option keeps its last value, and a bad value before --help is reported instead
// of the help.
ParsedOptions parse_options(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            return parsed;
        }
        if (arg.rfind("--", 0) != 0) {
            parsed.error = "unexpected argument: " + arg;
            return parsed;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool has_value = false;
        // Splits at the first equals sign, so "--record=a=b" names the file "a=b". The value is
        // copied before the name is cut, since both come from the same string.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            has_value = true;
        }
        const auto handler = handlers().find(name);
        if (handler == handlers().end()) {
            parsed.error = "unknown option: --" + name;
            return parsed;
        }
        // Tests the flag and not the value for emptiness, so "--record=" does not swallow the next
        // argument.
        if (!has_value) {
            if (i + 1 >= args.size()) {
                parsed.error = "--" + name + " needs a value";
                return parsed;
            }
            // The next argument is taken whatever it looks like. That lets "--report -" work, and
            // it also makes "--record --help" store a file name.
            value = args[++i];
        }
        if (!handler->second(options, value)) {
            parsed.error = "bad value for --" + name + ": " + value;
            return parsed;
        }
    }
    if (options.link.empty()) {
        parsed.error = "--link is required";
        return parsed;
    }
    if (!options.mazatrol_send_file.empty() && !options.mazatrol_receive_file.empty()) {
        parsed.error = "--mazatrol-send and --mazatrol-receive exclude each other";
        return parsed;
    }
    if (!options.punch_file.empty() &&
        !(options.mazatrol_send_file.empty() && options.mazatrol_receive_file.empty())) {
        parsed.error = "--punch and a Mazatrol exchange exclude each other";
        return parsed;
    }
    // Runs after all options are in: "--xoff-at 300 --buffer 512" is good although 300 exceeds the
    // default buffer of 256.
    if (std::string problem = check_marks(options); !problem.empty()) {
        parsed.error = problem;
        return parsed;
    }
    parsed.options = options;
    return parsed;
}

}  // namespace perfora::machine
