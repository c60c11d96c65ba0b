#pragma once

#include <functional>
#include <string>

#include "terminal/operator_surface.h"

namespace perfora {

// The operator surface of a server's machine line: nobody stands at it. What the line shows
// (status, lamp, progress) is handed on as it changes; a question takes its safe answer
// (Cancel, No, Abort), a message goes to the server's log with the line's name.
class LineSurface : public OperatorSurface {
  public:
    explicit LineSurface(std::string line_name) : line_(std::move(line_name)) {}

    // Told of every change the line shows.
    std::function<void()> on_change;

    void display_status(const std::string& text, StatusMeaning meaning) override;
    void display_xon_indicator(bool on) override { xon_ = on; }
    void set_subprogram_label(const std::string&) override {}
    void set_transfer_buttons_enabled(bool) override {}
    int message_box(const std::string& message, const std::string& detail, int kind) override;
    void show_message(const std::string& text) override;
    bool ask_abort(const std::string& text) override;
    void set_caption(const std::string&) override {}
    void display_short_filename(const std::string&) override {}
    void set_clipboard_text(const std::string&) override {}
    void open_document(const std::string&) override {}
    void shell_open(const std::string& file, const std::string& parameter) override;
    void show_about_box() override {}
    void display_progress(const std::string& text) override;
    void display_port_problem(const std::string& reason) override;

    const std::string& status() const { return status_; }
    StatusMeaning meaning() const { return meaning_; }
    const std::string& progress() const { return progress_; }
    bool xon() const { return xon_; }

  private:
    void changed() {
        if (on_change) on_change();
    }

    std::string line_;
    std::string status_;
    StatusMeaning meaning_ = StatusMeaning::kReady;
    std::string progress_;
    bool xon_ = false;
};

}  // namespace perfora
