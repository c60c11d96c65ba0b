#include "qt/network_port.h"

#include "qt/network_connect.h"
#include "qt/qt_log.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace perfora {
namespace {

constexpr int kWriteTimeoutMs = 1000;
// A peer that goes silent without closing (a box switched off, a pulled cable) must read as
// a lost port within about a second: data left unacknowledged for a second ends the
// connection during a send; while nothing is sent, a keepalive probe goes after a second of
// silence and the same limit ends the connection when it is not answered (the kernel counts
// keepalive time in whole seconds, so an idle line takes about two).
constexpr int kKeepAliveIdleS = 1;
constexpr int kKeepAliveIntervalS = 1;
constexpr int kKeepAliveProbes = 1;
constexpr unsigned kUnacknowledgedLimitMs = 1000;
// Bytes our kernel keeps unsent before the line counts as held by the device: a shut window,
// not the few that a congestion window holds back for a moment.
constexpr int kHeldUnsentBytes = 32;
// A line without a write for this long has ended its send or is held: the writing thread goes
// back to its ordinary scheduling.
constexpr auto kIdleBeforeLowering = std::chrono::milliseconds(100);

bool is_loopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    if (!host.starts_with("127.")) return false;
    for (const char c : host) {
        if (c != '.' && (c < '0' || c > '9')) return false;
    }
    return true;
}

// The test suites set PERFORA_TEST_FORBID_DEVICES: there, a port that resolves to a host off
// this computer is a fixture that forgot to map its ports, and the run stops before anything
// is sent anywhere.
void refuse_remote_hosts_in_test_runs(const PortAddress& address, const std::string& text) {
    const char* forbid = std::getenv("PERFORA_TEST_FORBID_DEVICES");
    if (!forbid || std::string_view(forbid) != "1" || is_loopback(address.host)) return;
    // A name under .invalid never resolves (RFC 6761): nothing can reach a host through it.
    if (address.host.ends_with(".invalid")) return;
    log_to(network_log(), LogLevel::critical,
           "a test run resolved a port to the remote address " + text);
    std::abort();
}

void tune_socket(QTcpSocket& socket) {
    // Nagle would hold a byte back until the one before it is acknowledged: bytes must leave
    // when the pacing lets them, not in bunches.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket.socketDescriptor());
    const int idle = kKeepAliveIdleS;
    const int interval = kKeepAliveIntervalS;
    const int probes = kKeepAliveProbes;
    const unsigned unacknowledged = kUnacknowledgedLimitMs;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
}

// Resets a flag when the scope ends, also by an exception from a handler.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

NetworkPort::NetworkPort(DeviceResolver resolver, PortKind kind, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)), kind_(kind) {
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        take_socket_bytes();
        if (!reading_ && !opening_ && session_open_) announce();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { connection_ended(); });
    connect(&socket_, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // A wait that ran out is reported as an error too; the connection is fine.
                if (error != QAbstractSocket::SocketTimeoutError) connection_ended();
            });
    idle_timer_.setInterval(static_cast<int>(kIdleBeforeLowering.count()));
    connect(&idle_timer_, &QTimer::timeout, this, [this] {
        if (WirePacer::Clock::now() - last_write_ <= kIdleBeforeLowering) return;
        priority_.lower();
        idle_timer_.stop();
    });
}

NetworkPort::~NetworkPort() {
    listener_ = nullptr;
    close();
}

void NetworkPort::configure(const LineSettings& line) {
    line_ = line;
    if (session_open_) send_flow();
}

bool NetworkPort::open() {
    if (session_open_) return true;
    address_text_ = resolver_ ? resolver_(line_.port_number) : std::string{};
    address_ = parse_port_address(address_text_);
    if (!address_.usable()) {
        last_error_ = address_.error;
        return false;
    }
    if (address_.kind != kind_) {
        last_error_ = "Invalid port address \"" + address_text_ + "\" for this port";
        return false;
    }
    refuse_remote_hosts_in_test_runs(address_, address_text_);

    socket_.abort();
    input_.clear();
    lost_ = false;
    loss_announced_ = false;
    cts_ = false;
    cts_known_ = false;
    cts_event_due_ = false;
    suspended_ = false;
    socket_bytes_ = 0;
    program_bytes_ = 0;
    acknowledged_.reset();
    undelivered_.reset();
    FlagScope opening(opening_);
    std::string why;
    if (!connect_socket(socket_, address_.host, address_.tcp_port, connect_timeout_ms_, why)) {
        last_error_ = "Cannot connect to " + address_text_ + " (" + why + ")";
        return false;
    }
    tune_socket(socket_);
    pacer_.configure(line_.baud_rate,
                     bits_per_character(line_.data_bits, line_.parity, line_.stop_bits));
    if (!start_session()) {
        socket_.abort();
        return false;
    }
    session_open_ = true;
    log_to(network_log(), LogLevel::debug,
           address_text_ + " connected; the sending is paced at " +
               std::to_string(line_.baud_rate) + " baud");
    // What the machine sent while the session started is announced as it would have been.
    if (!input_.empty()) schedule_announce();
    return true;
}

