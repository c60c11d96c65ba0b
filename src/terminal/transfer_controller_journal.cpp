// What the journal records with every send, receive and Mazatrol exchange: the format, the
// port and the file of the moment.
#include "config/machine_format_store.h"
#include "serial/port_mapping.h"
#include "serial/serial_link.h"
#include "terminal/file_browser.h"
#include "terminal/file_session.h"
#include "terminal/transfer_controller.h"

namespace perfora {

JournalContext TransferController::journal_context(std::string_view direction) {
    JournalContext c;
    c.format = store_.current_machine_name();
    c.port = journal_port_.empty() ? port_device_path(link_.port_number(), ini_) : journal_port_;
    const std::string& current_file = files_.current_file();
    if (direction == kDirectionSend) {
        c.file = current_file;
        if (current_file.empty()) {
            c.file_state = std::string{kFileUnsaved};
        } else {
            c.file_state = std::string{files_.is_text_modified() ? kFileEdited : kFileAsOnDisk};
            c.file_print = files_.current_file_print().result(current_file);
            if (!c.file_print) {
                c.late_file_print = [this, file = current_file] {
                    return files_.current_file_print().result(file);
                };
            }
        }
    } else if (direction == kDirectionMazatrolSend) {
        // The exchange reads the file itself, block by block, as it is on disk now.
        c.file = browser_.selected_file_path();
        c.file_state = std::string{kFileAsOnDisk};
        c.file_print = fingerprint_file(c.file);
    } else if (direction == kDirectionMazatrolReceive) {
        c.file = current_file;
    }
    return c;
}

}  // namespace perfora
