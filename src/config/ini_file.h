#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace perfora {

struct IniDocument;
struct IniSnapshot;

// Raised when a write to the settings file cannot be completed: "Unable to write to <path>.
// <reason>", the reason being the system's ("Permission denied") or what the layer refused.
class IniWriteError : public std::runtime_error {
  public:
    IniWriteError(const std::filesystem::path& path, const std::string& reason);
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
// A lookup takes the file's lines as last read while the file is still the one that was read
// (the same device, inode, size, modification and change times), so a settings file of
// hundreds of thousands of sections is read once, not once per key; any change to it, a hand
// edit or another program's write, is read at the next lookup. A file changed too recently
// for its timestamps to show a further change is read again at every lookup until it has aged.
// Every write reads the file afresh and writes it; an open IniTransaction holds the lines it
// writes in memory, until its commit. One thread at a time, as everything of one machine line.
// Writes go to a temporary file beside dnc.ini that is then renamed over it: a crash or a full
// disk in the middle of a save leaves the previous file whole.
// What is written reads back as written: section and key names lose their line ends and outer
// blanks on the way in (ini_name), as the reader would take them off; a value that the reader
// would trim or unquote is written inside one more pair of double quotes; a key name that the
// reader would take for a section, a comment or part of a value, and a value longer than the
// reader keeps, are refused with IniWriteError.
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
    friend class IniTransaction;

    // Applies an edit to the open transaction's lines, or to the file's lines and writes them
    // back; `edit` returns false when it changed nothing.
    void apply(const std::function<bool(IniDocument&)>& edit);
    // The file's lines for a lookup: those last read while the file is unchanged, else read now.
    std::shared_ptr<const IniSnapshot> file_snapshot() const;

    std::filesystem::path path_;
    mutable std::shared_ptr<const IniSnapshot> snapshot_;
    // The lines of an open transaction; null between transactions.
    std::shared_ptr<IniDocument> pending_;
    bool pending_changed_ = false;
};

// Gathers every write made through the IniFile while it is open into one write of the file, at
// commit(): a settings save that touches twenty keys replaces dnc.ini once, so a kill or a
// power cut leaves either all of it or none of it. Reads through the IniFile meanwhile see the
// writes made so far. The file ends up byte for byte as the same writes one by one would leave
// it. A transaction opened inside another one joins it and only the outermost one writes; the
// outermost one, ended without commit() (an exception on the way), drops every write made
// while it was open.
class IniTransaction {
  public:
    // Reads the file; raises IniWriteError when it exists but cannot be read.
    explicit IniTransaction(IniFile& ini);
    ~IniTransaction();
    IniTransaction(const IniTransaction&) = delete;
    IniTransaction& operator=(const IniTransaction&) = delete;

    // Writes the file once, if anything was written; raises IniWriteError.
    void commit();

  private:
    IniFile& ini_;
    bool outermost_;
    bool done_ = false;
};

// A section or key name as the file holds it and the reader gives it back: line ends turned
// to blanks (so a name never starts a line of its own), blanks at both ends removed.
std::string ini_name(std::string_view name);

// Parses an integer the way the settings reader does; false when the text is no integer.
bool parse_ini_integer(std::string_view text, int& value);

}  // namespace perfora
