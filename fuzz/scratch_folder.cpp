/*
 * Creates a uniquely named folder in shared memory or the temporary directory, gives the process
 * one shared instance, and reads and writes whole files as raw bytes.
 */
#include "scratch_folder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace perfora::fuzz {
namespace {

std::filesystem::path scratch_parent() {
    const std::filesystem::path ram_disk = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(ram_disk, ec) && ::access(ram_disk.c_str(), W_OK) == 0)
        return ram_disk;
    return std::filesystem::temp_directory_path();
}

}  // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = (scratch_parent() / "perfora-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the real folder
    // name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScratchFolder& scratch() {
    static ScratchFolder folder;
    return folder;
}

// Replaces whatever the file held before, so nothing of an earlier input remains behind shorter
// bytes.
void write_bytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace perfora::fuzz
