// The copy on disk of a text receive while it runs: what a crash of the terminal cannot take.
#include <algorithm>

#include "terminal/file_session.h"
#include "terminal/received_copies.h"
#include "terminal/transfer_controller.h"
#include "text/code_page.h"
#include "nc/program_name.h"

namespace perfora {

void TransferController::received_bytes_began() {
    // A copy still running belongs to a receive whose text the operator let go.
    running_copy_.discard();
    running_copy_lines_ = 0;
    std::string error;
    // A copy that cannot be made is no reason to stop the receive: the editor holds the text
    // and the end of the receive keeps it as before.
    running_copy_.start(received_folder(user_data_folder_), std::chrono::system_clock::now(),
                        error);
}

void TransferController::received_line_added(const std::string& line) {
    if (!running_copy_.running()) return;
    // As a save would write it: the code page of the wire, CR LF line ends.
    running_copy_.append(utf8_to_ansi(line) + "\r\n");
    // The program names itself in its first lines; once it has, the copy carries that name.
    if (running_copy_lines_ < static_cast<int>(kProgramNameLines)) {
        ++running_copy_lines_;
        running_copy_.name_after(files_.proposed_program_file_name());
    }
}

void TransferController::receive_closed() {
    // A receive that ended whole has its text in the editor (and, from the command line, in
    // its file); one cut short has been copied already, or said that it could not be.
    running_copy_.discard();
    answer_if_request();
}

}  // namespace perfora
