#pragma once

#include <string>

namespace perfora {

class OperatorSurface;
struct LiveSettings;

// The status line and the progress beside it, as the operator reads them: a Mazatrol format
// says so before every status, a held feed shows in the colour that says "waiting for it", and
// a journal that could not be written is told beside the progress, never over the status.
class StatusLine {
  public:
    StatusLine(OperatorSurface& surface, const LiveSettings& live)
        : surface_(surface), live_(live) {}

    void show(const std::string& text);
    void show_held(const std::string& text);
    // What the status line shows now.
    const std::string& text() const { return text_; }
    void show_progress(const std::string& text);
    void show_journal_problem(const std::string& reason);

  private:
    OperatorSurface& surface_;
    const LiveSettings& live_;
    std::string text_;
    std::string progress_text_;
};

}  // namespace perfora
