#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine-emulator/machine.h"
#include "machine-emulator/punch.h"
#include "machine-emulator/wire_model.h"

namespace perfora::machine {

struct Options {
    std::string link;
    long baud = 9600;
    Frame frame;
    bool handshake = true;
    std::size_t uart_fifo = 0;  // the terminal's UART model; 0 is none
    bool uart_driver_stops = true;  // its driver stops refilling the FIFO at the machine's DC3
    std::size_t buffer = 256;
    std::optional<std::size_t> xoff_at;  // default: 3/4 of the buffer
    std::optional<std::size_t> xon_at;   // default: 1/4 of the buffer
    double consume_cps = 0;
    std::optional<Duration> request_after;

    std::string punch_file;
    Duration punch_after{};
    PunchFraming punch_framing = PunchFraming::none;
    PunchPacing punch_pacing;

    // A Mazak control moving a Mazatrol program with the block protocol: punching this file,
    // or asking the terminal for one and storing it here.
    std::string mazatrol_send_file;
    std::string mazatrol_receive_file;

    std::string record_file;
    std::string report_file;  // "-" is stdout

    std::optional<Duration> exit_after_idle;
    std::optional<std::uint64_t> exit_after_bytes;
    std::optional<Duration> timeout;

    Duration character_time() const { return perfora::machine::character_time(baud, frame); }
    BufferSettings buffer_settings() const;
    MachineSettings machine_settings() const;
};

struct ParsedOptions {
    std::optional<Options> options;  // set when the command line is good
    bool help = false;               // --help: print usage() and leave
    std::string error;               // otherwise what is wrong, for the operator
};

// The arguments without the program name. Takes "--name value" and "--name=value".
ParsedOptions parse_options(const std::vector<std::string>& args);

std::string usage();

}  // namespace perfora::machine
