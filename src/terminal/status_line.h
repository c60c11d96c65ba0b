#pragma once

#include <string>

namespace perfora {

class OperatorSurface;
struct LiveSettings;

// The status line and the progress beside it, as the operator reads them: a Mazatrol format
// says so before every status, a held feed shows in the colour that says "waiting for it", and
// a journal that could not be written is told beside the progress, never over the status.
// The progress may say where a send stopped ("Stopped at line N of M"): that text belongs to
// one program, and goes when another is in the editor.
class StatusLine {
  public:
    StatusLine(OperatorSurface& surface, const LiveSettings& live)
        : surface_(surface), live_(live) {}

    void show(const std::string& text);
    void show_held(const std::string& text);
    // What the status line shows now.
    const std::string& text() const { return text_; }
    void show_progress(const std::string& text);
    // The place a send stopped, alone or followed by the send's summary.
    void show_stop_line(const std::string& stopped_at);
    void show_stop_line(const std::string& stopped_at, const std::string& summary);
    // The "Stopped at" text the progress shows now; empty when it shows anything else.
    const std::string& stop_line_shown() const { return stop_line_shown_; }
    // Empties the progress when it shows a stop line; any other progress stays.
    void hide_stop_line();
    void show_journal_problem(const std::string& reason);

  private:
    OperatorSurface& surface_;
    const LiveSettings& live_;
    std::string text_;
    std::string progress_text_;
    std::string stop_line_shown_;
};

}  // namespace perfora
