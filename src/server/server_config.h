#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace perfora {

// How a queued program goes: at once, or armed for the machine's start (the control's DC1,
// with the format's handshake), so the operator starts it from the control.
enum class QueueStart { kAtOnce, kOnSignal };

// One machine line the server serves, from a [Line NAME] section of perfora-dnc.ini:
//   [Line Mill-1]
//   Format=Haas VF-2            a machine format (a section of dnc.ini beside it)
//   Port=/dev/ttyUSB0           a device, rfc2217://host:port or tcp://host:port
//   Folders=/srv/nc/mill-1|/srv/nc/common   where a request and a queue find programs
//                               ('|' between; default: the format's DefaultDir)
//   Incoming=/srv/nc/mill-1/in  where punched programs go (default: library/NAME of the
//                               server's state folder)
//   Queue=at once | on signal   how a queued program goes (default: on signal)
struct LineConfig {
    std::string name;
    std::string format;
    std::string port;
    std::vector<std::string> folders;
    std::string incoming;
    QueueStart queue_start = QueueStart::kOnSignal;

    bool operator==(const LineConfig&) const = default;
};

// The server itself, from perfora-dnc.ini's [Server] section (Name=, the server's name in its
// status; default the host's name) and its lines. A line that cannot be served (no format by
// that name, no port, a name that is no folder name) is left out with the reason in `errors`;
// the others are served all the same.
struct ServerConfig {
    std::string name;
    std::vector<LineConfig> lines;
    std::vector<std::string> errors;
};

// The configuration folder holds perfora-dnc.ini and the machine formats' dnc.ini; the state
// folder is where incoming defaults to.
ServerConfig read_server_config(const std::filesystem::path& config_folder,
                                const std::filesystem::path& state_folder);

// A line's name becomes a folder name and an MQTT topic level: letters, digits, '-', '_' and
// '.', no leading dot, at most 64 characters.
bool is_valid_line_name(const std::string& name);

}  // namespace perfora
