#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace perfora::fuzz {

// A folder of the run's own for the readers that take a path (dnc.ini, program files, Mazatrol
// files). It lives on the RAM disk when the machine has one: every atomic write ends in an
// fsync, which on a real disk would cut a fuzz run to a few inputs a second.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder with a trailing separator, as the core names folders.
    std::string folder() const { return path_.string() + "/"; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// The one scratch folder of this process, removed when the process ends normally.
ScratchFolder& scratch();

void write_bytes(const std::string& path, std::string_view bytes);
std::string read_bytes(const std::string& path);

}  // namespace perfora::fuzz
