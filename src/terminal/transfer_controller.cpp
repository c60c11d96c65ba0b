// The transfer buttons, and a restart part-way through the program after its set-up block.
#include "terminal/transfer_controller.h"

#include "config/machine_format.h"
#include "config/message_boxes.h"
#include "mazatrol/mazatrol_transfer.h"
#include "script/script_host.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "terminal/file_session.h"
#include "terminal/operator_surface.h"
#include "terminal/restart_plan.h"
#include "terminal/status_line.h"
#include "text/control_bytes.h"
#include "text/text_util.h"

namespace perfora {

// Starts transfers through the engine and passes the engine's changes to the program held on to
// the file session. A press of Send goes through send_pressed(), which may ask questions first,
// and then send(); a restart goes through send_with_setup(), which also records its block and
// line. The constructor hooks the journal to the link and the Mazatrol exchange with callbacks
// that capture this object, so it must stay at its address and outlive their last call. The flag
// set by set_buttons_enabled() gates the questions and the restart, while send() itself does not
// test it.
TransferController::TransferController(TransferEngine& engine, ScriptHost& scripts,
                                       FileSession& files, const MachineFormatStore& store,
                                       const LiveSettings& live, OperatorSurface& surface,
                                       StatusLine& status, std::string user_data_folder,
                                       JournalRecorder& journal, SerialLink& link,
                                       const IniFile& ini, const FileBrowser& browser,
                                       MazatrolTransfer& mazatrol, EventLoop& loop)
    : engine_(engine),
      scripts_(scripts),
      files_(files),
      store_(store),
      live_(live),
      surface_(surface),
      status_(status),
      user_data_folder_(std::move(user_data_folder)),
      journal_(journal),
      link_(link),
      ini_(ini),
      browser_(browser),
      answer_timer_(create_one_shot_timer(loop, 1000, [this] { send_answer(); })) {
    journal_.set_folder(user_data_folder_);
    journal_.context = [this](std::string_view direction) { return journal_context(direction); };
    journal_.report_problem = [this](const std::string& reason) {
        status_.show_journal_problem(reason);
    };
    // Assigning replaces whatever handler the link held before, so a later assignment elsewhere
    // would cut the journal off from the bytes.
    link_.on_wrote = [this](std::string_view bytes) { journal_.wrote(bytes); };
    link_.on_read = [this](std::string_view bytes) { journal_.read(bytes); };
    mazatrol.set_journal(&journal_);
}

void TransferController::send(int start_line) {
    // Forgets an earlier restart, so that this send is not taken for one with a set-up block.
    setup_block_.clear();
    setup_line_ = 0;
    engine_.send(SendRequest{.start_line = start_line});
}

void TransferController::send_pressed() {
    if (buttons_enabled_ && live_.file_type != FileType::kMazatrol) {
        const int count = files_.line_count();
        const int start = engine_.start_line_of_next_send();
        // Asks only for a start inside the program but past its top: with 200 lines, 57 asks,
        // while 1 and 201 do not.
        if (start > 1 && start <= count) {
            const std::string question = "Send from line " + std::to_string(start) + " of " +
                                         std::to_string(count) + ": " +
                                         shortened_utf8(files_.editor_line(start), 60) + "?";
            if (surface_.message_box(question, "", kBoxYesNoSafe) != kAnswerYes) return;
        }
        // Independent of the question above, so one press can ask both; any answer but Yes leaves
        // before send() touches the restart fields.
        const ControlBytes& controls = files_.loaded_control_bytes();
        if (controls.count() > 0) {
            const std::string detail =
                std::to_string(controls.count()) + " control character" +
                (controls.count() == 1 ? "" : "s") + ", the first on line " +
                std::to_string(controls.first_line()) + ", would go to the machine.";
            if (surface_.message_box("Not a Text Program: Send It?", detail, kBoxYesNoSafe) !=
                kAnswerYes)
                return;
        }
    }
    // Passes 0 rather than the line worked out above, which served only the question.
    send();
}

void TransferController::send_with_setup(int line, const std::string& block) {
    // Only from a quiet terminal, into a text program, at a line it holds: anything else would
    // send a set-up block with no program behind it.
    if (!buttons_enabled_ || live_.file_type == FileType::kMazatrol) return;
    // An empty program has a count of 0, so every line is refused here.
    if (line < 1 || line > files_.line_count()) return;
    // Stored before the engine is called, so that anything it calls back while starting already
    // finds this restart's block and line.
    setup_block_ = block;
    setup_line_ = line;
    engine_.send(SendRequest{.start_line = line, .lead_in = split_block_text(block)});
}

void TransferController::receive() {
    engine_.receive();
}

void TransferController::reset() {
    // The halt is requested first, so it already stands when the engine resets.
    scripts_.request_halt();
    engine_.reset();
}

void TransferController::clear() {
    scripts_.request_halt();
    engine_.clear();
}

void TransferController::set_buttons_enabled(bool enabled) {
    // Flag and surface change together; updating the surface alone would leave send_pressed() and
    // send_with_setup() testing the old state.
    buttons_enabled_ = enabled;
    surface_.set_transfer_buttons_enabled(enabled);
}

// --- what a transfer changes in the program held -------------------------------------------

void TransferController::add_editor_line(const std::string& text) {
    files_.add_editor_line(text);
}

void TransferController::clear_editor_text() {
    files_.clear_editor_text();
}

void TransferController::set_text_modified(bool modified) {
    files_.set_text_modified(modified);
}

void TransferController::clear_current_file() {
    files_.clear_current_file();
}

void TransferController::clear_button() {
    files_.clear_button();
}

int TransferController::ask_save_text() {
    // The answer goes back unchanged, leaving the caller to act on it.
    return files_.ask_save_text();
}

void TransferController::save() {
    files_.save();
}

}  // namespace perfora
