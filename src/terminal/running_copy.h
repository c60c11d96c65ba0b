#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace perfora {

// The copy of a text receive kept on disk while it runs, so that a crash of the terminal
// itself (a kill, a power cut) cannot take what the machine already punched out. It lives in
// received/ as received-<UTC time>.partial until the program's own name is known, then as
// O1234-<UTC time>.nc.partial; an older file is never replaced.
//
// Every whole line goes to the file with one write(2) as it completes, and the file is synced
// at most once a second: a receive runs at line rate and must never wait on the disk.
// Whatever goes wrong with the file, the receive goes on; the copy just stops growing.
class RunningCopy {
  public:
    RunningCopy() = default;
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;
    ~RunningCopy();  // closes the file and leaves it where it is

    // Creates the file in `folder` (made when missing). False, with the reason, when it could
    // not be made; nothing is running then.
    bool start(const std::string& folder, std::chrono::system_clock::time_point when,
               std::string& error);
    bool running() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // One line as it will be saved: its bytes and its line end.
    void append(std::string_view bytes);
    // The program's own file name (O1234.nc) is known: the file takes it, once.
    void name_after(const std::string& program_file_name);

    // The receive is over and its text is safe elsewhere: the running copy goes.
    void discard();
    // The receive is over and nothing else holds its text: the file stays as it is.
    void keep();

  private:
    void close_file();

    int fd_ = -1;
    std::string path_;
    std::string folder_;
    std::string stamp_;
    bool named_ = false;
    std::chrono::steady_clock::time_point last_sync_{};
};

}  // namespace perfora
