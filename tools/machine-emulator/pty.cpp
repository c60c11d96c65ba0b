/*
 * Opens a pseudo-terminal pair, prepares both ends and publishes the slave's name as a symlink,
 * then moves bytes through the master. The constructor makes the link last, so whoever opens the
 * path gets a slave already in raw mode. Reads and writes do not wait, so the caller comes back
 * for the rest.
 */
#include "machine-emulator/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace perfora::machine {

namespace {

// Reads errno, so it has to run straight after the failed call, or after errno was set by hand.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void make_raw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) fail("tcgetattr on the pty slave");
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the input flow-control flags alone; the emulator handles XON/XOFF
    // itself and must see every byte.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With echo on, what the master writes would come back to it and be read as if the terminal
    // had sent it.
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail("tcsetattr on the pty slave");
}

}  // namespace

PseudoTerminal::PseudoTerminal(std::filesystem::path link) : link_(std::move(link)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) fail("posix_openpt");
    try {
        if (::grantpt(master_) != 0) fail("grantpt");
        if (::unlockpt(master_) != 0) fail("unlockpt");
        const char* name = ::ptsname(master_);
        if (!name) fail("ptsname");
        slave_name_ = name;
        slave_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) fail("open " + slave_name_);
        make_raw(slave_);

        const int flags = ::fcntl(master_, F_GETFL);
        if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
            fail("fcntl on the pty master");
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);

        // lstat looks at the link itself, so a dangling link is found and replaced; stat would
        // follow it and fail, and symlink would then fail on the existing name.
        struct stat st {};
        if (::lstat(link_.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                fail("refusing to replace " + link_.string() + ", it is not a symlink");
            }
            if (::unlink(link_.c_str()) != 0) fail("unlink " + link_.string());
        }
        if (::symlink(slave_name_.c_str(), link_.c_str()) != 0) fail("symlink " + link_.string());
        link_created_ = true;
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so both descriptors
        // are closed here. The link needs no care: nothing after its creation can throw.
        if (slave_ >= 0) ::close(slave_);
        ::close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    remove_link();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PseudoTerminal::remove_link() {
    if (!link_created_) return;
    // Cleared first, so the destructor's call after an explicit one does nothing.
    link_created_ = false;
    // Another emulator may have taken the path over since; its link is not ours to remove.
    char target[4096];
    const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    if (n < 0) return;
    target[n] = '\0';
    if (slave_name_ == target) ::unlink(link_.c_str());
}

// Reads until the master has nothing left, which the loop learns from EAGAIN and so needs
// O_NONBLOCK. What was read before an error stays in `out`.
bool PseudoTerminal::read_available(std::string& out) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN: all read. EIO only comes when no slave is open, which cannot happen while
        // we hold ours, so it is an error like any other.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

std::size_t PseudoTerminal::write_some(std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        return 0;
    }
}

}  // namespace perfora::machine
