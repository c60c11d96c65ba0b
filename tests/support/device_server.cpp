/*
 * Runs a real ser2net process in front of a device and offers two ways into it, RFC 2217 and raw
 * TCP. The constructor calls start(), which picks two ports, writes the configuration, spawns the
 * server and polls listening() until both ports are up; a failed attempt is repeated with new
 * ports, and why_ keeps the reason of the last failure. pid_ links the calls: above 0 there is a
 * child to kill and reap, -1 means there is none. UnansweringListener stands apart and needs only
 * two sockets.
 */
#include "support/device_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/machine_harness.h"

extern char** environ;

namespace perfora::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSer2net = "/usr/sbin/ser2net";

// Port 0 asks the kernel to choose a free port at bind; bound_port() then tells which one it
// chose.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// 0 stands for failure, as no socket is ever bound to port 0.
int bound_port(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

// The inodes of the sockets process `pid` holds.
std::set<std::string> socket_inodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The link reads like "socket:[12345]": 8 characters before the number and one after, so
        // of its 14 characters substr(8, 5) leaves "12345".
        if (target.starts_with("socket:[") && target.ends_with("]")) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    return inodes;
}

}  // namespace

// Binds to port 0, notes the kernel's choice and gives the port back at once, so it is free but
// not reserved when the caller gets it. Returns 0 if there is no socket or the bind fails.
int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const sockaddr_in address = loopback(0);
    int port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        port = bound_port(fd);
    }
    ::close(fd);
    return port;
}

DeviceServer::DeviceServer(const std::string& device, const std::string& line) {
    if (::access(kSer2net, X_OK) != 0) {
        why_ = std::string(kSer2net) + " is missing: install ser2net (dev/setup does)";
        return;
    }
    // Another program may take a port between our look and ser2net's bind: then try others.
    for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
        ready_ = start(device, line);
    }
}

DeviceServer::~DeviceServer() {
    kill();
}

bool DeviceServer::start(const std::string& device, const std::string& line) {
    // An earlier attempt may have timed out with its server still running; end it before pid_ is
    // overwritten, or nothing could reap it.
    kill();
    rfc2217_port_ = free_loopback_port();
    tcp_port_ = free_loopback_port();
    // The first port is released before the second is asked for, so the kernel may hand out the
    // same one twice.
    if (rfc2217_port_ == 0 || tcp_port_ == 0 || rfc2217_port_ == tcp_port_) {
        why_ = "no free loopback port";
        return false;
    }
    const std::string config = dir_.file("ser2net.yaml").string();
    std::ostringstream yaml;
    // kickolduser: a terminal that reopens its port before the server has seen the old
    // connection go is let in, not refused.
    yaml << "%YAML 1.1\n---\n"
         << "connection: &rfc2217\n"
         << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
         << "  connector: serialdev," << device << "," << line << ",local\n"
         << "  options:\n    kickolduser: true\n    mdns: false\n"
         << "connection: &raw\n"
         << "  accepter: tcp,127.0.0.1," << tcp_port_ << "\n"
         << "  connector: serialdev," << device << "," << line << ",local\n"
         << "  options:\n    kickolduser: true\n    mdns: false\n";
    write_file(config, yaml.str());

    const std::string log_path = dir_.file("ser2net.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Appending keeps the output of earlier attempts in the log. Stdout must be opened before the
    // dup2 below, which points stderr at the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string pid_file = dir_.file("ser2net.pid").string();
    // With -n ser2net stays in the foreground, so pid_ is the server itself, which listening() and
    // kill() rely on.
    std::vector<std::string> args = {kSer2net, "-n", "-u", "-c", config, "-P", pid_file};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, kSer2net, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. After a failure pid_ has no defined value, so
    // it is reset before kill() can use it.
    if (rc != 0) {
        pid_ = -1;
        why_ = "cannot start ser2net";
        return false;
    }
    // The wait ends on either of two outcomes, both ports listening or the child gone; pid_ tells
    // them apart afterwards. The waitpid here also reaps the child, so kill() has nothing left to
    // do.
    const bool up = eventually([&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;  // it ended: look no further
        }
        return listening(rfc2217_port_) && listening(tcp_port_);
    });
    if (up && pid_ > 0) return true;
    why_ = "ser2net did not listen on 127.0.0.1:" + std::to_string(rfc2217_port_) + " and " +
           std::to_string(tcp_port_) + ": " + log();
    return false;
}

// The inode check matters because another program may have taken the port: a connection would then
// succeed, but not to this server.
bool DeviceServer::listening(int port) const {
    // A LISTEN entry (state 0A) on the port that is one of ser2net's own sockets.
    const std::set<std::string> inodes = socket_inodes(pid_);
    std::ifstream tcp("/proc/net/tcp");
    std::string row;
    std::getline(tcp, row);  // the heading
    char wanted[16];
    // The table gives ports as four upper-case hex digits after the address: port 8080 is looked
    // for as ":1F90".
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(tcp, row)) {
        std::istringstream fields(row);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (state == "0A" && local.ends_with(wanted) && inodes.count(inode)) return true;
    }
    return false;
}

std::string DeviceServer::rfc2217_address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port_);
}

std::string DeviceServer::tcp_address() const {
    return "tcp://127.0.0.1:" + std::to_string(tcp_port_);
}

void DeviceServer::kill() {
    // Makes repeated calls harmless, and keeps -1 away from ::kill, where it would mean every
    // process we may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string DeviceServer::log() const {
    std::error_code error;
    // No log exists until a server has been spawned; that gives an empty string.
    if (!std::filesystem::exists(dir_.file("ser2net.log"), error)) return {};
    return read_file(dir_.file("ser2net.log"));
}

UnansweringListener::UnansweringListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any) ||
        ::listen(listener_, 0) != 0) {
        // port_ stays 0, which tells the test that the set-up failed.
        return;
    }
    port_ = bound_port(listener_);
    // The backlog of 0 holds one connection; this one fills it and is never accepted.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port_);
    // The kernel completes this connection without an accept, so the blocking connect returns
    // while the connection stays in the queue. Both sockets must stay open as long as the port is
    // to be silent.
    if (::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        port_ = 0;
    }
}

UnansweringListener::~UnansweringListener() {
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace perfora::testing
