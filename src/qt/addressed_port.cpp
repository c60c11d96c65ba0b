/*
 * Forwards calls to one of three ports, local, RFC 2217 or raw TCP, whichever active_ points at.
 * The listener, line settings and event mask are also kept here, because open() may switch to a
 * port that has not been given them yet. The choice is made only while the active port is closed.
 */
#include "qt/addressed_port.h"

#include "serial/port_address.h"

namespace perfora {

// Each port's resolver ignores the number it is asked for and returns resolved_, so the port opens
// the same text that open() chose it by, and resolver_ runs once per open.
AddressedPort::AddressedPort(DeviceResolver resolver)
    : resolver_(std::move(resolver)),
      local_([this](int) { return resolved_; }),
      rfc2217_([this](int) { return resolved_; }),
      tcp_([this](int) { return resolved_; }) {}

AddressedPort::~AddressedPort() {
    close();
}

void AddressedPort::set_connect_timeout(int milliseconds) {
    rfc2217_.set_connect_timeout(milliseconds);
    tcp_.set_connect_timeout(milliseconds);
}

void AddressedPort::set_listener(SerialPortListener* listener) {
    listener_ = listener;
    active_->set_listener(listener);
}

void AddressedPort::configure(const LineSettings& line) {
    line_ = line;
    active_->configure(line);
}

void AddressedPort::set_monitored_events(unsigned events) {
    events_ = events;
    active_->set_monitored_events(events);
}

bool AddressedPort::open() {
    if (active_->is_open()) return true;
    resolved_ = resolver_ ? resolver_(line_.port_number) : std::string{};
    const PortAddress address = parse_port_address(resolved_);
    // Every kind but the two network ones stays with the local port.
    SerialPort* chosen = &local_;
    if (address.kind == PortKind::kRfc2217) chosen = &rfc2217_;
    if (address.kind == PortKind::kRawTcp) chosen = &tcp_;
    if (chosen != active_) {
        // The port left behind hears nothing more and says nothing more.
        active_->set_listener(nullptr);
        active_ = chosen;
    }
    active_->set_listener(listener_);
    active_->configure(line_);
    active_->set_monitored_events(events_);
    return active_->open();
}

void AddressedPort::close() {
    active_->close();
}

std::string AddressedPort::last_error() const {
    return active_->last_error();
}

std::vector<std::string> AddressedPort::present_devices() const {
    return local_.present_devices();
}

}  // namespace perfora
