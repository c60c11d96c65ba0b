#pragma once

// A serial device server for the tests: Debian's ser2net (version 4) on 127.0.0.1 in front
// of a device (the emulator's pty), with one RFC 2217 accepter and one raw TCP accepter, on
// free loopback ports. Plain POSIX, started and stopped by the test. And the other ends a
// network port can meet: a port where nothing listens, and one that never answers.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace perfora::testing {

// A free TCP port on 127.0.0.1 at the moment of asking.
int free_loopback_port();

class DeviceServer {
  public:
    // `line` is ser2net's default for the device ("9600n81"); RFC 2217 changes it per
    // connection.
    explicit DeviceServer(const std::string& device, const std::string& line = "9600n81");
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    // True once both accepters listen; else why() says what went wrong.
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    std::string rfc2217_address() const;
    std::string tcp_address() const;
    int rfc2217_port() const { return rfc2217_port_; }
    int tcp_port() const { return tcp_port_; }

    // The server dies at once (SIGKILL), as a box loses power: its connections end.
    void kill();
    // What ser2net wrote to its stdout and stderr.
    std::string log() const;

  private:
    bool start(const std::string& device, const std::string& line);
    bool listening(int port) const;

    TempDir dir_;
    pid_t pid_ = -1;
    int rfc2217_port_ = 0;
    int tcp_port_ = 0;
    bool ready_ = false;
    std::string why_;
};

// A listening socket on 127.0.0.1 that never accepts: its one-place backlog is filled by a
// connection of its own, so the kernel drops every further connection request unanswered,
// as a host that has gone off the network does.
class UnansweringListener {
  public:
    UnansweringListener();
    ~UnansweringListener();
    UnansweringListener(const UnansweringListener&) = delete;
    UnansweringListener& operator=(const UnansweringListener&) = delete;

    int port() const { return port_; }

  private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

}  // namespace perfora::testing
