// Files that must never replace another: kept copies, and programs saved without leave to
// overwrite.
#include "text/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/path_util.h"
#include "text/text_file.h"

namespace perfora {
namespace {

void write_all(int fd, std::string_view content, const std::string& path) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw file_error("Cannot write file", path, n < 0 ? errno : ENOSPC);
        content.remove_prefix(static_cast<std::size_t>(n));
    }
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A file system without hard links (a FAT stick): the name is taken with O_EXCL, which never
// replaces a file either, and the bytes are written into it.
bool write_exclusively(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw file_error("Cannot create file", path, errno);
    }
    try {
        write_all(fd, content, path);
        if (::fsync(fd) != 0) throw file_error("Cannot write file", path, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    ::close(fd);
    sync_folder(folder_part(path));
    return true;
}

}  // namespace

bool write_new_file_atomically(const std::string& path, std::string_view content) {
    const std::string folder = folder_part(path);
    std::string temporary = folder + "." + name_part(path) + ".perfora-tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw file_error("Cannot create file", path, errno);
    try {
        write_all(fd, content, path);
        if (::fsync(fd) != 0) throw file_error("Cannot write file", path, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    // link() fails on an existing name where rename() would replace it.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) {
        sync_folder(folder);
        return true;
    }
    if (link_error == EEXIST) return false;
    if (link_error == EPERM || link_error == ENOTSUP || link_error == EOPNOTSUPP ||
        link_error == EMLINK) {
        return write_exclusively(path, content);
    }
    throw file_error("Cannot create file", path, link_error);
}

}  // namespace perfora
