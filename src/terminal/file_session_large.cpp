// Programs too big for the editor: opened read-only from their file, and the edits that are
// refused while one is shown.
#include <sys/stat.h>

#include <charconv>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "serial/transfer_engine.h"
#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "text/large_program_text.h"
#include "text/program_text.h"

namespace perfora {
namespace {

constexpr std::int64_t kDefaultLargeProgramMB = 64;
// A terabyte: beyond it the key can only be a mistake.
constexpr std::int64_t kMostLargeProgramMB = std::int64_t{1} << 20;

}  // namespace

std::int64_t FileSession::large_program_threshold() const {
    const std::string text = ini_.read_string(kTapehouseSection, "LargeProgramMB",
                                              std::to_string(kDefaultLargeProgramMB));
    std::int64_t mb = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
    // Anything but a plain number of megabytes in range (a sign, a fraction, words, zero, a
    // number past the end of the type) leaves the default.
    if (ec != std::errc{} || end != text.data() + text.size() || mb < 1 || mb > kMostLargeProgramMB)
        mb = kDefaultLargeProgramMB;
    return mb << 20;
}

LargeProgram* FileSession::large_program() const {
    return program_ ? program_->large() : nullptr;
}

bool FileSession::load_large_program(const std::string& path) {
    if (!program_) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_size < large_program_threshold()) return false;
    try {
        program_->open_large(open_large_program(path));
    } catch (const ReadOnlyProgramError& e) {
        surface_.message_box("Program Not Shown Read-Only",
                             std::string(e.what()) + " It is loaded into the editor instead.",
                             kBoxWarningOk);
        return false;
    }
    return true;
}

bool FileSession::editable(const std::string& what) {
    const LargeProgram* program = large_program();
    if (!program) return true;
    surface_.message_box(what + ": Program Is Read-Only",
                         "The program is " + large_program_summary(*program) + ". Programs of " +
                             std::to_string(large_program_threshold() >> 20) +
                             " MB and more (LargeProgramMB in dnc.ini) are shown from their file "
                             "and are not changed here.",
                         kBoxWarningOk);
    return false;
}

std::string FileSession::edit_refusal() const {
    const LargeProgram* program = large_program();
    if (!program) return {};
    return "the program is " + large_program_summary(*program) + ": programs of " +
           std::to_string(large_program_threshold() >> 20) +
           " MB and more (LargeProgramMB) are read from their file and cannot be changed";
}

void FileSession::wait_for_whole_program() {
    if (const LargeProgram* program = large_program()) program->wait_for_index();
}

void FileSession::wait_for_large_program_lines() const {
    const LargeProgram* program = large_program();
    if (!program || program->index_complete()) return;
    // The send asks whether the line after the one it is on exists; before it starts, whether
    // there is more than one line.
    const TransferState& transfer = engine_.state();
    const int needed = transfer.sending ? transfer.current_line + 1 : 2;
    if (program->line_count() < needed) program->wait_for_line(needed);
}

}  // namespace perfora
