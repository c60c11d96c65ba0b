#include "qt/qt_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <cstring>
#include <thread>

#include "qt/group_advice.h"
#include "qt/qt_log.h"

namespace perfora {
namespace {

constexpr int kHangUpPollMs = 100;
constexpr int kCtsPollMs = 10;
constexpr int kWriteTimeoutMs = 1000;
// A line without a write for this long has ended its send or is held: the pacing thread goes
// back to its ordinary scheduling.
constexpr auto kIdleBeforeLowering = std::chrono::milliseconds(100);

QSerialPort::Parity qt_parity(char parity) {
    switch (parity) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        default:
            return QSerialPort::NoParity;
    }
}

bool is_pseudo_terminal(const std::string& device) {
    char resolved[PATH_MAX];
    if (!::realpath(device.c_str(), resolved)) return false;
    return std::string_view(resolved).starts_with("/dev/pts/");
}

// The test suites set PERFORA_TEST_FORBID_DEVICES: there, a port that resolves to a device
// other than a pseudo-terminal the test made is a fixture that forgot to map its ports, and on
// a shop PC it would be a machine's line. The run stops at once, naming the device.
void refuse_devices_in_test_runs(const std::string& device) {
    const char* forbid = std::getenv("PERFORA_TEST_FORBID_DEVICES");
    if (!forbid || std::string_view(forbid) != "1") return;
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return;
    if (is_pseudo_terminal(device)) return;
    log_to(port_log(), LogLevel::critical,
           "a test run resolved a port to the real device " + device);
    std::abort();
}

}  // namespace

QtSerialPort::QtSerialPort(DeviceResolver resolver, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)) {
    connect(&port_, &QSerialPort::readyRead, this, [this] { announce_input(); });
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Qt 6.4 reports a hang-up as a read error with a stale text; look at the device itself.
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
            error == QSerialPort::WriteError) {
            check_hang_up();
        }
    });
    hang_up_timer_.setInterval(kHangUpPollMs);
    connect(&hang_up_timer_, &QTimer::timeout, this, [this] {
        check_hang_up();
        if (priority_.raised() && WirePacer::Clock::now() - last_write_ > kIdleBeforeLowering) {
            priority_.lower();
        }
    });
    cts_timer_.setInterval(kCtsPollMs);
    connect(&cts_timer_, &QTimer::timeout, this, [this] { poll_cts(); });
}

QtSerialPort::~QtSerialPort() {
    close();
}

std::vector<std::string> QtSerialPort::present_devices() const {
    std::vector<std::string> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        devices.push_back(info.systemLocation().toStdString());
    }
    return devices;
}

void QtSerialPort::set_monitored_events(unsigned events) {
    events_ = events;
    if (port_.isOpen() && (events_ & kEventCts)) {
        cts_timer_.start();
    } else {
        cts_timer_.stop();
    }
}

