// A receive that ends without its end mark: nothing that arrived may be lost.
#include "config/machine_format.h"
#include "text/code_page.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_host.h"

namespace perfora {

void TransferEngine::cut_short_receive() {
    if (!received_.open) return;
    keep_cut_short_text();
    close_receive();
}

void TransferEngine::keep_cut_short_text() {
    // An end mark already came (its end follows 1 ms later), a send took the line over, or
    // nothing arrived: there is nothing cut short to keep.
    if (state_.last_line_reached || state_.sending || received_.bytes == 0 ||
        live_.file_type == FileType::kMazatrol) {
        return;
    }
    if (!state_.receive_line.empty()) {
        add_received_line(ansi_to_utf8(state_.receive_line));
        state_.receive_line.clear();
    }
    end_of_file_timer().stop();
    if (program_.line_count() < 1) return;
    // Marked unsaved, so that Clear and closing the window ask before they drop it.
    keeper_.set_text_modified(true);
    keeper_.keep_received_text();
}

}  // namespace perfora
