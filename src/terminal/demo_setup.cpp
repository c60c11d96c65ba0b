/*
 * Finds the demo's files and the emulator relative to the program, and sets the demo up in a user
 * data folder. The link path is built in one place and serves both the emulator's arguments and
 * the test for a demo line, so the two agree. Set-up writes dnc.ini last: that file is what makes
 * a later set-up refuse, so one that failed earlier can be tried again.
 */
#include "terminal/demo_setup.h"

#include <unistd.h>

#include <exception>

#include "text/new_file.h"
#include "text/text_file.h"

namespace perfora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoMark = "@DEMO_DIR@";

std::string demo_dir(const std::string& user_data_folder) {
    // Joined without a separator, so the data folder must end in one: "/data/" gives "/data/demo".
    return user_data_folder + "demo";
}

bool read_whole(const fs::path& path, std::string& text) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const int fd = open_regular_file_for_reading(path.string());
    if (fd < 0) return false;
    text.clear();
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    // read returns 0 at the end of the file and -1 on an error, so a file that fails halfway
    // counts as unread, though text then holds its first part.
    return got == 0;
}

}  // namespace

fs::path find_demo_folder(const fs::path& program_path) {
    std::error_code error;
    const fs::path folder = program_path.parent_path();
    for (const fs::path& candidate :
         {folder / ".." / "share" / "perfora" / "demo", folder / "share" / "perfora" / "demo"}) {
        // Normalizing takes out the "..": from /usr/bin the result is /usr/share/perfora/demo.
        if (fs::is_regular_file(candidate / "dnc.ini", error)) return candidate.lexically_normal();
    }
    return {};
}

fs::path find_emulator(const fs::path& program_path) {
    std::error_code error;
    const fs::path folder = program_path.parent_path();
    for (const fs::path& candidate : {folder / "perfora-machine", folder / "tools" / "perfora-machine"}) {
        // A file without execute permission is passed over, and the next place is tried.
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string demo_link_path(const std::string& user_data_folder) {
    return demo_dir(user_data_folder) + "/machine";
}

std::vector<std::string> demo_emulator_arguments(const std::string& user_data_folder) {
    return {"--link",   demo_link_path(user_data_folder), "--baud",    "9600", "--frame", "7E1",
            "--buffer", "256",                            "--consume", "400"};
}

bool set_up_demo(const fs::path& demo_folder, const std::string& user_data_folder,
                 std::string& error) {
    const std::string ini_path = user_data_folder + "dnc.ini";
    std::error_code ec;
    if (fs::exists(ini_path, ec)) {
        error = ini_path + " exists already";
        return false;
    }
    std::string ini;
    // Read before anything is created, so a missing demo leaves the data folder untouched.
    if (!read_whole(demo_folder / "dnc.ini", ini)) {
        error = "the demo is missing: " + (demo_folder / "dnc.ini").string();
        return false;
    }
    for (std::size_t at = ini.find(kDemoMark); at != std::string::npos;
         at = ini.find(kDemoMark, at)) {
        ini.replace(at, std::string(kDemoMark).size(), demo_dir(user_data_folder));
        // The search goes on behind the inserted path; a data folder whose own name held the mark
        // would otherwise be replaced without end.
        at += demo_dir(user_data_folder).size();
    }
    // Programs an earlier demo left (and perhaps an operator changed) stay as they are.
    fs::create_directories(demo_dir(user_data_folder) + "/programs", ec);
    fs::copy(demo_folder / "programs", demo_dir(user_data_folder) + "/programs",
             fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    if (ec) {
        error = "cannot copy the demo's programs: " + ec.message();
        return false;
    }
    try {
        // A false result is taken to mean that dnc.ini appeared after the check at the top; other
        // failures arrive as exceptions.
        if (!write_new_file_atomically(ini_path, ini)) {
            error = ini_path + " exists already";
            return false;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

bool is_demo_line(const std::string& port_address, const std::string& user_data_folder) {
    // The comparison is of exact text, so another spelling of the same path does not count as the
    // demo's line.
    return !port_address.empty() && port_address == demo_link_path(user_data_folder);
}

}  // namespace perfora