bool NetworkPort::fail_open(const std::string& why) {
    last_error_ = "Cannot open " + address_text_ + " (" + why + ")";
    return false;
}

void NetworkPort::close() {
    priority_.lower();
    idle_timer_.stop();
    session_open_ = false;
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        // A polite end lets the server give its device free at once for the next connection.
        socket_.flush();
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.waitForDisconnected(200);
    }
    socket_.abort();
}

bool NetworkPort::connected() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void NetworkPort::log_once(LogLevel level, const std::string& text) {
    if (!logged_.insert(text).second) return;
    log_to(network_log(), level, text);
}

void NetworkPort::send_raw(std::string_view bytes) {
    if (!connected() || bytes.empty()) return;
    if (socket_.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) {
        connection_ended();
        return;
    }
    socket_bytes_ += static_cast<std::int64_t>(bytes.size());
    socket_.flush();
}

bool NetworkPort::wait_for_input(int milliseconds) {
    if (!connected()) return false;
    socket_.waitForReadyRead(milliseconds);
    take_socket_bytes();
    return connected();
}

void NetworkPort::take_socket_bytes() {
    while (socket_.bytesAvailable() > 0) {
        const QByteArray bytes = socket_.readAll();
        take_input(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

void NetworkPort::connection_ended() {
    if (!session_open_ || lost_) return;
    // The last bytes the server sent before it closed are the machine's: keep them.
    take_socket_bytes();
    priority_.lower();
    idle_timer_.stop();
    // Acknowledgements after the last look are not counted: the count errs towards bytes
    // not delivered, so a Resume sends a line again rather than skips one.
    undelivered_ = program_bytes_ - std::min(program_bytes_, acknowledged_.delivered());
    lost_ = true;
    session_open_ = false;
    last_error_ =
        "Connection lost (" + address_text_ + ": " + socket_.errorString().toStdString() + ")";
    socket_.abort();
    schedule_announce();
}

bool NetworkPort::set_dtr(bool on) {
    if (session_open_) send_dtr(on);
    return true;
}

bool NetworkPort::set_rts(bool on) {
    if (line_.flow.rts_cts) return false;
    if (session_open_) send_rts(on);
    return true;
}

void NetworkPort::wait_until_writable() {
    if (!session_open_) return;
    // As on a local port: a byte goes when the line's character time lets it, so only as
    // many are on their way to the server's UART as the pacer allows.
    priority_.raise();
    if (priority_.raised() && !idle_timer_.isActive()) idle_timer_.start();
    pacer_.before_write();
    if (!suspended_) return;
    QElapsedTimer clock;
    clock.start();
    while (suspended_ && session_open_ && clock.elapsed() < kWriteTimeoutMs) {
        wait_for_input(10);
    }
}

WriteResult NetworkPort::write(std::string_view bytes) {
    std::int64_t taken = 0;
    for (const char byte : bytes) {
        wait_until_writable();
        if (session_open_) {
            send_raw(frame_output(std::string_view(&byte, 1)));
            acknowledged_.wrote(socket_bytes_, program_bytes_ + ++taken);
        }
        if (session_open_ && socket_.bytesToWrite() > 0)
            socket_.waitForBytesWritten(kWriteTimeoutMs);
        if (!session_open_) {
            // The caller learns of the loss from this failure; no arrival needs to tell it.
            if (lost_) loss_announced_ = true;
            return WriteResult::kFailed;
        }
        sample_acknowledged();
        pacer_.after_write(1);
        last_write_ = WirePacer::Clock::now();
        // The server does not take more (its line is held): the byte waits in the socket and
        // goes when it can, as a local driver holds it.
        if (socket_.bytesToWrite() > 0) {
            program_bytes_ += static_cast<std::int64_t>(bytes.size());
            return WriteResult::kTimedOut;
        }
    }
    program_bytes_ += static_cast<std::int64_t>(bytes.size());
    return WriteResult::kWritten;
}

WriteResult NetworkPort::write_paced(char byte) {
    if (!session_open_) return WriteResult::kFailed;
    wait_until_writable();
    if (!session_open_) return WriteResult::kFailed;
    // The last look before the byte goes: a DC3 that came after the engine's read is read
    // first. Only data counts; a telnet message is taken here and done with.
    pollfd watch{static_cast<int>(socket_.socketDescriptor()), POLLIN, 0};
    if (::poll(&watch, 1, 0) > 0) {
        FlagScope reading(reading_);
        socket_.waitForReadyRead(0);
        take_socket_bytes();
    }
    if (!session_open_) {
        // As a write that finds the loss: the caller learns of it from this failure.
        if (lost_) loss_announced_ = true;
        return WriteResult::kFailed;
    }
    if (!input_.empty()) return WriteResult::kNotTaken;
    if (line_.flow.xon_xoff_in_device && output_held()) return WriteResult::kNotTaken;
    return write(std::string_view(&byte, 1));
}

bool NetworkPort::output_held() const {
    if (!session_open_ || !line_.flow.xon_xoff_in_device) return false;
    if (suspended_ || socket_.bytesToWrite() > 0) return true;
    int unsent = 0;
    const int fd = static_cast<int>(socket_.socketDescriptor());
    return ::ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > kHeldUnsentBytes;
}

std::optional<double> NetworkPort::round_trip_ms() const {
    if (!connected()) return std::nullopt;
    tcp_info info{};
    socklen_t size = sizeof info;
    const int fd = static_cast<int>(socket_.socketDescriptor());
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_rtt == 0) {
        return std::nullopt;
    }
    // The smoothed round trip and twice its mean deviation: on a link that jitters, the DC3
    // that matters is the one that took long.
    return (info.tcpi_rtt + 2.0 * info.tcpi_rttvar) / 1000.0;
}

void NetworkPort::sample_acknowledged() {
    if (!connected()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_sample_ < kSampleEvery) return;
    last_sample_ = now;
    // A connection the kernel has given up may have dropped its queue: only an established
    // one's count says what the peer acknowledged.
    const int fd = static_cast<int>(socket_.socketDescriptor());
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        info.tcpi_state != TCP_ESTABLISHED) {
        return;
    }
    int unacknowledged = 0;  // in the kernel, sent or not
    if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) return;
    acknowledged_.acknowledged(socket_bytes_ - unacknowledged - socket_.bytesToWrite());
}

