// Received programs: the name they give themselves, and the copy a receive cut short leaves.
#include <algorithm>
#include <chrono>
#include <vector>

#include "terminal/received_copies.h"
#include "terminal/terminal.h"
#include "text/code_page.h"
#include "nc/program_name.h"
#include "text/text_file.h"

namespace perfora {

std::string Terminal::proposed_program_file_name() const {
    std::vector<std::string> first_lines;
    const int count = std::min(editor_.line_count(), static_cast<int>(kProgramNameLines));
    for (int n = 1; n <= count; ++n)
        first_lines.push_back(editor_.line(n));
    const std::string name = program_name_from_lines(first_lines);
    if (name.empty()) return {};
    return with_program_extension(name, settings_.default_extension());
}

void Terminal::keep_received_text() {
    // The bytes as a save would write them: the code page of the wire, CR LF line ends.
    std::string content;
    for (int n = 1; n <= editor_.line_count(); ++n)
        content += utf8_to_ansi(editor_.line(n)) + "\r\n";
    try {
        last_received_copy_ =
            keep_received_copy(received_folder(product_.user_data_folder),
                               proposed_program_file_name(), std::chrono::system_clock::now(),
                               content);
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
