#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace perfora::testing {

// FIFOs and device nodes made inside a test's own folder, never in /dev.

// A FIFO at the path; false when the system refuses it.
bool make_fifo(const std::filesystem::path& path);
// A character device node with the numbers of the null device (1, 3) at the path. Needs root;
// false when the system refuses it, or when the folder's file system does not let device nodes
// be opened (nodev), so that the caller can skip.
bool make_null_device(const std::filesystem::path& path);

// A block device node whose major number no driver of this system has taken, so that nothing
// could ever reach a disk through it. Needs root; false when refused.
bool make_driverless_block_device(const std::filesystem::path& path);

// Sets the file's (or the link's own) modification time that long into the past.
void set_modified_ago(const std::filesystem::path& path, std::chrono::seconds age);

// What a call made beside a FIFO did: whether it blocked, and what it raised.
struct FifoCall {
    bool blocked = false;
    std::exception_ptr error;
};

// Runs `call` on a thread of its own. A call still blocked after a few seconds is taken to wait
// on the FIFO for ever: the FIFO gets a writer that closes at once, which ends that wait, and
// the result says that it blocked.
FifoCall call_beside_fifo(const std::function<void()>& call, const std::filesystem::path& fifo);

// The text of the FileError (or other exception) held, or "" when there is none.
std::string error_text(const std::exception_ptr& error);

// Names of the entries of a folder, sorted.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace perfora::testing
