#pragma once

#include <sys/resource.h>

#include <csignal>

namespace perfora::testing {

// While it lives, no file this process writes may grow beyond `bytes`: the write that would
// go past the limit fails with EFBIG, as on a disk or a quota that is full, instead of the
// process being killed by SIGXFSZ. Files are written with the limit in place; the test's
// own files are made before and checked after.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = SIG_DFL;
};

}  // namespace perfora::testing
