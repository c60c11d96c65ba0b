#pragma once

#include <string>
#include <vector>

namespace perfora {

// The one set of flags and counters of the current send or receive, shared by the send and
// receive engines, transfer control, the Mazatrol exchange and the script functions. Handlers
// that run in the middle of a send (Reset, Clear, an arriving XOFF) talk to it only here.
struct TransferState {
    bool sending = false;           // a send is armed or running; received text is not a program
    bool cancel_requested = false;  // tested before every line, every byte and every chunk
    bool clear_to_send = false;     // the machine allows output (XON seen, or CTS not held)
    bool last_cts_state = false;    // CTS as last shown on the XON lamp; never reset
    bool waiting_for_xon = false;   // armed send waits for DC1
    bool waiting_for_cts = false;   // armed send waits for a CTS change
    bool send_start_pending = false;
    bool receive_start_pending = false;
    bool reset_pending = false;
    int current_line = 0;  // 1-based editor line being sent
    bool last_line_reached = false;
    bool first_line = false;
    int lines_output = 0;
    bool select_start_override = false;
    int start_line_override = 0;  // a start line given instead of the caret's, this send only
    // Lines sent ahead of the start line, this send only: the set-up block of a restart.
    std::vector<std::string> lead_in;
    bool output_filter_suppressed = false;
    bool editor_locked = false;

    // Receive.
    bool xoff_sent = false;
    bool percent_seen = false;
    std::string receive_line;  // 8-bit text of the line being received
    bool first_data_pending = false;
    bool quiet_receive_end = false;

    // Mazatrol: 1 receive, 2 send; the machine's last reply.
    int mazatrol_direction = 0;
    std::string mazatrol_reply;
};

}  // namespace perfora
