/*
 * Passes calls on to one attached serial port and hands that port's two events to the engine's
 * callbacks one at a time. An event that comes while a handler runs or a hold is in force leaves a
 * flag, and a one-shot timer delivers it later from the event loop. Writes share one tally of
 * bytes taken, and the outcome of the latest stays behind for last_write_failed(). Opening
 * configures the port from the loaded format, opens it and then raises DTR where the handshake
 * asks for it, so attach() has to come before it.
 */
#include "serial/serial_link.h"

#include <algorithm>
#include <array>

#include "text/code_page.h"
#include "config/machine_format.h"
#include "config/translations.h"
#include "serial/transfer_host.h"

namespace perfora {
namespace {

// The port is closed for this long before it may open again: drivers and USB adapters need
// the pause to let go of the device.
constexpr int kCloseSettleMs = 300;

}  // namespace

bool is_understood_baud_rate(int rate) {
    // The last three are the rates of newer controls and of serial device servers.
    static constexpr std::array<int, 12> kRates = {110,   300,   600,   1200,  2400,  4800,
                                                   9600,  14400, 19200, 38400, 57600, 115200};
    for (int r : kRates) {
        if (r == rate) return true;
    }
    return false;
}

// The listener goes first, so that closing the port cannot call back into a link that is being
// destroyed. The link does not own the port, which must therefore outlive it.
SerialLink::~SerialLink() {
    if (port_) {
        port_->set_listener(nullptr);
        port_->close();
    }
}

SerialLink::SerialLink(EventLoop& loop)
    : loop_(loop),
      held_events_timer_(create_one_shot_timer(loop, 0, [this] { deliver_held_events(); })) {}

void SerialLink::attach(SerialPort& port, const LiveSettings& live, TransferDisplay& display) {
    port_ = &port;
    live_ = &live;
    display_ = &display;
    // Hooked up last: an event that comes at once finds the pointers above already set.
    port_->set_listener(this);
}

// --- events ---------------------------------------------------------------------------------

void SerialLink::characters_arrived() {
    deliver(rx_held_, on_bytes_arrived);
}

void SerialLink::cts_changed() {
    deliver(cts_held_, on_cts_changed);
}

void SerialLink::hold_port_events(bool hold) {
    event_holds_ += hold ? 1 : -1;
    if (event_holds_ < 0) event_holds_ = 0;
    // Holds are counted: after two holds, the first release leaves 1 and delivers nothing, the
    // second reaches 0 and starts the timer. The handler is not called from here because
    // HeldPortEvents releases in its destructor, where an exception from a handler would end the
    // program.
    if (event_holds_ == 0 && (rx_held_ || cts_held_)) held_events_timer_->start();
}

// What is held is a flag, not a count: three arrivals during one handler give one later call, so a
// handler has to take everything that is waiting rather than one event's worth.
void SerialLink::deliver(bool& held, const std::function<void()>& handler) {
    if (in_port_handler_ || event_holds_ > 0) {
        held = true;
        return;
    }
    in_port_handler_ = true;
    try {
        if (handler) handler();
    } catch (...) {
        // Left set, this flag would keep every later event held.
        in_port_handler_ = false;
        throw;
    }
    in_port_handler_ = false;
    // If a hold is still in force when the timer fires, deliver() just sets the flag again, and
    // releasing the last hold starts the timer anew.
    if (rx_held_ || cts_held_) held_events_timer_->start();
}

void SerialLink::deliver_held_events() {
    if (cts_held_) {
        // Cleared before the call, not after: deliver() sets it again when the event must wait on,
        // or when another one comes while the handler runs, and clearing it afterwards would lose
        // that event.
        cts_held_ = false;
        deliver(cts_held_, on_cts_changed);
    }
    if (rx_held_) {
        rx_held_ = false;
        deliver(rx_held_, on_bytes_arrived);
    }
}

// --- wrappers -------------------------------------------------------------------------------

int SerialLink::write_string(std::string_view bytes) {
    const WriteResult result = port_ ? port_->write(bytes) : WriteResult::kFailed;
    // Without a port the write is not counted, but it is not reported as a device that went away
    // either.
    last_write_failed_ = port_ && result == WriteResult::kFailed;
    noted_written(bytes, result);
    return 0;
}

void SerialLink::noted_written(std::string_view bytes, WriteResult result) {
    // A write that timed out is queued in the driver and goes when the line lets it.
    if (result == WriteResult::kFailed) return;
    // The full length counts even after a time-out. With 1000 bytes counted and 40 undelivered at
    // a loss, the first 960 reached the far side.
    bytes_written_ += static_cast<std::int64_t>(bytes.size());
    if (on_wrote) on_wrote(bytes);
}

int SerialLink::write_unicode_string(std::string_view utf8) {
    return write_string(utf8_to_ansi(utf8));
}

int SerialLink::write_char(char byte) {
    // The view points at the parameter, so on_wrote may use it during the call but must not keep
    // it.
    const std::string_view bytes(&byte, 1);
    const WriteResult result = port_ ? port_->write(bytes) : WriteResult::kFailed;
    last_write_failed_ = port_ && result == WriteResult::kFailed;
    noted_written(bytes, result);
    return 0;
}

// False has two meanings: not taken, where the byte is to be offered again, and failed, which
// last_write_failed() tells apart when there is a port. A time-out returns true because the byte
// is already queued, and offering it again would send it twice.
bool SerialLink::write_paced_char(char byte) {
    const WriteResult result = port_ ? port_->write_paced(byte) : WriteResult::kFailed;
    last_write_failed_ = port_ && result == WriteResult::kFailed;
    if (result == WriteResult::kNotTaken) return false;
    noted_written(std::string_view(&byte, 1), result);
    return result != WriteResult::kFailed;
}

bool SerialLink::output_held() const {
    return port_ && port_->output_held();
}

std::optional<double> SerialLink::round_trip_ms() const {
    return port_ ? port_->round_trip_ms() : std::nullopt;
}

void SerialLink::wait_for_wire() {
    if (port_) port_->wait_until_writable();
}

int SerialLink::write_unicode_char(char32_t character) {
    // No code page conversion here, unlike write_unicode_string: U+0141 goes out as 0x41, the
    // letter A.
    return write_char(static_cast<char>(character & 0xFF));
}

void SerialLink::purge_read() {
    if (port_) port_->purge_input();
}

void SerialLink::purge_read_write() {
    if (port_) port_->purge_input_output();
}

bool SerialLink::read_available(std::string& out) {
    if (!port_) return true;
    const std::size_t before = out.size();
    const bool ok = port_->read_available(out);
    // The caller's string may already hold text, so only the new tail is reported: with 10 bytes
    // before and 14 after, on_read gets the last 4. That happens even when the read failed after
    // appending some.
    if (on_read && out.size() > before) on_read(std::string_view(out).substr(before));
    return ok;
}

void SerialLink::set_monitored_events(unsigned events) {
    if (port_) port_->set_monitored_events(events);
}

std::string SerialLink::last_error() const {
    return port_ ? port_->last_error() : "";
}

int SerialLink::port_number() const {
    return port_ ? port_->line_settings().port_number : 0;
}

bool SerialLink::port_is_open() const {
    return port_ && port_->is_open();
}

bool SerialLink::port_lost() const {
    return port_ && port_->lost();
}

std::optional<std::int64_t> SerialLink::undelivered_at_loss() const {
    if (!port_ || !port_->lost()) return std::nullopt;
    return port_->undelivered_at_loss();
}

std::int64_t SerialLink::queue_bound() const {
    return port_ ? std::max<std::int64_t>(0, port_->queue_bound()) : 0;
}

bool SerialLink::cts_hold() const {
    return port_ && port_->cts_hold();
}

bool SerialLink::set_dtr(bool on) {
    return port_ && port_->set_dtr(on);
}

bool SerialLink::set_rts(bool on) {
    return port_ && port_->set_rts(on);
}

void SerialLink::set_flow(const FlowSettings& flow) {
    if (!port_) return;
    LineSettings line = port_->line_settings();
    line.flow = flow;
    port_->configure(line);
}

FlowSettings SerialLink::flow() const {
    return port_ ? port_->line_settings().flow : FlowSettings{};
}

// --- opening and closing ----------------------------------------------------------------------

LineSettings SerialLink::line_settings_for_format() const {
    // Starts from what the port has, so each value is accepted or passed over on its own: data
    // bits 5 with parity 'E' changes the parity and keeps the old data bits. Callers check port_
    // and live_ first.
    LineSettings line = port_->line_settings();
    line.port_number = live_->comm_port;
    if (is_understood_baud_rate(live_->baud_rate)) line.baud_rate = live_->baud_rate;
    if (live_->data_bits == 7 || live_->data_bits == 8) line.data_bits = live_->data_bits;
    if (live_->parity == 'E' || live_->parity == 'N' || live_->parity == 'O') {
        line.parity = live_->parity;
    }
    if (live_->stop_bits == 1 || live_->stop_bits == 2) line.stop_bits = live_->stop_bits;
    switch (live_->handshake) {
        case Handshake::kXonXoff:
            line.flow = FlowSettings{.xon_xoff_in_device = live_->xon_xoff_in_device};
            break;
        case Handshake::kStartOnXon:
            line.flow = FlowSettings{};
            break;
        case Handshake::kCts:
            // This flow opens with DTR low; after_open() raises it.
            line.flow = rts_cts_flow();
            break;
        default:
            break;  // hand-edited modes configure nothing
    }
    return line;
}

void SerialLink::apply_line_settings() {
    if (!port_ || !live_) return;
    port_->configure(line_settings_for_format());
}

bool SerialLink::line_settings_differ() const {
    // A closed port has nothing to reopen, and open_port() applies the format's settings anyway.
    if (!port_ || !live_ || !port_->is_open()) return false;
    LineSettings wanted = line_settings_for_format();
    const LineSettings& open = port_->line_settings();
    // The flow's DTR and RTS levels are the port's to change while open; what it is opened
    // with is the number, the rate, the frame and whether the driver does RTS/CTS.
    wanted.flow.dtr = open.flow.dtr;
    wanted.flow.rts = open.flow.rts;
    return wanted != open;
}

void SerialLink::after_open() {
    switch (live_->handshake) {
        case Handshake::kStartOnXon:
            set_dtr(true);
            break;
        case Handshake::kCts:
            set_dtr(true);
            if (display_) display_->set_xon_indicator(false);
            break;
        default:
            break;
    }
}

bool SerialLink::open_port() {
    apply_line_settings();
    if (port_ && port_->open()) {
        // An earlier problem message is cleared only if this link put it up.
        if (port_problem_shown_) display_->show_port_problem("");
        port_problem_shown_ = false;
        after_open();
        return true;
    }
    // The port's error text is the one sign of a missing device, so this wording is part of the
    // SerialPort contract.
    if (last_error().find("not found") != std::string::npos) {
        display_->show_status(std::string{Translations::ui_serial_port_not_found} + ": Comm " +
                           std::to_string(port_number()));
    } else {
        report_port_state();
    }
    // "Cannot Initialize" alone leaves the operator guessing between a busy device, a missing
    // permission and a dead adapter.
    display_->show_port_problem(last_error());
    port_problem_shown_ = true;
    return false;
}

bool SerialLink::reopen_port() {
    // Rate and frame take effect at an open, so a port that is already open has to be closed
    // first.
    if (port_is_open()) close_port();
    switch (live_ ? live_->handshake : Handshake{-1}) {
        case Handshake::kXonXoff:
            set_monitored_events(kEventBreak | kEventLineError | kEventRxChar);
            break;
        case Handshake::kXonXoffEventChar:
            set_monitored_events(kEventBreak | kEventLineError | kEventRxChar | kEventRxFlag);
            break;
        case Handshake::kCts:
            set_monitored_events(kEventBreak | kEventCts | kEventLineError | kEventRxChar);
            break;
        default:
            // Other modes keep the event mask the port already had.
            break;
    }
    if (!open_port()) return false;
    // Called here and not in open_port(), so a caller that opens directly gets no such notice.
    if (on_port_opened) on_port_opened();
    return true;
}

void SerialLink::close_port() {
    if (!port_is_open()) return;
    port_->close();
    loop_.sleep_ms(kCloseSettleMs);
}

void SerialLink::report_port_state() {
    const std::string number = std::to_string(port_number());
    if (port_is_open()) {
        display_->show_status("COM" + number + " " + std::string{Translations::ui_ready});
    } else {
        display_->show_status(std::string{Translations::ui_cannot_initialize} + ": " + "Comm " +
                           number);
    }
}

}  // namespace perfora
