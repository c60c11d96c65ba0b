#pragma once

#include <ostream>
#include <string>

#include "terminal/operator_surface.h"

namespace perfora {

// The operator surface of the headless front end: status texts, progress and messages go to
// the error stream; a question takes its safe answer (Cancel, or No where there is none) and a
// notice needs none.
class ConsoleSurface : public OperatorSurface {
  public:
    explicit ConsoleSurface(std::ostream& err, bool err_is_terminal);

    void display_status(const std::string& text, StatusMeaning meaning) override;
    void display_xon_indicator(bool) override {}
    void set_subprogram_label(const std::string&) override {}
    void set_transfer_buttons_enabled(bool) override {}
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void show_message(const std::string& text) override;
    // A script's Stop is answered Abort: nobody is there to let it go on.
    bool ask_abort(const std::string& text) override;
    void shell_open(const std::string& file, const std::string& parameter) override;
    void set_caption(const std::string&) override {}
    void display_short_filename(const std::string&) override {}
    void set_clipboard_text(const std::string&) override {}
    void open_document(const std::string&) override {}
    void show_about_box() override {}
    void display_progress(const std::string& text) override;
    // On a line of its own, never held back like the progress in a log: it is said only once.
    void display_journal_problem(const std::string& text, const std::string& progress) override;
    void display_port_problem(const std::string& reason) override;

    // While set, a Yes/No question is answered Yes: the command line has answered it already
    // (an output file named there may be overwritten).
    void set_answer_yes(bool yes) { answer_yes_ = yes; }

    const std::string& last_status() const { return last_status_; }
    // Counts every status shown, so a caller can wait for the next one.
    int status_count() const { return status_count_; }

  private:
    void end_progress_line();

    std::ostream& err_;
    bool terminal_;
    std::string last_status_;
    std::string last_port_problem_;  // as last printed; empty once the port opened
    int status_count_ = 0;
    bool progress_on_line_ = false;
    bool answer_yes_ = false;
    long long last_progress_print_ms_ = -100000;
};

}  // namespace perfora
