#pragma once

#include <filesystem>
#include <string>

#include "server/server_config.h"

namespace perfora {

// Makes a line's own data folder ready before its terminal starts: its dnc.ini holds the
// line's machine format, copied from the server's dnc.ini, with the [Tapehouse] settings and
// the format as the one in use, so the line reads its settings from a file no other line
// writes. A receive's running copy left by a server that was killed goes into the line's
// incoming folder, never over another file: nothing the machine punched is lost.
// Raises FileError or IniWriteError when the folder cannot be made ready.
void prepare_line_folder(const LineConfig& line, const std::filesystem::path& config_folder,
                         const std::filesystem::path& line_folder,
                         const std::string& incoming_folder);

// Why `file` may not go into the line's queue, or empty when it may: it must be a regular
// file inside one of the line's folders or its incoming folder, once links are followed, so
// the control socket cannot be used to put any file the server may read on a machine's line.
// When it may, `path` (if given) is the file's own path, links followed.
std::string queue_refusal(const std::string& file, const LineConfig& line,
                          std::string* path = nullptr);

}  // namespace perfora
