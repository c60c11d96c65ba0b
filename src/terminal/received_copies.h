#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace perfora {

// The moment in UTC as copies are named: 20261220T143012Z.
std::string utc_stamp(std::chrono::system_clock::time_point when);

// The folder of the user data folder that keeps the receives cut short.
std::string received_folder(const std::string& user_data_folder);

// Keeps `content` as a new file in `folder` (made when missing) named after the program and
// the moment, in UTC: O1234.nc at 14:30:12 becomes O1234-20261220T143012Z.nc; a name without
// a program is "received". An older copy is never replaced: a second copy in the same second
// gets -2, -3 ... before its extension. Returns the path. Raises FileError.
std::string keep_received_copy(const std::string& folder, const std::string& program_file_name,
                               std::chrono::system_clock::time_point when,
                               std::string_view content);

}  // namespace perfora
