#pragma once

#include <string>
#include <vector>

namespace perfora {

// The flags and counters of the current send or receive. The transfer engine owns them and is
// the only one to change them; the Mazatrol exchange, the script functions and the front ends
// read them and ask the engine for every change.
struct TransferState {
    // The line is a send's: what the machine says is not a program. A send that Send started
    // at once leaves it set after its end, until the next Receive or Clear.
    bool sending = false;
    bool cancel_requested = false;  // tested before every line, every byte and every chunk
    bool clear_to_send = false;     // the machine allows output (XON seen, or CTS not held)
    bool last_cts_state = false;    // CTS as last shown on the XON lamp; never reset
    bool waiting_for_xon = false;   // an armed send (or a Mazatrol exchange) waits for DC1
    bool waiting_for_cts = false;   // an armed send waits for a CTS change
    // What the next open of the port is for: a send to start, the end of a Reset's reopen, a
    // receive to get ready. The first that is set is carried out.
    bool send_start_pending = false;
    bool reset_pending = false;
    bool receive_start_pending = false;
    int current_line = 0;            // 1-based editor line being sent
    bool last_line_reached = false;  // the line loop has taken the last line, or an end mark came
    bool first_line = false;  // the line in the filter is the first of this transfer (scripts ask)
    // Lines handed to the wire this send; the status says "Sending Data" from the second on.
    int lines_output = 0;
    bool select_start_override = false;  // a script's DNCSetting: Select Start, this send only
    int start_line_override = 0;  // a start line given instead of the caret's, this send only
    // Lines sent ahead of the start line, this send only: the set-up block of a restart.
    std::vector<std::string> lead_in;
    bool output_filter_suppressed = false;  // a script's SendFile: its lines go unfiltered

    // Receive.
    bool xoff_sent = false;      // a large chunk paused the machine; DC1 follows it
    bool percent_seen = false;   // the first "%" came: the next one ends the receive
    std::string receive_line;    // 8-bit text of the line (or Mazatrol message) being received
    bool first_data_pending = false;  // "Receiving Data" is still to be shown
    bool quiet_receive_end = false;   // the end of the receive shows no "Finished Receiving"
};

// What a send is asked to do besides its program: where it starts, and the lines that go
// ahead of it (a restart's set-up block).
struct SendRequest {
    int start_line = 0;  // 0: the caret's line with Select Start, else line 1
    std::vector<std::string> lead_in;
};

}  // namespace perfora
