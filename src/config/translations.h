#pragma once

#include <string_view>

namespace perfora {

// Every status text and short message that the transfer engines and the editor show, held in
// one place so that all of them can be changed together. Read them by name where they are
// shown; the separators (": ", blanks) are added by the code that composes the line.
struct Translations {
    static constexpr std::string_view ui_waiting_for_remote_start = "Waiting For Remote Start";
    static constexpr std::string_view ui_sending_data = "Sending Data";
    static constexpr std::string_view ui_held_by_machine = "Held by Machine";
    static constexpr std::string_view ui_finished_sending = "Finished Sending";
    static constexpr std::string_view ui_send_cancelled = "Send Cancelled";
    static constexpr std::string_view ui_waiting_for_data = "Waiting For Data";
    static constexpr std::string_view ui_receiving_data = "Receiving Data";
    static constexpr std::string_view ui_finished_receiving = "Finished Receiving";
    static constexpr std::string_view ui_ready = "Ready";
    static constexpr std::string_view ui_cannot_initialize = "Cannot Initialize";
    static constexpr std::string_view ui_serial_port_not_found = "Serial Port Not Found";
    static constexpr std::string_view ui_error_writing_to = "Error writing to";
    static constexpr std::string_view ui_file_saved = "File Saved";
    static constexpr std::string_view ui_no_file_selected = "No File Selected";
    static constexpr std::string_view ui_serial_port_lost = "Serial Port Lost";
    static constexpr std::string_view ui_error_reading_buffer = "Error reading buffer";
    // A large program's file was cut short on disk while it was sent: the lines past the cut
    // are not the program's, and the send stops before them.
    static constexpr std::string_view ui_file_cut_short = "File Cut Short";
    // A filter the format names could not be loaded: the transfer does not start, since the
    // machine must get what the filter makes of the program, or the program must not be taken
    // in unfiltered.
    static constexpr std::string_view ui_output_filter_not_loaded =
        "Output Filter Not Loaded: Nothing Sent";
    static constexpr std::string_view ui_input_filter_not_loaded =
        "Input Filter Not Loaded: Nothing Received";
};

}  // namespace perfora
