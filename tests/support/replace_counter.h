#pragma once

#include <filesystem>
#include <string>

namespace perfora::testing {

// Counts how often a file of a folder is replaced (a file renamed onto its name) or written
// and closed in place, by watching the folder with inotify from construction on.
class ReplaceCounter {
  public:
    ReplaceCounter(const std::filesystem::path& folder, std::string name);
    ~ReplaceCounter();
    ReplaceCounter(const ReplaceCounter&) = delete;
    ReplaceCounter& operator=(const ReplaceCounter&) = delete;

    // The writes of the file seen so far.
    int writes();

  private:
    int fd_ = -1;
    std::string name_;
    int writes_ = 0;
};

}  // namespace perfora::testing
