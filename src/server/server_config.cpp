/*
 * Turns the two ini files of the configuration folder into a ServerConfig: perfora-dnc.ini gives
 * the server's name and its lines, dnc.ini tells whether a line's format exists and supplies its
 * default folder. A line section goes through its checks in order (name, duplicate, format, port);
 * the first that fails puts a message in `errors` and skips the section, so what stands in `lines`
 * has passed them all. Absent folders and queue settings get defaults instead.
 */
#include "server/server_config.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "text/text_util.h"

namespace perfora {
namespace {

constexpr std::string_view kLinePrefix = "Line ";

std::string trimmed(std::string_view text) { return std::string(trim_blanks(text)); }

// Case does not count, so Format=haas vf-2 finds the section [Haas VF-2].
bool has_section(const IniFile& ini, std::string_view name) {
    const auto names = ini.section_names();
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return equals_ignoring_case(n, name); });
}

std::string host_name() {
    // The array starts zeroed and gethostname is told one byte less, so the name is terminated
    // even when it is cut short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "perfora";
    return name;
}

}  // namespace

bool is_valid_line_name(const std::string& name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // Without the cast a byte above 127 could reach isalnum as a negative value, which is
        // undefined.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

ServerConfig read_server_config(const std::filesystem::path& config_folder,
                                const std::filesystem::path& state_folder) {
    const IniFile server(config_folder / "perfora-dnc.ini");
    const IniFile formats(config_folder / "dnc.ini");
    ServerConfig config;
    config.name = trimmed(server.read_string("Server", "Name", ""));
    if (config.name.empty()) config.name = host_name();
    if (!is_valid_line_name(config.name)) {
        config.errors.push_back("The server's Name \"" + config.name +
                                "\" is no name a status topic can carry: perfora is used");
        config.name = "perfora";
    }
    std::vector<std::string> seen;
    for (const std::string& section : server.section_names()) {
        // A section that is just the prefix has no name to take: it is passed over without an
        // error, like a section of another kind.
        if (section.size() <= kLinePrefix.size() ||
            !equals_ignoring_case(std::string_view(section).substr(0, kLinePrefix.size()),
                                  kLinePrefix))
            continue;
        LineConfig line;
        line.name = trimmed(std::string_view(section).substr(kLinePrefix.size()));
        const std::string where = "[" + section + "]: ";
        if (!is_valid_line_name(line.name)) {
            config.errors.push_back(where + "a line's name may hold letters, digits, '-', '_' "
                                            "and '.' (at most 64, no leading dot)");
            continue;
        }
        // Compared in upper case: after [Line Mill-1], a [Line MILL-1] is a duplicate.
        if (std::find(seen.begin(), seen.end(), to_upper_ascii(line.name)) != seen.end()) {
            config.errors.push_back(where + "a second line of that name is left out");
            continue;
        }
        // The name is taken before format and port are checked, so a later section of that name is
        // left out even when this one is refused below.
        seen.push_back(to_upper_ascii(line.name));
        line.format = trimmed(server.read_string(section, "Format", ""));
        line.port = trimmed(server.read_string(section, "Port", ""));
        // Being a section of dnc.ini is not enough: the two named here are refused as formats even
        // when present.
        if (line.format.empty() || !has_section(formats, line.format) ||
            equals_ignoring_case(line.format, kTapehouseSection) ||
            equals_ignoring_case(line.format, kDirsSection)) {
            config.errors.push_back(where + "no machine format \"" + line.format + "\" in " +
                                    (config_folder / "dnc.ini").string());
            continue;
        }
        // The Mazatrol exchange reads and writes files an operator picks in the browser: a
        // line nobody stands at has none to pick.
        if (formats.read_integer(line.format, "FileType", 0) == static_cast<int>(FileType::kMazatrol)) {
            config.errors.push_back(where + "the format \"" + line.format +
                                    "\" is a Mazatrol format, which the server does not serve");
            continue;
        }
        if (line.port.empty()) {
            config.errors.push_back(where + "no Port");
            continue;
        }
        line.folders = split_trimmed(server.read_string(section, "Folders", ""), '|');
        if (line.folders.empty()) {
            const std::string dir = trimmed(formats.read_string(line.format, "DefaultDir", ""));
            if (!dir.empty()) line.folders.push_back(dir);
        }
        line.incoming = trimmed(server.read_string(section, "Incoming", ""));
        // The name check lets no path separator through, so Mill-1 stays one level: library/Mill-1
        // under the state folder.
        if (line.incoming.empty()) line.incoming = (state_folder / "library" / line.name).string();
        const std::string queue = trimmed(server.read_string(section, "Queue", "on signal"));
        if (equals_ignoring_case(queue, "at once")) {
            line.queue_start = QueueStart::kAtOnce;
        } else if (!equals_ignoring_case(queue, "on signal")) {
            // Unlike the errors above, this one keeps the line: queue_start still holds its
            // default.
            config.errors.push_back(where + "Queue is \"at once\" or \"on signal\": on signal is used");
        }
        config.lines.push_back(std::move(line));
    }
    return config;
}

}  // namespace perfora
