/*
 * Writes what the core tells an operator to one error stream, each kind of line under a word of
 * its own such as "status:" or "port:". Progress on a terminal is the exception: it stays on one
 * open line, rewritten in place. The methods that print a full line therefore first call
 * end_progress_line, which closes that line if one is open. Questions are answered at once from
 * the box kind and answer_yes_, without reading any input.
 */
#include "cli/console_surface.h"

#include <chrono>

#include "terminal/terminal.h"
#include "qt/shell.h"

namespace perfora {
namespace {

long long now_ms() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so the spacing of progress lines
    // holds.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Without a terminal to overwrite a line in, progress is printed this seldom.
constexpr long long kLogProgressEveryMs = 5000;

}  // namespace

ConsoleSurface::ConsoleSurface(std::ostream& err, bool err_is_terminal)
    : err_(err), terminal_(err_is_terminal) {}

void ConsoleSurface::end_progress_line() {
    if (progress_on_line_) {
        err_ << '\n';
        progress_on_line_ = false;
    }
}

void ConsoleSurface::display_status(const std::string& text, StatusMeaning) {
    // Counted before the comparison: a repeated text prints nothing but still moves the count.
    ++status_count_;
    if (text == last_status_) return;
    last_status_ = text;
    end_progress_line();
    err_ << "status: " << text << std::endl;
}

void ConsoleSurface::display_progress(const std::string& text) {
    if (text.empty()) {
        end_progress_line();
        return;
    }
    if (terminal_) {
        // Back to the first column and clear to the line's end, so a shorter text leaves no rest
        // of a longer one.
        err_ << "\r\x1b[K" << text << std::flush;
        progress_on_line_ = true;
        return;
    }
    const long long now = now_ms();
    // Texts that come too soon are dropped, not kept for later: after a print at 20000, one at
    // 24999 is lost and one at 25000 is printed.
    if (now - last_progress_print_ms_ < kLogProgressEveryMs) return;
    last_progress_print_ms_ = now;
    err_ << "progress: " << text << std::endl;
}

void ConsoleSurface::display_journal_problem(const std::string& text, const std::string&) {
    end_progress_line();
    err_ << "journal: " << text << std::endl;
}

void ConsoleSurface::display_port_problem(const std::string& reason) {
    // A format's port is opened when it is loaded and again when the transfer starts: the same
    // refusal is one line, not two.
    if (reason == last_port_problem_) return;
    // An empty reason is remembered too, so the same refusal after it is printed again.
    last_port_problem_ = reason;
    if (reason.empty()) return;
    end_progress_line();
    err_ << "port: " << reason << std::endl;
}

int ConsoleSurface::message_box(const std::string& message, const std::string& detail, int kind) {
    end_progress_line();
    std::string text = message_box_text(message, detail);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // A carriage return inside the text would send a terminal's cursor back over what was just
    // written.
    for (auto& c : text) {
        if (c == '\r') c = ' ';
    }
    int answer = kAnswerCancel;
    const char* said = "Cancel";
    if (kind == kBoxWarningOk) {
        answer = kAnswerOk;
        said = "OK";
    } else if ((kind == kBoxYesNo || kind == kBoxYesNoSafe) && answer_yes_) {
        answer = kAnswerYes;
        said = "Yes";
    } else if (kind == kBoxYesNo || kind == kBoxYesNoSafe) {
        answer = kAnswerNo;
        said = "No";
    }
    err_ << "message: " << text << " [" << said << "]" << std::endl;
    return answer;
}

bool ConsoleSurface::ask_abort(const std::string& text) {
    end_progress_line();
    err_ << "message: " << text << " [Abort]" << std::endl;
    return true;
}

void ConsoleSurface::shell_open(const std::string& file, const std::string& parameter) {
    start_program(file, parameter);
}

void ConsoleSurface::show_message(const std::string& text) {
    end_progress_line();
    err_ << "message: " << text << std::endl;
}

}  // namespace perfora
