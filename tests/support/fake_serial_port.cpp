/*
 * Plays a serial port in memory: writes append to `wire`, or to `held` while stalled, and reads
 * drain `input`. receive() and hold_cts() only mark an event as due; pump() hands it to the
 * listener later, if the port is open. A write that returns kFailed or kNotTaken leaves both
 * `wire` and `held` as they were.
 */
#include "support/fake_serial_port.h"

namespace perfora::testing {

bool FakeSerialPort::open() {
    if (open_fails) {
        last_error_ = open_error;
        return false;
    }
    open_ = true;
    ++opens;
    return true;
}

void FakeSerialPort::close() {
    if (open_) ++closes;
    open_ = false;
}

bool FakeSerialPort::set_dtr(bool on) {
    dtr = on;
    return true;
}

bool FakeSerialPort::set_rts(bool on) {
    // Under RTS/CTS flow control the line is not the caller's to set, so `rts` keeps its last
    // value.
    if (line_.flow.rts_cts) return false;
    rts = on;
    return true;
}

WriteResult FakeSerialPort::write(std::string_view bytes) {
    if (!open_) return WriteResult::kFailed;
    if (writes_fail || lost_) return WriteResult::kFailed;
    // Fails one write only. It is looked at after the open and lost checks, so an injected error
    // stays pending while those fail.
    if (error_injected_) {
        error_injected_ = false;
        return WriteResult::kFailed;
    }
    if (stalled_) {
        held.append(bytes);
        return WriteResult::kTimedOut;
    }
    wire.append(bytes);
    if (after_write) after_write(*this);
    return WriteResult::kWritten;
}

WriteResult FakeSerialPort::write_paced(char byte) {
    if (before_paced_write) before_paced_write(*this);
    // The hook above may have added input, which then stops this byte. A closed or lost port skips
    // the check, so that write() reports kFailed instead of kNotTaken.
    if (open_ && !lost_ && (!input.empty() || output_held())) {
        ++paced_refusals;
        return WriteResult::kNotTaken;
    }
    return write(std::string_view(&byte, 1));
}

void FakeSerialPort::resume_writes() {
    stalled_ = false;
    // The held bytes reach the wire without a call to after_write.
    wire += held;
    held.clear();
}

void FakeSerialPort::inject_error(std::string text) {
    last_error_ = std::move(text);
    error_injected_ = true;
}

bool FakeSerialPort::read_available(std::string& out) {
    if (read_fails) return false;
    if (!open_) return true;
    // The handler reads through this same method; handing_input_ makes that inner call take the
    // bytes itself instead of calling the handler again.
    if (read_hands_input_to_listener && listener_ && !handing_input_ && !input.empty()) {
        handing_input_ = true;
        listener_->characters_arrived();
        handing_input_ = false;
        // A handler that could not take them now (one runs already) leaves them to this read.
        if (input.empty()) return true;
    }
    out += input;
    input.clear();
    return true;
}

void FakeSerialPort::purge_input() {
    input.clear();
    ++purges;
}

void FakeSerialPort::receive(const std::string& bytes) {
    input += bytes;
    rx_event_due_ = true;
}

void FakeSerialPort::hold_cts(bool held) {
    cts_hold_ = held;
    cts_event_due_ = true;
}

void FakeSerialPort::pump() {
    if (!open_ || !listener_) return;
    if (cts_event_due_) {
        // Cleared before the handler runs, so a change it causes is kept for the next pump. A
        // change that is not monitored is dropped.
        cts_event_due_ = false;
        if (events_ & kEventCts) listener_->cts_changed();
    }
    if (rx_event_due_ && !input.empty()) {
        rx_event_due_ = false;
        // The event's own handler reads what came.
        handing_input_ = true;
        listener_->characters_arrived();
        handing_input_ = false;
    }
}

}  // namespace perfora::testing
