/*
 * Builds unusual files for tests and runs calls beside a FIFO they may block on. The makers report
 * refusal as false, while set_modified_ago throws. call_beside_fifo hands back an exception as a
 * value, which error_text turns into a string.
 */
#include "support/special_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace perfora::testing {

bool make_fifo(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool make_null_device(const std::filesystem::path& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return false;
    // A folder mounted nodev holds the node but refuses to open it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.c_str());
        // The node is unlinked first, so this false result leaves none behind.
        return false;
    }
    ::close(fd);
    return true;
}

bool make_driverless_block_device(const std::filesystem::path& path) {
    std::ifstream devices("/proc/devices");
    std::set<unsigned> taken;
    bool block = false;
    for (std::string line; std::getline(devices, line);) {
        // Character devices have majors of their own and are listed first, so numbers count only
        // from the block heading on.
        if (line.starts_with("Block devices")) block = true;
        unsigned major = 0;
        if (block && std::sscanf(line.c_str(), "%u", &major) == 1) taken.insert(major);
    }
    // Without that heading taken would be empty and every major would look free.
    if (!block) return false;
    // Majors 240 to 254 are set aside for local and experimental use.
    for (unsigned major = 240; major <= 254; ++major) {
        // The first free major settles it: with 240 and 241 taken, 242 is used, and if mknod fails
        // there, 243 isn't tried.
        if (taken.contains(major)) continue;
        return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(major, 0)) == 0;
    }
    return false;
}

void set_modified_ago(const std::filesystem::path& path, std::chrono::seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Index 0 is the access time, set to now; only the modification time at index 1 moves back.
    timespec times[2] = {now, now};
    times[1].tv_sec -= static_cast<time_t>(age.count());
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat failed on " + path.string());
}

FifoCall call_beside_fifo(const std::function<void()>& call, const std::filesystem::path& fifo) {
    // The task stores what the call throws in the future; an exception escaping the thread itself
    // would end the program.
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    FifoCall result;
    if (done.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        result.blocked = true;
        // The blocked open counts as the reader, so this open succeeds and lets it go on to
        // an empty read.
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // With O_NONBLOCK the open fails at once when no reader is there, so the loop can
            // check the call again instead of hanging.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    runner.join();
    try {
        done.get();
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

std::string error_text(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so the empty case has to leave first.
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is no std::exception";
    }
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting is what makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace perfora::testing
