#include "serial/serial_link.h"

#include <array>

#include "text/code_page.h"
#include "config/machine_format.h"
#include "config/translations.h"
#include "serial/transfer_host.h"
#include "serial/transfer_state.h"

namespace perfora {
namespace {

// The port is closed for this long before it may open again: drivers and USB adapters need
// the pause to let go of the device.
constexpr int kCloseSettleMs = 300;

template <typename Handler>
std::unique_ptr<Timer> one_shot(EventLoop& loop, int interval, Handler handler) {
    auto timer = loop.create_timer(std::move(handler));
    timer->set_interval(interval);
    return timer;
}

}  // namespace

bool is_understood_baud_rate(int rate) {
    static constexpr std::array<int, 9> kRates = {110,  300,  600,   1200, 2400,
                                                  4800, 9600, 14400, 19200};
    for (int r : kRates) {
        if (r == rate) return true;
    }
    return false;
}

TDataModule1::TDataModule1(EventLoop& loop) : loop_(loop) {
    DataModuleCreate();
}

TDataModule1::~TDataModule1() {
    if (Comm1) {
        Comm1->set_listener(nullptr);
        Comm1->close();
    }
}

void TDataModule1::DataModuleCreate() {
    const auto fire = [](Timer& timer, const std::function<void()>& handler) {
        timer.stop();
        if (handler) handler();
    };
    first_dir_timer_ = one_shot(loop_, 10, [this, fire] { fire(*first_dir_timer_, on_first_dir); });
    finished_receiving_timer_ = one_shot(
        loop_, 1, [this, fire] { fire(*finished_receiving_timer_, on_finished_receiving); });
    end_of_file_timer_ =
        one_shot(loop_, 1000, [this, fire] { fire(*end_of_file_timer_, on_end_of_file); });
    loop_timer_ = one_shot(loop_, 1, [this, fire] { fire(*loop_timer_, on_loop); });
    held_events_timer_ = one_shot(loop_, 0, [this] {
        held_events_timer_->stop();
        deliver_held_events();
    });
}

void TDataModule1::attach(SerialPort& port, const LiveSettings& live, TransferState& state,
                          TransferHost& host) {
    Comm1 = &port;
    live_ = &live;
    state_ = &state;
    host_ = &host;
    Comm1->set_listener(this);
}

// --- events ---------------------------------------------------------------------------------

void TDataModule1::characters_arrived() {
    deliver(rx_held_, Comm1RxChar);
}

void TDataModule1::cts_changed() {
    deliver(cts_held_, Comm1CTS);
}

void TDataModule1::deliver(bool& held, const std::function<void()>& handler) {
    if (in_port_handler_) {
        held = true;
        return;
    }
    in_port_handler_ = true;
    try {
        if (handler) handler();
    } catch (...) {
        in_port_handler_ = false;
        throw;
    }
    in_port_handler_ = false;
    if (rx_held_ || cts_held_) held_events_timer_->start();
}

void TDataModule1::deliver_held_events() {
    if (cts_held_) {
        cts_held_ = false;
        deliver(cts_held_, Comm1CTS);
    }
    if (rx_held_) {
        rx_held_ = false;
        deliver(rx_held_, Comm1RxChar);
    }
}

// --- wrappers -------------------------------------------------------------------------------

int TDataModule1::write_string(std::string_view bytes) {
    last_write_failed_ = Comm1 && Comm1->write(bytes) == WriteResult::kFailed;
    return 0;
}

int TDataModule1::write_unicode_string(std::string_view utf8) {
    return write_string(utf8_to_ansi(utf8));
}

int TDataModule1::write_char(char byte) {
    last_write_failed_ = Comm1 && Comm1->write(std::string_view(&byte, 1)) == WriteResult::kFailed;
    return 0;
}

void TDataModule1::wait_for_wire() {
    if (Comm1) Comm1->wait_until_writable();
}

int TDataModule1::write_unicode_char(char32_t character) {
    return write_char(static_cast<char>(character & 0xFF));
}

void TDataModule1::purge_read() {
    if (Comm1) Comm1->purge_input();
}

void TDataModule1::purge_read_write() {
    if (Comm1) Comm1->purge_input_output();
}

bool TDataModule1::read_available(std::string& out) {
    return Comm1 ? Comm1->read_available(out) : true;
}

void TDataModule1::set_monitor_events(unsigned events) {
    if (Comm1) Comm1->set_monitored_events(events);
}

std::string TDataModule1::get_last_error() const {
    return Comm1 ? Comm1->last_error() : "";
}

int TDataModule1::get_port_num() const {
    return Comm1 ? Comm1->port_number() : 0;
}

void TDataModule1::set_port_num(int number) {
    if (Comm1) Comm1->set_port_number(number);
}

void TDataModule1::set_direct_write(bool direct) {
    if (Comm1) Comm1->set_direct_write(direct);
}

void TDataModule1::set_data_bits(int bits) {
    if (Comm1 && (bits == 7 || bits == 8)) Comm1->set_data_bits(bits);
}

void TDataModule1::set_comm_parity(char parity) {
    if (Comm1 && (parity == 'E' || parity == 'N' || parity == 'O')) Comm1->set_parity(parity);
}

void TDataModule1::set_comm_stopbits(int bits) {
    if (Comm1 && (bits == 1 || bits == 2)) Comm1->set_stop_bits(bits);
}

bool TDataModule1::comm_active() const {
    return Comm1 && Comm1->is_open();
}

bool TDataModule1::comm_lost() const {
    return Comm1 && Comm1->lost();
}

bool TDataModule1::cts_hold() const {
    return Comm1 && Comm1->cts_hold();
}

bool TDataModule1::set_dtr(bool on) {
    return Comm1 && Comm1->set_dtr(on);
}

bool TDataModule1::set_rts(bool on) {
    return Comm1 && Comm1->set_rts(on);
}

void TDataModule1::set_flow(const FlowSettings& flow) {
    if (Comm1) Comm1->set_flow(flow);
}

FlowSettings TDataModule1::flow() const {
    return Comm1 ? Comm1->flow() : FlowSettings{};
}

// --- opening and closing ----------------------------------------------------------------------

void TDataModule1::comm_settings_when_closed() {
    if (!Comm1 || !live_) return;
    set_direct_write(true);
    set_port_num(live_->comm_port);
    if (is_understood_baud_rate(live_->baud_rate)) Comm1->set_baud_rate(live_->baud_rate);
    set_data_bits(live_->data_bits);
    set_comm_parity(live_->parity);
    set_comm_stopbits(live_->stop_bits);
}

void TDataModule1::comm_settings_when_open() {
    if (!Comm1 || !live_) return;
    FlowSettings flow = Comm1->flow();
    switch (live_->handshake) {
        case 0:
        case 1:
            flow.out_cts_flow = false;
            flow.out_dsr_flow = false;
            flow.dtr = LineControl::kEnabled;
            flow.rts = LineControl::kEnabled;
            flow.xon_xoff_out = false;
            flow.xon_xoff_in = false;
            flow.dsr_sensitivity = false;
            flow.tx_continue_on_xoff = live_->handshake == 1;
            Comm1->set_flow(flow);
            if (live_->handshake == 1) set_dtr(true);
            break;
        case 4:
            use_rts_cts_flow(flow);
            Comm1->set_flow(flow);
            set_dtr(true);
            if (host_) host_->set_xon_indicator(false);
            break;
        default:
            break;  // hand-edited modes configure nothing
    }
}

bool TDataModule1::InitComm() {
    comm_settings_when_closed();
    if (Comm1 && Comm1->open()) {
        comm_settings_when_open();
        return true;
    }
    if (get_last_error().find("not found") != std::string::npos) {
        host_->show_status(std::string{Translations::ui_serial_port_not_found} + ": Comm " +
                           std::to_string(get_port_num()));
    } else {
        comm_ready();
    }
    return false;
}

bool TDataModule1::comm_open() {
    if (comm_active()) comm_close();
    switch (live_ ? live_->handshake : -1) {
        case 0:
            set_monitor_events(kEventBreak | kEventLineError | kEventRxChar);
            break;
        case 2:
            set_monitor_events(kEventBreak | kEventLineError | kEventRxChar | kEventRxFlag);
            break;
        case 4:
            set_monitor_events(kEventBreak | kEventCts | kEventLineError | kEventRxChar);
            break;
        default:
            break;
    }
    if (!InitComm()) return false;
    if (state_->send_start_pending) {
        if (on_send_start) on_send_start();
    } else if (state_->reset_pending) {
        state_->reset_pending = false;
    } else if (state_->receive_start_pending) {
        if (on_receive_arming) on_receive_arming();
    }
    return true;
}

void TDataModule1::comm_close() {
    if (!comm_active()) return;
    Comm1->close();
    loop_.sleep_ms(kCloseSettleMs);
}

void TDataModule1::comm_ready() {
    const std::string number = std::to_string(get_port_num());
    if (comm_active()) {
        host_->show_status("COM" + number + " " + std::string{Translations::ui_ready});
    } else {
        host_->show_status(std::string{Translations::ui_cannot_initialize} + ": " + "Comm " +
                           number);
    }
}

}  // namespace perfora
