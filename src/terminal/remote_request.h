#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

class IniFile;

// A program asked for from the control's own keypad: the operator punches a short request
// program, the terminal answers on the same port with the program wanted.
//
// The rules are a machine format's keys, a small table rather than code:
//   RequestName=O9999          the name the request program gives itself (as a received
//                              program is named: O9999, REQUEST for "BEGIN PGM REQUEST MM",
//                              REQ.MPF for Siemens' "%_N_REQ_MPF"); no key, no requests
//   RequestKeys=PRG=|REQ       what stands before the wanted program's name in a comment
//                              ("(PRG=1234)", "(REQ MOULD-17)", "; REQ 1234"), '|' between
//   RequestDelayMs=3000        how long to wait before answering: time for the operator to
//                              put the control into input
//   NotFoundName=O9998         the name of the short program that says a request found none
struct RequestRules {
    std::string request_name;
    std::vector<std::string> keys;
    int delay_ms = 3000;
    std::string not_found_name = "O9998";

    bool enabled() const { return !request_name.empty() && !keys.empty(); }
};

RequestRules read_request_rules(const IniFile& ini, const std::string& format);

// The name a request asks for, from the first lines of a received program; nothing when the
// program is no request by the rules, or names nothing a file could be called: only letters,
// digits, '_', '-' and '.', no leading dot, at most 64 characters. The name comes from the
// machine's line and picks a file: anything else is refused before it reaches a path.
std::optional<std::string> requested_program(const std::vector<std::string>& first_lines,
                                             const RequestRules& rules);

// The files in `folders` a request for `name` means, by the names a shop gives programs: the
// name itself and, for a number, O and the number (1234: 1234, O1234), each bare or with the
// extension (".NC"); letters compared without case. Sorted, each once.
std::vector<std::string> find_requested_files(const std::string& name,
                                              const std::vector<std::string>& folders,
                                              std::string_view extension);

// The short program that answers a request that found no file, or more than one: the control
// shows its comment. Lines without line ends.
std::vector<std::string> request_refusal_program(const RequestRules& rules,
                                                 const std::string& name, std::size_t found);

}  // namespace perfora
