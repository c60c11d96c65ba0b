/*
 * Runs a machine's transfers with no window, answering the engine and the scripts in the
 * operator's place. The constructor ties port, link, engine, scripts and journal together, then
 * opens the port. Send and receive hand over to the engine, which calls back to read or fill the
 * program held in memory and to show its status. The enabled-buttons flag gates both: while it is
 * down, new requests are dropped.
 */
#include "terminal/machine_line.h"

#include "config/message_boxes.h"
#include "config/translations.h"
#include "script/script_host.h"
#include "serial/event_loop.h"

namespace perfora {

// The member order in the class matters here: setup_ is declared before live_, which copies from
// it, and live_, settings_ and link_ come before the engine that is given them.
MachineLine::MachineLine(EventLoop& loop, SerialPort& port, Setup setup)
    : loop_(loop),
      setup_(std::move(setup)),
      live_(setup_.live),
      link_(loop),
      engine_(link_, live_, settings_, static_cast<TransferHost&>(*this), loop),
      journal_(loop) {
    settings_.set_wait_for_signal(setup_.wait_for_signal);
    settings_.set_strip_blank_lines(setup_.strip_blank_lines);
    settings_.set_after_receive_timer(setup_.after_receive_timer);
    settings_.set_after_string(setup_.after_string);
    link_.attach(port, live_, static_cast<TransferHost&>(*this));
    scripts_ = std::make_unique<ScriptHost>(static_cast<ScriptServices&>(*this), live_);
    scripts_->set_memory_limit_mb(setup_.script_memory_mb);
    engine_.set_scripts(scripts_.get());
    journal_.set_folder(setup_.journal_folder);
    journal_.context = [this](std::string_view direction) { return journal_context(direction); };
    journal_.report_problem = [this](const std::string& reason) {
        progress_text_ = "Journal Not Written: " + reason;
    };
    link_.on_wrote = [this](std::string_view bytes) { journal_.wrote(bytes); };
    link_.on_read = [this](std::string_view bytes) { journal_.read(bytes); };
    engine_.set_journal(&journal_);
    // Opened last, once the scripts and the journal's hooks are in place for the first bytes.
    if (link_.reopen_port()) link_.report_port_state();
}

MachineLine::~MachineLine() {
    // What a receive took in so far is not lost with the line: the engine says it was cut.
    engine_.cut_short_receive();
    // The hooks capture this line and use journal_, which is declared after link_ and so is
    // destroyed before it.
    link_.on_wrote = nullptr;
    link_.on_read = nullptr;
}

// Clearing the modified flag after the append lets ask_save_text() answer No for a loaded program,
// so it may be replaced.
void MachineLine::load_program(const std::vector<std::string>& lines) {
    program_.clear();
    program_.append_lines(lines);
    program_.set_text_modified(false);
    caret_line_ = 1;
}

std::vector<std::string> MachineLine::lines() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(program_.line_count()));
    for (int n = 1; n <= program_.line_count(); ++n)
        out.push_back(program_.line(n));
    return out;
}

void MachineLine::send(SendRequest request) {
    if (busy()) return;
    engine_.send(std::move(request));
}

void MachineLine::receive() {
    if (busy()) return;
    engine_.receive();
}

// Unlike send and receive, this does not test busy(): it has to work in the middle of a transfer.
void MachineLine::reset() {
    scripts_->request_halt();
    engine_.reset();
}

// Leaves the buttons as they are, so a line that was busy stays busy.
void MachineLine::unexpected_error(const std::string& what) {
    show_status(what);
}

void MachineLine::show_status(const std::string& text) {
    status_ = text;
    if (on_status) on_status(text);
}

void MachineLine::show_held_status(const std::string& text) {
    show_status(text);
}

void MachineLine::enable_buttons() {
    engine_.end_of_file_timer().stop();
    engine_.drop_pending_send();
    buttons_enabled_ = true;
    caret_line_ = 1;
}

void MachineLine::add_editor_line(const std::string& text) {
    program_.append_lines({text});
}

int MachineLine::ask_save_text() {
    // What the machine punched is still here and no one has taken it: nothing replaces it.
    return program_.is_text_modified() ? kAnswerCancel : kAnswerNo;
}

// Shares one text with transfer progress and journal problems; the latest one replaces the others.
void MachineLine::show_port_problem(const std::string& reason) {
    progress_text_ = reason;
}

// With message "A" and detail "B" the status reads "A: B". Kinds not listed here get Cancel.
int MachineLine::message_box(const std::string& message, const std::string& detail, int kind) {
    show_status(detail.empty() ? message : message + ": " + detail);
    if (kind == kBoxWarningOk) return kAnswerOk;
    if (kind == kBoxYesNo || kind == kBoxYesNoSafe) return kAnswerNo;
    return kAnswerCancel;
}

bool MachineLine::ask_abort(const std::string& text) {
    show_status(text);
    return true;
}

void MachineLine::shell_open(const std::string& file, const std::string&) {
    // Nobody is at this line's desktop: a script does not start programs from a machine line.
    show_status("Not opened on a machine line: " + file);
}

void MachineLine::sleep_ms(int milliseconds) {
    loop_.sleep_ms(milliseconds);
}

void MachineLine::process_messages() {
    loop_.process_messages();
}

// Built afresh at each call, since scripts and the engine can change the current file; the
// direction makes no difference.
JournalContext MachineLine::journal_context(std::string_view) const {
    JournalContext c;
    c.format = setup_.name;
    c.port = setup_.port_name;
    c.file = current_file_;
    c.file_state = std::string{current_file_.empty() ? kFileUnsaved : kFileAsOnDisk};
    return c;
}

}  // namespace perfora
