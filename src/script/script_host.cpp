/*
 * Loads and runs a machine format's scripts around a transfer, with one engine serving four slots
 * in turn. A prepare call runs the event script if it compiled, then loads the filter in its
 * place, and the line calls rerun that filter through io_line. Each load clears the compiled flags
 * and the globals, so a prepare call has to come before the lines it serves.
 */
#include "script/script_host.h"

#include <algorithm>

#include "text/code_page.h"
#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "script/basic_functions.h"
#include "script/host_library.h"
#include "script/script_services.h"
#include "serial/serial_link.h"

namespace perfora {

ScriptHost::ScriptHost(ScriptServices& services, const LiveSettings& live)
    : services_(services), live_(live) {
    add_basic_functions(engine_);
    library_ = std::make_unique<HostLibrary>(*this, services_);
    library_->Init(engine_);
    // The guard is declared before the pump call, so it lives until every message handled there is
    // done.
    engine_.watch().set_poll([this] {
        const HeldPortEvents held(services_.serial_link());
        services_.process_messages();
    });
    clear_script_globals();
}

void ScriptHost::set_memory_limit_mb(int megabytes) {
    constexpr int kLeast = 16;
    constexpr int kMost = 4096;
    if (megabytes <= 0) megabytes = kDefaultMemoryMB;
    megabytes = std::clamp(megabytes, kLeast, kMost);
    // Widened before the shift: 4096 << 20 is 2^32, too large for a 32-bit int.
    engine_.set_memory_limit(static_cast<std::size_t>(megabytes) << 20);
}

// Defined here because the header only forward-declares HostLibrary, and unique_ptr needs the full
// type to delete it.
ScriptHost::~ScriptHost() = default;

std::string ScriptHost::slot_file(int slot) const {
    switch (slot) {
        case kInputFilter:
            return live_.input_filter;
        case kOutputFilter:
            return live_.output_filter;
        case kSendEvent:
            return live_.send_event;
        case kReceiveEvent:
            return live_.receive_event;
        default:
            return {};
    }
}

void ScriptHost::clear_script_globals() {
    for (int n = 1; n <= 9; ++n)
        engine_.set_held_integer(n, 0);
}

void ScriptHost::load_script_slot(int slot) {
    // At most one slot is marked at a time; clearing first also leaves none marked when the file
    // name is empty or the load throws.
    compiled_.fill(false);
    clear_script_globals();
    const std::string file = slot_file(slot);
    if (file.empty()) return;
    try {
        engine_.load_file(file);
        compiled_[static_cast<std::size_t>(slot - 1)] = engine_.runnable();
    } catch (const ScriptError& e) {
        const char* lead = slot == kReceiveEvent ? "Cannot load " : "Cannot Load ";
        services_.message_box("Script Error", lead + file + " -" + e.what(), kBoxWarningOk);
    }
}

void ScriptHost::run_script() {
    engine_.run();
}

bool ScriptHost::prepare_send() {
    if (!live_.send_event.empty()) {
        load_script_slot(kSendEvent);
        if (slot_compiled(kSendEvent)) run_script();
    }
    // No filter named counts as ready, while a named one that fails to load gives false. Loading
    // it wipes the globals the event script set.
    if (live_.output_filter.empty()) return true;
    load_script_slot(kOutputFilter);
    return slot_compiled(kOutputFilter);
}

bool ScriptHost::prepare_receive() {
    if (!live_.receive_event.empty()) {
        load_script_slot(kReceiveEvent);
        if (slot_compiled(kReceiveEvent)) run_script();
    }
    if (live_.input_filter.empty()) return true;
    load_script_slot(kInputFilter);
    return slot_compiled(kInputFilter);
}

bool ScriptHost::output_filter_named() const {
    return !live_.output_filter.empty();
}

std::string ScriptHost::filter_output_line(const std::string& line) {
    // Without a compiled filter the line still passes through both conversions.
    io_line = ansi_to_utf8(line);
    if (slot_compiled(kOutputFilter)) run_script();
    return utf8_to_ansi(io_line);
}

bool ScriptHost::input_filter_named() const {
    return !live_.input_filter.empty();
}

std::string ScriptHost::filter_input_line(const std::string& line) {
    if (!input_filter_named()) return line;
    io_line = line;
    if (!slot_compiled(kInputFilter)) return line;
    run_script();
    return io_line;
}

}  // namespace perfora
