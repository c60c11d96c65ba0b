#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "text/path_util.h"

namespace perfora {

// Reader of a program file's version resource. Our program files carry theirs compiled in
// (the project's version), so the reader answers for them; a reader with no file name, or asked
// for a language other than US English, finds nothing.
class VersionInfo {
  public:
    VersionInfo();  // language "0409", every value empty

    std::string file_name;  // bare name of the program file to read
    std::string language = "0409";

    void read();
    // A value of the string table, such as "FileVersion"; empty when not present.
    std::string value(std::string_view name) const;

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

// What the process knows about itself, found once at start-up.
struct ProductInfo {
    std::string file_version;      // e.g. 1.0.0.0
    std::string version_key;       // the first three characters of file_version
    std::string user_data_folder;  // ends with '/'
};

// The process environment that decides the user data folder; read from the real process by
// from_process(), filled by hand in tests.
struct ProductEnvironment {
    std::filesystem::path program_path;  // the running program file
    std::string data_dir_override;       // PERFORA_DATA_DIR
    std::string home;                    // HOME
    std::string xdg_config_home;         // XDG_CONFIG_HOME

    static ProductEnvironment from_process();
};

// The user data folder, always ending in '/':
//  1. PERFORA_DATA_DIR when set (created if missing), for tests, demos and several set-ups;
//  2. ~/Documents/Perfora/PerforaMobile/ when that folder exists;
//  3. the program's folder when it is writable and not a system folder (below);
//  4. $XDG_CONFIG_HOME/PerforaMobile/ (~/.config by default), created on first use, for an
//     installation under /usr.
std::string resolve_user_data_folder(const ProductEnvironment& env);

// True for /usr and every folder below it: folders the package manager owns. Settings kept
// there would be lost on removal, shared between every user, and for root writable all the
// same, so a program installed there never keeps its data beside itself.
bool is_system_program_folder(const std::filesystem::path& folder);

ProductInfo load_product_info(const ProductEnvironment& env);

}  // namespace perfora
