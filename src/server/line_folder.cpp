/*
 * Gets a line's own folder ready and decides which files may be queued for the line.
 * prepare_line_folder rewrites the line's dnc.ini from the shared one, then moves partial receives
 * left in the folder to the incoming folder. queue_refusal works apart from that: it resolves the
 * file and the line's folders to real paths and compares them.
 */
#include "server/line_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "text/log.h"
#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

void copy_section(const IniFile& from, IniFile& to, const std::string& section) {
    for (const std::string& key : from.key_names(section))
        to.write_string(section, key, from.read_string(section, key, ""));
}

// A partial receive of a killed server: move it on to the library, keeping its name.
void rescue_running_copies(const std::filesystem::path& received, const std::string& incoming,
                           const std::string& line_name) {
    std::error_code error;
    if (!std::filesystem::is_directory(received, error)) return;
    for (const auto& entry : std::filesystem::directory_iterator(received, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !name.ends_with(".partial")) continue;
        std::filesystem::create_directories(incoming, error);
        const std::string target = with_trailing_separator(incoming) + name;
        // link(2) and then unlink: never over a file of that name.
        if (::link(entry.path().c_str(), target.c_str()) == 0) {
            std::filesystem::remove(entry.path(), error);
            log(kServerLog, LogLevel::warning,
                line_name + ": a receive cut short by the server's end was kept as " + target);
        } else {
            log(kServerLog, LogLevel::warning,
                line_name + ": a receive cut short stays in " + entry.path().string() + ": " +
                    std::strerror(errno));
        }
    }
}

// Compares whole path parts, so /srv/nc2/O1 is not inside /srv/nc although the text begins the
// same. The folder itself does not count as inside. Both paths must be resolved already, since
// ".." is compared as a plain part.
bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

}  // namespace

void prepare_line_folder(const LineConfig& line, const std::filesystem::path& config_folder,
                         const std::filesystem::path& line_folder,
                         const std::string& incoming_folder) {
    std::error_code error;
    std::filesystem::create_directories(line_folder, error);
    if (error) throw FileError(line_folder.string() + ": " + error.message());
    const IniFile formats(config_folder / "dnc.ini");
    IniFile own(line_folder / "dnc.ini");
    {
        IniTransaction transaction(own);
        // The old sections go first, so no key of a former format lingers.
        for (const std::string& section : own.section_names())
            own.erase_section(section);
        copy_section(formats, own, std::string(kTapehouseSection));
        // Written after the copy, or the shared file's LastMachine would replace the line's own
        // format.
        own.write_string(kTapehouseSection, "LastMachine", line.format);
        copy_section(formats, own, line.format);
        transaction.commit();
    }
    rescue_running_copies(line_folder / "received", incoming_folder, line.name);
}

std::string queue_refusal(const std::string& file, const LineConfig& line, std::string* path_out) {
    std::error_code error;
    // canonical resolves links and "..", and fails for a file that does not exist. A link in a
    // line's folder is therefore judged by where it leads.
    const std::filesystem::path path = std::filesystem::canonical(file, error);
    if (error) return file + ": " + error.message();
    if (!std::filesystem::is_regular_file(path, error)) return file + ": not a file";
    std::vector<std::string> folders = line.folders;
    folders.push_back(line.incoming);
    for (const std::string& folder : folders) {
        const std::filesystem::path own = std::filesystem::canonical(folder, error);
        // A folder that cannot be resolved is passed over, so one missing folder does not block
        // files in the others.
        if (!error && inside(path, own)) {
            if (path_out) *path_out = path.string();
            return {};
        }
    }
    return file + ": not in a folder of the line " + line.name;
}

}  // namespace perfora
