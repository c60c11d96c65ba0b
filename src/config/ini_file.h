#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

// Raised when a write to the settings file cannot be completed. The text names the file.
class IniWriteError : public std::runtime_error {
  public:
    explicit IniWriteError(const std::filesystem::path& path);
};

// Values longer than this are cut when read, as the old private-profile reader did.
inline constexpr std::size_t kIniValueLimit = 2047;

// dnc.ini, read and written by the rules of the Windows private-profile functions that shops'
// existing files were made with:
//  - section and key names compare without regard to letter case;
//  - a value is the text after the first '=', trimmed, with one pair of enclosing quotes
//    removed, cut to 2047 characters;
//  - a missing file, section or key reads as the caller's default;
//  - writing replaces a key where it stands or appends it to the end of its section; a new
//    section goes to the end of the file.
// Every call opens, reads or writes, and closes the file, so a hand edit takes effect at once.
// Writes go to a temporary file beside dnc.ini that is then renamed over it: a crash or a full
// disk in the middle of a save leaves the previous file whole.
// The file is UTF-8; a line that is not valid UTF-8 is read as Windows-1252, so a file carried
// over from a Windows PC keeps its accented folder names.
class IniFile {
  public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    std::string read_string(std::string_view section, std::string_view key,
                            std::string_view default_value) const;
    // Decimal, or hexadecimal after "$" or "0x"; any other text gives the default.
    int read_integer(std::string_view section, std::string_view key, int default_value) const;
    // True for a non-zero integer; the default when the value is no integer.
    bool read_bool(std::string_view section, std::string_view key, bool default_value) const;

    // Every section header in file order (a name that appears twice is listed twice).
    std::vector<std::string> section_names() const;
    // The keys of the first section of that name, in the order they stand.
    std::vector<std::string> key_names(std::string_view section) const;

    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_integer(std::string_view section, std::string_view key, int value);
    void write_bool(std::string_view section, std::string_view key, bool value);
    // Removes the first section of that name with all its lines.
    void erase_section(std::string_view section);

  private:
    std::filesystem::path path_;
};

// Parses an integer the way the settings reader does; false when the text is no integer.
bool parse_ini_integer(std::string_view text, int& value);

}  // namespace perfora