bool QtSerialPort::open() {
    if (port_.isOpen()) return true;
    device_ = resolver_ ? resolver_(line_.port_number) : std::string{};
    struct stat info {};
    if (device_.empty() || ::stat(device_.c_str(), &info) != 0) {
        last_error_ = "Specified device not found (" + device_ + ").";
        return false;
    }
    refuse_devices_in_test_runs(device_);
    port_.setPortName(QString::fromStdString(device_));
    port_.setBaudRate(line_.baud_rate);
    port_.setDataBits(line_.data_bits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    port_.setParity(qt_parity(line_.parity));
    port_.setStopBits(line_.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    bool opened = port_.open(QIODevice::ReadWrite);
    if (!opened && is_pseudo_terminal(device_) &&
        (line_.data_bits != 8 || line_.parity != 'N')) {
        // A pseudo-terminal keeps neither data bits nor parity, and Qt refuses a port that
        // does not read back what it was set to: one whose last client died mid-transfer
        // reads back 8N1 and would never open again. The frame is the far end's business;
        // the pacing below still counts the format's frame.
        const QString first_error = port_.errorString();
        port_.setDataBits(QSerialPort::Data8);
        port_.setParity(QSerialPort::NoParity);
        opened = port_.open(QIODevice::ReadWrite);
        if (opened) {
            log_to(port_log(), LogLevel::info,
                   device_ +
                       " is a pseudo-terminal that keeps no data bits or parity (" +
                       first_error.toLocal8Bit().toStdString() + "); opened it as 8N1");
        }
    }
    if (!opened) {
        const int code = static_cast<int>(port_.error());
        last_error_ = "Can't open specified device " + device_ + " (Error " + std::to_string(code) +
                      ", " + port_.errorString().toStdString() + ")";
        if (port_.error() == QSerialPort::PermissionError) last_error_ += group_advice(device_);
        return false;
    }
    lost_ = false;
    undelivered_.reset();
    queue_at_last_look_.reset();
    written_since_look_ = 0;
    last_queue_look_ = {};
    // A real UART answers the serial-info request; a pseudo-terminal or a socket does not.
    serial_struct serial{};
    is_uart_ = ::ioctl(static_cast<int>(port_.handle()), TIOCGSERIAL, &serial) == 0;
    pacer_.configure(line_.baud_rate,
                     bits_per_character(line_.data_bits, line_.parity, line_.stop_bits));
    apply_flow();
    hang_up_timer_.start();
    last_cts_ = port_.pinoutSignals().testFlag(QSerialPort::ClearToSendSignal);
    if (events_ & kEventCts) cts_timer_.start();
    log_to(port_log(), LogLevel::debug,
           "port " + std::to_string(line_.port_number) + " is " + device_ + " at " +
               std::to_string(line_.baud_rate) + " " + std::to_string(line_.data_bits) +
               line_.parity + std::to_string(line_.stop_bits) +
               (is_uart_ ? ", a UART" : ", not a UART"));
    return true;
}

void QtSerialPort::close() {
    priority_.lower();
    hang_up_timer_.stop();
    cts_timer_.stop();
    if (port_.isOpen()) port_.close();
}

void QtSerialPort::configure(const LineSettings& line) {
    line_ = line;
    if (port_.isOpen()) apply_flow();
}

void QtSerialPort::apply_flow() {
    port_.setFlowControl(line_.flow.rts_cts ? QSerialPort::HardwareControl
                                            : QSerialPort::NoFlowControl);
    // Qt leaves the terminal's own XON/XOFF alone only when told nothing; make sure the driver
    // never acts on the machine's DC1 and DC3 (the system reads them itself), unless the format
    // gives them to the device: then the driver, or the adapter's chip it passes the setting
    // to, stops the output on the DC3 within a character, wherever our pacing stands. IXANY
    // stays off either way: any byte from the machine would restart the output.
    termios attributes{};
    const int fd = static_cast<int>(port_.handle());
    if (::tcgetattr(fd, &attributes) == 0) {
        attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        if (line_.flow.xon_xoff_in_device && !line_.flow.rts_cts) {
            attributes.c_iflag |= static_cast<tcflag_t>(IXON | IXOFF);
        }
        ::tcsetattr(fd, TCSANOW, &attributes);
    }
    port_.setDataTerminalReady(line_.flow.dtr);
    if (!line_.flow.rts_cts) port_.setRequestToSend(line_.flow.rts);
}

bool QtSerialPort::set_dtr(bool on) {
    // A device without modem lines refuses; the transfer goes on without them.
    if (port_.isOpen()) port_.setDataTerminalReady(on);
    return true;
}

bool QtSerialPort::set_rts(bool on) {
    if (line_.flow.rts_cts) return false;
    if (port_.isOpen() && port_.flowControl() != QSerialPort::HardwareControl) {
        port_.setRequestToSend(on);
    }
    return true;
}

std::optional<int> QtSerialPort::uart_backlog() const {
    const int fd = static_cast<int>(port_.handle());
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return std::nullopt;
    unsigned int lsr = 0;
    const bool transmitter_empty = ::ioctl(fd, TIOCSERGETLSR, &lsr) != 0 || (lsr & TIOCSER_TEMT);
    return queued + (transmitter_empty ? 0 : 1);
}

void QtSerialPort::wait_for_uart(int allowance) {
    // A device that stops the output itself leaves its queue standing while the machine holds:
    // that is a hold (output_held), not a wait of a second.
    int turns_without_progress = 0;
    std::optional<int> last;
    for (int turns = 0; turns < 2000; ++turns) {
        const std::optional<int> backlog = uart_backlog();
        if (!backlog || *backlog <= allowance) return;
        if (line_.flow.xon_xoff_in_device) {
            turns_without_progress = (last && *backlog >= *last) ? turns_without_progress + 1 : 0;
            if (turns_without_progress >= 4) return;
        }
        last = backlog;
        std::this_thread::sleep_for(pacer_.character_time() / 2);
    }
}

void QtSerialPort::wait_until_writable() {
    if (!port_.isOpen() || lost_) return;
    priority_.raise();
    pacer_.before_write();
    // The UART's own count agrees with the budget: what waits in its queue and transmitter,
    // plus this byte, stays within the characters the pacer allows in flight.
    if (is_uart_) wait_for_uart(std::max(1, static_cast<int>(pacer_.budget()) - 1));
}

WriteResult QtSerialPort::write(std::string_view bytes) {
    if (!port_.isOpen() || lost_) return WriteResult::kFailed;
    // A loss found during the write is reckoned with the bytes Qt took of it so far.
    taken_in_write_ = 0;
    const WriteResult result = write_bytes(bytes);
    taken_in_write_ = 0;
    if (result == WriteResult::kFailed) return result;
    note_written(static_cast<std::int64_t>(bytes.size()));
    return result;
}

void QtSerialPort::note_written(std::int64_t bytes) {
    // The driver's queue is asked while the port is there to answer (a device that goes away
    // often takes the answer with it), at most every 2 ms as the network ports ask theirs:
    // not once a byte. The bytes written after the last answer count as undelivered at a
    // loss, which errs the safe way.
    const auto now = WirePacer::Clock::now();
    if (now - last_queue_look_ >= std::chrono::milliseconds(2)) {
        if (const auto queued = queued_output()) {
            queue_at_last_look_ = *queued;
            written_since_look_ = 0;
            last_queue_look_ = now;
            return;
        }
    }
    written_since_look_ += bytes;
}

bool QtSerialPort::input_waiting() {
    if (port_.bytesAvailable() > 0) return true;
    pollfd watch{static_cast<int>(port_.handle()), POLLIN, 0};
    if (::poll(&watch, 1, 0) <= 0) return false;
    if (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        check_hang_up();
        return false;
    }
    return (watch.revents & POLLIN) != 0;
}

WriteResult QtSerialPort::write_paced(char byte) {
    if (!port_.isOpen() || lost_) return WriteResult::kFailed;
    // What Qt still queues from a write that timed out goes first, by Qt, as it would have.
    if (port_.bytesToWrite() > 0) return write(std::string_view(&byte, 1));
    wait_until_writable();
    const int fd = static_cast<int>(port_.handle());
    for (;;) {
        // The last look: nothing may come between it and the write but the system call.
        if (input_waiting()) return WriteResult::kNotTaken;
        if (lost_ || !port_.isOpen()) return WriteResult::kFailed;
        const ssize_t written = ::write(fd, &byte, 1);
        if (written == 1) {
            pacer_.after_write(1);
            last_write_ = WirePacer::Clock::now();
            note_written(1);
            return WriteResult::kWritten;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            check_hang_up();
            return WriteResult::kFailed;
        }
        // No room: a device that stops the output itself is holding it (the machine's DC3).
        if (line_.flow.xon_xoff_in_device) return WriteResult::kNotTaken;
        // Otherwise wait for room, but not past the machine's next word.
        pollfd watch{fd, POLLIN | POLLOUT, 0};
        const int ready = ::poll(&watch, 1, kWriteTimeoutMs);
        if (ready > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            check_hang_up();
            if (lost_) return WriteResult::kFailed;
        }
        if (ready > 0 && (watch.revents & POLLIN)) return WriteResult::kNotTaken;
        if (ready > 0 && (watch.revents & POLLOUT)) continue;
        // Held by the driver (CTS) for a whole second: the byte waits in Qt's queue and goes
        // when it can, as a write that timed out always has.
        return write(std::string_view(&byte, 1));
    }
}

bool QtSerialPort::output_held() const {
    if (!port_.isOpen() || lost_ || !line_.flow.xon_xoff_in_device) return false;
    if (port_.bytesToWrite() > 0) return true;
    if (is_uart_) {
        // The driver's buffer takes bytes while the UART stands: a queue longer than the
        // pacing allows is one the machine holds.
        const std::optional<int> backlog = uart_backlog();
        return backlog && *backlog > std::max(1, static_cast<int>(pacer_.budget()));
    }
    // A pseudo-terminal or an adapter without the serial-info request: a stopped tty has no
    // room for a byte.
    pollfd watch{static_cast<int>(port_.handle()), POLLOUT, 0};
    return ::poll(&watch, 1, 0) == 0;
}

WriteResult QtSerialPort::write_bytes(std::string_view bytes) {
    for (const char byte : bytes) {
        wait_until_writable();
        if (port_.write(&byte, 1) != 1) {
            check_hang_up();
            return WriteResult::kFailed;
        }
        ++taken_in_write_;
        if (!port_.waitForBytesWritten(kWriteTimeoutMs)) {
            check_hang_up();
            if (lost_) return WriteResult::kFailed;
            // Held by the driver (CTS): the byte stays queued and goes when it can.
            if (port_.bytesToWrite() > 0) return WriteResult::kTimedOut;
        }
        pacer_.after_write(1);
        last_write_ = WirePacer::Clock::now();
    }
    return WriteResult::kWritten;
}

void QtSerialPort::announce_input() {
    // Inside read_available the bytes are being taken already; no event for them.
    if (reading_ || !listener_ || !(events_ & kEventRxChar)) return;
    const std::uint64_t taken_before = bytes_taken_;
    const qint64 waiting_before = port_.bytesAvailable();
    listener_->characters_arrived();
    // QSerialPort does not emit readyRead again while its own emission runs. A handler that
    // waits with events processed (the Mazatrol pauses do) lets bytes come in unannounced, and
    // they would sit in the buffer until the machine sends again, which it may never do: it is
    // waiting for our answer to them. Announce such bytes once the handler is done.
    if (!port_.isOpen()) return;
    const qint64 waiting_after = port_.bytesAvailable();
    const auto arrived =
        static_cast<qint64>(bytes_taken_ - taken_before) + waiting_after - waiting_before;
    if (arrived > 0 && waiting_after > 0 && !reannounce_pending_) {
        reannounce_pending_ = true;
        QTimer::singleShot(0, this, [this] {
            reannounce_pending_ = false;
            if (port_.isOpen() && port_.bytesAvailable() > 0) announce_input();
        });
    }
}

bool QtSerialPort::read_available(std::string& out) {
    // A port closed on a device that went away answers every read with the loss.
    if (!port_.isOpen()) return !lost_;
    reading_ = true;
    port_.waitForReadyRead(0);
    reading_ = false;
    // The wait finds a device that went away and Qt closes the port on it: nothing to read.
    if (!port_.isOpen()) return !lost_;
    const QByteArray data = port_.readAll();
    bytes_taken_ += static_cast<std::uint64_t>(data.size());
    out.append(data.constData(), static_cast<std::size_t>(data.size()));
    return !lost_;
}

void QtSerialPort::purge_input() {
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

void QtSerialPort::purge_input_output() {
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::AllDirections);
    port_.readAll();
    pacer_.reset();
}

bool QtSerialPort::cts_hold() const {
    if (!port_.isOpen() || port_.flowControl() != QSerialPort::HardwareControl) return false;
    return !port_.pinoutSignals().testFlag(QSerialPort::ClearToSendSignal);
}

void QtSerialPort::poll_cts() {
    if (!port_.isOpen()) return;
    const bool cts = port_.pinoutSignals().testFlag(QSerialPort::ClearToSendSignal);
    if (cts == last_cts_) return;
    last_cts_ = cts;
    if (listener_ && (events_ & kEventCts)) listener_->cts_changed();
}

void QtSerialPort::check_hang_up() {
    if (!port_.isOpen() || lost_) return;
    pollfd watch{static_cast<int>(port_.handle()), POLLIN, 0};
    const bool gone = ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL));
    struct stat info {};
    if (gone || ::stat(device_.c_str(), &info) != 0) mark_lost();
}

std::optional<std::int64_t> QtSerialPort::queued_output() const {
    if (!port_.isOpen()) return std::nullopt;
    int in_driver = 0;
    if (::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &in_driver) != 0) return std::nullopt;
    const std::int64_t queued = std::int64_t{in_driver} + port_.bytesToWrite();
    // The queue ends with the bytes of a write under way, which fails and counts as not
    // written at all.
    return std::max<std::int64_t>(0, queued - taken_in_write_);
}

void QtSerialPort::mark_lost() {
    undelivered_ = queued_output();
    if (!undelivered_ && queue_at_last_look_)
        undelivered_ = *queue_at_last_look_ + written_since_look_;
    lost_ = true;
    last_error_ = "Device lost (" + device_ + ")";
    // A hung-up descriptor stays readable for ever; closing it stops the notifier spinning.
    close();
    // Told as the network ports tell it: an arrival whose read says the port is gone. A
    // receive, or a send armed for the machine's start, writes nothing that could find out;
    // told later, after whatever call found the loss is over.
    QTimer::singleShot(0, this, [this] {
        if (lost_ && listener_ && (events_ & kEventRxChar)) listener_->characters_arrived();
    });
}

}  // namespace perfora
