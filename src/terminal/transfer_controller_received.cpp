// The copy a receive cut short leaves.
#include <algorithm>
#include <chrono>
#include <vector>

#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "terminal/received_copies.h"
#include "terminal/transfer_controller.h"
#include "text/editor_text.h"
#include "text/text_file.h"

namespace perfora {

void TransferController::keep_received_text() {
    // The bytes as a save would write them: the code page of the wire, CR LF line ends.
    const std::string content = wire_text(files_.editor());
    try {
        last_received_copy_ = keep_received_copy(received_folder(user_data_folder_),
                                                 files_.proposed_program_file_name(),
                                                 std::chrono::system_clock::now(), content);
        // The whole text is safe in the copy: the running copy has done its work.
        running_copy_.discard();
        journal_.name_file(last_received_copy_);
    } catch (const FileError& error) {
        // The text is still in the editor, marked unsaved: the operator can save it by hand.
        // What the running copy holds stays on disk.
        last_received_copy_.clear();
        running_copy_.keep();
        surface_.show_message(std::string{"No copy of the received text was kept: "} +
                              error.what());
    }
}

}  // namespace perfora
