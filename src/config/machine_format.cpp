/*
 * Turns settings text into the values a machine format uses, and lists a loaded format as key and
 * value pairs. The port number and the character delay take the same path: the text is evaluated
 * as an expression, rounded to even on a tie, then checked against its range before the cast to
 * int.
 */
#include "config/machine_format.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "config/settings_model.h"
#include "config/expression_evaluator.h"

namespace perfora {

// A dot anywhere counts: "MIN" becomes ".MIN", while "*.nc" and ".*" come back unchanged, so a
// load and a later save can both apply this.
std::string normalise_extension(std::string_view text) {
    if (text.empty()) return ".*";
    if (text.find('.') != std::string_view::npos) return std::string{text};
    return "." + std::string{text};
}

double round_half_even(double value) {
    // nearbyint follows the current rounding mode, so the mode is set for this one call and then
    // put back: 2.5 gives 2, 3.5 gives 4.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    return rounded;
}

int port_number_from_text(std::string_view text, bool* out_of_range) {
    const double rounded = round_half_even(evaluate_expression_value(text));
    // Negated so that NaN, which fails both comparisons, counts as outside. The rounded value is
    // tested: 0.6 passes as 1, 255.5 becomes 256 and is refused.
    const bool outside = !(rounded >= 1 && rounded <= 255);
    if (out_of_range) *out_of_range = outside;
    return outside ? 1 : static_cast<int>(rounded);
}

int punch_wait_from_text(std::string_view text) {
    const double rounded = round_half_even(evaluate_expression_value(text));
    // NaN ends here too, before a cast that is undefined for it.
    if (!(rounded > 0)) return 0;
    if (rounded > 100) return 100;
    return static_cast<int>(rounded);
}

std::vector<std::pair<std::string, std::string>> loaded_format_values(const SettingsModel& settings,
                                                                      const LiveSettings& live) {
    const auto flag = [](bool b) { return std::string{b ? "1" : "0"}; };
    std::vector<std::pair<std::string, std::string>> values{
        {"DefaultDir", settings.default_read_directory()},
        {"CommPort", std::to_string(live.comm_port)},
        {"CommBaudRate", std::to_string(live.baud_rate)},
        {"CommHandshake", std::to_string(static_cast<int>(live.handshake))},
        {"PunchWait", std::to_string(live.punch_wait)},
        {"CommParity", std::string(1, live.parity)},
        {"CommDataBits", std::to_string(live.data_bits)},
        {"CommStopBits", std::to_string(live.stop_bits)},
        {"WaitForSignal", flag(settings.wait_for_signal())},
        {"SelectStart", flag(settings.select_start())},
        {"DefaultExt", settings.default_extension()},
        {"FilterFiles", flag(settings.filter_files())},
        {"UseSubprograms", flag(settings.use_subprograms())},
        {"UseLOOP", flag(settings.use_loop())},
        {"AfterReceiveTimer", flag(settings.after_receive_timer())},
        {"AutoReceiveSeconds", std::to_string(live.auto_receive_seconds)},
        {"StripBlankLines", flag(settings.strip_blank_lines())},
        {"AfterString", settings.after_string()},
        {"FileType", std::to_string(static_cast<int>(live.file_type))},
        {"InputFilter", live.input_filter},
        {"OutputFilter", live.output_filter},
        {"SendEvent", live.send_event},
        {"ReceiveEvent", live.receive_event},
        {"AutoKeyboard", flag(settings.auto_keyboard())},
    };
    // A key most formats never have: listed where it is set, after the handshake it changes.
    if (live.xon_xoff_in_device) {
        // CommHandshake is in the list above unconditionally, so the search finds it and the new
        // pair lands just before PunchWait.
        const auto handshake = std::find_if(values.begin(), values.end(),
                                            [](const auto& kv) { return kv.first == "CommHandshake"; });
        values.insert(handshake + 1, {"XonXoffInDevice", "1"});
    }
    return values;
}

}  // namespace perfora
