/*
 * Works out what the running program knows about itself: its version strings and the folder where
 * user data is kept. load_product_info ties the parts together from a ProductEnvironment: the
 * program's bare file name goes to a VersionInfo, whose read() must run before value() can answer,
 * and the folder comes from the first rule in resolve_user_data_folder that applies. A variable
 * that is not set arrives as an empty string, which the rules treat as absent.
 */
#include "config/product_info.h"

#include <unistd.h>

#include <cstdlib>

#include "product_version.h"

namespace perfora {

VersionInfo::VersionInfo() = default;

void VersionInfo::read() {
    values_.clear();
    // The string table exists for US English in the Windows Latin 1 code page only.
    if (file_name.empty() || language != "0409") return;
    values_ = {
        {"CompanyName", build::kCompanyName},
        {"FileDescription", build::kFileDescription},
        {"FileVersion", build::kFileVersion},
        {"InternalName", build::kInternalName},
        {"LegalCopyright", build::kLegalCopyright},
        {"LegalTrademarks", ""},
        {"ProductName", build::kProductName},
        {"ProductVersion", build::kFileVersion},
        {"Comments", ""},
        {"BuildTime", __DATE__ " " __TIME__},
    };
}

std::string VersionInfo::value(std::string_view name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? std::string{} : it->second;
}

ProductEnvironment ProductEnvironment::from_process() {
    ProductEnvironment env;
    std::error_code ec;
    // The error-code form does not throw. If the link cannot be read the path is empty, so read()
    // finds no values and the program-folder rule is skipped.
    env.program_path = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto get = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::string{value} : std::string{};
    };
    env.data_dir_override = get("PERFORA_DATA_DIR");
    env.home = get("HOME");
    env.xdg_config_home = get("XDG_CONFIG_HOME");
    return env;
}

bool is_system_program_folder(const std::filesystem::path& folder) {
    const std::filesystem::path normal = folder.lexically_normal();
    // Whole path components are compared, so /usr/bin matches while /usr2/bin does not.
    // Normalising first turns /opt/../usr/bin into /usr/bin; symbolic links are not followed.
    auto part = normal.begin();
    if (part == normal.end() || *part != "/") return false;
    ++part;
    return part != normal.end() && *part == "usr";
}

std::string resolve_user_data_folder(const ProductEnvironment& env) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!env.data_dir_override.empty()) {
        const fs::path folder = fs::absolute(env.data_dir_override, ec);
        fs::create_directories(folder, ec);
        return with_trailing_separator(folder.string());
    }
    if (!env.home.empty()) {
        const fs::path shared = fs::path(env.home) / "Documents" / "Perfora" / "PerforaMobile";
        // Unlike the override folder, this one is not created when absent; the next rule decides
        // instead.
        if (fs::is_directory(shared, ec)) return with_trailing_separator(shared.string());
    }
    const fs::path program_folder = env.program_path.parent_path();
    if (!program_folder.empty() && !is_system_program_folder(program_folder) &&
        ::access(program_folder.c_str(), W_OK) == 0) {
        return with_trailing_separator(program_folder.string());
    }
    fs::path config = env.xdg_config_home;
    // With neither XDG_CONFIG_HOME nor HOME set, the result is /tmp/.config/PerforaMobile/.
    if (config.empty()) config = fs::path(env.home.empty() ? "/tmp" : env.home) / ".config";
    const fs::path folder = config / "PerforaMobile";
    fs::create_directories(folder, ec);
    return with_trailing_separator(folder.string());
}

ProductInfo load_product_info(const ProductEnvironment& env) {
    ProductInfo info;
    VersionInfo reader;
    reader.file_name = env.program_path.filename().string();
    reader.read();
    info.file_version = reader.value("FileVersion");
    info.version_key = info.file_version.substr(0, 3);
    info.user_data_folder = resolve_user_data_folder(env);
    return info;
}

}  // namespace perfora