bool NetworkPort::read_available(std::string& out) {
    if (session_open_) {
        FlagScope reading(reading_);
        // The send looks for an XOFF before every byte: take what the kernel holds now
        // rather than at the next pump.
        pollfd watch{static_cast<int>(socket_.socketDescriptor()), POLLIN, 0};
        if (::poll(&watch, 1, 0) > 0) socket_.waitForReadyRead(0);
        take_socket_bytes();
        // A held send reads before every look: what was acknowledged meanwhile counts.
        sample_acknowledged();
    }
    out += input_;
    input_.clear();
    // As a local port: what came before the end is handed out, and the read says the end.
    if (lost_) loss_announced_ = true;
    return !lost_;
}

void NetworkPort::purge_input() {
    if (!session_open_) return;
    take_socket_bytes();
    input_.clear();
    send_purge(false);
}

void NetworkPort::purge_input_output() {
    if (!session_open_) return;
    take_socket_bytes();
    input_.clear();
    send_purge(true);
    pacer_.reset();
}

bool NetworkPort::cts_hold() const {
    // A server that never reported its modem lines holds nothing of ours: its own driver
    // does the hardware handshake on its line.
    return session_open_ && line_.flow.rts_cts && cts_known_ && !cts_;
}

void NetworkPort::cts_reported(bool cts) {
    // The first report is the state at the open, as a local port reads it there: only what
    // follows is a change.
    const bool changed = cts_known_ && cts != cts_;
    cts_ = cts;
    cts_known_ = true;
    if (!changed) return;
    cts_event_due_ = true;
    schedule_announce();
}

void NetworkPort::schedule_announce() {
    if (announce_pending_) return;
    announce_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        announce_pending_ = false;
        announce();
    });
}

void NetworkPort::announce() {
    if (announcing_ || reading_ || opening_ || !listener_) return;
    take_socket_bytes();
    const std::uint64_t before = bytes_in_;
    {
        FlagScope announcing(announcing_);
        if (cts_event_due_) {
            cts_event_due_ = false;
            if (events_ & kEventCts) listener_->cts_changed();
        }
        const bool loss_news = lost_ && !loss_announced_;
        if ((events_ & kEventRxChar) && (!input_.empty() || loss_news)) {
            // The loss is told once; the handler's read says it (false).
            if (lost_) loss_announced_ = true;
            listener_->characters_arrived();
        }
    }
    // A handler that pumps events lets bytes in that no one announces (the socket does not
    // signal again while its own signal runs): tell of them once the handler is done, but
    // only of new ones, so that a handler that leaves bytes unread is not called for ever.
    take_socket_bytes();
    const bool arrived_meanwhile = bytes_in_ != before && !input_.empty();
    if (arrived_meanwhile || cts_event_due_ ||
        (lost_ && !loss_announced_ && (events_ & kEventRxChar))) {
        schedule_announce();
    }
}

}  // namespace perfora
