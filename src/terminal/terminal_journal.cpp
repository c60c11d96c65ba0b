// The journal wired to the core: every send, receive and Mazatrol exchange, in the user data
// folder, with the format, the port and the file of the moment.
#include "config/translations.h"
#include "serial/port_mapping.h"
#include "serial/serial_link.h"
#include "terminal/terminal.h"

namespace perfora {

void Terminal::wire_journal() {
    journal_.set_folder(product_.user_data_folder);
    journal_.context = [this](std::string_view direction) { return journal_context(direction); };
    journal_.report_problem = [this](const std::string& reason) { show_journal_problem(reason); };
    link_->on_wrote = [this](std::string_view bytes) { journal_.wrote(bytes); };
    link_->on_read = [this](std::string_view bytes) { journal_.read(bytes); };
    engine_.set_journal(&journal_);
    mazatrol_.set_journal(&journal_);
}

JournalContext Terminal::journal_context(std::string_view direction) {
    JournalContext c;
    c.format = store_.current_machine_name();
    c.port = journal_port_.empty() ? port_device_path(link_->port_number(), ini_) : journal_port_;
    if (direction == kDirectionSend) {
        c.file = current_file_;
        if (current_file_.empty()) {
            c.file_state = std::string{kFileUnsaved};
        } else {
            c.file_state = std::string{is_text_modified() ? kFileEdited : kFileAsOnDisk};
            c.file_print = current_file_print_.result(current_file_);
            if (!c.file_print) {
                c.late_file_print = [this, file = current_file_] {
                    return current_file_print_.result(file);
                };
            }
        }
    } else if (direction == kDirectionMazatrolSend) {
        // The exchange reads the file itself, block by block, as it is on disk now.
        c.file = browser_.selected_file_path();
        c.file_state = std::string{kFileAsOnDisk};
        c.file_print = fingerprint_file(c.file);
    } else if (direction == kDirectionMazatrolReceive) {
        c.file = current_file_;
    }
    return c;
}

void Terminal::show_journal_problem(const std::string& reason) {
    // Beside the transfer's own status, never over it: the result is what the operator must
    // read first, and the command line waits for it.
    surface_.display_progress((progress_text_.empty() ? "" : progress_text_ + "  ") +
                              "Journal Not Written: " + reason);
}

}  // namespace perfora
